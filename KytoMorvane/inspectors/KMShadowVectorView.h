#pragma once
// The shadow pane's offset pad: a small square on which the user drags where the shadow lies
// relative to its graphic (one pad point per canvas point, y down), with x and y fields beside it.
// It tells its target the new offset and changes nothing itself.
#include <QPointF>
#include <QPointer>
#include <QWidget>

class EventSource;
class KMScale;
class QLabel;
class UnitTextField;
struct Event;

class KMShadowVectorViewTarget {
public:
    virtual ~KMShadowVectorViewTarget() = default;
    virtual void setShadowVector(QPointF vector) = 0;
};

class KMShadowVectorView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kPadSide = 84;            // points: the width whose scaling is 1
    static constexpr qreal kInnerInset = 8;          // points, times scaling()
    static constexpr qreal kEdgeMargin = 10;         // points kept between the offset and the edge
    static constexpr qreal kVerticalSnap = 1;        // points either side of the vertical line
    static constexpr qreal kDiagonalMinimum = 3;     // points down and right before the diagonal snaps
    static constexpr qreal kDiagonalSnap = 2;        // points off the diagonal
    static constexpr float kMaxFieldMagnitude = 10000; // points

    explicit KMShadowVectorView(QWidget* parent = nullptr);

    void setTarget(KMShadowVectorViewTarget* target) { m_target = target; }
    // The x and y fields with their labels and separator; the pad shows and reads its offset there.
    void setFields(UnitTextField* xField, UnitTextField* yField, QLabel* xLabel, QLabel* yLabel, QLabel* comma);
    UnitTextField* xField() const { return m_xField; }
    UnitTextField* yField() const { return m_yField; }

    qreal scaling() const { return width() / kPadSide; }
    bool isFlipped() const { return true; }
    bool acceptsFirstMouse() const { return true; }
    // Given to both fields.
    void setScale(KMScale* scale);

    QPointF shadowVector() const { return QPointF(m_shadowVector.x, m_shadowVector.y); }
    // Stores and redraws when it differs; the fields show it (or "--" when multiple).
    void setShadowVector(QPointF vector);
    bool isEnabledPad() const { return m_enabled; }
    void setEnabledPad(bool enabled);
    bool isMultiple() const { return m_isMultiple; }
    void setIsMultiple(bool multiple);
    // Whether the offset mark is drawn now (enabled and not multiple): the centre mark always is.
    bool showsOffsetMark() const { return m_enabled && !m_isMultiple; }

    // A value entered in one of the fields.
    void shadowTextFieldAction(UnitTextField* sender);
    // The drag that begins with the press, reading the rest from source.
    void trackMouse(const Event& press, EventSource& source);
    QPointF centre() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct StoredVector {
        float x = 0;
        float y = 0;
    };
    void showInFields();

    KMShadowVectorViewTarget* m_target = nullptr; // not owned: the pane
    QPointer<UnitTextField> m_xField;
    QPointer<UnitTextField> m_yField;
    QPointer<QLabel> m_xLabel;
    QPointer<QLabel> m_yLabel;
    QPointer<QLabel> m_comma;
    StoredVector m_shadowVector; // 32-bit floats, as the element keeps them
    bool m_enabled = true;
    bool m_isMultiple = false;
};
