// The document window's arrangement: the main split view's layout and divider limits, showing
// and hiding the sidebars, the view flags, the title, where a new window goes and the frame the
// zoom button gives.
#include "window/MorvaneWindowController.h"

#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"
#include "stencils/KMResourceController.h"
#include "window/KMCanvasController.h"
#include "window/KMCanvasOutlineView.h"
#include "window/KMCanvasTableCell.h"
#include "window/KMListController.h"
#include "window/KMOutlineView.h"
#include "window/ZoomScrollView.h"

#include "document/KMModel.h"

#include "KytoAppKit/KAWindowCascade.h"
#include "KytoInspector/KIInspectorWindow.h"

#include "window/RulerAccessoryView.h"

#include "AppKit/RulerView.h"
#include "AppKit/Window.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace MorvaneWindowControllerLayoutDetail {

// Room the canvas sidebar keeps right of its icons (points), with small and large icons.
constexpr qreal kSmallIconMargin = 10;
constexpr qreal kLargeIconMargin = 15;
constexpr qreal kSmallIconMinimumWidth = 54; // points
// The status bar's height that the zoom button adds below the canvas area (points).
constexpr int kStandardFrameExtraHeight = 31;
// The zoom button's frame is taken this much narrower than the content it was worked out for.
constexpr int kStandardFrameWidthTrim = 3;
// Where a window is placed when there is no screen to place it on.
constexpr QRect kNoScreenArea(0, 0, 1024, 768);
// Only a starting value: it becomes the size of a new window when windowWillUseStandardFrame has
// no canvas to measure and hands its argument back.
constexpr QSize kStandardFrameSeed(400, 400);

// A sidebar on its way out is no longer shown, though it stays until its animation ends: a
// toggle meanwhile brings it back.
const char* const kLeavingProperty = "sidebarLeaving";

// Null without a view, or when the view sits in another kind of scroll view, so callers test the
// result.
ZoomScrollView* scrollViewOf(const GraphicView* view)
{
    return view ? dynamic_cast<ZoomScrollView*>(view->enclosingScrollView()) : nullptr;
}

} // namespace MorvaneWindowControllerLayoutDetail

namespace LayoutDetail = MorvaneWindowControllerLayoutDetail;

// The view belongs to the canvas controller; without that controller there is no sidebar.
QWidget* MorvaneWindowController::sidebarContentView() const
{
    return m_canvasController ? m_canvasController->sidebarView() : nullptr;
}

// Being in the split view is not enough: a sidebar still animating out is there too, but its
// property makes the answer false.
bool MorvaneWindowController::isShowingSidebar() const
{
    QWidget* sidebar = sidebarContentView();
    return m_mainSplitView && m_mainSplitView->containsSubview(sidebar) && !sidebar->property(LayoutDetail::kLeavingProperty).toBool();
}

bool MorvaneWindowController::isShowingOutlineSidebar() const
{
    QWidget* outline = m_outlineSidebarContentView;
    return m_mainSplitView && m_mainSplitView->containsSubview(outline) && !outline->property(LayoutDetail::kLeavingProperty).toBool();
}

// Each tab other than the outline's counts as the list, but with no tab view the answer is false.
bool MorvaneWindowController::isListTabSelected() const
{
    return m_listOutlineTabView && m_listOutlineTabView->currentIndex() != kOutlineTab;
}

// ---- The main split view's layout -----------------------------------------------------------

void MorvaneWindowController::splitViewResizeSubviewsWithOldSize(KMMainSplitView* view, QSizeF)
{
    if (view != m_mainSplitView)
        return;
    const int W = view->width();
    const int H = view->height();
    const int d = view->dividerThickness();
    const QList<QWidget*>& subviews = view->subviews();
    // A lone subview takes the whole area, with no divider to allow for.
    if (subviews.size() == 1) {
        subviews.first()->setGeometry(view->rect());
        setShouldCheckCanvas();
        return;
    }
    // From left to right each shown sidebar takes its width and a divider, and the main content
    // gets the rest. At a width of 1000 with dividers of 1, a sidebar of 200 and an outline of 150
    // leave x at 352 and 648 for the content.
    int x = 0;
    int remaining = W;
    if (QWidget* sidebar = sidebarContentView(); isShowingSidebar()) {
        const QRect frame = sidebar->geometry();
        const int share = std::min(frame.width() + d, W);
        x = share;
        remaining = W - share;
        // A sidebar too wide for the window shrinks to leave the divider visible: at a width of
        // 150 and a divider of 1 it becomes 149, and nothing remains for the content.
        const int width = frame.width() + d > W ? std::max(0, W - d) : frame.width();
        sidebar->setGeometry(frame.x(), frame.y(), width, H);
    }
    if (QWidget* outline = m_outlineSidebarContentView; isShowingOutlineSidebar()) {
        const int x0 = x;
        const QRect frame = outline->geometry();
        const int share = std::min(frame.width() + d, W - x0);
        x = x0 + share;
        remaining -= share;
        // When the sidebar has taken the full width, the space left for the outline would come out
        // negative, hence the floor of 0.
        const int width = frame.width() + d > W - x0 ? std::max(0, W - (d + x0)) : frame.width();
        outline->setGeometry(x0, frame.y(), width, H);
    }
    if (m_mainContentView)
        m_mainContentView->setGeometry(x, m_mainContentView->y(), std::max(0, remaining), H);
    setShouldCheckCanvas();
}

// Returns where the divider may go, given where the drag wants it. The view left of the divider
// decides the rule: the canvas sidebar, the outline, or neither, in which case the proposal
// stands.
qreal MorvaneWindowController::splitViewConstrainSplitPosition(KMMainSplitView* view, qreal proposed, int dividerIndex)
{
    QWidget* left = view ? view->subviews().value(dividerIndex) : nullptr;
    if (left && left == sidebarContentView() && m_canvasController) {
        KMCanvasOutlineView* outline = m_canvasController->canvasOutlineView();
        const bool small = m_canvasController->useSmallIcons();
        qreal margin = small ? LayoutDetail::kSmallIconMargin : LayoutDetail::kLargeIconMargin;
        // A visible scroll bar covers part of the sidebar, so its width is added to the room kept
        // beside the icons.
        if (outline && outline->verticalScrollBar()->isVisible())
            margin += outline->verticalScrollBar()->width();
        qreal minimum = LayoutDetail::kSmallIconMinimumWidth;
        if (!small && outline) {
            const QModelIndex first = outline->model() ? outline->model()->index(0, 0) : QModelIndex();
            const QRectF cell = outline->frameOfOutlineCellAtRow(first);
            // Large icons have no fixed minimum; it is measured on the first row. An icon 64 wide,
            // a margin of 15 and a cell at 20 that is 30 wide give 129.
            minimum = KMCanvasTableCell::iconSizeForItem(outline->itemForIndex(first), false).width() + margin +
                      cell.x() + cell.width();
        }
        tileListControl();
        // With the outline open, this divider moves the outline's left edge, so the outline's
        // header sets the limit. For a right edge at 400 and a header of 151, keep is 150: a
        // proposal of 300 leaves only 100 and is moved back to 250.
        if (isShowingOutlineSidebar()) {
            const QRect outlineFrame = m_outlineSidebarContentView->geometry();
            const qreal rightEdge = outlineFrame.x() + outlineFrame.width();
            const qreal keep = (m_outlineView ? m_outlineView->minimumHeaderWidth() : 0) - 1;
            if (keep > rightEdge - proposed)
                return rightEdge - keep;
        } else if (proposed < minimum) {
            return minimum;
        }
    } else if (left && left == m_outlineSidebarContentView) {
        tileListControl();
        // The proposal is a position in the split view, not a width, so the outline's own x is
        // added: a header of 151 at x 201 allows nothing left of 350.
        const qreal least = (m_outlineView ? m_outlineView->minimumHeaderWidth() : 0) + left->x() - 2;
        if (proposed < least)
            return least;
    }
    setShouldCheckCanvas();
    return proposed;
}

// Follow-up to a finished resize: the canvas size, the sidebar's buttons and the status bar all
// depend on the new widths.
void MorvaneWindowController::splitViewDidResizeSubviews(KMMainSplitView*)
{
    if (m_graphicView)
        m_graphicView->checkCanvasSize();
    if (m_canvasController)
        m_canvasController->updateAddAndRemoveButtons();
    tileStatusBar();
}

// Hides the list's move control once the tab view is too narrow for it, and shows it again when
// there is room.
void MorvaneWindowController::tileListControl()
{
    if (!isShowingOutlineSidebar() || !m_listController || !m_listOutlineTabView)
        return;
    QWidget* control = m_listController->moveControl();
    // mapTo needs the tab view to be an ancestor of the control, so a control placed elsewhere is
    // left alone.
    if (!control || !m_listOutlineTabView->isAncestorOf(control))
        return;
    // A control 80 wide at x 150 ends at 230: in a tab view 200 wide it is hidden, in one of 230
    // it just fits.
    const int rightEdge = control->mapTo(m_listOutlineTabView, QPoint(control->width(), 0)).x();
    control->setHidden(rightEdge > m_listOutlineTabView->width());
}

// ---- Showing and hiding the sidebars --------------------------------------------------------

void MorvaneWindowController::setIsShowingSidebar(bool show)
{
    if (!m_mainSplitView)
        return;
    // A running animation is brought to its end before the state is read, so that the new one does
    // not start from a half-open sidebar.
    m_mainSplitView->finishAnimation();
    if (show == isShowingSidebar())
        return;
    QWidget* sidebar = sidebarContentView();
    if (show) {
        // A sidebar left too narrow to be useful comes back at a standard width; a wider one keeps
        // the width it had.
        if (sidebar->width() < kNarrowestShownSidebar)
            sidebar->resize(kSidebarReopenWidth, sidebar->height());
        // Noted before the subviews are adjusted, so the animation ends at the wanted width
        // whatever the adjusting does.
        const int width = sidebar->width();
        // Placed before the first subview, which puts the sidebar at the left edge.
        m_mainSplitView->insertSubview(sidebar, m_mainSplitView->subviews().value(0));
        m_mainSplitView->adjustSubviews();
        m_mainSplitView->animateSubviewResize(sidebar, 1.0, width, [this] {
            if (m_canvasController)
                m_canvasController->updateOutlineSelection();
        });
    } else {
        // The animation narrows the view to 1, so its geometry is kept and given back after the
        // removal: a sidebar of 220 reopens at 220.
        const QRect noted = sidebar->geometry();
        sidebar->setProperty(LayoutDetail::kLeavingProperty, true);
        // Only the canvas shown stays chosen: the sidebar's other choices would act unseen.
        if (KMCanvasOutlineView* outline = m_canvasController->canvasOutlineView();
            outline && outline->selectedCanvases().size() > 1 && m_currentModel)
            outline->setSelectedItem(m_currentModel.get());
        // The sidebar stays a subview until the animation ends; only then is it removed and the
        // room shared out again.
        m_mainSplitView->animateSubviewResize(sidebar, sidebar->width(), 1.0, [this, sidebar, noted] {
            // Left set, this would make isShowingSidebar answer false even after the sidebar had
            // been inserted again.
            sidebar->setProperty(LayoutDetail::kLeavingProperty, false);
            m_mainSplitView->removeSubview(sidebar);
            m_mainSplitView->adjustSubviews();
            sidebar->setGeometry(noted);
        });
    }
    setShouldCheckCanvas();
    m_mainSplitView->update();
}

// Runs the same steps as setIsShowingSidebar, with its own reopening width.
void MorvaneWindowController::setIsShowingOutlineSidebar(bool show)
{
    if (!m_mainSplitView)
        return;
    m_mainSplitView->finishAnimation();
    if (show == isShowingOutlineSidebar())
        return;
    QWidget* outline = m_outlineSidebarContentView;
    if (show) {
        if (outline->width() < kNarrowestShownSidebar)
            outline->resize(kOutlineReopenWidth, outline->height());
        const int width = outline->width();
        // Inserted just before the main content, so the outline lies between the canvas sidebar,
        // if shown, and the canvas.
        m_mainSplitView->insertSubview(outline, m_mainContentView);
        m_mainSplitView->adjustSubviews();
        m_mainSplitView->animateSubviewResize(outline, 1.0, width, [this] {
            // Refreshed once the animation is over, and only if the list is what the user sees.
            if (m_listController && m_listController->areWeVisible()) {
                m_listController->reloadData();
                m_listController->updateSelection();
            }
        });
    } else {
        const QRect noted = outline->geometry();
        outline->setProperty(LayoutDetail::kLeavingProperty, true);
        m_mainSplitView->animateSubviewResize(outline, outline->width(), 1.0, [this, outline, noted] {
            outline->setProperty(LayoutDetail::kLeavingProperty, false);
            m_mainSplitView->removeSubview(outline);
            m_mainSplitView->adjustSubviews();
            outline->setGeometry(noted);
        });
    }
    setShouldCheckCanvas();
    m_mainSplitView->update();
}

void MorvaneWindowController::selectTab(int tab)
{
    if (m_listOutlineTabView)
        m_listOutlineTabView->setCurrentIndex(tab);
}

// Closes the sidebar only when it is open on this very tab. Open on another tab it switches over,
// and closed it opens on this one.
void MorvaneWindowController::toggleTab(int tab)
{
    if (!m_listOutlineTabView)
        return;
    if (m_listOutlineTabView->currentIndex() == tab && isShowingOutlineSidebar()) {
        setIsShowingOutlineSidebar(false);
        return;
    }
    // Chosen before the sidebar opens, so it slides in with the right tab. If the sidebar is open
    // already, the next call changes nothing.
    selectTab(tab);
    setIsShowingOutlineSidebar(true);
}

void MorvaneWindowController::toggleOutlineSidebar(Qt::KeyboardModifiers modifiers)
{
    // With Alt the command is passed to the toggle of the tab not selected; without it the sidebar
    // opens or closes on the tab it had.
    if (modifiers & Qt::AltModifier) {
        if (isListTabSelected())
            toggleOutline();
        else
            toggleList();
        return;
    }
    setIsShowingOutlineSidebar(!isShowingOutlineSidebar());
}

// ---- View flags -----------------------------------------------------------------------------

void MorvaneWindowController::toggleExtras()
{
    KMAbstractDocument* doc = document();
    if (!doc)
        return;
    // One visible kind is enough to turn everything off: with only the guides on, the command
    // hides all. The origin follows the others but does not count in the test.
    const bool anyShown = doc->magnetsVisible() || doc->linksVisible() || doc->showGuides() || doc->notesVisible();
    doc->setShowGuides(!anyShown);
    doc->setNotesVisible(!anyShown);
    doc->setMagnetsVisible(!anyShown);
    doc->setLinksVisible(!anyShown);
    doc->setOriginVisible(!anyShown);
}

void MorvaneWindowController::toggleRulers()
{
    setRulersShouldBeVisible(!m_rulersShouldBeVisible);
    if (m_rulersShouldBeVisible && m_rulerAccessoryView)
        m_rulerAccessoryView->setNeedsUpdate(); // once, after this event
}

void MorvaneWindowController::displayEndOfDocument(bool last)
{
    KMAbstractDocument* doc = document();
    if (doc && !doc->models().isEmpty())
        displayModel(last ? doc->models().last().get() : doc->models().first().get());
}

void MorvaneWindowController::setDiagramStylesShouldBeVisible(bool visible)
{
    m_diagramStylesShouldBeVisible = visible;
    if (m_graphicView)
        m_graphicView->checkCanvasSize();
    if (ZoomScrollView* scroll = LayoutDetail::scrollViewOf(m_graphicView); scroll && scroll->fitInWindow())
        scroll->setFitInWindow(true); // the zoom follows the room left
}

// ---- Title ----------------------------------------------------------------------------------

QString MorvaneWindowController::windowTitleForDocumentDisplayName(const QString& displayName) const
{
    QString title = KMAbstractWindowController::windowTitleForDocumentDisplayName(displayName);
    KMAbstractDocument* doc = document();
    if (!doc)
        return title;
    // Numbered from the last window of the document's list, which is 1.
    QList<const MorvaneWindowController*> windows;
    const QList<KMAbstractWindowController*> controllers = doc->windowControllers();
    // Walking backwards gives the numbers: for controllers A, B and C in the list, C is 1, B is 2
    // and A is 3. Controllers of other kinds are passed over and take no number.
    for (auto it = controllers.crbegin(); it != controllers.crend(); ++it)
        if (const auto* window = qobject_cast<const MorvaneWindowController*>(*it))
            windows.append(window);
    // A single window goes without a number.
    if (windows.size() >= 2)
        title = QStringLiteral("%1 (%2)").arg(title).arg(windows.indexOf(this) + 1);
    // The first kind that matches wins, and the canvas name is added only to an ordinary document
    // with several canvases, as in "Plan (2): Canvas 1".
    if (doc->isPalette())
        title = KMLocalizedString(QStringLiteral("Stencil: ")) + title;
    else if (doc->isDiagramStyle())
        title = KMLocalizedString(QStringLiteral("Diagram Style: ")) + title;
    else if (doc->isTemplate())
        title = KMLocalizedString(QStringLiteral("Template: ")) + title;
    else if (doc->models().size() > 1 && m_currentModel)
        title += QStringLiteral(": ") + m_currentModel->sheetTitle();
    if (doc->readOnly())
        title += QStringLiteral(" [%1]").arg(KMLocalizedString(QStringLiteral("READ ONLY")));
    return title;
}

// ---- Frames ---------------------------------------------------------------------------------

QRect MorvaneWindowController::defaultWindowFrame() const
{
    // The screen of the document window in front, else the first one.
    const QScreen* screen = nullptr;
    // An active window of another kind, such as a panel, does not decide the screen.
    if (auto* front = dynamic_cast<Window*>(QApplication::activeWindow()))
        if (qobject_cast<MorvaneWindowController*>(front->windowController()))
            screen = front->screen();
    if (!screen)
        screen = QGuiApplication::screens().value(0);
    const QRect area = screen ? screen->availableGeometry() : LayoutDetail::kNoScreenArea;
    // Only the size of the answer is used; the position is worked out below. The cast is needed
    // because the method called is not const.
    const QRect proposed =
        const_cast<MorvaneWindowController*>(this)->windowWillUseStandardFrame(QRect(area.topLeft(), LayoutDetail::kStandardFrameSeed));
    QRect frame(area.topLeft(), proposed.size());
    if (screen) {
        frame.setHeight(std::min(frame.height(), area.height()));
        // Centred across the screen and rounded down: an area of 1440 from 0 and a frame 801 wide
        // give 319.5, so 319.
        frame.moveLeft(int(std::floor(area.x() + area.width() * 0.5 - frame.width() * 0.5)));
        frame.moveTop(area.y()); // the top of the usable area
    }
    // Frames of the visible stencil browser and inspectors, handed to the cascade together with
    // the screen area so that it can place the window with regard to them.
    QList<QRect> avoid;
    // The shared controller is asked for only once it is known to exist.
    if (KMResourceController::hasSharedResourceController() && KMResourceController::sharedResourceController().isVisible())
        if (Window* browser = KMResourceController::sharedResourceController().window())
            avoid.append(browser->frameGeometry());
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (qobject_cast<KIInspectorWindow*>(shown) && shown->isVisible())
            avoid.append(shown->frameGeometry());
    return KAWindowCascade::shared().nextWindowFrameFromStartingFrame(frame, avoid, area);
}

// Works out the size at which the whole drawing shows, by adding up the zoomed canvas, rulers,
// borders, bars and open sidebars. The given frame is returned only when there is no loaded
// window, canvas or zooming scroll view to measure.
QRect MorvaneWindowController::windowWillUseStandardFrame(const QRect& defaultFrame)
{
    Window* shown = isWindowLoaded() ? window() : nullptr;
    GraphicView* view = m_graphicView;
    ZoomScrollView* scroll = LayoutDetail::scrollViewOf(view);
    if (!shown || !view || !scroll)
        return defaultFrame;
    QSizeF content = view->drawingBounds().size();
    // A drawing of 600 by 400 at zoom 1.5 needs 900 by 600. When the zoom follows the window it
    // cannot also determine the window's size, so the unzoomed drawing is taken.
    if (!scroll->fitInWindow())
        content *= view->zoomLevel();
    if (m_rulersShouldBeVisible) {
        if (RulerView* vertical = scroll->verticalRuler())
            content.rwidth() += vertical->width();
        if (RulerView* horizontal = scroll->horizontalRuler())
            content.rheight() += horizontal->height();
    }
    // The scroll view's frame lies on both sides, hence twice its width.
    const int border = 2 * scroll->frameWidth();
    qreal width = content.width() + border;
    qreal height = content.height() + border;
    if (QToolBar* bar = toolbar(); bar && bar->isVisible())
        height += bar->height();
    // A native menu bar lies outside the window and takes none of its height.
    if (shown->menuBar() && shown->menuBar()->isVisible() && !shown->menuBar()->isNativeMenuBar())
        height += shown->menuBar()->height();
    const int d = m_mainSplitView ? m_mainSplitView->dividerThickness() : 0;
    // Each open sidebar brings a divider with it, just as in the split view's layout.
    if (isShowingSidebar())
        width += d + sidebarContentView()->width();
    if (isShowingOutlineSidebar())
        width += d + m_outlineSidebarContentView->width();
    height += LayoutDetail::kStandardFrameExtraHeight;
    QSize size(int(std::ceil(width)) - LayoutDetail::kStandardFrameWidthTrim, int(std::ceil(height)));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    // Applied after the limit of the screen, so the window's minimum wins where the two conflict.
    size = size.expandedTo(shown->minimumSize());
    const QRect old = shown->geometry();
    setShouldCheckCanvas();
    // The top-left corner stays where it is.
    return QRect(old.topLeft(), size);
}

void MorvaneWindowController::performZoom()
{
    if (!isWindowLoaded())
        return;
    // The present geometry is passed as the default, so a window that cannot be measured stays as
    // it is.
    const QRect frame = windowWillUseStandardFrame(window()->geometry());
    window()->setGeometry(frame);
}

void MorvaneWindowController::windowDidResize()
{
    if (m_graphicView)
        m_graphicView->checkCanvasSize();
    // Only a zoom that follows the window depends on its size; a fixed zoom needs no further
    // check.
    if (ZoomScrollView* scroll = LayoutDetail::scrollViewOf(m_graphicView); scroll && scroll->fitInWindow())
        setShouldCheckCanvas();
    checkSelectionButtonSize();
}
