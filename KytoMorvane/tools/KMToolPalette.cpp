/*
 * Runs the tool palette: a frameless panel of tool buttons that floats over the documents or docks
 * to an edge of the main document window. mainWindowChanged is the hub: changes of application
 * state, focus, preferences and window size lead there, and it attaches, places, shows or hides
 * the panel by the stored defaults. A drag starts in the border view, which moves or resizes the
 * panel while the palette stores the docking that results. Two flags keep these paths apart:
 * m_placing marks geometry set by the palette itself, and a running drag holds mainWindowChanged
 * off.
 */
#include "tools/KMToolPalette.h"

#include "tools/KMModeController.h"
#include "tools/KMModeControllerHost.h"
#include "tools/KMToolNotifications.h"
#include "tools/KMToolPaletteGeometry.h"
#include "tools/KMToolPaletteWindowDelegate.h"
#include "tools/StickyMatrix.h"

#include "AppKit/QtEventSource.h"
#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ToolPaletteKeys {
const QString ToolsHidden = QStringLiteral("Tools Hidden");
const QString ToolsDocked = QStringLiteral("Tools Docked");
const QString ToolsDockedEdge = QStringLiteral("Tools Docked Edge");
const QString ToolsDockedOffset = QStringLiteral("Tools Docked Offset");
const QString EditableFrame = QStringLiteral("NSWindow Frame Tool Palette Undocked Frame");
const QString ReadOnlyFrame = QStringLiteral("NSWindow Frame ReadOnly Palette Undocked Frame");
} // namespace ToolPaletteKeys

namespace KMToolPaletteDetail {

KMToolPalette*& shared()
{
    static KMToolPalette* palette = nullptr;
    return palette;
}

KFPreferenceWrapper& prefs()
{
    return toolPreferences();
}

// The geometry works in coordinates growing upwards, the window system's grow downwards: the
// flip is its own inverse and keeps every distance, so docking decisions are the same.
QRectF flipped(const QRectF& rect)
{
    // For example, y 100 with height 50 gives -150; flipping again gives 150 - 50, the 100 it
    // began with.
    return QRectF(rect.x(), -rect.y() - rect.height(), rect.width(), rect.height());
}

// A saved frame string "x y width height …"; none when it lacks those fields, they are not
// numbers, or the size is not positive.
std::optional<QRectF> savedFrame(const QString& text)
{
    // saveDetachedFrame writes eight fields, the last four for the screen; the first four are read
    // here and the rest ignored.
    const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 4)
        return std::nullopt;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = fields[i].toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

// None means floating: an edge and offset left from an earlier docking count for nothing while the
// docked flag is off.
std::optional<KMToolPaletteGeometry::Docking> storedDocking()
{
    if (!prefs().boolForKey(ToolPaletteKeys::ToolsDocked))
        return std::nullopt;
    const qint64 edge = prefs().integerForKey(ToolPaletteKeys::ToolsDockedEdge);
    KMToolPaletteGeometry::Docking docking;
    // The cast is made just for 0 to 3; a stored 7 or -1 falls back to Left.
    docking.edge = edge >= 0 && edge <= 3 ? KMToolPaletteGeometry::Edge(edge) : KMToolPaletteGeometry::Left;
    docking.offset = qreal(prefs().floatForKey(ToolPaletteKeys::ToolsDockedOffset));
    return docking;
}

constexpr qreal kResizeCorner = 14;
constexpr qreal kResizeCornerInset = 12;
constexpr qreal kSmallestPanel = 14;
const QPoint kInitialOrigin(300, 300);

} // namespace KMToolPaletteDetail


// ---- KMToolPanel ---------------------------------------------------------------------------

KMToolPanel::KMToolPanel(KMToolPalette* palette)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_palette(palette)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("KMToolPanel"));
    setWindowTitle(QStringLiteral("Tools"));
    setMouseTracking(true);
}

void KMToolPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    m_palette->saveDetachedFrame();
}

void KMToolPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view under the buttons keeps filling the panel.
    if (auto* border = findChild<KMPaletteTitleButton*>(QString(), Qt::FindDirectChildrenOnly))
        border->setGeometry(rect());
    m_palette->saveDetachedFrame();
}

// ---- KMPaletteTitleButton ------------------------------------------------------------------

KMPaletteTitleButton::KMPaletteTitleButton(KMToolPalette* palette, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
{
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("KMPaletteTitleButton"));
}

QRectF KMPaletteTitleButton::resizeCorner() const
{
    // For a view 100 by 200 the square starts at (88, 186) and is 14 wide, so it runs 2 past the
    // right edge and ends at the bottom one.
    return QRectF(width() - KMToolPaletteDetail::kResizeCornerInset, height() - KMToolPaletteDetail::kResizeCorner, KMToolPaletteDetail::kResizeCorner, KMToolPaletteDetail::kResizeCorner);
}

void KMPaletteTitleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // The grip: three diagonal strokes in the bottom-right corner.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().mid().color(), 1));
    const QRectF corner = resizeCorner();
    for (int i = 1; i <= 3; ++i) {
        const qreal d = i * 3.5;
        painter.drawLine(QPointF(corner.right() - d, corner.bottom() - 1), QPointF(corner.right() - 1, corner.bottom() - d));
    }
}

void KMPaletteTitleButton::mousePressEvent(QMouseEvent* event)
{
    // A press during a drag must not start a second loop inside the first; like presses of other
    // buttons it gets the default handling.
    if (event->button() != Qt::LeftButton || m_isDragging) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The loop reads the pointer through an event source of its own while the button is held.
    const bool scripted = std::exchange(m_pointerFromWindowSystem, true);
    QtEventSource::runMouseDown(this, event, m_eventSource, [this](const Event& press) { mouseDownEvent(press); });
    m_pointerFromWindowSystem = scripted;
    event->accept();
}

// Runs a loop of its own that pulls drag and release events from m_eventSource until the button is
// up or no event comes. Each step computes from the frame and pointer at the press, not from the
// step before, so rounding and snapping do not add up.
void KMPaletteTitleButton::mouseDownEvent(const Event& press)
{
    EventSource* source = m_eventSource;
    if (!source || m_isDragging)
        return;
    // Fetching an event can run other code that deletes this view; the pointer then turns null and
    // the loop leaves without touching a member.
    QPointer<KMPaletteTitleButton> self(this);
    QWidget* panel = window();
    // Set before appWillResign, which would otherwise be free to hide a floating panel.
    m_isDragging = true;
    if (m_palette->parentWindow()) {
        // A docked panel leaves its window for the drag and comes to the front.
        m_palette->appWillResign();
        panel->raise();
    }
    // The panel moves under the pointer, so the drag is measured on the screen.
    const QPointF pressScreen = panel->mapToGlobal(press.locationInWindow);
    const QRect frameAtPress = panel->geometry();
    const bool resizing = resizeCorner().contains(press.locationInView);
    for (;;) {
        const std::optional<Event> event = source->nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp);
        if (!self)
            return;
        if (!event || event->type == EventType::LeftMouseUp)
            break;
        // The window system reports where the pointer is on the screen; an event's place in the
        // panel is relative to where the panel stood when the event was made, which lags behind
        // the panel's moves while events queue up.
        const QPointF screen = m_pointerFromWindowSystem ? QPointF(QCursor::pos()) : panel->mapToGlobal(event->locationInWindow);
        const QPointF delta = screen - pressScreen;
        if (resizing) {
            // The pointer keeps its distances to the right and bottom edges as at the press; the
            // top edge stays.
            const QSizeF wanted(std::max(KMToolPaletteDetail::kSmallestPanel, frameAtPress.width() + delta.x()),
                                std::max(KMToolPaletteDetail::kSmallestPanel, frameAtPress.height() + delta.y()));
            // From a 60 by 200 panel, a pointer moved by (20, -300) asks for 80 by 14, the lower
            // limit. The answer is the size of the grid chosen for that, and the panel takes it
            // instead of the size asked for.
            const QSizeF size = m_palette->windowWillResize(wanted);
            panel->setGeometry(QRect(frameAtPress.topLeft(), QSize(qRound(size.width()), qRound(size.height()))));
        } else {
            panel->move(frameAtPress.topLeft() + delta.toPoint());
            // May snap the panel to a window edge at once. The next step starts again from the
            // frame at the press, so pulling on can free it.
            m_palette->adjustDetachedFrame();
        }
    }
    // Cleared first, because adjustFrame ends in mainWindowChanged, which returns at once during a
    // drag.
    m_isDragging = false;
    m_palette->adjustFrame();
}

// ---- KMToolPalette -------------------------------------------------------------------------

KMToolPalette::KMToolPalette(MainWindowSource source, KMToolManager* manager)
    : m_source(std::move(source))
    , m_modeController(std::make_unique<KMModeController>(nullptr, manager))
{
    // The palette's buttons are rebuilt before this observer runs (the controller observes
    // first): the panel then takes the new grid's size.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, ActiveToolPreferencesDidChangeNotification, nullptr, [this](const Notification&) {
        if (m_toolWindow)
            resizeMatrixToFitWindowSize(m_toolWindow->size());
        resetWindowSize();
    });
    center.addObserver(this, ToolPreferencesDidChangeNotification, nullptr, [this](const Notification&) { mainWindowChanged(); });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Any state but active counts as resigning, hidden and suspended included.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                appDidBecomeActive();
            else
                appWillResign();
        });
        connect(application, &QGuiApplication::focusWindowChanged, this, [this](QWindow*) { mainWindowChanged(); });
    }
    mainWindowChanged();
}

KMToolPalette::~KMToolPalette()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // Another palette may have been made the shared one since; its pointer must stay.
    if (KMToolPaletteDetail::shared() == this)
        KMToolPaletteDetail::shared() = nullptr;
    if (m_parent)
        m_parent->removeEventFilter(this);
    // The buttons belong to the mode controller, not to the panel.
    if (StickyMatrix* matrix = m_modeController->matrixView())
        matrix->setParent(nullptr);
    // By now the matrix has no parent, so it is not deleted along with the panel's children.
    m_toolWindow.reset();
}

KMToolPalette* KMToolPalette::sharedPalette()
{
    return KMToolPaletteDetail::shared();
}

void KMToolPalette::setSharedPalette(KMToolPalette* palette)
{
    KMToolPaletteDetail::shared() = palette;
}

// While the shared palette is on screen its controller serves in place of the caller's; otherwise
// own comes back, null included.
KMModeController* KMToolPalette::servingModeController(KMModeController* own)
{
    KMToolPalette* palette = KMToolPaletteDetail::shared();
    return palette && palette->isVisible() ? &palette->modeController() : own;
}

KMToolPanel* KMToolPalette::toolWindow()
{
    if (!m_toolWindow)
        loadInterface();
    return m_toolWindow.get();
}

bool KMToolPalette::isVisible() const
{
    return m_toolWindow && m_toolWindow->isVisible();
}

// Detaching comes first so that the parent's moves stop reaching a hidden panel. The preference is
// written even without a panel, and keeps the tools hidden until showTools or forceShowTools
// clears it.
void KMToolPalette::hideTools()
{
    if (m_toolWindow) {
        detachFromParent();
        m_toolWindow->hide();
    }
    KMToolPaletteDetail::prefs().setBool(true, ToolPaletteKeys::ToolsHidden);
}

void KMToolPalette::showTools()
{
    KMToolPaletteDetail::prefs().setBool(false, ToolPaletteKeys::ToolsHidden);
    mainWindowChanged();
}

void KMToolPalette::forceShowTools()
{
    KMToolPaletteDetail::prefs().setBool(false, ToolPaletteKeys::ToolsHidden);
    // mainWindowChanged stops before its show step when there is no window, so the panel is made
    // floating and shown here.
    if (!mainDocumentWindow().window) {
        KMToolPaletteDetail::prefs().setBool(false, ToolPaletteKeys::ToolsDocked);
        toolWindow()->show();
        m_toolWindow->raise();
    }
    mainWindowChanged();
}

void KMToolPalette::appWillResign()
{
    if (!isVisible())
        return;
    detachFromParent();
    // Unlike hideTools this leaves the preference alone; m_steppedAside records that the panel is
    // to come back. A panel being dragged stays in view.
    if (hidesOnDeactivate() && !(m_borderView && m_borderView->isDragging())) {
        m_steppedAside = true;
        m_toolWindow->hide();
    }
}

void KMToolPalette::appDidBecomeActive()
{
    // Without a document window the panel has no window to follow: it comes back where it was.
    if (std::exchange(m_steppedAside, false) && m_toolWindow
        && !KMToolPaletteDetail::prefs().boolForKey(ToolPaletteKeys::ToolsHidden) && !mainDocumentWindow().window)
        m_toolWindow->show();
    // m_steppedAside is cleared by now; while set, it would keep this call from showing the panel.
    mainWindowChanged();
}

bool KMToolPalette::hidesOnDeactivate() const
{
    return !KMToolPaletteDetail::prefs().boolForKey(ToolPaletteKeys::ToolsDocked);
}

void KMToolPalette::setFloating(bool floating)
{
    if (!m_toolWindow)
        return;
    // The window system keeps a floating panel over the document windows. Before the panel has a
    // window of its own that is the widget's hint; after, it is changed on that window in place
    // (through the widget the panel's window would be made anew, and shown again).
    QWindow* handle = m_toolWindow->windowHandle();
    if (!handle) {
        m_toolWindow->setWindowFlag(Qt::WindowStaysOnTopHint, floating);
        return;
    }
    if (handle->flags().testFlag(Qt::WindowStaysOnTopHint) != floating)
        handle->setFlag(Qt::WindowStaysOnTopHint, floating);
}

void KMToolPalette::orderBelow(QWidget* window)
{
    // Top-level windows have no "just below" of their own: the panel comes up, then the window
    // over it.
    m_toolWindow->raise();
    window->raise();
}

KMToolPalette::MainWindow KMToolPalette::mainDocumentWindow() const
{
    return m_source ? m_source() : MainWindow{};
}

void KMToolPalette::detachFromParent()
{
    if (m_parent)
        m_parent->removeEventFilter(this);
    m_parent = nullptr;
}

void KMToolPalette::attachTo(QWidget* window)
{
    detachFromParent();
    m_parent = window;
    window->installEventFilter(this);
}

// Ignores events while m_placing is set, because mainWindowChanged itself moves and resizes the
// window to make room and would be entered again from here. The event is not consumed.
bool KMToolPalette::eventFilter(QObject* watched, QEvent* event)
{
    // A docked panel follows its window: moving it carries the panel along, resizing re-places it.
    if (watched == m_parent && m_toolWindow && !m_placing) {
        if (event->type() == QEvent::Move)
            placePanel(frameWithParentWindow(m_parent));
        else if (event->type() == QEvent::Resize)
            mainWindowChanged(m_parent);
    }
    return QObject::eventFilter(watched, event);
}

void KMToolPalette::placePanel(const QRect& frame)
{
    // setGeometry can bring move and resize events at once; the flag keeps saveDetachedFrame from
    // storing them as the user's choice. It is false on return whatever it was before, so it does
    // not nest.
    m_placing = true;
    m_toolWindow->setGeometry(frame);
    m_placing = false;
}

// The order matters: float or attach, hand over the controller, rebuild the buttons, place the
// panel, make room on the screen, then show. resized is the attached window when its new size is
// the reason for the call; a resize of another window is ignored.
void KMToolPalette::mainWindowChanged(QWidget* resized)
{
    // The drag owns the panel's geometry; adjustFrame calls back here once it ends.
    if (m_borderView && m_borderView->isDragging())
        return;
    if (KMToolPaletteDetail::prefs().boolForKey(ToolPaletteKeys::ToolsHidden)) {
        if (isVisible())
            hideTools();
        return;
    }
    QWidget* parent = m_parent;
    if (resized && resized != parent)
        return;

    MainWindow main = mainDocumentWindow();
    // A minimized window counts as none, so a docked panel still attached to it is detached and
    // hidden.
    if (main.window && main.window->isMinimized())
        main = MainWindow{};
    // A window that refuses the palette (the full-screen presentation) leaves it as it is.
    if (auto* delegate = dynamic_cast<KMToolPaletteWindowDelegate*>(main.controller); delegate && !delegate->shouldHaveToolPalette())
        return;

    KMToolPanel* panel = toolWindow();
    const bool docked = KMToolPaletteDetail::prefs().boolForKey(ToolPaletteKeys::ToolsDocked);
    setFloating(!docked);
    if (!docked) {
        // Floating: it keeps above the document windows while the program is in use.
        detachFromParent();
        if (main.window)
            panel->raise();
    } else if (main.window != parent) {
        // Reached when the docked panel's window is a different one; with the same window neither
        // the event filter nor the stacking is touched.
        if (main.window) {
            attachTo(main.window);
            orderBelow(main.window);
        } else {
            detachFromParent();
            panel->hide();
        }
    }

    // Read before setController replaces it: the rebuild below depends on there having been none.
    KMModeControllerHost* previous = m_modeController->controller();
    m_modeController->setController(main.controller);
    if (!main.window)
        return;

    // Without a window only the creation tools were offered: the buttons are rebuilt for one.
    if (!previous && main.controller && main.controller->isDocumentReadOnly() == m_readOnlyWindow) {
        // Done here when the read-only state is unchanged; otherwise checkForReadOnlyChange
        // rebuilds the buttons, and they need not be built twice.
        m_modeController->createStickyMatrix();
        resizeMatrixToFitWindowSize(panel->size());
    }
    // Comes before placing, since other buttons can change the grid and with it the panel's size.
    checkForReadOnlyChange();
    placePanel(frameWithParentWindow(main.window));
    adjustCloseButton();

    if (docked) {
        // A palette above the window's top would leave the screen: the window moves down (and
        // shrinks when both no longer fit).
        QScreen* screen = main.window->screen();
        if (screen) {
            const QRect visible = screen->availableGeometry();
            const QRect panelFrame = panel->geometry();
            // Positive when the panel sticks out above: a visible top of 25 and a panel top of -5
            // give 30.
            const int d = visible.top() - panelFrame.top();
            if (d > 0) {
                m_placing = true;
                const QRect frame = main.window->frameGeometry();
                if (frame.height() + panelFrame.height() > visible.height()) {
                    // The window keeps its bottom edge and takes what height is left.
                    const int height = visible.height() - panelFrame.height();
                    // With 800 visible, a window of 780 and a panel of 60, 740 is left, so the
                    // window's top moves down 40. move takes the frame's position but resize the
                    // size without the frame, so a chrome of 30 makes that 710.
                    const int chrome = frame.height() - main.window->height();
                    main.window->move(frame.x(), frame.y() + frame.height() - height);
                    main.window->resize(main.window->width(), std::max(1, height - chrome));
                } else {
                    main.window->move(frame.x(), frame.y() + d);
                }
                m_placing = false;
                // The event filter ignored the window's moves while the flag was set, so the panel
                // is placed again here.
                placePanel(frameWithParentWindow(main.window));
            }
        }
    }
    // A floating panel that stepped aside while the program is inactive comes back with it.
    if (!panel->isVisible() && !m_steppedAside) {
        panel->show();
        panel->raise();
    }
}

void KMToolPalette::checkForReadOnlyChange()
{
    KMModeControllerHost* host = m_modeController->controller();
    const bool readOnly = host && host->isDocumentReadOnly();
    if (readOnly == m_readOnlyWindow)
        return;
    // Has to change before frameKey is asked below, which picks the key by it.
    m_readOnlyWindow = readOnly;
    // The buttons offered change with the kind of document.
    m_modeController->createStickyMatrix();
    const QString saved = KMToolPaletteDetail::prefs().userDefaults().objectForKey(frameKey()).toString();
    const std::optional<QRectF> savedRect = KMToolPaletteDetail::savedFrame(saved);
    if (savedRect)
        resizeMatrixToFitWindowSize(savedRect->size());
    else if (m_toolWindow)
        resizeMatrixToFitWindowSize(m_toolWindow->size());
    // Each kind of document keeps the palette's own undocked frame.
    if (m_toolWindow && !KMToolPaletteDetail::storedDocking()) {
        // The place comes from the saved frame, the size from the refitted grid.
        if (savedRect)
            placePanel(QRect(savedRect->topLeft().toPoint(), sizeForToolMatrix().toSize()));
    }
}

// Picks a column count for the size and lays the cells out again. sizeForToolMatrix reads the
// matrix as this leaves it, so fit first and ask for the size afterwards.
void KMToolPalette::resizeMatrixToFitWindowSize(QSizeF size)
{
    StickyMatrix* matrix = m_modeController->matrixView();
    const KMToolPaletteGeometry::Grid grid = KMToolPaletteGeometry::gridForPanelSize(matrix->cellCount(), matrix->cellSize(), size);
    matrix->setColumns(grid.columns);
    matrix->sizeToCells();
    const QPointF origin = KMToolPaletteGeometry::gridOrigin(grid);
    matrix->move(origin.toPoint());
}

QSizeF KMToolPalette::sizeForToolMatrix() const
{
    const StickyMatrix* matrix = m_modeController->matrixView();
    const KMToolPaletteGeometry::Grid grid{matrix->rows(), matrix->columns()};
    // The panel has no title bar or border: its frame is its content.
    return KMToolPaletteGeometry::contentSizeForGrid(grid, matrix->matrixSize());
}

// Flips the frames into upward coordinates, lets placement choose, and flips the answer back.
// Before a panel exists kInitialOrigin stands in for its place; a null parent passes no parent
// frame.
QRect KMToolPalette::frameWithParentWindow(QWidget* parent) const
{
    const QSizeF size = sizeForToolMatrix();
    const QRectF panel = m_toolWindow ? QRectF(m_toolWindow->geometry()) : QRectF(KMToolPaletteDetail::kInitialOrigin, size);
    std::optional<QRectF> parentFrame;
    if (parent)
        parentFrame = KMToolPaletteDetail::flipped(QRectF(parent->frameGeometry()));
    const QRectF frame = KMToolPaletteDetail::flipped(KMToolPaletteGeometry::placement(KMToolPaletteDetail::flipped(panel), size, parentFrame, KMToolPaletteDetail::storedDocking()));
    return QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
}

void KMToolPalette::adjustCloseButton()
{
    if (m_closeButton && m_toolWindow)
        m_closeButton->move(m_closeButton->x(), 0);
}

QSizeF KMToolPalette::windowWillResize(QSizeF proposed)
{
    resizeMatrixToFitWindowSize(proposed);
    adjustCloseButton();
    return sizeForToolMatrix();
}

// Derives the docking from where the panel now stands and stores it. With no window or panel, or
// when dockingForPanel finds no edge, the docked flag goes off and edge and offset keep their old
// values.
void KMToolPalette::adjustDefaults()
{
    const MainWindow main = mainDocumentWindow();
    if (!main.window || !m_toolWindow) {
        KMToolPaletteDetail::prefs().setBool(false, ToolPaletteKeys::ToolsDocked);
        return;
    }
    const std::optional<KMToolPaletteGeometry::Docking> docking =
        KMToolPaletteGeometry::dockingForPanel(KMToolPaletteDetail::flipped(QRectF(m_toolWindow->geometry())), KMToolPaletteDetail::flipped(QRectF(main.window->frameGeometry())));
    KMToolPaletteDetail::prefs().setBool(docking.has_value(), ToolPaletteKeys::ToolsDocked);
    if (docking) {
        KMToolPaletteDetail::prefs().setInteger(docking->edge, ToolPaletteKeys::ToolsDockedEdge);
        KMToolPaletteDetail::prefs().setFloat(float(docking->offset), ToolPaletteKeys::ToolsDockedOffset);
    }
}

void KMToolPalette::adjustDetachedFrame()
{
    adjustDefaults();
    const std::optional<KMToolPaletteGeometry::Docking> docking = KMToolPaletteDetail::storedDocking();
    const MainWindow main = mainDocumentWindow();
    if (!docking || !main.window)
        return;
    // Snap to the edge in the geometry's upward coordinates, keeping the panel's size.
    const QRectF t = KMToolPaletteDetail::flipped(QRectF(m_toolWindow->geometry()));
    const QRectF m = KMToolPaletteDetail::flipped(QRectF(main.window->frameGeometry()));
    QPointF origin;
    switch (docking->edge) {
    // Growing upwards, y is the bottom edge and y plus height the top. A window from 100 to 500 on
    // the screen flips to y -500 and top -100; a panel 50 high gets y -100 and flips back to 50,
    // directly above the window. The larger x stops it from starting left of the window.
    case KMToolPaletteGeometry::Top:
        origin = QPointF(std::max(m.x(), t.x()), m.y() + m.height());
        break;
    case KMToolPaletteGeometry::Bottom:
        origin = QPointF(std::max(m.x(), t.x()), m.y() - t.height());
        break;
    // Beside the window, the larger y keeps the panel's bottom from going below the window's.
    case KMToolPaletteGeometry::Right:
        origin = QPointF(m.x() + m.width(), std::max(m.y(), t.y()));
        break;
    case KMToolPaletteGeometry::Left:
        origin = QPointF(m.x() - t.width(), std::max(m.y(), t.y()));
        break;
    }
    const QRectF snapped = KMToolPaletteDetail::flipped(QRectF(origin, t.size()));
    placePanel(QRect(qRound(snapped.x()), qRound(snapped.y()), qRound(snapped.width()), qRound(snapped.height())));
}

// Settles the panel after a drag by the stored docking: either tied to the window again or kept
// within the screen.
void KMToolPalette::adjustFrame()
{
    const MainWindow main = mainDocumentWindow();
    if (main.window && KMToolPaletteDetail::prefs().boolForKey(ToolPaletteKeys::ToolsDocked)) {
        placePanel(frameWithParentWindow(main.window));
        // The buttons are rebuilt for the panel's new shape.
        NotificationCenter::defaultCenter().postNotificationName(ActiveToolPreferencesDidChangeNotification, this);
        // Attached here, so the mainWindowChanged below finds this window already the parent and
        // does not attach or restack again.
        attachTo(main.window);
        setFloating(false);
        orderBelow(main.window);
    } else {
        fitDetachedFrameToScreen();
    }
    mainWindowChanged();
}

void KMToolPalette::fitDetachedFrameToScreen()
{
    if (!m_toolWindow)
        return;
    QScreen* screen = m_toolWindow->screen();
    if (!screen)
        return;
    const QRect visible = screen->availableGeometry();
    QRect frame = frameWithParentWindow(nullptr);
    const QRect before = frame;
    if (frame.left() < visible.left())
        frame.moveLeft(visible.left());
    if (frame.right() > visible.right())
        frame.moveRight(visible.right());
    if (frame.bottom() > visible.bottom())
        frame.moveBottom(visible.bottom());
    // Checked after the bottom so that the top wins: on a screen from 0 to 799, a panel 900 high
    // is first set to end at 799, which puts its top at -100, then brought back to 0.
    if (frame.top() < visible.top())
        frame.moveTop(visible.top());
    // Set directly, not through placePanel, so that saveDetachedFrame can store the corrected
    // frame.
    if (frame != before || frame != m_toolWindow->geometry())
        m_toolWindow->setGeometry(frame);
}

QString KMToolPalette::frameKey() const
{
    return m_readOnlyWindow ? ToolPaletteKeys::ReadOnlyFrame : ToolPaletteKeys::EditableFrame;
}

// Stores the frame of a visible, floating panel. Placements by the palette itself and hidden,
// attached or docked panels are left out, or they would overwrite the undocked frame the user
// chose.
void KMToolPalette::saveDetachedFrame()
{
    if (m_placing || !m_toolWindow || !m_toolWindow->isVisible() || m_parent || KMToolPaletteDetail::storedDocking())
        return;
    const QRect frame = m_toolWindow->geometry();
    QRect screen;
    if (QScreen* s = m_toolWindow->screen())
        screen = s->availableGeometry();
    KMToolPaletteDetail::prefs().userDefaults().setObject(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                                         .arg(frame.x())
                                         .arg(frame.y())
                                         .arg(frame.width())
                                         .arg(frame.height())
                                         .arg(screen.x())
                                         .arg(screen.y())
                                         .arg(screen.width())
                                         .arg(screen.height()),
                                     frameKey());
}

// Fits the buttons before the panel is made, since without a saved frame the panel's size comes
// from the grid.
void KMToolPalette::loadInterface()
{
    StickyMatrix* matrix = m_modeController->matrixView();
    const QString saved = KMToolPaletteDetail::prefs().userDefaults().objectForKey(ToolPaletteKeys::EditableFrame).toString();
    QSize size;
    const std::optional<QRectF> savedRect = KMToolPaletteDetail::savedFrame(saved);
    if (savedRect) {
        resizeMatrixToFitWindowSize(savedRect->size());
        size = savedRect->size().toSize();
    } else {
        // Here 10 by 100 merely picks the grid; the panel takes the size that grid needs.
        resizeMatrixToFitWindowSize(QSizeF(10, 100));
        size = sizeForToolMatrix().toSize();
    }
    QPoint origin = KMToolPaletteDetail::kInitialOrigin;
    if (savedRect)
        origin = savedRect->topLeft().toPoint();

    m_toolWindow = std::make_unique<KMToolPanel>(this);
    m_placing = true;
    m_toolWindow->setGeometry(QRect(origin, size));
    m_placing = false;
    // Made first, so it lies under the buttons and the close button; the panel's resizeEvent finds
    // it as a direct child.
    m_borderView = new KMPaletteTitleButton(this, m_toolWindow.get());
    m_borderView->setGeometry(m_toolWindow->rect());
    m_toolWindow->setModeController(m_modeController.get());
    matrix->setIsInPalette(true);
    // From here the panel would delete the matrix as its child, so the palette's destructor takes
    // it out again.
    matrix->setParent(m_toolWindow.get());
    matrix->setFocusPolicy(Qt::NoFocus);
    resizeMatrixToFitWindowSize(QSizeF(size));
    // setParent hides a widget, so the matrix has to be shown again; it then appears together with
    // the panel.
    matrix->show();
    matrix->raise();

    m_closeButton = new QToolButton(m_toolWindow.get());
    m_closeButton->setObjectName(QStringLiteral("KMToolPaletteCloseButton"));
    m_closeButton->setText(QStringLiteral("\u00d7"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setToolTip(QStringLiteral("Hide Tools"));
    m_closeButton->setGeometry(0, 0, 13, 13);
    // Goes through hideTools so that the preference is stored and mainWindowChanged does not bring
    // the panel back.
    connect(m_closeButton, &QToolButton::clicked, this, [this] { hideTools(); });
    adjustCloseButton();
}
