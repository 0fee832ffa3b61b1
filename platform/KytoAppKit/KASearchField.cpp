/*
 * Runs a search field that reports finished searches to its delegate and offers a menu of recent
 * searches and search modes. Typing, Return, loss of focus and a chosen recent search all lead to
 * endEditing, which drops a text already reported. The menu template is kept as plain values, and
 * searchMenu builds a new menu from them at each call, so recents, mode states and validation are
 * current. Recent searches run newest first and are stored in the user defaults only under a
 * non-empty autosave name.
 */
#include "KytoAppKit/KASearchField.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"
#include "Foundation/UserDefaults.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kMagnifierSize = 16; // pixels
const char* const kRecentsTitle = "Recent Searches";
const char* const kClearRecentsTitle = "Clear Recent Searches";

QIcon magnifierIcon(const QColor& colour)
{
    QPixmap pixmap(kMagnifierSize, kMagnifierSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.6));
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    painter.drawLine(QPointF(9, 9), QPointF(14, 14));
    return QIcon(pixmap);
}

} // namespace

KASearchField::KASearchField(QWidget* parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    QAction* magnifier = addAction(magnifierIcon(palette().color(QPalette::Text)), QLineEdit::LeadingPosition);
    connect(magnifier, &QAction::triggered, this, &KASearchField::popUpSearchMenu);
    connect(this, &QLineEdit::editingFinished, this, &KASearchField::endEditing);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Clearing the field (its clear button included) ends the search at once.
        if (text.isEmpty() || !m_sendsWholeSearchString)
            endEditing();
    });
}

KASearchField::~KASearchField()
{
    // Deleted while the field is still whole; as a child it would otherwise go later, in the base
    // class's destructor.
    delete m_menu.data();
}

void KASearchField::endEditing()
{
    const QString search = text();
    // One search can arrive by several ways, such as Return and then loss of focus, and is
    // reported once.
    if (search == m_lastSent)
        return;
    // Recorded before the delegate is called, so that a delegate whose work ends the editing again
    // does not get a second report.
    m_lastSent = search;
    // When each change is sent, the text is often half typed: "c", "ca" and "cat" would all become
    // recent searches.
    if (m_sendsWholeSearchString)
        noteRecentSearch(search);
    if (m_delegate)
        m_delegate->searchFieldDidEndEditing(this);
}

void KASearchField::setRecentsAutosaveName(const QString& name)
{
    m_recentsAutosaveName = name;
    if (name.isEmpty())
        return;
    // Replaces the list in memory. With an empty name the list is left alone and simply no longer
    // stored.
    m_recentSearches = UserDefaults::standardUserDefaults().objectForKey(name).toStringList();
    // A stored list may be longer than the limit; the oldest entries are at the end and go first.
    while (m_recentSearches.size() > kMaximumRecents)
        m_recentSearches.removeLast();
}

void KASearchField::noteRecentSearch(const QString& search)
{
    if (search.trimmed().isEmpty())
        return;
    // Removed before it is put in front, so a repeated search moves up instead of appearing twice:
    // noting "a" in [b, a] gives [a, b].
    m_recentSearches.removeAll(search);
    m_recentSearches.prepend(search);
    while (m_recentSearches.size() > kMaximumRecents)
        m_recentSearches.removeLast();
    storeRecents();
}

void KASearchField::clearRecentSearches()
{
    m_recentSearches.clear();
    storeRecents();
}

void KASearchField::storeRecents()
{
    if (!m_recentsAutosaveName.isEmpty())
        UserDefaults::standardUserDefaults().setObject(m_recentSearches, m_recentsAutosaveName);
}

void KASearchField::setSearchMenuTemplate(const QMenu* menuTemplate)
{
    // The items are copied by value and the template menu itself is not kept, so it need not
    // outlive this call. A null template leaves no items.
    m_template.clear();
    if (!menuTemplate)
        return;
    for (QAction* action : menuTemplate->actions()) {
        TemplateItem item;
        item.separator = action->isSeparator();
        if (!item.separator) {
            const MenuItem source(action);
            item.title = source.title();
            item.tag = source.tag();
            item.representedObject = source.representedObject();
            item.state = source.state();
            item.action = source.action();
        }
        m_template.append(item);
    }
}

void KASearchField::chooseMode(const TemplateItem& item)
{
    for (TemplateItem& each : m_template)
        if (!each.separator && each.tag != KASearchFieldRecentsTitleMenuItemTag && each.tag != KASearchFieldRecentsMenuItemTag
            && each.tag != KASearchFieldClearRecentsMenuItemTag)
            each.state = (each.representedObject == item.representedObject && each.title == item.title) ? MenuItem::OnState : MenuItem::OffState;
    if (m_delegate)
        m_delegate->searchFieldDidChooseSearchMode(this, item.representedObject);
}

QMenu* KASearchField::searchMenu()
{
    // The menu returned by an earlier call dies here, so callers must not keep the pointer.
    delete m_menu.data();
    m_menu = new QMenu(this);
    const bool haveRecents = !m_recentSearches.isEmpty();
    for (const TemplateItem& item : std::as_const(m_template)) {
        if (item.separator) {
            m_menu->addSeparator();
            continue;
        }
        switch (item.tag) {
        case KASearchFieldRecentsTitleMenuItemTag:
            if (haveRecents) {
                QAction* title = m_menu->addAction(item.title.isEmpty() ? tr(kRecentsTitle) : item.title);
                // A heading only, which cannot be chosen.
                title->setEnabled(false);
                MenuItem(title).setTag(item.tag);
            }
            break;
        case KASearchFieldRecentsMenuItemTag:
            for (const QString& search : std::as_const(m_recentSearches)) {
                QAction* recent = m_menu->addAction(search);
                MenuItem(recent).setTag(item.tag);
                // Holds the search by value, since the list changes when the search is noted
                // again.
                connect(recent, &QAction::triggered, this, [this, search] {
                    setText(search);
                    // setText may already have reported the text through textChanged; endEditing
                    // then finds nothing new. When only whole searches are sent, this call makes
                    // the report.
                    endEditing();
                });
            }
            break;
        case KASearchFieldClearRecentsMenuItemTag:
            if (haveRecents) {
                QAction* clear = m_menu->addAction(item.title.isEmpty() ? tr(kClearRecentsTitle) : item.title);
                MenuItem(clear).setTag(item.tag);
                connect(clear, &QAction::triggered, this, &KASearchField::clearRecentSearches);
            }
            break;
        default: {
            // An item with an action is a command for the responder chain; one without is a search
            // mode handled by the field.
            if (!item.action.isEmpty()) {
                QAction* command = m_menu->addAction(item.title);
                MenuItem shown(command);
                shown.setTag(item.tag);
                shown.setAction(item.action);
                // After the tag and action are set, since validation works on the finished item.
                ResponderChain::validateItem(command);
                connect(command, &QAction::triggered, command, [command] { ResponderChain::sendActionFromItem(command); });
                break;
            }
            QAction* mode = m_menu->addAction(item.title);
            MenuItem shown(mode);
            shown.setTag(item.tag);
            shown.setRepresentedObject(item.representedObject);
            shown.setState(item.state);
            // Without a delegate to ask, each mode is enabled.
            shown.setEnabled(!m_delegate || m_delegate->searchFieldValidateMenuItem(this, shown));
            connect(mode, &QAction::triggered, this, [this, item] { chooseMode(item); });
        }
        }
    }
    return m_menu;
}

void KASearchField::popUpSearchMenu()
{
    QMenu* menu = searchMenu();
    // The menu can come out empty, for instance when the template holds only recents items and
    // nothing was searched yet; then nothing pops up.
    if (!menu->isEmpty())
        menu->popup(mapToGlobal(QPoint(0, height())));
}
