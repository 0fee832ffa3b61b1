// A line's ends and their attachment, what it does when the graphics it hangs on move or go
// away, the line as the target of other lines' ends, its relatives and its two flags.
#include "lines/LineGraphic.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/SolidGraphic.h"
#include "graphics/TrackingLoop.h"
#include "lines/KMLabelConnection.h"
#include "lines/LineSet.h"
#include "geometry/OrthogonalRoutes.h"
#include "geometry/PathMeasurement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include "MorvaneShapes.h"
#include "KytoFoundation/KFLocalizedString.h"
#include "Foundation/UndoManager.h"

#include <cmath>

// Both lists start empty, without the two zero points a default array holds and so without a
// buffer: most lines read their points from an archive and have no control points at all.
LineGraphic::LineGraphic() : m_points(nullptr, 0), m_relativeControlPoints(nullptr, 0) {}

LineGraphic::~LineGraphic()
{
    leaveLineSet();
    if (m_head)
        m_head->disconnect();
    if (m_tail)
        m_tail->disconnect();
}

QString LineGraphic::shortHumanReadableDescription() const
{
    return KFLocalizedString(QStringLiteral("Line"), {}, MorvaneShapesBundleIdentifier);
}

// ---- Style -------------------------------------------------------------------------------------

Ref<MorvaneStyle> LineGraphic::makeDefaultStyle()
{
    Ref<MorvaneStyle> style = makeRef<MorvaneStyle>();
    Ref<ShadowStyleElement> shadow = makeRef<ShadowStyleElement>();
    shadow->setDraws(false);
    style->addStyleElement(shadow, ShadowElementName);
    style->addStyleElement(makeRef<LineStyleElement>(), StrokeElementName);
    return style;
}

MorvaneStyle* LineGraphic::sharedDefaultStyle()
{
    // Its look is made here, once, so that lines made on any thread can share it: nothing
    // changes the shared default afterwards.
    static const Ref<MorvaneStyle> shared = [] {
        Ref<MorvaneStyle> style = makeDefaultStyle();
        style->makeLookShareable();
        return style;
    }();
    return shared.get();
}

Ref<MorvaneStyle> LineGraphic::createDefaultStyle()
{
    // Built as the shared one is rather than copied from it: the same settings, without a copy's
    // setter calls for each of the thousands of lines a document reads.
    return makeDefaultStyle();
}

MorvaneStyle* LineGraphic::defaultStyle() const
{
    return sharedDefaultStyle();
}

LineStyleElement* LineGraphic::lineElement() const
{
    return style() ? style()->lineStyle() : nullptr;
}

const LineStyleElement* LineGraphic::lineElementForReading() const
{
    const MorvaneStyle* style = styleForReading();
    return style ? style->lineStyle() : nullptr;
}

float LineGraphic::strokeWidth() const
{
    const LineStyleElement* element = lineElementForReading();
    return element ? element->lineWidth() : 1.0f;
}

qint32 LineGraphic::lineType() const
{
    const LineStyleElement* element = lineElementForReading();
    return element ? element->lineType() : LineStyleElement::StraightLine;
}

// ---- Layer -------------------------------------------------------------------------------------

void LineGraphic::setLayer(KMLayer* newLayer)
{
    Graphic::setLayer(newLayer);
    if (!newLayer) {
        // Off the canvas the line draws nothing for the others: they take their trunk back, and
        // this line looks for its set again when it returns.
        if (m_lineSet) {
            leaveLineSet();
            resetPath();
        }
        if (m_head)
            m_head->disconnect();
        if (m_tail)
            m_tail->disconnect();
        return;
    }
    for (Connection* end : {m_head.get(), m_tail.get()})
        if (end && !end->hasDependent(this))
            end->connect(this);
    // The canvas counts the line in its layer before the labels go in front of it.
    if (!m_oldStyleLabels.isEmpty()) {
        if (KMModel* canvas = model())
            canvas->performAfterInsertion([self = Ref<LineGraphic>(this)] { self->insertWaitingLabels(); });
        else
            insertWaitingLabels();
    }
}

// ---- Ends --------------------------------------------------------------------------------------

Graphic* LineGraphic::tailGraphic() const
{
    return m_tail ? m_tail->target() : nullptr;
}

Graphic* LineGraphic::headGraphic() const
{
    return m_head ? m_head->target() : nullptr;
}

void LineGraphic::setTail(const Ref<Connection>& connection)
{
    if (connection == m_tail)
        return;
    willChange();
    if (!flags().isCreating)
        registerUndo([self = Ref<LineGraphic>(this), old = m_tail] { self->setTail(old); });
    // The line leaves its set between letting go of the old end and taking hold with the new one.
    const Ref<Connection> old = std::exchange(m_tail, connection);
    if (old)
        old->disconnect();
    leaveLineSet();
    if (m_tail) {
        m_tail->connect(this);
        resetPath();
    }
    if (!isManipulatingBounds() && !flags().isCreating)
        didChange(GraphicChangedAll | GraphicChangedStructure);
}

void LineGraphic::setHead(const Ref<Connection>& connection)
{
    if (connection == m_head)
        return;
    willChange();
    if (!flags().isCreating)
        registerUndo([self = Ref<LineGraphic>(this), old = m_head] { self->setHead(old); });
    if (Connection::replaceEnd(m_head, connection, this))
        resetPath();
    const UndoManager* undo = undoManager();
    const bool undoing = undo && (undo->isUndoing() || undo->isRedoing());
    if (!isManipulatingBounds() && !flags().isCreating && !undoing)
        didChange(GraphicChangedAll | GraphicChangedStructure);
}

bool LineGraphic::isConsideredALine() const
{
    return m_head || m_tail;
}

bool LineGraphic::isMovable() const
{
    return Graphic::isMovable() && !m_head && !m_tail;
}

bool LineGraphic::canSetBounds() const
{
    return Graphic::canSetBounds() && !m_head && !m_tail;
}

bool LineGraphic::canBeInvolvedInGuides() const
{
    return !headGraphic() && !tailGraphic();
}

// ---- Reactions ---------------------------------------------------------------------------------

void LineGraphic::connectionDidMove(Connection* connection)
{
    Q_UNUSED(connection);
    // Two lines attached to each other in a cycle would tell each other forever.
    if (m_flaggingConnectionLoop)
        return;
    m_flaggingConnectionLoop = true;
    const bool wasValid = m_isValid;
    resetPath();
    if (wasValid)
        resetConnections();
    m_flaggingConnectionLoop = false;
}

void LineGraphic::connectionDidDelete(Connection* connection)
{
    Q_UNUSED(connection);
    deleteGraphic();
}

void LineGraphic::deleteGraphic()
{
    const Ref<LineGraphic> keepAlive(this);
    if (m_head || m_tail) {
        didChange(GraphicChangedStructure);
        setHead({});
        setTail({});
    }
    leaveLineSet();
    Graphic::deleteGraphic();
}

void LineGraphic::wasInsertedIntoView(KMAbstractDrawingView* view)
{
    Q_UNUSED(view);
    UndoManager* undo = undoManager();
    for (Graphic* end : {headGraphic(), tailGraphic()})
        if (!undo && end)
            undo = end->undoManager();
    if (!undo)
        return;
    // Undoing the insertion detaches the ends, so that the targets forget the line.
    undo->registerUndoWithTarget(this, [self = Ref<LineGraphic>(this)] { self->setHead({}); });
    undo->registerUndoWithTarget(this, [self = Ref<LineGraphic>(this)] { self->setTail({}); });
}

// ---- The line as a target ----------------------------------------------------------------------

bool LineGraphic::canConnect() const
{
    return !isLocked() && allowConnections();
}

int LineGraphic::nearestKnobToPoint(QPointF point) const
{
    int nearest = -1;
    qreal best = 0;
    for (int i = 0; i < pointCount(); ++i) {
        const QPointF d = pointAtIndex(i) - point;
        const qreal distance = std::hypot(d.x(), d.y());
        if (nearest < 0 || distance < best) {
            nearest = i;
            best = distance;
        }
    }
    if (nearest >= 0 && (best < kPointReach || group()))
        return nearest;
    return -1;
}

Graphic* LineGraphic::canConnectAtPoint(QPointF point, qint32* targetInfo, float knobScale, qreal padding)
{
    Q_UNUSED(knobScale);
    if (!canConnect())
        return nullptr;
    padding = std::max(padding, kMinimumConnectPadding);
    if (!isHitByPoint(point, padding))
        return nullptr;
    const int nearest = nearestKnobToPoint(point);
    if (nearest >= 0) {
        // An end point that is itself attached takes no other line.
        if ((nearest == 0 && m_tail) || (nearest == pointCount() - 1 && m_head))
            return nullptr;
        if (targetInfo)
            *targetInfo = nearest;
        return this;
    }
    if (bezierPath()->isStrokeHitByPoint(point, float(padding))) {
        if (targetInfo)
            *targetInfo = -1;
        return this;
    }
    return nullptr;
}

Ref<Connection> LineGraphic::newConnectionAtPoint(QPointF point, qint32 targetInfo)
{
    Ref<Connection> connection = makeRef<Connection>(this, targetInfo);
    if (targetInfo == -1) {
        const BezierPath* path = bezierPath();
        connection->setTargetInfo(0);
        connection->setPosition(convertToNewPosition(*path, path->getPositionForPoint(point)));
    }
    return connection;
}

bool LineGraphic::findCrossing(QPointF* crossing, Connection* connection)
{
    if (!crossing || !connection)
        return true;
    if (connection->position() == 0 || m_computingPath) {
        const int last = pointCount() - 1;
        *crossing = pointAtIndex(std::clamp(connection->targetInfo(), 0, std::max(last, 0)));
    } else {
        const BezierPath* path = bezierPath();
        *crossing = path->getPointForPosition(convertToOldPosition(*path, connection->position()), 0);
    }
    return true;
}

int LineGraphic::orthogonalBiasAtCrossing(QPointF crossing, QPointF outsidePoint, Connection* connection)
{
    const auto bias = [](QPointF from, QPointF to) { return OrthogonalBias(float(from.x()), float(from.y()), float(to.x()), float(to.y())); };
    const int n = pointCount();
    if (!connection || connection->position() != 0 || n < 2)
        return bias(crossing, outsidePoint);
    if (connection->targetInfo() == 0)
        return bias(pointAtIndex(1), crossing);
    if (connection->targetInfo() == n - 1)
        return bias(pointAtIndex(n - 2), crossing);
    return bias(crossing, outsidePoint);
}

Graphic* LineGraphic::connectionUnderPoint(QPointF point, const QList<Graphic*>& graphics, qint32* targetInfo,
                                           float knobScale)
{
    if (!m_allowConnectionsToBeMade)
        return nullptr;
    return TrackingLoop::endTargetUnderPoint(this, point, graphics, targetInfo, knobScale);
}

// ---- Relations ---------------------------------------------------------------------------------

bool LineGraphic::canGroupWith(const QSet<Graphic*>& candidates, const QSet<Graphic*>& rejected) const
{
    if (!Graphic::canGroupWith(candidates, rejected))
        return false;
    for (Graphic* end : {headGraphic(), tailGraphic()}) {
        if (!end || end == this)
            continue;
        Graphic* outermost = end->greatestAncestor();
        if (!candidates.contains(outermost) || rejected.contains(outermost))
            return false;
    }
    return true;
}

void LineGraphic::addRelativesToArray(QList<Graphic*>& array)
{
    if (array.contains(this))
        return;
    array.append(this);
    for (Graphic* line : connectedLines())
        line->addRelativesToArray(array);
    if (Graphic* h = headGraphic())
        h->addRelativesToArray(array);
    if (Graphic* t = tailGraphic())
        t->addRelativesToArray(array);
}

namespace LineGraphicDetail {

// Ancestors and descendants are one walk in opposite directions: the lines whose far end
// (head going up, tail going down) rests on this line, then the target of this line's near end.
void addChainToArray(LineGraphic* line, QList<Graphic*>& array, bool upstream)
{
    if (array.contains(line))
        return;
    array.append(line);
    const auto next = upstream ? &Graphic::addAncestorsToArray : &Graphic::addDescendentsToArray;
    const QList<Graphic*> lines = line->connectedLines();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const auto* ends = dynamic_cast<const LinelikeConnectingGraphic*>(*it);
        if (ends && (upstream ? ends->headGraphic() : ends->tailGraphic()) == line)
            ((*it)->*next)(array);
    }
    if (Graphic* end = upstream ? line->tailGraphic() : line->headGraphic())
        (end->*next)(array);
}

} // namespace LineGraphicDetail

void LineGraphic::addAncestorsToArray(QList<Graphic*>& array)
{
    LineGraphicDetail::addChainToArray(this, array, true);
}

void LineGraphic::addDescendentsToArray(QList<Graphic*>& array)
{
    LineGraphicDetail::addChainToArray(this, array, false);
}

// ---- Flags -------------------------------------------------------------------------------------

void LineGraphic::setAllowConnectionsToBeMade(bool allow)
{
    if (allow == m_allowConnectionsToBeMade)
        return;
    registerUndo([self = Ref<LineGraphic>(this), old = m_allowConnectionsToBeMade] {
        self->setAllowConnectionsToBeMade(old);
    });
    m_allowConnectionsToBeMade = allow;
    didChange(GraphicChangedAll);
}

void LineGraphic::setAllowShapesToBecomeLabels(bool allow)
{
    if (allow == m_allowShapesToBecomeLabels)
        return;
    registerUndo([self = Ref<LineGraphic>(this), old = m_allowShapesToBecomeLabels] {
        self->setAllowShapesToBecomeLabels(old);
    });
    m_allowShapesToBecomeLabels = allow;
    didChange(GraphicChangedAll);
}
