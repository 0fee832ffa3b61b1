// Saves, reverts and exports that fail: saving onto a full disk fails as the disk does (for flat
// files and packages, small and large) and keeps the previous file; a Revert from a file that
// cannot be read leaves the document exactly as it was; an export too large for its picture
// format tells why. Every one of them is shown to the user and leaves the document's changes and
// its undo as they were.
#include "FullDiskFolder.h"
#include "ShellTestSupport.h"

#include "shell/KMPreferences.h"

#include "Foundation/FileWrapper.h"
#include "Foundation/UndoManager.h"
#include "document/KMModel.h"
#include "images/ImageReference.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// What a failed operation must leave alone: the unsaved changes (the title's "*") and the undo.
struct EditState {
    bool edited = false;
    bool canUndo = false;
    bool canRedo = false;
    QString undoName;

    static EditState of(KMAbstractDocument& document)
    {
        UndoManager* undo = document.undoManager();
        return {document.isDocumentEdited(), undo->canUndo(), undo->canRedo(), undo->undoActionName()};
    }
    bool operator==(const EditState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const EditState& state)
{
    return out << "edited " << state.edited << ", undo " << state.canUndo << " \"" << state.undoName.toStdString()
               << "\", redo " << state.canRedo;
}

// The file's bytes, or a package's data.plist and member names.
QByteArray savedContents(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        QFile data(path + QLatin1String("/data.plist"));
        return (data.open(QIODevice::ReadOnly) ? data.readAll() : QByteArray("<no data.plist>")) + '\n'
            + QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(QLatin1Char(',')).toUtf8();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Records what would be shown to the user for the life of the scope.
struct PresentedErrors {
    PresentedErrors()
    {
        KMAbstractDocument::setErrorPresenter([this](const KMError& error) { errors.append(error); });
    }
    ~PresentedErrors() { KMAbstractDocument::setErrorPresenter({}); }
    PresentedErrors(const PresentedErrors&) = delete;
    PresentedErrors& operator=(const PresentedErrors&) = delete;
    QList<KMError> errors;
};

} // namespace

// The disk refuses the bytes either at once (no room at all) or part way (room for one page): in
// both, nothing is put in place of the previous file or package, the reason is shown, and the
// document keeps its "*" and its undo. Small documents are the ones a buffered write lost.
TEST(FailedDocumentOperations, SavingOntoAFullDiskKeepsTheFileAndTheChanges)
{
    FullDiskFolder disk(qint64(16) * 1024 * 1024);
    MORVANE_REQUIRE_FULL_DISK(disk);
    const struct {
        const char* name;
        int fileType;
        int canvases;
        int imageSide; // 0: no picture
    } cases[] = {
        {"small flat file", GraphDocument::FlatFileType, 1, 0},
        {"flat file of two canvases", GraphDocument::FlatFileType, 2, 0},
        {"flat file with a picture", GraphDocument::FlatFileType, 1, 200},
        {"small package", GraphDocument::PackageFileType, 1, 8},
        {"package with a large picture", GraphDocument::PackageFileType, 2, 600},
    };
    const QString spaceReason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    int index = 0;
    for (const auto& c : cases) {
        for (const qint64 free : {qint64(0), qint64(4096)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << free << " bytes free");
            disk.drain();
            const QString path = disk.filePath(QStringLiteral("Plan%1.morvane").arg(++index));
            Ref<KMMorvaneDocument> document = documentWithCanvases(c.canvases);
            document->setPreferredFileType(c.fileType);
            if (c.imageSide)
                addImageGraphic(document->models().first().get(), c.imageSide);
            KMError error;
            ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error))
                << qPrintable(error.displayString());
            const QByteArray before = savedContents(path);
            if (before.size() < free)
                continue; // room enough for the whole file: no short write to meet
            if (c.fileType == GraphDocument::FlatFileType && c.canvases == 1 && !c.imageSide) {
                EXPECT_LT(before.size(), 16 * 1024) << "the case of a write smaller than a buffer";
            }

            renameCanvas(document->models().first().get(), QStringLiteral("Changed"));
            const EditState edited = EditState::of(*document);
            ASSERT_TRUE(edited.edited);
            ASSERT_TRUE(disk.fill(free));
            PresentedErrors shown;
            EXPECT_FALSE(document->saveDocument());
            ASSERT_EQ(shown.errors.size(), 1);
            EXPECT_TRUE(shown.errors.first().displayString().contains(spaceReason)) << qPrintable(shown.errors.first().displayString());
            EXPECT_EQ(savedContents(path), before);
            EXPECT_EQ(EditState::of(*document), edited);

            // With room again the same document saves, and its undo still takes the change back.
            disk.drain();
            EXPECT_TRUE(document->saveDocument());
            EXPECT_FALSE(document->isDocumentEdited());
            document->undoManager()->undo();
            EXPECT_NE(document->models().first()->sheetTitle(), QStringLiteral("Changed"));
        }
    }
}

// A Revert whose file can no longer be read leaves every image and the image counter alone, so
// a picture added afterwards gets a number of its own and a reopened file shows each picture once.
TEST(FailedDocumentOperations, AFailedRevertLeavesTheDocumentAsItWas)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pictures.morvane"));
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    document->setPreferredFileType(GraphDocument::PackageFileType);
    addImageGraphic(document->models().first().get(), 16);
    KMError error;
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error));
    addImageGraphic(document->models().first().get(), 24);
    const QList<Ref<ImageReference>> images = document->imageReferences();
    const qint32 counter = document->imageCounter();
    ASSERT_EQ(images.size(), 2);
    const EditState edited = EditState::of(*document);

    const struct {
        const char* name;
        QByteArray dataPlist; // empty: the package is gone
    } breakages[] = {
        {"emptied", QByteArray("")},
        {"not a property list", QByteArray("<plist><dict><key>")},
        {"not a diagram", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Shopping</key><string>milk</string></dict></plist>")},
    };
    for (const auto& breakage : breakages) {
        SCOPED_TRACE(breakage.name);
        QFile data(path + QLatin1String("/data.plist"));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
        data.write(breakage.dataPlist);
        data.close();
        KMAbstractDocument::setRevertQuestion([](const KMAbstractDocument&) { return true; });
        PresentedErrors shown;
        EXPECT_TRUE(document->performAction(QStringLiteral("revertDocumentToSaved:"), nullptr));
        KMAbstractDocument::setRevertQuestion({});
        ASSERT_EQ(shown.errors.size(), 1);
        EXPECT_TRUE(shown.errors.first().displayString().contains(QStringLiteral("Pictures.morvane")))
            << qPrintable(shown.errors.first().displayString());
        EXPECT_EQ(document->imageReferences(), images);
        EXPECT_EQ(document->imageCounter(), counter);
        EXPECT_EQ(EditState::of(*document), edited);
    }

    addImageGraphic(document->models().first().get(), 32);
    QSet<qint32> ids;
    for (const Ref<ImageReference>& image : document->imageReferences())
        ids.insert(image->uniqueID());
    EXPECT_EQ(ids.size(), 3) << "every picture has a number of its own";
}

// An export past what its picture format can hold shows the reason, never a pointer to a console
// no user sees; the document's changes and undo stay.
TEST(FailedDocumentOperations, AnExportTooLargeShowsWhy)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    KMPreferences::setExportAreaType(KMPreferences::ExportWholeCanvas);
    document->models().first()->setCanvasSize(QSizeF(100000, 40));
    QCoreApplication::processEvents();
    renameCanvas(document->models().first().get(), QStringLiteral("Wide"));
    const EditState edited = EditState::of(*document);
    const QString path = folder.filePath(QStringLiteral("Wide.jpg"));
    KMAbstractDocument::setSavePanelRunner([&](KMAbstractDocument&, unsigned) {
        return std::optional<KMAbstractDocument::SaveDestination>({QUrl::fromLocalFile(path), QStringLiteral("JPEG Format")});
    });
    PresentedErrors shown;
    EXPECT_FALSE(document->saveDocumentTo());
    KMAbstractDocument::setSavePanelRunner({});
    ASSERT_EQ(shown.errors.size(), 1);
    const KMError& error = shown.errors.first();
    EXPECT_FALSE(error.displayString().contains(QStringLiteral("console"))) << qPrintable(error.displayString());
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    EXPECT_NE(error.localizedFailureReason(), error.localizedDescription());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(EditState::of(*document), edited);
}
