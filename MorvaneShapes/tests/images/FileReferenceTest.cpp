/*
 * Checks how a file reference finds its file again after files and folders have moved, using real
 * files in a temporary root. A typical test saves a reference's property list, rearranges the
 * disk, then reads the list into a fresh reference bound to a document at the new place.
 * Resolution can go by the path relative to the document, by the alias, or by a search. The
 * document lookup is static state of FileReference, so the fixture clears it after each test.
 */
#include "images/FileReference.h"
#include "images/FileReferenceDocument.h"
#include "images/FileReferenceDocumentLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A document at a path that holds the references it was told about.
class FileRefTestDocument : public FileReferenceDocument {
public:
    explicit FileRefTestDocument(QString fileName) : m_fileName(std::move(fileName)) {}
    QString fileName() const override { return m_fileName; }
    // Holding goes by pointer, so two references to the same path count as different ones.
    bool containsFileReference(const FileReference* reference) const override { return m_held.contains(reference); }
    void hold(const FileReference* reference) { m_held.insert(reference); }

    QString m_fileName;
    QSet<const FileReference*> m_held;
};

// The lookup owns nothing: the documents are plain pointers and must outlive the calls that ask
// for them.
class FileRefTestLookup : public FileReferenceDocumentLookup {
public:
    FileReferenceDocument* currentDocument() const override { return current; }
    QList<FileReferenceDocument*> documents() const override { return open; }
    FileReferenceDocument* current = nullptr;
    QList<FileReferenceDocument*> open;
};

} // namespace

// A temporary root with a document folder "project" holding "doc.morv".
class FileReferenceTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_root.filePath(relative); }
    QString makeFile(const QString& relative)
    {
        const QString file = path(relative);
        // Opening a file for writing does not create its folders, so they are made first.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("pixels");
        return file;
    }
    // Moves a file or folder; both ends relative to the root.
    void move(const QString& from, const QString& to)
    {
        QDir().mkpath(QFileInfo(path(to)).absolutePath());
        // A failed ASSERT leaves this helper but not the calling test, which carries on with its
        // next line.
        ASSERT_TRUE(QDir().rename(path(from), path(to))) << qPrintable(from) << " -> " << qPrintable(to);
    }
    // A test installs a lookup that lives on its own stack, so the static pointer must not outlast
    // that test.
    void TearDown() override { FileReference::setDocumentLookup(nullptr); }

    QTemporaryDir m_root;
};

TEST_F(FileReferenceTest, MovedTogetherWithTheDocumentResolvesByRelativePath)
{
    FileRefTestDocument document(makeFile("project/doc.morv"));
    const QString image = makeFile("project/images/x.png");
    Ref<FileReference> reference = FileReference::createWithPath(image);
    reference->setDocument(&document);
    EXPECT_EQ(reference->path(), image); // path() does not compute the relative path
    // Asking for the relative path computes it, and from then on path() gives the relative form as
    // well.
    EXPECT_EQ(reference->relativePath(), "images/x.png");
    EXPECT_EQ(reference->path(), "images/x.png");
    const QVariantMap archive = reference->propertyListRepresentation();
    EXPECT_EQ(archive.value("path"), QVariant(QString("images/x.png")));
    ASSERT_EQ(archive.value("alias").typeId(), QMetaType::QByteArray);

    // The document's whole folder is renamed, so the absolute path goes stale while
    // "images/x.png", counted from the document, still holds.
    move("project", "moved/project");
    FileRefTestDocument movedDocument(path("moved/project/doc.morv"));
    Ref<FileReference> read = FileReference::createWithPropertyList(archive);
    read->setDocument(&movedDocument);
    ASSERT_TRUE(read->alias());
    EXPECT_EQ(read->alias()->path(), QString()); // the alias alone no longer finds it
    EXPECT_EQ(read->fullPath(), path("moved/project/images/x.png"));
    EXPECT_EQ(read->displayString(), path("moved/project/images/x.png"));
}

TEST_F(FileReferenceTest, MovedApartResolvesByAlias)
{
    const QString image = makeFile("shared/x.png");
    FileRefTestDocument document(makeFile("project/doc.morv"));
    Ref<FileReference> reference = FileReference::createWithPath(image);
    reference->setDocument(&document);
    const QVariantMap archive = reference->propertyListRepresentation();
    EXPECT_EQ(archive.value("path"), QVariant(QString("../shared/x.png")));

    // The document goes one level deeper: "../shared/x.png" no longer leads anywhere.
    move("project", "archive/2026/project");
    FileRefTestDocument movedDocument(path("archive/2026/project/doc.morv"));
    Ref<FileReference> read = FileReference::createWithPropertyList(archive);
    read->setDocument(&movedDocument);
    // The relative path now leads to archive/2026/shared/x.png, which does not exist; the image
    // itself stayed put, so the alias still finds it.
    EXPECT_EQ(read->fullPath(), image);
    EXPECT_EQ(read->displayString(), image);
    EXPECT_EQ(read->relativePath(), "../shared/x.png"); // kept as read
}

TEST_F(FileReferenceTest, FileMovedInsideTheDocumentFolderIsFoundBySearch)
{
    FileRefTestDocument document(makeFile("project/doc.morv"));
    Ref<FileReference> reference = FileReference::createWithPath(makeFile("project/x.png"));
    reference->setDocument(&document);
    const QVariantMap archive = reference->propertyListRepresentation();

    // Folder and name both change, so neither the stored path nor a search by file name can lead
    // to the file. The document holds the same bytes as the image, so content alone could not tell
    // the two apart either.
    move("project/x.png", "project/images/old/y.png");
    Ref<FileReference> read = FileReference::createWithPropertyList(archive);
    read->setDocument(&document);
    EXPECT_EQ(read->fullPath(), path("project/images/old/y.png"));

    // Gone from the tree altogether: nothing resolves, the kept relative path still shows.
    ASSERT_TRUE(QFile::remove(path("project/images/old/y.png")));
    EXPECT_EQ(read->fullPath(), QString());
    EXPECT_EQ(read->displayString(), "x.png");
}

TEST_F(FileReferenceTest, RelativePathOutsideAnyDocumentHasNoAlias)
{
    makeFile("project/x.png");
    Ref<FileReference> reference = FileReference::createWithRelativePath("x.png");
    // With no document there is no folder to count "x.png" from: no alias, no full path, and an
    // archive with the path entry alone.
    EXPECT_FALSE(reference->alias());
    EXPECT_EQ(reference->fullPath(), QString());
    EXPECT_EQ(reference->propertyListRepresentation(), (QVariantMap{{"path", QString("x.png")}}));

    // Once in a document, the alias is made from the file the relative path leads to.
    FileRefTestDocument document(makeFile("project/doc.morv"));
    reference->setDocument(&document);
    ASSERT_TRUE(reference->alias());
    EXPECT_EQ(reference->alias()->storedPath(), path("project/x.png"));
}

TEST_F(FileReferenceTest, WithoutADocumentTheOpenDocumentHoldingItIsUsed)
{
    const QString image = makeFile("second/x.png");
    Ref<FileReference> reference = FileReference::createWithPath(image);
    FileRefTestDocument current(makeFile("first/doc.morv"));
    FileRefTestDocument holder(makeFile("second/doc.morv"));
    FileRefTestLookup lookup;
    lookup.current = &current;
    lookup.open = {&current, &holder};
    FileReference::setDocumentLookup(&lookup);
    // Being current is not enough: a document has to hold the reference before its folder serves
    // as the base.
    EXPECT_EQ(reference->relativePath(), QString()); // no open document holds it yet

    holder.hold(reference.get());
    EXPECT_EQ(reference->relativePath(), "x.png");
    current.hold(reference.get()); // the current document comes first
    // This one is held by the current document alone, so the path is counted from first/: one step
    // up, then second/x.png.
    Ref<FileReference> other = FileReference::createWithPath(image);
    current.hold(other.get());
    EXPECT_EQ(other->relativePath(), "../second/x.png");
}

TEST_F(FileReferenceTest, MoveRelativePathUpOneFolder)
{
    // One leading "../" is dropped per call, so "../../a/x.png" becomes "../a/x.png". A bare "../"
    // stays, since nothing would be left of it, and "..x.png" stays because its dots belong to the
    // file name.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"../x.png", "x.png"}, {"../", "../"}, {"x.png", "x.png"}, {"../../a/x.png", "../a/x.png"}, {"..x.png", "..x.png"},
    };
    for (const auto& c : cases) {
        Ref<FileReference> reference = FileReference::createWithRelativePath(c.before);
        reference->moveRelativePathUpOneFolder();
        EXPECT_EQ(reference->path(), c.after) << c.before;
    }
}

TEST_F(FileReferenceTest, DamagedArchiveEntriesAreAbsent)
{
    // The alias entry has the right type but unusable bytes, and the path entry is a number
    // instead of a string. Both are dropped, so archiving again writes neither.
    Ref<FileReference> reference = FileReference::createWithPropertyList(
        {{"alias", QByteArray("KFAL\x01garbage")}, {"path", qint64(3)}});
    EXPECT_FALSE(reference->alias());
    EXPECT_EQ(reference->path(), QString());
    EXPECT_TRUE(reference->propertyListRepresentation().isEmpty());
}
