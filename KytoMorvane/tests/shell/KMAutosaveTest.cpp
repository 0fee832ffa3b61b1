// Autosaving: each document keeps one copy of its own however it is named, written off the main
// thread; Save, Save As and closing (with or without saving) take the copy away; copies a run
// left when it ended without closing its documents (killed, crashed) are offered at the next
// launch and come back as edited documents under their own names.
#include "ArchivingTestSupport.h"
#include "ShellTestSupport.h"

#include "shell/KMAbstractWindowController.h"
#include "shell/KMAutosaveRecoveryPanel.h"
#include "shell/KMAutosaveStore.h"
#include "shell/KMDocumentController.h"
#include "shell/KMSupportFolders.h"
#include "shell/MorvaneAppDelegate.h"

#include "AppKit/Window.h"

#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "document/NativeFileData.h"

#include "AppKit/Window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLockFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace ShellTestSupport;

namespace KMAutosaveTests {

QString autosaveFolder()
{
    return KMSupportFolders::supportFolder(QStringLiteral("Autosave"));
}

// The dictionary of a flat copy or of a package's "data.plist".
QVariantMap copyDictionary(const QString& path)
{
    QFile file(QFileInfo(path).isDir() ? QDir(path).filePath(QStringLiteral("data.plist")) : path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return NativeFileData::dictionaryFromData(file.readAll(), nullptr).value_or(QVariantMap());
}

// Every autosaved copy under the autosave folder, of any run.
QStringList allCopies()
{
    QStringList copies;
    const QDir folder(autosaveFolder());
    for (const QString& run : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& copy : QDir(folder.filePath(run)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            copies << run + QLatin1Char('/') + copy;
    return copies;
}

// An edited document in the document controller, saved first at path when one is given; closed
// (without questions) at the end.
struct OpenDocument {
    explicit OpenDocument(const QString& path = {}, const QString& canvasTitle = QStringLiteral("Edited"))
    {
        document = documentWithCanvases(1);
        document->setPreferredFileType(GraphDocument::FlatFileType);
        if (!path.isEmpty()) {
            KMError error;
            EXPECT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error))
                << error.displayString().toStdString();
        }
        renameCanvas(document->models().first().get(), canvasTitle);
        KMDocumentController::sharedDocumentController().addDocument(document);
    }
    ~OpenDocument()
    {
        if (!document->isClosed())
            document->close();
        KMDocumentController::sharedDocumentController().autosaveStore().waitForWrites();
    }
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    Ref<KMMorvaneDocument> document;
};

void autosaveNow()
{
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    controller.autosaveDocuments();
    controller.autosaveStore().waitForWrites();
}

// Two documents called alike, from two folders, and two untitled ones: each keeps a copy of its
// own that names its own file and holds its own edits.
TEST(KMAutosave, DocumentsNamedAlikeKeepCopiesOfTheirOwn)
{
    QTemporaryDir first, second;
    OpenDocument a(first.filePath(QStringLiteral("Plan.morvane")), QStringLiteral("First plan"));
    OpenDocument b(second.filePath(QStringLiteral("Plan.morvane")), QStringLiteral("Second plan"));
    OpenDocument c({}, QStringLiteral("First sketch"));
    OpenDocument d({}, QStringLiteral("Second sketch"));
    autosaveNow();

    KMAutosaveStore& store = KMDocumentController::sharedDocumentController().autosaveStore();
    QSet<QString> paths;
    for (const OpenDocument* open : {&a, &b, &c, &d}) {
        const QString copy = store.copyPath(*open->document);
        paths.insert(copy);
        const QVariantMap dictionary = copyDictionary(copy);
        EXPECT_EQ(dictionary.value(QStringLiteral("AutosavedUrl")).toString(),
                  open->document->fileURL().isEmpty() ? QString() : open->document->fileURL().toString(QUrl::FullyEncoded));
        EXPECT_EQ(dictionary.value(QStringLiteral("SheetTitle")).toString(), open->document->models().first()->sheetTitle());
    }
    EXPECT_EQ(paths.size(), 4);
    // The documents' own files are left as the user saved them.
    EXPECT_FALSE(copyDictionary(first.filePath(QStringLiteral("Plan.morvane"))).contains(QStringLiteral("AutosavedUrl")));
}

// Save, Save As (the untitled document given a name), Don't Save and closing a saved document
// each leave no copy behind.
TEST(KMAutosave, SavingOrClosingTakesTheCopyAway)
{
    QTemporaryDir folder;
    const struct {
        const char* name;
        bool titled;
        std::function<void(KMMorvaneDocument&)> act;
    } cases[] = {
        {"Save", true, [](KMMorvaneDocument& document) { EXPECT_TRUE(document.saveDocument()); }},
        {"Save As of an untitled document", false,
         [&folder](KMMorvaneDocument& document) {
             KMAbstractDocument::setSavePanelRunner([&folder](KMAbstractDocument&, unsigned) {
                 return std::optional<KMAbstractDocument::SaveDestination>(
                     {QUrl::fromLocalFile(folder.filePath(QStringLiteral("Named.morvane"))), GraphDocument::FormatTypeName});
             });
             EXPECT_TRUE(document.saveDocumentAs());
             KMAbstractDocument::setSavePanelRunner(nullptr);
         }},
        {"Don't Save", true,
         [](KMMorvaneDocument& document) {
             KMAbstractDocument::setSaveChangesQuestion([](const KMAbstractDocument&) { return KMAbstractDocument::DiscardChanges; });
             EXPECT_TRUE(document.canCloseDocument());
             KMAbstractDocument::setSaveChangesQuestion(nullptr);
             document.close();
         }},
        {"Save when asked on closing", true,
         [](KMMorvaneDocument& document) {
             KMAbstractDocument::setSaveChangesQuestion([](const KMAbstractDocument&) { return KMAbstractDocument::SaveChanges; });
             EXPECT_TRUE(document.canCloseDocument());
             KMAbstractDocument::setSaveChangesQuestion(nullptr);
             document.close();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDocument open(c.titled ? folder.filePath(QStringLiteral("%1.morvane").arg(c.name)) : QString());
        autosaveNow();
        const QString copy = KMDocumentController::sharedDocumentController().autosaveStore().copyPath(*open.document);
        ASSERT_TRUE(QFileInfo::exists(copy));
        c.act(*open.document);
        KMDocumentController::sharedDocumentController().autosaveStore().waitForWrites();
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(allCopies(), QStringList());
    }
}

using ArchivingTestSupport::CountedShape;

QList<CountedShape*> addCountedShapes(KMModel* canvas, int count)
{
    QList<CountedShape*> shapes;
    for (int i = 0; i < count; ++i) {
        Ref<CountedShape> shape = Graphic::create<CountedShape>();
        // At least 20 microseconds each, so that a turn of a few milliseconds cannot walk a
        // thousand of them however fast the build is.
        shape->leastArchivingNanoseconds = 20'000;
        shape->setBounds(QRectF(60 * (i % 40), 60 * (i / 40), 40, 40));
        canvas->insertGraphic(shape, 0, nullptr);
        shapes << shape.get();
    }
    return shapes;
}

// Spins the event loop as the program's would until the turns archiving for the autosave have
// walked every edited document.
void runArchivingTurns()
{
    QElapsedTimer waited;
    waited.start();
    while (KMDocumentController::sharedDocumentController().isKeepingGraphicArchives() && waited.elapsed() < 60000)
        QCoreApplication::processEvents();
}

// With autosaving on, the edited documents' graphics are archived in short turns of the event
// loop; the first autosave then archives only the graphics changed since, even when graphics came,
// went and changed, and documents closed, while the turns went on. The copy is what a save writes.
TEST(KMAutosave, TheFirstAutosaveArchivesOnlyWhatChangedAfterTheIdleTurns)
{
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    constexpr int kShapes = 1000;
    OpenDocument open; // walked first: added first
    KMModel* canvas = open.document->models().first().get();
    const QList<CountedShape*> shapes = addCountedShapes(canvas, kShapes);
    auto closing = std::make_unique<OpenDocument>();
    const QList<CountedShape*> closingShapes = addCountedShapes(closing->document->models().first().get(), kShapes);
    const auto archived = [](const QList<CountedShape*>& list) {
        return std::count_if(list.begin(), list.end(), [](const CountedShape* shape) { return shape->archived > 0; });
    };

    struct AutosavingOn {
        AutosavingOn() { KMDocumentController::sharedDocumentController().setAutosavingDelay(3600); } // no autosave but the test's
        ~AutosavingOn() { KMDocumentController::sharedDocumentController().setAutosavingDelay(0); }
    };
    std::optional<AutosavingOn> autosaving(std::in_place);
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller.isKeepingGraphicArchives());
    EXPECT_LT(archived(shapes), kShapes) << "in turns, not all at once";
    // Meanwhile a shape walked already moves, one comes, one not walked yet goes.
    CountedShape* moved = shapes[kShapes - 1]; // inserted last, at the back: walked first
    ASSERT_EQ(moved->archived, 1);
    moved->setBounds(moved->bounds().translated(5, 5));
    Ref<CountedShape> added = Graphic::create<CountedShape>();
    added->setBounds(QRectF(-100, -100, 30, 30));
    canvas->insertGraphic(added, 0, nullptr);
    const Ref<Graphic> removed(shapes[kShapes / 2]);
    ASSERT_EQ(shapes[kShapes / 2]->archived, 0);
    canvas->removeGraphic(removed.get());
    // The other document closes halfway through its walk.
    while (archived(closingShapes) == 0 && controller.isKeepingGraphicArchives())
        QCoreApplication::processEvents();
    EXPECT_LT(archived(closingShapes), kShapes);
    closing.reset();
    runArchivingTurns();
    ASSERT_FALSE(controller.isKeepingGraphicArchives());
    autosaving.reset();
    CountedShape* late = shapes[3];
    late->setBounds(late->bounds().translated(0, 7));

    QHash<const CountedShape*, int> before;
    for (CountedShape* shape : shapes)
        before.insert(shape, shape->archived);
    autosaveNow();
    for (CountedShape* shape : shapes) {
        if (shape == removed.get() || shape == moved)
            continue;
        SCOPED_TRACE(canvas->indexOfGraphic(shape));
        EXPECT_EQ(before.value(shape), 1) << "walked once";
        EXPECT_EQ(shape->archived - before.value(shape), shape == late ? 1 : 0) << "the autosave archives what changed after the walk";
    }
    EXPECT_EQ(moved->archived, 2) << "again after it moved: by a later walk or by the autosave";

    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("Saved.morvane"));
    KMError error;
    ASSERT_TRUE(open.document->saveToURL(QUrl::fromLocalFile(saved), GraphDocument::FormatTypeName, KMAbstractDocument::SaveToOperation, &error))
        << error.displayString().toStdString();
    const QString copy = controller.autosaveStore().copyPath(*open.document);
    const QVariantList autosavedGraphics = copyDictionary(copy).value(QStringLiteral("GraphicsList")).toList();
    EXPECT_EQ(autosavedGraphics.size(), canvas->graphicCount());
    EXPECT_EQ(autosavedGraphics, copyDictionary(saved).value(QStringLiteral("GraphicsList")).toList());
}

// A run killed while it held its lock: a child process takes a run's lock and ends without
// releasing it, as a killed program does.
void leaveLockOfEndedRun(const QString& runFolder)
{
    const pid_t child = ::fork();
    if (child == 0) {
        QLockFile lock(runFolder + QStringLiteral(".lock"));
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// An earlier run, in the application's autosave folder, that ends without closing its
// documents: one titled package with a picture and two untitled documents. Its copies are moved
// to a run folder whose lock a process that has ended holds, as a killed run leaves them.
void leaveCopiesOfAKilledRun(const QString& titledPath)
{
    QString runFolder;
    {
        KMAutosaveStore earlier(autosaveFolder());
        Ref<KMMorvaneDocument> titled = documentWithCanvases(1);
        addImageGraphic(titled->models().first().get());
        KMError error;
        ASSERT_TRUE(titled->saveToURL(QUrl::fromLocalFile(titledPath), GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error));
        renameCanvas(titled->models().first().get(), QStringLiteral("Unsaved title"));
        Ref<KMMorvaneDocument> untitled = documentWithCanvases(2);
        renameCanvas(untitled->models().first().get(), QStringLiteral("Sketch"));
        Ref<KMMorvaneDocument> other = documentWithCanvases(1);
        renameCanvas(other->models().first().get(), QStringLiteral("Other"));
        for (KMMorvaneDocument* document : {titled.get(), untitled.get(), other.get()})
            ASSERT_TRUE(earlier.autosave(*document, &error)) << error.displayString().toStdString();
        earlier.waitForWrites();
        runFolder = QFileInfo(earlier.copyPath(*titled)).absolutePath();
        // A run still going is never offered: its lock is held.
        EXPECT_TRUE(KMDocumentController::sharedDocumentController().autosaveStore().leftCopies().isEmpty());
    }
    const QString killedRun = QDir(autosaveFolder()).filePath(QStringLiteral("killed-run"));
    ASSERT_TRUE(QDir().rename(runFolder, killedRun));
    leaveLockOfEndedRun(killedRun);
}

// Drives the recovery panel when it shows: unchecks the rows named, then presses the button.
void answerRecoveryPanel(const QStringList& uncheck, KMAutosaveRecoveryPanel::Choice choice, QStringList* listed)
{
    QTimer::singleShot(0, [=] {
        auto* panel = dynamic_cast<KMAutosaveRecoveryPanel*>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        for (int row = 0; row < panel->copyList()->count(); ++row) {
            QListWidgetItem* item = panel->copyList()->item(row);
            listed->append(item->text().section(QStringLiteral(" \u2014 "), 0, 0));
            if (uncheck.contains(listed->last()))
                item->setCheckState(Qt::Unchecked);
        }
        QPushButton* button = choice == KMAutosaveRecoveryPanel::Restore   ? panel->restoreButton()
                              : choice == KMAutosaveRecoveryPanel::Discard ? panel->discardButton()
                                                                           : panel->laterButton();
        button->click();
    });
}

// After a run was killed, the next launch lists its copies; the checked ones come back edited,
// the titled one under its own file with its picture, the untitled one untitled; the unchecked
// one is offered again, and Discard then deletes it.
TEST(KMAutosave, CopiesOfAKilledRunAreOfferedAtTheNextLaunch)
{
    QTemporaryDir folder;
    const QString titledPath = folder.filePath(QStringLiteral("Floor.morvane"));
    leaveCopiesOfAKilledRun(titledPath);
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    ASSERT_EQ(controller.autosaveStore().leftCopies().size(), 3);

    // Later keeps everything for another launch.
    QStringList listed;
    answerRecoveryPanel({}, KMAutosaveRecoveryPanel::Later, &listed);
    controller.offerAutosavedCopies();
    EXPECT_EQ(listed.size(), 3);
    EXPECT_TRUE(controller.documents().isEmpty());
    ASSERT_EQ(controller.autosaveStore().leftCopies().size(), 3);

    listed.clear();
    answerRecoveryPanel({QStringLiteral("Untitled")}, KMAutosaveRecoveryPanel::Restore, &listed);
    controller.offerAutosavedCopies();
    EXPECT_TRUE(listed.contains(QStringLiteral("Floor.morvane")));
    QList<Ref<KMAbstractDocument>> restored = controller.documents();
    ASSERT_EQ(restored.size(), 1);
    KMAbstractDocument& floor = *restored.first();
    EXPECT_EQ(floor.fileURL(), QUrl::fromLocalFile(titledPath));
    EXPECT_TRUE(floor.isDocumentEdited());
    EXPECT_EQ(floor.models().first()->sheetTitle(), QStringLiteral("Unsaved title"));
    EXPECT_EQ(floor.imageReferences().size(), 1);
    // The copy is now this run's copy of the document, and goes when it closes.
    EXPECT_TRUE(QFileInfo::exists(controller.autosaveStore().copyPath(floor)));
    EXPECT_EQ(controller.autosaveStore().leftCopies().size(), 2);
    floor.close();
    controller.autosaveStore().waitForWrites();

    listed.clear();
    answerRecoveryPanel({}, KMAutosaveRecoveryPanel::Discard, &listed);
    controller.offerAutosavedCopies();
    EXPECT_EQ(listed, QStringList({QStringLiteral("Untitled"), QStringLiteral("Untitled")}));
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_TRUE(controller.autosaveStore().leftCopies().isEmpty());
    EXPECT_EQ(allCopies(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(QDir(autosaveFolder()).filePath(QStringLiteral("killed-run"))));
}

// At launch the panel is the only window: its closing must not end the program before the
// documents it restores show theirs. Run in the application's own loop, where the last window's
// closing is announced, wired as the program wires it.
TEST(KMAutosave, TheProgramRunsOnWithTheDocumentsThePanelRestored)
{
    QTemporaryDir folder;
    leaveCopiesOfAKilledRun(folder.filePath(QStringLiteral("Floor.morvane")));
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    const bool quitsByItself = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QMetaObject::Connection wiring = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &delegate,
                                                            [&delegate] { delegate.quitWhenNoWindowIsShown(); });
    QStringList listed;
    constexpr int kStillRunning = 7;
    QTimer::singleShot(0, [&controller, &listed] {
        answerRecoveryPanel({QStringLiteral("Untitled")}, KMAutosaveRecoveryPanel::Restore, &listed);
        controller.offerAutosavedCopies();
        // Two more turns of the loop, past any check the panel's closing queued.
        QTimer::singleShot(0, [] { QTimer::singleShot(0, [] { QCoreApplication::exit(kStillRunning); }); });
    });
    const int status = QCoreApplication::exec();
    QObject::disconnect(wiring);
    QGuiApplication::setQuitOnLastWindowClosed(quitsByItself);

    EXPECT_EQ(status, kStillRunning);
    ASSERT_EQ(controller.documents().size(), 1);
    KMAbstractDocument& floor = *controller.documents().first();
    ASSERT_FALSE(floor.windowControllers().isEmpty());
    EXPECT_TRUE(floor.windowControllers().first()->window()->isVisible());
    floor.close();
    controller.autosaveStore().waitForWrites();
    for (const KMAutosaveStore::LeftCopy& copy : controller.autosaveStore().leftCopies())
        controller.autosaveStore().discard(copy);
}

} // namespace KMAutosaveTests
