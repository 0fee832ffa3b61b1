#pragma once
// The application's one floating tool palette: a small panel with a grid of tool buttons and a
// mode controller of its own. While it is shown the canvas views of every document window take
// their tools from it. It floats freely or docks to an edge of the main document window and
// follows that window, re-lays its buttons in one to three rows or columns as the user resizes
// it, and keeps its visibility, docking edge and offset in the user defaults. Its panel never
// becomes the key or main window, so a click on a tool leaves the document window the user works
// in. Main thread only.
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>

struct Event;

class EventSource;
class KMModeController;
class KMModeControllerHost;
class KMToolManager;
class KMToolPalette;
class QToolButton;

namespace ToolPaletteKeys {
extern const QString ToolsHidden;            // "Tools Hidden"
extern const QString ToolsDocked;            // "Tools Docked"
extern const QString ToolsDockedEdge;        // "Tools Docked Edge": 0 left, 1 bottom, 2 right, 3 top
extern const QString ToolsDockedOffset;      // "Tools Docked Offset"
extern const QString EditableFrame;          // "NSWindow Frame Tool Palette Undocked Frame"
extern const QString ReadOnlyFrame;          // "NSWindow Frame ReadOnly Palette Undocked Frame"
} // namespace ToolPaletteKeys

// The panel: a tool window that never takes activation or keyboard focus from the document
// windows. Pointer movement over it goes to the palette's mode controller.
class KMToolPanel : public QWidget {
public:
    explicit KMToolPanel(KMToolPalette* palette);
    void setModeController(KMModeController* controller) { m_modeController = controller; }
    KMModeController* modeController() const { return m_modeController; }
    bool canBecomeKeyWindow() const { return false; }
    bool canBecomeMainWindow() const { return false; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KMToolPalette* m_palette;
    KMModeController* m_modeController = nullptr; // the palette's, not owned
};

// The view filling the panel under the buttons: pressing on it moves the panel, pressing in its
// bottom-right corner resizes it. It draws the resize grip.
class KMPaletteTitleButton : public QWidget {
public:
    KMPaletteTitleButton(KMToolPalette* palette, QWidget* parent);
    bool isDragging() const { return m_isDragging; }
    // The resize grip's square in the view's coordinates.
    QRectF resizeCorner() const;
    // Where the drag loop takes its events from (tests script them); while unset, a press reads
    // the pointer for as long as the button is held.
    void setEventSource(EventSource* source) { m_eventSource = source; }
    // The press begins moving or resizing the panel, which goes on until the button comes up.
    void mouseDownEvent(const Event& press);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    KMToolPalette* m_palette;
    bool m_isDragging = false;
    EventSource* m_eventSource = nullptr;
    bool m_pointerFromWindowSystem = false; // a real press: the pointer is asked of the window system
};

class KMToolPalette : public QObject {
public:
    // The main document window and its controller, as the application finds them (both null
    // without a document window).
    struct MainWindow {
        QWidget* window = nullptr;
        KMModeControllerHost* controller = nullptr;
    };
    using MainWindowSource = std::function<MainWindow()>;

    explicit KMToolPalette(MainWindowSource source, KMToolManager* manager = nullptr);
    KMToolPalette(const KMToolPalette&) = delete;
    KMToolPalette& operator=(const KMToolPalette&) = delete;
    ~KMToolPalette() override;

    // The application's palette (null before launch made it); the window controllers serve
    // their canvas views from its mode controller while it is visible.
    static KMToolPalette* sharedPalette();
    static void setSharedPalette(KMToolPalette* palette);
    // The mode controller serving a document window whose own (toolbar) controller is own: the
    // shared palette's while it is shown, else own.
    static KMModeController* servingModeController(KMModeController* own);

    KMModeController& modeController() const { return *m_modeController; }
    // The panel, built on first request.
    KMToolPanel* toolWindow();
    KMPaletteTitleButton* borderView() const { return m_borderView; }
    QToolButton* closeButton() const { return m_closeButton; }
    bool isVisible() const;
    bool isReadOnlyWindow() const { return m_readOnlyWindow; }
    // The window the docked panel follows (null while floating or hidden).
    QWidget* parentWindow() const { return m_parent; }

    void hideTools();
    void showTools();
    // Shows the palette; without a document window it floats where it is, in front.
    void forceShowTools();
    // The buttons were rebuilt: the panel takes the new grid's size.
    void resetWindowSize() { mainWindowChanged(); }
    void appWillResign();
    // The program became active again: a floating panel that stepped aside comes back.
    void appDidBecomeActive();
    // Whether the panel steps aside while the program is inactive: a floating one does (it
    // floats above the document windows only while the program is in use), a docked one stays
    // with its window.
    bool hidesOnDeactivate() const;
    // Follows the main document window; resized is the window whose size changed, if any (only
    // the followed window's resizing matters).
    void mainWindowChanged(QWidget* resized = nullptr);
    void checkForReadOnlyChange();
    void resizeMatrixToFitWindowSize(QSizeF size);
    QSizeF sizeForToolMatrix() const;
    // The panel's frame (window coordinates, y growing down) beside parent when docked, else
    // where it is with its top edge kept.
    QRect frameWithParentWindow(QWidget* parent) const;
    void adjustCloseButton();
    // The size the panel takes when the user asks for proposed: one its grid fills.
    QSizeF windowWillResize(QSizeF proposed);
    // Decides from the panel's position whether it docks, and where.
    void adjustDefaults();
    // adjustDefaults, then a docked panel snaps to its edge.
    void adjustDetachedFrame();
    // After a drag: a docked panel takes its place beside the main window, a floating one is
    // kept on its screen.
    void adjustFrame();
    void fitDetachedFrameToScreen();

    // The panel's undocked frame is stored under this user-defaults key (by document kind).
    QString frameKey() const;
    void saveDetachedFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadInterface();
    MainWindow mainDocumentWindow() const;
    void detachFromParent();
    void attachTo(QWidget* window);
    void placePanel(const QRect& frame);
    // A floating panel keeps above the document windows; a docked one sits in the window stack
    // just below the window it follows.
    void setFloating(bool floating);
    void orderBelow(QWidget* window);

    MainWindowSource m_source;
    std::unique_ptr<KMModeController> m_modeController;
    std::unique_ptr<KMToolPanel> m_toolWindow;
    KMPaletteTitleButton* m_borderView = nullptr; // owned by the panel
    QToolButton* m_closeButton = nullptr;         // owned by the panel
    QPointer<QWidget> m_parent;
    bool m_readOnlyWindow = false;
    bool m_placing = false; // the palette itself moves the panel: not the user's frame
    bool m_steppedAside = false; // hidden while the program is inactive, to come back with it
};
