// Opening files named by documents: images and documents open at once, anything else only after
// the user agrees, and nothing at all without a file.
#include "TestSupport.h"
#include "AppKit/Workspace.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray pngBytes()
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return TestSupport::pngData(image);
}

// Puts the desktop's own handlers back when a test ends.
struct HandlerReset {
    ~HandlerReset()
    {
        Workspace::sharedWorkspace().setOpenHandler({});
        Workspace::sharedWorkspace().setRevealHandler({});
        Workspace::sharedWorkspace().setConfirmation({});
    }
};

} // namespace

TEST(Workspace, OnlyImagesAndDocumentsOpenWithoutAsking)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool document;
    };
    const Case cases[] = {
        {"picture.png", pngBytes(), true},
        {"picture", pngBytes(), true}, // no extension: the content says it is an image
        {"report.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", true},
        {"notes.txt", "plain words\n", true},
        {"script.sh", "#!/bin/sh\nrm -rf \"$HOME\"\n", false},
        {"script.png", "#!/bin/sh\nrm -rf \"$HOME\"\n", false}, // a script dressed as an image
        {"launcher.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n", false},
        {"program", QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(64, '\0'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Workspace::isImageOrDocument(write(dir, c.name, c.bytes)), c.document) << c.name;
    EXPECT_FALSE(Workspace::isImageOrDocument(dir.path())) << "a folder";
    EXPECT_FALSE(Workspace::isImageOrDocument(dir.filePath("missing.png")));
}

TEST(Workspace, OtherFilesOpenOnlyWhenTheUserAgrees)
{
    HandlerReset reset;
    QTemporaryDir dir;
    const QString image = write(dir, "picture.png", pngBytes());
    const QString script = write(dir, "run.sh", "#!/bin/sh\necho hi\n");
    QStringList opened;
    QStringList asked;
    bool agree = false;
    Workspace& workspace = Workspace::sharedWorkspace();
    workspace.setOpenHandler([&](const QString& path) {
        opened.append(path);
        return true;
    });
    workspace.setConfirmation([&](const QString& path) {
        asked.append(path);
        return agree;
    });

    EXPECT_TRUE(workspace.openFile(image));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(workspace.openFile(script));
    EXPECT_EQ(asked, QStringList{script});
    agree = true;
    EXPECT_TRUE(workspace.openFile(script));
    EXPECT_EQ(opened, (QStringList{image, script}));

    // Without a confirmation nothing but images and documents opens.
    workspace.setConfirmation({});
    EXPECT_FALSE(workspace.openFile(script));
    EXPECT_FALSE(workspace.openFile(QString()));
    EXPECT_FALSE(workspace.openFile(dir.filePath("gone.png")));
    EXPECT_EQ(opened.size(), 2);
}
