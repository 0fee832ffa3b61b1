#pragma once
// The application object: an exception that escapes an event handler reaches the delegate,
// which logs and shows it, instead of ending the program. It also knows the graphic whose click
// action is running, which scripts ask for.
#include <QApplication>

class Graphic;

class KMApplication : public QApplication {
    Q_OBJECT
public:
    KMApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Whether the platform the program would run on can show windows: a display, a Wayland
    // session, or a platform chosen with QT_QPA_PLATFORM (offscreen for scripted runs).
    static bool hasDisplay();

    // The graphic whose action is being carried out; null outside actions. Not retained: it
    // reads as null once the graphic is gone.
    static void setClickedGraphic(Graphic* graphic);
    static Graphic* clickedGraphic();
    // Click actions record their graphic here, and what reaches outside the document (an
    // address of an unusual scheme, a script) asks the user first.
    static void installClickActionServices();
    // The question asked: true when the user agrees to open or run the subject.
    static bool askToOpenOrRun(const QString& subject);
};
