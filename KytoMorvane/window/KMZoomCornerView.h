#pragma once
// The square where a canvas scroll view's two rulers meet: it shows the canvas origin and hands
// presses to its client (the canvas view drags the origin, a double click puts it back).
#include <QWidget>

#include <functional>

class KMZoomCornerView : public QWidget {
public:
    // A press: where in the corner, and the click count.
    using ClientAction = std::function<void(QPointF, int)>;

    explicit KMZoomCornerView(QWidget* parent = nullptr);
    void setClientAction(ClientAction action) { m_client = std::move(action); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ClientAction m_client;
};
