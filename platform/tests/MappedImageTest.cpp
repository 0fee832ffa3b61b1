// Images on pages of their own: a copy is the copy QImage makes, pixels, format and what goes
// with them, whether it is large enough to be mapped or not; a made image is cleared and usable.
#include "Graphics/MappedImage.h"
#include "Graphics/TransparentImage.h"

#include <QColorSpace>
#include <QPainter>
#include <QRect>

#include <QList>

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

// An image that goes leaves its pages as a room: the next image that fits is made in them and is
// as a fresh one would be (cleared when made, the exact copy when copied); an image needing less
// than half a room, or more, is not; rooms asked for ahead are made once, not for each asking.
TEST(MappedImage, ImagesThatGoLeaveRoomsTheNextOnesThatFitAreMadeIn)
{
    MappedImage::releaseRooms();
    const QSize screen(1920, 1080);
    const auto format = QImage::Format_ARGB32_Premultiplied;
    const uchar* pages = nullptr;
    {
        QImage written = MappedImage::create(screen, format);
        written.fill(Qt::red);
        pages = written.constBits();
    }
    EXPECT_EQ(MappedImage::keptRooms(), 1);
    // Smaller by a few rows and columns, as a view's area with and without its scroll bars.
    QImage cleared = MappedImage::create(QSize(1905, 1065), format);
    EXPECT_EQ(cleared.constBits(), pages);
    EXPECT_EQ(MappedImage::keptRooms(), 0);
    EXPECT_EQ(cleared.pixel(0, 0), 0u);
    EXPECT_EQ(cleared.pixel(1904, 1064), 0u);
    cleared.fill(Qt::green);
    cleared = QImage();

    const QImage source = patterned(screen, format);
    const QRect part(2, 3, 1900, 1000);
    {
        const QImage copied = MappedImage::copy(source, part);
        EXPECT_EQ(copied.constBits(), pages);
        EXPECT_TRUE(copied == source.copy(part));
        EXPECT_EQ(copied.text(QStringLiteral("Origin")), QStringLiteral("canvas"));
    }
    // Neither a picture twice the size nor one of under half takes a screen's room.
    const QImage large = MappedImage::create(QSize(3840, 2160), format);
    const QImage small = MappedImage::create(QSize(1024, 1024), format);
    EXPECT_NE(large.constBits(), pages);
    EXPECT_NE(small.constBits(), pages);
    EXPECT_EQ(MappedImage::keptRooms(), 1);

    MappedImage::releaseRooms();
    for (int asked = 0; asked < 3; ++asked)
        MappedImage::prepareRooms(screen, format, 2);
    MappedImage::waitForPreparedRooms();
    EXPECT_EQ(MappedImage::keptRooms(), 2);
    MappedImage::prepareRooms(screen, format, 3);
    MappedImage::prepareRooms(QSize(100, 100), format, 3); // too small to be mapped at all
    MappedImage::waitForPreparedRooms();
    EXPECT_EQ(MappedImage::keptRooms(), 3);
    const QImage prepared = MappedImage::create(screen, format);
    EXPECT_EQ(prepared.pixel(1919, 1079), 0u);
    EXPECT_EQ(MappedImage::keptRooms(), 2);
    MappedImage::releaseRooms();
    EXPECT_EQ(MappedImage::keptRooms(), 0);
}

// Rooms are kept up to a count and a size in all: what goes beyond is given back to the system.
TEST(MappedImage, RoomsAreKeptUpToTheirLimits)
{
    MappedImage::releaseRooms();
    const auto format = QImage::Format_ARGB32_Premultiplied;
    {
        QList<QImage> screens;
        for (int i = 0; i < MappedImage::kKeptRooms + 2; ++i)
            screens.append(MappedImage::create(QSize(1920, 1080), format));
    }
    EXPECT_EQ(MappedImage::keptRooms(), MappedImage::kKeptRooms);
    MappedImage::releaseRooms();
    {
        // Pictures of two fifths of the bytes allowed each: two are kept.
        const int rows = int(MappedImage::kKeptRoomBytes * 2 / 5 / (4096 * 4));
        QList<QImage> pictures;
        for (int i = 0; i < 3; ++i)
            pictures.append(MappedImage::create(QSize(4096, rows), format));
    }
    EXPECT_EQ(MappedImage::keptRooms(), 2);
    MappedImage::releaseRooms();
}
