/*
 * Turns selected drawing callbacks into text entries in the order they arrive, so a test can
 * compare a played picture with a list of strings. Callbacks with empty bodies leave no trace, so
 * the log cannot show whether a frame, clip or pen mode was played.
 */
#pragma once
// A picture player that logs the pen, colour, line and paint operations of a played legacy
// picture, for the tests of what styles record into pictures.
#include "Graphics/PictReader.h"

#include <QStringList>

class QuickDrawLog : public QuickDrawPort {
public:
    QStringList log;
    void penSize(QuickDraw::Point size) override { log << QStringLiteral("pen %1x%2").arg(size.h).arg(size.v); }
    void penPattern(const QuickDraw::Pattern&) override {}
    void penMode(int16_t) override {}
    void foreColor(const QuickDraw::RGBColor& c) override
    {
        log << QStringLiteral("colour %1 %2 %3").arg(c.red).arg(c.green).arg(c.blue);
    }
    void backColor(const QuickDraw::RGBColor&) override {}
    void clipRect(const QuickDraw::Rect&) override {}
    // The end points are dropped: the log tells how many lines came and when, not where.
    void line(QuickDraw::Point, QuickDraw::Point) override { log << QStringLiteral("line"); }
    void frameRect(const QuickDraw::Rect&) override {}
    void paintRect(const QuickDraw::Rect&) override { log << QStringLiteral("paintRect"); }
    void frameOval(const QuickDraw::Rect&) override {}
    void paintOval(const QuickDraw::Rect&) override { log << QStringLiteral("paintOval"); }
    void framePoly(const QuickDraw::Polygon&) override {}
    void paintPoly(const QuickDraw::Polygon&) override { log << QStringLiteral("paintPoly"); }
    void directBits(const QuickDraw::Rect& r, const QImage& pixels) override
    {
        // Only the top left corner of the target is logged, so scaling into a larger rectangle
        // does not show.
        log << QStringLiteral("pixels %1x%2 at %3,%4").arg(pixels.width()).arg(pixels.height()).arg(r.left).arg(r.top);
        lastPixels = pixels;
    }
    // Holds the latest image only, and is null until directBits is called.
    QImage lastPixels;
};
