// Files named from outside are read only when they are regular files, and never waited on: a
// named pipe, a device that never ends, a socket or a folder is refused at once with what it is,
// as is a file past the caller's limit. The image readers read files so.
#include "Foundation/RegularFileRead.h"
#include "Graphics/Image.h"
#include "Graphics/ImageRep.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

TEST(RegularFileRead, OnlyRegularFilesAreReadAndNothingWaits)
{
    // The folder and whatever the test makes in it, the pipe, the socket and the link included,
    // are removed when this object goes out of scope.
    QTemporaryDir folder;
    const QString regular = folder.filePath("picture.png");
    QFile file(regular);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Exactly 12 bytes: a limit of 11 is the largest that must refuse the file, while 100 leaves
    // ample room.
    file.write("twelve bytes");
    file.close();
    const QString pipe = folder.filePath("pipe.png");
    // Nobody ever writes to this pipe. A plain blocking open for reading would wait here for a
    // writer, so a reader that waits shows up as a test that hangs.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString socketPath = folder.filePath("socket.png");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the array, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof(address.sun_path) - 1);
    // Binding is what makes the socket's entry in the folder; it needs no listener. The descriptor
    // is held until the end of the test.
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const QString link = folder.filePath("link.png");
    ASSERT_TRUE(QFile::link(regular, link));

    using Refusal = RegularFileRead::Refusal;
    const struct {
        const char* name;
        QString path;
        qint64 limit;
        bool followLink;
        Refusal refusal;
        // Empty for a refused file means that some reason must be given, but its wording is not
        // fixed here.
        const char* reason;
    } cases[] = {
        {"regular file", regular, 100, true, Refusal::None, ""},
        {"named pipe", pipe, 100, true, Refusal::NotRegular, "It is a named pipe, not a file."},
        {"endless device", QStringLiteral("/dev/zero"), 100, true, Refusal::NotRegular, "It is a device, not a file."},
        {"socket", socketPath, 100, true, Refusal::NotRegular, "It is a socket, not a file."},
        {"folder", folder.path(), 100, true, Refusal::NotRegular, "It is a folder, not a file."},
        {"past the limit", regular, 11, true, Refusal::TooLarge, "The file holds 12 bytes; at most 11 are read."},
        {"missing", folder.filePath("missing.png"), 100, true, Refusal::Unopenable, ""},
        {"link followed", link, 100, true, Refusal::None, ""},
        {"link not followed", link, 100, false, Refusal::Unopenable, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RegularFileRead::Result read = RegularFileRead::read(c.path, c.limit, c.followLink);
        EXPECT_EQ(read.refusal, c.refusal);
        // Bytes and refusal exclude each other: a refused file hands back no partial content, not
        // even the first 11 bytes of the one past the limit.
        EXPECT_EQ(read.bytes.has_value(), c.refusal == Refusal::None);
        if (c.refusal == Refusal::None) {
            EXPECT_EQ(*read.bytes, QByteArray("twelve bytes"));
        } else if (*c.reason) {
            EXPECT_EQ(read.reason, QString::fromLatin1(c.reason));
        } else {
            EXPECT_FALSE(read.reason.isEmpty());
        }
    }

    // The image readers refuse the same files with the same reasons.
    for (const QString& path : {pipe, QStringLiteral("/dev/zero"), socketPath}) {
        KMError error;
        EXPECT_FALSE(Image::imageWithContentsOfFile(path, &error)) << qPrintable(path);
        EXPECT_EQ(error.code(), ImageErrorFileUnreadable) << qPrintable(path);
        // Only the tail shared by the three reasons is compared, so the same check fits the pipe,
        // the device and the socket.
        EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("not a file"))) << qPrintable(error.displayString());
    }
    ::close(socket);
}
