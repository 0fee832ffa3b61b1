// Membership of a group: making and dissolving groups, replacing the member list as one undo
// step, adding, removing and replacing single members with the collapse rules, connections to
// the group as a whole, the visits that reach every member, and the archive.
#include "graphics/Group.h"

#include "archiving/KMImportContext.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/Link.h"

#include "Foundation/NSRange.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFLocalizedString.h"
#include "MorvaneShapes.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {

const QString GroupGraphicsKey = QStringLiteral("Graphics");
const QString GroupConnectKey = QStringLiteral("GroupConnect");

QList<Graphic*> memberPointers(const QList<Ref<Graphic>>& graphics)
{
    QList<Graphic*> list;
    list.reserve(graphics.size());
    for (const Ref<Graphic>& g : graphics)
        list.append(g.get());
    return list;
}

// Compares by identity, not by content, and gives -1 when the graphic is absent.
qsizetype indexOfIdentical(const QList<Ref<Graphic>>& list, const Graphic* graphic)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).get() == graphic)
            return i;
    return -1;
}

// Orders graphics by their index in a container; graphics the container lacks (index -1) go
// first, keeping their given order.
void sortByContainerIndex(QList<Graphic*>& graphics, const std::function<qsizetype(const Graphic*)>& indexOf)
{
    // Indices 4, -1, 2, -1 come out as -1, -1, 2, 4, the two absent graphics in their given order.
    // The index is looked up again in each comparison, so the container must not change during the
    // sort.
    std::stable_sort(graphics.begin(), graphics.end(),
                     [&](const Graphic* a, const Graphic* b) { return indexOf(a) < indexOf(b); });
}

} // namespace

Group::Group() = default;

Group::~Group()
{
    // A virtual group never made itself the group of its members, so it has no pointers to clear.
    // Otherwise only members that still point here are cleared, since one may have moved to
    // another group.
    if (m_isVirtual)
        return;
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        if (member->group() == this)
            member->setGroupPointer(nullptr);
}

QString Group::graphicType() const
{
    return QStringLiteral("Group");
}

// ---- Grouping ----------------------------------------------------------------------------------

QList<Graphic*> Group::groupableGraphics(const QList<Graphic*>& graphics)
{
    const QSet<Graphic*> candidates(graphics.cbegin(), graphics.cend());
    QSet<Graphic*> rejected;
    // Each graphic sees the whole candidate set and adds to one shared set of rejected ones, so
    // the result can be read only after all have been asked.
    for (Graphic* g : graphics)
        g->filterUngroupables(candidates, rejected);
    QList<Graphic*> groupable;
    for (Graphic* g : graphics)
        if (!rejected.contains(g))
            groupable.append(g);
    return groupable;
}

// All checks come before the first change, so a throw leaves the containers as they were. The new
// group is requested from make only once something groupable remains. Members of a group are
// regrouped by rewriting the parent's member list, graphics of a canvas by removing them and
// inserting the group.
void Group::groupInto(const QList<Graphic*>& graphics, const std::function<Ref<Group>()>& make)
{
    if (graphics.isEmpty())
        return;
    // A graphic given twice would be a member twice (and a parent group would lose a sibling it
    // no longer finds).
    QSet<Graphic*> seen;
    seen.reserve(graphics.size());
    for (Graphic* g : graphics) {
        if (!g)
            throw std::invalid_argument("groupGraphics: a graphic is missing");
        if (seen.contains(g))
            throw std::invalid_argument("groupGraphics: a graphic is given more than once");
        seen.insert(g);
    }
    // Every graphic must come out of the same container: the new group is placed in the first
    // one's, and a graphic of another container would be left pointing into the group while its
    // own container still lists it.
    Graphic* first = graphics.first();
    // A null parent means the graphics lie in no group, and only then are their canvases compared.
    Graphic* parent = first->group();
    KMModel* canvas = parent ? nullptr : first->model();
    if (parent && !parent->asGroup())
        throw std::invalid_argument("groupGraphics: the graphics lie in something that is not a group");
    for (Graphic* g : graphics)
        if (g->group() != parent || (!parent && g->model() != canvas))
            throw std::invalid_argument("groupGraphics: the graphics lie in different containers");
    QList<Graphic*> groupable = groupableGraphics(graphics);
    if (groupable.isEmpty())
        return;
    QList<Ref<Graphic>> members;
    if (auto* parentGroup = parent ? parent->asGroup() : nullptr) {
        QList<Ref<Graphic>> siblings = parentGroup->m_graphics;
        sortByContainerIndex(groupable, [&](const Graphic* g) { return indexOfIdentical(siblings, g); });
        // The group takes the place of its front-most member. With siblings A, B, C, D and B and D
        // to be grouped, at is 1; the insertion gives A, G, B, C, D and the removals leave A, G,
        // C.
        const qsizetype at = std::max<qsizetype>(0, indexOfIdentical(siblings, groupable.first()));
        const Ref<Group> group = make();
        // On the container's layer from the start, so that its membership is undone with the rest.
        group->setLayer(parentGroup->layer());
        siblings.insert(at, group);
        for (Graphic* g : groupable) {
            members.append(Ref<Graphic>(g));
            siblings.removeAt(indexOfIdentical(siblings, g));
        }
        // The first call releases the members from the parent and takes in the still empty group.
        // The same list is set again once the group is filled, so that the parent's bounds and
        // outline are renewed with the members in place.
        parentGroup->setGraphics(siblings);
        group->setGraphics(members);
        parentGroup->setGraphics(siblings);
        return;
    }
    if (canvas)
        sortByContainerIndex(groupable, [&](const Graphic* g) {
            const qsizetype i = canvas->indexOfGraphic(g);
            // NSNotFound becomes the -1 that sortByContainerIndex expects for an absent graphic.
            return i == NSNotFound ? qsizetype(-1) : i;
        });
    for (Graphic* g : groupable)
        members.append(Ref<Graphic>(g));
    const Ref<Group> group = make();
    KMLayer* layer = groupable.first()->layer();
    // Taken before the removals, and still right after them: the first graphic has the lowest
    // index, so none of those removed lies in front of it. On a canvas A, B, C, D, grouping B and
    // D gives 1, the removals leave A, C, and the insertion gives A, G, C.
    const qsizetype at = canvas ? canvas->indexOfGraphic(groupable.first()) : NSNotFound;
    // Without a canvas, a layer or a place on the canvas the group still takes its members, but it
    // is inserted nowhere.
    if (!canvas || !layer || at == NSNotFound) {
        group->setGraphics(members);
        return;
    }
    bool gridEdges = false;
    for (auto it = groupable.crbegin(); it != groupable.crend(); ++it) {
        // One member with grid edges is enough to give them to the group.
        gridEdges = gridEdges || (*it)->gridEdges();
        canvas->removeGraphic(*it);
    }
    // The group is on the canvas before it takes its members, so that undo, which runs the
    // steps backwards, empties it while it can still register the redo.
    canvas->insertGraphic(group, at, layer);
    group->setGraphics(members);
    if (gridEdges != group->gridEdges())
        group->setGridEdges(gridEdges);
}

// The released members come back front-most first when the group lay inside another group, and
// back-most first otherwise.
QList<Ref<Graphic>> Group::ungroup()
{
    // Leaving the parent or the canvas may drop the last other reference to this group.
    const Ref<Group> keep(this);
    if (!connections().isEmpty()) {
        // A copy, because removeConnection works on the list that connections() returns.
        const QList<Ref<Connection>> incoming = connections();
        for (const Ref<Connection>& connection : incoming) {
            removeConnection(connection.get());
            connection->targetDeleted();
        }
    }
    const QList<Ref<Graphic>> released = m_graphics;
    if (auto* parent = dynamic_cast<Group*>(group())) {
        // The members take the group's place in the parent. With siblings X, G, Y and members M,
        // N, at is 1; the insertions give X, M, N, G, Y and the removal X, M, N, Y. The group has
        // moved by then, so its index is looked up again.
        QList<Ref<Graphic>> siblings = parent->m_graphics;
        const qsizetype at = indexOfIdentical(siblings, this);
        for (const Ref<Graphic>& member : released)
            member->setGroupPointer(nullptr);
        for (qsizetype k = 0; k < released.size(); ++k)
            siblings.insert(at + k, released.at(k));
        siblings.removeAt(indexOfIdentical(siblings, this));
        // The group is emptied before the parent drops it. Undo runs backwards, so it first puts
        // the group back into the parent and then refills it.
        setGraphics({});
        parent->setGraphics(siblings);
        return released;
    }
    KMLayer* onLayer = layer();
    KMModel* canvas = model();
    // The index is read while the group is still on the canvas, as the members are to be inserted
    // there.
    const qsizetype at = canvas ? canvas->indexOfGraphic(this) : NSNotFound;
    for (const Ref<Graphic>& member : released)
        member->setGroupPointer(nullptr);
    setGraphics({});
    QList<Ref<Graphic>> backFirst(released.crbegin(), released.crend());
    if (canvas && onLayer && at != NSNotFound) {
        // Each insertion at the same index pushes the earlier ones back: back-most first keeps
        // the group's front-to-back order.
        for (const Ref<Graphic>& member : backFirst)
            canvas->insertGraphic(member, at, onLayer);
    }
    // The group must be empty by now, since deleteGraphic also deletes each member it still finds.
    deleteGraphic();
    return backFirst;
}

bool Group::containedGraphicShouldImplicitlyDelete(Graphic* member) const
{
    Q_UNUSED(member);
    return true;
}

// ---- Membership --------------------------------------------------------------------------------

QList<Graphic*> Group::memberGraphics() const
{
    return memberPointers(m_graphics);
}

qsizetype Group::indexOfMember(const Graphic* graphic) const
{
    return indexOfIdentical(m_graphics, graphic);
}

// Grouping, ungrouping and the adding, removing and replacing of members all change the list
// through here, so undo, group pointers, layers and bounds are kept in step in one place.
// willSetGraphicsTo runs while the old list still stands, didSetGraphicsFrom once the new one
// does.
void Group::setGraphics(const QList<Ref<Graphic>>& requested)
{
    // A copy: the caller may hand in this group's own member list.
    const QList<Ref<Graphic>> graphics = requested;
    // Undo manager and canvas are fetched once, so the closing calls reach the same objects as the
    // opening ones even if the group loses its canvas in between.
    UndoManager* undo = undoManager();
    if (undo)
        undo->beginUndoGrouping();
    KMModel* canvas = model();
    if (canvas)
        canvas->graphicWillChange(this);
    willSetGraphicsTo(graphics);
    const QList<Graphic*> incoming = memberPointers(graphics);
    const QSet<Graphic*> kept(incoming.cbegin(), incoming.cend());
    QSet<Graphic*> removed;
    // Old members missing from the new list count as removed: going from A, B, C to B, D gives A
    // and C.
    for (const Ref<Graphic>& old : std::as_const(m_graphics))
        if (!kept.contains(old.get()))
            removed.insert(old.get());
    // The old list lives until the end of the method and keeps the removed members alive while
    // didSetGraphicsFrom works with bare pointers to them.
    const QList<Ref<Graphic>> old = std::exchange(m_graphics, graphics);
    if (canvas)
        canvas->graphicStructureDidChange();
    didSetGraphicsFrom(old, removed);
    if (canvas)
        canvas->graphicDidChange(this);
    if (undo)
        undo->endUndoGrouping();
}

void Group::willSetGraphicsTo(const QList<Ref<Graphic>>& graphics)
{
    Q_UNUSED(graphics);
    if (m_isVirtual)
        return;
    // m_graphics still holds the old members here, and the copy in the inverse keeps them alive
    // for undo. A virtual group registers nothing.
    registerUndo([self = Ref<Group>(this), old = m_graphics] { self->setGraphics(old); });
}

void Group::didSetGraphicsFrom(const QList<Ref<Graphic>>& old, const QSet<Graphic*>& removed)
{
    Q_UNUSED(old);
    // A virtual group only refers to its members: their group pointers and layers stay as they
    // are.
    if (!m_isVirtual) {
        // A removed member that another group took meanwhile stays with that group.
        for (Graphic* g : removed)
            if (g->group() == this)
                g->setGroupPointer(nullptr);
        KMLayer* onLayer = layer();
        for (const Ref<Graphic>& member : std::as_const(m_graphics)) {
            member->setGroupPointer(this);
            // Members share the group's layer: a member brought back by undo from off the canvas
            // must reach the undo manager again.
            if (onLayer && member->layer() != onLayer)
                member->setLayer(onLayer);
        }
    }
    // While the group is being deleted or collapsed its list may be empty and its outline is no
    // longer needed, so the recomputation is left out.
    if (!m_deletingGroup) {
        forceRecomputeBounds();
        resetPath();
    }
}

// Registers no undo, assigns no layers and computes no bounds, so a setGraphics call has to follow
// before the group is used.
void Group::setMembersDirectly(const QList<Ref<Graphic>>& graphics)
{
    m_graphics = graphics;
    if (KMModel* canvas = model())
        canvas->graphicStructureDidChange();
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->setGroupPointer(this);
}

void Group::addGraphic(const Ref<Graphic>& graphic)
{
    if (!graphic || graphic.get() == this)
        return;
    // Its own reference keeps the graphic alive while the old container lets go of it.
    const Ref<Graphic> keep = graphic;
    if (Graphic* old = graphic->group())
        old->removeGraphic(graphic.get());
    else if (KMModel* canvas = graphic->model())
        canvas->removeGraphic(graphic.get());
    QList<Ref<Graphic>> members = m_graphics;
    // Index 0 is the front, so an added graphic becomes the front-most member.
    members.prepend(graphic);
    setGraphics(members);
    graphic->setLayer(layer());
}

void Group::removeGraphic(Graphic* member)
{
    const qsizetype at = indexOfMember(member);
    // While the group is being deleted, each member's deleteGraphic calls back here. Ignoring
    // those calls keeps the list whole, so the group leaves its container with its members still
    // in it.
    if (m_deletingGroup || at < 0)
        return;
    const Ref<Group> keep(this);
    const Ref<Graphic> leaving = m_graphics.at(at);
    QList<Ref<Graphic>> rest = m_graphics;
    rest.removeAt(at);
    // Sent before the group pointer and the layer are cleared, while the member still belongs to
    // the canvas.
    if (KMModel* canvas = model())
        canvas->sendGraphicRemovalNotification(member);
    member->setGroupPointer(nullptr);
    member->setLayer(nullptr);
    if (rest.isEmpty()) {
        deleteGraphic();
        return;
    }
    // A group goes on with two members or more, or with one if canHaveSingleMember allows it.
    if (rest.size() >= 2 || canHaveSingleMember()) {
        setGraphics(rest);
        didChange(GraphicChangedAll | GraphicChangedOffset);
        return;
    }
    // The group collapses. When A leaves a group of A and B, B is freed and takes the group's own
    // place in the parent group or on the canvas.
    const Ref<Graphic> survivor = rest.first();
    survivor->setGroupPointer(nullptr);
    m_deletingGroup = true;
    // The group must be emptied before it is replaced: the parent's replaceGraphic deletes what it
    // replaces, and that deletion would reach the survivor if it were still a member.
    setGraphics({});
    if (auto* parent = dynamic_cast<Group*>(group()))
        parent->replaceGraphic(this, survivor);
    else if (KMModel* canvas = model())
        canvas->replaceGraphic(this, survivor);
    m_deletingGroup = false;
}

void Group::replaceGraphic(Graphic* member, const Ref<Graphic>& replacement)
{
    const qsizetype at = indexOfMember(member);
    if (at < 0 || !replacement)
        return;
    const Ref<Graphic> old = m_graphics.at(at);
    QList<Ref<Graphic>> members = m_graphics;
    members[at] = replacement;
    replacement->setLayer(layer());
    // Drops the old member from the list and, unless the group is virtual, clears its group
    // pointer. Its deletion below then does not come back here through removeGraphic, where it
    // could collapse the group.
    setGraphics(members);
    didChange(GraphicChangedAll | GraphicChangedOffset);
    // The group's own canvas is used for the notice, as the old member is cut off from its layer
    // by the time it is sent.
    KMModel* canvas = model();
    old->setLayer(nullptr);
    old->deleteGraphic();
    if (canvas)
        canvas->sendGraphicRemovalNotification(old.get());
}

void Group::deleteGraphic()
{
    const Ref<Group> keep(this);
    // The flag makes removeGraphic ignore the members as they are deleted in turn. They go first,
    // so that their connections are told, and the base class then takes the group out of its
    // container.
    m_deletingGroup = true;
    const QList<Ref<Graphic>> members = m_graphics;
    for (const Ref<Graphic>& member : members)
        member->deleteGraphic();
    Graphic::deleteGraphic();
    m_deletingGroup = false;
}

void Group::setLayer(KMLayer* newLayer)
{
    // The group goes first and its members follow; a nested group passes the layer on in the same
    // way.
    KMMagneticGraphic::setLayer(newLayer);
    // A copy: a member put on a layer may put graphics of its own beside it (a line's labels).
    const QList<Ref<Graphic>> members = m_graphics;
    for (const Ref<Graphic>& member : members)
        member->setLayer(newLayer);
}

void Group::setVirtualModel(KMModel* canvas)
{
    m_virtualModel = canvas;
}

KMModel* Group::model() const
{
    // A virtual group answers with the canvas given to setVirtualModel instead of the one the base
    // class finds.
    return m_isVirtual ? m_virtualModel.get() : KMMagneticGraphic::model();
}

// ---- Connections -------------------------------------------------------------------------------

void Group::setOnlyConnectToTheGroup(bool flag)
{
    if (flag == m_onlyConnectToTheGroup)
        return;
    registerUndo([self = Ref<Group>(this), old = m_onlyConnectToTheGroup] { self->setOnlyConnectToTheGroup(old); });
    m_onlyConnectToTheGroup = flag;
    didChange(GraphicChangedNothingDrawn);
}

Graphic* Group::canConnectAtPoint(QPointF point, qint32* targetInfo, float knobScale, qreal padding)
{
    if (!canConnect() || !drawingBounds().contains(point))
        return nullptr;
    // The group itself is the target and its members are never asked. The value reported is one
    // above that of magnetUnderPoint, so 2 there is passed on as 3.
    if (m_onlyConnectToTheGroup) {
        if (targetInfo)
            *targetInfo = magnetUnderPoint(point, knobScale) + 1;
        return this;
    }
    // Members are asked from the front, so the front-most one that accepts the point wins and
    // fills in targetInfo itself.
    for (const Ref<Graphic>& member : graphics())
        if (Graphic* hit = member->canConnectAtPoint(point, targetInfo, knobScale, padding))
            return hit;
    return nullptr;
}

void Group::addConnectedLinesToSet(QSet<Graphic*>& set, bool outgoing) const
{
    // Lines tied to the group as a whole come from the base class, those tied to single members
    // from the loop.
    KMMagneticGraphic::addConnectedLinesToSet(set, outgoing);
    for (const Ref<Graphic>& member : m_graphics)
        member->addConnectedLinesToSet(set, outgoing);
}

// ---- Recursive visits --------------------------------------------------------------------------

void Group::didChangeAll()
{
    // Members announce their change before the group does.
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->didChangeAll();
    KMMagneticGraphic::didChangeAll();
}

void Group::addRelativesToArray(QList<Graphic*>& array)
{
    // A group already in the array is not walked a second time. The two visits below keep the same
    // guard.
    if (array.contains(this))
        return;
    KMMagneticGraphic::addRelativesToArray(array);
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->addRelativesToArray(array);
}

void Group::addAncestorsToArray(QList<Graphic*>& array)
{
    if (array.contains(this))
        return;
    KMMagneticGraphic::addAncestorsToArray(array);
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->addAncestorsToArray(array);
}

void Group::addDescendentsToArray(QList<Graphic*>& array)
{
    if (array.contains(this))
        return;
    KMMagneticGraphic::addDescendentsToArray(array);
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->addDescendentsToArray(array);
}

void Group::propagateUngroupable(const QSet<Graphic*>& candidates, QSet<Graphic*>& rejected)
{
    KMMagneticGraphic::propagateUngroupable(candidates, rejected);
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->propagateUngroupable(candidates, rejected);
}

// Counts the graphics at the bottom of the tree and not the groups: one shape beside a nested
// group of three gives 1 + 3 = 4. An empty nested group adds nothing.
int Group::childCount() const
{
    int count = 0;
    for (const Ref<Graphic>& member : m_graphics) {
        const Group* inner = member->asGroup();
        count += inner ? inner->childCount() : 1;
    }
    return count;
}

bool Group::isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const
{
    const auto* group = dynamic_cast<const Group*>(other);
    if (!group || group->m_graphics.size() != m_graphics.size())
        return false;
    // Members are compared pair by pair in list order, so the same shapes stacked differently need
    // not be similar. The group's own properties are not compared.
    for (qsizetype i = 0; i < m_graphics.size(); ++i)
        if (!m_graphics.at(i)->isSimilarToGraphic(group->m_graphics.at(i).get(), filterStyles))
            return false;
    return true;
}

void Group::addEditableText(QList<TextArea*>& texts)
{
    // Walks the list from its end, so texts are collected back-most first.
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        (*it)->addEditableText(texts);
}

// Each member keeps the font info of its own text, so the commands go to the members, back-most
// first, and not to the group's own font info.
void Group::changeFont(FontChangeSender& sender)
{
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        (*it)->changeFont(sender);
}

void Group::changeAttributes(FontChangeSender& sender)
{
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        (*it)->changeAttributes(sender);
}

void Group::changeTextColor(const QColor& color)
{
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        (*it)->changeTextColor(color);
}

void Group::addText(QList<TextArea*>& texts)
{
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        (*it)->addText(texts);
}

void Group::updateDisplayContentsForModel(KMModel* canvas)
{
    // Silences the group and all its members for the whole update, so each member's step runs with
    // its siblings silent too. The call must be matched by allowNotifications.
    disallowNotifications();
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->updateDisplayContentsForModel(canvas);
    allowNotifications();
}

// Passes down to the members just as disallowNotifications does. The membership should not change
// between the two, or a member gets one call without the other.
void Group::allowNotifications()
{
    KMMagneticGraphic::allowNotifications();
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->allowNotifications();
}

void Group::disallowNotifications()
{
    KMMagneticGraphic::disallowNotifications();
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->disallowNotifications();
}

bool Group::containsAppleScript() const
{
    // A script on the group's own link is enough; the members are asked only if it has none.
    if (KMMagneticGraphic::containsAppleScript())
        return true;
    return std::any_of(m_graphics.cbegin(), m_graphics.cend(),
                       [](const Ref<Graphic>& member) { return member->containsAppleScript(); });
}

void Group::stripAppleScript()
{
    KMMagneticGraphic::stripAppleScript();
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->stripAppleScript();
}

void Group::getUID()
{
    KMMagneticGraphic::getUID();
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->getUID();
}

void Group::convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to)
{
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        (*it)->convertFromColorProfile(from, to);
    KMMagneticGraphic::convertFromColorProfile(from, to);
}

void Group::applyFunctionToGraphics(GraphicFunction function, void* context)
{
    // The function sees a group twice, before its members with a null second argument and after
    // them with kAfterMembers. For a group of A and B the order is group, A, B, group.
    function(this, nullptr, context);
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->applyFunctionToGraphics(function, context);
    function(this, kAfterMembers, context);
}

QString Group::shortHumanReadableDescription() const
{
    return KFLocalizedString(QStringLiteral("Group (noun)"), QString(), MorvaneShapesBundleIdentifier);
}

// ---- Archive -----------------------------------------------------------------------------------

QVariantMap Group::propertyListRepresentation(KMExportContext* context) const
{
    QVariantMap dictionary = KMMagneticGraphic::propertyListRepresentation(context);
    QVariantList members;
    members.reserve(m_graphics.size());
    for (const Ref<Graphic>& member : m_graphics)
        members.append(member->propertyListRepresentation(context));
    dictionary.insert(GroupGraphicsKey, members);
    // Written only when set; a missing key leaves the setting unchanged on loading.
    if (m_onlyConnectToTheGroup)
        dictionary.insert(GroupConnectKey, ArchiveYes);
    return dictionary;
}

void Group::loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    const QVariant archived = dictionary.value(GroupGraphicsKey);
    KMMagneticGraphic::loadPropertyListRepresentation(dictionary, context);
    QList<Ref<Graphic>> members;
    // A missing or wrongly typed list loads as a group without members. Elements that are not
    // maps, or that yield no graphic, are skipped, and the others keep their order.
    if (archived.typeId() == QMetaType::QVariantList) {
        for (const QVariant& element : archived.toList()) {
            if (element.typeId() != QMetaType::QVariantMap)
                continue;
            if (Ref<Graphic> member = graphicWithPropertyListRepresentation(element.toMap(), context))
                members.append(member);
        }
    }
    // Set directly: the second pass sets them again as a whole, with bounds and outline.
    setMembersDirectly(members);
    const QVariant connect = dictionary.value(GroupConnectKey);
    // Only the exact text that the export writes switches the setting on.
    if (connect.typeId() == QMetaType::QString && connect.toString() == ArchiveYes)
        setOnlyConnectToTheGroup(true);
}

void Group::restoreArchivedJump(const QList<Ref<KMModel>>& models)
{
    KMMagneticGraphic::restoreArchivedJump(models);
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->restoreArchivedJump(models);
}

void Group::restoreArchivedLayerActionLink(KMImportContext* context)
{
    KMMagneticGraphic::restoreArchivedLayerActionLink(context);
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->restoreArchivedLayerActionLink(context);
}

void Group::drawLinkInView(KMAbstractDrawingView* view, bool recurse)
{
    // The group's own link is drawn in either case; recurse decides only about the members.
    KMMagneticGraphic::drawLinkInView(view, recurse);
    if (!recurse)
        return;
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->drawLinkInView(view, true);
}

void Group::restoreFromArchiveWithContext(KMImportContext* context)
{
    // A copy, so that restoring a member cannot disturb the loops if it changes the list.
    const QList<Ref<Graphic>> members = m_graphics;
    // Lines wait for the second loop, so the other members of this group are already restored when
    // a line's turn comes.
    for (const Ref<Graphic>& member : members)
        if (!member->isConsideredALine())
            member->restoreFromArchiveWithContext(context);
    for (const Ref<Graphic>& member : members)
        if (member->isConsideredALine())
            member->restoreFromArchiveWithContext(context);
    // The results are not used: the bounds are asked for here so that they are worked out before
    // the group computes its own from them.
    for (const Ref<Graphic>& member : members)
        member->drawingBounds();
    // Sets the same list again for the sake of what setGraphics does around it: group pointers,
    // layers, bounds and outline, which loading left undone or incomplete.
    setGraphics(m_graphics);
    resetConnections();
}
