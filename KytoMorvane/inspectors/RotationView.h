#pragma once
// The fill pane's angle dial: a disc showing a linear blend at the angle, with markers around
// its rim. Pressing the rim turns it at once to the pointer; dragging inside turns it by the
// pointer's angular motion; Shift keeps to multiples of 15 degrees. It tells its target the new
// angle and changes nothing itself.
#include "KytoFoundation/Ref.h"

#include <QImage>
#include <QRect>
#include <QWidget>

class EventSource;
class ShapedGraphic;
class Color;
struct Event;

class RotationViewTarget {
public:
    virtual ~RotationViewTarget() = default;
    // An absolute angle in degrees, possibly outside [0, 360): the target wraps it.
    virtual void rotateToDegrees(float degrees) = 0;
};

class RotationView : public QWidget {
    Q_OBJECT
public:
    // A pointer angle not yet taken (the press was inside the rim).
    static constexpr int kNoAngleYet = -10000;
    // Width of the ring, inside the edge, where a press turns the dial at once.
    static constexpr qreal kRimWidth = 5;     // points
    static constexpr qreal kDiscInset = 4;    // points
    static constexpr qreal kMarkerInset = 10; // points from the edge to the markers' centres

    explicit RotationView(QWidget* parent = nullptr);

    void setTarget(RotationViewTarget* target) { m_target = target; }
    RotationViewTarget* target() const { return m_target; }
    void setFloatValue(float degrees);
    float floatValue() const { return m_rotationAngle; }
    // Enabled is the widget's own state: a disabled dial ignores the mouse and draws dimmed.
    void setBlipCount(unsigned count);
    unsigned blipCount() const { return m_blipCount; }
    bool mouseIsDown() const { return m_mouseIsDown; }
    bool acceptsFirstMouse() const { return true; }

    // The colours of the disc's blend (they do not redraw the dial).
    void setColor(const Color& color);
    void setGradientColor(const Color& color);
    void setMiddleColor(const Color& color);
    void setMiddleFraction(float fraction);
    void setTrippleBlend(bool tripleBlend);

    QPointF _center() const;
    // Where the markers are drawn, first at the angle shown and the others clockwise after it.
    QList<QRectF> blipRects() const;
    // The marker image.
    static QImage blip();
    // The process-wide disc drawn by every dial.
    static ShapedGraphic* protoShape();

    // The drag that begins with the press, reading the rest from source (the program's input
    // or a test's script).
    void trackMouse(const Event& press, EventSource& source);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    RotationViewTarget* m_target = nullptr; // not owned
    float m_rotationAngle = 0;
    quint16 m_blipCount = 0;
    bool m_mouseIsDown = false;
};
