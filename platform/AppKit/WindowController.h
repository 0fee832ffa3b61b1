#pragma once
// The controller of one window: loads the window on first use (windowWillLoad, then the window,
// then windowDidLoad, where subclasses build its contents), shows and closes it, and keeps its
// title in step with the document it shows. The document itself is the subclass's business: the
// platform layer knows only its display name and whether it has unsaved changes. In the
// responder chain it follows its window; what follows it is the subclass's business.
#include "AppKit/Responder.h"

#include <QObject>
#include <QString>

#include <memory>

class Window;

class WindowController : public QObject, public Responder {
    Q_OBJECT
public:
    WindowController();
    ~WindowController() override;
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    // The window, loaded on first call unless mayLoadWindow says no; then null.
    Window* window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    // Loads the window, puts it on screen and in front.
    virtual void showWindow();
    // Takes the window off screen and lets it go; the controller stays until its owner drops it.
    virtual void close();

    // Sets the window title from the document's display name (and the edited marker).
    virtual void synchronizeWindowTitleWithDocumentName();
    virtual QString windowTitleForDocumentDisplayName(const QString& displayName) const { return displayName; }
    // New windows are placed down and right of the last one unless the subclass places them.
    virtual bool shouldCascadeWindows() const { return true; }

    // Asked when the user closes the window: false keeps it open.
    virtual bool windowShouldClose() { return true; }
    // The window is closing (after windowShouldClose agreed).
    virtual void windowWillClose() {}

signals:
    // The window was loaded and its contents built.
    void windowLoaded();

protected:
    // False keeps window() from loading a window that was never loaded (while closing).
    virtual bool mayLoadWindow() const { return true; }
    virtual void windowWillLoad() {}
    // Makes the window being loaded; a controller whose window is of its own kind makes that.
    virtual std::unique_ptr<Window> makeWindow();
    virtual void windowDidLoad() {}
    virtual QString documentDisplayName() const { return {}; }
    virtual bool isDocumentEdited() const { return false; }

private:
    void loadWindow();

    std::unique_ptr<Window> m_window;
    bool m_loading = false;
};
