/*
 * Passes reads and writes straight through to the QAction, so several handles on one action agree.
 * The selector text goes through a temporary MenuItem, which keeps menu items and toolbar items on
 * the same storage.
 */
#include "AppKit/ToolbarItem.h"

#include "AppKit/MenuItem.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>

namespace ToolbarItemDetail {

constexpr char kImageNameProperty[] = "toolbarItemImageName";

} // namespace ToolbarItemDetail

QString ToolbarItem::action() const
{
    return MenuItem(m_action).action();
}

void ToolbarItem::setAction(const QString& action)
{
    MenuItem(m_action).setAction(action);
}

QString ToolbarItem::label() const
{
    return m_action ? m_action->text() : QString();
}

void ToolbarItem::setLabel(const QString& label)
{
    if (m_action && m_action->text() != label)
        m_action->setText(label);
}

QString ToolbarItem::imageName() const
{
    return m_action ? m_action->property(ToolbarItemDetail::kImageNameProperty).toString() : QString();
}

void ToolbarItem::setImage(const QString& name, const QIcon& icon)
{
    // The name alone decides whether anything changes: a different icon under the name already set
    // is not applied.
    if (!m_action || name == imageName())
        return;
    m_action->setProperty(ToolbarItemDetail::kImageNameProperty, name);
    m_action->setIcon(icon);
}

bool ToolbarItem::isEnabled() const
{
    return m_action && m_action->isEnabled();
}

void ToolbarItem::setEnabled(bool enabled)
{
    if (m_action)
        m_action->setEnabled(enabled);
}

QWidget* ToolbarItem::toolbarWindow() const
{
    if (!m_action)
        return nullptr;
    // An action can also sit in menus or other widgets; the cast skips those, and the first
    // toolbar found gives the window.
    for (QObject* object : m_action->associatedObjects()) {
        if (auto* toolbar = qobject_cast<QToolBar*>(object))
            return toolbar->window();
    }
    return nullptr;
}
