// The program's entry: checks for a display, installs crash reporting, brings the user's
// defaults up to date, then launches: the delegate's early launch, the documents named on the
// command line, the rest of the launch, and the event loop.
#include "shell/KMAbstractDocument.h"
#include "shell/KMApplication.h"
#include "shell/KMAutomation.h"
#include "shell/KMCrashCatcher.h"
#include "shell/KMLaunchHold.h"
#include "shell/KMDocumentController.h"
#include "shell/KMPreferences.h"
#include "shell/MorvaneAppDelegate.h"
#include "tools/KMFontManager.h"

#include "shapes/Shape.h"

#include "AppKit/FontConfigurationPreload.h"
#include "ColorSync/KAColorProfile.h"
#include "Foundation/UserDefaults.h"
#include "KytoBase/KBDidLoad.h"
#include "Foundation/XMLReaderPreparation.h"
#include "KytoFoundation/KFHeapReservation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstddef>
#include <cstdio>
#include <memory>

namespace {
// About what the launch allocates on the main thread up to its first window painted, that window's
// backing store among it; a larger window takes the rest as it would have.
constexpr std::size_t kLaunchHeapBytes = std::size_t(4) << 20;
} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer started;
    started.start();
    if (!KMApplication::hasDisplay()) {
        std::fprintf(stderr, "KytoMorvane: no display to show windows on (set DISPLAY, or QT_QPA_PLATFORM=offscreen for a run without one)\n");
        return 1;
    }
    // The heap is reserved before any other thread runs: growing it takes the process's memory map
    // for writing, which a thread opening libraries meanwhile would wait for, or make it wait.
    KFReserveHeapForDocuments();
    // The font configuration loads beside the rest of the launch, ready for the first text; after
    // it, on the same thread, the shared thread pool's thread is started, ready for the fills that
    // the first paint hands to it (made there, it would keep the painting thread waiting), the
    // shape library is read, ready for the tool row's shapes (a launch
    // that needs them before this thread has begun reads them itself rather than wait), the start
    // of the reserved heap is faulted in, which the main thread's first window will use for its
    // backing store (clearing a huge page there would cost it a good part of a millisecond
    // each), the working colour spaces are made, ready for the canvas's first paint, which
    // compares the document's with the screen's (the CMYK one is a large file, read and digested
    // whole), and last the crash handler's unwinder is loaded (on the main thread it would wait
    // for the loader's lock behind the libraries this thread opens). Before all that, the thread
    // opens the XML reader's library, which the user's defaults are read with right after the
    // application object is made; nothing else comes before the font configuration, which the
    // main thread's first window waits for.
    FontConfigurationPreload fontConfiguration(
        [readLibrary = Shape::readLibraryAhead()] {
            KMLaunchHold::startPoolThread();
            if (readLibrary)
                readLibrary();
            (void)KFPrefaultReservedHeap(kLaunchHeapBytes);
            (void)KAColorProfile::defaultDocumentProfile();
            KMCrashCatcher::prepareBacktraces();
        },
        [] { prepareXMLReading(); });
    KMCrashCatcher::install(KMCrashCatcher::defaultLogPath());

    // The shared font manager is the application's own from the first font shown.
    KMFontManager::install();
    KMApplication application(argc, argv);
    // Qt's font database fills on that thread beside the building of the first window, and is
    // done before the application goes.
    fontConfiguration.fillFontDatabase();
    const auto fontDatabaseFilled = qScopeGuard([&fontConfiguration] { fontConfiguration.waitForFontDatabase(); });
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
    delegate.applicationWillFinishLaunching();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool filesNamed = delegate.openFilesNamedAtLaunch(arguments);
    delegate.applicationDidFinishLaunching(QGuiApplication::queryKeyboardModifiers(), filesNamed);
    // The launcher's "New" and "Open…" (the desktop file's actions).
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1Char('-')))
            delegate.performLauncherAction(argument);
    return application.exec();
}
