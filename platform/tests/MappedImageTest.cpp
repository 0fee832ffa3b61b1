// Images on pages of their own: a copy is the copy QImage makes, pixels, format and what goes
// with them, whether it is large enough to be mapped or not; a made image is cleared and usable.
#include "Graphics/MappedImage.h"
#include "Graphics/TransparentImage.h"

#include <QColorSpace>
#include <QPainter>
#include <QRect>

#include <gtest/gtest.h>

namespace {

// Every pixel different from its neighbours, so that a shifted or clipped copy shows.
QImage patterned(QSize size, QImage::Format format)
{
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x * 7 + y * 13) & 0xff));
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(2835);
    image.setDevicePixelRatio(2);
    image.setText(QStringLiteral("Origin"), QStringLiteral("canvas"));
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

} // namespace

TEST(MappedImage, ACopyEqualsTheOneQImageMakesLargeOrSmallWhollyInsideOrNot)
{
    const struct {
        const char* name;
        QSize size;
        QImage::Format format;
        QRect part;
    } cases[] = {
        {"a screenful", QSize(1920, 1080), QImage::Format_ARGB32_Premultiplied, QRect(0, 0, 1920, 1080)},
        {"an inner part", QSize(1920, 1080), QImage::Format_ARGB32_Premultiplied, QRect(3, 5, 1900, 1000)},
        {"opaque pixels", QSize(1920, 1080), QImage::Format_RGB32, QRect(1, 0, 1910, 1080)},
        {"three bytes a pixel", QSize(1920, 1080), QImage::Format_RGB888, QRect(1, 1, 1917, 1077)},
        {"reaching outside", QSize(1920, 1080), QImage::Format_ARGB32_Premultiplied, QRect(-10, -4, 1930, 1090)},
        {"small", QSize(200, 100), QImage::Format_ARGB32_Premultiplied, QRect(10, 10, 50, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = patterned(c.size, c.format);
        const QImage expected = source.copy(c.part);
        const QImage copied = MappedImage::copy(source, c.part);
        ASSERT_FALSE(copied.isNull());
        EXPECT_EQ(copied.format(), expected.format());
        EXPECT_EQ(copied.size(), expected.size());
        EXPECT_TRUE(copied == expected);
        EXPECT_EQ(copied.devicePixelRatio(), expected.devicePixelRatio());
        EXPECT_EQ(copied.dotsPerMeterX(), expected.dotsPerMeterX());
        EXPECT_EQ(copied.dotsPerMeterY(), expected.dotsPerMeterY());
        EXPECT_EQ(copied.text(QStringLiteral("Origin")), expected.text(QStringLiteral("Origin")));
        EXPECT_EQ(copied.colorSpace(), expected.colorSpace());
    }
}

TEST(MappedImage, AMadeImageIsClearedAndDrawsLikeAnyOther)
{
    for (const QSize size : {QSize(1920, 1080), QSize(4001, 999)}) {
        QImage image = MappedImage::create(size, QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.size(), size);
        ASSERT_GE(image.sizeInBytes(), MappedImage::kMappedThreshold);
        EXPECT_EQ(image.pixel(0, 0), 0u);
        EXPECT_EQ(image.pixel(size.width() - 1, size.height() - 1), 0u);
        {
            QPainter painter(&image);
            painter.fillRect(QRect(QPoint(), size), Qt::red);
        }
        EXPECT_EQ(image.pixel(size.width() - 1, size.height() - 1), QColor(Qt::red).rgba());
        // A transparent image of that size is such an image: nothing to clear.
        const QImage transparent = TransparentImage::create(size);
        ASSERT_FALSE(transparent.isNull());
        EXPECT_EQ(transparent.pixel(size.width() / 2, size.height() / 2), 0u);
    }
}
