#include "PDFTools.h"
#include "PictureComparison.h"
#include "TestSupport.h"

#include "export/KMPDFFixup.h"

#include "AppKit/Color.h"
#include "Foundation/AttributedString.h"
#include "Foundation/UndoManager.h"
#include "Graphics/PDFDataFromDrawing.h"
#include "Graphics/PDFImageStandIns.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/RenderingView.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/Shape.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qreal kCanvasSide = 400; // points
// The writer's own picture of a coloured shadow is a JPEG whose colour strays a few levels at the
// shadow's edges; the replacing image carries the exact colour (black shadows come out equal).
constexpr int kJPEGEdgeTolerance = 4; // 8-bit levels

// Labelled shapes with soft shadows: black ones (some alike, so that images are shared), one
// translucent blue, and labels that spill out of narrow shapes into their shadows.
struct ShadowedCanvas {
    ShadowedCanvas() : document(makeRef<GraphDocument>())
    {
        document->undoManager()->disableUndoRegistration();
        canvas = document->models().first().get();
        canvas->setCanvasSize(QSizeF(kCanvasSide, kCanvasSide));
        const QStringList shapes = {QStringLiteral("Rectangle"), QStringLiteral("Circle"), QStringLiteral("Diamond")};
        QList<Ref<Graphic>> graphics;
        for (int i = 0; i < 24; ++i) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            shape->setShape(Shape::shapeWithShapeName(shapes[i % shapes.size()]));
            shape->setBounds(QRectF(12.5 + (i % 6) * 63, 15.25 + (i / 6) * 90, i % 4 == 3 ? 24 : 44, 33));
            shape->setTextContents(AttributedString(i % 2 ? QStringLiteral("Node %1").arg(i) : QStringLiteral("Same")));
            ShadowStyleElement* shadow = shape->style()->shadowStyle();
            if (i == 7)
                shadow->setColor(Color::colorWithCalibratedRed(0.1, 0.3, 0.9, 0.5));
            graphics.append(shape);
        }
        canvas->insertGraphics(graphics, 0, nullptr);
    }

    // The canvas as a PDF, its shadows painted as stand-ins when standIns is given; extra is
    // painted first, on the page itself.
    QByteArray drawn(PDFImageStandIns* standIns, const std::function<void(QPainter&)>& extra = {}) const
    {
        RenderingView view(1.0);
        view.setRenderingVectorGraphics(true);
        view.setAllowCaching(false);
        view.setImageStandIns(standIns);
        const QRectF page(0, 0, kCanvasSide, kCanvasSide);
        return PDFDataFromDrawing(page, [&](QPainter& painter) {
            if (extra)
                extra(painter);
            view.drawGraphics(painter, canvas->allGraphics(), page);
        });
    }

    Ref<GraphDocument> document;
    KMModel* canvas = nullptr;
};

} // namespace

// The finished file shows each shadow as the plainly drawn file does, at the page's own
// resolution and at twice it, with the same text, and passes the structure check.
TEST(KMPDFStandInReplacement, ShadowsWrittenInPlaceOfTheirStandInsLookAsTheWriterDrawsThem)
{
    ShadowedCanvas f;
    PDFImageStandIns standIns;
    const QByteArray drawn = f.drawn(&standIns);
    ASSERT_FALSE(drawn.isEmpty());
    // Shared images have one stand-in between them.
    EXPECT_GT(standIns.count(), 1);
    EXPECT_LT(standIns.count(), 24);
    Ref<KMPDFFixup> fixup = makeRef<KMPDFFixup>(drawn, QList<KMModel*>{f.canvas});
    ASSERT_TRUE(fixup->replaceImageStandIns(standIns));
    const QByteArray finished = drawn + fixup->updateSection();
    const QByteArray plain = f.drawn(nullptr);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("finished.pdf"));
    ASSERT_TRUE(TestSupport::writeFile(path, finished));
    MORVANE_RUN_TOOL(check, QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_EQ(check->exitCode, 0) << check->output.toStdString() << check->errors.toStdString();
    const QByteArray content = TestSupport::uncompressedPDF(finished, folder.path());
    EXPECT_EQ(content.count("/Indexed"), standIns.count());
    for (const int dotsPerInch : {72, 144}) {
        const QImage expected = TestSupport::renderedPDF(plain, dotsPerInch, folder.path());
        const QImage actual = TestSupport::renderedPDF(finished, dotsPerInch, folder.path());
        if (expected.isNull())
            GTEST_SKIP() << "pdftoppm is not installed (scripts/setup installs it)";
        EXPECT_LE(PictureComparison::largestChannelDifference(expected, actual), kJPEGEdgeTolerance) << dotsPerInch << " dpi";
    }
}

// A page that shows a one-pixel, one-bit image of its own has one stand-in too many to tell
// which is which: nothing is replaced, and the caller draws the file plainly.
TEST(KMPDFStandInReplacement, APageWithAOnePixelOneBitImageOfItsOwnIsLeftAlone)
{
    ShadowedCanvas f;
    PDFImageStandIns standIns;
    QImage pixel(1, 1, QImage::Format_Mono);
    pixel.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    pixel.fill(0);
    const QByteArray drawn = f.drawn(&standIns, [&](QPainter& painter) { painter.drawImage(QRectF(1, 1, 5, 5), pixel); });
    ASSERT_FALSE(standIns.isEmpty());
    Ref<KMPDFFixup> fixup = makeRef<KMPDFFixup>(drawn, QList<KMModel*>{f.canvas});
    EXPECT_FALSE(fixup->replaceImageStandIns(standIns));
    EXPECT_TRUE(fixup->updateSection().isEmpty());
    // Nothing painted, nothing to find.
    EXPECT_TRUE(fixup->replaceImageStandIns(PDFImageStandIns()));
}
