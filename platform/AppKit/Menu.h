#pragma once
// Menus are Qt menus. What the model's contextual menus need beyond plain QMenu calls: an item
// whose submenu carries a title of its own (shown where the desktop shows a submenu's title, such
// as a torn-off menu), and items that carry a tag and a check mark the way menu validation reads
// them.
#include <QString>

#include <functional>

class QAction;
class QImage;
class QMenu;

namespace Menu {

// Adds an item titled itemTitle that opens a new submenu titled submenuTitle; the submenu is owned
// by menu.
QMenu* addSubmenu(QMenu* menu, const QString& itemTitle, const QString& submenuTitle);

// Adds an item that runs action when chosen, with its tag (read back by tagOfItem) and a check
// mark when checked.
QAction* addItem(QMenu* menu, const QString& title, std::function<void()> action, int tag = 0, bool checked = false);

int tagOfItem(const QAction* item);

// Shows image on the item in place of its title (the title becomes a blank, as items that show
// only pictures have).
void setItemImage(QAction* item, const QImage& image);

// The submenu's own title (not the title of the item that opens it).
QString submenuTitle(const QMenu* submenu);

} // namespace Menu
