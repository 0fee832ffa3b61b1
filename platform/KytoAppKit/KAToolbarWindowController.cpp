/*
 * Fills a window's toolbar from a property list in the bundle that describes the items and names
 * the allowed and default ones. When the window has loaded, windowDidLoad creates the toolbar and
 * turns each default identifier into a separator or an item; items can later be inserted, removed
 * and validated by identifier. The toolbar's own action list is the record of which items are
 * present, so lookups walk it rather than a separate list. A triggered item sends its action
 * through the responder chain.
 */
#include "KytoAppKit/KAToolbarWindowController.h"

#include "KytoAppKit/KAToolbarItem.h"


#include "AppKit/ResponderChain.h"
#include "AppKit/ToolbarItem.h"
#include "AppKit/Window.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"

#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QToolBar>

const QString KAToolbarWindowController::FlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString KAToolbarWindowController::SpaceItemIdentifier = QStringLiteral("NSToolbarSpaceItem");

namespace KAToolbarWindowControllerDetail {

constexpr int kSpaceItemWidth = 8; // points

const QString kItemsKey = QStringLiteral("items");
const QString kAllowedKey = QStringLiteral("allowedItems");
const QString kDefaultKey = QStringLiteral("defaultItems");
const QString kSeparator = QStringLiteral("Separator");
constexpr qint64 kLargestDescription = 1 << 20; // bytes: a toolbar description is a few kilobytes

// Entries that are not strings are dropped, and a missing key gives an empty list.
QStringList identifiers(const QVariant& list)
{
    QStringList names;
    for (const QVariant& entry : list.toList())
        if (entry.typeId() == QMetaType::QString)
            names.append(entry.toString());
    return names;
}

} // namespace KAToolbarWindowControllerDetail

namespace ToolbarDetail = KAToolbarWindowControllerDetail;

QVariantMap KAToolbarWindowController::toolbarDescription() const
{
    if (m_description)
        return *m_description;
    // The empty map is stored before anything can fail, so a missing or oversized file is not
    // looked for again on later calls.
    m_description = QVariantMap();
    const Bundle* bundle = toolbarBundle();
    const QString path = bundle ? bundle->pathForResource(toolbarConfigurationName(), QStringLiteral("toolbar")) : QString();
    QFile file(path);
    if (path.isEmpty() || file.size() > ToolbarDetail::kLargestDescription || !file.open(QIODevice::ReadOnly))
        return *m_description;
    // A property list whose top level is not a dictionary becomes an empty map here, the same as
    // having no description.
    m_description = PropertyList::read(file.readAll()).toMap();
    return *m_description;
}

QStringList KAToolbarWindowController::toolbarAllowedItemIdentifiers() const
{
    return ToolbarDetail::identifiers(toolbarDescription().value(ToolbarDetail::kAllowedKey));
}

QStringList KAToolbarWindowController::toolbarDefaultItemIdentifiers() const
{
    return ToolbarDetail::identifiers(toolbarDescription().value(ToolbarDetail::kDefaultKey));
}

// Returns null for any other identifier, which callers take as an unknown item. The flexible space
// grows with the toolbar, while the plain one stays 8 points wide.
KAToolbarItem* KAToolbarWindowController::spaceItemForIdentifier(const QString& identifier)
{
    const bool flexible = identifier == FlexibleSpaceItemIdentifier;
    if (!flexible && identifier != SpaceItemIdentifier)
        return nullptr;
    auto* item = new KAToolbarItem(identifier, this);
    auto* space = new QWidget;
    if (flexible)
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        space->setFixedWidth(ToolbarDetail::kSpaceItemWidth);
    item->setView(space);
    return item;
}

KAToolbarItem* KAToolbarWindowController::toolbarItemForItemIdentifier(const QString& identifier, bool)
{
    // Described items come first, so an entry under a space identifier would replace the built-in
    // space.
    const QVariantMap items = toolbarDescription().value(ToolbarDetail::kItemsKey).toMap();
    if (!items.contains(identifier))
        return spaceItemForIdentifier(identifier);
    const QVariantMap entry = items.value(identifier).toMap();
    auto* item = new KAToolbarItem(identifier, this);
    item->setLabel(entry.value(QStringLiteral("label")).toString());
    item->setPaletteLabel(entry.value(QStringLiteral("paletteLabel")).toString());
    // The label stands in only when the key is absent; an empty toolTip entry stays empty.
    item->setToolTip(entry.value(QStringLiteral("toolTip"), item->label()).toString());
    ToolbarItem(item).setAction(entry.value(QStringLiteral("action")).toString());
    const QString image = entry.value(QStringLiteral("image")).toString();
    if (const Bundle* bundle = toolbarBundle(); bundle && !image.isEmpty()) {
        if (entry.value(QStringLiteral("tinted")).toBool())
            item->setUsesTintedImage(image, *bundle);
        else if (const QString file = bundle->pathForResource(image, QStringLiteral("png")); !file.isEmpty())
            ToolbarItem(item).setImage(image, QIcon(file));
    }
    // The action is read when the item is triggered, so one changed after creation is the one
    // sent, and an item without an action sends nothing.
    QPointer<KAToolbarItem> sent(item);
    connect(item, &QAction::triggered, this, [sent] {
        if (sent && !ToolbarItem(sent).action().isEmpty())
            ResponderChain::sendActionFromItem(sent);
    });
    return item;
}

// Separators are plain actions and fail the cast, so they are left out. Before the toolbar exists
// the list is empty.
QList<KAToolbarItem*> KAToolbarWindowController::toolbarItems() const
{
    QList<KAToolbarItem*> items;
    if (m_toolbar)
        for (QAction* action : m_toolbar->actions())
            if (auto* item = qobject_cast<KAToolbarItem*>(action))
                items.append(item);
    return items;
}

KAToolbarItem* KAToolbarWindowController::toolbarItemWithIdentifier(const QString& identifier) const
{
    for (KAToolbarItem* item : toolbarItems())
        if (item->itemIdentifier() == identifier)
            return item;
    return nullptr;
}

bool KAToolbarWindowController::removeToolbarItemWithIdentifier(const QString& identifier)
{
    KAToolbarItem* item = toolbarItemWithIdentifier(identifier);
    if (!item)
        return false;
    // The hook runs while the item is still alive and in the toolbar. After the delete, pointers
    // to the item held elsewhere are invalid.
    toolbarDidRemoveItem(item);
    m_toolbar->removeAction(item);
    delete item;
    return true;
}

bool KAToolbarWindowController::insertToolbarItemWithIdentifier(const QString& identifier, int index)
{
    // An identifier already present is refused, which holds for spaces too, although the default
    // list may repeat them.
    if (!m_toolbar || toolbarItemWithIdentifier(identifier) || !toolbarAllowedItemIdentifiers().contains(identifier))
        return false;
    KAToolbarItem* item = toolbarItemForItemIdentifier(identifier, true);
    if (!item)
        return false;
    const QList<QAction*> present = m_toolbar->actions();
    // The index counts separators as well. With four actions, index 1 inserts before the second,
    // while 4 or -1 appends, because a null position means the end.
    m_toolbar->insertAction(index >= 0 && index < present.size() ? present.at(index) : nullptr, item);
    return true;
}

void KAToolbarWindowController::validateToolbarItems()
{
    // Items without an action, such as spaces, keep their enabled state.
    for (KAToolbarItem* item : toolbarItems())
        if (!ToolbarItem(item).action().isEmpty())
            ResponderChain::validateToolbarItem(item);
}

void KAToolbarWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    const QString name = toolbarConfigurationName();
    if (name.isEmpty() || !window())
        return;
    m_toolbar = window()->addToolBar(name);
    m_toolbar->setObjectName(name);
    m_toolbar->setMovable(false);
    // Default identifiers are not checked against the allowed list. One that yields no item is
    // skipped and the rest still load.
    for (const QString& identifier : toolbarDefaultItemIdentifiers()) {
        if (identifier == ToolbarDetail::kSeparator)
            m_toolbar->addSeparator();
        else if (KAToolbarItem* item = toolbarItemForItemIdentifier(identifier, true))
            m_toolbar->addAction(item);
    }
}
