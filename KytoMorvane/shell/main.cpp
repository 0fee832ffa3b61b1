// The program's entry: checks for a display, installs crash reporting, brings the user's
// defaults up to date, then launches: the delegate's early launch, the documents named on the
// command line, the rest of the launch, and the event loop.
#include "export/KMVisioXMLExportFilter.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KMApplication.h"
#include "shell/KMAutomation.h"
#include "shell/KMCrashCatcher.h"
#include "shell/KMLaunchHold.h"
#include "shell/KMDocumentController.h"
#include "shell/KMPreferences.h"
#include "shell/MorvaneAppDelegate.h"
#include "tools/KMFontManager.h"

#include "Foundation/UserDefaults.h"
#include "KytoBase/KBDidLoad.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QElapsedTimer started;
    started.start();
    if (!KMApplication::hasDisplay()) {
        std::fprintf(stderr, "KytoMorvane: no display to show windows on (set DISPLAY, or QT_QPA_PLATFORM=offscreen for a run without one)\n");
        return 1;
    }
    KMCrashCatcher::install(KMCrashCatcher::defaultLogPath());
    KMCrashCatcher::prepareBacktraces();

    // The shared font manager is the application's own from the first font shown.
    KMFontManager::install();
    KMApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KytoMorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kytomorvane"));
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    KMLaunchHold launchHold(&defaults);
    KMPreferences::setUpMorvaneDefaults(defaults);
    KMPreferences::registerApplicationDefaults(defaults);
    MorvaneAppDelegate::initialize(defaults);

    std::unique_ptr<KMAutomation> automation;
    if (KMAutomation::isRequested())
        automation = std::make_unique<KMAutomation>(started);

    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    // Closing the last window ends the program, through the Quit command so that the next launch
    // knows what was open; an alert closing over a window still shown (the template picker's
    // among them) does not. Documents open without a window (the templates the picker shows)
    // keep nothing on screen.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &delegate,
                     [&delegate] { delegate.quitWhenNoWindowIsShown(); });
    // The classes' start-up set-up (the inspectors' among them), once the application exists.
    KBRunDidLoadHooks();
    // The writers of the export types that are not drawn pictures.
    KMVisioXMLExportFilter::install();
    delegate.applicationWillFinishLaunching();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool filesNamed = delegate.openFilesNamedAtLaunch(arguments);
    delegate.applicationDidFinishLaunching(QGuiApplication::queryKeyboardModifiers(), filesNamed);
    // The launcher's "New" and "Open…" (the desktop file's actions).
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1Char('-')))
            delegate.performLauncherAction(argument);
    const int status = application.exec();
    // Windows of documents still open when the loop ends other than through Quit go while the
    // application exists (their autosaved copies stay for the next launch).
    KMDocumentController::sharedDocumentController().removeWindowsOfOpenDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
