/*
 * Finds who performs a named command, and keeps menu and toolbar items enabled to match. A search
 * starts at the responder of the focused widget and follows nextResponder until one answers yes;
 * validating and sending share that search. Items are validated when a hooked menu is about to
 * show, when an application-wide event filter sees their key pressed, and again when they are
 * chosen. The filter also raises a shared flag for a repeating key, which a zero timer lowers.
 */
#include "AppKit/ResponderChain.h"

#include "AppKit/MenuItem.h"
#include "AppKit/Responder.h"
#include "AppKit/ToolbarItem.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace ResponderChainDetail {

// A chain longer than this has a loop in it: the walk stops rather than spin.
constexpr int kMaxChainLength = 64;

// Set while the shortcut of a repeating key is being matched and its command sent.
bool& repeatedKeyBeingMatched()
{
    static bool repeated = false;
    return repeated;
}

// Validates, as a key is pressed, the window's items whose key equivalent the key completes.
class KeyEquivalentValidator : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || qobject_cast<QMenu*>(widget))
            return false;
        // std::exchange raises the flag and tells whether it was up already, so a press seen at
        // several widgets queues one timer, not one for each.
        const auto* key = static_cast<QKeyEvent*>(event);
        // The shortcut fires in the same turn of the event loop as this event, after it.
        if (key->isAutoRepeat() && !std::exchange(repeatedKeyBeingMatched(), true))
            QTimer::singleShot(0, this, [] { repeatedKeyBeingMatched() = false; });
        const QKeySequence pressed(key->keyCombination());
        QWidget* window = widget->window();
        for (QAction* action : window->findChildren<QAction*>()) {
            // Actions without a command name keep the enabled state they were given.
            if (MenuItem(action).action().isEmpty())
                continue;
            const QList<QKeySequence> shortcuts = action->shortcuts();
            for (const QKeySequence& shortcut : shortcuts) {
                if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
                    ResponderChain::validateItem(action);
                    break;
                }
            }
        }
        // The event is only observed: returning false lets it go on to the focused view and to
        // shortcut matching.
        return false;
    }
};

bool currentEventIsRepeatedKey() { return ResponderChainDetail::repeatedKeyBeingMatched(); }

} // namespace ResponderChainDetail

namespace ResponderChain {

Responder* firstResponder(QWidget* window)
{
    if (!window)
        return nullptr;
    if (QWidget* focus = window->focusWidget()) {
        if (Responder* responder = Responder::nearestResponder(focus))
            return responder;
    }
    return Responder::nearestResponder(window);
}

Responder* targetForActionFrom(const QString& action, Responder* start)
{
    int length = 0;
    // Start is asked at length 0, so at most 64 responders are asked, and a loop without a taker
    // ends in null.
    for (Responder* responder = start; responder && length < ResponderChainDetail::kMaxChainLength;
         responder = responder->nextResponder(), ++length) {
        if (responder->respondsToAction(action))
            return responder;
    }
    return nullptr;
}

Responder* targetForAction(const QString& action, QWidget* window)
{
    return targetForActionFrom(action, firstResponder(window));
}

bool sendAction(const QString& action, QObject* sender, QWidget* window)
{
    Responder* target = targetForAction(action, window);
    return target && target->performAction(action, sender);
}

QWidget* windowOfItem(QAction* item)
{
    if (item) {
        for (QObject* object : item->associatedObjects()) {
            auto* widget = qobject_cast<QWidget*>(object);
            // A menu is a window of its own, so the climb goes from submenu to parent menu until
            // it meets a widget that is not a menu. A menu without such a parent ends in null, and
            // the next associated object is tried.
            while (qobject_cast<QMenu*>(widget))
                widget = widget->parentWidget();
            if (widget)
                return widget->window();
        }
    }
    return QApplication::activeWindow();
}

bool validateItem(QAction* item)
{
    MenuItem menuItem(item);
    if (menuItem.action().isEmpty())
        return item && item->isEnabled();
    Responder* target = targetForAction(menuItem.action(), windowOfItem(item));
    // Without a target the item is disabled and no responder gets to retitle it.
    const bool enabled = target && target->validateMenuItem(menuItem);
    menuItem.setEnabled(enabled);
    return enabled;
}

bool validateToolbarItem(QAction* item)
{
    ToolbarItem toolbarItem(item);
    if (toolbarItem.action().isEmpty())
        return item && item->isEnabled();
    QWidget* window = toolbarItem.toolbarWindow();
    // The toolbar's own window comes first; the window found through the item's associated objects
    // is the fallback.
    Responder* target = targetForAction(toolbarItem.action(), window ? window : windowOfItem(item));
    const bool enabled = target && target->validateToolbarItem(toolbarItem);
    toolbarItem.setEnabled(enabled);
    return enabled;
}

void sendActionFromItem(QAction* item)
{
    // Validation can close the window the item lives in; the item is checked again after it.
    QPointer<QAction> alive(item);
    if (!validateItem(item)) {
        QApplication::beep();
        return;
    }
    // The target is searched anew, since validation may have moved the focus or changed the chain.
    if (alive)
        sendAction(MenuItem(item).action(), item, windowOfItem(item));
}

void validateBeforeShowing(QMenu* menu)
{
    // The property marks a menu already hooked, so repeated calls, such as those for a submenu at
    // each opening of its parent, connect it once.
    if (!menu || menu->property("menuValidated").toBool())
        return;
    menu->setProperty("menuValidated", true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        // Validating an item may rebuild the menu (lists of canvases or layers): items gone
        // meanwhile are passed over.
        const QList<QAction*> items = menu->actions();
        const QList<QPointer<QAction>> guarded(items.cbegin(), items.cend());
        for (QAction* action : guarded) {
            if (!action)
                continue;
            // A submenu is only hooked here; its items wait for its own aboutToShow, which comes
            // later.
            if (QMenu* submenu = action->menu())
                validateBeforeShowing(submenu);
            else if (!action->isSeparator())
                validateItem(action);
        }
    });
}

void validateKeyEquivalentsBeforeUse()
{
    // The validator belongs to the application and dies with it, which clears this pointer and
    // lets a later application install its own. A call before the application exists does nothing
    // and can be repeated.
    static QPointer<QObject> installed;
    QCoreApplication* application = QCoreApplication::instance();
    if (installed || !application)
        return;
    auto* validator = new ResponderChainDetail::KeyEquivalentValidator(application);
    application->installEventFilter(validator);
    installed = validator;
}

bool currentEventIsRepeatedKey() { return ResponderChainDetail::repeatedKeyBeingMatched(); }

} // namespace ResponderChain
