/*
 * Answers the accessibility system's questions about one canvas graphic, reading the view and the
 * graphic afresh at each call rather than keeping copies. Both references turn null when their
 * target goes, so the methods test them before use. The tree is walked through
 * GraphicViewAccessibility::elementFor: downwards by the members of a Group, upwards by the
 * graphic's group or, for one without, the view's own interface. Nothing is changed here but the
 * view's selection, which doAction sets and state reads back.
 */
#include "canvas/AccessibleGraphic.h"

#include "canvas/GraphicView.h"
#include "canvas/GraphicViewAccessibility.h"
#include "shell/KytoMorvaneBundle.h"

#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include <QWidget>
#include <QWindow>

#include <functional>

AccessibleGraphic::AccessibleGraphic(GraphicView* view, Graphic* graphic) : m_view(view), m_graphic(graphic) {}

bool AccessibleGraphic::operator==(const AccessibleGraphic& other) const
{
    return m_view == other.m_view && m_graphic.get() == other.m_graphic.get();
}

size_t AccessibleGraphic::hash() const
{
    // The view is left out though equality compares it: equal elements still hash alike, and one
    // graphic shown in two views merely collides.
    return std::hash<const Graphic*>()(m_graphic.get());
}

size_t qHash(const AccessibleGraphic& element, size_t seed)
{
    return element.hash() ^ seed;
}

QString AccessibleGraphic::valueOfGraphic(Graphic* graphic)
{
    if (!graphic)
        return {};
    QList<TextArea*> texts;
    graphic->addText(texts);
    QStringList strings;
    for (TextArea* text : texts) {
        const KMTextStorage* contents = text ? text->contents() : nullptr;
        // A text without contents still adds an empty string and so keeps its place: "a", nothing
        // and "b" give "a, , b".
        strings.append(contents ? contents->string() : QString());
    }
    return strings.join(QStringLiteral(", "));
}

bool AccessibleGraphic::isValid() const
{
    return m_view && m_graphic;
}

QWindow* AccessibleGraphic::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* AccessibleGraphic::childAt(int x, int y) const
{
    // Only direct children are tried, lowest index first, so that index wins where members
    // overlap. The point is in screen coordinates, as rect() is.
    for (int index = 0; index < childCount(); ++index) {
        QAccessibleInterface* member = child(index);
        if (member && member->rect().contains(x, y))
            return member;
    }
    return nullptr;
}

QAccessibleInterface* AccessibleGraphic::parent() const
{
    if (!isValid())
        return nullptr;
    // The cast of a null group is null too, which leads a graphic outside any group to the view.
    if (auto* group = dynamic_cast<Group*>(m_graphic->group()))
        return GraphicViewAccessibility::elementFor(m_view, group);
    return QAccessible::queryAccessibleInterface(m_view.data());
}

QAccessibleInterface* AccessibleGraphic::child(int index) const
{
    auto* group = dynamic_cast<Group*>(m_graphic.get());
    // A graphic that has gone also ends here, since its cast gives no group.
    if (!m_view || !group || index < 0 || index >= group->graphics().size())
        return nullptr;
    return GraphicViewAccessibility::elementFor(m_view, group->graphics().at(index).get());
}

int AccessibleGraphic::childCount() const
{
    auto* group = dynamic_cast<Group*>(m_graphic.get());
    return group ? int(group->graphics().size()) : 0;
}

int AccessibleGraphic::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* element = dynamic_cast<const AccessibleGraphic*>(child);
    auto* group = dynamic_cast<Group*>(m_graphic.get());
    // An element of another view is no child of this one, even when it stands for a member of the
    // same group.
    if (!element || !group || element->graphicView() != m_view)
        return -1;
    const QList<Ref<Graphic>> members = group->graphics();
    for (int index = 0; index < members.size(); ++index)
        if (members.at(index).get() == element->graphic())
            return index;
    return -1;
}

QString AccessibleGraphic::text(QAccessible::Text type) const
{
    if (!isValid())
        return {};
    switch (type) {
    case QAccessible::Name:
        return m_graphic->shortHumanReadableDescription();
    case QAccessible::Value:
        return valueOfGraphic(m_graphic.get());
    default:
        return {};
    }
}

void AccessibleGraphic::setText(QAccessible::Text type, const QString& text)
{
    // Nothing of an element is settable.
    Q_UNUSED(type);
    Q_UNUSED(text);
}

QRect AccessibleGraphic::rect() const
{
    if (!isValid())
        return {};
    const QRect inWidget = m_view->convertRectToWidget(m_graphic->frame()).toAlignedRect();
    // Only the corner is mapped to the screen; the size carries over from the widget rectangle.
    return QRect(m_view->mapToGlobal(inWidget.topLeft()), inWidget.size());
}

QAccessible::State AccessibleGraphic::state() const
{
    QAccessible::State state;
    state.focusable = true;
    state.selectable = true;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const KMSelection* selection = m_view->selection();
    // Focus follows selection, so with several graphics selected each reports both.
    state.focused = state.selected = selection && selection->graphicIsSelected(m_graphic.get());
    return state;
}

void* AccessibleGraphic::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters: the action interface is the second base, at another address than this, and
    // a void* could not be adjusted afterwards.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList AccessibleGraphic::actionNames() const
{
    return {pressAction()};
}

QString AccessibleGraphic::localizedActionDescription(const QString& actionName) const
{
    return actionName == pressAction() ? KMLocalizedString(QStringLiteral("select")) : QString();
}

void AccessibleGraphic::doAction(const QString& actionName)
{
    Q_UNUSED(actionName);
    KMSelection* selection = m_view ? m_view->selection() : nullptr;
    if (!selection || !m_graphic)
        return;
    // Cleared first, so that the graphic ends up selected alone whatever was selected before.
    selection->clearSelection();
    selection->selectGraphic(m_graphic.get());
}

QStringList AccessibleGraphic::keyBindingsForAction(const QString& actionName) const
{
    Q_UNUSED(actionName);
    return {};
}
