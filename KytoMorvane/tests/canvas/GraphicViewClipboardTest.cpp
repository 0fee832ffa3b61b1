// The canvas view's clipboard: the paste cascade (copy, paste, paste again, contents from
// elsewhere, another layer, the canvas's edges), duplicate, cut, images other programs can read
// from a copy (and the single-type copies), plain text from another program pasted as a text
// graphic, the script text of a selection, and Place Image.
#include "CanvasViewTestSupport.h"

#include "tools/PasteboardHelper.h"

#include "document/GridInfo.h"
#include "graphics/Connection.h"
#include "images/FileReference.h"
#include "images/ImageFill.h"
#include "images/ImageReference.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/UndoManager.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// Starts each test with one selected rectangle at (100, 100) on a grid of 10, the numbers from
// which the expected paste positions are worked out.
struct ClipboardViewFixture : ViewFixture {
    // The whole canvas is in view.
    ClipboardViewFixture() : ViewFixture(QSize(600, 500), QSizeF(300, 300))
    {
        // The spacing is the cascade step: a paste one step on from (100, 100) lands at (110,
        // 110).
        canvas->gridInfo()->setGridSpacing(10);
        shape = add(rectangle(QRectF(100, 100, 40, 30)));
        selection()->selectGraphic(shape);
    }
    // The clipboard is shared by the whole process, so it is emptied here; otherwise a later test
    // would start with this one's copy, and the check that duplicating leaves it empty would fail.
    ~ClipboardViewFixture() { QGuiApplication::clipboard()->clear(); }
    // The origin of the selected graphics' bounds after a command.
    QPointF selectedOrigin() const { return KMModel::boundsForGraphics(view->selectedGraphics()).topLeft(); }
    QString undoName() const { return document->undoManager()->undoActionName(); }

    ShapedGraphic* shape = nullptr;
};

} // namespace

TEST(GraphicViewClipboardTest, PasteCascadesOneGridStepAtATimeAfterACopy)
{
    ClipboardViewFixture f;
    f.view->copy();
    // Counted after the copy, which adds nothing to the canvas, so the total at the end reflects
    // the three pastes alone.
    const qsizetype before = f.canvas->graphicCount();
    f.view->paste();
    EXPECT_EQ(f.selectedOrigin(), QPointF(110, 110));
    EXPECT_EQ(f.undoName(), QStringLiteral("Paste"));
    f.view->paste();
    EXPECT_EQ(f.selectedOrigin(), QPointF(120, 120));
    // A moved copy sets the step for the next paste.
    f.view->selectedGraphics().first()->moveBy(30, 0);
    // moveBy changes only the graphic. This call reports the same offset to the view, as the
    // cascade needs it for the next step, so the two must be given equal distances.
    f.view->pastedGraphicsMovedBy(QPointF(30, 0));
    f.view->paste();
    // One grid step plus the 30 points right of the moved copy at (150, 120).
    EXPECT_EQ(f.selectedOrigin(), QPointF(190, 130));
    EXPECT_EQ(f.canvas->graphicCount(), before + 3);
}

TEST(GraphicViewClipboardTest, ContentsFromElsewhereFirstPasteInPlaceThenCascade)
{
    ClipboardViewFixture f;
    // Another program's clipboard holding the graphic format, as this program writes it.
    const QVariantMap dictionary = PasteboardHelper::propertyListForGraphics({f.shape}, f.canvas.get());
    // A scratch pasteboard turns the property list into the bytes the format uses, leaving the
    // general clipboard untouched until the data is put there below.
    Pasteboard scratch = Pasteboard::pasteboardWithUniqueName();
    scratch.declareTypes({PasteboardHelper::GraphicPboardType});
    scratch.setPropertyList(dictionary, PasteboardHelper::GraphicPboardType);
    // Ownership passes to the clipboard with setMimeData, so the test must not delete it.
    auto* foreign = new QMimeData;
    foreign->setData(Pasteboard::mimeTypeForType(PasteboardHelper::GraphicPboardType),
                     scratch.dataForType(PasteboardHelper::GraphicPboardType));
    QGuiApplication::clipboard()->setMimeData(foreign);

    // Nothing was copied by this view, so there is no earlier step to build on: the first paste
    // keeps the stored origin (100, 100), and only the second adds the grid step of 10.
    f.view->paste();
    EXPECT_EQ(f.selectedOrigin(), QPointF(100, 100)) << "in place";
    f.view->paste();
    EXPECT_EQ(f.selectedOrigin(), QPointF(110, 110));
}

TEST(GraphicViewClipboardTest, PasteOnAnotherLayerLandsInPlaceAndTheCanvasEdgesClamp)
{
    ClipboardViewFixture f;
    f.view->copy();
    Ref<KMLayer> other = f.canvas->addLayerAtIndex(0);
    // The paste goes to the active layer. As that layer is not the one copied from, the copy does
    // not need to step aside from its original.
    f.view->setActiveLayer(other.get());
    f.view->paste();
    EXPECT_EQ(f.selectedOrigin(), QPointF(100, 100));
    EXPECT_EQ(f.view->selectedGraphics().first()->layer(), other.get());

    // Graphics copied past the canvas's right edge start at 0 on that axis.
    ShapedGraphic* far = f.add(rectangle(QRectF(f.view->canvasSize().width() - 5, 50, 40, 30)));
    // The pasted graphic is still selected, so the selection is cleared first to make the next
    // copy hold only the far one. Its origin lies 5 points inside the right edge, and a step of 10
    // would carry it 5 points past.
    f.selection()->clearAndSelectGraphic(far);
    f.view->copy();
    f.view->paste();
    EXPECT_EQ(f.selectedOrigin().x(), 0);
}

TEST(GraphicViewClipboardTest, DuplicateRepeatsTheMovedOffsetAndCutDeletes)
{
    ClipboardViewFixture f;
    f.view->duplicate();
    EXPECT_EQ(f.selectedOrigin(), QPointF(110, 110));
    f.view->selectedGraphics().first()->moveBy(20, 0);
    // The move is added to the step the duplicate already took: (10, 10) plus (20, 0) makes the
    // (30, 10) used next.
    f.view->pastedGraphicsMovedBy(QPointF(20, 0));
    f.view->duplicate();
    // The moved duplicate at (130, 110) plus the offset it was given, (30, 10).
    EXPECT_EQ(f.selectedOrigin(), QPointF(160, 120));
    EXPECT_EQ(f.canvas->graphicCount(), 3);
    // This depends on the clipboard being empty when the test starts, since no copy has been made
    // here.
    EXPECT_TRUE(Pasteboard::generalPasteboard().availableTypeFromArray({PasteboardHelper::GraphicPboardType}).isEmpty())
        << "duplicating leaves the clipboard alone";

    // The last duplicate is the selection, so cutting takes the count from 3 to 2 and, unlike
    // duplicating, puts the graphic format on the clipboard.
    f.view->cut();
    EXPECT_EQ(f.canvas->graphicCount(), 2);
    EXPECT_EQ(f.undoName(), QStringLiteral("Cut"));
    EXPECT_FALSE(Pasteboard::generalPasteboard().availableTypeFromArray({PasteboardHelper::GraphicPboardType}).isEmpty());
}

TEST(GraphicViewClipboardTest, ACopyOffersImagesOtherProgramsDecode)
{
    ClipboardViewFixture f;
    f.view->copy();
    // The clipboard owns this object, so it is only read here and is good only until the contents
    // are replaced.
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(offered, nullptr);
    for (const char* mime : {"image/png", "image/tiff"}) {
        ASSERT_TRUE(offered->hasFormat(QString::fromLatin1(mime))) << mime;
        const QImage image = QImage::fromData(offered->data(QString::fromLatin1(mime)));
        ASSERT_FALSE(image.isNull()) << mime;
        // The rectangle's 40 by 30 points with its stroke (and shadow) around them.
        EXPECT_GE(image.width(), 40) << mime;
        // The upper bound shows that the picture is cropped to the selection and not drawn for the
        // whole canvas.
        EXPECT_LE(image.width(), 80) << mime;
    }
    ASSERT_TRUE(offered->hasFormat(QStringLiteral("application/pdf")));
    EXPECT_TRUE(offered->data(QStringLiteral("application/pdf")).startsWith("%PDF"));
    // The legacy picture goes along, drawn only when a program asks for it.
    ASSERT_TRUE(offered->hasFormat(QStringLiteral("image/x-pict")));
    // Asking for the data is what makes the picture get drawn, so checking hasFormat alone would
    // not show that the drawing works.
    EXPECT_GT(offered->data(QStringLiteral("image/x-pict")).size(), 10);
    // Qt's own image reader of the clipboard finds one too.
    EXPECT_TRUE(offered->hasImage() || !QImage::fromData(offered->data(QStringLiteral("image/png"))).isNull());
}

TEST(GraphicViewClipboardTest, PlainTextFromAnotherProgramPastesAsATextGraphic)
{
    ClipboardViewFixture f;
    // Only text is offered and no graphic format, so the paste has to build a new graphic around
    // the string.
    QGuiApplication::clipboard()->setText(QStringLiteral("Hello from elsewhere"));
    const qsizetype before = f.canvas->graphicCount();
    f.view->paste();
    ASSERT_EQ(f.canvas->graphicCount(), before + 1);
    // value(0) gives a null pointer for an empty selection, so both a missing graphic and one of
    // the wrong type end in the assertion below.
    auto* pasted = dynamic_cast<SolidGraphic*>(f.view->selectedGraphics().value(0));
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted->textArea(), nullptr);
    EXPECT_EQ(pasted->textArea()->contents()->string(), QStringLiteral("Hello from elsewhere"));
    // The width is not fixed by the test, only that the new graphic has been given some room for
    // its text.
    EXPECT_GT(pasted->bounds().width(), 0);
    EXPECT_EQ(f.undoName(), QStringLiteral("Paste"));
}

TEST(GraphicViewClipboardTest, CopyAsEPSAndPICTOfferThatTypeAlone)
{
    ClipboardViewFixture f;
    struct Case {
        const char* action;
        const char* mime;
        QByteArray start; // of the data
    };
    const Case cases[] = {
        {"copyAsEPS:", "application/postscript", "%!PS-Adobe"},
        {"copyAsPICT:", "image/x-pict", {}},
    };
    for (const Case& c : cases) {
        // Goes through the action's name, so the lookup a menu command would use is tested along
        // with the copying.
        ASSERT_TRUE(f.view->performAction(QString::fromLatin1(c.action), nullptr)) << c.action;
        // Fetched anew in each round, because the copy just made replaced the clipboard's contents
        // and the earlier object with them.
        const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(offered, nullptr) << c.action;
        const QByteArray data = offered->data(QString::fromLatin1(c.mime));
        EXPECT_FALSE(data.isEmpty()) << c.action;
        EXPECT_TRUE(data.startsWith(c.start)) << c.action;
        // The editable format must be gone as well: a single-type copy replaces the whole offer
        // instead of adding to it.
        EXPECT_FALSE(offered->hasFormat(Pasteboard::mimeTypeForType(PasteboardHelper::GraphicPboardType))) << c.action;
    }
}

namespace {

// The make commands of a script text, in order.
QStringList makeLines(const QString& script)
{
    // The script ends its lines with a carriage return alone. Leading tabs are kept, since the
    // callers check how deep a line is nested.
    QStringList lines;
    for (const QString& line : script.split(QLatin1Char('\r')))
        if (line.contains(QStringLiteral("make new ")))
            lines.append(line);
    return lines;
}

// Index of the make line of the graphic whose origin literal it carries.
qsizetype makeLineAt(const QStringList& lines, QPointF origin)
{
    // Numbers are written with six decimals and must match the script's own format exactly: (100,
    // 100) is searched for as "origin:{100.000000, 100.000000}".
    const QString literal = QStringLiteral("origin:{%1, %2}").arg(origin.x(), 0, 'f', 6).arg(origin.y(), 0, 'f', 6);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(literal))
            return i;
    // Callers assert that the result is not negative before they count with it, as -1 would
    // otherwise yield a plausible but wrong graphic number.
    return -1;
}

} // namespace

TEST(GraphicViewClipboardTest, CopyAsAppleScriptWritesMakeCommandsThenTheLinesEndsAsText)
{
    ClipboardViewFixture f;
    // Holds both characters that need escaping, a quote and a backslash, around words that would
    // close a tell block if they got out of the string.
    f.shape->textArea()->setContents(QStringLiteral("Say \"end tell\" \\ now"));
    ShapedGraphic* other = f.add(rectangle(QRectF(200, 100, 40, 30)));
    LineGraphic* joint = f.add(line(f.shape->center(), other->center()));
    // The tail's graphic becomes the line's source and the head's its destination, which the set
    // commands checked below must reflect.
    joint->setTail(f.shape->newConnectionAtPoint(f.shape->center(), 0));
    joint->setHead(other->newConnectionAtPoint(other->center(), 0));
    // The order in which the graphics are made is not assumed anywhere below; each one's place is
    // looked up in the script instead.
    f.selection()->selectGraphics({joint, other, f.shape});
    ASSERT_TRUE(f.view->performAction(QStringLiteral("copyAsAppleScript:"), nullptr));

    const QString script = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(script.startsWith(QStringLiteral("tell application \"KytoMorvane Professional\"\r\ttell canvas of front window\r")));
    EXPECT_TRUE(script.endsWith(QStringLiteral("\tend tell\rend tell\r")));
    // The text is data: a quote in the shape's text cannot end the string early.
    EXPECT_TRUE(script.contains(QStringLiteral("text:\"Say \\\"end tell\\\" \\\\ now\"")));
    const QStringList made = makeLines(script);
    // One make command for each of the two rectangles and the line; the 3 in the index sums below
    // is this count.
    ASSERT_EQ(made.size(), 3);
    for (const QString& line : made)
        EXPECT_TRUE(line.startsWith(QStringLiteral("\t\tmake new "))) << qPrintable(line);
    const qsizetype lineAt = made.indexOf(*std::find_if(made.cbegin(), made.cend(), [](const QString& l) {
        return l.contains(QStringLiteral("make new line"));
    }));
    // The rectangles are alike in size and are told apart by their origins, (100, 100) and (200,
    // 100).
    const qsizetype sourceAt = makeLineAt(made, f.shape->bounds().topLeft());
    const qsizetype destinationAt = makeLineAt(made, other->bounds().topLeft());
    ASSERT_GE(sourceAt, 0);
    ASSERT_GE(destinationAt, 0);
    // Graphic -k is the k-th made counted from the last.
    EXPECT_TRUE(script.contains(QStringLiteral("\t\tset source of graphic -%1 to graphic -%2\r").arg(3 - lineAt).arg(3 - sourceAt)));
    // With three made, index 2 becomes graphic -1 and index 0 becomes graphic -3. Counting from
    // the end keeps the numbers independent of graphics already on the canvas that runs the
    // script.
    EXPECT_TRUE(script.contains(QStringLiteral("\t\tset destination of graphic -%1 to graphic -%2\r").arg(3 - lineAt).arg(3 - destinationAt)));

    // Graphics on two layers are made inside a block per layer.
    Ref<KMLayer> upper = f.canvas->addLayerAtIndex(0);
    // Only one rectangle moves; the line and the other rectangle stay behind, so the selection
    // spans exactly two layers.
    f.canvas->moveGraphicsToLayer({other}, upper.get());
    f.selection()->selectGraphics({joint, other, f.shape});
    f.view->copyAsAppleScript();
    const QString layered = QGuiApplication::clipboard()->text();
    EXPECT_EQ(layered.count(QStringLiteral("\t\ttell make new layer at end of layers with properties {name:")), 2);
    // The closing lines of the outer blocks have one tab or none, so the two tabs in the pattern
    // count only the layer blocks.
    EXPECT_EQ(layered.count(QStringLiteral("\t\tend tell\r")), 2);
    // Inside a layer block the graphics sit one tab deeper. The lines that make the layers have
    // "tell" between their tabs and "make new", so they are not counted here.
    EXPECT_EQ(layered.count(QStringLiteral("\t\t\tmake new ")), 3);
}

TEST(GraphicViewClipboardTest, PlaceImagePastesChosenFilesSideBySideCopiedOrLinked)
{
    ClipboardViewFixture f;
    QTemporaryDir dir;
    QStringList paths;
    int shade = 0;
    for (const char* name : {"one.png", "two.png", "notes.txt", "three.png"}) {
        paths.append(dir.filePath(QString::fromLatin1(name)));
        if (QString::fromLatin1(name).endsWith(QStringLiteral(".png"))) {
            // Images of different contents: the document keeps one of equal images.
            QImage pixels(30, 20, QImage::Format_RGB32);
            // The counter advances only for images, which gives the three files blue values of
            // 100, 150 and 200.
            pixels.fill(QColor(0, 0, 100 + 50 * shade++));
            ASSERT_TRUE(pixels.save(paths.last()));
        } else {
            QFile text(paths.last());
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            // The file exists and can be opened, so it is passed over for what it is and not
            // because it is missing.
            text.write("not an image");
        }
    }
    // An empty value stands for a cancelled panel, which is the first case tried.
    std::optional<GraphicView::PlaceImageChoice> answer;
    QStringList offered;
    // The runner replaces the file panel and captures by reference, so assigning a new answer
    // before each call changes what the next placement receives.
    GraphicView::setPlaceImagePanelRunner([&](QWidget*, const QStringList& extensions) {
        offered = extensions;
        return answer;
    });
    const qsizetype before = f.canvas->graphicCount();
    f.view->placeImage();
    EXPECT_EQ(f.canvas->graphicCount(), before) << "cancelled";
    EXPECT_TRUE(offered.contains(QStringLiteral("png")));

    // The first three paths are two images and the text file; false asks for the images to be
    // copied into the document.
    answer = GraphicView::PlaceImageChoice{paths.mid(0, 3), false};
    f.view->placeImage();
    const QList<Graphic*> placed = f.view->selectedGraphics();
    ASSERT_EQ(placed.size(), 2) << "the text file is skipped";
    QList<QRectF> bounds{placed[0]->bounds(), placed[1]->bounds()};
    // Sorted from left to right, because the order of the selection need not follow the positions
    // on the canvas.
    std::sort(bounds.begin(), bounds.end(), [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); });
    EXPECT_EQ(bounds[0].size(), QSizeF(30, 20));
    // The images touch without a gap and share a top edge: if the first spans x 0 to 30, the
    // second starts at 30.
    EXPECT_EQ(bounds[1].left(), bounds[0].right());
    EXPECT_EQ(bounds[1].top(), bounds[0].top());
    EXPECT_EQ(f.undoName(), QStringLiteral("Paste"));
    const auto* copied = dynamic_cast<SolidGraphic*>(placed[0]);
    ASSERT_TRUE(copied && copied->imageFill() && copied->imageFill()->imageReference());
    // A copied image keeps no reference to its file, whereas the linked one below must have one
    // that leads back to the chosen path.
    EXPECT_EQ(copied->imageFill()->imageReference()->fileReference(), nullptr);

    answer = GraphicView::PlaceImageChoice{{paths[3]}, true};
    f.view->placeImage();
    const auto* linked = dynamic_cast<SolidGraphic*>(f.view->selectedGraphics().value(0));
    ASSERT_TRUE(linked && linked->imageFill() && linked->imageFill()->imageReference());
    ASSERT_NE(linked->imageFill()->imageReference()->fileReference(), nullptr);
    EXPECT_EQ(linked->imageFill()->imageReference()->fileReference()->fullPath(), paths[3]);
    // The runner is set on the class rather than on this view and refers to locals of this test,
    // so it must be taken out before they go.
    GraphicView::setPlaceImagePanelRunner(nullptr);
}
