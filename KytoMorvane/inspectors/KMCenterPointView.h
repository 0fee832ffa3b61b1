#pragma once
// The fill pane's centre picker: a rectangle showing a radial blend with a marker at its centre,
// which the user drags (snapping to the centre lines within 3 points, held inside the rectangle).
// It tells its target the new centre and changes nothing itself.
#include <QPointF>
#include <QRectF>
#include <QWidget>

class Color;
class EventSource;
class ShapedGraphic;
struct Event;

class KMCenterPointViewTarget {
public:
    virtual ~KMCenterPointViewTarget() = default;
    // The public centre (see KMCenterPointView::centerPoint).
    virtual void setCenterPoint(QPointF center) = 0;
};

class KMCenterPointView : public QWidget {
    Q_OBJECT
public:
    // The stored centre of a shape rectangle is its public centre times this, and back.
    static constexpr double kShapeRectToPublic = 1.333333333;
    static constexpr double kPublicToShapeRect = 0.75;
    static constexpr qreal kCenterSnap = 3;        // points from a centre line
    static constexpr qreal kInnerInset = 5;        // points, times scaling()
    static constexpr qreal kShapeInsetFraction = 0.125; // of the inner width
    static constexpr qreal kCrosshairArm = 10;     // points

    explicit KMCenterPointView(QWidget* parent = nullptr);

    void setTarget(KMCenterPointViewTarget* target) { m_target = target; }
    KMCenterPointViewTarget* target() const { return m_target; }

    // The public centre: an offset from the centre of the shown rectangle as a fraction of its
    // size (with a shape rectangle, of the shape's: 0.5 is the shape's edge). Setting converts it
    // and redraws only when the stored centre changes; only drags clamp.
    void setCenterPoint(QPointF center);
    QPointF centerPoint() const;
    // The stored centre: the offset within the inner rectangle, in [-0.5, 0.5] after a drag.
    QPointF storedCenterPoint() const { return QPointF(m_centerX, m_centerY); }

    // Enabled is the widget's own state: a disabled picker ignores the mouse, draws dimmed and
    // shows no marker.
    void setHasShapeRect(bool has) { m_hasShapeRect = has; }
    bool hasShapeRect() const { return m_hasShapeRect; }
    qreal scaling() const { return 1.0; }
    bool isFlipped() const { return true; }
    bool acceptsFirstMouse() const { return true; }

    QRectF innerRect() const;
    QRectF shapeRect() const;

    // The colours of the rectangle's blend (they do not redraw the picker).
    void setColor(const Color& color);
    void setGradientColor(const Color& color);
    void setMiddleColor(const Color& color);
    void setMiddleFraction(float fraction);
    void setTrippleBlend(bool tripleBlend);
    static ShapedGraphic* protoShape();

    // The drag that begins with the press, reading the rest from source.
    void trackMouse(const Event& press, EventSource& source);

    // Repaints asked for since the view was made (tests look for none).
    int repaintRequests() const { return m_repaintRequests; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void redisplay();

    KMCenterPointViewTarget* m_target = nullptr; // not owned
    // The stored centre, in 32-bit floats as the model keeps centres.
    float m_centerX = 0;
    float m_centerY = 0;
    bool m_hasShapeRect = false;
    int m_repaintRequests = 0;
};
