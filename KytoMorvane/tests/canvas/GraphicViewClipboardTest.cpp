// The canvas view's clipboard: the paste cascade (copy, paste, paste again, contents from
// elsewhere, another layer, the canvas's edges), duplicate, cut, images other programs can read
// from a copy, and plain text from another program pasted as a text graphic.
#include "CanvasViewTestSupport.h"

#include "tools/PasteboardHelper.h"

#include "document/GridInfo.h"
#include "text/TextArea.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/UndoManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

struct ClipboardViewFixture : ViewFixture {
    // The whole canvas is in view.
    ClipboardViewFixture() : ViewFixture(QSize(600, 500), QSizeF(300, 300))
    {
        canvas->gridInfo()->setGridSpacing(10);
        shape = add(rectangle(QRectF(100, 100, 40, 30)));
        selection()->selectGraphic(shape);
    }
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
    const qsizetype before = f.canvas->graphicCount();
    f.view->paste();
    EXPECT_EQ(f.selectedOrigin(), QPointF(110, 110));
    EXPECT_EQ(f.undoName(), QStringLiteral("Paste"));
    f.view->paste();
    EXPECT_EQ(f.selectedOrigin(), QPointF(120, 120));
    // A moved copy sets the step for the next paste.
    f.view->selectedGraphics().first()->moveBy(30, 0);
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
    Pasteboard scratch = Pasteboard::pasteboardWithUniqueName();
    scratch.declareTypes({PasteboardHelper::GraphicPboardType});
    scratch.setPropertyList(dictionary, PasteboardHelper::GraphicPboardType);
    auto* foreign = new QMimeData;
    foreign->setData(Pasteboard::mimeTypeForType(PasteboardHelper::GraphicPboardType),
                     scratch.dataForType(PasteboardHelper::GraphicPboardType));
    QGuiApplication::clipboard()->setMimeData(foreign);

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
    f.view->setActiveLayer(other.get());
    f.view->paste();
    EXPECT_EQ(f.selectedOrigin(), QPointF(100, 100));
    EXPECT_EQ(f.view->selectedGraphics().first()->layer(), other.get());

    // Graphics copied past the canvas's right edge start at 0 on that axis.
    ShapedGraphic* far = f.add(rectangle(QRectF(f.view->canvasSize().width() - 5, 50, 40, 30)));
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
    f.view->pastedGraphicsMovedBy(QPointF(20, 0));
    f.view->duplicate();
    // The moved duplicate at (130, 110) plus the offset it was given, (30, 10).
    EXPECT_EQ(f.selectedOrigin(), QPointF(160, 120));
    EXPECT_EQ(f.canvas->graphicCount(), 3);
    EXPECT_TRUE(Pasteboard::generalPasteboard().availableTypeFromArray({PasteboardHelper::GraphicPboardType}).isEmpty())
        << "duplicating leaves the clipboard alone";

    f.view->cut();
    EXPECT_EQ(f.canvas->graphicCount(), 2);
    EXPECT_EQ(f.undoName(), QStringLiteral("Cut"));
    EXPECT_FALSE(Pasteboard::generalPasteboard().availableTypeFromArray({PasteboardHelper::GraphicPboardType}).isEmpty());
}

TEST(GraphicViewClipboardTest, ACopyOffersImagesOtherProgramsDecode)
{
    ClipboardViewFixture f;
    f.view->copy();
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(offered, nullptr);
    for (const char* mime : {"image/png", "image/tiff"}) {
        ASSERT_TRUE(offered->hasFormat(QString::fromLatin1(mime))) << mime;
        const QImage image = QImage::fromData(offered->data(QString::fromLatin1(mime)));
        ASSERT_FALSE(image.isNull()) << mime;
        // The rectangle's 40 by 30 points with its stroke (and shadow) around them.
        EXPECT_GE(image.width(), 40) << mime;
        EXPECT_LE(image.width(), 80) << mime;
    }
    ASSERT_TRUE(offered->hasFormat(QStringLiteral("application/pdf")));
    EXPECT_TRUE(offered->data(QStringLiteral("application/pdf")).startsWith("%PDF"));
    // Qt's own image reader of the clipboard finds one too.
    EXPECT_TRUE(offered->hasImage() || !QImage::fromData(offered->data(QStringLiteral("image/png"))).isNull());
}

TEST(GraphicViewClipboardTest, PlainTextFromAnotherProgramPastesAsATextGraphic)
{
    ClipboardViewFixture f;
    QGuiApplication::clipboard()->setText(QStringLiteral("Hello from elsewhere"));
    const qsizetype before = f.canvas->graphicCount();
    f.view->paste();
    ASSERT_EQ(f.canvas->graphicCount(), before + 1);
    auto* pasted = dynamic_cast<SolidGraphic*>(f.view->selectedGraphics().value(0));
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted->textArea(), nullptr);
    EXPECT_EQ(pasted->textArea()->contents()->string(), QStringLiteral("Hello from elsewhere"));
    EXPECT_GT(pasted->bounds().width(), 0);
    EXPECT_EQ(f.undoName(), QStringLiteral("Paste"));
}
