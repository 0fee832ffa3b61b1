/*
 * Answers accessibility queries about a canvas view by giving each graphic its own element. The
 * factory wraps a GraphicView in a GraphicViewAccessibility, and child, childAt, focusChild and
 * elementFor all go through element(), which finds or makes the AccessibleGraphic. m_elements
 * keeps ids rather than pointers, so each lookup goes back through Qt's registry. Qt caches one
 * interface per object, so install() has to run before a view is first queried.
 */
#include "canvas/GraphicViewAccessibility.h"

#include "canvas/AccessibleGraphic.h"
#include "canvas/GraphicView.h"

#include "graphics/Graphic.h"

#include <utility>

namespace GraphicViewAccessibilityDetail {

QAccessibleInterface* canvasViewFactory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    auto* view = dynamic_cast<GraphicView*>(object);
    // Null tells Qt that this factory does not handle the object, so the other factories get their
    // turn.
    return view ? new GraphicViewAccessibility(view) : nullptr;
}

} // namespace GraphicViewAccessibilityDetail

GraphicViewAccessibility::GraphicViewAccessibility(GraphicView* view) : QAccessibleWidget(view, QAccessible::Grouping) {}

GraphicViewAccessibility::~GraphicViewAccessibility()
{
    // The registry owns the registered elements, so they are deleted through their ids.
    for (const QAccessible::Id id : std::as_const(m_elements))
        QAccessible::deleteAccessibleInterface(id);
}

void GraphicViewAccessibility::install()
{
    // The static's initializer runs once, so repeated calls do not add the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(GraphicViewAccessibilityDetail::canvasViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

AccessibleGraphic* GraphicViewAccessibility::elementFor(GraphicView* view, Graphic* graphic)
{
    auto* canvas = dynamic_cast<GraphicViewAccessibility*>(QAccessible::queryAccessibleInterface(view));
    return canvas ? canvas->element(graphic) : nullptr;
}

GraphicView* GraphicViewAccessibility::graphicView() const
{
    return static_cast<GraphicView*>(widget());
}

AccessibleGraphic* GraphicViewAccessibility::element(Graphic* graphic) const
{
    if (!graphic)
        return nullptr;
    // An element whose graphic is gone is replaced: another graphic may live at its address.
    if (const auto found = m_elements.constFind(graphic); found != m_elements.cend()) {
        // An id that no longer resolves gives null here and counts as stale, like an element whose
        // graphic is gone.
        auto* known = static_cast<AccessibleGraphic*>(QAccessible::accessibleInterface(*found));
        if (known && known->graphic() == graphic)
            return known;
        QAccessible::deleteAccessibleInterface(*found);
        m_elements.erase(found);
    }
    auto* made = new AccessibleGraphic(graphicView(), graphic);
    m_elements.insert(graphic, QAccessible::registerAccessibleInterface(made));
    return made;
}

int GraphicViewAccessibility::childCount() const
{
    return int(graphicView()->graphics().size());
}

QAccessibleInterface* GraphicViewAccessibility::child(int index) const
{
    const QList<Ref<Graphic>> graphics = graphicView()->graphics();
    // An index outside the list, such as 3 with three graphics, gives null.
    return index >= 0 && index < graphics.size() ? element(graphics.at(index).get()) : nullptr;
}

int GraphicViewAccessibility::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* element = dynamic_cast<const AccessibleGraphic*>(child);
    // Elements of another canvas view are no children of this one, even though their type matches.
    if (!element || element->graphicView() != graphicView())
        return -1;
    const QList<Ref<Graphic>> graphics = graphicView()->graphics();
    for (int index = 0; index < graphics.size(); ++index)
        if (graphics.at(index).get() == element->graphic())
            return index;
    return -1;
}

QAccessibleInterface* GraphicViewAccessibility::childAt(int x, int y) const
{
    GraphicView* view = graphicView();
    // Qt passes screen coordinates; they become widget coordinates first and canvas coordinates
    // second, which the hit test works in.
    const QPointF point = view->convertFromWidget(view->mapFromGlobal(QPoint(x, y)));
    if (Graphic* graphic = view->graphicUnderPoint(point))
        return element(graphic);
    return const_cast<GraphicViewAccessibility*>(this);
}

QAccessibleInterface* GraphicViewAccessibility::focusChild() const
{
    const QList<Graphic*> selected = graphicView()->selectedGraphics();
    // With nothing or several graphics selected no single element has the focus, so the answer is
    // null.
    return selected.size() == 1 ? element(selected.first()) : nullptr;
}
