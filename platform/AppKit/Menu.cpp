#include "Menu.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QMenu>

namespace Menu {

QMenu* addSubmenu(QMenu* menu, const QString& itemTitle, const QString& submenuTitle)
{
    // A QMenu's title is also the text of the item that opens it, so the item is made apart and
    // the submenu's own title kept as its window title.
    auto* submenu = new QMenu(menu);
    submenu->setWindowTitle(submenuTitle);
    QAction* item = menu->addAction(itemTitle);
    item->setMenu(submenu);
    return submenu;
}

QAction* addItem(QMenu* menu, const QString& title, std::function<void()> action, int tag, bool checked)
{
    QAction* item = menu->addAction(title);
    item->setData(tag);
    if (checked) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] {
        if (action)
            action();
    });
    return item;
}

int tagOfItem(const QAction* item)
{
    return item ? item->data().toInt() : 0;
}

void setItemImage(QAction* item, const QImage& image)
{
    if (!item || image.isNull())
        return;
    item->setIcon(QIcon(QPixmap::fromImage(image)));
    item->setText(QStringLiteral(" "));
}

QString submenuTitle(const QMenu* submenu)
{
    return submenu ? submenu->windowTitle() : QString();
}

} // namespace Menu
