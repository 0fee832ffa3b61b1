#pragma once
// The menu bar of a document window: the File, Edit, View, Window and Help menus with their
// standard key equivalents. Every item sends its command along the window's responder chain and
// is validated against it, so an item whose command no responder performs is disabled.
#include "text/TextTag.h"

#include "KytoFoundation/Ref.h"

#include <QList>
#include <QString>
#include <QStringList>

class QMenu;
class Window;

namespace KMMainMenu {

// Gives window its menu bar (once), ending with the Diagnostics menu. The menus' items are made
// once the window has first painted, or before whatever could reach them first (a key, a click,
// a menu opening, menuTitled or makeItems).
void install(Window* window);
// Makes the items of window's menus now if they are still to come.
void makeItems(Window* window);
// Fills the proofing-device submenu between its first item (the working CMYK space) and its last
// two: a separator, the title "Printing & Proofing Devices" and one item per device, the devices
// in reverse list order (each goes in right after the title). Building again first takes out
// what an earlier build put in. The items send "chooseProofingDevice:" with the device's name
// as represented object (empty for the working space).
void buildProofDeviceMenu(QMenu* submenu, const QStringList& deviceNames);
// Fills the Insert menu with one item per text variable (in their order; a variable of order 0
// is left out), a separator before a variable whose order exceeds the previous one's by more
// than 100. The items send "insertTextTag:" with the variable's name as represented object.
void setupInsertMenu(QMenu* menu, const QList<Ref<TextTag>>& tags = TextTag::allTextTags());
// The menu of the window's menu bar with that title; null when none.
QMenu* menuTitled(Window* window, const QString& title);

} // namespace KMMainMenu
