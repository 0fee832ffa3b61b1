// The frames canvas views keep: a store writes into the room of frames that went (of any view) but
// never into pixels a kept frame still shows; each frame copies back exactly what was stored for
// its key.
#include "drawing/KMKeptFrames.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QSize kWidget(1280, 1024); // pixels: enough for frames to be kept in rooms

KMKeptFrames::Key keyAt(qreal zoom)
{
    KMKeptFrames::Key key;
    key.viewToWidget = QTransform::fromScale(zoom, zoom);
    key.widgetSize = kWidget;
    key.format = QImage::Format_ARGB32_Premultiplied;
    return key;
}

// A device showing the whole widget in one colour, with a mark where it differs from others.
QImage device(const QColor& color)
{
    QImage image(kWidget, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    image.setPixelColor(color.red() % kWidget.width(), color.green() % kWidget.height(), Qt::black);
    return image;
}

// What keeper copies back for key onto a cleared device; null when it holds nothing for it.
QImage shown(KMKeptFrames& keeper, const KMKeptFrames::Key& key)
{
    QImage image(kWidget, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const bool drawn = keeper.draw(painter, key, image.rect(), image.rect());
    painter.end();
    return drawn ? image : QImage();
}

} // namespace

TEST(KMKeptFrames, StoresReuseTheRoomOfFramesGoneButNeverOfFramesStillShown)
{
    const QRect whole(QPoint(), kWidget);
    const QImage red = device(QColor(200, 10, 10));
    const QImage green = device(QColor(10, 150, 20));
    const QImage blue = device(QColor(30, 40, 220));
    const QImage yellow = device(QColor(230, 220, 15));
    KMKeptFrames first;
    KMKeptFrames second;
    first.store(keyAt(1), whole, red, QPoint());
    second.store(keyAt(1), whole, green, QPoint());
    first.clear(); // its room is free for any store
    EXPECT_TRUE(shown(first, keyAt(1)).isNull());
    second.store(keyAt(2), whole, blue, QPoint());
    first.store(keyAt(1), whole, yellow, QPoint());
    // Replacing a frame and pushing the oldest out.
    second.store(keyAt(2), whole, red, QPoint());
    second.store(keyAt(3), whole, yellow, QPoint());
    EXPECT_TRUE(shown(first, keyAt(1)) == yellow);
    EXPECT_TRUE(shown(second, keyAt(1)).isNull());
    EXPECT_TRUE(shown(second, keyAt(2)) == red);
    EXPECT_TRUE(shown(second, keyAt(3)) == yellow);
    {
        // A view that goes leaves its room too.
        KMKeptFrames gone;
        gone.store(keyAt(4), whole, blue, QPoint());
    }
    first.store(keyAt(5), whole, green, QPoint());
    EXPECT_TRUE(shown(first, keyAt(5)) == green);
    EXPECT_TRUE(shown(first, keyAt(1)) == yellow);
    EXPECT_TRUE(shown(second, keyAt(2)) == red);
    EXPECT_TRUE(shown(second, keyAt(3)) == yellow);
}
