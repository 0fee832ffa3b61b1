#include "window/KMPresentationWindow.h"

KMPresentationWindow::KMPresentationWindow(WindowController* controller) : Window(controller)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("KytoMorvane Presentation"));
    setFocusPolicy(Qt::StrongFocus);
    // Faded in once it is on screen.
    setWindowOpacity(0.0);
}
