// Saving documents: the safe save never loses the previous file (also when a flat file turns
// into a package and the disk fails halfway), a folder without permission is refused before
// anything is written, and Save To leaves the open document as it was.
#include "ShellTestSupport.h"

#include "shell/KMPreferences.h"

#include "Foundation/FileWrapper.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Graphics/PDFDocument.h"
#include "document/KMModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace ShellTestSupport;

namespace {

// Gives the same empty array for a file that cannot be opened as for an empty one, so a test that
// compares contents before and after has to check first that it read something.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names everything directly inside the folder, so that one comparison with the expected list shows
// both a missing file and a stray one.
QStringList folderEntries(const QString& path)
{
    // Hidden and System entries are asked for too: a temporary file with a leading dot or a
    // dangling link left by a save would otherwise go unnoticed.
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Makes every write past limit bytes fail, as a full disk would, for the life of the scope.
class FileSizeLimit {
public:
    // The limit holds for the whole process, not just for the thread or file at hand, so the scope
    // should enclose nothing but the save under test.
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored the write returns an error instead, which is what the save has to cope with.
        // This comes before the limit is lowered, so no write meets the limit with the default
        // handler in place.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        // Only the soft limit is lowered. The hard limit stays, so a process without privileges
        // can still raise the soft one again in the destructor.
        limited.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        // Undone in the reverse order: the limit goes up first, while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would put the old limit back when it is destroyed, ending the shortage while the
    // first object is still in scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace

TEST(KMAbstractDocumentSaving, SavesAndMarksTheDocumentSaved)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    document->setPreferredFileType(GraphDocument::FlatFileType);
    // The rename makes the document edited, so that the check after the save shows the mark being
    // cleared rather than never having been set.
    renameCanvas(document->models().first().get(), QStringLiteral("Changed"));
    ASSERT_TRUE(document->isDocumentEdited());
    // Neither "nested" nor "deeper" exists yet, so the save has to create both folders on the way.
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("nested/deeper/Plan.morvane")));
    KMError error;
    ASSERT_TRUE(document->saveToURL(url, GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error))
        << error.displayString().toStdString();
    EXPECT_EQ(document->fileURL(), url);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->displayName(), QStringLiteral("Plan.morvane"));
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile());
    // The folder is what gets remembered, not the file: saving nested/deeper/Plan.morvane stores
    // the path up to "deeper".
    EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("LastSaveDirectory")).toString(),
              folder.filePath(QStringLiteral("nested/deeper")));
}

TEST(KMAbstractDocumentSaving, FlatFileBecomesAPackageInItsPlace)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Plan.morvane"));
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    document->setPreferredFileType(GraphDocument::FlatFileType);
    KMError error;
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error));
    ASSERT_TRUE(QFileInfo(path).isFile());

    addImageGraphic(document->models().first().get(), 64);
    // From here on the document wants to be a folder, while a regular file still occupies its
    // path. saveDocument is given no path and so has to replace that file where it stands.
    document->setPreferredFileType(GraphDocument::PackageFileType);
    ASSERT_TRUE(document->saveDocument());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(QFileInfo(path + QLatin1String("/data.plist")).isFile());
    // A single entry means that neither the old flat file under another name nor a temporary
    // package stays beside the new one.
    EXPECT_EQ(folderEntries(folder.path()), QStringList{QStringLiteral("Plan.morvane")});
}

TEST(KMAbstractDocumentSaving, DiskFailingMidWriteLeavesTheFlatFileByteForByte)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Plan.morvane"));
    Ref<KMMorvaneDocument> document = documentWithCanvases(2);
    document->setPreferredFileType(GraphDocument::FlatFileType);
    KMError error;
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error));
    const QByteArray before = fileBytes(path);
    // Without this, two failed reads would compare equal at the end and the test would pass with
    // no file there at all.
    ASSERT_FALSE(before.isEmpty());

    // The image alone is far larger than the limit, so the package's write fails part way.
    addImageGraphic(document->models().first().get(), 256);
    document->setPreferredFileType(GraphDocument::PackageFileType);
    bool saved = true;
    {
        // The limit is counted from the old file: one of 10,000 bytes gives 14,096. The braces end
        // the scope right after the save, so the checks below run under the normal limit.
        const FileSizeLimit fullDisk(rlim_t(before.size()) + 4096);
        // Written to the document's own path with SaveOperation, so the file at stake is the one
        // saved above.
        saved = document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, KMAbstractDocument::SaveOperation, &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isNull());
    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(folderEntries(folder.path()), QStringList{QStringLiteral("Plan.morvane")}) << "no half-written package is left";
    // A failed save must not clear the edited mark, or the document could be closed without a
    // question and the changes lost.
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST(KMAbstractDocumentSaving, FolderWithoutPermissionIsRefusedWithItsMessageAndNothingWritten)
{
    QTemporaryDir home;
    // QTemporaryDir creates its folder for the owner alone. Others need read and execute here, or
    // the child running as another user could not even reach "locked" and would fail for a
    // different reason.
    QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString locked = home.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    // Write is withheld from the owner as well, so the refusal also holds when the tests run as an
    // ordinary user and the child keeps that identity. Read stays, so the folder can be listed
    // afterwards.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);

    // Permission bits bind no one running as root, so the save runs in a child as another user.
    const auto saveAsSomeoneElse = [&] {
        // The group changes first, because once setuid has given up root, setgid would be refused.
        // A failed switch ends with 3, which cannot be mistaken for the expected 0.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        Ref<KMMorvaneDocument> document = documentWithCanvases(1);
        KMError error;
        const bool saved = document->saveToURL(QUrl::fromLocalFile(locked + QLatin1String("/Plan.morvane")),
                                               GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error);
        // Three parts have to match: the description, the recovery suggestion and the full path of
        // the file that was to be written, not just its folder.
        const bool messageRight =
            error.localizedDescription() == QStringLiteral("No permission to write to this location.")
            && error.userInfo().value(QStringLiteral("NSLocalizedRecoverySuggestion")).toString()
                   == QStringLiteral("You may be able to change the permission settings on the folder or volume and try again.")
            && error.userInfo().value(NSFilePathErrorKey).toString() == locked + QLatin1String("/Plan.morvane");
        // _exit skips destructors and exit handlers, so the child does not remove the temporary
        // folder that the parent still checks. The exit code is the only result that reaches the
        // parent.
        _exit(!saved && messageRight ? 0 : 1);
    };
    // The empty pattern matches whatever the child prints, so only the exit code decides.
    EXPECT_EXIT(saveAsSomeoneElse(), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(folderEntries(locked).isEmpty());
}

TEST(KMAbstractDocumentSaving, SaveToPNGAndPDFLeavesTypePathAndChangesAlone)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(2);
    const QUrl own = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Plan.morvane")));
    KMError error;
    ASSERT_TRUE(document->saveToURL(own, GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error));
    // An unsaved change is needed here: on an unedited document, a Save To that wrongly cleared
    // the mark would go unseen.
    renameCanvas(document->models().first().get(), QStringLiteral("Unsaved"));
    ASSERT_TRUE(document->isDocumentEdited());

    struct Case {
        QString type;
        QString name;
        QByteArray magic;
    };
    // Each file is recognised by its first four bytes. The escape \x89 ends before the P, which is
    // not a hexadecimal digit.
    const Case cases[] = {
        {KMAbstractDocument::PNGDataType, QStringLiteral("Plan.png"), QByteArray("\x89PNG")},
        {KMAbstractDocument::PDFDataType, QStringLiteral("Plan.pdf"), QByteArray("%PDF")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.type.toStdString());
        const QString path = folder.filePath(test.name);
        ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), test.type, KMAbstractDocument::SaveToOperation, &error))
            << error.displayString().toStdString();
        EXPECT_TRUE(fileBytes(path).startsWith(test.magic));
        // Checked after each export, so a type that takes over the document's path or file type is
        // named by the trace.
        EXPECT_EQ(document->fileURL(), own);
        EXPECT_EQ(document->fileType(), GraphDocument::FormatTypeName);
        EXPECT_TRUE(document->isDocumentEdited());
    }
    QString reason;
    const std::unique_ptr<PDFDocument> pdf = PDFDocument::load(fileBytes(folder.filePath(QStringLiteral("Plan.pdf"))), &reason);
    ASSERT_TRUE(pdf) << reason.toStdString();
    // The registered export area: the graphics of the current canvas, one page.
    EXPECT_EQ(pdf->pageCount(), 1);
    // Save To remembers its folder under a key of its own, apart from the LastSaveDirectory that
    // Save As writes.
    EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("LastExportDirectory")).toString(), folder.path());
}

TEST(KMAbstractDocumentSaving, SaveToOfTheNativeTypeTakesTheExportSettingsForThatWriteOnly)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    // The document's own settings are the opposite of the export settings below, uncompressed and
    // flat against compressed and package, so a value that leaks from one to the other shows.
    document->setSaveCompressed(false);
    document->setPreferredFileType(GraphDocument::FlatFileType);
    KMPreferences::setExportMorvaneReadOnly(true);
    KMPreferences::setExportMorvaneCompress(true);
    KMPreferences::setExportMorvanePreferredFileType(GraphDocument::PackageFileType);
    const QString copy = folder.filePath(QStringLiteral("Copy.morvane"));
    KMError error;
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(copy), GraphDocument::FormatTypeName, KMAbstractDocument::SaveToOperation, &error));
    // A folder at this path shows that the export preference chose the form, since the document
    // itself asks for a flat file.
    EXPECT_TRUE(QFileInfo(copy).isDir());
    EXPECT_FALSE(document->readOnly());
    EXPECT_FALSE(document->saveCompressed());
    EXPECT_EQ(document->storedPreferredFileType(), int(GraphDocument::FlatFileType));

    // A fresh document reads the copy, because the open one can only show that it was left alone,
    // not what was written.
    Ref<KMMorvaneDocument> reread = KMMorvaneDocument::create();
    ASSERT_TRUE(reread->readFromURL(QUrl::fromLocalFile(copy), GraphDocument::FormatTypeName, &error));
    EXPECT_TRUE(reread->readOnly());
}

TEST(KMAbstractDocumentSaving, PackageKeepsItsVersionControlFolders)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Plan.morvane"));
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    document->setPreferredFileType(GraphDocument::PackageFileType);
    KMError error;
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error));
    // The names to keep come from this default, so it has to be set before the save that is
    // tested.
    UserDefaults::standardUserDefaults().setObject(QVariantList{QStringLiteral(".svn")}, QStringLiteral("VersionControlFileNames"));
    // An empty folder and a file with contents are both put in, so that a save carrying over only
    // files, or only the top level, is caught.
    ASSERT_TRUE(QDir().mkpath(path + QLatin1String("/.svn/props")));
    QFile entries(path + QLatin1String("/.svn/entries"));
    ASSERT_TRUE(entries.open(QIODevice::WriteOnly));
    entries.write("12\n");
    entries.close();

    renameCanvas(document->models().first().get(), QStringLiteral("Again"));
    ASSERT_TRUE(document->saveDocument());
    EXPECT_EQ(fileBytes(path + QLatin1String("/.svn/entries")), QByteArray("12\n"));
    EXPECT_TRUE(QFileInfo(path + QLatin1String("/.svn/props")).isDir());
}

TEST(KMAbstractDocumentSaving, RevertReadsTheFileAgainAndAnnouncesIt)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Plan.morvane")));
    KMError error;
    ASSERT_TRUE(document->saveToURL(url, GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error));
    // Taken after the save and before the rename, so it is the title the file holds.
    const QString savedTitle = document->models().first()->sheetTitle();
    renameCanvas(document->models().first().get(), QStringLiteral("Unsaved"));

    int announced = 0;
    // The address of the counter serves as the observer's identity, and the document as sender
    // keeps notices from other documents out of the count.
    NotificationCenter::defaultCenter().addObserver(&announced, QStringLiteral("DocumentReverted"), document.get(),
                                                    [&](const Notification&) { ++announced; });
    ASSERT_TRUE(document->revertDocumentToSaved(&error));
    // The handler refers to a local variable, so it is removed before that variable goes out of
    // scope.
    NotificationCenter::defaultCenter().removeObserver(&announced);
    EXPECT_EQ(announced, 1);
    // The canvas is fetched again from the document rather than kept across the revert.
    EXPECT_EQ(document->models().first()->sheetTitle(), savedTitle);
    EXPECT_FALSE(document->isDocumentEdited());
}

// Save As and Export open their panel beside the document, else in the folder last used for
// them, else in the documents folder, else at home; never where the program was started.
TEST(KMAbstractDocumentSaving, PanelsOpenBesideTheDocumentElseTheLastFolderElseDocumentsElseHome)
{
    const QString home = homeFolder();
    const QString project = home + QStringLiteral("/Panels/Project");
    const QString last = home + QStringLiteral("/Panels/Last");
    const QString documents = home + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(project) && QDir().mkpath(last));
    // If the program had been started in the home folder, the last case could not tell the right
    // answer from the wrong one.
    ASSERT_NE(QDir::currentPath(), home);
    KMAbstractDocument::setSavePanelRunner({});
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Read before the first save below, which itself changes LastSaveDirectory.
    const QVariant savedLast = defaults.objectForKey(QStringLiteral("LastSaveDirectory"));
    const QVariant exportedLast = defaults.objectForKey(QStringLiteral("LastExportDirectory"));

    // The folder the real panel shows as it opens; the panel is then cancelled.
    const auto panelFolder = [](KMAbstractDocument& document, bool exporting) {
        QString shown;
        // Queued before the call because the panel blocks: the timer fires inside the panel's own
        // event loop, reads the folder and cancels.
        QTimer::singleShot(0, [&shown] {
            if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shown = panel->directory().absolutePath();
                panel->reject();
            }
        });
        // A cancelled panel makes the save return false. EXPECT is used because ASSERT cannot
        // stand in a function that returns a value.
        EXPECT_FALSE(exporting ? document.saveDocumentTo() : document.saveDocumentAs());
        return shown;
    };

    Ref<KMMorvaneDocument> saved = documentWithCanvases(1);
    KMError error;
    ASSERT_TRUE(saved->saveToURL(QUrl::fromLocalFile(project + QStringLiteral("/Plan.morvane")), GraphDocument::FormatTypeName,
                                 KMAbstractDocument::SaveAsOperation, &error));
    Ref<KMMorvaneDocument> untitled = documentWithCanvases(1);
    // Each row takes away one more choice. In the last, the document is untitled, the remembered
    // folder does not exist and Documents is removed, which leaves home.
    const struct Case {
        KMMorvaneDocument* document;
        const char* lastUsed; // below home; null: a folder that is gone
        bool documentsExists;
        QString expected;
    } cases[] = {
        {saved.get(), "Panels/Last", true, project},
        {untitled.get(), "Panels/Last", true, last},
        {untitled.get(), nullptr, true, documents},
        {untitled.get(), nullptr, false, home},
    };
    for (const Case& c : cases) {
        if (c.documentsExists)
            ASSERT_TRUE(QDir().mkpath(documents));
        else
            ASSERT_TRUE(QDir(documents).removeRecursively());
        const QString lastUsed = c.lastUsed ? home + QLatin1Char('/') + QLatin1String(c.lastUsed) : home + QStringLiteral("/Gone");
        // Save As and Export each read their own key, so each is set up and tried separately for
        // every row.
        for (bool exporting : {false, true}) {
            defaults.setObject(lastUsed, exporting ? QStringLiteral("LastExportDirectory") : QStringLiteral("LastSaveDirectory"));
            EXPECT_EQ(panelFolder(*c.document, exporting), c.expected) << c.expected.toStdString() << " exporting " << exporting;
        }
    }
    // Put back so that later tests in the same process do not start from this test's folders.
    defaults.setObject(savedLast, QStringLiteral("LastSaveDirectory"));
    defaults.setObject(exportedLast, QStringLiteral("LastExportDirectory"));
}
