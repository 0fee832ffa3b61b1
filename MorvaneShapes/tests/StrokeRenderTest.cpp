/*
 * Paints zigzag strokes through the stroke style element into one image and compares it with a
 * stored picture. The helper sets up a graphic and its stroke for a single zigzag; the test calls
 * it over a fixed grid, once per width. Positions, sizes and colours are all part of the
 * comparison, so changing one calls for a new reference picture.
 */
#include "StyleTestSupport.h"
#include "TestSupport.h"

#include "graphics/MorvaneView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace StyleTest;

namespace {

// A screen-like view that paints into an image.
class ImageView : public MorvaneView {
public:
    // The painter is borrowed and must outlive the view's drawing.
    explicit ImageView(QPainter* painter) : m_painter(painter) {}
    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return 1.0; }
    // Differs from the white the image is filled with, so a gap in the canvas colour can be told
    // from bare background.
    QColor canvasColor() const override { return QColor(255, 255, 224); }

private:
    QPainter* m_painter;
};

// Fits a box 14 high with origin at its top left; a width of 60 puts the points at x 0, 20, 40 and
// 60. The two inner corners show the join, the open ends the cap.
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
    // Must be filled before drawing, because pathForStroke returns null for an empty path. The
    // pattern call then changes this copy, not the caller's path.
    graphic->strokePath = path;
    stroke->setLinePatternAndCapsAndCornersOnBezierPath(graphic->strokePath);
    stroke->drawInView(&view);
}

} // namespace

// Every dash pattern, and every join with every cap, at widths 1 and 6, plus a double stroke
// whose gap shows the view's canvas colour, drawn side by side and compared with a picture.
TEST(StrokeRendering, PatternsJoinsAndCapsMatchTheReferenceSheet)
{
    constexpr int kColumns = 5;
    constexpr qreal kCell = 84;
    constexpr qreal kRow = 26;
    // Comes to 428 by 424 pixels: five columns of 84, and two bands of eight rows of 26, plus 8
    // each way.
    QImage image(int(kColumns * kCell + 8), 2 * 8 * int(kRow) + 8, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ImageView view(&painter);
    const float widths[] = {1, 6};
    for (int band = 0; band < 2; ++band) {
        const qreal top = 6 + band * 8 * kRow;
        for (qint32 pattern = 0; pattern < KMStrokeDashCount; ++pattern) {
            // Pattern 7 lands in column 2 of row 1. Rows 0 to 4 are free for patterns, so more
            // than 25 would run into the joins below.
            const QPointF origin(8 + (pattern % kColumns) * kCell, top + (pattern / kColumns) * kRow);
            drawStroke(view, zigzag(origin, kCell - 20), widths[band], pattern, StrokeStyleElement::kRoundJoin,
                       StrokeStyleElement::kButtCap);
        }
        for (quint32 join = 0; join < 3; ++join) {
            for (quint32 cap = 0; cap < 3; ++cap) {
                const int index = int(join * 3 + cap);
                // The nine pairs fill row 5 and the first four columns of row 6, which leaves
                // column 4 there for the double stroke.
                const QPointF origin(8 + (index % kColumns) * kCell, top + (5 + index / kColumns) * kRow);
                drawStroke(view, zigzag(origin, kCell - 24), widths[band], 0, join, cap);
            }
        }
        // The widths are doubled to 2 and 12 here.
        drawStroke(view, zigzag(QPointF(8 + 4 * kCell, top + 6 * kRow), kCell - 24), widths[band] * 2, 0,
                   StrokeStyleElement::kMiterJoin, StrokeStyleElement::kButtCap, 0.4f);
    }
    // Painting has to end before the image is read for the comparison.
    painter.end();
    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        image, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("stroke-styles.png"))));
}
