// Commands sent by name along a chain of responders (a focused view inside a view, the window,
// its controller, then responders the controller names), and menu items validated against that
// chain before a menu shows and before a key equivalent is taken.
#include "AppKit/ActionTable.h"
#include "AppKit/MenuItem.h"
#include "AppKit/Responder.h"
#include "AppKit/ResponderChain.h"
#include "AppKit/ToolbarItem.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Records what reached it; performs only the actions it is given, enabled or not.
struct Log {
    // One entry per performed action, as "name action", for example "container copy:". The order
    // is the order of performing.
    QStringList performed;
};

// A responder whose answers the tests set through its public fields. performAction checks neither
// m_actions nor m_disabled, so an action sent to the wrong responder, or sent despite a refusal,
// appears in the log instead of being swallowed.
class FakeResponder : public Responder {
public:
    FakeResponder(QString name, QStringList actions, Log& log) : m_name(std::move(name)), m_actions(std::move(actions)), m_log(log) {}
    bool respondsToAction(const QString& action) const override { return m_actions.contains(action); }
    bool performAction(const QString& action, QObject*) override
    {
        m_log.performed.append(m_name + QLatin1Char(' ') + action);
        return true;
    }
    // The title and the state are written before the answer is given, so an item is brought up to
    // date even when it is refused. Other actions leave the item's looks alone and depend on
    // m_disabled only.
    bool validateMenuItem(MenuItem& item) override
    {
        if (item.action() == QLatin1String("undo:"))
            item.setTitle(m_undoTitle);
        if (item.action() == QLatin1String("toggleRulers:"))
            item.setState(m_rulers ? MenuItem::OnState : MenuItem::OffState);
        return !m_disabled.contains(item.action());
    }
    bool validateToolbarItem(ToolbarItem& item) override
    {
        // The label becomes the responder's own name, which lets a test see who validated the
        // item.
        item.setLabel(m_name);
        return !m_disabled.contains(item.action());
    }
    Responder* nextResponder() const override { return m_next; }

    // Not owned; null ends the chain.
    Responder* m_next = nullptr;
    QStringList m_disabled;
    QString m_undoTitle = QStringLiteral("Undo");
    bool m_rulers = false;

private:
    QString m_name;
    QStringList m_actions;
    // A reference shared by the responders of one chain, so the log must outlive them.
    Log& m_log;
};

// A real widget that is also a responder, so that focus can start the chain. It finds its
// successor through its parent widget and ignores m_next, which has no effect on a view.
class FakeView : public QWidget, public FakeResponder {
public:
    FakeView(QString name, QStringList actions, Log& log, QWidget* parent)
        : QWidget(parent), FakeResponder(std::move(name), std::move(actions), log)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    Responder* nextResponder() const override { return Responder::nearestResponder(parentWidget()); }
};

class FakeController : public WindowController {
public:
    explicit FakeController(Responder* next) : m_next(next) {}
    Responder* nextResponder() const override { return m_next; }

private:
    Responder* m_next;
};

// view inside container inside the window; controller → document → application.
struct Chain {
    // Members are built in this order and rely on it: the responders keep a reference to the log,
    // the controller takes the document's address, and each view needs its parent to exist
    // already.
    Log log;
    FakeResponder application{QStringLiteral("application"), {QStringLiteral("terminate:"), QStringLiteral("copy:")}, log};
    FakeResponder document{QStringLiteral("document"), {QStringLiteral("saveDocument:"), QStringLiteral("undo:")}, log};
    FakeController controller{&document};
    Window* window = controller.window();
    // The views are plain pointers because their parent widgets own and delete them; Chain must
    // not delete them itself.
    FakeView* container = new FakeView(QStringLiteral("container"), {QStringLiteral("toggleRulers:"), QStringLiteral("copy:")}, log, window);
    FakeView* view = new FakeView(QStringLiteral("view"), {QStringLiteral("delete:")}, log, container);

    Chain()
    {
        // The application keeps a null m_next, so an action that nobody performs runs out of
        // responders there.
        document.m_next = &application;
        window->setCentralWidget(container);
        window->show();
        // A widget gets keyboard focus only in the active window, so the window is shown and made
        // active before the view asks for focus.
        QApplication::setActiveWindow(window);
        view->setFocus();
    }
};

TEST(ResponderChain, ActionsReachTheFirstResponderAlongTheChainThatPerformsThem)
{
    Chain chain;
    // Everything below relies on the chain starting at the focused view, so the test stops here if
    // focus did not arrive.
    ASSERT_EQ(ResponderChain::firstResponder(chain.window), static_cast<Responder*>(chain.view));
    const struct {
        const char* action;
        const char* performer; // empty: nobody
    } cases[] = {
        {"delete:", "view"},
        {"copy:", "container"}, // the container comes before the application, which also copies
        {"performClose:", ""},  // the window performs it (checked below), so nothing is logged
        {"saveDocument:", "document"},
        {"terminate:", "application"},
        {"paste:", ""},
    };
    for (const auto& test : cases) {
        // Only the target is looked up, because sending the action would have the window perform
        // it in the middle of the table. The skip also keeps the empty performer from being read
        // as "nobody".
        if (QLatin1String(test.action) == QLatin1String("performClose:")) {
            EXPECT_EQ(ResponderChain::targetForAction(QStringLiteral("performClose:"), chain.window),
                      static_cast<Responder*>(chain.window));
            continue;
        }
        // Each case must see its own entries only.
        chain.log.performed.clear();
        const bool sent = ResponderChain::sendAction(QString::fromLatin1(test.action), nullptr, chain.window);
        const QString expected = QString::fromLatin1(test.performer);
        // The result tells whether somebody performed the action. For "copy:" the view does not
        // respond and the container does, so the log holds just "container copy:"; for "paste:"
        // the result is false and the log stays empty.
        EXPECT_EQ(sent, !expected.isEmpty()) << test.action;
        EXPECT_EQ(chain.log.performed,
                  expected.isEmpty() ? QStringList() : QStringList{expected + QLatin1Char(' ') + QLatin1String(test.action)})
            << test.action;
    }
    // Without a focused view the chain starts at the window.
    chain.view->clearFocus();
    // Only the view performs "delete:", and it now lies below the start of the chain, so the
    // action finds nobody.
    chain.window->setFocus();
    chain.log.performed.clear();
    EXPECT_FALSE(ResponderChain::sendAction(QStringLiteral("delete:"), nullptr, chain.window));
}

TEST(ResponderChain, ItemsAreValidatedBeforeTheMenuShowsAndDisabledOnesDoNothing)
{
    Chain chain;
    QMenu* menu = chain.window->menuBar()->addMenu(QStringLiteral("Edit"));
    // Called while the menu is still empty: the items are looked up when the menu is about to
    // show, so those added later are validated too.
    ResponderChain::validateBeforeShowing(menu);
    MenuItem undo = MenuItem::add(menu, QStringLiteral("Undo"), QStringLiteral("undo:"), {});
    MenuItem paste = MenuItem::add(menu, QStringLiteral("Paste"), QStringLiteral("paste:"), {});
    MenuItem rulers = MenuItem::add(menu, QStringLiteral("Rulers"), QStringLiteral("toggleRulers:"), {});
    MenuItem save = MenuItem::add(menu, QStringLiteral("Save"), QStringLiteral("saveDocument:"), {});
    ASSERT_EQ(ResponderChain::windowOfItem(undo.qAction()), chain.window);

    chain.document.m_undoTitle = QStringLiteral("Undo Move & Resize");
    chain.container->m_rulers = true;
    chain.document.m_disabled = {QStringLiteral("saveDocument:")};
    // Stands in for opening the menu, which would need a user to close it. The checks that follow
    // need validation to be finished when the signal returns.
    emit menu->aboutToShow();
    EXPECT_TRUE(undo.isEnabled());
    EXPECT_EQ(undo.title(), QStringLiteral("Undo Move & Resize"));
    // In a QAction's text a single ampersand marks the next letter as the mnemonic, so a literal
    // one has to be doubled. The item's title stays as the responder gave it.
    EXPECT_EQ(undo.qAction()->text(), QStringLiteral("Undo Move && Resize")) << "an ampersand is no mnemonic";
    EXPECT_FALSE(paste.isEnabled()) << "no responder pastes";
    EXPECT_TRUE(rulers.isEnabled());
    EXPECT_EQ(rulers.state(), MenuItem::OnState);
    EXPECT_TRUE(rulers.qAction()->isChecked());
    EXPECT_FALSE(save.isEnabled()) << "the document refused it";

    // Choosing validates again: a refused command beeps and is not performed.
    save.qAction()->trigger();
    EXPECT_TRUE(chain.log.performed.isEmpty());
    chain.document.m_disabled.clear();
    // Emptying m_disabled validates nothing by itself, so the item still carries the earlier
    // refusal. It is enabled by hand, and the validation made on choosing then lets the action
    // through.
    save.qAction()->setEnabled(true);
    save.qAction()->trigger();
    EXPECT_EQ(chain.log.performed, QStringList{QStringLiteral("document saveDocument:")});

    // Mixed state and indentation read back as set.
    rulers.setState(MenuItem::MixedState);
    // However the indentation is shown, it must not leak into the title read back below.
    rulers.setIndentationLevel(2);
    EXPECT_EQ(rulers.state(), MenuItem::MixedState);
    // A QAction is either checked or not, so the mixed state has to be remembered apart from it
    // and reads as unchecked here.
    EXPECT_FALSE(rulers.qAction()->isChecked());
    EXPECT_EQ(rulers.title(), QStringLiteral("Rulers"));
    EXPECT_EQ(rulers.indentationLevel(), 2);
}

TEST(ResponderChain, ToolbarItemsAreValidatedByTheResponderThatPerformsTheirAction)
{
    Chain chain;
    QToolBar* toolbar = chain.window->addToolBar(QStringLiteral("Tools"));
    // The action belongs to the toolbar; the item is a handle on it and can be returned by value.
    // The empty text leaves the label to validation.
    const auto add = [toolbar](const char* action) {
        ToolbarItem item(toolbar->addAction(QString()));
        item.setAction(QString::fromLatin1(action));
        return item;
    };
    ToolbarItem rulers = add("toggleRulers:");
    ToolbarItem paste = add("paste:");
    EXPECT_EQ(rulers.toolbarWindow(), chain.window);
    // The container is the first to respond to this action, so it is the one that writes its name
    // into the label checked next.
    EXPECT_TRUE(ResponderChain::validateToolbarItem(rulers.qAction()));
    EXPECT_EQ(rulers.label(), QStringLiteral("container"));
    EXPECT_FALSE(ResponderChain::validateToolbarItem(paste.qAction())) << "no responder pastes";
    // The answer is also applied to the item, not just returned.
    EXPECT_FALSE(paste.isEnabled());
    chain.container->m_disabled = {QStringLiteral("toggleRulers:")};
    // The same responder now refuses, which disables the item again: an earlier approval is not
    // kept.
    EXPECT_FALSE(ResponderChain::validateToolbarItem(rulers.qAction()));
    EXPECT_FALSE(rulers.isEnabled());

    rulers.setImage(QStringLiteral("Rulers-Show"), {});
    EXPECT_EQ(rulers.imageName(), QStringLiteral("Rulers-Show"));
    // An item without an action belongs to no window and gives null.
    EXPECT_EQ(ToolbarItem(nullptr).toolbarWindow(), nullptr);
}

TEST(ResponderChain, KeyEquivalentsAreValidatedAsTheirKeyIsPressed)
{
    Chain chain;
    QMenu* menu = chain.window->menuBar()->addMenu(QStringLiteral("Edit"));
    MenuItem save = MenuItem::add(menu, QStringLiteral("Save"), QStringLiteral("saveDocument:"), QKeySequence(QStringLiteral("Ctrl+S")));
    MenuItem paste = MenuItem::add(menu, QStringLiteral("Paste"), QStringLiteral("paste:"), QKeySequence(QStringLiteral("Ctrl+V")));

    // Disabled when the menu last showed; the document allows it by the time its key is pressed.
    chain.document.m_disabled = {QStringLiteral("saveDocument:")};
    ResponderChain::validateItem(save.qAction());
    // Set wrongly on purpose: nobody pastes, so the item stays enabled only as long as nothing
    // validates it. That shows which items each key press touches.
    paste.qAction()->setEnabled(true);
    ASSERT_FALSE(save.isEnabled());
    chain.document.m_disabled.clear();
    // The event Qt sends the focused widget before it matches a key against shortcuts.
    QKeyEvent saveKey(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier);
    // sendEvent returns after the event has been handled, so the items can be checked at once.
    QCoreApplication::sendEvent(chain.view, &saveKey);
    EXPECT_TRUE(save.isEnabled());
    EXPECT_TRUE(paste.isEnabled()) << "only the items of the pressed key are validated";
    QKeyEvent pasteKey(QEvent::ShortcutOverride, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::sendEvent(chain.view, &pasteKey);
    EXPECT_FALSE(paste.isEnabled()) << "no responder pastes: the key is left to the view";
}

// Names are matched whole, colon included, so "zoomIn" does not find "zoomIn:". An unknown name
// returns false and calls nothing, which is why only "out" is recorded at the end.
TEST(ResponderChain, ActionTablesPerformTheirMethodsByName)
{
    struct Target {
        QStringList calls;
    } target;
    // The entries capture nothing and receive the target on each call, so the table itself is tied
    // to no particular object.
    const ActionTable<Target> table{
        {"zoomIn:", [](Target& t, QObject*) { t.calls.append(QStringLiteral("in")); }},
        {"zoomOut:", [](Target& t, QObject*) { t.calls.append(QStringLiteral("out")); }},
    };
    EXPECT_TRUE(table.contains(QStringLiteral("zoomIn:")));
    EXPECT_FALSE(table.contains(QStringLiteral("zoomIn")));
    EXPECT_TRUE(table.perform(target, QStringLiteral("zoomOut:"), nullptr));
    EXPECT_FALSE(table.perform(target, QStringLiteral("zoomTo100Percent:"), nullptr));
    EXPECT_EQ(target.calls, QStringList{QStringLiteral("out")});
}

} // namespace
