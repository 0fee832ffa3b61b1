// The connected graphic's ends: attaching them, following what they hang on, placing the shape
// between them (on a pair of magnets where both targets have some), its place among relatives and
// groups, and its archive under "ShapedGraphic" with "isConnectedShape".
#include "graphics/ConnectedGraphic.h"

#include "archiving/DuplicationContext.h"
#include "archiving/KMImportContext.h"
#include "document/GraphDocument.h"
#include "graphics/Connection.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "shapes/Shape.h"

#include "AppKit/BezierPath.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

#include <cmath>
#include <numbers>

const QString ConnectedGraphic::kRegisteredClassName = QStringLiteral("ConnectedGraphic");

namespace ConnectedGraphicDetail {

const QString kIsConnectedShapeKey = QStringLiteral("isConnectedShape");
const QString kHeadKey = QStringLiteral("Head");
const QString kTailKey = QStringLiteral("Tail");
constexpr double kDegreesPerRadian = 180 / std::numbers::pi;
// The magnet-pair search: the first score to beat, and the share a later pair must beat it by.
constexpr double kNoScore = 1000000;
// A later magnet must score below 99 percent of the best so far, so near ties stay with the one
// tried first.
constexpr double kBetterPairFactor = 0.99;

} // namespace ConnectedGraphicDetail

using namespace ConnectedGraphicDetail;

ConnectedGraphic::ConnectedGraphic() = default;

ConnectedGraphic::~ConnectedGraphic()
{
    // Connections are shared references and can outlive this graphic, so dropping the reference
    // alone would not detach them.
    if (m_head)
        m_head->disconnect();
    if (m_tail)
        m_tail->disconnect();
}

bool ConnectedGraphic::isConnectedShapeArchive(const QVariantMap& dictionary)
{
    return boolForKey(dictionary, kIsConnectedShapeKey, false);
}

// Converts by way of the archive: the source writes its property list, the connected flag is
// added, and a new graphic loads it. The source is not changed.
Ref<ConnectedGraphic> ConnectedGraphic::connectedGraphicFromShapedGraphic(ShapedGraphic* shaped)
{
    if (!shaped)
        return {};
    const Ref<DuplicationContext> context = makeRef<DuplicationContext>(shaped->model());
    QVariantMap dictionary = shaped->propertyListRepresentation(context.get());
    dictionary.insert(kIsConnectedShapeKey, true);
    Ref<ConnectedGraphic> connected = Graphic::create<ConnectedGraphic>();
    connected->loadPropertyListRepresentation(dictionary, nullptr);
    // The shape is handed over as a copy, so that the two graphics do not share one object.
    if (shaped->shape())
        connected->setShape(shaped->shape()->copy());
    connected->resetPath();
    return connected;
}

// ---- Ends --------------------------------------------------------------------------------------

Graphic* ConnectedGraphic::tailGraphic() const
{
    // Null both without a tail connection and when the connection has no target.
    return m_tail ? m_tail->target() : nullptr;
}

Graphic* ConnectedGraphic::headGraphic() const
{
    return m_head ? m_head->target() : nullptr;
}

void ConnectedGraphic::setTail(const Ref<Connection>& connection)
{
    if (connection == m_tail)
        return;
    willChange();
    // The old end is captured before replaceEnd swaps it. Undoing calls setTail again, which
    // records the step for redoing. While the graphic is being created nothing is recorded;
    // wasInsertedIntoView adds the undo step for that case.
    if (!isCreating())
        registerUndo([self = Ref<ConnectedGraphic>(this), old = m_tail] { self->setTail(old); });
    // The path is rebuilt when replaceEnd reports true; the change notice goes out in both cases.
    if (Connection::replaceEnd(m_tail, connection, this))
        resetPath();
    didChange(GraphicChangedAll);
}

void ConnectedGraphic::setHead(const Ref<Connection>& connection)
{
    if (connection == m_head)
        return;
    willChange();
    // Works as setTail does, with the old head captured before the swap.
    if (!isCreating())
        registerUndo([self = Ref<ConnectedGraphic>(this), old = m_head] { self->setHead(old); });
    if (Connection::replaceEnd(m_head, connection, this))
        resetPath();
    didChange(GraphicChangedAll);
}

QPointF ConnectedGraphic::tailPoint() const
{
    // The qualified call uses the base transform even if a subclass overrides it.
    return Graphic::knobTransform().map(pointForKnob(kTailKnob));
}

QPointF ConnectedGraphic::headPoint() const
{
    return Graphic::knobTransform().map(pointForKnob(kHeadKnob));
}

// Lays the shape out so that it spans the two points, keeping its height. From (0, 0) to (30, 40)
// with height 10 the unturned bounds are 50 by 10 at (-10, 15), centred on the midpoint (15, 20),
// and the angle is about 53.13 degrees.
void ConnectedGraphic::setTailPointHeadPoint(QPointF tail, QPointF head)
{
    willChange();
    const QPointF d = head - tail;
    const double angle = std::atan2(d.y(), d.x());
    const float turned = normalizedRotation(std::fmod(angle * 360 / (2 * std::numbers::pi), 360.0));
    const qreal length = std::hypot(d.x(), d.y());
    const qreal h = bounds().height();
    Graphic::reallySetBounds(QRectF(tail.x() + d.x() / 2 - length / 2, tail.y() + d.y() / 2 - h / 2, length, h));
    storeRotation(turned);
    // The base version is called on purpose: this class's own resetPath runs findCrossings, which
    // calls this method, and the two would recurse.
    ShapedGraphic::resetPath();
    didChange(GraphicChangedAll);
    setTextBounds();
}

// Both ends must be set. False means that a target is not magnetic or has no magnets, and the
// caller then uses plain crossings; true is returned even when nothing had to move.
bool ConnectedGraphic::placeOnMagnetPair()
{
    auto* headSide = dynamic_cast<KMMagneticGraphic*>(m_head->effectiveTarget());
    auto* tailSide = dynamic_cast<KMMagneticGraphic*>(m_tail->effectiveTarget());
    if (!headSide || !tailSide || headSide->magnets().isEmpty() || tailSide->magnets().isEmpty())
        return false;
    // Brings the magnets up to date before their actual locations are read below.
    headSide->updateMagnetLocations(headSide->magnets());
    const QList<Ref<ConnectionMagnet>> magnets = headSide->magnets();
    const QPointF centre = headSide->aimPoint();
    const qsizetype n = magnets.size();
    // The target info is a magnet number counted from 1, with 0 for a free choice: 3 restricts the
    // search to index 2. A number above the count is treated as 0.
    const qint32 info = m_head->targetInfo() > n ? 0 : m_head->targetInfo();
    double best = kNoScore;
    QPointF tail = tailPoint();
    QPointF head = headPoint();
    for (qsizetype i = n - 1; i >= 0; --i) {
        if (info != 0 && i != info - 1)
            continue;
        const QPointF l = magnets[i]->actualLocation();
        // The direction from the magnet to the target's aim point, which is the ideal way for the
        // shape to arrive.
        const double into = std::atan2(centre.y() - l.y(), centre.x() - l.x());
        QPointF p = tail;
        qreal score = 0;
        // The tail end picks its own point for this head magnet and scores it; p starts at the
        // present tail in case it is not set.
        m_tail->findCrossingFromPoint(&p, l, false, &score);
        score *= kDegreesPerRadian;
        const double arriving = std::atan2(l.y() - p.y(), l.x() - p.x());
        double delta = std::abs(into - arriving);
        // Angles of 170 and -170 degrees differ by 340 as numbers but by 20 on the circle.
        if (delta > std::numbers::pi)
            delta = 2 * std::numbers::pi - delta;
        // Squaring favours two moderate bends over one sharp one: 20 and 20 degrees score 800, 0
        // and 30 score 900.
        const double total = std::pow(delta * kDegreesPerRadian, 2) + score * score;
        // With a best of 100 a later score of 99.5 does not win, as it must be below 99. Without
        // this margin tiny movements could make the shape jump between magnets that are equally
        // good.
        if (best * kBetterPairFactor > total) {
            best = total;
            tail = p;
            head = l;
        }
    }
    // With a free choice, a magnet lying off the outline's stroke gives way to the point where the
    // line crosses the outline. A magnet chosen by number keeps the head at its own location.
    if (info == 0) {
        const BezierPath* outline = headSide->solidPath();
        QPointF crossing;
        if (outline && !outline->isStrokeHitByPoint(head) && outline->intersectionWithLine(&crossing, tail, head))
            head = crossing;
    }
    // Moving nothing spares the undoable change notices and the rebuilding in
    // setTailPointHeadPoint.
    if (tail != tailPoint() || head != headPoint())
        setTailPointHeadPoint(tail, head);
    return true;
}

void ConnectedGraphic::findCrossings()
{
    if (!m_head && !m_tail)
        return;
    // The magnet pair settles both ends together, so the separate searches below are left for when
    // it does not apply.
    if (m_head && m_tail && placeOnMagnetPair())
        return;
    if (m_tail) {
        QPointF head = headPoint();
        // The head's position is refreshed first, because the tail is about to aim at it.
        if (m_head)
            m_head->findCrossing(&head);
        QPointF tail = tailPoint();
        if (m_tail->findCrossingFromPoint(&tail, head, false, nullptr) && tail != tailPoint())
            setTailPointHeadPoint(tail, head);
    }
    if (m_head) {
        // Read again, since the step above may have moved the tail. The head then aims at the
        // final tail point.
        const QPointF tail = tailPoint();
        QPointF head = headPoint();
        if (m_head->findCrossingFromPoint(&head, tail, false, nullptr) && head != headPoint())
            setTailPointHeadPoint(tail, head);
    }
}

void ConnectedGraphic::resetPath()
{
    // Comes before the base class rebuilds the path, because it may change the bounds and rotation
    // the path depends on.
    findCrossings();
    ShapedGraphic::resetPath();
}

// ---- What attached graphics tell it ------------------------------------------------------------

void ConnectedGraphic::connectionDidMove(Connection*)
{
    // Graphics can hang on one another in a ring, and resetConnections could then lead back here.
    // The flag ends the second visit at once.
    if (m_flaggingConnectionLoop)
        return;
    m_flaggingConnectionLoop = true;
    resetPath();
    resetConnections();
    m_flaggingConnectionLoop = false;
}

void ConnectedGraphic::connectionDidDelete(Connection*)
{
    // Losing either end removes the whole graphic; which one it was makes no difference.
    deleteGraphic();
}

void ConnectedGraphic::deleteGraphic()
{
    // Detaching the ends may release the last outside reference, so this one keeps the object
    // alive until the method returns.
    const Ref<ConnectedGraphic> keep(this);
    // Announced while the ends are still attached: after the two calls below both targets are null
    // and the test would fail.
    if (tailGraphic() || headGraphic())
        didChange(GraphicChangedStructure);
    setHead(nullptr);
    setTail(nullptr);
    ShapedGraphic::deleteGraphic();
}

void ConnectedGraphic::setLayer(KMLayer* layer)
{
    ShapedGraphic::setLayer(layer);
    for (const Ref<Connection>& end : {m_head, m_tail}) {
        if (!end)
            continue;
        // Leaving a layer detaches the connection but keeps it in the member, so setting a layer
        // again can reconnect the same end. The hasDependent test keeps it from being connected
        // twice.
        if (!layer)
            end->disconnect();
        else if (!end->hasDependent(this))
            end->connect(this);
    }
}

void ConnectedGraphic::wasInsertedIntoView(KMAbstractDrawingView* view)
{
    ShapedGraphic::wasInsertedIntoView(view);
    // Undoing the creation also takes the ends off what they hang on.
    for (const bool head : {true, false}) {
        const Connection* end = head ? m_head.get() : m_tail.get();
        if (!end)
            continue;
        // Falls back on the target's undo manager when this graphic has none of its own.
        UndoManager* undo = undoManager();
        if (!undo && end->target())
            undo = end->target()->undoManager();
        // The action holds a reference, so the graphic stays alive for as long as the action does.
        if (undo)
            undo->registerUndoWithTarget(this, [self = Ref<ConnectedGraphic>(this), head] {
                head ? self->setHead(nullptr) : self->setTail(nullptr);
            });
    }
}

// ---- Groups ------------------------------------------------------------------------------------

bool ConnectedGraphic::canGroupWith(const QSet<Graphic*>& candidates, const QSet<Graphic*>& rejected) const
{
    if (!ShapedGraphic::canGroupWith(candidates, rejected))
        return false;
    for (Graphic* end : {headGraphic(), tailGraphic()}) {
        // A graphic attached to something outside the group, or to something refused, cannot join.
        // An end on the graphic itself is no obstacle.
        if (end && end != this && (!candidates.contains(end) || rejected.contains(end)))
            return false;
    }
    return true;
}

void ConnectedGraphic::groupFlipped(Graphic* group, bool horizontal)
{
    // Attached ends keep their places.
    if (!tailGraphic() && !headGraphic())
        ShapedGraphic::groupFlipped(group, horizontal);
}

// ---- Archive -----------------------------------------------------------------------------------

QVariantMap ConnectedGraphic::propertyListRepresentation(KMExportContext* context) const
{
    QVariantMap dictionary = ShapedGraphic::propertyListRepresentation(context);
    dictionary.insert(kIsConnectedShapeKey, true);
    // An end that is not set leaves no key, and the loader then leaves that member alone.
    if (m_head)
        dictionary.insert(kHeadKey, m_head->propertyListRepresentation(context));
    if (m_tail)
        dictionary.insert(kTailKey, m_tail->propertyListRepresentation(context));
    return dictionary;
}

void ConnectedGraphic::loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    ConnectedGraphic::loadPropertyListWithReader(KFDictionaryReader(dictionary), context);
}

void ConnectedGraphic::loadPropertyListWithReader(const KFDictionaryReader& dictionary, KMImportContext* context)
{
    ShapedGraphic::loadPropertyListWithReader(dictionary, context);
    // Loading just stores the ends. They are tied to their targets later, in
    // restoreFromArchiveWithContext.
    if (const QVariant* tail = dictionary.find(kTailKey))
        m_tail = Connection::endFromArchive(*tail, context);
    if (const QVariant* head = dictionary.find(kHeadKey))
        m_head = Connection::endFromArchive(*head, context);
}

void ConnectedGraphic::restoreFromArchiveWithContext(KMImportContext* context)
{
    ShapedGraphic::restoreFromArchiveWithContext(context);
    for (Ref<Connection>* end : {&m_head, &m_tail}) {
        if (!*end)
            continue;
        // The member is emptied while its connection is being restored, and filled again once a
        // target has been found. An end whose target cannot be found is thereby dropped.
        const Ref<Connection> connection = std::exchange(*end, {});
        connection->restoreFromArchiveWithContext(context);
        if (connection->target()) {
            *end = connection;
            connection->connect(this);
        }
    }
    // Waits until both ends are settled, since each crossing depends on where the other end lies.
    findCrossings();
}
