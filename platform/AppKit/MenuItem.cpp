/*
 * Gives a QAction the properties of a menu item and sends its action through the responder chain
 * when it is triggered. The values are kept on the QAction itself, most as dynamic properties, so
 * every MenuItem made for the same action sees the same ones. Without an action, getters return
 * empty, zero or false and setters do nothing.
 */
#include "AppKit/MenuItem.h"

#include "AppKit/ResponderChain.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>

namespace MenuItemDetail {

constexpr char kActionProperty[] = "menuItemAction";
constexpr char kStateProperty[] = "menuItemState";
constexpr char kRepresentedObjectProperty[] = "menuItemRepresentedObject";
constexpr char kIndentationProperty[] = "menuItemIndentation";
constexpr char kTitleProperty[] = "menuItemTitle";
constexpr int kMaxIndentation = 15;
constexpr int kSpacesPerLevel = 4;

// The text Qt shows for a title: indented, and with "&" meaning itself rather than a mnemonic.
QString displayedText(const QString& title, int level)
{
    QString text = title;
    // The title "Cut & Paste" at level 2 is shown as eight spaces followed by "Cut && Paste",
    // which Qt draws with a single "&".
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QString(level * kSpacesPerLevel, QLatin1Char(' ')) + text;
}

} // namespace MenuItemDetail

MenuItem MenuItem::fromSender(QObject* sender)
{
    // A sender that is not a QAction gives an item without an action.
    return MenuItem(qobject_cast<QAction*>(sender));
}

QString MenuItem::action() const
{
    return m_action ? m_action->property(MenuItemDetail::kActionProperty).toString() : QString();
}

void MenuItem::setAction(const QString& action)
{
    if (m_action)
        m_action->setProperty(MenuItemDetail::kActionProperty, action);
}

int MenuItem::tag() const
{
    return m_action ? m_action->data().toInt() : 0;
}

void MenuItem::setTag(int tag)
{
    if (m_action)
        m_action->setData(tag);
}

QString MenuItem::title() const
{
    if (!m_action)
        return {};
    // The title is stored apart because text() holds the indented and escaped form. An action that
    // never had a title set here falls back to its text.
    const QVariant title = m_action->property(MenuItemDetail::kTitleProperty);
    return title.isValid() ? title.toString() : m_action->text();
}

void MenuItem::setTitle(const QString& title)
{
    if (!m_action || title == this->title())
        return;
    m_action->setProperty(MenuItemDetail::kTitleProperty, title);
    m_action->setText(MenuItemDetail::displayedText(title, indentationLevel()));
}

int MenuItem::state() const
{
    return m_action ? m_action->property(MenuItemDetail::kStateProperty).toInt() : 0;
}

void MenuItem::setState(int state)
{
    if (!m_action)
        return;
    // The property keeps the exact state, while the check mark only tells OnState from the others.
    m_action->setProperty(MenuItemDetail::kStateProperty, state);
    m_action->setCheckable(true);
    m_action->setChecked(state == OnState);
}

bool MenuItem::isEnabled() const
{
    return m_action && m_action->isEnabled();
}

void MenuItem::setEnabled(bool enabled)
{
    if (m_action)
        m_action->setEnabled(enabled);
}

QVariant MenuItem::representedObject() const
{
    return m_action ? m_action->property(MenuItemDetail::kRepresentedObjectProperty) : QVariant();
}

void MenuItem::setRepresentedObject(const QVariant& object)
{
    if (m_action)
        m_action->setProperty(MenuItemDetail::kRepresentedObjectProperty, object);
}

int MenuItem::indentationLevel() const
{
    return m_action ? m_action->property(MenuItemDetail::kIndentationProperty).toInt() : 0;
}

void MenuItem::setIndentationLevel(int level)
{
    if (!m_action)
        return;
    // The title is read before the text changes and then stored; otherwise an action known only by
    // its text would return the added spaces as part of its title.
    const QString plain = title();
    // Levels outside the range are clamped: -1 gives 0 and 20 gives 15, which is 60 spaces.
    m_action->setProperty(MenuItemDetail::kIndentationProperty, std::clamp(level, 0, MenuItemDetail::kMaxIndentation));
    m_action->setProperty(MenuItemDetail::kTitleProperty, plain);
    m_action->setText(MenuItemDetail::displayedText(plain, indentationLevel()));
}

QMenu* MenuItem::menu() const
{
    if (!m_action)
        return nullptr;
    // An action can be attached to several widgets; the first that is a menu is returned.
    for (QObject* widget : m_action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(widget))
            return menu;
    }
    return nullptr;
}

MenuItem MenuItem::add(QMenu* menu, const QString& title, const QString& action, const QKeySequence& keyEquivalent)
{
    // The menu owns the new action. It starts without text, and setTitle fills in both the stored
    // title and the shown text.
    QAction* qAction = menu->addAction(QString());
    MenuItem item(qAction);
    item.setTitle(title);
    item.setAction(action);
    if (!keyEquivalent.isEmpty()) {
        qAction->setShortcut(keyEquivalent);
        ResponderChain::validateKeyEquivalentsBeforeUse();
    }
    // With the action as context too, the connection ends when the action is destroyed, so the
    // captured pointer is not used afterwards.
    QObject::connect(qAction, &QAction::triggered, qAction, [qAction] { ResponderChain::sendActionFromItem(qAction); });
    return item;
}
