/*
 * Checks that scratch files stay inside a private folder, keep apart when they share a name and
 * vanish with their owning object. The tests use the real scratch folder on disk. A KFScratchFile
 * is held by Ref, and dropping the last reference removes its file.
 */
#include "KytoFoundation/KFScratchFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(KFScratchFile, LivesInAPrivateFolderAndIsRemovedWithItsObject)
{
    KMError error;
    const QString folder = scratchFolder(&error);
    ASSERT_FALSE(folder.isEmpty()) << qPrintable(error.displayString());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther), 0);

    Ref<KFScratchFile> file = KFScratchFile::scratchFileNamed("export.pdf", &error);
    ASSERT_TRUE(file) << qPrintable(error.displayString());
    // Copied, since the path is still needed after file has been reset.
    const QString path = file->filename();
    EXPECT_TRUE(path.startsWith(folder + '/'));
    EXPECT_EQ(QFileInfo(path).fileName(), "export.pdf");
    EXPECT_TRUE(file->contentData().isEmpty());
    {
        // The inner scope closes the file, so its bytes are written out before contentData reads
        // them.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4");
    }
    EXPECT_EQ(file->contentData(), "%PDF-1.4");

    // A second file of the same name does not meet the first.
    Ref<KFScratchFile> second = KFScratchFile::scratchFileNamed("export.pdf", &error);
    ASSERT_TRUE(second);
    EXPECT_NE(second->filename(), path);
    file.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(second->filename()));
}

TEST(KFScratchFile, NamesCannotLeaveTheScratchFolder)
{
    const QString folder = scratchFolder();
    const struct {
        const char* name;
        const char* fileName;
    } cases[] = {
        {"Feedback 20261212 120000.morvane", "Feedback 20261212 120000.morvane"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"/absolute", "_absolute"},
        {"..", "Scratch"},
        {"", "Scratch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KMError error;
        const QString path = scratchFilenameNamed(c.name, &error);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(QFileInfo(path).fileName(), c.fileName);
        // The parent of the file's own folder is the scratch folder: each file sits exactly one
        // level down, whatever its name held. Slashes become underscores, and a name of ".." or
        // nothing is replaced by "Scratch".
        EXPECT_EQ(QFileInfo(QFileInfo(path).path()).path(), folder);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}
