// Saving onto a full disk: every safe write (a flat file, a package, a property list) fails with
// the system's reason and leaves the file it would have replaced as it was, whether the disk has
// no room at all or room for part of the bytes (a short write). Small files matter most: a write
// under a buffer's size reaches the disk only at the flush, where a full disk refuses it.
#include "FullDiskFolder.h"

#include "Foundation/FileWrapper.h"
#include "Foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

using Writer = std::function<bool(const QString& path, const QByteArray& bytes, KMError* error)>;

bool writeFlat(const QString& path, const QByteArray& bytes, KMError* error)
{
    return FileWrapper::regularFileWithContents(bytes)->writeToPathAtomically(path, error);
}

bool writePackage(const QString& path, const QByteArray& bytes, KMError* error)
{
    return FileWrapper::directoryWithFileWrappers({{"data.plist", FileWrapper::regularFileWithContents(bytes)},
                                                   {"image1.png", FileWrapper::regularFileWithContents("png")}})
        ->writeToPathAtomically(path, error);
}

bool writePropertyList(const QString& path, const QByteArray& bytes, KMError* error)
{
    return PropertyList::writeFileAtomically(path, bytes, error);
}

// What the safe write left at path: the file's bytes, or a package's data.plist.
QByteArray savedBytes(const QString& path)
{
    QFile file(QFileInfo(path).isDir() ? path + QLatin1String("/data.plist") : path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(FullDiskWrite, FailsWithTheReasonAndKeepsThePreviousFile)
{
    FullDiskFolder disk;
    MORVANE_REQUIRE_FULL_DISK(disk);
    const struct {
        const char* name;
        Writer write;
    } writers[] = {{"flat file", writeFlat}, {"package", writePackage}, {"property list", writePropertyList}};
    const qsizetype sizes[] = {300, 10 * 1024, 16 * 1024 - 1, 100 * 1024, 1024 * 1024};
    const qint64 freeSpace[] = {0, 4096};
    const QString spaceReason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    int index = 0;
    for (const auto& writer : writers) {
        for (const qsizetype size : sizes) {
            for (const qint64 free : freeSpace) {
                if (size <= free)
                    continue; // it fits: no short write to meet
                SCOPED_TRACE(testing::Message() << writer.name << ", " << size << " bytes, " << free << " bytes free");
                const QString path = disk.filePath(QStringLiteral("document%1.morvane").arg(++index));
                const QByteArray before = QByteArray("previous ") + QByteArray::number(index);
                disk.drain();
                KMError error;
                ASSERT_TRUE(writer.write(path, before, &error)) << qPrintable(error.displayString());

                ASSERT_TRUE(disk.fill(free));
                const QStringList entries = QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
                error = KMError();
                EXPECT_FALSE(writer.write(path, QByteArray(size, 'n'), &error));
                EXPECT_TRUE(error.displayString().contains(spaceReason)) << qPrintable(error.displayString());
                EXPECT_EQ(savedBytes(path), before);
                EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries)
                    << "nothing half-written is left beside it";

                disk.drain();
                ASSERT_TRUE(writer.write(path, QByteArray(size, 'n'), &error)) << qPrintable(error.displayString());
                EXPECT_EQ(savedBytes(path), QByteArray(size, 'n'));
                QFileInfo(path).isDir() ? (void)QDir(path).removeRecursively() : (void)QFile::remove(path);
            }
        }
    }
}
