// Launching and quitting: support folders in the private home, the documents of the last quit
// reopened (not while Shift is held), refused shape files logged and skipped, the reopen list
// written at quit as "~/" paths, and the stencil browser shown again as the last quit left it.
#include "ShellTestSupport.h"
#include "../stencils/ResourceBrowserFixture.h"
#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "inspectors/KMInspectorRegistry.h"
#include "shell/KMDocumentController.h"
#include "shell/KMPreferences.h"
#include "shell/MorvaneAppDelegate.h"

#include "AppKit/Window.h"
#include "Foundation/GeometryStrings.h"
#include "Foundation/UserDefaults.h"
#include "shapes/Shape.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// Everything the tests create goes below the private home folder, so paths stored as "~/" lead to
// the same files.
QString homePath(const QString& relative)
{
    return QDir(homeFolder()).filePath(relative);
}

// Makes the folders on the way, as the target may lie in one that doesn't exist yet. A failed
// assertion ends this helper only, not the test that called it.
void saveDocumentAt(const QString& path)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    KMError error;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error));
}

// Lists the controller's documents in its own order. A document never saved has an empty URL and
// appears as an empty string.
QStringList openPaths()
{
    QStringList paths;
    for (const Ref<KMAbstractDocument>& document : KMDocumentController::sharedDocumentController().documents())
        paths.append(document->fileURL().toLocalFile());
    return paths;
}

// Runs the launch steps in the order the program needs them: defaults first, then the "will
// finish" step, the files named by the user, and last the "did finish" step. That last step gets
// told whether a file was named, because it decides from this and from the modifiers whether to
// reopen the earlier documents.
void launch(Qt::KeyboardModifiers modifiers, const QStringList& arguments = {})
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    KMPreferences::setUpMorvaneDefaults(defaults);
    KMPreferences::registerApplicationDefaults(defaults);
    // Has to come after the defaults are registered and before the launch steps read it. Without
    // it an untitled document could join the list the tests compare.
    defaults.setObject(false, OpenUntitledKey); // only the reopened documents, for these checks
    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    delegate.applicationWillFinishLaunching();
    // The flag has to be up between the two steps and down again afterwards.
    EXPECT_TRUE(delegate.isFinishingLaunch());
    const bool named = delegate.openFilesNamedAtLaunch(arguments);
    delegate.applicationDidFinishLaunching(modifiers, named);
    EXPECT_FALSE(delegate.isFinishingLaunch());
}

} // namespace

TEST(MorvaneAppDelegate, LaunchMakesTheSupportFoldersAndReopensTheLastQuitsDocuments)
{
    saveDocumentAt(homePath(QStringLiteral("Drawings/First.morvane")));
    saveDocumentAt(homePath(QStringLiteral("Drawings/Second.morvane")));
    // Four kinds of entry: a home-relative path, an empty one, a file that doesn't exist, and an
    // absolute path. Only the first and the last can open, and they must keep their order.
    UserDefaults::standardUserDefaults().setObject(
        QVariantList{QStringLiteral("~/Drawings/First.morvane"), QString(), QStringLiteral("~/Drawings/Gone.morvane"),
                     homePath(QStringLiteral("Drawings/Second.morvane"))},
        DocumentsToOpenOnLaunchKey);
    int presented = 0;
    // Takes the place of the error presenter and counts instead. It writes to a local variable, so
    // it has to be cleared before the test returns.
    KMAbstractDocument::setErrorPresenter([&](const KMError&) { ++presented; });

    launch(Qt::NoModifier);

    for (const char* folder : {"Stencils", "Templates", "Scripts"})
        EXPECT_TRUE(QFileInfo(homePath(QStringLiteral("data/Morvane/%1").arg(QLatin1String(folder)))).isDir()) << folder;
    EXPECT_EQ(openPaths(), (QStringList{homePath(QStringLiteral("Drawings/First.morvane")), homePath(QStringLiteral("Drawings/Second.morvane"))}));
    EXPECT_EQ(presented, 0) << "a file that is gone is skipped silently";
    KMAbstractDocument::setErrorPresenter({});
    // Windows go while the application object still exists, as the Quit command closes them.
    for (const Ref<KMAbstractDocument>& document : QList<Ref<KMAbstractDocument>>(KMDocumentController::sharedDocumentController().documents()))
        document->close();
}

// The stored list names a file that really exists, so an empty result can only come from the Shift
// key.
TEST(MorvaneAppDelegate, ShiftAtLaunchSkipsReopening)
{
    saveDocumentAt(homePath(QStringLiteral("Drawings/First.morvane")));
    UserDefaults::standardUserDefaults().setObject(QVariantList{QStringLiteral("~/Drawings/First.morvane")}, DocumentsToOpenOnLaunchKey);
    launch(Qt::ShiftModifier);
    EXPECT_TRUE(openPaths().isEmpty());
}

// Files named on the command line are what the user asked for: the last run's documents stay
// closed; options alone name no file and leave the reopening as it was.
TEST(MorvaneAppDelegate, FilesNamedAtLaunchOpenAlone)
{
    saveDocumentAt(homePath(QStringLiteral("Drawings/First.morvane")));
    saveDocumentAt(homePath(QStringLiteral("Drawings/Named.morvane")));
    UserDefaults::standardUserDefaults().setObject(QVariantList{QStringLiteral("~/Drawings/First.morvane")}, DocumentsToOpenOnLaunchKey);
    // "--new" is an option and is passed over, while the path after it is opened. As a file was
    // named, the stored First.morvane stays closed.
    launch(Qt::NoModifier, {QStringLiteral("--new"), homePath(QStringLiteral("Drawings/Named.morvane"))});
    EXPECT_EQ(openPaths(), QStringList{homePath(QStringLiteral("Drawings/Named.morvane"))});
    for (const Ref<KMAbstractDocument>& document : QList<Ref<KMAbstractDocument>>(KMDocumentController::sharedDocumentController().documents()))
        document->close();

    // With options alone the answer is false, which is the value that lets the launch go on to
    // reopen documents.
    EXPECT_FALSE(MorvaneAppDelegate::sharedDelegate().openFilesNamedAtLaunch({QStringLiteral("--new")}));
}

TEST(MorvaneAppDelegate, UnreadableReopenEntryIsPresentedWithItsEntry)
{
    QFile broken(homePath(QStringLiteral("Broken.morvane")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("garbage");
    // Closed explicitly, so that the bytes are in the file before the launch tries to read it.
    broken.close();
    // The file exists but can't be read as a document. Unlike a missing file, which is passed over
    // in silence, this one has to be reported.
    UserDefaults::standardUserDefaults().setObject(QVariantList{QStringLiteral("~/Broken.morvane")}, DocumentsToOpenOnLaunchKey);
    QList<KMError> presented;
    KMAbstractDocument::setErrorPresenter([&](const KMError& error) { presented.append(error); });
    launch(Qt::NoModifier);
    KMAbstractDocument::setErrorPresenter({});
    ASSERT_EQ(presented.size(), 1);
    // The message names the entry as it was stored, with "~/", not the expanded path.
    EXPECT_TRUE(presented.first().localizedDescription().startsWith(QStringLiteral("The document \u201c~/Broken.morvane\u201d could not be opened.")))
        << presented.first().localizedDescription().toStdString();
}

TEST(MorvaneAppDelegate, RefusedShapeFileIsLoggedOnceAndTheOthersStillLoad)
{
    const QString folder = homePath(QStringLiteral("Shapes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile bad(folder + QLatin1String("/Bad.morvaneshapes"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Wrong in two ways: the XML is never finished, and "shapes" holds a string where a list
    // belongs.
    bad.write("<plist><dict><key>shapes</key><string>not a list</string>");
    bad.close();
    // A sound file in the same folder shows that one refusal doesn't end the scan.
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVANE_SOURCE_DIR "/MorvaneShapes/tests/data/shapes/Sample-xml.morvaneshapes"),
                            folder + QLatin1String("/Good.morvaneshapes")));
    // An empty file with another extension: it must not be tried as a shape file, or it would add
    // a second refusal to the log.
    QFile ignored(folder + QLatin1String("/Notes.txt"));
    ASSERT_TRUE(ignored.open(QIODevice::WriteOnly));
    ignored.close();
    UserDefaults::standardUserDefaults().setObject(QVariantList{QStringLiteral("~/Shapes")}, ShapeSearchPathsKey);

    // Capturing starts before the shapes are loaded, since the refusal is logged during that call.
    LogCapture log;
    MorvaneAppDelegate::sharedDelegate().loadAllShapes();
    const QStringList refusals = log.lines().filter(QStringLiteral("Invalid shape file - "));
    // On failure the entire captured log is printed, which shows what was refused instead.
    ASSERT_EQ(refusals.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refusals.first().endsWith(QLatin1String("Bad.morvaneshapes")));
    EXPECT_TRUE(Shape::knownShapeName(QStringLiteral("SampleWedge"))) << "the good file beside it loaded";
}

TEST(MorvaneAppDelegate, QuitStoresTheShownDocumentsHomeRelative)
{
    const QString inHome = homePath(QStringLiteral("Drawings/Kept.morvane"));
    saveDocumentAt(inHome);
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    KMError error;
    // Opened without showing it, so the test can attach a plain window of its own in the next
    // step.
    Ref<KMAbstractDocument> shown = controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(inHome), false, &error);
    ASSERT_TRUE(shown);
    shown->addWindowController(std::make_unique<PlainWindowController>());
    shown->showWindows();
    // A second document is shown but has never been saved. It has no path to reopen, so the stored
    // list must leave it out.
    Ref<KMMorvaneDocument> untitled = documentWithCanvases(1);
    untitled->addWindowController(std::make_unique<PlainWindowController>());
    untitled->showWindows();
    controller.addDocument(untitled);

    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    // The list of open documents is taken at this early step, while they are still shown, and is
    // written to the defaults only by the terminate step. Calling them the other way round would
    // store the list before it had been gathered.
    delegate.earlyShouldTerminate();
    // The home folder is cut down to "~/", so the entry still works if the home folder moves.
    EXPECT_EQ(delegate.documentsOpenAtQuit(), QStringList{QStringLiteral("~/Drawings/Kept.morvane")});
    delegate.applicationWillTerminate();
    EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey(DocumentsToOpenOnLaunchKey).toList(),
              QVariantList{QStringLiteral("~/Drawings/Kept.morvane")});
    EXPECT_TRUE(QFileInfo(homePath(QStringLiteral("config/Morvane/Morvane.plist"))).isFile()) << "written at quit";
    untitled->close();
    shown->close();
}

namespace {

// The program's own browser over the test's library, kept with the inspector layout as the
// program keeps it.
class DelegateBrowserTest : public ResourceBrowserTest {
protected:
    // The base fixture comes first because it sets up the library and the manager member. The
    // stencil is saved before the manager starts, so it is in the folder from the outset, and the
    // shared pointer is set last, once there is a manager to point to.
    void SetUp() override
    {
        ResourceBrowserTest::SetUp();
        KMInspectorRegistry::install();
        // The version has to match the one in the layout that the launch tests store, as the
        // layout carries its version with it.
        KIInspectorRegistry::setInspectorDefaultsVersion(QStringLiteral("5.0"));
        saveStencil(QStringLiteral("Shapes.mvstencil"));
        startManager();
        KMResourceController::setSharedStencilManager(manager.get());
    }
    // The shared pointer only borrows the fixture's manager, so it is cleared before the base
    // class takes its own things down.
    void TearDown() override
    {
        KMResourceController::setSharedStencilManager(nullptr);
        ResourceBrowserTest::TearDown();
    }
    // Walks from the stored layout to the browser's entry. A missing step gives an empty map, so
    // callers then see an invalid value and the comparison fails without a crash.
    static QVariantMap keptBrowserState()
    {
        return UserDefaults::standardUserDefaults()
            .objectForKey(KIInspectorConfigurationDefaultsKey)
            .toMap()
            .value(KMInspectorRegistry::StencilPaletteKey)
            .toMap();
    }
};

} // namespace

// The quit records the browser while it is still on screen: the layout kept for the next run
// holds it shown at its frame, not as the closing windows leave it.
TEST_F(DelegateBrowserTest, QuitRecordsWhetherTheBrowserIsShownBeforeAnythingCloses)
{
    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Quitting without a browser must record it as not shown, and merely asking about it must not
    // create one. The shared accessor makes it on first use, so the check goes through the
    // separate "has" call.
    delegate.applicationWillTerminate();
    EXPECT_FALSE(defaults.objectForKey(IsPaletteVisibleKey).toBool()) << "no browser was made";
    EXPECT_FALSE(KMResourceController::hasSharedResourceController()) << "the quit made one";

    KMResourceController& browser = KMResourceController::sharedResourceController();
    browser.showWindow();
    const QRect frame(60, 70, 320, 660);
    // Set after the window is shown, with the waiting events handled next, so that the recorded
    // frame is this one and not a default position.
    browser.window()->setGeometry(frame);
    QApplication::processEvents();
    delegate.applicationWillTerminate();
    EXPECT_TRUE(defaults.objectForKey(IsPaletteVisibleKey).toBool());
    // The visible state is kept in two places, a key of its own and the browser's entry in the
    // layout, and both have to agree.
    EXPECT_EQ(keptBrowserState().value(QStringLiteral("visible")), QVariant(true));
    EXPECT_EQ(keptBrowserState().value(QStringLiteral("frame")).toString(), stringFromRect(QRectF(frame)));

    // The same quit step runs again after closing, to show that the state is taken afresh each
    // time and isn't left over from the previous call.
    browser.close();
    QApplication::processEvents();
    delegate.applicationWillTerminate();
    EXPECT_FALSE(defaults.objectForKey(IsPaletteVisibleKey).toBool());
    EXPECT_EQ(keptBrowserState().value(QStringLiteral("visible")), QVariant(false));
}

namespace {

// One row of the launch table: the first three fields are what the launch starts from, and the
// last is whether the browser should be on screen afterwards.
struct BrowserAtLaunch {
    bool shownAtQuit;
    bool rememberPalettes;
    Qt::KeyboardModifiers modifiers;
    bool shown;
};

class DelegateBrowserLaunchTest : public DelegateBrowserTest, public ::testing::WithParamInterface<BrowserAtLaunch> {};

} // namespace

// Launching shows the browser when the last quit left it shown and the preference asks for it
// (Shift keeps only documents closed). The layout kept at that quit, restored after, places the
// browser but never shows it by itself.
TEST_P(DelegateBrowserLaunchTest, ShowsTheBrowserLeftShownOnlyWhenThePreferenceAsks)
{
    const BrowserAtLaunch& row = GetParam();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The flag is stored directly instead of through a real quit, so each row controls it
    // independently of the layout below.
    defaults.setObject(row.shownAtQuit, IsPaletteVisibleKey);
    defaults.setObject(row.rememberPalettes, RememberOpenPalettesKey);
    const QRect frame(80, 90, 320, 640);
    // The layout says "visible" in each row, even where the flag says otherwise. If restoring it
    // could show the browser, the rows that expect it hidden would fail.
    defaults.setObject(QVariantMap{{KIInspectorVersionKey, QStringLiteral("5.0")},
                                   {KMInspectorRegistry::StencilPaletteKey,
                                    QVariantMap{{QStringLiteral("visible"), true}, {QStringLiteral("frame"), stringFromRect(QRectF(frame))}}}},
                       KIInspectorConfigurationDefaultsKey);

    // Launching comes first and decides whether the browser is shown. Restoring the layout
    // afterwards may only place it.
    launch(row.modifiers);
    ASSERT_TRUE(KMInspectorRegistry::sharedInspector().restoreLaunchConfiguration());
    QApplication::processEvents();

    // Checked before the accessor is used, because the accessor would create the browser itself
    // and hide that the launch had not.
    ASSERT_TRUE(KMResourceController::hasSharedResourceController());
    KMResourceController& browser = KMResourceController::sharedResourceController();
    EXPECT_EQ(browser.isVisible(), row.shown);
    // The frame has to be right for a hidden browser too, so that it opens in its old place when
    // it is shown later.
    EXPECT_EQ(browser.window()->geometry(), frame);
    browser.close();
}

// The first row holds Shift and still expects the browser. The other two each switch off one of
// the two conditions, and either one alone is enough to keep it hidden.
INSTANTIATE_TEST_SUITE_P(MorvaneAppDelegate, DelegateBrowserLaunchTest,
                         ::testing::Values(BrowserAtLaunch{true, true, Qt::ShiftModifier, true},
                                           BrowserAtLaunch{true, false, Qt::NoModifier, false},
                                           BrowserAtLaunch{false, true, Qt::NoModifier, false}));

// "Color Profiles Folder" makes the folder when it is missing and shows it; when it cannot be
// made or shown, the user is told why, with the folder named.
TEST(MorvaneAppDelegate, ColorProfilesFolderIsMadeAndShownOrTheUserIsToldWhy)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icc");
    // Starts without the folder, so the first call has to create it.
    QDir(folder).removeRecursively();
    QStringList opened;
    bool opens = true;
    // The replacement records each folder it is asked to show and answers with the flag, so
    // changing the flag later makes showing fail without touching the file system.
    MorvaneAppDelegate::setFolderOpener([&](const QString& shown) {
        opened.append(shown);
        return opens;
    });
    QStringList presented;
    KMAbstractDocument::setErrorPresenter([&](const KMError& error) { presented.append(error.localizedDescription()); });
    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();

    ASSERT_TRUE(delegate.performAction(QStringLiteral("launchColorSyncUtility:"), nullptr));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(opened, QStringList{folder});
    EXPECT_TRUE(presented.isEmpty());

    // The folder exists by now, so only showing it can fail, and the message must come from that.
    opens = false;
    delegate.performAction(QStringLiteral("launchColorSyncUtility:"), nullptr);
    ASSERT_EQ(presented.size(), 1);
    EXPECT_TRUE(presented.last().contains(folder)) << presented.last().toStdString();

    // A file where the folder should be: it cannot be made, and nothing is shown.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    delegate.performAction(QStringLiteral("launchColorSyncUtility:"), nullptr);
    ASSERT_EQ(presented.size(), 2);
    EXPECT_TRUE(presented.last().contains(folder)) << presented.last().toStdString();
    // Still two calls, one that worked and one that failed: when the folder can't be made, the
    // opener must not be asked at all.
    EXPECT_EQ(opened.size(), 2);

    // The blocking file would stop later tests from making the folder.
    QFile::remove(folder);
    // Both replacements refer to local variables of this test, so they must be taken out before
    // those variables go.
    MorvaneAppDelegate::setFolderOpener({});
    KMAbstractDocument::setErrorPresenter({});
}
