// The paper's shadow drawn from a small paper stretched to size gives the pixels of the four
// strokes themselves, to the bit, at any zoom and sub-pixel position, and within a clip, drawn
// afresh or again.
#include "PictureComparison.h"

#include "drawing/PaperShadow.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using PictureComparison::largestChannelDifference;

namespace {

struct PaperShadowCase {
    qreal scale;      // device pixels per point
    QPointF offset;   // device pixels
    QSizeF paper;     // points
    QRect clip;       // device pixels; empty: none
};

QImage paperShadowPicture(const PaperShadowCase& c, bool strokesOnly)
{
    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    painter.setTransform(QTransform::fromTranslate(c.offset.x(), c.offset.y()).scale(c.scale, c.scale));
    const QRectF canvas(QPointF(), c.paper);
    const qreal pixel = 1 / c.scale;
    if (strokesOnly)
        PaperShadow::stroke(painter, canvas, pixel);
    else
        PaperShadow::draw(painter, canvas, pixel);
    painter.fillRect(canvas, Qt::white);
    return image;
}

TEST(PaperShadow, StretchedSmallPaperDrawsTheStrokesPixels)
{
    const PaperShadowCase cases[] = {
        {1.0, {40, 30}, {500, 380}, {}},
        {0.137, {71.3, 20.61}, {3600, 3000}, {}},    // a large canvas fitted, off the pixel grid
        {2.0, {-300.25, -200.5}, {600, 500}, {}},    // zoomed in, paper reaching past the image
        {0.5, {33.7, 18.2}, {900, 700}, {0, 300, 640, 120}}, // a dirty strip across the bottom edge
        {1.0, {10.5, 10.5}, {70, 60}, {}},           // a paper too small to stretch
        // The first paper again, whole and then only a strip: the sides drawn for one area are
        // not the ones of another.
        {1.0, {40, 30}, {500, 380}, {}},
        {1.0, {40, 30}, {500, 380}, {0, 400, 640, 10}},
    };
    for (const PaperShadowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " offset " << c.offset.x() << "," << c.offset.y());
        const QImage strokes = paperShadowPicture(c, true);
        const QImage fast = paperShadowPicture(c, false);
        EXPECT_EQ(largestChannelDifference(strokes, fast), 0);
        // Drawn again as it is (the sides are kept for that), it is the same picture.
        EXPECT_EQ(paperShadowPicture(c, false), fast);
        // The shadow is there at all: darker than white below the paper.
        const QPointF below = QTransform::fromTranslate(c.offset.x(), c.offset.y())
                                  .scale(c.scale, c.scale)
                                  .map(QPointF(c.paper.width() / 2, c.paper.height()));
        const QPoint probe(int(below.x()), int(below.y()) + 2);
        if (QRect(0, 0, 640, 480).contains(probe) && (c.clip.isEmpty() || c.clip.contains(probe))) {
            EXPECT_LT(qRed(fast.pixel(probe)), 255);
        }
    }
}

} // namespace
