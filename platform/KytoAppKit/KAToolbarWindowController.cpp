#include "KytoAppKit/KAToolbarWindowController.h"

#include "KytoAppKit/KAToolbarItem.h"

#include "AppKit/Window.h"

#include <QToolBar>

const QString KAToolbarWindowController::FlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString KAToolbarWindowController::SpaceItemIdentifier = QStringLiteral("NSToolbarSpaceItem");

namespace {

constexpr int kSpaceItemWidth = 8; // points

} // namespace

KAToolbarItem* KAToolbarWindowController::toolbarItemForItemIdentifier(const QString& identifier)
{
    const bool flexible = identifier == FlexibleSpaceItemIdentifier;
    if (!flexible && identifier != SpaceItemIdentifier)
        return nullptr;
    auto* item = new KAToolbarItem(identifier, this);
    auto* space = new QWidget;
    if (flexible)
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        space->setFixedWidth(kSpaceItemWidth);
    item->setView(space);
    return item;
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
}
