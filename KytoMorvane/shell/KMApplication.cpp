#include "shell/KMApplication.h"

#include "shell/MorvaneAppDelegate.h"

#include <stdexcept>

KMApplication::KMApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KMApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& exception) {
        MorvaneAppDelegate::sharedDelegate().handleRunException(QString::fromUtf8(exception.what()));
    }
    return false;
}

bool KMApplication::hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
