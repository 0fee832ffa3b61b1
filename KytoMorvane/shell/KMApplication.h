#pragma once
// The application object: an exception that escapes an event handler reaches the delegate,
// which logs and shows it, instead of ending the program.
#include <QApplication>

class KMApplication : public QApplication {
    Q_OBJECT
public:
    KMApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Whether the platform the program would run on can show windows: a display, a Wayland
    // session, or a platform chosen with QT_QPA_PLATFORM (offscreen for scripted runs).
    static bool hasDisplay();
};
