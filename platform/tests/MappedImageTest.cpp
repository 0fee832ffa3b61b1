// Images on pages of their own: a copy is the copy QImage makes, pixels, format and what goes
// with them, whether it is large enough to be mapped or not; a made image is cleared and usable.
#include "Graphics/MappedImage.h"
#include "Graphics/TransparentImage.h"

#include <QColorSpace>
#include <QPainter>
#include <QRect>

#include <cstring>
#include <utility>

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

// A copy into a spare image writes into the spare's own pixels when it fits (same size and
// format, shared with nothing) and is then exactly the copy QImage makes; a spare that does not
// fit, or that another image still shares, is left alone and a fresh copy is made.
TEST(MappedImage, ACopyIntoASpareWritesItsPixelsOnlyWhenTheSpareFitsAndIsItsOwn)
{
    const QSize screen(1920, 1080);
    // A screen's pixels carry no texts (a spare's texts could not be taken back).
    const QImage withTexts = patterned(screen, QImage::Format_ARGB32_Premultiplied);
    QImage source(screen, withTexts.format());
    for (int y = 0; y < screen.height(); ++y)
        std::memcpy(source.scanLine(y), withTexts.constScanLine(y), size_t(source.bytesPerLine()));
    source.setDotsPerMeterX(withTexts.dotsPerMeterX());
    source.setDevicePixelRatio(withTexts.devicePixelRatio());
    source.setColorSpace(withTexts.colorSpace());
    const QRect part(2, 3, 1900, 1000);
    const QImage expected = source.copy(part);
    const auto fresh = [](QSize size, QImage::Format format) {
        QImage image(size, format);
        image.fill(Qt::blue);
        return image;
    };
    struct {
        const char* name;
        QImage spare;
        bool shared; // another image keeps the spare's pixels
        bool reused;
    } cases[] = {
        {"fitting", fresh(part.size(), source.format()), false, true},
        {"mapped, as a kept frame's are", MappedImage::create(part.size(), source.format()), false, true},
        {"of another size", fresh(screen, source.format()), false, false},
        {"of another format", fresh(part.size(), QImage::Format_RGB32), false, false},
        {"shared", fresh(part.size(), source.format()), true, false},
        {"none", QImage(), false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage spare = std::exchange(c.spare, QImage()); // the case's own copy would share it
        const QImage keeper = c.shared ? spare : QImage();
        const QImage before = keeper.copy();
        const uchar* room = spare.isNull() ? nullptr : spare.constBits();
        const QImage copied = MappedImage::copy(source, part, std::move(spare));
        ASSERT_FALSE(copied.isNull());
        EXPECT_EQ(copied.format(), expected.format());
        EXPECT_TRUE(copied == expected);
        EXPECT_EQ(copied.devicePixelRatio(), expected.devicePixelRatio());
        EXPECT_EQ(copied.dotsPerMeterX(), expected.dotsPerMeterX());
        EXPECT_EQ(copied.colorSpace(), expected.colorSpace());
        EXPECT_EQ(copied.constBits() == room, c.reused);
        if (c.shared) {
            EXPECT_TRUE(keeper == before) << "the pixels another image shows were overwritten";
        }
    }
    // A source with texts gets a fresh copy that carries them.
    QImage spare = fresh(part.size(), withTexts.format());
    const uchar* room = spare.constBits();
    const QImage copied = MappedImage::copy(withTexts, part, std::move(spare));
    EXPECT_NE(copied.constBits(), room);
    EXPECT_TRUE(copied == withTexts.copy(part));
    EXPECT_EQ(copied.text(QStringLiteral("Origin")), QStringLiteral("canvas"));
}
