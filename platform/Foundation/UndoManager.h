#pragma once
// Records the inverse of every change as a callable, in nested groups, and replays them: undo
// runs the last group's inverses in reverse order, and whatever they register while undoing
// becomes the redo group (and while redoing, the undo group again). One per document.
//
// By default groups follow events: the first registration outside any group opens a group that
// closes once the event being handled is over (a queued call on the event loop, which waits while
// a modal loop tracks the event's input: see RunLoopMode), so that one user action undoes in one
// step, however many turns of the event loop a drag takes. The manager posts its notifications (names below) through a
// NotificationCenter with itself as the sender. Targets are not retained: an object that can
// die while its inverses are recorded calls removeAllActionsWithTarget in its destructor, and
// an inverse that needs an object alive holds a Ref to it.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class NotificationCenter;

extern const QString NSUndoManagerCheckpointNotification;
extern const QString NSUndoManagerWillUndoChangeNotification;
extern const QString NSUndoManagerWillRedoChangeNotification;
extern const QString NSUndoManagerDidUndoChangeNotification;
extern const QString NSUndoManagerDidRedoChangeNotification;
extern const QString NSUndoManagerDidOpenUndoGroupNotification;
extern const QString NSUndoManagerWillCloseUndoGroupNotification;
extern const QString NSUndoManagerDidCloseUndoGroupNotification;

class UndoManager {
public:
    using Action = std::function<void()>;
    // What happened to the recorded history, for a document's count of unsaved changes.
    enum class Change { Done, Undone, Redone, Cleared };

    explicit UndoManager(NotificationCenter* center = nullptr); // null: the default centre
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Records inverse in the open group (opening one for the event when groupsByEvent). Ignored
    // while registration is disabled. Outside undo and redo it clears the redo history.
    // Raises NSInternalInconsistencyException when no group is open and groupsByEvent is off.
    void registerUndoWithTarget(const void* target, Action inverse);
    // The same registration: the inverse is written as a call on the target.
    void prepareWithInvocationTarget(const void* target, Action inverse)
    {
        registerUndoWithTarget(target, std::move(inverse));
    }

    void beginUndoGrouping();
    // Raises NSInternalInconsistencyException when no group is open.
    void endUndoGrouping();
    int groupingLevel() const { return int(m_open.size()); }
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool groupsByEvent) { m_groupsByEvent = groupsByEvent; }

    // Closes the group of the current event, then undoes the last group. Raises
    // NSInternalInconsistencyException when a group other than the event's is open.
    void undo();
    void redo();
    // Undoes the last closed group; raises NSInternalInconsistencyException while a group is open.
    void undoNestedGroup();
    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return m_state == State::Undoing; }
    bool isRedoing() const { return m_state == State::Redoing; }

    // Nesting pairs: registration is enabled again only when every disable has been matched.
    // An unmatched enable raises NSInternalInconsistencyException.
    void disableUndoRegistration() { ++m_disableCount; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disableCount == 0; }

    // The largest number of top-level groups kept (0: unlimited); the oldest are dropped.
    int levelsOfUndo() const { return m_levelsOfUndo; }
    void setLevelsOfUndo(int levels);

    // Forgets all history and open groups and enables registration again.
    void removeAllActions();
    // Forgets every inverse registered with target; groups left empty disappear.
    void removeAllActionsWithTarget(const void* target);

    // Names the group being built (the outermost open one), or else the last one closed.
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo" or "Undo <name>"; "Redo" or "Redo <name>".
    QString undoMenuItemTitle() const { return undoMenuTitleForUndoActionName(undoActionName()); }
    QString redoMenuItemTitle() const { return redoMenuTitleForUndoActionName(redoActionName()); }
    QString undoMenuTitleForUndoActionName(const QString& name) const;
    QString redoMenuTitleForUndoActionName(const QString& name) const;

    // Called after each top-level change of the history (a document's change count follows it).
    void setChangeObserver(std::function<void(Change)> observer) { m_changeObserver = std::move(observer); }

    // The call-site marker: names the operation registering undo, for diagnostics only.
    void pushCallSite(const QString& site) { m_callSites.push_back(site); }
    void popCallSite() { if (!m_callSites.empty()) m_callSites.pop_back(); }
    QString currentCallSite() const { return m_callSites.empty() ? QString() : m_callSites.back(); }

private:
    struct Group;
    struct Item {
        const void* target = nullptr;
        Action action;
        std::unique_ptr<Group> group; // a closed nested group, in place of an action
    };
    struct Group {
        std::vector<Item> items;
        QString actionName;
    };
    enum class State { Normal, Undoing, Redoing };

    void post(const QString& name);
    void openGroup(QString actionName = {});
    void openEventGroup();
    // Closes the event's group once the event is over, unless another group has been opened as
    // the event's since (serial tells them apart).
    void queueEventGroupClose(quint64 serial);
    void closeEventGroup(quint64 serial);
    // Runs the last group of from in reverse, recording its inverses on the opposite stack.
    void replay(std::vector<std::unique_ptr<Group>>& from, State state);
    static void run(Group& group);
    static bool removeTarget(Group& group, const void* target);
    void trim(std::vector<std::unique_ptr<Group>>& stack) const;
    void changed(Change change) { if (m_changeObserver) m_changeObserver(change); }

    NotificationCenter& m_center;
    QObject m_context; // the event-group close is queued on it, so it dies with the manager
    std::vector<std::unique_ptr<Group>> m_open; // outermost first
    std::vector<std::unique_ptr<Group>> m_undoStack; // oldest first
    std::vector<std::unique_ptr<Group>> m_redoStack;
    std::vector<QString> m_callSites;
    std::function<void(Change)> m_changeObserver;
    State m_state = State::Normal;
    int m_disableCount = 0;
    int m_levelsOfUndo = 0;
    bool m_groupsByEvent = true;
    bool m_eventGroupOpen = false;
    quint64 m_eventGroupSerial = 0;
};

// Marks the operation registering undo for the duration of a scope.
class UndoCallSite {
public:
    UndoCallSite(UndoManager* manager, const QString& site) : m_manager(manager)
    {
        if (m_manager)
            m_manager->pushCallSite(site);
    }
    ~UndoCallSite() { if (m_manager) m_manager->popCallSite(); }
    UndoCallSite(const UndoCallSite&) = delete;
    UndoCallSite& operator=(const UndoCallSite&) = delete;

private:
    UndoManager* m_manager;
};
