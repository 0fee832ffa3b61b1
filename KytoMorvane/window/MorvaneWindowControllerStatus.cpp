// The document window's status bar (selection text, style tray, layout progress and zoom
// control), the inspector feed, the pointer-movement notice and closing.
#include "window/MorvaneWindowController.h"

#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"
#include "tools/KMModeController.h"
#include "tools/KMToolPalette.h"
#include "tools/KMTool.h"
#include "inspectors/KMStyleWidgetController.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/KMCanvasController.h"
#include "window/KMCanvasOutlineView.h"
#include "window/KMListController.h"
#include "window/KMListView.h"
#include "window/KMOutlineView.h"
#include "window/KMZoomControl.h"
#include "window/RulerAccessoryView.h"
#include "window/ZoomScrollView.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/GraphicsDidChangeFilters.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"
#include "layout/LayoutManager.h"

#include "AppKit/Event.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

// Posted by mouseMoved() while the window isn't closing. It carries the address of an Event the
// caller passed by reference, and nothing here keeps that event alive afterwards, so an observer
// should read it during the post.
const QString KMMouseMovedNotfication = QStringLiteral("KMMouseMovedNotification");

namespace {
// The width of the busy indicator of a running layout.
constexpr int kLayoutProgressWidth = 80; // pixels
// The status bar's items: the style tray at its left, the selection text after it, the layout
// progress and the zoom control at its right.
constexpr int kStatusMargin = 6;  // points, from the bar's ends and between items
// tileStatusBar() adds this to the button's x and compares the sum with the progress bar's left
// edge. A button at x = 100 reaches 166: a progress bar at 160 hides the text, one at 170 lets it
// come back, and one at exactly 166 changes nothing.
constexpr int kSelectionButtonReach = 50 + 16; // points right of the selection text's x that must be free
// This is a starting width only: the next layoutStatusBarItems() stretches the shown button to the
// room it has.
constexpr int kSelectionButtonWidth = 50;      // points, when the selection text comes back
// The selection text as far as the button's width shows it: cut at its tail.
void showSelectionTitle(QPushButton* button)
{
    // The full text lives in the "title" property because the button's own text may be a shortened
    // form. Eliding from the property each time lets the text grow back when the button widens.
    const QString title = button->property("title").toString();
    // A button narrower than the 6 taken off gives a room of 0, not a negative width.
    const int room = std::max(0, button->width() - 6);
    const QString shown = button->fontMetrics().elidedText(title, Qt::ElideRight, room);
    if (shown != button->text())
        button->setText(shown);
}

} // namespace

// Creates the items as children of the bar but places none of them. Their positions come from
// layoutStatusBarItems(), which needs the style widget, the progress bar and the zoom control to
// exist already.
void MorvaneWindowController::buildStatusBar()
{
    m_statusBarView = new QWidget(m_mainContentView);
    m_statusBarView->setObjectName(QStringLiteral("StatusBar"));
    m_statusBarView->setFixedHeight(kStatusBarHeight);
    // No Qt layout manages the bar's children. This filter brings the bar's Resize events to
    // eventFilter(), which places them; without it they would keep their old places.
    m_statusBarView->installEventFilter(this);
    m_styleWidget = std::make_unique<KMStyleWidgetController>();
    // Both matrices become children of the bar, so that tileStatusBar() can compare their geometry
    // directly with the progress bar's.
    for (QWidget* tray : {m_styleWidget->allStylesMatrixView(), m_styleWidget->stylesMatrixView()})
        tray->setParent(m_statusBarView);
    m_selectionButton = new QPushButton(m_statusBarView);
    m_selectionButton->setObjectName(QStringLiteral("SelectionButton"));
    m_selectionButton->setFlat(true);
    // A click on the text must not take the keyboard focus: selectionText() and
    // updateStyleMatrix() both read the focus widget to decide whose selection counts.
    m_selectionButton->setFocusPolicy(Qt::NoFocus);
    m_selectionButton->setStyleSheet(QStringLiteral("text-align: left; padding: 0px 2px;"));
    m_layoutProgressView = new QProgressBar(m_statusBarView);
    m_layoutProgressView->setObjectName(QStringLiteral("LayoutProgress"));
    m_layoutProgressView->setRange(0, 0); // busy: a layout gives no fraction done
    m_layoutProgressView->setTextVisible(false);
    m_layoutProgressView->setFixedWidth(kLayoutProgressWidth);
    m_layoutProgressView->hide();
    m_zoomControl = new KMZoomControl(m_statusBarView);
    m_zoomControl->setPreviousZoomAction([this] { previousZoom(); });
    // The observer isn't tied to one canvas, so layoutStatusChanged() has to check the sender's
    // document itself.
    NotificationCenter::defaultCenter().addObserver(this, KMModelLayoutStatusChangeNotification, nullptr,
                                                    [this](const Notification& n) { layoutStatusChanged(n); });
}

QProgressBar* MorvaneWindowController::layoutProgressView() { return m_layoutProgressView; }

// Works inwards from both ends: zoom control and progress bar from the right, trays from the left,
// selection text in what remains. A bar 600 wide with a zoom control 100 wide gives zoomX = 494
// and progressX = 408. In a narrow bar the items can overlap or start left of 0, so
// tileStatusBar() must follow to hide what doesn't fit.
void MorvaneWindowController::layoutStatusBarItems()
{
    if (!m_statusBarView)
        return;
    const int width = m_statusBarView->width();
    const int height = m_statusBarView->height();
    const auto centred = [height](QWidget* item, int x, QSize size) {
        item->setGeometry(x, (height - size.height()) / 2, size.width(), size.height());
    };
    const QSize zoom = m_zoomControl->sizeHint();
    const int zoomX = width - kStatusMargin - zoom.width();
    centred(m_zoomControl, zoomX, zoom);
    // The height is capped so that a margin stays free above and below the progress bar.
    const QSize progress(kLayoutProgressWidth, std::min(height - 2 * kStatusMargin, m_layoutProgressView->sizeHint().height()));
    const int progressX = zoomX - kStatusMargin - progress.width();
    centred(m_layoutProgressView, progressX, progress);
    int x = kStatusMargin;
    for (QWidget* tray : {m_styleWidget->allStylesMatrixView(), m_styleWidget->stylesMatrixView()}) {
        const QSize size = tray->sizeHint();
        centred(tray, x, size);
        // A tray of width 0 adds no margin either, so an empty tray doesn't push the next item to
        // the right.
        x += size.width() + (size.width() > 0 ? kStatusMargin : 0);
    }
    // The selection text stretches to the layout progress.
    if (m_selectionButton && !m_selectionButton->isHidden()) {
        // With progressX = 408 and x = 150 the text gets 408 - 6 - 150 = 252. If the trays already
        // reach the progress bar, the width stops at 0.
        centred(m_selectionButton, x, QSize(std::max(0, progressX - kStatusMargin - x), height - 2 * 2));
        showSelectionTitle(m_selectionButton);
    }
}

// Decides from the present geometry which items stay in view, so it must run after
// layoutStatusBarItems(). The progress bar's place counts even while the bar is hidden, so the
// text and trays don't jump when a layout starts or ends.
void MorvaneWindowController::tileStatusBar()
{
    if (!m_statusBarView || !m_selectionButton)
        return;
    const QRect progress = m_layoutProgressView->geometry();
    const int reach = m_selectionButton->x() + kSelectionButtonReach;
    // isHidden() reads the button's own flag. isVisible() would also be false when just the window
    // is off the screen.
    const bool inBar = !m_selectionButton->isHidden();
    if (reach > progress.x() && inBar) {
        m_selectionButton->hide();
    } else if (reach < progress.x() && !inBar) {
        m_selectionButton->resize(kSelectionButtonWidth, m_selectionButton->height());
        m_selectionButton->show();
    }
    // A tray is hidden when it overlaps the progress bar or starts to the right of it. Hidden
    // trays are still placed by layoutStatusBarItems(), so they come back here once there is room.
    for (QWidget* tray : {m_styleWidget->stylesMatrixView(), m_styleWidget->allStylesMatrixView()})
        tray->setHidden(tray->geometry().intersects(progress) || tray->x() > progress.x());
    // A bar 80 wide with a zoom control 100 wide would put it at x = -26, so it is hidden rather
    // than cut off at the left.
    m_zoomControl->setHidden(m_zoomControl->x() < 0);
    showSelectionTitle(m_selectionButton);
}

void MorvaneWindowController::checkSelectionButtonSize()
{
    if (m_layoutProgressView)
        m_layoutProgressView->setVisible(m_layoutSheetVisible);
}

bool MorvaneWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_statusBarView && event->type() == QEvent::Resize) {
        // Placing comes first, since tiling judges the new positions.
        layoutStatusBarItems();
        tileStatusBar();
    } else if (isWindowLoaded() && watched == window()) {
        if (event->type() == QEvent::Resize) {
            windowDidResize();
        } else if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
            // The click that made another window key no longer counts here.
            if (event->type() == QEvent::WindowDeactivate)
                m_lastClickedView = nullptr;
            if (m_mainSplitView)
                m_mainSplitView->update();
        }
    }
    // The base class sees the event in every case; nothing is swallowed here.
    return KMAbstractWindowController::eventFilter(watched, event);
}

// ---- Selection text -------------------------------------------------------------------------

QString MorvaneWindowController::selectionText() const
{
    // Three sources are tried in turn: an inspecting tool, the focused canvas outline, then the
    // objects selected on the canvases. The first that applies gives the text.
    KMModeController* modes = KMToolPalette::servingModeController(m_modeController.get());
    if (KMTool* tool = modes ? modes->currentTool() : nullptr; tool && tool->isInspecting())
        return KMLocalizedString(QStringLiteral("%1 tool")).arg(tool->localizedLabel());
    KMCanvasOutlineView* outline = m_canvasController ? m_canvasController->canvasOutlineView() : nullptr;
    // The outline must hold the focus itself: a focused child of it, such as an editor, doesn't
    // count here, unlike in updateStyleMatrix().
    if (outline && isWindowLoaded() && const_cast<MorvaneWindowController*>(this)->window()->focusWidget() == outline) {
        const QList<KMCanvas*> items = outline->selectedItems();
        if (!items.isEmpty() && (dynamic_cast<KMModel*>(items.first()) || dynamic_cast<KMLayer*>(items.first()))) {
            // The first item picks the word and the count picks its form: two items starting with
            // a layer give "2 layers selected".
            const bool canvases = dynamic_cast<KMModel*>(items.first()) != nullptr;
            const bool one = items.size() == 1;
            const QString word = canvases ? (one ? QStringLiteral("canvas") : QStringLiteral("canvases"))
                                          : (one ? QStringLiteral("layer") : QStringLiteral("layers"));
            return KMLocalizedString(QStringLiteral("%1 %2 selected")).arg(items.size()).arg(KMLocalizedString(word));
        }
    }
    QList<KMModel*> canvases = selectedOutlineCanvases();
    // Without a choice in the sidebar the current canvas is counted. If there is none either, both
    // sums stay 0 and the text becomes "Canvas selected".
    if (canvases.isEmpty() && m_currentModel)
        canvases.append(m_currentModel.get());
    qsizetype total = 0;
    qsizetype selected = 0;
    for (KMModel* canvas : canvases) {
        for (const Ref<KMLayer>& layer : canvas->layers())
            if (layer->isVisible())
                total += layer->graphicCount();
        if (KMSelection* selection = const_cast<MorvaneWindowController*>(this)->selectionForModel(canvas))
            selected += selection->selectedGraphics().size();
    }
    // With several canvases the counts are given even when nothing is selected, as in "0 of 40
    // selected on 2 canvases".
    if (canvases.size() > 1)
        return KMLocalizedString(QStringLiteral("%1 of %2 selected on %3 canvases")).arg(selected).arg(total).arg(canvases.size());
    if (selected == 0)
        return KMLocalizedString(QStringLiteral("Canvas selected"));
    // The word follows the total, not the selected count: "1 of 12 objects selected", but "1 of 1
    // object selected".
    const QString word = KMLocalizedString(total == 1 ? QStringLiteral("object") : QStringLiteral("objects"));
    return KMLocalizedString(QStringLiteral("%1 of %2 %3 selected")).arg(selected).arg(total).arg(word);
}

void MorvaneWindowController::setNeedsWindowUpdate()
{
    // The key makes repeated requests share one queued call.
    queueSelectorOnce(this, QStringLiteral("windowDidUpdate"), [this] { windowDidUpdate(); });
}

void MorvaneWindowController::windowDidUpdate()
{
    // A call queued before close() may still arrive, and is dropped here.
    if (m_isClosing || !isWindowLoaded())
        return;
    if (m_shouldCheckCanvas) {
        // Cleared before the check, so that a request raised while it runs is kept for the next
        // pass.
        m_shouldCheckCanvas = false;
        if (m_graphicView) {
            m_graphicView->checkCanvasSize();
            if (ZoomScrollView* scroll = dynamic_cast<ZoomScrollView*>(m_graphicView->enclosingScrollView());
                scroll && scroll->fitInWindow()) {
                scroll->setFitInWindow(true); // fits again
                m_graphicView->checkCanvasSize();
            }
        }
    }
    validateToolbarItems();
    if (!m_selectionButton)
        return;
    const QString text = selectionText();
    // Compared with the property, not with the button's text: an elided text would differ from the
    // full one on every pass.
    if (text != m_selectionButton->property("title").toString()) {
        m_selectionButton->setProperty("title", text);
        showSelectionTitle(m_selectionButton);
        m_selectionButton->setToolTip(text);
        checkSelectionButtonSize();
    }
}

// ---- Style tray -----------------------------------------------------------------------------

void MorvaneWindowController::updateStyleMatrix()
{
    if (!m_styleWidget || m_isClosing || !isWindowLoaded())
        return;
    // Stays empty when neither a tool nor one of the views below applies; the tray is then given
    // the empty list.
    QList<Graphic*> graphics;
    KMModeController* modes = KMToolPalette::servingModeController(m_modeController.get());
    QWidget* focus = window()->focusWidget();
    // A field editor counts as the view it edits in.
    const auto within = [focus](QWidget* view) { return view && focus && (focus == view || view->isAncestorOf(focus)); };
    KMCanvasOutlineView* canvasOutline = m_canvasController ? m_canvasController->canvasOutlineView() : nullptr;
    if (KMTool* tool = modes ? modes->currentTool() : nullptr; tool && tool->isInspecting()) {
        graphics = tool->inspectableGraphics();
    } else if (within(m_graphicView) || within(m_outlineView) ||
               (m_listController && within(m_listController->listView()))) {
        if (KMSelection* sel = selection())
            graphics = sel->orderedSelectedGraphics();
        // With nothing selected the canvas's background stands in, except on a master canvas.
        if (graphics.isEmpty() && m_currentModel && !m_currentModel->isMasterModel() && m_currentModel->backgroundGraphic())
            graphics.append(m_currentModel->backgroundGraphic());
    } else if (within(canvasOutline)) {
        // A chosen graphic counts itself and a chosen canvas counts through its background; other
        // items are passed over.
        for (KMCanvas* item : canvasOutline->selectedItems()) {
            if (auto* graphic = dynamic_cast<Graphic*>(item))
                graphics.append(graphic);
            else if (auto* canvas = dynamic_cast<KMModel*>(item); canvas && canvas->backgroundGraphic())
                graphics.append(canvas->backgroundGraphic());
        }
    }
    m_styleWidget->setGraphics(graphics);
    // Other graphics can change the trays' size hints, so the bar is placed and then tiled again.
    layoutStatusBarItems();
    tileStatusBar();
}

void MorvaneWindowController::graphicsChanged(const Notification& notification)
{
    if (m_isClosing || !m_styleWidget)
        return;
    const QList<Graphic*> shown = m_styleWidget->graphics();
    // The notification may name one graphic or a set, so the tests below allow for a null pointer
    // and for an empty set.
    Graphic* one = graphicFromUserInfo(notification.userInfo);
    const KMGraphicSet many = graphicsFromUserInfo(notification.userInfo);
    const auto queueTray = [this] { queueSelectorOnce(this, QStringLiteral("updateStyleMatrix"), [this] { updateStyleMatrix(); }); };
    KMModeController* modes = KMToolPalette::servingModeController(m_modeController.get());
    // This test stands before the canvas filter, so a change to the tool's graphic refreshes the
    // tray even when the current canvas isn't affected.
    if (KMTool* tool = modes ? modes->currentTool() : nullptr; tool && tool->isInspecting()) {
        Graphic* last = shown.isEmpty() ? nullptr : shown.last();
        if (last && (one == last || many.contains(last)))
            queueTray();
    }
    if (!GraphicsDidChangeNotificationAffectsModel(notification, m_currentModel.get()))
        return;
    // Requested for any change that affects the current canvas, whether or not the tray shows the
    // graphic.
    setShouldCheckCanvas();
    if ((one && shown.contains(one)) || std::any_of(many.cbegin(), many.cend(), [&shown](Graphic* g) { return shown.contains(g); }))
        queueTray();
}

void MorvaneWindowController::layoutStatusChanged(const Notification& notification)
{
    KMAbstractDocument* doc = document();
    const auto* model = notification.senderAs<KMModel>();
    if (m_isClosing || !doc || !model || model->document() != doc)
        return;
    // One indicator serves the whole document: it stays on until no canvas is laying out, so the
    // end of one layout doesn't hide it while another goes on.
    bool running = false;
    for (const Ref<KMModel>& canvas : doc->models())
        running = running || LayoutManager::isStillLayingOutModel(canvas.get());
    if (!running && !m_layoutProgressView)
        return;
    QProgressBar* indicator = layoutProgressView();
    // A busy bar animates while it is shown and stops when hidden.
    if (indicator && running != indicator->isVisible())
        indicator->setVisible(running);
}

void MorvaneWindowController::addInspectedObjects(KIInspectedObjects& objects)
{
    KMAbstractDocument* doc = document();
    KMModel* model = m_currentModel.get();
    if (m_isClosing || !doc || !model)
        return;
    const auto add = [&objects](KFObject* object) { objects.append(KIInspectedObject{Ref<KFObject>(object), {}}); };
    KMModeController* modes = KMToolPalette::servingModeController(modeController());
    const bool toolInspected = modes && modes->currentTool() && modes->currentTool()->isInspecting();
    if (toolInspected) {
        QList<Graphic*> prototypes;
        modes->addInspectedObjects(prototypes);
        for (Graphic* prototype : prototypes)
            add(prototype);
    }
    // The cast is unchecked, so the controller's document has to be a GraphDocument.
    add(static_cast<GraphDocument*>(doc));
    add(model);
    // For an inspecting tool the list ends here: its prototypes, the document and the canvas,
    // without the view or the canvas selection.
    if (toolInspected)
        return;
    objects.append(KIInspectedObject{{}, m_graphicView.data()});
    // The canvases chosen in the canvas sidebar come with that sidebar; until then the current
    // canvas is the one whose selection is inspected.
    bool anySelected = false;
    if (KMSelection* sel = selectionForModel(model))
        for (Graphic* graphic : sel->orderedSelectedGraphics()) {
            add(graphic);
            anySelected = true;
        }
    // The background is inspected only when no graphic is selected.
    if (!anySelected && model->backgroundGraphic())
        add(model->backgroundGraphic());
}

void MorvaneWindowController::mouseMoved(const Event& event)
{
    if (!m_isClosing)
        NotificationCenter::defaultCenter().post(KMMouseMovedNotfication, &event);
}

void MorvaneWindowController::close()
{
    // Set before the base class closes, so that handlers testing the flag return early if closing
    // sets them off.
    m_isClosing = true;
    KMAbstractWindowController::close();
}
