/*
 * Checks how UndoManager records, groups, undoes and redoes changes, and what it reports while
 * doing so. Model registers an inverse before it assigns, and since undoing calls the same setter,
 * the inverse of the inverse is registered during the undo and becomes the redo. Most tests go
 * through Fixture, which turns off grouping by event, so a group has to be opened before a change
 * and closed after it. One test keeps event grouping on and lets the Qt event loop close the
 * group.
 */
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoBase/KBAssert.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace UndoManagerTestDetail {

// A value with an undoable setter, written the way model setters are: register the inverse with
// the old value, then assign.
struct Model {
    UndoManager& undo;
    int value = 0;
    void set(int v)
    {
        // The old value is copied into the lambda before the assignment below; after it, the value
        // to go back to would be lost. The target is this, which is what removal by target matches
        // on.
        undo.registerUndoWithTarget(this, [this, old = value] { set(old); });
        value = v;
    }
};

struct Fixture {
    // Order matters: undo is built from the address of center, and both models hold a reference to
    // undo.
    NotificationCenter center;
    UndoManager undo{&center};
    Model model{undo};
    Model other{undo};
    // Without event groups, the grouping level is set by the explicit begin and end calls alone.
    Fixture() { undo.setGroupsByEvent(false); }
    void step(int v, const QString& name = QStringLiteral("Set"))
    {
        undo.beginUndoGrouping();
        model.set(v);
        // The name has to be set while the group is open, as it belongs to that group.
        undo.setActionName(name);
        undo.endUndoGrouping();
    }
    // One unnamed group that sets the model to each value in turn.
    void group(std::initializer_list<int> values)
    {
        // group({1, 2}) from 0 records set(0) and then set(1). Undo runs them last first, 1 and
        // then 0, and so ends at the starting value.
        undo.beginUndoGrouping();
        for (const int v : values)
            model.set(v);
        undo.endUndoGrouping();
    }
};

// A script to run on a fresh fixture and the state expected afterwards. The titles are "Undo" or
// "Redo" alone when there is no name to show, which can also happen while a step is available.
struct Case {
    const char* behaviour;
    std::function<void(Fixture&)> script;
    int value;
    bool canUndo;
    bool canRedo;
    QString undoTitle;
    QString redoTitle;
};

} // namespace UndoManagerTestDetail

TEST(UndoManager, SemanticsTable)
{
    using UndoManagerTestDetail::Case;
    using UndoManagerTestDetail::Fixture;
    const Case cases[] = {
        {"undo restores and offers redo", [](Fixture& f) { f.step(1); f.undo.undo(); },
         0, false, true, "Undo", "Redo Set"},
        {"redo reapplies", [](Fixture& f) { f.step(1); f.undo.undo(); f.undo.redo(); },
         1, true, false, "Undo Set", "Redo"},
        {"undo goes back one group at a time",
         [](Fixture& f) { f.step(1, "One"); f.step(2, "Two"); f.undo.undo(); },
         1, true, true, "Undo One", "Redo Two"},
        {"a group's inverses run last first", [](Fixture& f) { f.group({1, 2}); f.undo.undo(); },
         0, false, true, "Undo", "Redo"},
        {"redo of a multi-step group ends at its last state",
         [](Fixture& f) { f.group({1, 2}); f.undo.undo(); f.undo.redo(); },
         2, true, false, "Undo", "Redo"},
        {"nested groups undo as one step",
         [](Fixture& f) {
             f.undo.beginUndoGrouping();
             f.model.set(1);
             f.undo.beginUndoGrouping();
             f.model.set(2);
             f.undo.endUndoGrouping();
             // The inner group is already closed, so the name goes to the outer one, and the
             // single undo takes the model from 2 through 1 to 0.
             f.undo.setActionName("Outer");
             f.undo.endUndoGrouping();
             f.undo.undo();
         },
         0, false, true, "Undo", "Redo Outer"},
        {"a new change clears redo",
         [](Fixture& f) { f.step(1); f.undo.undo(); f.step(5, "New"); },
         5, true, false, "Undo New", "Redo"},
        {"disabled registration records nothing",
         [](Fixture& f) {
             f.undo.disableUndoRegistration();
             // The model still changes to 1, but the group closes empty and leaves no step behind.
             f.step(1);
             f.undo.enableUndoRegistration();
         },
         1, false, false, "Undo", "Redo"},
        {"disabling nests",
         [](Fixture& f) {
             f.undo.disableUndoRegistration();
             f.undo.disableUndoRegistration();
             f.undo.enableUndoRegistration();
             // Two disables and one enable leave registration off, so this step is not recorded;
             // the one after the second enable is.
             f.step(1);
             f.undo.enableUndoRegistration();
             f.step(2);
         },
         2, true, false, "Undo Set", "Redo"},
        {"levels of undo drop the oldest groups",
         [](Fixture& f) {
             f.undo.setLevelsOfUndo(2);
             f.step(1, "One");
             f.step(2, "Two");
             f.step(3, "Three");
             f.undo.undo();
             f.undo.undo();
             // With two levels, "One" is dropped when "Three" is recorded. Two undos go from 3 to
             // 2 to 1, and this third one finds nothing and leaves 1.
             f.undo.undo();
         },
         1, false, true, "Undo", "Redo Two"},
        {"remove all actions forgets both histories",
         [](Fixture& f) { f.step(1); f.step(2); f.undo.undo(); f.undo.removeAllActions(); },
         1, false, false, "Undo", "Redo"},
        {"removing a target drops its inverses and the groups left empty",
         [](Fixture& f) {
             f.step(1, "Model");
             f.undo.beginUndoGrouping();
             f.other.set(7);
             f.model.set(2);
             f.undo.setActionName("Both");
             f.undo.endUndoGrouping();
             // The group "Both" loses the inverse of other but keeps that of model, so it survives
             // with its name and the undo below takes model from 2 to 1.
             f.undo.removeAllActionsWithTarget(&f.other);
             f.undo.undo();
         },
         1, true, true, "Undo Model", "Redo Both"},
        {"removing the only target leaves nothing to undo",
         [](Fixture& f) { f.step(1); f.undo.removeAllActionsWithTarget(&f.model); f.undo.undo(); },
         1, false, false, "Undo", "Redo"},
        {"an empty group is not a step",
         [](Fixture& f) {
             f.step(1, "Real");
             f.undo.beginUndoGrouping();
             // Naming alone does not make a step: the group is dropped, and the title still shows
             // "Real".
             f.undo.setActionName("Empty");
             f.undo.endUndoGrouping();
         },
         1, true, false, "Undo Real", "Redo"},
        {"undo with nothing recorded does nothing", [](Fixture& f) { f.undo.undo(); f.undo.redo(); },
         0, false, false, "Undo", "Redo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Fixture f;
        c.script(f);
        EXPECT_EQ(f.model.value, c.value);
        EXPECT_EQ(f.undo.canUndo(), c.canUndo);
        EXPECT_EQ(f.undo.canRedo(), c.canRedo);
        EXPECT_EQ(f.undo.undoMenuItemTitle(), c.undoTitle);
        EXPECT_EQ(f.undo.redoMenuItemTitle(), c.redoTitle);
        // No script may leave a group open, not even after an undo that had nothing to do.
        EXPECT_EQ(f.undo.groupingLevel(), 0);
    }
}

TEST(UndoManager, ReportsUndoingAndRedoingWhileTheInversesRun)
{
    UndoManagerTestDetail::Fixture f;
    std::vector<std::pair<bool, bool>> seen;
    // The probe registers itself again, so each run supplies the action for the opposite
    // direction. It captures itself by reference, which works because it is first called after its
    // initialisation is complete.
    const std::function<void()> probe = [&] {
        seen.emplace_back(f.undo.isUndoing(), f.undo.isRedoing());
        f.undo.registerUndoWithTarget(&f, probe);
    };
    f.undo.beginUndoGrouping();
    f.undo.registerUndoWithTarget(&f, probe);
    f.undo.endUndoGrouping();
    f.undo.undo();
    f.undo.redo();
    f.undo.undo();
    const std::vector<std::pair<bool, bool>> expected{{true, false}, {false, true}, {true, false}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(f.undo.isUndoing());
    EXPECT_TRUE(f.undo.canRedo());
}

TEST(UndoManager, GroupsTheRegistrationsOfOneEvent)
{
    NotificationCenter center;
    UndoManager undo(&center);
    UndoManagerTestDetail::Model model{undo};
    model.set(1);
    model.set(2);
    undo.setActionName("Move");
    // The first registration opened the event's group by itself, and the second joined it. The
    // group can be undone and has its name before it is closed.
    EXPECT_EQ(undo.groupingLevel(), 1);
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), "Move");
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.groupingLevel(), 0);

    // An explicit group during an event nests inside the event's group.
    undo.beginUndoGrouping();
    // Level 2 is the event's group plus the explicit one inside it.
    EXPECT_EQ(undo.groupingLevel(), 2);
    model.set(3);
    undo.endUndoGrouping();
    // Undo closes the event's group first, so the step just made is the one undone.
    undo.undo();
    // The step from 2 to 3 is undone; the group with 1 and 2 belongs to the earlier event and is
    // left for the next undo.
    EXPECT_EQ(model.value, 2);
    undo.undo();
    EXPECT_EQ(model.value, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.groupingLevel(), 0);
    // The group undone last is redone first. Its recorded inverses run as 1 and then 2, so the
    // model ends at 2.
    undo.redo();
    EXPECT_EQ(model.value, 2);
}

TEST(UndoManager, PostsItsNotificationsInOrder)
{
    UndoManagerTestDetail::Fixture f;
    QStringList names;
    f.center.addObserver(&names, {}, &f.undo, [&](const Notification& n) {
        // Checkpoint notifications are left out, so the expected list does not depend on how often
        // they are posted. The common prefix is cut off the other names.
        if (n.name != NSUndoManagerCheckpointNotification)
            names << n.name.mid(QStringLiteral("NSUndoManager").size());
    });
    f.step(1);
    f.undo.undo();
    f.undo.redo();
    // Undo and redo open and close a group of their own between their Will and Did notifications;
    // it collects the inverses for the opposite direction. That gives 3 + 5 + 5 names.
    const QStringList expected{
        "DidOpenUndoGroupNotification", "WillCloseUndoGroupNotification",
        "DidCloseUndoGroupNotification",
        "WillUndoChangeNotification", "DidOpenUndoGroupNotification",
        "WillCloseUndoGroupNotification", "DidCloseUndoGroupNotification",
        "DidUndoChangeNotification",
        "WillRedoChangeNotification", "DidOpenUndoGroupNotification",
        "WillCloseUndoGroupNotification", "DidCloseUndoGroupNotification",
        "DidRedoChangeNotification"};
    EXPECT_EQ(names, expected);
    // names is destroyed before f, so the observer that refers to it has to go first.
    f.center.removeObserver(&names);
}

TEST(UndoManager, ReportsChangesForTheDocumentCount)
{
    UndoManagerTestDetail::Fixture f;
    std::vector<UndoManager::Change> changes;
    // The observer is told of finished steps, not single registrations: the five actions below
    // give five changes, the nested groups counting as one.
    f.undo.setChangeObserver([&](UndoManager::Change c) { changes.push_back(c); });
    f.step(1);
    f.undo.beginUndoGrouping(); // nested groups report once, when the outermost closes
    f.undo.beginUndoGrouping();
    f.model.set(2);
    f.undo.endUndoGrouping();
    f.undo.endUndoGrouping();
    f.undo.undo();
    f.undo.redo();
    f.undo.removeAllActions();
    using C = UndoManager::Change;
    EXPECT_EQ(changes, (std::vector<C>{C::Done, C::Done, C::Undone, C::Redone, C::Cleared}));
}

TEST(UndoManager, RaisesOnUnbalancedCalls)
{
    // The third case raises because the fixture has no event groups; with them, a registration
    // opens a group itself. The last case records a step first, so it is the open group and not an
    // empty history that raises.
    const std::pair<const char*, std::function<void(UndoManagerTestDetail::Fixture&)>> cases[] = {
        {"end without begin", [](auto& f) { f.undo.endUndoGrouping(); }},
        {"enable without disable", [](auto& f) { f.undo.enableUndoRegistration(); }},
        {"registration with no group", [](auto& f) { f.model.set(1); }},
        {"undo inside an explicit group",
         [](auto& f) { f.step(1); f.undo.beginUndoGrouping(); f.undo.undo(); }},
    };
    for (const auto& [what, script] : cases) {
        SCOPED_TRACE(what);
        UndoManagerTestDetail::Fixture f;
        EXPECT_THROW(script(f), KBException);
    }
}

TEST(UndoManager, AnInverseThatThrowsLeavesTheManagerUsable)
{
    UndoManagerTestDetail::Fixture f;
    f.step(1);
    f.undo.beginUndoGrouping();
    // The throwing action gets a group of its own on top of step(1), so it is what the first undo
    // runs.
    f.undo.registerUndoWithTarget(&f, [] { throw std::runtime_error("broken inverse"); });
    f.undo.endUndoGrouping();
    EXPECT_THROW(f.undo.undo(), std::runtime_error);
    EXPECT_FALSE(f.undo.isUndoing());
    EXPECT_EQ(f.undo.groupingLevel(), 0);
    // The failed group is no longer on the stack, so this undo reaches step(1) and restores 0.
    f.undo.undo();
    EXPECT_EQ(f.model.value, 0);
}
