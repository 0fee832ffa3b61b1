/*
 * Keeps the undo and redo histories as stacks of groups of callables, and builds new groups on a
 * separate stack of open ones. A registration adds its inverse to the innermost open group;
 * closing that group hands it to its parent or, when it was outermost, to the undo or redo stack
 * according to m_state. Undo and redo share replay, which takes a group off one stack and runs it
 * with a fresh group open, so the inverses registered meanwhile form the entry for the other
 * stack. With grouping by event, a queued call closes the event's group, and a serial tells a
 * stale call from a current one.
 */
#include "Foundation/UndoManager.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoopMode.h"
#include "KytoBase/KBAssert.h"

#include <QCoreApplication>

const QString NSUndoManagerCheckpointNotification = QStringLiteral("NSUndoManagerCheckpointNotification");
const QString NSUndoManagerWillUndoChangeNotification = QStringLiteral("NSUndoManagerWillUndoChangeNotification");
const QString NSUndoManagerWillRedoChangeNotification = QStringLiteral("NSUndoManagerWillRedoChangeNotification");
const QString NSUndoManagerDidUndoChangeNotification = QStringLiteral("NSUndoManagerDidUndoChangeNotification");
const QString NSUndoManagerDidRedoChangeNotification = QStringLiteral("NSUndoManagerDidRedoChangeNotification");
const QString NSUndoManagerDidOpenUndoGroupNotification = QStringLiteral("NSUndoManagerDidOpenUndoGroupNotification");
const QString NSUndoManagerWillCloseUndoGroupNotification = QStringLiteral("NSUndoManagerWillCloseUndoGroupNotification");
const QString NSUndoManagerDidCloseUndoGroupNotification = QStringLiteral("NSUndoManagerDidCloseUndoGroupNotification");

UndoManager::UndoManager(NotificationCenter* center)
    : m_center(center ? *center : NotificationCenter::defaultCenter())
{
    // Queued closes are delivered on the thread m_context belongs to, so it moves to the
    // application's thread in case the manager was built on another one. With no application
    // object it stays on the constructing thread.
    if (auto* app = QCoreApplication::instance())
        m_context.moveToThread(app->thread());
}

UndoManager::~UndoManager() = default;

void UndoManager::post(const QString& name)
{
    m_center.postNotificationName(name, this);
}

void UndoManager::openGroup(QString actionName)
{
    post(NSUndoManagerCheckpointNotification);
    m_open.push_back(std::make_unique<Group>(Group{{}, std::move(actionName)}));
    post(NSUndoManagerDidOpenUndoGroupNotification);
}

void UndoManager::openEventGroup()
{
    openGroup();
    m_eventGroupOpen = true;
    queueEventGroupClose(++m_eventGroupSerial);
}

void UndoManager::queueEventGroupClose(quint64 serial)
{
    QMetaObject::invokeMethod(&m_context, [this, serial] {
        // A tracking loop spinning the event loop is still inside the event that opened the
        // group: the drag goes on, and its later steps belong to the same group.
        if (RunLoopMode::isEventTracking())
            RunLoopMode::performInDefaultMode(&m_context, [this, serial] { queueEventGroupClose(serial); });
        else
            closeEventGroup(serial);
    }, Qt::QueuedConnection);
}

void UndoManager::closeEventGroup(quint64 serial)
{
    // undo can close the event's group early. If a later change in the same event then opens group
    // 2, the call queued for group 1 arrives with serial 1 against 2 and must leave the new group
    // alone.
    if (!m_eventGroupOpen || serial != m_eventGroupSerial)
        return;
    if (m_open.size() == 1) {
        endUndoGrouping();
    } else if (m_open.size() > 1) {
        // An operation of the event left its own group open; the event group stays open too, so
        // that its later close still pairs up. It closes at the end of a later event.
        qWarning("UndoManager: %d undo groups left open at the end of an event",
                 int(m_open.size()) - 1);
        queueEventGroupClose(serial);
    }
}

void UndoManager::beginUndoGrouping()
{
    // Outside undo and redo an explicit group nests inside the event's group, as every other
    // registration of the event does.
    if (m_open.empty() && m_groupsByEvent && m_state == State::Normal)
        openEventGroup();
    // The first explicit group of an event therefore sits at level 2, and its matching end returns
    // to level 1 instead of finishing the undo step.
    openGroup();
}

void UndoManager::endUndoGrouping()
{
    if (m_open.empty())
        KBRaise(NSInternalInconsistencyException,
                QStringLiteral("endUndoGrouping called without a matching beginUndoGrouping"));
    post(NSUndoManagerCheckpointNotification);
    // Posted while the group still counts as open; the did-close notification follows once the
    // group has reached its destination, so groupingLevel drops between the two.
    post(NSUndoManagerWillCloseUndoGroupNotification);
    std::unique_ptr<Group> group = std::move(m_open.back());
    m_open.pop_back();
    if (m_open.empty())
        m_eventGroupOpen = false;
    bool done = false;
    // An empty group is dropped, so an event that registered nothing leaves no undo step.
    if (!group->items.empty()) {
        if (!m_open.empty()) {
            // A nested group becomes one item of its parent, which keeps its place among the
            // parent's inverses for the reverse run.
            Item item;
            item.group = std::move(group);
            m_open.back()->items.push_back(std::move(item));
        } else {
            // Redoing shares the undo stack with normal work; only an undo sends its inverses to
            // the redo stack.
            auto& stack = m_state == State::Undoing ? m_redoStack : m_undoStack;
            stack.push_back(std::move(group));
            trim(stack);
            // replay reports Undone or Redone itself, so only a group closed in the normal state
            // counts as Done.
            done = m_state == State::Normal;
        }
    }
    post(NSUndoManagerDidCloseUndoGroupNotification);
    if (done)
        changed(Change::Done);
}

void UndoManager::registerUndoWithTarget(const void* target, Action inverse)
{
    // Tested first, so a disabled registration neither opens an event group nor clears the redo
    // history.
    if (m_disableCount > 0)
        return;
    if (m_open.empty()) {
        if (!m_groupsByEvent)
            KBRaise(NSInternalInconsistencyException,
                    QStringLiteral("undo registered with no undo group open"));
        openEventGroup();
    }
    // A new change makes the redo groups inapplicable. During a redo the remaining ones must
    // survive, since the registrations then come from the replay itself.
    if (m_state == State::Normal)
        m_redoStack.clear();
    m_open.back()->items.push_back(Item{target, std::move(inverse), nullptr});
}

// Runs last in, first out at every depth: items A, group (B, C), D run as D, C, B, A, so that each
// inverse meets the state its own change left behind.
void UndoManager::run(Group& group)
{
    for (auto it = group.items.rbegin(); it != group.items.rend(); ++it) {
        if (it->group)
            run(*it->group);
        else if (it->action)
            it->action();
    }
}

void UndoManager::replay(std::vector<std::unique_ptr<Group>>& from, State state)
{
    if (from.empty())
        return;
    const bool undoing = state == State::Undoing;
    post(NSUndoManagerCheckpointNotification);
    post(undoing ? NSUndoManagerWillUndoChangeNotification : NSUndoManagerWillRedoChangeNotification);
    // Taken off the stack before it runs, so an inverse that calls removeAllActions does not
    // destroy the group being run.
    std::unique_ptr<Group> group = std::move(from.back());
    from.pop_back();
    m_state = state;
    // The inverses register into this group; it lands on the opposite stack when it closes.
    openGroup(group->actionName);
    // This depth includes replay's own group; anything deeper after the run was left open by an
    // inverse.
    const std::size_t level = m_open.size();
    try {
        run(*group);
    } catch (...) {
        // Keep the history consistent: close what the failed inverse left open, then report.
        while (m_open.size() >= level)
            endUndoGrouping();
        // Reset only after the loop, since endUndoGrouping picks the stack from m_state. The
        // inverses recorded before the failure stay on the opposite stack.
        m_state = State::Normal;
        throw;
    }
    while (m_open.size() > level) {
        qWarning("UndoManager: an undo action left a group open");
        endUndoGrouping();
    }
    endUndoGrouping();
    m_state = State::Normal;
    post(undoing ? NSUndoManagerDidUndoChangeNotification : NSUndoManagerDidRedoChangeNotification);
    changed(undoing ? Change::Undone : Change::Redone);
}

void UndoManager::undoNestedGroup()
{
    // An inverse that calls undo ends up here too: replay's group is open and is not the event's,
    // so the call raises.
    if (!m_open.empty())
        KBRaise(NSInternalInconsistencyException,
                QStringLiteral("undo called while an undo group is open"));
    replay(m_undoStack, State::Undoing);
}

void UndoManager::undo()
{
    // Only the event's group may be closed on the caller's behalf. If it is empty it vanishes, and
    // the step before it is undone.
    if (m_open.size() == 1 && m_eventGroupOpen)
        endUndoGrouping();
    undoNestedGroup();
}

void UndoManager::redo()
{
    if (m_open.size() == 1 && m_eventGroupOpen)
        endUndoGrouping();
    if (!m_open.empty())
        KBRaise(NSInternalInconsistencyException,
                QStringLiteral("redo called while an undo group is open"));
    replay(m_redoStack, State::Redoing);
}

bool UndoManager::canUndo() const
{
    if (!m_undoStack.empty())
        return true;
    // undo closes the event's group first, so its items already count. Inverses in a nested group
    // that is still open count only once it closes into its parent.
    return m_state == State::Normal && !m_open.empty() && !m_open.front()->items.empty();
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void UndoManager::enableUndoRegistration()
{
    if (m_disableCount == 0)
        KBRaise(NSInternalInconsistencyException,
                QStringLiteral("enableUndoRegistration without a matching disableUndoRegistration"));
    --m_disableCount;
}

void UndoManager::trim(std::vector<std::unique_ptr<Group>>& stack) const
{
    // With a limit of 3 and 5 groups on the stack, the erased range is the first 2, the oldest.
    if (m_levelsOfUndo > 0 && int(stack.size()) > m_levelsOfUndo)
        stack.erase(stack.begin(), stack.end() - m_levelsOfUndo);
}

void UndoManager::setLevelsOfUndo(int levels)
{
    // Negative values become 0, which trim treats as unlimited.
    m_levelsOfUndo = std::max(0, levels);
    trim(m_undoStack);
    trim(m_redoStack);
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    // During undo or redo the open groups stay, because replay still has to close its own.
    if (m_state == State::Normal) {
        m_open.clear();
        m_eventGroupOpen = false;
    }
    m_disableCount = 0;
    changed(Change::Cleared);
}

// Returns true when nothing is left, which makes the erase one level up drop the group; nested
// groups thus vanish from the inside out.
bool UndoManager::removeTarget(Group& group, const void* target)
{
    std::erase_if(group.items, [target](Item& item) {
        if (item.group)
            return removeTarget(*item.group, target);
        return item.target == target;
    });
    return group.items.empty();
}

void UndoManager::removeAllActionsWithTarget(const void* target)
{
    for (auto* stack : {&m_undoStack, &m_redoStack})
        std::erase_if(*stack, [target](auto& group) { return removeTarget(*group, target); });
    // Open groups stay (their begin and end are still to pair up), only emptied.
    for (auto& group : m_open)
        removeTarget(*group, target);
}

void UndoManager::setActionName(const QString& name)
{
    // replay keeps its group open while inverses run, so a name set by an inverse labels the entry
    // for the opposite stack.
    if (!m_open.empty())
        m_open.front()->actionName = name;
    else if (auto& stack = m_state == State::Undoing ? m_redoStack : m_undoStack; !stack.empty())
        stack.back()->actionName = name;
}

QString UndoManager::undoActionName() const
{
    if (m_state == State::Normal && !m_open.empty() && !m_open.front()->items.empty())
        return m_open.front()->actionName;
    return m_undoStack.empty() ? QString() : m_undoStack.back()->actionName;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back()->actionName;
}

QString UndoManager::undoMenuTitleForUndoActionName(const QString& name) const
{
    return name.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo %1").arg(name);
}

QString UndoManager::redoMenuTitleForUndoActionName(const QString& name) const
{
    return name.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo %1").arg(name);
}
