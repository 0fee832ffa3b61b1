/*
 * Polls the pointer on a timer and shows the notes and user data of the graphic under it in a tip
 * window. Each tick runs checkToolTips, which picks a view of the current document, then
 * checkToolTipsForView, which rules out hidden or covered points and passes callbacks to
 * KMMouseTips::nextState. The state it returns is kept for the next tick, along with the last
 * location and graphic. showNotesForGraphic, reached through a callback, can still refuse a tip.
 * If no view claims the pointer, the tip is hidden and the state goes back to Idle.
 */
#include "shell/MorvaneAppDelegate.h"

#include "canvas/MorvaneView.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KMAbstractWindowController.h"
#include "shell/KMDocumentController.h"
#include "shell/KMMouseTips.h"
#include "shell/KMPreferences.h"

#include "Foundation/AttributedString.h"
#include "KytoAppKit/KAMouseTipWindow.h"
#include "graphics/Graphic.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QTimer>
#include <QWidget>

namespace MorvaneAppDelegateMouseTipsDetail {

constexpr int kTipMaxWidth = 500; // pixels
constexpr int kActiveSide = 10;   // the small rectangle the tip is placed below, pixels

// Window levels as the stacking of windows goes: floating panels above document windows,
// menus above both.
int windowLevel(const QWidget* window)
{
    // Qt's window types share bits: Tool (0xb) contains all the bits of Popup (0x9), so a plain
    // flag test would take a panel for a menu. The type is therefore masked out and compared
    // whole.
    const Qt::WindowFlags flags = window->windowFlags();
    if ((flags & Qt::WindowType_Mask) == Qt::Popup)
        return 101;
    if ((flags & Qt::WindowType_Mask) == Qt::Tool || flags.testFlag(Qt::WindowStaysOnTopHint))
        return 3;
    return 0;
}

// Used to leave tips out of the cover test, so that a tip lying under the pointer does not count
// as a window hiding the graphic.
bool isTipWindow(const QWidget* window) { return (window->windowFlags() & Qt::WindowType_Mask) == Qt::ToolTip; }

// A document-modal dialog on the window: the sheets of this platform.
bool hasAttachedSheet(const QWidget* window)
{
    // Only dialogs that are direct children of the window count, and a visible modeless one does
    // not block tips.
    for (const QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal)
            return true;
    return false;
}

} // namespace MorvaneAppDelegateMouseTipsDetail

using namespace MorvaneAppDelegateMouseTipsDetail;

// May be called again while polling runs: the timer is kept and only the state starts over.
void MorvaneAppDelegate::enableToolTips()
{
    if (!m_toolTipTimer) {
        m_toolTipTimer = new QTimer(this);
        m_toolTipTimer->setInterval(KMMouseTips::kPollInterval);
        connect(m_toolTipTimer, &QTimer::timeout, this, [this] { checkToolTips(); });
        m_toolTipTimer->start();
    }
    m_toolTipState = KMMouseTips::Idle;
}

// Works without an earlier enableToolTips, since deleting a null timer does nothing. Setting the
// pointer back to null is what lets enableToolTips create a new timer later.
void MorvaneAppDelegate::disableToolTips()
{
    KAMouseTipWindow::hideMouseTipForOwner(this);
    delete m_toolTipTimer;
    m_toolTipTimer = nullptr;
    m_toolTipState = KMMouseTips::Off;
}

void MorvaneAppDelegate::checkToolTips()
{
    if (KMAbstractDocument* document = KMDocumentController::sharedDocumentController().currentDocument()) {
        // last() needs a non-empty list. Only the document's last window controller is polled, not
        // its other windows.
        if (!document->windowControllers().isEmpty())
            if (MorvaneView* view = document->windowControllers().last()->morvaneView())
                if (checkToolTipsForView(view, QCursor::pos()))
                    return;
    }
    // The stencil browser's views join here once the browser exists.
    KAMouseTipWindow::hideMouseTipForOwner(this);
    m_toolTipState = KMMouseTips::Idle;
}

// True means that the pointer is over this view, not that a tip is showing: over empty canvas it
// is still true, and nextState decides what happens to the tip.
bool MorvaneAppDelegate::checkToolTipsForView(MorvaneView* view, QPoint screenPoint)
{
    const QWidget* window = view->window();
    const QPoint widgetPoint = view->mapFromGlobal(screenPoint);
    // The visible region is in widget coordinates, hence the mapped point. It leaves out parts
    // clipped by parent widgets, while other top-level windows need the separate test.
    if (!view->isVisible() || areThereWindowsAboveWindow(window, screenPoint) || hasAttachedSheet(window)
        || !view->visibleRegion().contains(widgetPoint))
        return false;
    KMMouseTips::Poll poll;
    poll.position = view->convertFromWidget(QPointF(widgetPoint));
    poll.graphicAt = [view](QPointF point) { return view->graphicUnderPoint(point, MorvaneView::HitMasterLayers | MorvaneView::HitLockedLayers | MorvaneView::HitLockedGraphics); };
    // The callbacks hold a plain pointer to the view, so they must not be kept beyond this call.
    // The tip is placed by the screen point, whereas the graphic is looked up in the view's own
    // coordinates.
    poll.showTip = [this, view, screenPoint](Graphic* graphic) { return showNotesForGraphic(graphic, screenPoint, view); };
    poll.hideTip = [this] { KAMouseTipWindow::hideMouseTipForOwner(this); };
    // showNotesForGraphic records the graphic in m_lastToolTipGraphic when a tip appears, so a
    // later tick is given the one last shown.
    m_toolTipState = KMMouseTips::nextState(m_toolTipState, poll, m_lastToolTipLocation, m_lastToolTipGraphic);
    return true;
}

// Only a strictly higher level counts: a panel (3) over a document window (0) covers it, two
// document windows (0 and 0) do not cover each other. A null window is taken as level 0.
bool MorvaneAppDelegate::areThereWindowsAboveWindow(const QWidget* window, QPoint screenPoint)
{
    const int level = window ? windowLevel(window) : 0;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() || isTipWindow(other))
            continue;
        if (windowLevel(other) > level && other->frameGeometry().contains(screenPoint))
            return true;
    }
    return false;
}

bool MorvaneAppDelegate::showNotesForGraphic(Graphic* graphic, QPoint screenPoint, MorvaneView* view)
{
    // The user turned mouse tips off in the General pane.
    if (!KMPreferences::displayMouseTips())
        return false;
    // This comes before the null test, so the function called may be handed a null graphic.
    if (KMMouseTips::isSuppressedByEditing(graphic, view->editingGraphic()))
        return false;
    if (!graphic)
        return false;
    const QString notes = graphic->notes().string();
    const QVariantMap userData = graphic->userData();
    // tipText serves only as a test here; the text shown is built by tipRichText from the same two
    // values.
    if (!KMMouseTips::tipText(notes, userData))
        return false;
    KAMouseTipWindow::setOwner(this);
    // Screen y grows downwards here: the small rectangle lies just below the pointer.
    const QRect active(screenPoint.x(), screenPoint.y(), kActiveSide, kActiveSide);
    KAMouseTipWindow::showMouseTipBelowRect(KMMouseTips::tipRichText(notes, userData), active, kTipMaxWidth);
    KAMouseTipWindow::setOwner(this);
    m_lastToolTipGraphic = graphic;
    return true;
}
