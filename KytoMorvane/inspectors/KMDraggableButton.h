#pragma once
// A button in a window without a title bar: dragging it moves its window, a click still presses it.
#include <QPushButton>

class KMDraggableButton : public QPushButton {
    Q_OBJECT
public:
    explicit KMDraggableButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    bool mouseDownCanMoveWindow() const { return true; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_pressPosition;
    bool m_pressed = false;
};
