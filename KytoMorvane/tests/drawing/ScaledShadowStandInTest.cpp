// Shadow stand-ins painted through the copy kept of the last one land on exactly the pixels
// painting each one scaled gives, whatever the clip, transform, opacity and place of each.
#include "drawing/ScaledShadowStandIn.h"

#include "graphics/ShadowImageSink.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <vector>

#include <gtest/gtest.h>

namespace {

struct StandInCase {
    const char* name;
    // Applied to the painter before the stand-ins: transform, clip, hints.
    void (*setUp)(QPainter& painter);
};

// A blurred-looking bitmap whose pixels all differ, translucent throughout.
QImage shadowBitmap()
{
    QImage bitmap(29, 23, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            bitmap.setPixelColor(x, y, QColor(0, 0, (x * 7) % 64, 40 + (x * 5 + y * 3) % 180));
    return bitmap;
}

// Frames of one size in a grid of whole points, then some a fraction of a point off it, then a
// frame of another size, then the grid again: runs of equal stand-ins broken in every way.
std::vector<QRectF> frames()
{
    std::vector<QRectF> result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            result.emplace_back(3 + column * 31, 2 + row * 27, 29, 23);
    result.emplace_back(10.3, 12.7, 29, 23);
    result.emplace_back(50.3, 12.7, 29, 23);
    result.emplace_back(90.3, 40.7, 29, 23);
    result.emplace_back(20, 30, 40, 30);
    result.emplace_back(70, 30, 40, 30);
    for (int column = 0; column < 5; ++column)
        result.emplace_back(5 + column * 30, 60, 29, 23);
    return result;
}

QImage painted(const StandInCase& c, bool throughCopies)
{
    QImage image(340, 260, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 230, 220));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    c.setUp(painter);
    const QImage bitmap = shadowBitmap();
    for (const QRectF& frame : frames()) {
        if (throughCopies)
            paintScaledShadowStandIn(painter, bitmap, frame);
        else
            paintShadowImage(painter, bitmap, frame);
    }
    return image;
}

} // namespace

TEST(ScaledShadowStandIn, StandInsLandOnThePixelsPaintingEachScaledGives)
{
    const StandInCase cases[] = {
        {"twice, on half pixels", [](QPainter& p) { p.setTransform(QTransform(2, 0, 0, 2, 0.5, 0.5)); }},
        {"one and a half, off the pixel grid", [](QPainter& p) { p.setTransform(QTransform(1.5, 0, 0, 1.5, 3.3, 1.7)); }},
        {"unscaled", [](QPainter&) {}},
        {"clip cutting frames", [](QPainter& p) {
             p.scale(2, 2);
             p.setClipRect(QRectF(20.3, 15.6, 90.2, 60.9));
         }},
        {"round clip", [](QPainter& p) {
             p.scale(2, 2);
             QPainterPath round;
             round.addEllipse(QRectF(10, 10, 120, 90));
             p.setClipPath(round);
         }},
        {"half opaque painter", [](QPainter& p) {
             p.scale(2, 2);
             p.setOpacity(0.5);
         }},
        {"smooth scaling", [](QPainter& p) {
             p.scale(2, 2);
             p.setRenderHint(QPainter::SmoothPixmapTransform);
         }},
        {"rotated", [](QPainter& p) {
             p.translate(150, 0);
             p.rotate(30);
         }},
    };
    for (const StandInCase& c : cases)
        EXPECT_TRUE(painted(c, true) == painted(c, false)) << c.name;
}
