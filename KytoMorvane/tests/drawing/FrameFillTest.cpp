// The frame between two rectangles filled in bands gives exactly the pixels of the painter's own
// even-odd fill of the two, whatever lies under it, at any scale and sub-pixel position, within
// a clip, and under transforms it leaves to the painter.
#include "PictureComparison.h"

#include "drawing/FrameFill.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <gtest/gtest.h>

using PictureComparison::largestChannelDifference;

namespace {

const QColor kDimming(192, 192, 192, 170);

struct FrameFillCase {
    const char* name;
    QTransform transform; // world to device
    QRectF outer;         // world
    QRectF inner;         // world
    QRegion clip;         // device pixels; empty: none
    QImage::Format format;
    qreal opacity = 1;
};

// What lies under the frame: rows alike in runs, broken by boxes and a soft gradient, as the
// paper's shadow and graphics outside the canvas break them.
QImage underneath(QImage::Format format)
{
    QImage image(320, 240, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(10.5, 20.25, 40, 90), QColor(20, 90, 160));
    painter.fillRect(QRectF(250, 5, 30.3, 200.7), QColor(200, 40, 40, 120));
    QLinearGradient shade(QPointF(0, 150), QPointF(0, 170));
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 90));
    painter.fillRect(QRect(0, 150, 320, 30), shade);
    return image;
}

QImage filled(const FrameFillCase& c, bool banded)
{
    QImage image = underneath(c.format);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!c.clip.isEmpty())
        painter.setClipRegion(c.clip);
    painter.setTransform(c.transform);
    painter.setOpacity(c.opacity);
    if (banded) {
        FrameFill::fill(painter, c.outer, c.inner, kDimming);
    } else {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addRect(c.outer);
        path.addRect(c.inner);
        painter.fillPath(path, kDimming);
    }
    return image;
}

TEST(FrameFill, BandsGiveThePaintersEvenOddFill)
{
    const auto moved = [](qreal dx, qreal dy, qreal scale) { return QTransform(scale, 0, 0, scale, dx, dy); };
    const FrameFillCase cases[] = {
        {"a canvas fitted, off the pixel grid", moved(71.37, 18.61, 0.1713), {-600, -200, 2400, 1800}, {0, 0, 1400, 1200}, {}, QImage::Format_ARGB32_Premultiplied},
        {"on whole pixels", moved(40, 30, 1), {-60, -50, 400, 300}, {0, 0, 200, 150}, {}, QImage::Format_ARGB32_Premultiplied},
        {"zoomed in, inner past the image", moved(-300.25, -200.5, 2), {100, 50, 400, 300}, {140, 90, 100, 80}, {}, QImage::Format_ARGB32_Premultiplied},
        {"within a clip", moved(33.7, 18.2, 0.5), {-100, -100, 800, 600}, {20, 30, 400, 300}, {13, 40, 250, 120}, QImage::Format_ARGB32_Premultiplied},
        {"inner touching outer", moved(5.5, 7.25, 1), {0, 0, 300, 200}, {0, 20.5, 300, 100}, {}, QImage::Format_ARGB32_Premultiplied},
        {"opaque image", moved(21.3, 9.9, 0.75), {-40, -20, 500, 400}, {30, 10, 250, 220}, {}, QImage::Format_RGB32},
        {"rotated: left to the painter", QTransform().translate(160, 20).rotate(30), {-50, -50, 300, 300}, {0, 0, 100, 100}, {}, QImage::Format_ARGB32_Premultiplied},
        {"both edges of each inside the picture", moved(12.3, 7.7, 0.83), {10.4, 20.6, 300, 230}, {50.2, 60.9, 120.5, 100.3}, {}, QImage::Format_ARGB32_Premultiplied},
        {"a thin inner, its edges in one band", moved(3.1, 2.9, 1.37), {-10, -10, 300, 200}, {40.3, 70.1, 0.4, 0.6}, {}, QImage::Format_ARGB32_Premultiplied},
        {"within a clip of two rectangles", moved(17.25, 11.6, 0.61), {-100, -100, 700, 500}, {30.3, 20.7, 300, 250}, QRegion(5, 5, 100, 200) + QRegion(150, 30, 140, 180), QImage::Format_ARGB32_Premultiplied},
        {"half opaque", moved(9.45, 4.2, 0.9), {-50, -50, 500, 400}, {20.1, 15.3, 200, 180}, {}, QImage::Format_ARGB32_Premultiplied, 0.5},
        {"inner not inside outer", moved(10, 10, 1), {0, 0, 100, 100}, {50, 50, 200, 100}, {}, QImage::Format_ARGB32_Premultiplied},
    };
    for (const FrameFillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage expected = filled(c, false);
        const QImage actual = filled(c, true);
        EXPECT_EQ(largestChannelDifference(expected, actual), 0);
        // The frame is there at all: some pixel changed.
        EXPECT_NE(expected, underneath(c.format));
    }
}

// The paper filled around its interior, the shadow drawn, then the paper itself: the pixels of
// filling the whole area first, wherever the area and the paper lie on the pixel grid, within a
// clip, and under transforms the fill leaves to the painter. The paper's inner pixels are left as
// they were until the paper's fill.
TEST(FrameFill, AroundTheInteriorGivesTheWholeFillUnderAnOpaqueInner)
{
    const auto moved = [](qreal dx, qreal dy, qreal scale) { return QTransform(scale, 0, 0, scale, dx, dy); };
    // The area from whole device pixels, as a view's dirty rectangle comes from its widget's.
    const auto fromDevice = [](const QTransform& t, const QRectF& device) { return t.inverted().mapRect(device); };
    struct Case {
        const char* name;
        QTransform transform;
        QRectF outer; // world
        QRectF inner; // world
        QRegion clip;
        bool leavesInterior;
    };
    const QTransform fit = moved(71.37, 18.61, 0.1713);
    const QTransform zoomed = moved(-300.25, -200.5, 2);
    const Case cases[] = {
        {"a canvas fitted, off the pixel grid", fit, fromDevice(fit, {0, 0, 320, 240}), {0, 0, 1400, 1200}, {}, true},
        {"on whole pixels", moved(40, 30, 1), {-40, -30, 320, 240}, {0, 0, 200, 150}, {}, true},
        {"inner past the picture", zoomed, fromDevice(zoomed, {0, 0, 320, 240}), {140, 90, 100, 80}, {}, true},
        {"within a clip of two rectangles", fit, fromDevice(fit, {0, 0, 320, 240}), {30.3, 20.7, 1300, 900},
         QRegion(5, 5, 100, 200) + QRegion(150, 30, 140, 180), true},
        {"part of the picture", fit, fromDevice(fit, {20, 10, 200, 150}), {100, 50, 800, 600}, {}, true},
        {"outer off the pixel grid", fit, {-600, -200, 2400, 1800}, {0, 0, 1400, 1200}, {}, true},
        {"inner thinner than a pixel", fit, fromDevice(fit, {0, 0, 320, 240}), {200.3, 100.1, 3, 3}, {}, false},
        {"rotated: left to the painter", QTransform().translate(160, 20).rotate(30), {-50, -50, 300, 300}, {0, 0, 100, 100}, {}, false},
    };
    const QColor paper(Qt::white);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage images[2];
        for (int around = 0; around < 2; ++around) {
            QImage& image = images[around];
            // What the last frame left, under a clip: its pixels stay.
            image = underneath(QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(200, 0, 200));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            if (!c.clip.isEmpty())
                painter.setClipRegion(c.clip);
            painter.setTransform(c.transform);
            if (around) {
                FrameFill::fillAroundInterior(painter, c.outer, c.inner, paper);
                const QPoint centre = c.transform.mapRect(c.inner).center().toPoint();
                if (image.rect().contains(centre) && (c.clip.isEmpty() || c.clip.contains(centre))) {
                    EXPECT_EQ(image.pixel(centre) != paper.rgba(), c.leavesInterior);
                }
            } else {
                painter.fillRect(c.outer, paper);
            }
            // A shadow reaching under the paper, then the paper.
            painter.fillRect(c.inner.translated(c.inner.width() / 20, c.inner.height() / 20), QColor(0, 0, 0, 60));
            painter.fillRect(c.inner, paper);
        }
        EXPECT_EQ(largestChannelDifference(images[0], images[1]), 0);
    }
}

} // namespace
