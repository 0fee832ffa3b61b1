#pragma once
// The shape tab's button: it shows the picture of the selection's shape and, when pressed,
// opens the shape palette in a floating panel just below it, kept on screen. Dragging on from
// the press chooses the cell under the pointer when the button comes up; a click leaves the
// palette open, following the pointer, the arrow keys, Return and Escape until a choice ends.
#include "KytoFoundation/KFWeakRef.h"

#include <QPointer>
#include <QPushButton>

class EventSource;
class KMShapeMatrix;
#include "shapes/Shape.h"
class StrokeLineInspector;
struct Event;

class KMShapeWindowButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr double kPeriodicDelay = 0.1;  // seconds
    static constexpr double kPeriodicPeriod = 0.1; // seconds
    static constexpr int kPopupArrowInset = 5;     // points from the bottom-right corner

    explicit KMShapeWindowButton(QWidget* parent = nullptr);
    ~KMShapeWindowButton() override;

    void setStrokeInspector(StrokeLineInspector* inspector) { m_strokeInspector = inspector; }
    void setShapeMatrix(KMShapeMatrix* matrix) { m_shapeMatrix = matrix; }
    KMShapeMatrix* shapeMatrix() const { return m_shapeMatrix; }
    // The shape preselected when the palette opens; null when the selection's shapes differ.
    Shape* representedShape() const { return m_representedShape.get(); }
    void setRepresentedShape(Shape* shape);
    // The floating panel, once the button was first pressed.
    QWidget* popupPanel() const { return m_popupPanel; }

    // The press: opens the palette and tracks until a choice ends. The event's locations are
    // in the button's window and the button.
    void mouseDownEvent(const Event& press);
    // The frame the panel takes for a palette of paletteSize: below the button, moved onto the
    // visible area of the button's screen.
    QRect panelFrame(QSize paletteSize) const;
    static QRect frameKeptOnScreen(QRect frame, const QRect& visible);

    int rowUnderPoint(QPointF point) const;
    int columnUnderPoint(QPointF point) const;

    // Tests hand the button their own event source for both the press and the open palette.
    void setEventSource(EventSource* source) { m_eventSource = source; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showPanel();
    void hidePanel();
    void runClickMode(EventSource& source);

    StrokeLineInspector* m_strokeInspector = nullptr; // the pane, not owned
    QPointer<KMShapeMatrix> m_shapeMatrix;
    QPointer<QWidget> m_popupPanel;
    // Not kept alive: the shape belongs to the selection's graphic.
    KFWeakRef<Shape> m_representedShape;
    EventSource* m_eventSource = nullptr;
};
