/*
 * Drives the stencil browser, one shared window with a source list, stencil tiles and a graphics
 * pane stacked in a split view over a status bar. What is picked in the source list goes through
 * selectStencils to the recents and the tiles; graphics selected in a tile go on to the style tray
 * and the graphics pane. Notifications from documents and the stencil library bring rows and tiles
 * up to date. The source list has two forms, outline (mode 1) and pop-up (mode 0), which swap
 * places in pane 0. The views exist only once window() has loaded them, so entry points call it or
 * check for null first.
 */
#include "stencils/KMResourceController.h"

#include "inspectors/KMStyleBox.h"
#include "inspectors/KMStyleShelfMatrix.h"
#include "inspectors/KMStyleWidgetController.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"
#include "stencils/KMAbstractStencilView.h"
#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMMultipleStencilGraphicView.h"
#include "stencils/KMResourceOutlineView.h"
#include "stencils/KMSearchSourceList.h"
#include "stencils/KMStencilImageView.h"
#include "stencils/KMStencilManager.h"
#include "stencils/KMStencilPaletteView.h"
#include "stencils/KMStencilView.h"
#include "stencils/PaletteView.h"
#include "window/KMPaletteEditorWindowController.h"
#include "window/KMThinSplitView.h"

#include "document/KMStencilReference.h"
#include "stencils/KMRemoteStencilReference.h"
#include "graphics/GraphicsDidChangeFilters.h"
#include "document/KMModelNotifications.h"

#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace {

// Returns the pointer itself by reference, so that callers can set, exchange and clear it. Being a
// plain pointer, it does not destroy the browser when the process's statics are torn down.
KMResourceController*& sharedInstance()
{
    static KMResourceController* instance = nullptr;
    return instance;
}

// The library the next shared browser is made over; null means the default manager. It is
// borrowed: replacing it does not delete the old one.
KMStencilManager*& sharedBrowserLibrary()
{
    static KMStencilManager* library = nullptr;
    return library;
}

const QString kWindowFrameKey = QStringLiteral("NSWindow Frame ResourceBrowser");
const QString kSplitViewKey = QStringLiteral("ResourceBrowserSplitView");
const QString kToolbarKey = QStringLiteral("NSToolbar Configuration ResourceBrowser");
const QString kOutlineAutosaveName = QStringLiteral("_ResourceOutlineView");

constexpr int kStatusBarHeight = 32;    // points
constexpr int kInitialWidth = 300;      // points
constexpr int kInitialHeight = 640;     // points
// The panes' own minimum: the browser's rules keep their real limits, and a pane the splitter
// gives no room to is collapsed.
constexpr int kPaneFloor = 1; // points

// The tile area follows the width of what shows it, and the scroll area its height.
class TileScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // Gives the area the viewport's width and at least its height. An area 400 high in a viewport
    // of 600 grows to 600, while one 900 high keeps its 900 and scrolls. The height is not reduced
    // here, so an area that needs less after widening has to shrink itself.
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        if (QWidget* area = widget())
            area->resize(viewport()->width(), std::max(area->height(), viewport()->height()));
    }
};

// The saved frame as the defaults keep it: "x y width height".
QString frameString(const QRect& frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// Reads back what frameString wrote: "100 50 300 640" gives a frame at 100, 50 of 300 by 640. A
// wrong count of parts, a part that is not a whole number, or a side under 100 gives a null
// rectangle, which windowDidLoad takes as no saved frame. Negative positions pass, as a screen
// left of the main one has them.
QRect frameFromString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return {};
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return {};
    }
    // A frame too small to use is no frame.
    if (values[2] < 100 || values[3] < 100)
        return {};
    return QRect(values[0], values[1], values[2], values[3]);
}

} // namespace

// ---- The one browser ----------------------------------------------------------------------------

KMResourceController& KMResourceController::sharedResourceController()
{
    KMResourceController*& instance = sharedInstance();
    if (!instance) {
        KMStencilManager* library = sharedBrowserLibrary();
        // The instance is stored before the presenter is installed, so the presenter's own call to
        // sharedResourceController finds it instead of making a second one.
        instance = new KMResourceController(library ? *library : KMStencilManager::defaultManager());
        // From now on a stencil document shown goes to the browser.
        KMPaletteEditorWindowController::setStencilPresenter([](GraphDocument* stencil) {
            // Looked up at each call rather than captured, because the browser may have been
            // replaced since the presenter was installed.
            KMResourceController& browser = sharedResourceController();
            browser.showWindow();
            browser.showPaletteDocument(stencil);
        });
        KMPaletteEditorWindowController::setStencilWindowCloseObserver(
            [](KMPaletteEditorWindowController* closing) {
                // Closing a stencil window must not bring a browser into being, so the observer
                // asks first. It also stays installed after setSharedStencilManager has deleted
                // the browser.
                if (hasSharedResourceController())
                    sharedResourceController().stencilWindowWillClose(closing);
            });
    }
    return *instance;
}

bool KMResourceController::hasSharedResourceController()
{
    return sharedInstance() != nullptr;
}

void KMResourceController::setSharedStencilManager(KMStencilManager* manager)
{
    // The shared pointer is cleared before close(), so code that runs during the closing finds no
    // shared browser rather than one about to be deleted.
    if (KMResourceController* old = std::exchange(sharedInstance(), nullptr)) {
        old->close();
        delete old;
        // Until the browser is made again, a stencil shown goes to a window of its own rather
        // than making a browser over whatever library is set by then.
        KMPaletteEditorWindowController::setStencilPresenter({});
    }
    // Takes effect when the next shared browser is made; the manager is bound in the constructor
    // and does not change afterwards.
    sharedBrowserLibrary() = manager;
}

void KMResourceController::resetSharedResourceController()
{
    if (KMResourceController* old = std::exchange(sharedInstance(), nullptr)) {
        old->close();
        delete old;
    }
    // The keys go after the old browser is gone, since a visible window writes its frame on each
    // move or resize and could put the key back. The key of the outline's open rows is not in the
    // list, so those are kept.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const QString& key : {kWindowFrameKey, kSplitViewKey, kToolbarKey})
        defaults.removeObject(key);
    sharedResourceController().showWindow();
}

QString KMResourceController::stencilOutlineViewAutosaveNameKey()
{
    return QStringLiteral("NSOutlineView Items ") + kOutlineAutosaveName;
}

void KMResourceController::registerDefaults()
{
    // Writes only where no value is stored. An empty list counts as a stored value and is left
    // alone.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // On first use the recents and the favourites show their stencils.
    if (!defaults.objectForKey(stencilOutlineViewAutosaveNameKey()).isValid())
        defaults.setObject(QVariantList{QStringLiteral("RECENT"), QStringLiteral("FAVORITES")},
                           stencilOutlineViewAutosaveNameKey());
}

KMResourceController::KMResourceController(KMStencilManager& manager)
    : m_manager(manager), m_searchCategory(makeRef<KMSearchSourceList>(&manager))
{
    // The stored rows have to exist before the outline is made, which happens later, when the
    // window loads. The constructor itself builds no views.
    registerDefaults();
}

KMResourceController::~KMResourceController()
{
    // Observers and queued calls refer to this object, so both are withdrawn before anything is
    // torn down; otherwise a late notification would reach a deleted browser.
    NotificationCenter::defaultCenter().removeObserver(this);
    cancelQueuedCalls(this);
    // Covers a browser deleted directly. In the two functions that replace the shared one, the
    // pointer is already null or cleared by then.
    if (sharedInstance() == this)
        sharedInstance() = nullptr;
    // The forms swapped out of the split view have no parent to free them.
    if (m_popupView && !m_popupView->parent())
        delete m_popupView;
    if (m_outline && !m_outline->parent())
        delete m_outline;
}

QList<Ref<KMStencilSourceList>> KMResourceController::categoryList() const
{
    return {m_searchCategory, m_manager.allSourceList(), m_manager.recentsSourceList(), m_manager.favoritesSourceList()};
}

bool KMResourceController::isSourceList(const KFObject* object) const
{
    // Compared by identity: these four lists are the fixed top rows, and selecting one is treated
    // differently from selecting a category or a stencil.
    for (const Ref<KMStencilSourceList>& list : categoryList())
        if (list.get() == object)
            return true;
    return false;
}

bool KMResourceController::isVisible()
{
    // isWindowLoaded comes first because window() would load the window just to answer the
    // question.
    return isWindowLoaded() && window()->isVisible();
}

QList<QWidget*> KMResourceController::windowsThatShouldBeAvoided() const
{
    // window() and isVisible() are not const, as the first can load the window; here it is reached
    // only when the window is already loaded and visible.
    auto* self = const_cast<KMResourceController*>(this);
    if (self->isVisible())
        return {self->window()};
    return {};
}

// ---- The window ---------------------------------------------------------------------------------

void KMResourceController::windowDidLoad()
{
    KAToolbarWindowController::windowDidLoad();
    Window* browser = window();
    browser->resize(kInitialWidth, kInitialHeight);
    buildContents();

    // The window starts in the top right corner of the main screen, placed once its frame is
    // known; a saved frame wins.
    const QRect saved = frameFromString(UserDefaults::standardUserDefaults().objectForKey(kWindowFrameKey).toString());
    if (saved.isValid() && !saved.isEmpty())
        browser->setGeometry(saved);
    // A throwaway receiver for the connection: deleting it in the first call disconnects the
    // lambda, so hiding and showing the window later does not move it again. Qt keeps the running
    // functor until it returns, so the captures remain usable after the delete.
    auto* placed = new QObject(browser);
    connect(browser, &Window::shown, placed, [this, placed, browser, hasSaved = saved.isValid() && !saved.isEmpty()] {
        delete placed; // once
        if (QScreen* screen = QGuiApplication::primaryScreen(); screen && !hasSaved) {
            // QRect::right() is the last column inside the rectangle, hence the + 1. On a screen
            // 1920 wide starting at 0, right() is 1919 and a frame 300 wide goes to x = 1620.
            // frameGeometry counts the window's borders, which are known once it is shown.
            const QRect visible = screen->availableGeometry();
            browser->move(visible.right() + 1 - browser->frameGeometry().width(), visible.top());
        }
        // The panes have their sizes now: the source list takes the form they call for.
        updateStencilView();
    });
    browser->installEventFilter(this);
    browser->setMouseTracking(true);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, &KMResourceController::applicationStateChanged);

    registerObservers();
    buildToolbar();
    // The outline form until the panes have their sizes (the window shows).
    m_stencilSelectionMode = 1;
    // Runs after the toolbar and the contents are built, since it fills views made there, and
    // before the focus is chosen below.
    updateStencilLists();
    if (toolbar() && !UserDefaults::standardUserDefaults().objectForKey(kToolbarKey).isValid())
        toolbar()->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_graphicsPane->resetSubviews();
    // The program's browser opened with no state restored starts as a first use does.
    if (sharedInstance() == this) {
        // Queued rather than run at once, so that a caller that loads the window in order to show
        // a stencil can do so first. showResourceReference sets m_configurationLoaded, and the
        // queued call then does nothing. The QPointer covers a browser deleted in between.
        QPointer<KMResourceController> self(this);
        queueSelectorOnce(this, QStringLiteral("loadFirstUseConfiguration"), [self] {
            if (self && !self->m_configurationLoaded)
                self->loadConfiguration(std::nullopt);
        });
    }
    // The first focus goes to the search field if the toolbar shows it, otherwise to the tiles in
    // pop-up form or to the outline in outline form.
    if (m_searchField && toolbar() && !toolbar()->isHidden())
        m_searchField->setFocus();
    else if (m_stencilSelectionMode == 0)
        m_tiles->setFocus();
    else
        m_outline->setFocus();
}

QString KMResourceController::documentDisplayName() const
{
    return KMLocalizedString(QStringLiteral("Stencils"));
}

void KMResourceController::buildContents()
{
    Window* browser = window();
    auto* central = new QWidget(browser);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_splitView = new KMThinSplitView(Qt::Vertical, central);
    column->addWidget(m_splitView, 1);

    // Pane 0, outline form.
    m_outline = new KMResourceOutlineView(m_splitView);
    m_outline->setObjectName(QStringLiteral("stencilOutlineView"));
    m_outline->setDelegate(this);
    m_outline->setMinimumHeight(int(kPopUpFormHeight));
    // Pane 0, pop-up form: kept while swapped out.
    m_popupView = new QWidget;
    // This form has no parent until it is swapped into the split view, which is why the destructor
    // deletes whichever form is parentless.
    m_popupView->setObjectName(QStringLiteral("popupView"));
    m_popupView->setMinimumHeight(int(kPopUpFormHeight));
    // The pop-up sits at the top of however much room the pane has while it is dragged.
    auto* popupColumn = new QVBoxLayout(m_popupView);
    popupColumn->setContentsMargins(2, 0, 2, 0);
    auto* popupRow = new QHBoxLayout;
    popupColumn->addLayout(popupRow);
    popupColumn->addStretch(1);
    m_popupImage = new KMStencilImageView(m_popupView);
    m_popupImage->setFixedSize(int(kPopUpFormHeight), int(kPopUpFormHeight));
    m_stencilPopUp = new QPushButton(m_popupView);
    m_stencilPopUp->setObjectName(QStringLiteral("stencilPopUp"));
    popupRow->addWidget(m_popupImage);
    popupRow->addWidget(m_stencilPopUp, 1);

    // Pane 1, the tiles.
    m_tileScroll = new TileScrollArea(m_splitView);
    m_tileScroll->setObjectName(QStringLiteral("stencilScrollView"));
    m_tileScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tileScroll->setMinimumHeight(kPaneFloor);
    m_tiles = new KMMultipleResourceView;
    // The scroll area takes ownership of the tiles; TileScrollArea then keeps them as wide as its
    // viewport.
    m_tileScroll->setWidget(m_tiles);

    // Pane 2, the graphics.
    m_graphicsScroll = new TileScrollArea(m_splitView);
    m_graphicsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_graphicsScroll->setMinimumHeight(kPaneFloor);
    m_graphicsPane = new KMMultipleStencilGraphicView;
    m_graphicsScroll->setWidget(m_graphicsPane);

    m_splitView->addWidget(m_outline);
    m_splitView->addWidget(m_tileScroll);
    m_splitView->addWidget(m_graphicsScroll);
    // The panes' own views take the focus, not the scroll areas around them.
    m_tileScroll->setFocusPolicy(Qt::NoFocus);
    m_graphicsScroll->setFocusPolicy(Qt::NoFocus);
    // Pane 1 alone has a stretch factor, so a change in the window's height goes to the tiles
    // while the source list and the graphics pane keep theirs.
    m_splitView->setStretchFactor(1, 1);
    // The three heights add up to kInitialHeight: 160 for the source list,
    // kInitialGraphicsPaneHeight for the graphics, and the tiles get the rest of the 640.
    m_splitView->setSizes({160, kInitialHeight - 160 - int(kInitialGraphicsPaneHeight), int(kInitialGraphicsPaneHeight)});
    // The source list and the graphics pane may be given no room (a double click on their
    // divider); the rules bring the source list back at once.
    m_splitView->setCollapsible(0, true);
    m_splitView->setCollapsible(1, false);
    m_splitView->setCollapsible(2, true);
    // Named after the default sizes are set, so that they cannot override a saved layout. The
    // delegate comes last, so that building the panes is not yet subject to this controller's
    // rules.
    m_splitView->setPositionAutosaveName(kSplitViewKey);
    m_splitView->setDelegate(this);

    // The status bar: the graphics pane's toggle and the style tray.
    m_statusBar = new KMStencilPaletteView(central);
    m_statusBar->setFixedHeight(kStatusBarHeight);
    auto* bar = new QHBoxLayout(m_statusBar);
    bar->setContentsMargins(6, 4, 6, 2);
    m_graphicsToggle = new QToolButton(m_statusBar);
    m_graphicsToggle->setObjectName(QStringLiteral("graphicsViewToggleButton"));
    m_graphicsToggle->setAutoRaise(true);
    connect(m_graphicsToggle, &QToolButton::clicked, this, [this] { toggleStencilGraphicViewAction(); });
    bar->addWidget(m_graphicsToggle);
    m_styleMatrix = new KMStyleWidgetController(this);
    m_styleMatrix->setGraphics({});
    if (QWidget* styles = m_styleMatrix->stylesMatrixView()) {
        // The tray's view belongs to the style controller until here; it has to be a child of the
        // bar before it can sit in the bar's layout.
        styles->setParent(m_statusBar);
        bar->addWidget(styles);
    }
    bar->addStretch(1);
    // The style shelf at the bar's other end: styles dropped there are kept across launches. It
    // keeps its whole row of cells; a narrow window cuts the tray instead.
    auto* shelfBox = new KMStyleBox(m_statusBar);
    shelfBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* shelfFrame = new QHBoxLayout(shelfBox);
    shelfFrame->setContentsMargins(1, 0, 1, 0); // the bar leaves the cells just their own height
    auto* shelf = new KMStyleShelfMatrix(nullptr, KMStyleShelfMatrix::kDefaultCellCount, shelfBox);
    shelf->setObjectName(QStringLiteral("styleShelf"));
    shelfFrame->addWidget(shelf);
    bar->addWidget(shelfBox);
    column->addWidget(m_statusBar);
    browser->setCentralWidget(central);

    // A child of the outline's viewport, so it lies over the rows and is placed in their
    // coordinates. The range 0 to 0 makes QProgressBar show a busy indicator without a percentage.
    m_progressIndicator = new QProgressBar(m_outline->viewport());
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setFixedSize(KMResourceItem::kIconSide, KMResourceItem::kIconSide);
    m_progressIndicator->hide();

    m_popUpMenu = new QMenu(m_stencilPopUp);
    m_popUpMenu->setTitle(QStringLiteral("Stencil PopUp"));
    m_stencilPopUp->setMenu(m_popUpMenu);
    setupOutline();
    setupKeyViewLoop();
}

void KMResourceController::setupKeyViewLoop()
{
    // Tab leads from the source list, in whichever form it shows, to the tiles and on to the
    // graphics pane; the form swapped in joins the window's chain at its end, so the order is set
    // again after each swap.
    QWidget* source = m_splitView->widget(0) == m_outline ? static_cast<QWidget*>(m_outline) : m_stencilPopUp;
    // Each call links one pair, so the two together give source list, tiles, graphics pane. In
    // pop-up form the button takes the place of the outline.
    QWidget::setTabOrder(source, m_tiles);
    QWidget::setTabOrder(m_tiles, m_graphicsPane);
}

void KMResourceController::applicationStateChanged(Qt::ApplicationState state)
{
    // The browser floats over the documents, so it is hidden while another application is active.
    // m_hiddenOnDeactivation records that the hiding was done here: a browser the user had closed
    // before is not brought back on activation.
    if (!isWindowLoaded())
        return;
    Window* browser = window();
    if (state == Qt::ApplicationActive) {
        if (std::exchange(m_hiddenOnDeactivation, false)) {
            // Back as it was, without taking the activation from the window the user chose.
            const bool quiet = browser->testAttribute(Qt::WA_ShowWithoutActivating);
            // The attribute makes show() leave the active window alone. Its former value is put
            // back afterwards, so later calls to show() behave as before.
            browser->setAttribute(Qt::WA_ShowWithoutActivating);
            browser->show();
            browser->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
        }
    } else if (browser->isVisible()) {
        m_hiddenOnDeactivation = true;
        browser->hide();
    }
}

void KMResourceController::registerObservers()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, StencilSelectionDidChangeNotification, nullptr,
                       [this](const Notification& n) { stencilSelectionDidChange(n); });
    // Registered through a function of its own because stencilWindowWillClose switches this one
    // observation off and on again.
    graphicsObservation(true);
    center.addObserver(this, QStringLiteral("StencilListHasChanged"), nullptr, [this](const Notification&) {
        // The list of all stencils is rebuilt before the rows are refreshed from it; the other way
        // round the outline would show the old contents.
        m_manager.rebuildAllStencilList();
        updateStencilListsForItem(m_manager.recentsSourceList().get());
        updateStencilListsForItem(m_manager.allSourceList().get());
    });
    center.addObserver(this, StencilHasChangedNotification, nullptr, [this](const Notification&) { updateStencilLists(); });
    center.addObserver(this, QStringLiteral("StencilHasDownloaded"), nullptr,
                       [this](const Notification&) { updateMultipleResourceViews(); });
    // Posted by a remote stencil once its file is in place, never by a row of the lists.
    center.addObserver(this, QStringLiteral("StencilPathHasChanged"), nullptr, [this](const Notification& n) {
        // The sender is read as the class that posts this and only then converted to the base
        // class. Reading the raw pointer as the base directly could give a wrong address.
        m_manager.stencilUpdated(static_cast<const KMStencilReference*>(n.senderAs<KMRemoteStencilReference>()));
    });
    center.addObserver(this, KMStencilManager::StencilSavedAtPathNotification, nullptr,
                       [this](const Notification& n) { stencilWasSaved(n); });
    center.addObserver(this, DocumentRevertedNotification, nullptr, [this](const Notification& n) { documentReverted(n); });
    center.addObserver(this, KMResourceSearchResultsDidUpdateNotification, nullptr,
                       [this](const Notification& n) { searchResultsChanged(n); });
    center.addObserver(this, KMStencilReference::RefreshStencilViewControlStateNotification, nullptr,
                       [this](const Notification&) { refreshStencilViewState(); });
}

void KMResourceController::graphicsObservation(bool on)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (on)
        center.addObserver(this, GraphicsDidChangeNotification, nullptr,
                           [this](const Notification& n) { graphicsChanged(n); });
    else
        center.removeObserver(this, GraphicsDidChangeNotification);
}

bool KMResourceController::eventFilter(QObject* watched, QEvent* event)
{
    // The loaded check comes first, so that an event arriving early does not make window() load
    // one. Events of other watched objects go straight to the base class.
    if (isWindowLoaded() && watched == window()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (handleKey(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The frame is saved only while the window is visible, so the sizes set during loading
            // are not stored as if the user had chosen them. geometry() is without borders,
            // matching the setGeometry that restores it.
            if (window()->isVisible())
                UserDefaults::standardUserDefaults().setObject(frameString(window()->geometry()), kWindowFrameKey);
            break;
        case QEvent::WindowStateChange:
            // Maximizing zooms: the window becomes just large enough for its tiles.
            if (window()->windowState() & Qt::WindowMaximized) {
                // Queued because the change of state is still being delivered here. The maximized
                // flag is then cleared before zoom(), so the new size is applied to a normal
                // window.
                QPointer<KMResourceController> self(this);
                queueSelectorOnce(this, QStringLiteral("zoom"), [self] {
                    if (!self || !self->isWindowLoaded())
                        return;
                    self->window()->setWindowState(self->window()->windowState() & ~Qt::WindowMaximized);
                    self->zoom();
                });
            }
            break;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            if (m_statusBar)
                m_statusBar->update();
            break;
        default:
            break;
        }
    }
    return KAToolbarWindowController::eventFilter(watched, event);
}

bool KMResourceController::handleKey(QKeyEvent* event)
{
    // Keys the focused view did not take arrive at the window and scroll the tiles, wherever the
    // focus is. Returning true consumes the key; false lets the base class have it.
    QScrollBar* bar = m_tileScroll ? m_tileScroll->verticalScrollBar() : nullptr;
    if (!bar)
        return false;
    const int line = bar->singleStep();
    switch (event->key()) {
    case Qt::Key_Up:
        // Arrow keys move three single steps: with a step of 20, Up goes from 100 to 40.
        // QScrollBar clamps the value to its range, so no case needs a check at the ends.
        bar->setValue(bar->value() - 3 * line);
        return true;
    case Qt::Key_Down:
        bar->setValue(bar->value() + 3 * line);
        return true;
    case Qt::Key_PageUp:
        bar->setValue(bar->value() - bar->pageStep());
        return true;
    case Qt::Key_PageDown:
        bar->setValue(bar->value() + bar->pageStep());
        return true;
    case Qt::Key_Home:
        // Shift with Home goes to the bottom, the same place as End.
        bar->setValue(event->modifiers() & Qt::ShiftModifier ? bar->maximum() : bar->minimum());
        return true;
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        return true;
    default:
        return false;
    }
}

// ---- Showing stencils ---------------------------------------------------------------------------

QList<Ref<KFObject>> KMResourceController::cleanupResourceReferenceItems(const QList<Ref<KFObject>>& items) const
{
    // Turns selected rows into what the tiles can show. A selection of the "All" list, a category,
    // a row with a stencil and a row without one gives the category and the stencil, in that
    // order.
    QList<Ref<KFObject>> cleaned;
    for (const Ref<KFObject>& object : items) {
        if (!object || isSourceList(object.get()))
            continue;
        auto* item = dynamic_cast<KMResourceItem*>(object.get());
        // A category is tested for separately because it can be a KMResourceItem as well; it has
        // to reach the append below as itself instead of being replaced by a stencil.
        if (item && !dynamic_cast<KMStencilCategory*>(item)) {
            // A stencil row stands for its stencil; one that lost it shows nothing.
            if (KMStencilReference* stencil = item->stencilReference())
                cleaned.append(Ref<KFObject>(stencil));
            continue;
        }
        cleaned.append(object);
    }
    return cleaned;
}

void KMResourceController::selectStencils(const QList<Ref<KFObject>>& items)
{
    // Kept as given, with source lists and row objects still in it; the cleaned form goes only to
    // the tiles.
    m_shownSelection = items;
    QList<Ref<KFObject>> recents;
    for (const Ref<KFObject>& object : items)
        if (object && !isSourceList(object.get()))
            recents.append(object);
    // The tiles whose graphics the tray describes are about to be replaced, so the tray is emptied
    // first.
    if (m_styleMatrix)
        m_styleMatrix->setGraphics({});
    // The recents row is rebuilt only if addRecents reports a change. The four source lists were
    // left out above, since selecting one is not using a stencil.
    if (m_manager.addRecents(recents))
        updateStencilListsForItem(m_manager.recentsSourceList().get());
    if (m_tiles) {
        m_tiles->setResources(cleanupResourceReferenceItems(items));
        filterOrSelectGraphicsMatchingSearchString();
    }
}

void KMResourceController::updateStencilSelection(const QList<Ref<KFObject>>& items)
{
    window(); // the views exist from here on
    selectStencils(items);
    populateSelectedGraphics();
}

// Gathers the selected graphics in tile order and hands them to the graphics pane. A single tile
// that is not a stencil tile ends the method before anything is assigned, so the pane keeps what
// it had.
void KMResourceController::populateSelectedGraphics()
{
    if (!m_tiles)
        return;
    QList<Graphic*> collected;
    for (KMAbstractReferenceView* tile : m_tiles->tiles()) {
        auto* stencilTile = dynamic_cast<KMAbstractStencilView*>(tile);
        if (!stencilTile)
            return; // not a stencil tile: the pane stays as it is
        collected += stencilTile->selectedGraphics();
    }
    m_selectedGraphics = collected;
    m_graphicsPane->setGraphics(m_selectedGraphics);
}

// Only canvas tiles that have a palette view contribute; other stencil tiles, such as those for
// remote stencils, have none and are passed over.
QList<PaletteView*> KMResourceController::stencilViews() const
{
    QList<PaletteView*> views;
    if (!m_tiles)
        return views;
    for (KMAbstractReferenceView* tile : m_tiles->tiles())
        if (auto* stencilTile = dynamic_cast<KMStencilView*>(tile))
            if (PaletteView* view = stencilTile->paletteView())
                views.append(view);
    return views;
}

QList<QWidget*> KMResourceController::resourceViews() const
{
    // With the UseStencilWells preference on, the tiles themselves are returned, of whatever kind;
    // with it off, only the palette views inside the canvas tiles.
    QList<QWidget*> views;
    if (KFPreferenceWrapper::sharedPreferenceWrapper().boolForKey(QStringLiteral("UseStencilWells"))) {
        if (m_tiles)
            for (KMAbstractReferenceView* tile : m_tiles->tiles())
                views.append(tile);
        return views;
    }
    for (PaletteView* view : stencilViews())
        views.append(view);
    return views;
}

void KMResourceController::showResourceReference(const Ref<KFObject>& item)
{
    if (!item)
        return;
    window();
    // A browser told what to show is set up: the first use's stencil must not replace it.
    m_configurationLoaded = true;
    if (m_stencilSelectionMode == 1) {
        auto* resourceItem = dynamic_cast<KMResourceItem*>(item.get());
        // If the outline has no row for the item, its selection stays as it was and the tiles
        // still show the item through the call at the end.
        if (QTreeWidgetItem* row = resourceItem ? rowForItem(resourceItem) : nullptr) {
            // m_reloading marks the selection change as the program's own, so that the item is
            // shown once, by the call below. The earlier value is restored rather than false,
            // because this may run inside a reload.
            const bool reloading = std::exchange(m_reloading, true);
            m_outline->clearSelection();
            row->setSelected(true);
            m_outline->scrollToItem(row);
            m_reloading = reloading;
        }
    } else {
        selectEntry(menuItemMatchingObject({item}));
        setStencilsPopUpImage();
    }
    updateStencilSelection({item});
}

void KMResourceController::showPaletteDocument(GraphDocument* document)
{
    if (!document)
        return;
    window();
    Ref<ResourceReference> reference(document->stencilReference());
    // A document saved since its reference was made has a file but its reference does not know it;
    // the path is filled in so that the recents can tell the stencil by its place.
    if (reference && reference->location().isEmpty() && !document->fileURL().isEmpty())
        reference->setLocation(document->fileURL());
    if (!reference) {
        reference = Ref<ResourceReference>(new KMStencilReference(document->fileURL().toLocalFile(), QString(), false));
    }
    m_manager.addRecent(Ref<KFObject>(reference.get()));
    // The document becomes a recent stencil before it is shown, so that the outline has a row to
    // select. The recents row is opened for the same reason, in outline form only, and the first
    // recent entry is then shown.
    QTreeWidgetItem* recentsRow = topRowFor(m_manager.recentsSourceList().get());
    updateStencilListsForItem(m_manager.recentsSourceList().get());
    if (m_stencilSelectionMode == 1 && recentsRow && !recentsRow->isExpanded())
        recentsRow->setExpanded(true);
    const KMResourceItemList recents = m_manager.recentStencils();
    if (!recents.isEmpty())
        showResourceReference(Ref<KFObject>(recents.first().get()));
}

void KMResourceController::updateStencilViewControls(const ResourceReference* reference)
{
    if (!m_tiles)
        return;
    // The loop does not stop at the first match, so several tiles showing the same reference all
    // get their controls updated.
    for (KMAbstractReferenceView* tile : m_tiles->tiles())
        if (tile->reference() == reference)
            if (auto* stencilTile = dynamic_cast<KMAbstractStencilView*>(tile))
                stencilTile->setupControls();
}

// ---- Graphics selected in the tiles -------------------------------------------------------------

void KMResourceController::stencilSelectionDidChange(const Notification& notification)
{
    // Clearing another tile's selection below can post this same notification; the flag makes that
    // nested call return at once, so it cannot overwrite the selection being handled.
    if (m_clearingSelections || !m_tiles)
        return;
    KMAbstractStencilView* poster = nullptr;
    for (KMAbstractReferenceView* tile : m_tiles->tiles()) {
        auto* stencilTile = dynamic_cast<KMAbstractStencilView*>(tile);
        if (!stencilTile)
            continue;
        auto* canvasTile = dynamic_cast<KMStencilView*>(tile);
        // A canvas tile is known to the notification by its palette view, the other stencil tiles
        // by themselves. The comparison is of plain addresses, as the sender carries no type.
        const void* view = canvasTile ? static_cast<const void*>(canvasTile->paletteView()) : static_cast<const void*>(tile);
        if (view == notification.sender || tile == notification.sender)
            poster = stencilTile;
    }
    if (!poster)
        return;
    const QList<Graphic*> selected = poster->selectedGraphics();
    if (!selected.isEmpty()) {
        // Graphics are selected in one stencil at a time.
        m_clearingSelections = true;
        // Only tiles that have something selected are cleared. An empty selection from the poster
        // skips this loop, so deselecting in one tile leaves the others alone.
        for (KMAbstractReferenceView* tile : m_tiles->tiles())
            if (auto* other = dynamic_cast<KMAbstractStencilView*>(tile); other && other != poster)
                if (!other->selectedGraphics().isEmpty())
                    other->setSelectedGraphics({});
        m_clearingSelections = false;
    }
    m_styleMatrix->setGraphics(selected);
    populateSelectedGraphics();
    updateStencilListsForItem(m_manager.recentsSourceList().get());
}

// Fits the first tile showing the changed canvas to its new height and returns it, or null if no
// tile is affected. The height is rounded up, so 240.2 becomes 241 and the last row of pixels is
// not cut off.
KMAbstractReferenceView* KMResourceController::graphicsChanged(const Notification& notification)
{
    if (!m_tiles)
        return nullptr;
    for (KMAbstractReferenceView* tile : m_tiles->tiles()) {
        KMModel* canvas = tile->model();
        if (!canvas || !GraphicsDidChangeNotificationAffectsModel(notification, canvas))
            continue;
        // Only the first tile showing the canvas is refreshed: the others are not examined.
        tile->resize(tile->width(), int(std::ceil(tile->heightForWidth(qreal(tile->width())))));
        // The tiles are placed again because a new height moves those that follow.
        m_tiles->tile();
        m_tileScroll->viewport()->update();
        return tile;
    }
    return nullptr;
}

// ---- Stencil documents --------------------------------------------------------------------------

void KMResourceController::stencilWasSaved(const Notification& notification)
{
    auto* reference = static_cast<const ResourceReference*>(notification.sender);
    const QString newPath = notification.userInfo.value(QStringLiteral("newPath")).toString();
    // Nothing to do without a reference or a new path, or when the stencil was saved to the place
    // it already has.
    if (!reference || newPath.isEmpty() || QUrl::fromLocalFile(newPath) == reference->location())
        return;
    // Recents hold stencils by title and location, so both are compared before a location is moved
    // to the new path. A stencil not saved before has an empty location on both sides and is
    // matched by its title alone.
    for (const Ref<KMResourceItem>& recent : m_manager.recentStencils()) {
        KMStencilReference* stencil = recent->stencilReference();
        if (!stencil || stencil->title() != reference->title())
            continue;
        if (stencil->location() == reference->location() || (reference->location().isEmpty() && stencil->location().isEmpty()))
            stencil->setLocation(QUrl::fromLocalFile(newPath));
    }
    updateStencilListsForItem(m_manager.recentsSourceList().get());
    updateMultipleResourceViews();
}

void KMResourceController::documentReverted(const Notification& notification)
{
    auto* document = notification.senderAs<KMAbstractDocument>();
    if (!document || !document->isPalette() || !m_tiles)
        return;
    ResourceReference* reference = document->stencilReference();
    if (!reference)
        return;
    // Setting the same reference again makes the tile take up the reverted contents; its model
    // index is passed back so that it stays on the same canvas.
    for (KMAbstractReferenceView* tile : m_tiles->tiles())
        if (tile->reference() == reference)
            tile->setResourceReference(Ref<ResourceReference>(reference), tile->modelIndex());
    updateMultipleResourceViews();
}

void KMResourceController::stencilWindowWillClose(KMPaletteEditorWindowController* controller)
{
    KMAbstractDocument* document = controller ? controller->document() : nullptr;
    // The closing window is still counted here, so more than one means the document remains open
    // elsewhere and keeps its unsaved changes.
    if (!document || document->windowControllers().size() > 1)
        return;
    // Closing may drop the last other hold on the document, and it is used to the end of this
    // method.
    Ref<KMAbstractDocument> keep(document);
    Ref<ResourceReference> reference(document->stencilReference());
    if (!reference)
        return;
    // The stencil was saved for the first time while open. A recent entry that already has this
    // path is removed before the reference takes the path, so the recents do not list one file
    // twice.
    if (reference->location().isEmpty() && !document->fileURL().isEmpty()) {
        const QString path = document->fileURL().toLocalFile();
        if (Ref<KMResourceItem> recent = KMStencilManager::itemWithPathInList(path, m_manager.recentStencils()))
            m_manager.removeRecent(recent.get());
        reference->setLocation(document->fileURL());
        updateStencilListsForItem(m_manager.recentsSourceList().get());
    }
    if (!reference->location().isEmpty()) {
        // An unedited document already matches its file, so there is nothing to revert.
        if (!document->isDocumentEdited())
            return;
        // The browser goes on showing the stencil as it is stored.
        graphicsObservation(false);
        // Observation is off while the contents are swapped, so that graphicsChanged does not
        // resize tiles over a half-replaced document. It is switched on again whether or not the
        // revert succeeds; a failure is shown to the user.
        KMError error;
        if (!document->revertToContentsOfURL(reference->location(), QStringLiteral("KytoMorvane Stencil"), &error))
            KMAbstractDocument::presentError(error);
        graphicsObservation(true);
        return;
    }
    // Never saved: it leaves the recents.
    KMResourceItemList unsaved;
    // An unsaved stencil has no path to compare, so its entries are found by title together with
    // an empty location, then removed in one call after the loop.
    for (const Ref<KMResourceItem>& recent : m_manager.recentStencils()) {
        KMStencilReference* stencil = recent->stencilReference();
        if (stencil && stencil->title() == reference->title() && stencil->location().isEmpty())
            unsaved.append(recent);
    }
    m_manager.removeRecents(unsaved);
    updateStencilListsForItem(m_manager.recentsSourceList().get());
    // The tiles are filled again from what the source list now has selected, so a stencil that has
    // just left the recents does not stay on view.
    selectStencils(selectedStencils());
}
