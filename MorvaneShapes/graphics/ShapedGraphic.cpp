// The shaped graphic: its shape, paths, resize rules for shapes that fit their text, and the
// editable points of Bézier shapes.
#include "graphics/ShapedGraphic.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "graphics/KMSelection.h"
#include "graphics/KMAbstractDrawingView.h"
#include "shapes/BezierShape.h"
#include "shapes/LoadableShape.h"
#include "styles/MorvaneStyle.h"
#include "shapes/Shape.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"
#include "styles/TextPositionStyleElement.h"

#include "AppKit/BezierPath.h"
#include "Foundation/UndoManager.h"

#include <cmath>

const QString ShapedGraphic::kDefaultShapeName = QStringLiteral("Rectangle");

namespace ShapedGraphicDetail {

// The used text width may differ this much from the new text width before the text is laid
// out again at the new width.
constexpr qreal kTextWidthTolerance = 0.5; // points

} // namespace ShapedGraphicDetail

using namespace ShapedGraphicDetail;

ShapedGraphic::ShapedGraphic() = default;

ShapedGraphic::~ShapedGraphic()
{
    if (m_shape)
        m_shape->setGraphic(nullptr);
}

QString ShapedGraphic::graphicType() const
{
    return QStringLiteral("ShapedGraphic");
}

// ---- Shape --------------------------------------------------------------------------------------

void ShapedGraphic::didFinishInit()
{
    SolidGraphic::didFinishInit();
    const bool wasAllowed = notificationsAllowed();
    disallowNotifications();
    m_outlineDeferred = true;
    // A graphic made to be read takes the archive's shape, or the default when it names none.
    if (!flags().awaitingArchive)
        setShape(Shape::shapeWithShapeName(kDefaultShapeName));
    m_outlineDeferred = false;
    if (wasAllowed)
        allowNotifications();
}

void ShapedGraphic::installShape(const Ref<Shape>& shape)
{
    if (m_shape)
        m_shape->setGraphic(nullptr);
    m_shape = shape;
    m_shape->setGraphic(this);
}

void ShapedGraphic::setShape(const Ref<Shape>& shape)
{
    if (!shape)
        return;
    willChange();
    // Off a canvas there is nothing to register with (reading builds every graphic so).
    if (model())
        registerUndo([self = Ref<ShapedGraphic>(this), old = m_shape] { self->setShape(old); });
    installShape(shape);
    // A graphic reading its archive (telling no one of its changes) that keeps its new shape's
    // scale while its default style is unmade has no scale to set: its text is placed and the
    // change counted below, once.
    if (textUseDefaultScale() && (notificationsAllowed() || !textScaleStaysDefault(m_shape->scaleRect())))
        setTextScale(m_shape->scaleRect());
    resetPath();
    resetConnections();
    if (sizesToFitText())
        sizeToFitText();
    else
        setTextBounds();
    didChange(GraphicChangedAll);
}

QRectF ShapedGraphic::defaultTextScale() const
{
    return m_shape ? m_shape->scaleRect() : QRectF(0, 0, 1, 1);
}

// ---- Paths and geometry --------------------------------------------------------------------------

Shape* ShapedGraphic::shapeWithOutline() const
{
    if (m_shape && !m_shape->path())
        m_shape->resetPath();
    return m_shape.get();
}

BezierPath* ShapedGraphic::outlinePath()
{
    const Shape* shape = shapeWithOutline();
    return shape ? shape->path() : SolidGraphic::outlinePath();
}

BezierPath* ShapedGraphic::solidPath()
{
    const Shape* shape = shapeWithOutline();
    return shape ? shape->fillPath() : SolidGraphic::solidPath();
}

QPointF ShapedGraphic::connectionCenter() const
{
    return m_shape ? m_shape->connectionCenter() : SolidGraphic::connectionCenter();
}

void ShapedGraphic::resetPath()
{
    SolidGraphic::resetPath();
    if (!m_shape)
        return;
    // A graphic placed on a canvas while it tells no one of its changes (a drawing being loaded
    // or arranged before it is shown) leaves its outline to its first reader, as its placing did:
    // a drawing moved as it is loaded builds none.
    if (m_outlineDeferred)
        m_shape->invalidatePath();
    else if (layer() && !notificationsAllowed())
        m_shape->deferPath();
    else
        m_shape->resetPath();
}

bool ShapedGraphic::shouldCacheHighlight() const
{
    const Shape* shape = shapeWithOutline();
    const BezierPath* path = shape ? shape->path() : nullptr;
    return path && path->elementCount() > kCachedHighlightElementCount;
}

QString ShapedGraphic::shortHumanReadableDescription() const
{
    return m_shape ? m_shape->shortHumanReadableDescription() : SolidGraphic::shortHumanReadableDescription();
}

void ShapedGraphic::setLayer(KMLayer* layer)
{
    SolidGraphic::setLayer(layer);
    // Built by the first reader of the outline once the graphic is read and placed: drawing it
    // on a canvas cache's worker thread, or the owner's thread asking first.
    if (layer && m_shape)
        m_shape->deferPath();
}

void ShapedGraphic::updateBoundsFromShape(const QRectF& r)
{
    Graphic::reallySetBounds(r);
}

QRectF ShapedGraphic::boundsForRequestedBounds(const QRectF& requested)
{
    TextArea* text = textArea();
    const QRectF current = bounds();
    // Loading stores the archived bounds as they are: the rules are for edits.
    if (!text || text->isLoading() || !sizesToFitText()
        || (requested.width() == current.width() && requested.height() == current.height()))
        return requested;
    const QRectF textBox = text->bounds();
    if (textBox.width() == 0)
        return requested;
    const QRectF fitted = boundsForTextRect(textBox);
    if (!autoWrap() && requested.width() != fitted.width()) {
        // The user dragged the width: the text wraps from now on.
        if (TextPositionStyleElement* e = textElement())
            e->setAutoWrap(true);
    }
    QRectF t = textBoundsForGraphicBounds(requested);
    const QRectF used = text->usedTextBounds();
    if (std::abs(used.width() - t.width()) > kTextWidthTolerance)
        t.setHeight(text->requiredSize(autoWrap() ? float(t.width()) : TextArea::kUnwrappedWidth).height());
    else
        t.setHeight(used.height() + 2 * qreal(text->verticalPadding()));
    const QRectF g = boundsForTextRect(t);
    QRectF result;
    const Graphic* enclosing = group();
    if (!enclosing || enclosing->containedGraphicCanShrink(this))
        result = g;
    else
        result = QRectF(requested.topLeft(),
                        QSizeF(std::max(requested.width(), g.width()), std::max(requested.height(), g.height())));
    // A plain click of a creation tool centres the new shape vertically on the clicked point.
    if (flags().isCreating && requested.height() == kClickHeight)
        result.moveTop(requested.y() - result.height() / 2);
    return result;
}

void ShapedGraphic::reallySetBounds(const QRectF& requested)
{
    Graphic::reallySetBounds(boundsForRequestedBounds(requested));
    resetPath();
    if (textArea())
        setTextBounds();
    resetConnections();
}

quint32 ShapedGraphic::knobMask() const
{
    return sizesToFitText() ? kFitTextKnobMask : SolidGraphic::knobMask();
}

float ShapedGraphic::cornerRadius() const
{
    const MorvaneStyle* own = styleForReading();
    return own && own->strokeStyle() ? own->strokeStyle()->cornerRadius() : 0;
}

void ShapedGraphic::prepareUndoToDisplayTheActiveDocument()
{
    if (GraphDocument* document = graphDocument())
        document->prepareUndoToDisplayTheActiveDocument();
}

void ShapedGraphic::containedGraphicDidChangeBounds()
{
    if (Graphic* enclosing = group())
        enclosing->containedGraphicDidChangeBounds(this);
}

// ---- Editable shapes ----------------------------------------------------------------------------

bool ShapedGraphic::isEditableShape() const
{
    return dynamic_cast<const BezierShape*>(m_shape.get()) != nullptr;
}

QPointF ShapedGraphic::knobLocation(int knob) const
{
    const auto* editable = dynamic_cast<const BezierShape*>(m_shape.get());
    if (knob < Shape::kFirstShapeKnob || !editable)
        return {};
    return editable->knobLocation(knob - Shape::kFirstShapeKnob + 1);
}

void ShapedGraphic::moveKnob(int knob, QPointF offset)
{
    if (auto* editable = dynamic_cast<BezierShape*>(m_shape.get()))
        editable->moveKnob(knob, offset);
}

void ShapedGraphic::deleteKnob(int knob)
{
    auto* editable = dynamic_cast<BezierShape*>(m_shape.get());
    if (knob >= Shape::kFirstShapeKnob && editable)
        editable->deleteKnob(unsigned(knob - Shape::kFirstShapeKnob + 1));
}

bool ShapedGraphic::doubleClick(QPointF point, KMAbstractDrawingView* view)
{
    auto* editable = dynamic_cast<BezierShape*>(m_shape.get());
    const BezierPath* outline = editable ? outlinePath() : nullptr;
    if (editable && !isLocked() && outline && outline->isStrokeHitByPoint(point, float(view ? view->knobScale() * ShapeHost::kResizeHandleSide / 2 : 0))) {
        if (group())
            return false;
        const int index = editable->insertKnobAtPoint(point);
        if (index != -1) {
            if (view) {
                if (KMSelection* selection = view->selection(); selection && !selection->graphicIsSelected(this))
                    selection->clearAndSelectGraphic(this);
                view->setSelectedKnob(index + Shape::kFirstShapeKnob);
            }
            if (UndoManager* undo = undoManager())
                undo->setActionName(MorvaneUndoActionName(QStringLiteral("Point")));
            return true;
        }
    }
    return SolidGraphic::doubleClick(point, view);
}

void ShapedGraphic::contextMakeEditable()
{
    const BezierPath* outline = outlinePath();
    if (!outline)
        return;
    const BezierPath path = *outline;
    Ref<BezierShape> editable = makeRef<BezierShape>();
    editable->setGraphic(this);
    editable->setBezierPath(path);
    setShape(editable);
    if (UndoManager* undo = undoManager())
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Make Editable")));
}

void ShapedGraphic::contextMakeCustom()
{
    if (!m_shape)
        return;
    m_shape->resetPath();
    const QTransform mirror = flippednessTransform();
    std::optional<BezierPath> stroke;
    std::optional<BezierPath> fill;
    if (const BezierPath* path = m_shape->path()) {
        stroke = *path;
        stroke->transformUsingAffineTransform(mirror);
    }
    if (const BezierPath* path = m_shape->fillPath()) {
        fill = *path;
        fill->transformUsingAffineTransform(mirror);
    }
    QRectF unitBounds;
    const QString name = LoadableShape::nameForPath(fill ? &*fill : nullptr, stroke ? &*stroke : nullptr, &unitBounds);
    if (name.isEmpty())
        return;
    setShape(Shape::shapeWithShapeName(name));
    if (UndoManager* undo = undoManager())
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Make Custom")));
}
