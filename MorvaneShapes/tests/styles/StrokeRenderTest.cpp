/*
 * Checks stroke drawing along two routes. One records QuickDraw calls into a picture, plays it
 * back and compares the resulting log of colours, pens and lines. The other paints through a view
 * into an image, which is then checked pixel by pixel or against a stored reference picture. Both
 * set up a stroke element on a recording graphic that supplies the path, so the expected results
 * depend on the settings made in the helpers as well as on the element's drawing code.
 */
#include "QuickDrawLog.h"
#include "StyleTestSupport.h"
#include "TestSupport.h"

#include "Graphics/PictReader.h"
#include "geometry/KMQuickDraw.h"
#include "graphics/KMAbstractDrawingView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace StyleTest;

namespace {

// A screen-like view that paints into an image.
class ImageView : public KMAbstractDrawingView {
public:
    explicit ImageView(QPainter* painter) : m_painter(painter) {}
    QPainter* painter() const override { return m_painter; }
    // One point equals one pixel, which is what lets the rendering tests translate path
    // coordinates directly into pixel positions.
    double pixelsPerPoint() const override { return 1.0; }
    // Differs from the white the images are filled with, so a gap painted in the canvas colour can
    // be told from bare background.
    QColor canvasColor() const override { return QColor(255, 255, 224); }

private:
    // Borrowed, not owned. The painter has to outlive the view, which the tests ensure by
    // declaring it first.
    QPainter* m_painter;
};

// Three segments give two inner corners that show the join and two open ends that show the cap. A
// width of 60 at the origin gives (0, 14), (20, 0), (40, 14) and (60, 2).
BezierPath zigzag(QPointF origin, qreal width)
{
    BezierPath path;
    path.moveToPoint(origin + QPointF(0, 14));
    path.lineToPoint(origin + QPointF(width / 3, 0));
    path.lineToPoint(origin + QPointF(2 * width / 3, 14));
    path.lineToPoint(origin + QPointF(width, 2));
    return path;
}

void drawStroke(ImageView& view, const BezierPath& path, float width, qint32 pattern, quint32 join, quint32 cap,
                float gap = 0)
{
    Ref<RecordingGraphic> graphic = Graphic::create<RecordingGraphic>();
    Ref<MorvaneStyle> style = solidStyle();
    graphic->setStyle(style);
    StrokeStyleElement* stroke = style->strokeStyle();
    stroke->setLineWidth(width);
    stroke->setLinePattern(pattern);
    stroke->setLineJoin(join);
    stroke->setLineCap(cap);
    stroke->setGapWidth(gap);
    stroke->setColor(Color::colorWithCalibratedRed(0.1, 0.2, 0.6));
    graphic->strokePath = path;
    // Works on the path held by the graphic, so it has to follow both the stroke settings and the
    // assignment above, and come before the drawing.
    stroke->setLinePatternAndCapsAndCornersOnBezierPath(graphic->strokePath);
    stroke->drawInView(&view);
}

// Strokes one line with the current pen.
class LineStroker : public RecordingGraphic {
public:
    // Sets no pen or colour of its own, so the log shows what the element chose. A double stroke
    // runs this twice, once for the stroke and once for the gap.
    void quickdrawStrokePaths() override
    {
        KMQuickDrawMoveTo(10, 10);
        KMQuickDrawLineTo(50, 10);
    }
};

QStringList recordStroke(float width, float gap, std::optional<Color> gapColor)
{
    Ref<LineStroker> graphic = Graphic::create<LineStroker>();
    graphic->setStyle(solidStyle());
    StrokeStyleElement* stroke = graphic->style()->strokeStyle();
    stroke->setColor(kRed);
    stroke->setLineWidth(width);
    stroke->setGapWidth(gap);
    stroke->setGapColor(gapColor);
    QuickDraw::OpenCPicParams params;
    // The rectangle is in fixed-point numbers with 16 fraction bits, so 100 << 16 stands for
    // 100.0.
    params.srcRect = {0, 0, 100 << 16, 100 << 16};
    QuickDraw::PicHandle picture = KMQuickDrawOpenCPicture(&params);
    stroke->drawQuickdraw();
    KMQuickDrawClosePicture();
    QuickDrawLog log;
    // Playback needs a closed picture and must come before the picture is disposed of. A failed
    // expectation does not leave the function, so the disposal below still happens.
    EXPECT_TRUE(PictReader::play(picture->data, log));
    KMQuickDrawKillPicture(picture);
    return log.log;
}

} // namespace

// Picture output: the pen is at least one pixel, widths are truncated, and a double stroke
// strokes again in the gap colour (white without one and without a canvas).
TEST(StrokeQuickDraw, PenSizesAndTheGapStroke)
{
    // Width 0.5 is raised to a pen of 1 and 3.7 is cut to 3. The gap pen is the width times the
    // gap: 10 with 0.4 gives 4, and 10 with 0.5 gives 5.
    EXPECT_EQ(recordStroke(0.5f, 0, std::nullopt), (QStringList{"colour 65535 0 0", "pen 1x1", "line"}));
    EXPECT_EQ(recordStroke(3.7f, 0, std::nullopt), (QStringList{"colour 65535 0 0", "pen 3x3", "line"}));
    EXPECT_EQ(recordStroke(10, 0.4f, std::nullopt),
              (QStringList{"colour 65535 0 0", "pen 10x10", "line", "colour 65535 65535 65535", "pen 4x4", "line"}));
    EXPECT_EQ(recordStroke(10, 0.5f, kBlue),
              (QStringList{"colour 65535 0 0", "pen 10x10", "line", "colour 0 0 65535", "pen 5x5", "line"}));
}

// On screen a one-point line at one pixel per point covers one row (or column) of pixels in the
// full stroke colour, not two half-covered ones, wherever between pixels it was placed.
TEST(StrokeRendering, AOnePointLineIsOneFullPixelWide)
{
    // Drawn unadjusted, the line at 10.0 would cover 9.5 to 10.5 and shade half of rows 9 and 10,
    // and the one at 10.8 would spill into row 11. All three must fill row 10 alone, and their
    // vertical partners, at 25.0, 25.5 and 25.8, column 25.
    for (const qreal at : {10.0, 10.5, 10.8}) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // With antialiasing on, a line lying between pixels shows up as blended colours, which the
        // exact comparisons below detect.
        painter.setRenderHint(QPainter::Antialiasing);
        ImageView view(&painter);
        BezierPath across;
        across.moveToPoint({4, at});
        across.lineToPoint({36, at});
        across.moveToPoint({at + 15, 14});
        across.lineToPoint({at + 15, 36});
        drawStroke(view, across, 1, 0, StrokeStyleElement::kMiterJoin, StrokeStyleElement::kButtCap);
        painter.end();
        // Must stay equal to the stroke colour set in drawStroke.
        const QColor ink = Color::colorWithCalibratedRed(0.1, 0.2, 0.6).toQColor();
        EXPECT_EQ(image.pixelColor(20, 10).rgb(), ink.rgb()) << at;
        EXPECT_EQ(image.pixelColor(20, 9).rgb(), QColor(Qt::white).rgb()) << at;
        EXPECT_EQ(image.pixelColor(20, 11).rgb(), QColor(Qt::white).rgb()) << at;
        EXPECT_EQ(image.pixelColor(25, 30).rgb(), ink.rgb()) << at;
        EXPECT_EQ(image.pixelColor(24, 30).rgb(), QColor(Qt::white).rgb()) << at;
        EXPECT_EQ(image.pixelColor(26, 30).rgb(), QColor(Qt::white).rgb()) << at;
    }
}

// Every dash pattern, and every join with every cap, at widths 1 and 6, plus a double stroke
// whose gap shows the view's canvas colour, drawn side by side and compared with a picture.
TEST(StrokeRendering, PatternsJoinsAndCapsMatchTheReferenceSheet)
{
    constexpr int kColumns = 5;
    constexpr qreal kCell = 84;
    constexpr qreal kRow = 26;
    // The sheet is 428 by 424 pixels: five cells of 84 across and two bands of eight rows of 26,
    // each with a margin of 8.
    QImage image(int(kColumns * kCell + 8), 2 * 8 * int(kRow) + 8, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ImageView view(&painter);
    const float widths[] = {1, 6};
    for (int band = 0; band < 2; ++band) {
        const qreal top = 6 + band * 8 * kRow;
        for (qint32 pattern = 0; pattern < KMStrokeDashCount; ++pattern) {
            // Patterns run left to right, five to a row, so pattern 7 lands in column 2 of row 1.
            // The join samples start at row 5, which leaves room for 25 patterns.
            const QPointF origin(8 + (pattern % kColumns) * kCell, top + (pattern / kColumns) * kRow);
            drawStroke(view, zigzag(origin, kCell - 20), widths[band], pattern, StrokeStyleElement::kRoundJoin,
                       StrokeStyleElement::kButtCap);
        }
        for (quint32 join = 0; join < 3; ++join) {
            for (quint32 cap = 0; cap < 3; ++cap) {
                // Join 1 with cap 2 has index 5, hence column 0 of row 6. The nine samples end at
                // column 3 of that row.
                const int index = int(join * 3 + cap);
                const QPointF origin(8 + (index % kColumns) * kCell, top + (5 + index / kColumns) * kRow);
                drawStroke(view, zigzag(origin, kCell - 24), widths[band], 0, join, cap);
            }
        }
        // Takes the one cell left free in row 6, at double the band's width: 2 and then 12.
        drawStroke(view, zigzag(QPointF(8 + 4 * kCell, top + 6 * kRow), kCell - 24), widths[band] * 2, 0,
                   StrokeStyleElement::kMiterJoin, StrokeStyleElement::kButtCap, 0.4f);
    }
    painter.end();
    // Any change to cell sizes, order or widths above also requires a new reference picture.
    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        image, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("stroke-styles.png"))));
}
