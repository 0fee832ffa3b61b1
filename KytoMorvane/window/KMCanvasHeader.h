#pragma once
// The title band above the canvas sidebar: "Canvases" centred on a two-band fill (tinted when a
// header has the focus, which this one never claims), with a light line along its foot. Headers
// of other lists replace the title, the focus rule and the drawing.
#include <QPointer>
#include <QWidget>

class MorvaneWindowController;

class KMCanvasHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 20;

    explicit KMCanvasHeader(MorvaneWindowController* controller, QWidget* parent = nullptr);

    MorvaneWindowController* morvaneWindowController() const { return m_morvaneWindowController; }
    void invalidate() { m_morvaneWindowController = nullptr; }
    virtual QString headerTitle() const;
    virtual bool hasFocus() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void drawTitle(QPainter& painter, const QString& title, const QRectF& rect) const;

private:
    QPointer<MorvaneWindowController> m_morvaneWindowController;
};
