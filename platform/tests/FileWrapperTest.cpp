#include "Foundation/FileWrapper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(FileWrapper, AFolderWritesAndReadsBackItsMembers)
{
    QTemporaryDir root;
    std::shared_ptr<FileWrapper> folder = FileWrapper::directoryWithFileWrappers();
    EXPECT_EQ(folder->addRegularFileWithContents("one", "image1.png"), QStringLiteral("image1.png"));
    EXPECT_EQ(folder->addRegularFileWithContents("two", "image1.png"), QStringLiteral("image1 2.png"));
    std::shared_ptr<FileWrapper> inner = FileWrapper::directoryWithFileWrappers({{"data.plist", FileWrapper::regularFileWithContents("<plist/>")}});
    inner->setPreferredFilename(QStringLiteral("QuickLook"));
    EXPECT_EQ(folder->addFileWrapper(inner), QStringLiteral("QuickLook"));
    ASSERT_TRUE(folder->writeToPath(root.filePath("doc.morvane")));

    KMError error;
    const std::shared_ptr<FileWrapper> read = FileWrapper::fileWrapperWithPath(root.filePath("doc.morvane"), &error);
    ASSERT_TRUE(read) << qPrintable(error.displayString());
    EXPECT_TRUE(read->isDirectory());
    EXPECT_EQ(read->fileWrappers().keys(), (QStringList{"QuickLook", "image1 2.png", "image1.png"}));
    EXPECT_EQ(read->fileWrappers().value("image1 2.png")->regularFileContents(), QByteArray("two"));
    EXPECT_EQ(read->fileWrappers().value("QuickLook")->fileWrappers().value("data.plist")->regularFileContents(),
              QByteArray("<plist/>"));
    EXPECT_FALSE(FileWrapper::fileWrapperWithPath(root.filePath("missing"), &error));
    EXPECT_FALSE(error.isNull());
}

// Member names are single path components: nothing added or written may reach outside.
TEST(FileWrapper, NamesThatLeaveTheFolderAreRefused)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {{"image3.pdf", true}, {"..", false}, {".", false}, {"", false},
                 {"../x", false}, {"a/b", false}, {"/etc/passwd", false}, {"..x", true}};
    QTemporaryDir root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileWrapper::isSafeFilename(QString::fromLatin1(c.name)), c.safe);
        std::shared_ptr<FileWrapper> folder = FileWrapper::directoryWithFileWrappers();
        EXPECT_EQ(folder->addRegularFileWithContents("x", QString::fromLatin1(c.name)).isEmpty(), !c.safe);
        std::shared_ptr<FileWrapper> given = FileWrapper::directoryWithFileWrappers({{QString::fromLatin1(c.name), FileWrapper::regularFileWithContents("x")}});
        EXPECT_EQ(given->fileWrappers().size(), c.safe ? 1 : 0);
    }
    QStringList written;
    for (QDirIterator it(root.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
        written.append(it.next());
    EXPECT_TRUE(written.isEmpty());
}

// A link inside a folder is read as a link: its destination is never opened while reading, and a
// member is reached through links only while they stay among the folder's own members.
TEST(FileWrapper, LinksAreReadAsLinksAndFollowedOnlyInside)
{
    QTemporaryDir root;
    QFile secret(root.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("outside");
    secret.close();
    const QString package = root.filePath("doc.morvane");
    ASSERT_TRUE(QDir().mkpath(package + "/sub"));
    QFile image(package + "/image1.png");
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write("inside");
    image.close();
    const struct {
        const char* link;
        const char* destination;
        bool reachesInside;
        bool refused; // a link that leaves, as opposed to a missing member
    } cases[] = {
        {"sibling", "image1.png", true, false},
        {"sibling-dotted", "./image1.png", true, false},
        {"chain", "sibling", true, false},
        {"parent", "../secret.txt", false, true},
        {"absolute", "", false, true}, // destination filled in below
        {"through-sub", "sub/../../secret.txt", false, true},
        {"loop-a", "loop-b", false, true},
        {"loop-b", "loop-a", false, true},
        {"dangling", "nothing-here", false, false},
        {"to-folder", "sub", false, false},
    };
    for (const auto& c : cases) {
        const QString destination = *c.destination ? QString::fromLatin1(c.destination) : root.filePath("secret.txt");
        ASSERT_TRUE(QFile::link(destination, package + "/" + c.link)) << c.link;
    }
    KMError error;
    const std::shared_ptr<FileWrapper> read = FileWrapper::fileWrapperWithPath(package, &error);
    ASSERT_TRUE(read) << qPrintable(error.displayString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::shared_ptr<FileWrapper> link = read->fileWrappers().value(c.link);
        ASSERT_TRUE(link);
        EXPECT_TRUE(link->isSymbolicLink());
        EXPECT_TRUE(link->regularFileContents().isEmpty());
        bool leaves = false;
        const std::shared_ptr<FileWrapper> member = read->regularMemberFollowingInsideLinks(c.link, &leaves);
        EXPECT_EQ(bool(member), c.reachesInside);
        if (member) {
            EXPECT_EQ(member->regularFileContents(), QByteArray("inside"));
        }
        EXPECT_EQ(leaves, c.refused);
    }
    EXPECT_FALSE(read->regularMemberFollowingInsideLinks("../secret.txt"));
}

// Writing in place of an existing file or folder is all or nothing: a write that fails half way
// leaves the old contents byte for byte, and a successful one leaves no staging folder behind.
TEST(FileWrapper, AtomicWritesReplaceWholeOrNotAtAll)
{
    QTemporaryDir root;
    const QString path = root.filePath("doc.morvane");
    const auto package = [](const QByteArray& data) {
        return FileWrapper::directoryWithFileWrappers({{"data.plist", FileWrapper::regularFileWithContents(data)},
                                                       {"image1.png", FileWrapper::regularFileWithContents("png")}});
    };
    ASSERT_TRUE(package("old")->writeToPathAtomically(path));

    // A member name longer than the file system allows fails after other members were written.
    std::shared_ptr<FileWrapper> failing = package("new");
    failing->addRegularFileWithContents("x", QString(300, QLatin1Char('n')));
    KMError error;
    EXPECT_FALSE(failing->writeToPathAtomically(path, &error));
    EXPECT_FALSE(error.isNull());
    const std::shared_ptr<FileWrapper> kept = FileWrapper::fileWrapperWithPath(path);
    ASSERT_TRUE(kept && kept->isDirectory());
    EXPECT_EQ(kept->fileWrappers().keys(), (QStringList{"data.plist", "image1.png"}));
    EXPECT_EQ(kept->fileWrappers().value("data.plist")->regularFileContents(), QByteArray("old"));

    // A flat file replaces the folder, and a folder a flat file.
    ASSERT_TRUE(FileWrapper::regularFileWithContents("flat")->writeToPathAtomically(path, &error)) << qPrintable(error.displayString());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_FALSE(failing->writeToPathAtomically(path));
    QFile flat(path);
    ASSERT_TRUE(flat.open(QIODevice::ReadOnly));
    EXPECT_EQ(flat.readAll(), QByteArray("flat"));
    ASSERT_TRUE(package("again")->writeToPathAtomically(path, &error)) << qPrintable(error.displayString());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"doc.morvane"});
}

// Only regular files, folders and links are members: a pipe (which an ordinary open would wait on
// for ever) is left out, and one chosen as the file itself is refused. A member's bytes are read
// when first asked for, each within the per-file limit and all within the folder's total.
TEST(FileWrapper, MembersAreRegularFilesReadOnDemandWithinLimits)
{
    QTemporaryDir root;
    const QString package = root.filePath("doc.morvane");
    ASSERT_TRUE(QDir().mkpath(package));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(package + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("data.plist", "0123456789");
    write("image1.png", "abcdefghij");
    write("image2.png", "klmnopqrst");
    ASSERT_EQ(::mkfifo(QFile::encodeName(package + "/pipe").constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(root.filePath("pipe.morvane")).constData(), 0600), 0);
    {
        // Larger than any file may be, without taking the disk space.
        QFile huge(package + "/unused.bin");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(FileWrapper::kMaxFileBytes + 1));
    }

    KMError error;
    const std::shared_ptr<FileWrapper> read = FileWrapper::fileWrapperWithPath(package, &error, 25);
    ASSERT_TRUE(read) << qPrintable(error.displayString());
    EXPECT_EQ(read->fileWrappers().keys(), (QStringList{"data.plist", "image1.png", "image2.png", "unused.bin"}));
    QFile::remove(package + "/image2.png"); // read on demand: gone before it is asked for
    EXPECT_EQ(read->fileWrappers().value("data.plist")->regularFileContents(&error), QByteArray("0123456789"));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(read->fileWrappers().value("data.plist")->regularFileContents(), QByteArray("0123456789"));
    EXPECT_TRUE(read->fileWrappers().value("image2.png")->regularFileContents(&error).isEmpty());
    EXPECT_FALSE(error.isNull());

    const struct {
        const char* member;
        bool read;
    } members[] = {{"unused.bin", false}, {"image1.png", true}, {"data.plist", true}};
    for (const auto& c : members) {
        SCOPED_TRACE(c.member);
        KMError failure;
        EXPECT_EQ(read->fileWrappers().value(c.member)->regularFileContents(&failure).isEmpty(), !c.read);
        EXPECT_EQ(failure.isNull(), c.read);
    }
    // 20 of the 25 bytes are read: one more member of 10 is past the total.
    write("image3.png", "0123456789");
    const std::shared_ptr<FileWrapper> again = FileWrapper::fileWrapperWithPath(package, &error, 25);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->fileWrappers().value("data.plist")->regularFileContents().isEmpty());
    EXPECT_FALSE(again->fileWrappers().value("image1.png")->regularFileContents().isEmpty());
    KMError overTotal;
    EXPECT_TRUE(again->fileWrappers().value("image3.png")->regularFileContents(&overTotal).isEmpty());
    EXPECT_TRUE(overTotal.localizedFailureReason().contains("25")) << qPrintable(overTotal.localizedFailureReason());

    EXPECT_FALSE(FileWrapper::fileWrapperWithPath(root.filePath("pipe.morvane"), &error));
    EXPECT_FALSE(error.isNull());
}
