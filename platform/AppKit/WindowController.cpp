/*
 * Builds a window the first time window() is asked for it, then shows, hides and titles it. The
 * controller owns the window, which holds a plain pointer back.
 */
#include "AppKit/WindowController.h"

#include "AppKit/Window.h"

#include <QApplication>
#include <QScreen>

namespace WindowControllerDetail {

constexpr int kCascadeStep = 22;           // pixels, down and right of the previous window
constexpr QSize kInitialWindowSize(900, 680); // pixels, before a saved frame is applied

// The step counter is shared by all controllers: offsets run 0, 22, up to 198, and the eleventh
// window starts again at 0.
QPoint cascadedPosition()
{
    static int step = 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const int offset = (step++ % 10) * kCascadeStep;
    return available.topLeft() + QPoint(40 + offset, 40 + offset);
}

} // namespace WindowControllerDetail

WindowController::WindowController() = default;

WindowController::~WindowController()
{
    // Detaching comes before hiding, so events the window gets from here on cannot call into a
    // controller being destroyed.
    if (m_window) {
        m_window->detachController();
        m_window->hide();
    }
}

Window* WindowController::window()
{
    // While loading, a call from windowWillLoad gets null instead of starting a second load;
    // windowDidLoad already gets the window.
    if (!m_window && !m_loading && mayLoadWindow())
        loadWindow();
    return m_window.get();
}

void WindowController::loadWindow()
{
    m_loading = true;
    windowWillLoad();
    m_window = makeWindow();
    m_window->resize(WindowControllerDetail::kInitialWindowSize);
    if (shouldCascadeWindows())
        m_window->move(WindowControllerDetail::cascadedPosition());
    windowDidLoad();
    m_loading = false;
    synchronizeWindowTitleWithDocumentName();
    emit windowLoaded();
}

std::unique_ptr<Window> WindowController::makeWindow() { return std::make_unique<Window>(this); }

void WindowController::showWindow()
{
    Window* shownWindow = window();
    if (!shownWindow)
        return;
    shownWindow->show();
    shownWindow->raise();
    shownWindow->activateWindow();
}

void WindowController::close()
{
    // Hiding sends no close event, so windowShouldClose is not asked.
    if (m_window)
        m_window->hide();
}

void WindowController::synchronizeWindowTitleWithDocumentName()
{
    if (!m_window)
        return;
    // "[*]" is where Qt shows the unsaved-changes marker.
    m_window->setWindowTitle(windowTitleForDocumentDisplayName(documentDisplayName()) + QStringLiteral("[*]"));
    m_window->setWindowModified(isDocumentEdited());
}
