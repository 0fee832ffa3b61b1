/*
 * Connects the action names that menus send to the scroll view's zoom methods. One static table
 * answers both whether an action is handled and how it is carried out, while validation compares
 * the names itself and reads the mode flag and the canvas zoom. The responder chain continues from
 * the parent widget.
 */
#include "window/ZoomScrollView.h"

#include "canvas/GraphicView.h"

#include "AppKit/ActionTable.h"
#include "AppKit/MenuItem.h"

#include <QAction>
#include <QKeySequence>

namespace ZoomScrollViewActionsDetail {

const ActionTable<ZoomScrollView>& actions()
{
    static const ActionTable<ZoomScrollView> table{
        {"zoomIn:", [](ZoomScrollView& v, QObject*) { v.zoomIn(); }},
        {"zoomOut:", [](ZoomScrollView& v, QObject*) { v.zoomOut(); }},
        {"zoomTo100Percent:", [](ZoomScrollView& v, QObject*) { v.zoomTo100Percent(); }},
        {"toggleFitInWindow:", [](ZoomScrollView& v, QObject*) { v.toggleFitInWindow(); }},
    };
    return table;
}

} // namespace ZoomScrollViewActionsDetail

double ZoomScrollView::currentZoom() const
{
    const GraphicView* view = graphicView();
    // With no canvas the zoom counts as 1.0, so zoomIn asks setZoom for 2.0 and zoomOut for 0.5.
    return view ? view->zoomLevel() : 1.0;
}

void ZoomScrollView::toggleFitInWindow()
{
    GraphicView* view = graphicView();
    if (!view)
        return;
    if (!m_fitInWindow) {
        setFitInWindow(true); // sizes the canvas too
    } else {
        // setZoom keeps the mode on when it is given the fitting zoom, so the flag has to be
        // cleared here by hand.
        m_fitInWindow = false;
        setZoom(view->zoomLevelToFit());
        view->checkCanvasSize();
    }
}

bool ZoomScrollView::respondsToAction(const QString& action) const
{
    return ZoomScrollViewActionsDetail::actions().contains(action);
}

bool ZoomScrollView::performAction(const QString& action, QObject* sender)
{
    return ZoomScrollViewActionsDetail::actions().perform(*this, action, sender);
}

bool ZoomScrollView::validateMenuItem(MenuItem& item)
{
    const QString action = item.action();
    // Answered before the canvas check, so the item's tick follows the mode even with no canvas.
    if (action == QLatin1String("toggleFitInWindow:")) {
        item.setState(m_fitInWindow ? MenuItem::OnState : MenuItem::OffState);
        return true;
    }
    if (!graphicView())
        return false;
    const double zoom = currentZoom();
    // The zoom steps also answer to Command-Option-Shift with their keys, beside the menu's own.
    const auto giveKey = [&item](Qt::Key key) {
        QAction* shown = item.qAction();
        const QKeySequence equivalent(Qt::CTRL | Qt::ALT | Qt::SHIFT | key);
        // The same item can be validated many times, so the shortcut is added only if it isn't
        // there yet.
        if (!shown || shown->shortcuts().contains(equivalent))
            return;
        QList<QKeySequence> keys = shown->shortcuts();
        keys.append(equivalent);
        shown->setShortcuts(keys);
    };
    if (action == QLatin1String("zoomOut:")) {
        giveKey(Qt::Key_Minus);
        // Disabled at the limit, where setZoom's clamping would leave nothing to change.
        return zoom > GraphicView::KMMinZoom;
    }
    if (action == QLatin1String("zoomIn:")) {
        giveKey(Qt::Key_Equal);
        return zoom < GraphicView::KMMaxZoom;
    }
    if (action == QLatin1String("zoomTo100Percent:"))
        return zoom != 1.0;
    return true;
}

Responder* ZoomScrollView::nextResponder() const
{
    return Responder::nearestResponder(parentWidget());
}
