#pragma once
// A document window: a main window that reports its showing, painting and closing to the
// controller that owns it, so that the controller (not the widget) decides whether it may close.
// In the responder chain it closes and minimizes itself and passes every other command on to its
// controller.
#include "AppKit/Responder.h"

#include <QMainWindow>
#include <QPointer>

class QWindow;
class WindowController;

class Window : public QMainWindow, public Responder {
    Q_OBJECT
public:
    explicit Window(WindowController* controller);
    ~Window() override;

    WindowController* windowController() const { return m_controller; }
    // Clears the owner once it lets the window go, so no event reaches a controller being freed.
    void detachController() { m_controller = nullptr; }

    // "performClose:" (as the close button: the controller may refuse) and "performMiniaturize:".
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    Responder* nextResponder() const override;

signals:
    // The window became visible on screen.
    void shown();
    // The window's first paint finished: what a user sees first is on screen.
    void firstPaintDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowController* m_controller;
    bool m_painted = false;
    QPointer<QWindow> m_watchedHandle; // the native window whose exposure is watched
};
