/*
 * Runs a presentation of a document's canvases over a whole screen, with a navigation strip that
 * slides up from the bottom edge. windowDidLoad() builds the view and parks the strip,
 * setDocument() supplies the canvases, and showPresentationWithModel() puts both windows on screen
 * and fades the main one in. Document notifications refresh the view and the strip, while the
 * pointer's height decides whether the strip is up. Hiding, closing and the window's own close all
 * pass through endPresenting(), which sets m_ended so that later application and screen events are
 * ignored.
 */
#include "window/KMPresentationController.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/KMPresentationCanvasCell.h"
#include "window/KMPresentationNavigationWindow.h"
#include "window/KMPresentationWindow.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/DocumentJump.h"
#include "graphics/Link.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"
#include "Foundation/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWindow>

namespace {

const QString kShowPresentationAction = QStringLiteral("showPresentation:");

} // namespace

const char* const KMPresentationController::kPresentationKeyEquivalent = "Ctrl+Alt+P";

KMPresentationController::KMPresentationController() : m_navigation(std::make_unique<KMPresentationNavigationController>())
{
    // Must come before window(), because windowDidLoad() already uses the navigation's window and
    // height.
    m_navigation->setDelegate(this);
    window(); // the window, the view and the strip's place are made at once
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const QString& name : {DocumentDidChangeNotification, GraphicsDidChangeNotification})
        center.addObserver(this, name, nullptr, [this](const Notification&) { refreshNavigation(); });
    center.addObserver(this, KMCanvas::CanvasIconChangeNotification, nullptr,
                       [this](const Notification& notification) { canvasIconChanged(notification); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationWillBecomeActive();
        else if (state == Qt::ApplicationInactive)
            applicationWillResignActive();
    });
    // Captures only this, so the copy kept by the screenAdded handler stays usable after the
    // constructor returns and gives later screens the same watch.
    const auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { screenParametersDidChange(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        screenParametersDidChange();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { screenParametersDidChange(); });
}

KMPresentationController::~KMPresentationController()
{
    // The registered handlers capture this, so they are removed before anything else is taken
    // apart.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_viewAnimation)
        m_viewAnimation->stop();
    if (m_navigationAnimation)
        m_navigationAnimation->stop();
    if (m_presentationView) {
        m_presentationView->killHideCursorTimer();
        m_presentationView->setDelegate(nullptr);
    }
    // Clearing the delegate here, as for the view above, keeps the navigation from calling back
    // into a controller that is being destroyed.
    m_navigation->setDelegate(nullptr);
}

// Picks the focused window's screen, or the primary one when no window has focus; the result is
// null if there is no screen at all. A lone screen counts as the main display. With two screens
// and the focus on the secondary one, isMainDisplay becomes false, and the presentation then
// survives a switch to another application. Callers that don't need the flag may pass null.
QScreen* KMPresentationController::presentationScreen(bool* isMainDisplay)
{
    QScreen* screen = nullptr;
    if (QWindow* key = QGuiApplication::focusWindow())
        screen = key->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (isMainDisplay)
        *isMainDisplay = screens.size() < 2 || screen == QGuiApplication::primaryScreen();
    return screen;
}

std::unique_ptr<Window> KMPresentationController::makeWindow() { return std::make_unique<KMPresentationWindow>(this); }

void KMPresentationController::windowDidLoad()
{
    // No menu bar and no toolbar: the whole screen is the canvas's.
    WindowController::windowDidLoad();
    Window* shown = window();
    QScreen* screen = presentationScreen(&m_isMainDisplay);
    m_screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    shown->setGeometry(m_screenRect);
    m_presentationView = new KMPresentationView(QRectF(QPointF(0, 0), QSizeF(m_screenRect.size())));
    m_presentationView->setDelegate(this);
    shown->setCentralWidget(m_presentationView);
    // The menu command that ends the presentation keeps its key while no menu bar is shown.
    auto* end = new QAction(KMLocalizedString(QStringLiteral("End Presentation")), shown);
    MenuItem(end).setAction(kShowPresentationAction);
    end->setShortcut(QKeySequence(QString::fromLatin1(kPresentationKeyEquivalent)));
    shown->addAction(end);
    // The shortcut sends its action through the responder chain, as a menu item would, so that
    // performAction() can end the presentation.
    connect(end, &QAction::triggered, end, [end] { ResponderChain::sendActionFromItem(end); });

    const int height = m_navigation->windowHeight();
    KMPresentationNavigationWindow* strip = m_navigation->window();
    // QRect::bottom() is one less than the true lower edge, hence the + 1. On a screen 1080 high
    // at y 0 the strip's top lies at 1080 - kStripPeek, and the rest of its height hangs below the
    // screen.
    m_navigationTarget = QRect(m_screenRect.x(), m_screenRect.bottom() + 1 - kStripPeek, m_screenRect.width(), height);
    strip->setGeometry(m_navigationTarget);
    m_navigation->tile();
    strip->setIsShowing(false);
}

void KMPresentationController::setDocument(KMAbstractDocument* document)
{
    KMAbstractWindowController::setDocument(document);
    if (!document)
        return;
    const QList<KMModel*> canvases = documentCanvases();
    // The first canvas is only a default: a view that already has a canvas keeps it when the
    // document is set again.
    if (m_presentationView && !canvases.isEmpty() && !m_presentationView->graphModel())
        m_presentationView->setGraphModel(canvases.first());
    m_navigation->displayModels(canvases);
}

MorvaneView* KMPresentationController::morvaneView() const { return m_presentationView; }

UndoManager* KMPresentationController::undoManager() const { return document() ? document()->undoManager() : nullptr; }

// Collects the canvases afresh on each call, in document order, so an index is good only until the
// document changes. The pointers are bare and own nothing; the document's references keep the
// canvases alive.
QList<KMModel*> KMPresentationController::documentCanvases() const
{
    QList<KMModel*> canvases;
    if (KMAbstractDocument* shown = document())
        for (const Ref<KMModel>& canvas : shown->models())
            canvases.append(canvas.get());
    return canvases;
}

void KMPresentationController::setOnTop(bool onTop)
{
    for (QWidget* top : {static_cast<QWidget*>(window()), static_cast<QWidget*>(m_navigation->window())}) {
        // Skipping a created window that already has the wanted flag spares it a needless trip off
        // screen and back.
        if (top->testAttribute(Qt::WA_WState_Created) && top->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
            continue;
        const bool visible = top->isVisible();
        top->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        // Changing a window's flags takes it off screen.
        if (visible)
            top->show();
    }
}

void KMPresentationController::showPresentationWithModel(KMModel* model)
{
    Window* shown = window();
    m_presentationView->setGraphModel(model);
    // Done before the windows are first shown, so the flag change need not hide and show them
    // again.
    setOnTop(true);
    KMPresentationNavigationWindow* strip = m_navigation->window();
    strip->show();
    // On the main display the window goes truly full screen; elsewhere it is an ordinary window
    // that already has the screen's geometry from windowDidLoad().
    if (m_isMainDisplay)
        shown->showFullScreen();
    else
        shown->show();
    shown->raise();
    shown->activateWindow();
    m_presentationView->setFocus(Qt::OtherFocusReason);
    m_navigation->updateMatrixSelection();

    auto* fade = new QPropertyAnimation(shown, "windowOpacity", this);
    fade->setDuration(kFadeDuration);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::InQuad);
    connect(fade, &QPropertyAnimation::finished, this, [this] { animationDidEnd(); });
    // The animation deletes itself once it stops. The pointer is held so the destructor can stop a
    // fade still running, and animationDidEnd() clears it.
    m_viewAnimation = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void KMPresentationController::animationDidEnd()
{
    m_navigation->window()->setWindowOpacity(1.0);
    m_viewAnimation = nullptr;
}

// Ends the presentation, despite its name: the command that carries this action is titled End
// Presentation while this controller validates it. Repeats from a held key are ignored, so only a
// fresh press counts.
void KMPresentationController::showPresentation()
{
    if (ResponderChain::currentEventIsRepeatedKey())
        return;
    hidePresentation();
}

// close() and windowWillClose() call this without looking at m_ended, so each step has to bear
// being run more than once. The flag is set first, so that a change of application state during
// the teardown finds the presentation already over.
void KMPresentationController::endPresenting()
{
    m_ended = true;
    if (m_presentationView)
        m_presentationView->killHideCursorTimer();
    if (m_navigationAnimation)
        m_navigationAnimation->stop();
    m_navigation->window()->close();
}

void KMPresentationController::hidePresentation()
{
    // Once ended, a second request must not close the window again.
    if (m_ended)
        return;
    endPresenting();
    // window() is asked only when a window is loaded, since asking can create one.
    if (Window* shown = isWindowLoaded() ? window() : nullptr)
        shown->close();
}

void KMPresentationController::close()
{
    endPresenting();
    KMAbstractWindowController::close();
}

void KMPresentationController::windowWillClose()
{
    endPresenting();
    KMAbstractWindowController::windowWillClose();
}

bool KMPresentationController::respondsToAction(const QString& action) const
{
    // Has to name the same action that performAction() handles itself; both leave the others to
    // the base class.
    return action == kShowPresentationAction || KMAbstractWindowController::respondsToAction(action);
}

bool KMPresentationController::performAction(const QString& action, QObject* sender)
{
    if (action == kShowPresentationAction) {
        showPresentation();
        return true;
    }
    return KMAbstractWindowController::performAction(action, sender);
}

bool KMPresentationController::validateMenuItem(MenuItem& item)
{
    if (item.action() == kShowPresentationAction)
        item.setTitle(KMLocalizedString(QStringLiteral("End Presentation")));
    // Every item is enabled here without consulting the base class.
    return true;
}

// ---- Click actions ------------------------------------------------------------------------------

void KMPresentationController::performJump(DocumentJump* jump)
{
    if (!jump)
        return;
    switch (jump->type()) {
    // Previous and next are left to the view, so these jumps page just as prevCanvas() and
    // nextCanvas() do.
    case DocumentJump::PreviousModel:
        m_presentationView->showPreviousPage();
        return;
    case DocumentJump::NextModel:
        m_presentationView->showNextPage();
        return;
    default:
        break;
    }
    // A graphic, a point or a rectangle on a canvas: the presentation shows that canvas whole.
    const qsizetype index = documentCanvases().indexOf(jump->model());
    // The index is -1 when the jump's canvas is not in this document, and the jump then does
    // nothing.
    if (index >= 0)
        moveToCanvas(index);
}

void KMPresentationController::displayError(const QVariantMap& error)
{
    showScriptError(error, KMLocalizedString(QStringLiteral("Script Error")));
}

// ---- The strip ----------------------------------------------------------------------------------

void KMPresentationController::refreshNavigation()
{
    // Notifications can arrive before a document is set, and there is nothing to compare the
    // view's canvas with until then.
    KMAbstractDocument* shown = document();
    if (!shown || !m_presentationView)
        return;
    const QList<KMModel*> canvases = documentCanvases();
    if (!canvases.contains(m_presentationView->graphModel())) {
        // The canvas went: the presentation shows what another window of the document shows.
        KMModel* replacement = nullptr;
        const QList<KMAbstractWindowController*>& controllers = shown->windowControllers();
        // Goes from the last controller to the first and stops at the first one whose current
        // canvas is still in the document.
        for (auto it = controllers.crbegin(); it != controllers.crend() && !replacement; ++it)
            if (auto* other = qobject_cast<MorvaneWindowController*>(*it))
                replacement = canvases.contains(other->currentModel()) ? other->currentModel() : nullptr;
        if (!replacement && !canvases.isEmpty())
            replacement = canvases.first();
        // Null reaches the view when the document has no canvases left.
        m_presentationView->setGraphModel(replacement);
    }
    m_navigation->displayModels(canvases);
}

void KMPresentationController::canvasIconChanged(const Notification& notification)
{
    const QList<KMModel*> canvases = documentCanvases();
    // The sender is looked up among this document's canvases, and its position there is the index
    // of the cell to update. A sender from elsewhere matches nothing and changes nothing.
    for (qsizetype index = 0; index < canvases.size(); ++index)
        if (canvases.at(index) == notification.sender) {
            m_navigation->updateCell(index, canvases.at(index)->variableIconImage(int(KMPresentationCanvasCell::kIconSide)));
            return;
        }
}

void KMPresentationController::updateMouseLocation(const Event& event)
{
    if (!m_presentationView)
        return;
    // The strip's target is in global coordinates, so the pointer has to be as well.
    const QPointF global = m_presentationView->mapToGlobal(event.locationInView);
    KMPresentationNavigationWindow* strip = m_navigation->window();
    // Once up, the strip stays while the pointer is a little above it.
    const qreal threshold = m_navigationTarget.top() - (strip->isShowing() ? kStripPeek : 0);
    // The test uses the strip's target, not its position in mid-slide, so a running animation
    // doesn't sway it. With a screen 1080 high and a strip 100 high, a parked strip comes up at y
    // 1080 - kStripPeek, and a raised one stays until the pointer is above 980 - kStripPeek.
    if (global.y() >= threshold)
        displayControls();
    else
        hideControls();
}

void KMPresentationController::slideNavigation(const QRect& frame)
{
    m_navigationTarget = frame;
    KMPresentationNavigationWindow* strip = m_navigation->window();
    // Two animations driving the same geometry would fight, so the earlier slide stops first.
    if (m_navigationAnimation)
        m_navigationAnimation->stop();
    // No start value is set, so the slide begins wherever the strip is now; one reversed halfway
    // turns back without a jump.
    auto* slide = new QPropertyAnimation(strip, "geometry", this);
    slide->setDuration(kStripSlideDuration);
    slide->setEndValue(frame);
    m_navigationAnimation = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void KMPresentationController::displayControls()
{
    KMPresentationNavigationWindow* strip = m_navigation->window();
    // Pointer moves call this repeatedly; without the check each would restart the slide.
    if (strip->isShowing())
        return;
    strip->show();
    strip->raise();
    const QRect frame = window()->geometry();
    const int height = m_navigation->windowHeight();
    slideNavigation(QRect(frame.x(), frame.bottom() + 1 - height, frame.width(), height));
    // Set as the slide starts, not when it finishes, so the next pointer move already sees the new
    // state.
    strip->setIsShowing(true);
}

void KMPresentationController::hideControls()
{
    KMPresentationNavigationWindow* strip = m_navigation->window();
    if (!strip->isShowing())
        return;
    const QRect frame = window()->geometry();
    slideNavigation(QRect(frame.x(), frame.bottom() + 1 - kStripPeek, frame.width(), m_navigation->windowHeight()));
    strip->setIsShowing(false);
    // The strip is not hidden, only lowered to its peek; raising the main window puts it above the
    // strip.
    window()->raise();
}

void KMPresentationController::updateNavigationSelection() { m_navigation->updateMatrixSelection(); }

// ---- Paging -------------------------------------------------------------------------------------

qsizetype KMPresentationController::currentModelIndex() const
{
    // Gives -1 when there is no view or its canvas is not in the document.
    return m_presentationView ? documentCanvases().indexOf(m_presentationView->graphModel()) : -1;
}

// Like nextCanvas() and moveToCanvas(), relies on the view made in windowDidLoad() and leaves the
// ends of the page range to it.
void KMPresentationController::prevCanvas() { m_presentationView->showPreviousPage(); }

void KMPresentationController::nextCanvas() { m_presentationView->showNextPage(); }

void KMPresentationController::moveToCanvas(qsizetype index) { m_presentationView->showPageAtIndex(index); }

// ---- Activation and screens ---------------------------------------------------------------------

void KMPresentationController::applicationWillBecomeActive()
{
    if (m_ended)
        return;
    // Restores the level that applicationWillResignActive() lowered for a presentation off the
    // main display.
    setOnTop(true);
    // The visibility check keeps a presentation that has not been shown yet from appearing just
    // because the application became active.
    if (m_isMainDisplay && !window()->isFullScreen() && window()->isVisible())
        window()->showFullScreen();
}

void KMPresentationController::applicationWillResignActive()
{
    if (m_ended)
        return;
    // On the main screen the presentation would hide what the user went to: it ends. Elsewhere
    // it stays, at the level of ordinary windows.
    if (m_isMainDisplay) {
        hidePresentation();
        return;
    }
    setOnTop(false);
}

void KMPresentationController::screenParametersDidChange()
{
    if (m_ended || !isWindowLoaded())
        return;
    // The choice is made anew, and m_isMainDisplay with it: after a second screen is unplugged the
    // one left counts as main, so leaving the application then ends the presentation.
    QScreen* screen = presentationScreen(&m_isMainDisplay);
    if (!screen)
        return;
    m_screenRect = screen->geometry();
    window()->setGeometry(m_screenRect);
    m_presentationView->resize(m_screenRect.size());
    m_presentationView->updateSize();
    KMPresentationNavigationWindow* strip = m_navigation->window();
    const int height = m_navigation->windowHeight();
    // The strip keeps its state across the change: a raised one sits fully on the new screen, a
    // parked one shows just its peek.
    const int top = strip->isShowing() ? m_screenRect.bottom() + 1 - height : m_screenRect.bottom() + 1 - kStripPeek;
    m_navigationTarget = QRect(m_screenRect.x(), top, m_screenRect.width(), height);
    strip->setGeometry(m_navigationTarget);
    // The strip's width may have changed, so its contents are laid out again once the new geometry
    // is set.
    m_navigation->tile();
}
