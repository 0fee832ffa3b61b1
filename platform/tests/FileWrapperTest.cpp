#include "Foundation/FileWrapper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
