/*
 * Carries the application from launch to quit. Launch has three steps in a fixed order:
 * applicationWillFinishLaunching installs the drawing and export services and reads the shape
 * files, openFilesNamedAtLaunch opens what the command line names, and
 * applicationDidFinishLaunching reopens earlier documents and queues the check for a first one.
 * Quitting goes through terminate, which notes the open documents in m_documentsOpenAtQuit, asks
 * about unsaved changes, writes the list to the preferences and closes the documents.
 * openArrayWithKey reads that list at the next launch.
 */
#include "shell/MorvaneAppDelegate.h"

#include "export/KMSVGExportWrapper.h"

#include "drawing/KMCanvasImages.h"
#include "shell/KMApplication.h"

#include "drawing/KMImageCaches.h"
#include "export/KMImageMapFilter.h"
#include "export/KMKytoOutlinerExportFilter.h"
#include "export/LinkBackHelper.h"
#include "shell/KMDocumentControllerServices.h"
#include "canvas/TableGroupCanvasHandles.h"

#include "inspectors/InspectorManager.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KMPreferences.h"
#include "shell/KMSupportFolders.h"
#include "shell/KytoMorvaneBundle.h"
#include "stencils/KMResourceController.h"
#include "stencils/KMTemplatePicker.h"
#include "tools/KMToolPalette.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/Window.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "KytoFoundation/KFStringAdditions.h"
#include "shapes/Shape.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

const QString MorvaneAppDelegate::GraphicFormatMimeType = QStringLiteral("application/x-kytomorvane-graphic");

namespace MorvaneAppDelegateDetail {

// Written without a dot, because loadAllShapes compares it with QFileInfo::suffix(), which leaves
// the dot out.
constexpr char kShapeFileExtension[] = "morvaneshapes";

// The system's units in the names the preference keeps: a stored "AppleMeasurementUnits" first,
// else the locale's measurement system.
QString systemMeasurementUnits(UserDefaults& defaults)
{
    const QVariant stored = defaults.objectForKey(QStringLiteral("AppleMeasurementUnits"));
    // A stored value is passed on whatever it says; initialize drops names other than the two it
    // knows.
    if (stored.isValid())
        return stored.toString();
    // Both the US and the UK imperial systems of QLocale end up as "Inches".
    return QLocale::system().measurementSystem() == QLocale::MetricSystem ? QStringLiteral("Centimeters")
                                                                           : QStringLiteral("Inches");
}

// The floating tool palette, made once when launching finishes and kept until the process ends.
// It follows the current document's window: the active one of its windows, else its first.
void makeToolPalette()
{
    // A second call keeps the palette that is already shared.
    if (KMToolPalette::sharedPalette())
        return;
    // The static pointer owns the palette; setSharedPalette below is handed only a bare pointer,
    // which must stay valid after this function returns.
    static std::unique_ptr<KMToolPalette> palette;
    // The palette gets a function rather than a window, so the document and its window are looked
    // up afresh whenever it is called.
    palette = std::make_unique<KMToolPalette>([] {
        const KMDocumentController& documents = KMDocumentController::sharedDocumentController();
        KMAbstractDocument* document = documents.currentDocument();
        if (!document)
            document = documents.topmostDocument();
        // An empty MainWindow is the answer when there is no window to follow.
        if (!document || document->windowControllers().isEmpty())
            return KMToolPalette::MainWindow{};
        KMAbstractWindowController* chosen = document->windowControllers().first();
        // With windows A and B on one document and B active, chosen moves from A to B; with
        // neither active it stays A, the first.
        for (KMAbstractWindowController* controller : document->windowControllers())
            if (controller->isWindowLoaded() && controller->window()->isActiveWindow())
                chosen = controller;
        auto* morvane = dynamic_cast<MorvaneWindowController*>(chosen);
        // The cast gives null for a window controller of another kind. Such a window, like one
        // that is not loaded or is hidden, leaves the palette without a window to follow.
        if (!morvane || !chosen->isWindowLoaded() || !chosen->window()->isVisible())
            return KMToolPalette::MainWindow{};
        return KMToolPalette::MainWindow{chosen->window(), morvane};
    });
    KMToolPalette::setSharedPalette(palette.get());
}

} // namespace MorvaneAppDelegateDetail

MorvaneAppDelegate& MorvaneAppDelegate::sharedDelegate()
{
    // Made with new and not deleted, so no QObject destructor runs among the static objects'
    // teardown, after the QApplication has gone.
    static MorvaneAppDelegate* delegate = new MorvaneAppDelegate; // lives until the process ends
    return *delegate;
}

MorvaneAppDelegate::MorvaneAppDelegate()
{
    observeSelectionsForFonts();
}

void MorvaneAppDelegate::initialize(UserDefaults& defaults)
{
    // The flag belongs to the process, not to the defaults passed in: a second call does nothing,
    // even with another UserDefaults object.
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    const QString units = MorvaneAppDelegateDetail::systemMeasurementUnits(defaults);
    // A stored "Points", for example, matches neither name, so nothing is registered.
    if (units == QLatin1String("Inches") || units == QLatin1String("Centimeters"))
        defaults.registerDefaults({{UnitsKey, units}});
}

void MorvaneAppDelegate::applicationWillFinishLaunching()
{
    // Stays true until the end of applicationDidFinishLaunching, so code that runs while the
    // command-line files open can tell that launch is still going on.
    m_isFinishingLaunch = true;
    // Canvases draw their graphics, shadows and highlights from image caches from the first
    // window on.
    KMImageCaches::install();
    // Thumbnails, canvas previews and style chits are drawn by the application for the model.
    KMCanvasImages::install();
    KMApplication::installClickActionServices();
    KMSVGExportWrapper::install();
    const QString support = KMSupportFolders::supportFolder();
    // Each folder carries its own whole warning text, with %1 for the path that failed.
    const struct {
        const char* name;
        const char* warning;
    } folders[] = {
        {"Stencils", "Warning: Could not create stencil support directory: %1"},
        {"Templates", "Warning: Could not create template support directory: %1"},
        {"Scripts", "Warning: Could not create template scripts directory: %1"},
    };
    for (const auto& folder : folders) {
        const QString path = support + QLatin1Char('/') + QLatin1String(folder.name);
        // mkpath also succeeds when the folder exists already, so later launches pass quietly. A
        // failure is only logged, and launch goes on without the folder.
        if (!QDir().mkpath(path))
            qWarning().noquote() << QString::fromLatin1(folder.warning).arg(path);
    }
    (void)KMDocumentController::sharedDocumentController();
    KMDocumentControllerServices::installAtLaunch();
    TableGroupCanvasHandles::install();
    KMExportWriters::installOutlinerWriter(KMKytoOutlinerExportFilter::kytoOutlinerExportFilter());
    KMExportWriters::installImageMapWriter(KMImageMapFilter::sharedImageMapFilter());
    loadAllShapes();
}

bool MorvaneAppDelegate::openFilesNamedAtLaunch(const QStringList& arguments)
{
    // Becomes true for a file that fails to open as well: the user asked for that file, so the
    // last run's documents still stay closed.
    bool named = false;
    for (const QString& argument : arguments) {
        // A file whose own name begins with "-" can be given as "./-name", which does not start
        // with the dash.
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        named = true;
        KMError error;
        // A relative name is resolved against the working directory the program was started in.
        const QUrl url = QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
        // When the user cancels the opening, that arrives as an error too, but it is not shown:
        // the user knows already.
        if (!KMDocumentController::sharedDocumentController().openDocumentWithContentsOfURL(url, true, &error)
            && !(error.domain() == NSCocoaErrorDomain && error.code() == NSUserCancelledError))
            KMAbstractDocument::presentError(error);
    }
    return named;
}

void MorvaneAppDelegate::applicationDidFinishLaunching(Qt::KeyboardModifiers launchModifiers, bool filesNamedAtLaunch)
{
    const KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    // The stencil browser again when the last quit left it shown and the user wants it back
    // (Shift at launch keeps only the documents closed).
    if (preferences.boolForKey(IsPaletteVisibleKey) && preferences.boolForKey(RememberOpenPalettesKey)) {
        KMResourceController& browser = KMResourceController::sharedResourceController();
        if (!browser.isVisible())
            browser.showWindow();
    }
    // The list read here is the one applicationWillTerminate stored when the last run quit.
    if (!filesNamedAtLaunch && !(launchModifiers & Qt::ShiftModifier) && preferences.boolForKey(RememberOpenDocumentsKey))
        openArrayWithKey(DocumentsToOpenOnLaunchKey);
    // The zero timer waits for the event loop, so this work comes after the reopening above and
    // does not hold up the rest of launch. Recovery must run before the untitled check, which
    // looks at the documents open by then.
    QTimer::singleShot(0, this, [this] {
        // What a run that ended unexpectedly left comes first: restored documents need no
        // untitled one beside them.
        KMDocumentController::sharedDocumentController().offerAutosavedCopies();
        openUntitledIfNoDocumentIsOpen();
    });
    NotificationCenter::defaultCenter().addObserver(this, AutosavePreferencesDidChangeNotification, nullptr,
                                                    [this](const Notification&) { setupAutosavingDelay(); });
    // The observer reports only later changes, so the interval in force at launch is applied once
    // by hand.
    setupAutosavingDelay();
    // Mouse tips poll only while the application is active.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            enableToolTips();
        else
            disableToolTips();
    });
    // The signal tells of changes only; a program that is active already would get no tips without
    // this check.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        enableToolTips();
    MorvaneAppDelegateDetail::makeToolPalette();
    // Other programs of this user may embed drawings and have them edited here.
    KMError serverError;
    // A failure here costs only the embedding service: it is logged and launch carries on.
    if (!LinkBackHelper::controllerStartRunning(&serverError))
        qWarning().noquote() << serverError.displayString();
    // Cleared before the signal, so that a slot asking isFinishingLaunch() is told false.
    m_isFinishingLaunch = false;
    emit launchFinished();
}

bool MorvaneAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        openUntitledIfNoDocumentIsOpen();
    // As in AppKit, false says that the delegate has dealt with the reopening itself and that
    // nothing more is to be done.
    return false;
}

void MorvaneAppDelegate::setupAutosavingDelay()
{
    const float interval = KFPreferenceWrapper::sharedPreferenceWrapper().floatForKey(AutosaveIntervalKey);
    // Every call replaces the delay as a whole, so this can run again at each change of the
    // preference.
    KMDocumentController::sharedDocumentController().setAutosavingDelay(double(interval));
}

void MorvaneAppDelegate::loadAllShapes()
{
    // The application's own shapes are loaded first, then the search folders in the order the
    // preference lists them.
    for (const QString& path : kytoMorvaneBundle().pathsForResourcesOfType(QLatin1String(MorvaneAppDelegateDetail::kShapeFileExtension)))
        loadShapesInFile(path);
    for (const QString& entry : KMPreferences::shapeSearchPaths()) {
        const QDir folder(stringByExpandingTildeInPath(entry));
        // Sorting by name makes the load order the same on each run. A folder that does not exist
        // gives an empty list, so an outdated search path is passed over without a warning.
        const QStringList names = folder.entryList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& name : names) {
            // suffix() is the part after the last dot, compared with case:
            // "arrows.v2.morvaneshapes" is loaded, while "arrows.morvaneshapes.bak" and
            // "arrows.MORVANESHAPES" are not.
            if (QFileInfo(name).suffix() == QLatin1String(MorvaneAppDelegateDetail::kShapeFileExtension))
                loadShapesInFile(folder.filePath(name));
        }
    }
}

void MorvaneAppDelegate::loadShapesInFile(const QString& path)
{
    if (!Shape::loadShapesInFile(path))
        qWarning().noquote() << KMLocalizedString(QStringLiteral("Invalid shape file - %1")).arg(path);
}

void MorvaneAppDelegate::openArrayWithKey(const QString& key)
{
    const QVariantList entries = KFPreferenceWrapper::sharedPreferenceWrapper().arrayForKey(key);
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    for (const QVariant& value : entries) {
        const QString entry = value.toString();
        if (entry.isEmpty())
            continue;
        QUrl url;
        // These are the forms earlyShouldTerminate writes: "~/maps/plan" and "/srv/plan" are local
        // paths, and anything else is read as a URL. Parsing a path as a URL would misread
        // characters such as "#" or "%".
        if (entry.startsWith(QLatin1Char('/')) || entry.startsWith(QLatin1Char('~')))
            url = QUrl::fromLocalFile(stringByExpandingTildeInPath(entry));
        else
            url = QUrl(entry, QUrl::StrictMode);
        // An entry that does not parse is dropped without a message, and the loop goes on with the
        // next one.
        if (!url.isValid() || url.isEmpty())
            continue;
        KMError error;
        // The windows are made below rather than by the controller, which leaves room to adjust
        // the document first.
        Ref<KMAbstractDocument> document = controller.openDocumentWithContentsOfURL(url, false, &error);
        if (document) {
            // Set before makeWindowControllers, so the windows are made for a document that
            // already knows it is to be edited.
            if (document->isPalette())
                document->setShouldEditPalette(true);
            document->makeWindowControllers();
            document->showWindows();
            continue;
        }
        // A failure without an error is passed over as well, since there would be nothing to tell
        // the user.
        if (error.isNull() || (error.domain() == NSCocoaErrorDomain && error.code() == NSFileNoSuchFileError))
            continue;
        QVariantMap info = error.userInfo();
        // Both texts go into one arg() call, which fills the markers in a single pass: an entry
        // named "50%2" keeps its own "%2". Two chained calls would put the reason into the name.
        const QString description = KMLocalizedString(QStringLiteral("The document \u201c%1\u201d could not be opened. %2"))
                                        .arg(entry, error.localizedDescription());
        // The new description replaces the one in the copied info as well, so the two places
        // agree; domain, code and the other details stay those of the original error.
        info.insert(NSLocalizedDescriptionKey, description);
        KMAbstractDocument::presentError(KMError(error.domain(), error.code(), description, error.localizedFailureReason(), info));
    }
}

void MorvaneAppDelegate::openUntitledIfNoDocumentIsOpen()
{
    const KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    // An open modal dialog has the user's attention, so no document or picker is put beside it.
    // That check is not repeated later by this method.
    if (!preferences.boolForKey(OpenUntitledKey) || QApplication::activeModalWidget() || controller.topmostDocument())
        return;
    // Only a document with windows of its own is open to the user: the stencils that the browser,
    // restored at launch, keeps open for its tiles have none, and leave the first document to come.
    for (const Ref<KMAbstractDocument>& document : controller.documents())
        if (!document->windowControllers().isEmpty())
            return;
    // When no default template can be found, control falls through to the picker instead of ending
    // without a document.
    if (preferences.boolForKey(UseDocumentTemplateForNewDocuments))
        if (const Ref<ResourceReference> standard = defaultTemplate()) {
            controller.newDocumentFromTemplate(standard->location());
            return;
        }
    KMTemplatePicker::sharedTemplatePicker().runModelOpenUntitled();
}

void MorvaneAppDelegate::quitWhenNoWindowIsShown()
{
    // Looked at once the event loop turns again: a window that closes just before another
    // opens (the recovery panel before the documents it restores, the picker before the
    // document it makes) leaves the program running.
    if (m_quitCheckQueued)
        return;
    // Several windows may close in one turn of the event loop; the flag makes them share one
    // check.
    m_quitCheckQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before looking, so that a window closed later, after a cancelled quit for
        // instance, can queue a check again.
        m_quitCheckQueued = false;
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            // A popup or tool tip that is still up does not count. Any other visible top-level
            // window does, dialogs and floating tool windows included.
            if (window->isVisible() && type != Qt::Popup && type != Qt::ToolTip)
                return;
        }
        terminate();
    });
}

bool MorvaneAppDelegate::terminate()
{
    // The review below may show dialogs and so let events in; a Quit that arrives meanwhile is
    // turned away instead of starting a second review.
    if (m_terminating)
        return false;
    m_terminating = true;
    earlyShouldTerminate();
    if (!reviewUnsavedDocuments()) {
        // Reset on a cancel, or no later Quit would get past the guard above.
        m_terminating = false;
        return false;
    }
    applicationWillTerminate();
    // Loops over a copy, because closing a document may change the controller's list. The Refs in
    // the copy also keep each document alive during its own close().
    for (const Ref<KMAbstractDocument>& document : QList<Ref<KMAbstractDocument>>(KMDocumentController::sharedDocumentController().documents()))
        document->close();
    QCoreApplication::quit();
    m_terminating = false; // quitting is under way; a second Quit finds nothing left to ask about
    return true;
}

bool MorvaneAppDelegate::reviewUnsavedDocuments()
{
    // Also a copy, as asking may let documents come and go. The first refusal ends the review, and
    // the documents after it are not asked.
    for (const Ref<KMAbstractDocument>& document : QList<Ref<KMAbstractDocument>>(KMDocumentController::sharedDocumentController().documents())) {
        if (!document->canCloseDocument())
            return false;
    }
    return true;
}

void MorvaneAppDelegate::earlyShouldTerminate()
{
    QStringList entries;
    // Canonical, with links resolved, to match the canonical file paths below; empty when the home
    // folder does not exist.
    const QString home = QDir(QDir::homePath()).canonicalPath();
    for (const Ref<KMAbstractDocument>& document : KMDocumentController::sharedDocumentController().documents()) {
        if (!document->shouldReopenAtNextLaunch() || document->fileURL().isEmpty())
            continue;
        const QUrl url = document->fileURL();
        if (!url.isLocalFile()) {
            // openArrayWithKey turns this text back into a URL.
            entries.append(url.toString());
            continue;
        }
        const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // canonicalFilePath() is empty for a file that no longer exists, so the plain absolute
        // path stands in.
        const QString compared = canonical.isEmpty() ? path : canonical;
        // With home "/data/me", the file "/data/me/maps/plan" is cut after 8 + 1 characters and
        // stored as "~/maps/plan". The added slash keeps "/data/mere/plan" from matching. A file
        // outside is stored by its absolute path with links unresolved, as the user opened it.
        if (!home.isEmpty() && compared.startsWith(home + QLatin1Char('/')))
            entries.append(QStringLiteral("~/") + compared.mid(home.size() + 1));
        else
            entries.append(path);
    }
    // Replaces the whole list, so a quit that was cancelled earlier leaves no old entries behind.
    m_documentsOpenAtQuit = entries;
}

void MorvaneAppDelegate::applicationWillTerminate()
{
    LinkBackHelper::controllerWillEnd();
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        const QMimeData* data = clipboard->mimeData();
        // Text or images copied from other programs lack this format and stay on the clipboard.
        if (data && data->hasFormat(GraphicFormatMimeType))
            clipboard->clear();
    }
    // Below, hasSharedResourceController() is asked first, so that quitting does not make a
    // browser just to learn that it is not shown.
    KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    // Taken before anything closes: the browser and the inspector windows as the user left them.
    preferences.setBool(KMResourceController::hasSharedResourceController()
                            && KMResourceController::sharedResourceController().isShownToUser(),
                        IsPaletteVisibleKey);
    InspectorManager::saveLayoutForNextLaunch();
    QVariantList reopen;
    for (const QString& entry : std::as_const(m_documentsOpenAtQuit))
        reopen.append(entry);
    // An empty list is stored too; otherwise the next launch would reopen documents from an older
    // run.
    preferences.setObject(reopen, DocumentsToOpenOnLaunchKey);
    KMError error;
    // Comes last, after the values set above, so that they are written out together. A failure is
    // logged and does not stop the quit.
    if (!preferences.userDefaults().synchronize(&error))
        qWarning().noquote() << error.displayString();
}

void MorvaneAppDelegate::handleRunException(const QString& reason)
{
    qWarning().noquote() << reason;
    KMAbstractDocument::presentError(KMError(KMErrorDomain, 0, reason));
}
