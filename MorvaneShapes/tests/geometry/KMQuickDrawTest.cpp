/*
 * Checks which QuickDraw shapes a Bezier path turns into when it is drawn into a picture. A helper
 * opens a picture, draws the path, closes it and plays the recorded data into a port that logs
 * shapes as text, so the tests compare plain strings. Rectangles read top, left, bottom, right;
 * points read horizontal, vertical. The expected numbers fit a shift of half the pen height, cut
 * towards zero: at pen height 1, 5 becomes 4 and 0 stays 0.
 */
#include "AppKit/BezierPath.h"
#include "Graphics/PictReader.h"
#include "geometry/KMQuickDraw.h"

#include <gtest/gtest.h>

namespace KMQuickDrawTestDetail {

class OpLog : public QuickDrawPort {
public:
    QStringList log;
    static QString pt(QuickDraw::Point p) { return QStringLiteral("%1,%2").arg(p.h).arg(p.v); }
    static QString rc(const QuickDraw::Rect& r)
    {
        return QStringLiteral("%1,%2,%3,%4").arg(r.top).arg(r.left).arg(r.bottom).arg(r.right);
    }
    // Pen, colour and clip calls leave no trace, so an expected list names shapes only.
    void penSize(QuickDraw::Point) override {}
    void penPattern(const QuickDraw::Pattern&) override {}
    void penMode(int16_t) override {}
    void foreColor(const QuickDraw::RGBColor&) override {}
    void backColor(const QuickDraw::RGBColor&) override {}
    void clipRect(const QuickDraw::Rect&) override {}
    void line(QuickDraw::Point a, QuickDraw::Point b) override { log << "line " + pt(a) + " " + pt(b); }
    void frameRect(const QuickDraw::Rect& r) override { log << "frameRect " + rc(r); }
    void paintRect(const QuickDraw::Rect& r) override { log << "paintRect " + rc(r); }
    void frameOval(const QuickDraw::Rect& r) override { log << "frameOval " + rc(r); }
    void paintOval(const QuickDraw::Rect& r) override { log << "paintOval " + rc(r); }
    void framePoly(const QuickDraw::Polygon&) override { log << "framePoly"; }
    void paintPoly(const QuickDraw::Polygon& p) override { log << QStringLiteral("paintPoly %1").arg(p.points.size()); }
};

// Records what drawing the path does into a picture and plays it back into a log.
QStringList recordPath(const BezierPath& path, bool fill, int16_t penHeight = 1)
{
    QuickDraw::OpenCPicParams params;
    params.srcRect = {0, 0, 200 << 16, 200 << 16};
    QuickDraw::PicHandle pic = KMQuickDrawOpenCPicture(&params);
    // Pen and path calls take no picture argument, so they have to fall between the open above and
    // the close below.
    KMQuickDrawPenSize(1, penHeight);
    drawQuickdrawPathAndFill(path, fill);
    KMQuickDrawClosePicture();
    OpLog log;
    EXPECT_TRUE(PictReader::play(pic->data, log));
    KMQuickDrawKillPicture(pic);
    return log.log;
}

} // namespace KMQuickDrawTestDetail

using KMQuickDrawTestDetail::recordPath;

TEST(KMQuickDraw, SimpleFiguresBecomeOneShape)
{
    // Origin 40 and size 20 give edges 40 and 60; the near edges move to 39, the far ones stay at
    // 60.
    EXPECT_EQ(recordPath(BezierPath::bezierPathWithOvalInRect({40, 40, 20, 20}), false),
              QStringList{"frameOval 39,39,60,60"});
    EXPECT_EQ(recordPath(BezierPath::bezierPathWithOvalInRect({40, 40, 20, 20}), true),
              QStringList{"paintOval 39,39,60,60"});
    EXPECT_EQ(recordPath(BezierPath::bezierPathWithRect({10, 20, 30, 40}), false),
              QStringList{"frameRect 19,9,60,40"});
}

TEST(KMQuickDraw, DashesWalkAcrossSegmentsAndRestartAtMoves)
{
    BezierPath path;
    path.moveToPoint({0, 0});
    path.lineToPoint({10, 0});
    path.lineToPoint({20, 0});
    path.moveToPoint({0, 10});
    path.lineToPoint({4, 10});
    // Dash 3, gap 2: each 10-unit segment holds exactly two periods, and the 4-unit one ends
    // before a second dash could start at 5.
    path.setLineDash({3, 2}, 0);
    // Pen height 2: every coordinate is shifted by the pen offset of 1.
    EXPECT_EQ(recordPath(path, false, 2),
              (QStringList{"line -1,-1 2,-1", "line 4,-1 7,-1", // 0-3 and 5-8 draw
                           "line 9,-1 12,-1", "line 14,-1 17,-1", // the next segment starts afresh
                           "line -1,9 2,9"}));                      // a move-to restarts the pattern
}

TEST(KMQuickDraw, CurvesFlattenAndFillsMakeOnePolygon)
{
    BezierPath curve;
    curve.moveToPoint({0, 0});
    // The end point comes first, then the two control points.
    curve.curveToPoint({100, 0}, {0, 100}, {100, 100});
    const QStringList framed = recordPath(curve, false);
    EXPECT_GT(framed.size(), 8) << "a deep curve is cut into many chords";
    const QStringList filled = recordPath(curve, true);
    ASSERT_EQ(filled.size(), 1);
    EXPECT_TRUE(filled[0].startsWith("paintPoly"));
    // A curve that returns to its start has no chord: one line to its end.
    BezierPath loop;
    loop.moveToPoint({5, 5});
    loop.curveToPoint({5, 5}, {50, 0}, {50, 50});
    EXPECT_EQ(recordPath(loop, false), QStringList{"line 4,4 4,4"});
}

TEST(KMQuickDraw, FarCoordinatesClampInsteadOfWrapping)
{
    BezierPath path;
    path.moveToPoint({0, 0});
    // Neither value fits 16 bits. Wrapped, 70000 would read 4464; the line has to end at the
    // nearest limits instead.
    path.lineToPoint({70000, -70000});
    EXPECT_EQ(recordPath(path, false), QStringList{"line 0,0 32767,-32768"});
}
