// Geometry of a graphic: derived rectangles and transforms, the group-aware bounds setter, the
// bounds-manipulation bracket that makes one edit one undo step and one announcement, and
// rotation.
#include "graphics/Graphic.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "geometry/KMGeometry.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include "Foundation/UndoManager.h"

#include <QTransform>

#include <array>
#include <cmath>

QRectF Graphic::boundsWithRotation(const QRectF& rect, float rotation)
{
    return rotation == 0 ? rect : KMCircumscribedRectAtAngle(rect, rotation);
}

QRectF Graphic::groupBounds(const Graphic* group) const
{
    return boundsWithRotation(m_bounds, group ? m_rotation - group->rotation() : m_rotation);
}

QTransform Graphic::knobTransform() const
{
    QTransform t;
    const QPointF c = center();
    t.translate(c.x(), c.y());
    t.rotate(m_rotation);
    // A side of zero length would collapse the handles onto one line.
    t.scale(m_bounds.width() == 0 ? 1 : m_bounds.width(), m_bounds.height() == 0 ? 1 : m_bounds.height());
    return t;
}

QTransform Graphic::transform() const
{
    return knobTransform();
}

QTransform Graphic::inverseTransform() const
{
    return transform().inverted();
}

QTransform Graphic::unscaledTransform() const
{
    QTransform t;
    if (m_rotation == 0)
        return t;
    const QPointF c = center();
    t.translate(c.x(), c.y());
    t.rotate(-m_rotation);
    t.translate(-c.x(), -c.y());
    return t;
}

QPointF Graphic::displayPosition() const
{
    const KMModel* canvas = model();
    return frame().topLeft() - (canvas ? canvas->canvasOrigin() : QPointF());
}

int Graphic::strokeLineWidth() const
{
    const MorvaneStyle* style = styleForReading();
    const StrokeStyleElement* stroke = style ? style->strokeStyle() : nullptr;
    return stroke ? int(stroke->lineWidth()) : 0;
}

QSizeF Graphic::minimumSize() const
{
    const qreal side = group() ? kMinimumMemberSide : kMinimumTopLevelSide;
    return {side, side};
}

QRectF Graphic::origBounds() const
{
    return m_flags.manipulatingBounds || m_flags.groupManipulation ? m_origBounds : m_bounds;
}

float Graphic::origRotation() const
{
    return m_flags.groupManipulation ? m_origRotation : m_rotation;
}

QRectF Graphic::containedGraphicWillChangeBounds(Graphic* member, const QRectF& bounds, float rotation)
{
    Q_UNUSED(member);
    Q_UNUSED(rotation);
    return bounds;
}

bool Graphic::containedGraphicCanRotate(Graphic* member) const
{
    Q_UNUSED(member);
    return true;
}

void Graphic::setBounds(const QRectF& requested)
{
    if (requested == m_bounds)
        return;
    const bool wasManipulating = m_flags.manipulatingBounds;
    const bool openHere = !m_flags.manipulatingBounds && !m_flags.groupManipulation;
    if (openHere) {
        startBoundsManipulation();
        willChange();
        // The area left is announced now, with the graphic as it stood: its end need not again.
        m_flags.leavingAreaAnnounced = true;
    }
    QRectF r = requested;
    if (r.width() < m_bounds.width() || r.height() < m_bounds.height()) {
        const QSizeF least = wasManipulating ? QSizeF(kMinimumTopLevelSide, kMinimumTopLevelSide) : minimumSize();
        r.setWidth(std::max(r.width(), least.width()));
        r.setHeight(std::max(r.height(), least.height()));
    }
    Graphic* enclosing = group();
    if (enclosing)
        r = enclosing->containedGraphicWillChangeBounds(this, r, m_rotation);
    reallySetBounds(r);
    if (enclosing)
        enclosing->containedGraphicDidChangeBounds(this);
    if (openHere)
        stopBoundsManipulation();
}

void Graphic::saveBoundInfo()
{
    UndoManager* undo = undoManager();
    // With registration off (a drawing being loaded) nothing would be kept: no step is made.
    if (!undo || !undo->isUndoRegistrationEnabled())
        return;
    if (GraphDocument* document = graphDocument())
        document->prepareUndoToDisplayTheActiveDocument();
    undo->registerUndoWithTarget(this, [self = Ref<Graphic>(this), b = m_bounds, r = m_rotation] {
        self->restoreBounds(b, r);
    });
}

void Graphic::saveUndoPositionState()
{
    if (UndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = Ref<Graphic>(this), b = m_bounds] {
            self->saveUndoPositionState(); // the inverse of the undo is the redo
            self->setBounds(b);
        });
}

void Graphic::restoreBounds(const QRectF& bounds, float rotation)
{
    willChange();
    saveBoundInfo(); // the inverse of the undo is the redo
    m_bounds = bounds;
    m_rotation = rotation;
    invalidateDrawingBounds();
    setTextBounds();
    resetPath();
    resetConnections();
    didChange(GraphicChangedAll | GraphicChangedOffset);
}

void Graphic::startBoundsManipulation()
{
    if (m_flags.manipulatingBounds)
        return;
    m_flags.manipulatingBounds = true;
    m_flags.leavingAreaAnnounced = false; // until its opener says it announced the area
    m_origBounds = m_bounds;
    m_origRotation = m_rotation;
    // One undo step restores the whole chain: this graphic and every group around it.
    for (Graphic* g = this; g; g = g->group())
        g->saveBoundInfo();
}

void Graphic::stopBoundsManipulation()
{
    const bool announced = m_flags.leavingAreaAnnounced;
    m_flags.leavingAreaAnnounced = false;
    if (!m_flags.manipulatingBounds)
        return;
    m_flags.manipulatingBounds = false;
    if (m_bounds == m_origBounds && m_rotation == m_origRotation)
        return;
    QRectF kept = m_bounds;
    const float keptRotation = m_rotation;
    // The old geometry for a moment, so that the canvas invalidates the area it covered.
    m_bounds = m_origBounds;
    m_rotation = m_origRotation;
    invalidateDrawingBounds();
    if (!announced)
        willChange();
    Graphic* enclosing = group();
    if (enclosing)
        kept = enclosing->containedGraphicWillChangeBounds(this, kept, keptRotation);
    m_bounds = kept;
    m_rotation = keptRotation;
    invalidateDrawingBounds();
    qint32 bits = 0;
    if (kept.size() != m_origBounds.size() || keptRotation != m_origRotation)
        bits |= GraphicChangedAll;
    if (kept.topLeft() != m_origBounds.topLeft())
        bits |= GraphicChangedOffset;
    didChange(bits);
    if (enclosing)
        enclosing->containedGraphicDidChangeBounds(this);
}

void Graphic::startManipulationByGroup()
{
    if (m_flags.groupManipulation)
        return;
    m_flags.groupManipulation = true;
    m_maxGroupRotation = 0;
    m_origBounds = m_bounds;
    m_origRotation = m_rotation;
    saveBoundInfo();
}

void Graphic::stopManipulationByGroup()
{
    m_flags.groupManipulation = false;
    m_maxGroupRotation = 0;
}

void Graphic::moveBy(qreal dx, qreal dy)
{
    // A kept close reach moves with the graphic: a text's lines lie where they lay, shifted by
    // the offset, so a bounds pass after the move need not walk the text again. Only when the
    // move changed nothing else: no size, turn, drawing, path or shadow, text edit or canvas.
    const bool carrying = m_flags.closeReachKept;
    const QRectF reach = m_closeDrawingReach;
    const QRectF from = m_bounds;
    const float turn = m_rotation;
    const std::array<quint32, 4> counts{quint32(m_drawingChangeCount), quint32(m_pathChangeCount),
                                        quint32(m_shadowChangeCount), m_closeReachForgets};
    setBounds(m_bounds.translated(dx, dy));
    if (!carrying || m_bounds.size() != from.size() || m_rotation != turn
        || counts != std::array<quint32, 4>{quint32(m_drawingChangeCount), quint32(m_pathChangeCount),
                                            quint32(m_shadowChangeCount), m_closeReachForgets})
        return;
    // The text's rectangles are stored as floats, rounded anew where they land: by less than the
    // reach's slack (a point, and more far out) wherever an origin may lie.
    m_closeDrawingReach = reach.translated(m_bounds.topLeft() - from.topLeft());
    m_flags.closeReachKept = true;
}

void Graphic::setCenterPoint(QPointF point)
{
    const QPointF d = point - center();
    moveBy(d.x(), d.y());
}

void Graphic::setCenter(QPointF point, QSizeF size)
{
    setBounds(QRectF(point - QPointF(size.width() / 2, size.height() / 2), size));
}

void Graphic::scaleText(float factor)
{
    QList<TextArea*> texts;
    addText(texts);
    for (TextArea* text : texts)
        text->scaleFont(factor);
}

void Graphic::scaleBounds(float factor)
{
    const KMModel* canvas = model();
    const QPointF origin = canvas ? canvas->canvasOrigin() : QPointF();
    const QRectF b = bounds();
    setBounds(QRectF(origin + (b.topLeft() - origin) * factor, b.size() * factor));
}

float Graphic::normalizedRotation(double degrees)
{
    return float(std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0));
}

void Graphic::setRotationValueButDoNotRotate(float degrees)
{
    m_rotation = normalizedRotation(degrees);
}

void Graphic::reallySetRotation(float degrees)
{
    m_rotation = normalizedRotation(degrees);
    ++m_drawingChangeCount;
    ++m_pathChangeCount;
    invalidateDrawingBounds();
    if (Graphic* enclosing = group())
        enclosing->containedGraphicDidChangeBounds(this);
}

void Graphic::setRotation(float degrees)
{
    const float angle = normalizedRotation(degrees);
    if (angle == m_rotation)
        return;
    const bool openHere = !m_flags.manipulatingBounds && !m_flags.groupManipulation;
    if (openHere) {
        startBoundsManipulation();
        willChange();
    }
    // Stored through reallySetRotation so that a group turns its members with it.
    reallySetRotation(angle);
    if (openHere)
        stopBoundsManipulation();
    didChange(GraphicChangedAll);
}

bool Graphic::canRotate() const
{
    const Graphic* enclosing = group();
    return enclosing ? enclosing->containedGraphicCanRotate(const_cast<Graphic*>(this)) : true;
}

QPointF Graphic::centerOfContainingGroup() const
{
    const Graphic* enclosing = group();
    return enclosing ? enclosing->center() : QPointF();
}

float Graphic::rotationOfContainingGroup() const
{
    const Graphic* enclosing = group();
    return enclosing ? enclosing->rotation() : 0.0f;
}

Graphic* Graphic::greatestAncestor()
{
    Graphic* outermost = this;
    while (Graphic* enclosing = outermost->group())
        outermost = enclosing;
    return outermost;
}
