#pragma once
// Fixtures of the image tests: the small real image files under tests/data/images (each 40 × 20
// points: white, with a red lower-left quarter, a blue upper-right quarter and a green diagonal),
// plain bitmaps of a given size, and rendering an image to look at its pixels.
#include "Graphics/Image.h"
#include "Graphics/PDFDataFromDrawing.h"

#include "TestSupport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace ImageTestSupport {

inline QString fixturePath(const char* name)
{
    return TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("images/") + QLatin1String(name));
}

inline QByteArray fixture(const char* name)
{
    QFile file(fixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

inline Ref<Image> bitmapImage(int width, int height, QColor color = Qt::darkCyan)
{
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(color);
    return Image::imageWithBitmap(pixels);
}

// The photo fixtures' natural size: 40 × 20 points at 72 dots per inch, which the files store as
// whole dots per metre (2835, a little over 72 dpi), so they come out a hair smaller.
inline void expectPhotoSize(const QSizeF& size)
{
    constexpr qreal kDotsPerMetreRounding = 0.01; // points
    EXPECT_NEAR(size.width(), 40, kDotsPerMetreRounding);
    EXPECT_NEAR(size.height(), 20, kDotsPerMetreRounding);
}

// The image drawn upright into a white bitmap of pixels.
inline QImage renderImage(const Image& image, const QSize& pixels)
{
    QImage canvas(pixels, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    image.drawFlippedInRect(painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return canvas;
}

inline bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The photo's quarters, in a rendering of it at 1 pixel per point.
inline void expectPhotoPixels(const QImage& drawn, int tolerance, QPoint origin = {})
{
    const struct {
        QPoint at;
        QColor color;
    } samples[] = {{{3, 17}, Qt::red}, {{36, 3}, Qt::blue}, {{3, 3}, Qt::white}, {{36, 17}, Qt::white}};
    for (const auto& s : samples) {
        const QColor seen = drawn.pixelColor(origin + s.at);
        EXPECT_TRUE(near(seen, s.color, tolerance))
            << "at " << s.at.x() << "," << s.at.y() << ": " << seen.name().toStdString();
    }
}

} // namespace ImageTestSupport
