#pragma once
// Sending commands along the responder chain of a window: from the focused view up through the
// views around it to the window, then the window's controller and whatever each responder names
// as its next one. Menu items are validated against the same chain before a menu shows and before
// a key equivalent is taken, so an item is enabled exactly when a responder would perform it and
// agrees.
#include <QString>

class MenuItem;
class QAction;
class QMenu;
class QObject;
class QWidget;
class Responder;

namespace ResponderChain {

// The window's first responder: the responder of its focused widget, else the window's own.
Responder* firstResponder(QWidget* window);
// The first responder from start on (start included) that performs action; null when none does.
Responder* targetForActionFrom(const QString& action, Responder* start);
Responder* targetForAction(const QString& action, QWidget* window);
// Sends action to its target in the window's chain; false when no responder performs it.
bool sendAction(const QString& action, QObject* sender, QWidget* window);

// The window a menu item acts in: the window of the menu bar or view its menu belongs to, else
// the active window.
QWidget* windowOfItem(QAction* item);
// Enables the item when a responder of its window's chain performs its action and its
// validateMenuItem agrees (which may also retitle or check it); disables it otherwise.
bool validateItem(QAction* item);
// The same for an item of a window's toolbar, through validateToolbarItem.
bool validateToolbarItem(QAction* item);
// What choosing an item does: validates it, then sends its action with the item as sender, or
// beeps when it is disabled.
void sendActionFromItem(QAction* item);
// Validates the items of menu (and of its submenus when they open) each time it is about to show.
void validateBeforeShowing(QMenu* menu);
// Key equivalents are validated the moment their key is pressed, before the shortcut is matched,
// so a disabled command leaves the key to the focused view. Installed once per application.
void validateKeyEquivalentsBeforeUse();
// Whether the command being sent came from a key equivalent whose key is held down and
// repeating (a command that toggles should not toggle on every repeat). Known once
// validateKeyEquivalentsBeforeUse is installed.
bool currentEventIsRepeatedKey();

} // namespace ResponderChain
