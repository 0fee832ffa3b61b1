// The batch that copies cached bitmaps and stand-in boxes to a painter's device pixels: boxes
// gathered by the thousand land on exactly the pixels the painter's own rectangle fill gives,
// whatever the clip, colour, opacity and image format.
#include "drawing/KMDevicePixelBatch.h"

#include <QPainterPath>

#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct FillCase {
    const char* name;
    QImage::Format format;
    QColor color;
    // Applied to the painter before the boxes: world transform and clip.
    void (*setUp)(QPainter& painter);
};

// Boxes across the whole image and past its edges, some overlapping, of varied sizes.
std::vector<QRect> boxes()
{
    std::vector<QRect> result;
    for (int y = -6; y < 130; y += 9)
        for (int x = -5; x < 170; x += 11)
            result.emplace_back(x, y, 3 + (x + y) % 9, 2 + (x * y) % 7);
    result.emplace_back(40, 40, 60, 30);
    return result;
}

QImage filled(const FillCase& c, bool batched)
{
    QImage image(160, 120, c.format);
    image.fill(QColor(30, 60, 90));
    QPainter painter(&image);
    c.setUp(painter);
    if (batched) {
        KMDevicePixelBatch batch(&painter);
        for (const QRect& box : boxes())
            batch.addFill(box, c.color);
    } else {
        // Boxes are whole pixels, filled without antialiasing.
        painter.setRenderHint(QPainter::Antialiasing, false);
        KMDevicePixelBatch::inDevicePixels(&painter, [&] {
            for (const QRect& box : boxes())
                painter.fillRect(box, c.color);
        });
    }
    return image;
}

} // namespace

TEST(KMDevicePixelBatch, BoxesLandOnThePixelsThePaintersOwnFillGives)
{
    const FillCase cases[] = {
        {"no clip", QImage::Format_ARGB32_Premultiplied, QColor(216, 216, 216), [](QPainter&) {}},
        {"rgb32", QImage::Format_RGB32, QColor(216, 216, 216), [](QPainter&) {}},
        {"argb32", QImage::Format_ARGB32, QColor(10, 200, 30), [](QPainter&) {}},
        {"scaled clip with fractional edges", QImage::Format_ARGB32_Premultiplied, QColor(216, 216, 216),
         [](QPainter& p) {
             p.translate(3.3, 2.7);
             p.scale(0.37, 0.37);
             p.setClipRect(QRectF(20.4, 30.9, 250.3, 170.6));
         }},
        {"integer clip", QImage::Format_ARGB32_Premultiplied, QColor(216, 216, 216),
         [](QPainter& p) { p.setClipRect(QRect(17, 9, 101, 77)); }},
        {"clip of two rectangles", QImage::Format_ARGB32_Premultiplied, QColor(216, 216, 216),
         [](QPainter& p) {
             p.setClipRegion(QRegion(QRect(10, 10, 50, 50)) + QRegion(QRect(70, 30, 60, 60)));
         }},
        {"round clip", QImage::Format_ARGB32_Premultiplied, QColor(216, 216, 216),
         [](QPainter& p) {
             QPainterPath round;
             round.addEllipse(QRectF(20.5, 10.5, 110, 90));
             p.setRenderHint(QPainter::Antialiasing);
             p.setClipPath(round);
         }},
        {"translucent colour", QImage::Format_ARGB32_Premultiplied, QColor(216, 0, 0, 128), [](QPainter&) {}},
        {"colour finer than eight bits", QImage::Format_ARGB32_Premultiplied, QColor::fromRgbF(0.3301f, 0.5f, 0.7f),
         [](QPainter&) {}},
        {"half opaque painter", QImage::Format_ARGB32_Premultiplied, QColor(216, 216, 216),
         [](QPainter& p) { p.setOpacity(0.5); }},
    };
    for (const FillCase& c : cases) {
        const QImage expected = filled(c, false);
        const QImage batched = filled(c, true);
        ASSERT_EQ(batched.format(), expected.format()) << c.name;
        EXPECT_TRUE(batched == expected) << c.name;
    }
}

namespace {

// A small bitmap of every alpha from clear to opaque, its colours premultiplied.
QImage translucent(QSize size, int seed)
{
    QImage bitmap(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            bitmap.setPixelColor(x, y, QColor((x * 37 + seed) % 256, (y * 53) % 256, (x * y * 7) % 256,
                                              (x * 41 + y * 17 + seed * 29) % 256));
    return bitmap;
}

// Bitmaps one to one across the image and past its edges, whole or in part, small (a graphic in
// a canvas fitted in its window) and large.
QImage copied(const FillCase& c, bool batched)
{
    QImage image(160, 120, c.format);
    image.fill(QColor(30, 60, 90, c.format == QImage::Format_RGB32 ? 255 : 200));
    QPainter painter(&image);
    c.setUp(painter);
    const auto each = [&](const std::function<void(const QImage&, QPoint, const QRect&)>& draw) {
        int seed = 0;
        for (int y = -6; y < 130; y += 13)
            for (int x = -5; x < 170; x += 17, ++seed) {
                const QImage bitmap = translucent(QSize(1 + seed % 19, 1 + (seed * 7) % 15), seed);
                const QRect part = seed % 3 == 0 ? bitmap.rect().adjusted(1, 0, 0, -1) : bitmap.rect();
                if (!part.isEmpty()) // as the caches never ask
                    draw(bitmap, QPoint(x, y), part);
            }
        const QImage large = translucent(QSize(40, 30), 5);
        draw(large, QPoint(50, 45), large.rect());
    };
    if (batched) {
        KMDevicePixelBatch batch(&painter);
        each([&](const QImage& bitmap, QPoint at, const QRect& part) { batch.addBitmap(bitmap, at, part); });
    } else {
        painter.setRenderHint(QPainter::Antialiasing, false);
        KMDevicePixelBatch::inDevicePixels(&painter, [&] {
            each([&](const QImage& bitmap, QPoint at, const QRect& part) {
                painter.drawImage(at + part.topLeft(), bitmap, part);
            });
        });
    }
    return image;
}

} // namespace

TEST(KMDevicePixelBatch, BitmapsLandOnThePixelsThePaintersOwnDrawingGives)
{
    const auto none = [](QPainter&) {};
    const FillCase cases[] = {
        {"no clip", QImage::Format_ARGB32_Premultiplied, {}, none},
        {"rgb32", QImage::Format_RGB32, {}, none},
        {"argb32", QImage::Format_ARGB32, {}, none},
        {"moved by whole pixels", QImage::Format_ARGB32_Premultiplied, {}, [](QPainter& p) { p.translate(7, -3); }},
        {"integer clip", QImage::Format_ARGB32_Premultiplied, {}, [](QPainter& p) { p.setClipRect(QRect(17, 9, 101, 77)); }},
        {"clip with fractional edges", QImage::Format_RGB32, {},
         [](QPainter& p) { p.setClipRect(QRectF(20.4, 30.9, 100.3, 70.6)); }},
        {"clip of two rectangles", QImage::Format_ARGB32_Premultiplied, {},
         [](QPainter& p) { p.setClipRegion(QRegion(QRect(10, 10, 50, 50)) + QRegion(QRect(70, 30, 60, 60))); }},
        {"half opaque painter", QImage::Format_ARGB32_Premultiplied, {}, [](QPainter& p) { p.setOpacity(0.5); }},
        {"another composition", QImage::Format_ARGB32_Premultiplied, {},
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }},
    };
    for (const FillCase& c : cases) {
        const QImage expected = copied(c, false);
        const QImage batched = copied(c, true);
        EXPECT_TRUE(batched == expected) << c.name;
    }
}

// A frame at a small scale cycles through a few bitmaps thousands of times: each item still
// lands with its own bitmap, including one whose pixels change between items (its earlier items
// keep the earlier pixels), after the batch was drawn midway, and past as many distinct bitmaps
// as the batch tracks at once.
TEST(KMDevicePixelBatch, BitmapsSharedByManyItemsLandAsEachItemPutThem)
{
    for (const int distinct : {3, 400}) {
        std::vector<QImage> shared;
        for (int i = 0; i < distinct; ++i)
            shared.push_back(translucent(QSize(3 + i % 5, 2 + i % 4), i));
        const auto draw = [&](bool batched) {
            std::vector<QImage> bitmaps = shared;
            QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(30, 60, 90, 200));
            QPainter painter(&image);
            std::optional<KMDevicePixelBatch> batch;
            if (batched)
                batch.emplace(&painter);
            int n = 0;
            for (int y = -3; y < 124; y += 5)
                for (int x = -3; x < 164; x += 4, ++n) {
                    if (n == 500)
                        bitmaps[1].setPixelColor(0, 0, QColor(255, 0, 0)); // new pixels, new key
                    if (batch && n == 700)
                        batch->flush(); // and the batch goes on from empty
                    const QImage& bitmap = bitmaps[size_t((n * 7) % distinct)];
                    if (batch)
                        batch->addBitmap(bitmap, QPoint(x, y));
                    else
                        KMDevicePixelBatch::inDevicePixels(&painter, [&] { painter.drawImage(QPoint(x, y), bitmap); });
                }
            batch.reset();
            return image;
        };
        EXPECT_TRUE(draw(true) == draw(false)) << distinct << " distinct bitmaps";
    }
}

namespace {

struct ScaledCase {
    const char* name;
    QRectF target; // device pixels
    void (*setUp)(QPainter& painter);
};

// A bitmap whose every pixel differs from its neighbours, with translucent ones, so that any
// other sample or coverage shows.
QImage patterned(QSize size)
{
    QImage bitmap(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            bitmap.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y * 7) % 256, 128 + (x + y) % 128));
    return bitmap;
}

QImage scaled(const ScaledCase& c, const QImage& bitmap, bool banded)
{
    QImage image(240, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 60, 90));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    c.setUp(painter);
    KMDevicePixelBatch::inDevicePixels(&painter, [&] {
        if (banded) {
            KMDevicePixelBatch::drawScaledBitmap(&painter, bitmap, c.target);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(c.target, bitmap);
        }
    });
    return image;
}

} // namespace

TEST(KMDevicePixelBatch, ScaledBitmapsLandOnThePixelsOneDrawingGives)
{
    const ScaledCase cases[] = {
        {"twice, on half pixels", QRectF(10.5, 20.5, 84, 64), [](QPainter&) {}},
        {"fractional place and scale", QRectF(7.3, 11.8, 101.7, 77.45), [](QPainter&) {}},
        {"one band", QRectF(3.25, 4.75, 60, 20), [](QPainter&) {}},
        {"taller than banding goes", QRectF(2.5, 1.5, 200, 400), [](QPainter&) {}},
        {"past the device's edges", QRectF(-20.4, -13.6, 150, 120), [](QPainter&) {}},
        {"clip with fractional edges", QRectF(10.5, 20.5, 120, 150),
         [](QPainter& p) { p.setClipRect(QRectF(30.3, 41.7, 70.2, 90.9)); }},
        {"clip of two rectangles", QRectF(10.5, 20.5, 120, 150),
         [](QPainter& p) { p.setClipRegion(QRegion(QRect(15, 25, 40, 60)) + QRegion(QRect(60, 90, 50, 70))); }},
        {"round clip", QRectF(10.5, 20.5, 120, 150),
         [](QPainter& p) {
             QPainterPath round;
             round.addEllipse(QRectF(20.5, 30.5, 100, 120));
             p.setClipPath(round);
         }},
        {"half opaque painter", QRectF(10.5, 20.5, 84, 64), [](QPainter& p) { p.setOpacity(0.5); }},
        {"without antialiasing", QRectF(10.3, 20.6, 84.5, 64.2),
         [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, false); }},
    };
    const QImage bitmap = patterned(QSize(42, 32));
    for (const ScaledCase& c : cases)
        EXPECT_TRUE(scaled(c, bitmap, true) == scaled(c, bitmap, false)) << c.name;
}
