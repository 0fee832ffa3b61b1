// A shaped graphic's handles and drags: the shape's own knobs (the points of editable shapes)
// beside the frame handles, and the creation drag of shapes that fit their text.
#include "graphics/ShapedGraphic.h"

#include "graphics/KMKnobTrackingState.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/TrackingLoop.h"
#include "shapes/Shape.h"
#include "text/TextArea.h"

#include <QTransform>

#include <cmath>

int ShapedGraphic::knobUnderPoint(QPointF point, float knobScale, int* knobType, KMAbstractDrawingView* view) const
{
    if (isLocked() || !m_shape)
        return SolidGraphic::knobUnderPoint(point, knobScale, knobType, view);
    const ModifierFlags flags = TrackingLoop::currentEventModifiers(view);
    const bool commandOption = flags.testFlag(ModifierFlag::Command) && flags.testFlag(ModifierFlag::Option);
    if (commandOption) {
        if (const int knob = m_shape->knobUnderPoint(point, knobScale, knobType, view))
            return knob;
    }
    if (!view || view->selectedKnobs().isEmpty()) {
        if (const int knob = SolidGraphic::knobUnderPoint(point, knobScale, knobType, view))
            return knob;
    }
    if (commandOption) {
        if (knobType)
            *knobType = 0;
        return 0;
    }
    return m_shape->knobUnderPoint(point, knobScale, knobType, view);
}

void ShapedGraphic::drawHandlesInView(KMAbstractDrawingView* view)
{
    if (m_shape && !isLocked())
        m_shape->drawHandlesInView(view);
    if (view && view->selectedKnobs().isEmpty())
        SolidGraphic::drawHandlesInView(view);
}

bool ShapedGraphic::shouldHighlightKnob(KMAbstractDrawingView* view, int knob) const
{
    return view && view->shouldGraphicHighlightKnob(this, knob);
}

void ShapedGraphic::trackKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    if (knob < Shape::kFirstShapeKnob || !m_shape) {
        SolidGraphic::trackKnob(knob, event, view);
        return;
    }
    startBoundsManipulation();
    m_shape->trackKnob(knob, event, view);
    stopBoundsManipulation();
}

bool ShapedGraphic::createWithEvent(const Event& event, KMAbstractDrawingView* view)
{
    m_creationWidth = float(bounds().width());
    const bool made = SolidGraphic::createWithEvent(event, view);
    if (made && sizesToFitText()) {
        // Still part of the creation, which the tool registers as a whole.
        const TrackingLoop::UndoRegistrationOff undoOff(undoManager());
        const qreal middle = bounds().center().y();
        // A click makes a single line that grows as typed; a drag, text wrapped at its width.
        const bool wraps = bounds().width() > m_creationWidth;
        setAutoWrap(wraps);
        if (TextArea* text = textArea()) {
            text->resizeIfNeeded();
            text->setItsMyFirstTimeEditing();
        }
        // The text's own height may differ from the one worked out while creating; a shape made
        // by a click stays centred on it.
        if (!wraps && bounds().center().y() != middle) {
            QRectF b = bounds();
            b.moveTop(middle - b.height() / 2);
            setBounds(b);
        }
    }
    return made;
}

void ShapedGraphic::updateGraphicByTrackingKnob(KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view)
{
    if (!state || !isCreating() || !sizesToFitText()) {
        SolidGraphic::updateGraphicByTrackingKnob(state, point, view);
        return;
    }
    const QPointF start = state->anchorPoint;
    const QRectF current = bounds();
    const qreal w = std::abs(start.x() - point.x());
    const qreal x = std::min(start.x(), point.x());
    const qreal h = current.height();
    const qreal y = point.y() - h / 2;
    // Smart guides adjust the width and the vertical place here once the guides exist.
    const QRectF proposed(x, y, w, h);
    if (proposed != current)
        setBounds(proposed);
}

QTransform ShapedGraphic::toolbarImageTransform(QSizeF size) const
{
    if (!sizesToFitText())
        return SolidGraphic::toolbarImageTransform(size);
    const QRectF b = bounds();
    return QTransform::fromTranslate(size.width() / 2 - (b.x() + b.width() / 2),
                                     size.height() / 2 - (b.y() + b.height() / 2));
}
