#pragma once
// A document window: a main window that reports its showing, painting and closing to the
// controller that owns it, so that the controller (not the widget) decides whether it may close.
#include <QMainWindow>

class WindowController;

class Window : public QMainWindow {
    Q_OBJECT
public:
    explicit Window(WindowController* controller);
    ~Window() override;

    WindowController* windowController() const { return m_controller; }
    // Clears the owner once it lets the window go, so no event reaches a controller being freed.
    void detachController() { m_controller = nullptr; }

signals:
    // The window became visible on screen.
    void shown();
    // The window's first paint finished: what a user sees first is on screen.
    void firstPaintDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    WindowController* m_controller;
    bool m_painted = false;
};
