// Drops onto the canvas driven with drag contents as other programs send them: image files,
// colours on a shape's fill and stroke, URLs, plain text, styles and graphics; each one undo step
// with its name.
#include "CanvasViewTestSupport.h"

#include "tools/PasteboardHelper.h"

#include "document/GridInfo.h"
#include "graphics/Link.h"
#include "images/ImageFill.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include "AppKit/Color.h"
#include "AppKit/Pasteboard.h"
#include "Foundation/UndoManager.h"

#include "shell/KMAbstractDocument.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace CanvasViewTest;

namespace {

// A canvas view of 600 by 500 holding one shape that covers x 200 to 300 and y 200 to 280. The
// tests choose their points against it: (250, 240) is its centre, (200, 240) lies on its left
// edge, and (20, 20) is empty canvas.
struct DropViewFixture : ViewFixture {
    DropViewFixture() : ViewFixture(QSize(600, 500))
    {
        // Most drop points in these tests are multiples of this spacing; the text test uses (31,
        // 42) to land off it.
        canvas->gridInfo()->setGridSpacing(10);
        shape = add(rectangle(QRectF(200, 200, 100, 80)));
    }
    // The pasteboard is made from the address of data, so the caller keeps the QMimeData alive
    // while the result is in use. The same canvas point fills both position fields.
    GraphicView::DraggingInfo info(const QMimeData& data, QPointF point, ModifierFlags modifiers = {}) const
    {
        return {Pasteboard::pasteboardForMimeData(&data), point, point, QSizeF(0, 0), modifiers};
    }
    // A whole drag: entering at point, then the drop there.
    void drop(const QMimeData& data, QPointF point, ModifierFlags modifiers = {})
    {
        // Entering comes first because the view prepares there: for dragged graphics it sets the
        // state and target rectangle that concluding the drop uses up.
        view->draggingEntered(info(data, point, modifiers));
        view->concludeDragOperation(info(data, point, modifiers));
    }
    // Tells which kind of drop took effect. An unchanged name after a drop is how a test sees that
    // the drop was refused.
    QString undoName() const { return document->undoManager()->undoActionName(); }
    // Writes a one-colour picture into the temporary folder and returns its path. QImage picks the
    // file format from the suffix, so name needs one such as .png.
    QString imageFile(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        // A QImage made from a size alone has undefined pixels until it is filled.
        image.fill(Qt::darkCyan);
        // 72 dots an inch: a pixel a point.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        const QString path = folder.filePath(name);
        image.save(path);
        return path;
    }

    ShapedGraphic* shape = nullptr;
    // Removes the folder and the test files in it when the fixture goes.
    QTemporaryDir folder;
};

// Since the fixture starts with a single shape, passing that shape as except leaves just what the
// drops have made, in the canvas's order. The canvas keeps ownership of the graphics returned.
QList<Graphic*> graphicsBut(const KMModel& canvas, Graphic* except)
{
    QList<Graphic*> others;
    for (const Ref<Graphic>& graphic : canvas.graphics())
        if (graphic.get() != except)
            others.append(graphic.get());
    return others;
}

} // namespace

TEST(GraphicViewDropsTest, ImageFilesBecomeImageGraphicsPlacedDiagonally)
{
    DropViewFixture f;
    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(f.imageFile(QStringLiteral("a.png"), QSize(30, 20)))});
    f.drop(one, QPointF(20, 30));
    QList<Graphic*> made = graphicsBut(*f.canvas, f.shape);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first()->bounds().topLeft(), QPointF(20, 30));
    // 2835 dots a metre is 72.009 an inch, so 30 pixels come to about 29.996 points; the tolerance
    // of 0.01 covers that.
    EXPECT_NEAR(made.first()->bounds().width(), 30, 0.01);
    EXPECT_NEAR(made.first()->bounds().height(), 20, 0.01);
    auto* image = dynamic_cast<SolidGraphic*>(made.first());
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->imageFill(), nullptr);
    EXPECT_EQ(f.undoName(), QStringLiteral("Dropped Image"));

    QMimeData two;
    // The middle name is a text file that is never written, placed between two pictures to show
    // that it neither makes a graphic nor takes up a diagonal step.
    two.setUrls({QUrl::fromLocalFile(f.imageFile(QStringLiteral("b.png"), QSize(10, 10))),
                 QUrl::fromLocalFile(f.folder.filePath(QStringLiteral("notes.txt"))),
                 QUrl::fromLocalFile(f.imageFile(QStringLiteral("c.png"), QSize(12, 12)))});
    f.drop(two, QPointF(400, 40));
    made = graphicsBut(*f.canvas, f.shape);
    // One picture from the first drop and two from this one.
    ASSERT_EQ(made.size(), 3);
    QList<QPointF> origins;
    for (Graphic* graphic : made)
        origins.append(graphic->bounds().topLeft());
    // Positions are looked up without regard to order. The second picture lies one step of (10,
    // 10) from the drop point, at (410, 50), although its URL is third in the list.
    EXPECT_TRUE(origins.contains(QPointF(400, 40)));
    EXPECT_TRUE(origins.contains(QPointF(410, 50)));
    EXPECT_EQ(f.undoName(), QStringLiteral("Dropped Images"));
}

TEST(GraphicViewDropsTest, AColourGoesToTheFillOrTheStrokeByWhereItIsDropped)
{
    DropViewFixture f;
    QMimeData color;
    color.setColorData(QColor(Qt::red));
    // Over empty canvas there is no graphic to take the colour, so no operation is offered.
    EXPECT_EQ(f.view->dragOperationForDraggingInfo(f.info(color, QPointF(20, 20))), GraphicView::DragOperationNone);

    f.drop(color, QPointF(250, 240));
    EXPECT_EQ(f.undoName(), QStringLiteral("Set Fill Color"));
    EXPECT_TRUE(f.shape->style()->fillStyle()->draws());
    EXPECT_EQ(f.shape->style()->fillStyle()->color().toQColor(), QColor(Qt::red));

    color.setColorData(QColor(Qt::blue));
    f.drop(color, QPointF(200, 240)); // on the left edge
    EXPECT_EQ(f.undoName(), QStringLiteral("Set Stroke Color"));
    EXPECT_EQ(f.shape->style()->strokeStyle()->color().toQColor(), QColor(Qt::blue));
    // The fill is still red from the first drop, which shows that the edge drop changed the stroke
    // alone.
    EXPECT_EQ(f.shape->style()->fillStyle()->color().toQColor(), QColor(Qt::red));
}

TEST(GraphicViewDropsTest, AURLBecomesALinkedTextOrTheTargetsLink)
{
    DropViewFixture f;
    QMimeData url;
    url.setUrls({QUrl(QStringLiteral("https://example.org/plans"))});
    // The text travels beside the URL and becomes the words of the new graphic, while the URL
    // becomes its link.
    url.setText(QStringLiteral("Plans"));
    EXPECT_EQ(f.view->dragOperationForDraggingInfo(f.info(url, QPointF(20, 20))), GraphicView::DragOperationCopy);
    f.drop(url, QPointF(20, 20));
    QList<Graphic*> made = graphicsBut(*f.canvas, f.shape);
    ASSERT_EQ(made.size(), 1);
    auto* text = dynamic_cast<SolidGraphic*>(made.first());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textArea()->contents()->string(), QStringLiteral("Plans"));
    ASSERT_NE(text->link(), nullptr);
    EXPECT_EQ(text->link()->linkType(), Link::URL);
    EXPECT_EQ(f.undoName(), QStringLiteral("Dropped Link"));

    // Over a graphic the same contents offer a link instead of a copy, because the URL is attached
    // to that graphic and no new one is made.
    EXPECT_EQ(f.view->dragOperationForDraggingInfo(f.info(url, QPointF(250, 240))), GraphicView::DragOperationLink);
    f.drop(url, QPointF(250, 240));
    ASSERT_NE(f.shape->link(), nullptr);
    EXPECT_EQ(f.undoName(), QStringLiteral("Dropped Link"));
}

TEST(GraphicViewDropsTest, PlainTextBecomesATextGraphic)
{
    DropViewFixture f;
    QMimeData text;
    text.setText(QStringLiteral("Dragged words"));
    // Through Qt's own drop event, as another program's drag arrives.
    const QPointF at = f.view->convertToWidget(QPointF(31, 42));
    // The enter event takes whole pixels and the drop event takes fractions, so only this one is
    // rounded.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.view, &drop);
    const QList<Graphic*> made = graphicsBut(*f.canvas, f.shape);
    ASSERT_EQ(made.size(), 1);
    // (31, 42) is off the grid, so the expected corner is the grid point the canvas itself gives
    // for it.
    EXPECT_EQ(made.first()->bounds().topLeft(), f.canvas->gridPoint(QPointF(31, 42)));
    EXPECT_EQ(f.undoName(), QStringLiteral("Dropped Text"));
}

TEST(GraphicViewDropsTest, StylesAreReadOnlyAsPlainPropertyLists)
{
    DropViewFixture f;
    QMimeData archive;
    // A typed-stream archive (the platform archiver's header) is never unarchived.
    archive.setData(Pasteboard::mimeTypeForType(QStringLiteral("KytoMorvane Style Format")),
                    QByteArray("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x0cNSDictionary", 32));
    const QString before = f.undoName();
    f.drop(archive, QPointF(250, 240));
    EXPECT_EQ(f.undoName(), before);

    Ref<ShapedGraphic> red = rectangle(QRectF(0, 0, 10, 10));
    red->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(1, 0, 0));
    QVariantMap style;
    // The mask has every bit set, so no part of the style is held back by it.
    red->addStyleToDictionary(~0u, style);
    QMimeData plain;
    // A pasteboard of its own turns the dictionary into the bytes a drag would carry, without
    // touching the clipboard.
    Pasteboard scratch = Pasteboard::pasteboardWithUniqueName();
    scratch.declareTypes({QStringLiteral("KytoMorvane Style Format")});
    scratch.setPropertyList(style, QStringLiteral("KytoMorvane Style Format"));
    plain.setData(Pasteboard::mimeTypeForType(QStringLiteral("KytoMorvane Style Format")),
                  scratch.dataForType(QStringLiteral("KytoMorvane Style Format")));
    f.drop(plain, QPointF(250, 240));
    EXPECT_EQ(f.undoName(), QStringLiteral("Set Style"));
}

TEST(GraphicViewDropsTest, DroppedGraphicsLandAtTheDropAndCommandConnectsThem)
{
    DropViewFixture f;
    // Never added to the canvas: only its property list travels, so the graphic found later is one
    // built from the drag.
    Ref<ShapedGraphic> stencil = rectangle(QRectF(0, 0, 40, 40));
    Pasteboard scratch = Pasteboard::pasteboardWithUniqueName();
    scratch.declareTypes({PasteboardHelper::GraphicPboardType});
    scratch.setPropertyList(PasteboardHelper::propertyListForGraphics({stencil.get()}, nullptr), PasteboardHelper::GraphicPboardType);
    QMimeData graphics;
    graphics.setData(Pasteboard::mimeTypeForType(PasteboardHelper::GraphicPboardType),
                     scratch.dataForType(PasteboardHelper::GraphicPboardType));

    // The selection has to stand before the drag, since it is what Command connects to the dropped
    // shape.
    f.selection()->selectGraphic(f.shape);
    // Entering and concluding are called apart here, not through drop(), so that the prepared
    // state between them can be checked.
    f.view->draggingEntered(f.info(graphics, QPointF(400, 100), ModifierFlag::Command));
    EXPECT_TRUE(f.view->isPreparedToDropGraphics());
    // The target is the stencil's 40 by 40 size with its top left corner at the mouse.
    EXPECT_EQ(f.view->dropTargetRect(), QRectF(400, 100, 40, 40));
    f.view->concludeDragOperation(f.info(graphics, QPointF(400, 100), ModifierFlag::Command));
    EXPECT_FALSE(f.view->isPreparedToDropGraphics());
    EXPECT_EQ(f.undoName(), QStringLiteral("Dropped Graphic"));
    Graphic* dropped = nullptr;
    // The connecting line is a new graphic as well, so the cast picks out the shape.
    for (Graphic* graphic : graphicsBut(*f.canvas, f.shape))
        if (dynamic_cast<ShapedGraphic*>(graphic))
            dropped = graphic;
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->bounds(), QRectF(400, 100, 40, 40));
    EXPECT_FALSE(dropped->connectedLines().isEmpty()) << "Command connects the selection to the dropped shape";
    EXPECT_FALSE(f.shape->connectedLines().isEmpty());
}

// File names that name no regular file (a named pipe called like a picture, a link to /dev/zero,
// a socket, a folder) are neither read nor waited on, whether dropped or pasted: the pictures
// among them are placed, and one message names each of the others and what it is.
TEST(GraphicViewDropsTest, FileNamesOfPipesDevicesAndSocketsAreSkippedWithAMessage)
{
    DropViewFixture f;
    const QString pipe = f.folder.filePath(QStringLiteral("dropped.png"));
    // Opening a pipe that has no writer blocks, so code that tried to read this one would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString device = f.folder.filePath(QStringLiteral("zero.png"));
    // The link's own name looks like a picture; reading through it would never reach an end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString socketPath = f.folder.filePath(QStringLiteral("socket.png"));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays zero-terminated.
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof(address.sun_path) - 1);
    // Binding is what creates the socket's entry in the folder; nothing needs to listen on it.
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const QString folder = f.folder.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString picture = f.imageFile(QStringLiteral("picture.png"), QSize(30, 20));

    QList<KMError> presented;
    // The presenter is shared by the whole program and refers to the local list, so it is taken
    // out again before the test ends.
    KMAbstractDocument::setErrorPresenter([&](const KMError& error) { presented.append(error); });
    const QList<QUrl> urls{QUrl::fromLocalFile(pipe), QUrl::fromLocalFile(device), QUrl::fromLocalFile(socketPath),
                           QUrl::fromLocalFile(folder), QUrl::fromLocalFile(picture)};
    // Run after each round. It expects one message for all four refused names, and empties the
    // list so that the next round counts from zero.
    const auto checkMessage = [&](const char* how) {
        SCOPED_TRACE(how);
        // Lets a message that is delivered through the event loop arrive before the count.
        QCoreApplication::processEvents();
        ASSERT_EQ(presented.size(), 1);
        const QString reason = presented.first().localizedFailureReason();
        for (const char* expected : {"\u201cdropped.png\u201d: It is a named pipe, not a file.", "\u201czero.png\u201d: It is a device, not a file.",
                                     "\u201csocket.png\u201d: It is a socket, not a file.", "\u201cfolder.png\u201d: It is a folder, not a file."})
            EXPECT_TRUE(reason.contains(QString::fromUtf8(expected))) << qPrintable(reason);
        EXPECT_FALSE(reason.contains(QStringLiteral("picture.png")));
        presented.clear();
    };

    QMimeData dropped;
    dropped.setUrls(urls);
    f.drop(dropped, QPointF(20, 30));
    EXPECT_EQ(graphicsBut(*f.canvas, f.shape).size(), 1) << "the picture alone is placed";
    checkMessage("dropped");

    // Allocated on the heap because the clipboard takes ownership of it.
    auto* pasted = new QMimeData;
    pasted->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(pasted);
    f.view->paste();
    // The dropped picture and the pasted one.
    EXPECT_EQ(graphicsBut(*f.canvas, f.shape).size(), 2);
    checkMessage("pasted");

    // A single pipe named as a picture: nothing placed, nothing linked, and it is said why.
    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(pipe)});
    // Dropped on the shape, where a URL would otherwise become its link; that gives the check for
    // no link its meaning.
    f.drop(one, QPointF(250, 240));
    QCoreApplication::processEvents();
    ASSERT_EQ(presented.size(), 1);
    // With a single name the description itself names the file.
    EXPECT_EQ(presented.first().localizedDescription(), QStringLiteral("\u201cdropped.png\u201d could not be placed."));
    EXPECT_EQ(f.shape->link(), nullptr);
    KMAbstractDocument::setErrorPresenter({});
    QGuiApplication::clipboard()->clear();
    ::close(socket);
}
