// Bitmaps and boxes written straight into a device's pixels are the painter's to the byte, at
// clip and device edges, for each device and bitmap format; and a canvas frame that copies its
// cached bitmaps so is the frame the painter draws.
#include "CanvasViewTestSupport.h"

#include "canvas/DeviceImageBlend.h"
#include "canvas/KMDevicePixelBatch.h"
#include "canvas/KMGraphicCache.h"
#include "canvas/KMImageCaches.h"
#include "canvas/KMShadowCache.h"

#include "text/TextArea.h"

#include <QCoreApplication>
#include <QPainter>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// Pixels of every kind the blend treats apart: clear, opaque and each step of translucency, on
// a background of translucent pixels too (premultiplied: no channel above its alpha).
QImage premultipliedPattern(QSize size, QImage::Format format, unsigned seed)
{
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            const unsigned r = seed >> 8;
            unsigned alpha = (r >> 16) & 0xff;
            if (r % 7 == 0)
                alpha = 0;
            else if (r % 7 == 1)
                alpha = 255;
            if (format == QImage::Format_RGB32)
                alpha = 255;
            const auto channel = [&](unsigned shift) { return alpha ? ((r >> shift) & 0xff) % (alpha + 1) : 0; };
            image.setPixel(x, y, qRgba(int(channel(0)), int(channel(4)), int(channel(8)), int(alpha)));
        }
    return image;
}

} // namespace

TEST(DeviceImageBlend, CopiesEqualThePaintersToTheByte)
{
    const QRect clip(3, 2, 50, 40);
    struct Case {
        const char* name;
        QImage::Format bitmapFormat;
        QPoint topLeft; // of part, in the device
        QRect part;     // of the 16 by 12 bitmap
    };
    const Case cases[] = {
        {"inside", QImage::Format_ARGB32_Premultiplied, {10, 10}, {0, 0, 16, 12}},
        {"across the clip's top-left", QImage::Format_ARGB32_Premultiplied, {-5, -4}, {0, 0, 16, 12}},
        {"across the clip's bottom-right", QImage::Format_ARGB32_Premultiplied, {45, 35}, {0, 0, 16, 12}},
        {"a part", QImage::Format_ARGB32_Premultiplied, {20, 5}, {3, 2, 7, 9}},
        {"a part across the clip", QImage::Format_ARGB32_Premultiplied, {50, 38}, {4, 1, 10, 10}},
        {"outside", QImage::Format_ARGB32_Premultiplied, {70, 60}, {0, 0, 16, 12}},
        {"opaque bitmap", QImage::Format_RGB32, {12, 30}, {2, 2, 14, 10}},
    };
    for (const QImage::Format deviceFormat : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", device format " << int(deviceFormat));
            const QImage bitmap = premultipliedPattern(QSize(16, 12), c.bitmapFormat, 7);
            QImage expected = premultipliedPattern(QSize(60, 48), deviceFormat, 11);
            QImage direct = expected.copy();
            {
                QPainter painter(&expected);
                painter.setClipRect(clip);
                painter.drawImage(c.topLeft, bitmap, c.part);
            }
            ASSERT_TRUE(DeviceImageBlend::acceptsDevice(direct));
            ASSERT_TRUE(DeviceImageBlend::blend(direct, bitmap, c.topLeft, c.part, clip));
            EXPECT_EQ(direct, expected);
        }
}

TEST(DeviceImageBlend, OpaqueBoxesEqualThePaintersAndOtherFormatsAreLeftToIt)
{
    const QRect clip(3, 2, 50, 40);
    for (const QColor& color : {QColor(12, 200, 99), QColor::fromRgbF(0.3f, 0.71f, 0.55f)}) {
        QImage expected = premultipliedPattern(QSize(60, 48), QImage::Format_ARGB32_Premultiplied, 5);
        QImage direct = expected.copy();
        {
            QPainter painter(&expected);
            painter.setClipRect(clip);
            painter.fillRect(QRect(40, -3, 30, 20), color);
        }
        DeviceImageBlend::fillOpaque(direct, QRect(40, -3, 30, 20), color.rgba(), clip);
        EXPECT_EQ(direct, expected) << color.name().toStdString();
    }
    QImage untouched = premultipliedPattern(QSize(20, 20), QImage::Format_ARGB32_Premultiplied, 3);
    const QImage before = untouched.copy();
    QImage other(8, 8, QImage::Format_ARGB32);
    other.fill(Qt::red);
    EXPECT_FALSE(DeviceImageBlend::acceptsDevice(other));
    EXPECT_FALSE(DeviceImageBlend::blend(untouched, other, QPoint(), other.rect(), untouched.rect()));
    EXPECT_EQ(untouched, before);
}

// A frame that copies its bitmaps and boxes into the device's pixels is the frame whose copies
// are all the painter's: scrolled, zoomed out to stand-ins and boxes and in to bitmaps, into
// each device format the copies take.
TEST(KMDevicePixelBatch, AFrameCopiedIntoTheDeviceIsTheFrameThePainterDraws)
{
    ViewFixture f(QSize(700, 500));
    Ref<ShapedGraphic> a = rectangle(QRectF(40.3, 50.6, 120, 80));
    a->textArea()->setContents(QStringLiteral("Copied text"));
    f.add(a);
    for (int i = 0; i < 30; ++i)
        f.add(rectangle(QRectF(20 + 37.7 * i, 160 + 11.3 * i, 30 + i, 24)));
    // Enough small shapes that the copies are shared out in bands, and that a frame at a new
    // zoom draws stand-ins (more new bitmaps than a pass renders).
    for (int row = 0; row < 15; ++row)
        for (int column = 0; column < 20; ++column)
            f.add(rectangle(QRectF(20.4 + 44 * column, 170.3 + 28.1 * row, 10, 8)));
    f.add(line(QPointF(160, 90), QPointF(220, 140)));
    KMImageCaches::install();
    struct Uninstall {
        ~Uninstall()
        {
            KMImageCaches::uninstall();
            KMImageCaches::setNewBitmapsPerPass(0);
            KMDevicePixelBatch::setCopiesIntoDevice(true);
            for (KMAbstractCacheManager* manager : std::initializer_list<KMAbstractCacheManager*>{
                     &KMGraphicCacheManager::sharedGraphicCacheManager(), &KMShadowCacheManager::sharedShadowCacheManager()})
                manager->flushModel(nullptr, true);
        }
    } uninstall;
    const QRectF area(13.7, 21.2, 900, 600);
    for (const double zoom : {0.5, 0.15, 1.0}) {
        SCOPED_TRACE(zoom);
        f.view->setZoom(zoom);
        const QRect pixels = f.view->convertRectToWidget(area).toAlignedRect();
        const auto frame = [&](QImage::Format format, bool copiesIntoDevice) {
            KMDevicePixelBatch::setCopiesIntoDevice(copiesIntoDevice);
            QImage image(pixels.size(), format);
            image.fill(Qt::gray);
            f.view->render(&image, QPoint(), QRegion(pixels));
            return image;
        };
        frame(QImage::Format_ARGB32_Premultiplied, true); // the first paint at a zoom settles the canvas's edges
        for (int pass = 0; pass < 2; ++pass) { // stand-ins, then the bitmaps
            for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
                EXPECT_EQ(frame(format, true), frame(format, false)) << "pass " << pass << ", format " << int(format);
            while (f.view->isRenderingLaterBitmaps())
                QCoreApplication::processEvents();
        }
    }
}
