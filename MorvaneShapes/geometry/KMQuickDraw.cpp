/*
 * Draws a Bézier path through QuickDraw calls into the current port, filled or framed.
 * drawQuickdrawPathAndFill takes the pen size from the port and the dash pattern from the path,
 * sends an undashed simple figure out as a single oval or rectangle, and walks other paths element
 * by element. Curves are halved into chords by quickdrawBezier and end, like straight segments, in
 * quickdrawLine. These steps share two pieces of running state, the port's pen position and the
 * dash position, so segments must be drawn in path order.
 */
#include "geometry/KMQuickDraw.h"

#include "AppKit/BezierPath.h"
#include "geometry/PathMeasurement.h"
#include "geometry/SimpleShape.h"

#include <cmath>

QuickDraw::PicHandle KMQuickDrawOpenCPicture(const QuickDraw::OpenCPicParams* params) { return QuickDraw::OpenCPicture(params); }
void KMQuickDrawClosePicture() { QuickDraw::ClosePicture(); }
void KMQuickDrawDrawPicture(QuickDraw::PicHandle picture, const QuickDraw::Rect* destination) { QuickDraw::DrawPicture(picture, destination); }
void KMQuickDrawKillPicture(QuickDraw::PicHandle picture) { QuickDraw::KillPicture(picture); }
void KMQuickDrawClipRect(const QuickDraw::Rect* rect) { QuickDraw::ClipRect(rect); }
void KMQuickDrawRGBForeColor(const QuickDraw::RGBColor* color) { QuickDraw::RGBForeColor(color); }
void KMQuickDrawGetPenState(QuickDraw::PenState* state) { QuickDraw::GetPenState(state); }
void KMQuickDrawPenSize(int16_t width, int16_t height) { QuickDraw::PenSize(width, height); }
void KMQuickDrawMoveTo(int16_t h, int16_t v) { QuickDraw::MoveTo(h, v); }
void KMQuickDrawLineTo(int16_t h, int16_t v) { QuickDraw::LineTo(h, v); }
void KMQuickDrawPaintRect(const QuickDraw::Rect* rect) { QuickDraw::PaintRect(rect); }
void KMQuickDrawFrameRect(const QuickDraw::Rect* rect) { QuickDraw::FrameRect(rect); }
void KMQuickDrawPaintOval(const QuickDraw::Rect* rect) { QuickDraw::PaintOval(rect); }
void KMQuickDrawFrameOval(const QuickDraw::Rect* rect) { QuickDraw::FrameOval(rect); }
QuickDraw::PolyHandle KMQuickDrawOpenPoly() { return QuickDraw::OpenPoly(); }
void KMQuickDrawClosePoly() { QuickDraw::ClosePoly(); }
void KMQuickDrawPaintPoly(QuickDraw::PolyHandle poly) { QuickDraw::PaintPoly(poly); }
void KMQuickDrawKillPoly(QuickDraw::PolyHandle poly) { QuickDraw::KillPoly(poly); }

namespace KMQuickDrawDetail {

// Room for the dash pattern read from a path; the stroke element's patterns have at most six.
constexpr int kMaxDashes = 10;
// A curve is drawn as its chord once its midpoint lies closer than this to the chord (squared,
// in points).
constexpr double kFlatnessSquared = 0.25;

// A QuickDraw pen hangs below and to the right of its position, so half the pen size is taken off
// to centre the stroke on the path: with a pen of size 2, a coordinate of 10 is passed on as 9.
int16_t qdCoordinate(double value, float penOffset)
{
    return QuickDraw::clampCoordinate(value - penOffset);
}

// Figure edges are taken at the 32-bit precision of the path's points before truncation, so that
// the recognised radius of a circle drawn from float points (10 less a rounding) keeps its edge.
int16_t edge(double value)
{
    return QuickDraw::clampCoordinate(float(value));
}

// The box reaches one unit further up and left than the figure itself: centre (50, 50) with both
// radii 10 gives top and left 39, bottom and right 60.
QuickDraw::Rect ovalRect(const QPointF& centre, double rx, double ry)
{
    QuickDraw::Rect r;
    r.top = edge(centre.y() - ry - 1);
    r.left = edge(centre.x() - rx - 1);
    r.bottom = edge(centre.y() + ry);
    r.right = edge(centre.x() + rx);
    return r;
}

} // namespace KMQuickDrawDetail

// The pen must already stand at start, because QuickDraw draws from wherever the pen is; start
// itself only serves to work out the dash points.
void quickdrawLine(const QPointF& start, const QPointF& end, float penOffset, const float* dashes,
                   int dashCount, float* dashPosition)
{
    using KMQuickDrawDetail::qdCoordinate;
    if (dashCount <= 0 || !dashes || !dashPosition) {
        KMQuickDrawLineTo(qdCoordinate(end.x(), penOffset), qdCoordinate(end.y(), penOffset));
        return;
    }
    float patternLength = 0;
    for (int i = 0; i < dashCount; ++i)
        patternLength += dashes[i];
    // A pattern of zeros would never advance the walk below and would loop for ever, so it is
    // drawn solid. The negated test also catches a NaN sum.
    if (!(patternLength > 0)) {
        KMQuickDrawLineTo(qdCoordinate(end.x(), penOffset), qdCoordinate(end.y(), penOffset));
        return;
    }
    const double dx = end.x() - start.x(), dy = end.y() - start.y();
    const double length = std::hypot(dx, dy);
    if (!(length > 0))
        return;
    // The dash the running position falls in (the pattern repeats).
    float position = std::fmod(*dashPosition, patternLength);
    // dashEnd is measured from the start of the pattern, not of the dash. With dashes {4, 2} and
    // position 5 the search stops at index 1 with dashEnd 6, one unit before the gap ends.
    int index = 0;
    float dashEnd = dashes[0];
    while (index < dashCount - 1 && position >= dashEnd)
        dashEnd += dashes[++index];
    double walked = 0;
    // Each pass goes to the end of the current dash or of the segment, whichever is nearer. A
    // segment of length 10 with dashes {4, 2} from position 0 draws to 4, moves to 6 and draws to
    // 10; it leaves position 4, so the next segment opens with the gap.
    while (walked < length) {
        const double step = std::min(length - walked, double(dashEnd - position));
        walked += step;
        // A step of zero, as from a zero-length dash, makes no QuickDraw call but still lets the
        // index advance below.
        if (step > 0) {
            const QPointF p = start + QPointF(dx, dy) * (walked / length);
            const int16_t h = qdCoordinate(p.x(), penOffset), v = qdCoordinate(p.y(), penOffset);
            if (index % 2 == 0)
                KMQuickDrawLineTo(h, v);
            else
                KMQuickDrawMoveTo(h, v); // a gap
        }
        position += float(step);
        if (position >= dashEnd) {
            if (++index >= dashCount) {
                index = 0;
                position = 0;
                dashEnd = dashes[0];
            } else {
                dashEnd += dashes[index];
            }
        }
    }
    *dashPosition = position;
}

void quickdrawBezier(const QPointF curve[4], const float* dashes, int dashCount, float penOffset,
                     float* dashPosition)
{
    const QPointF& start = curve[0];
    const QPointF& end = curve[3];
    const QPointF chord = end - start;
    const double chordLengthSq = QPointF::dotProduct(chord, chord);
    if (chordLengthSq == 0) {
        quickdrawLine(start, end, penOffset, dashes, dashCount, dashPosition);
        return;
    }
    QPointF first[4], second[4];
    bezsplit(curve, first, second);
    const QPointF mid = second[0];
    // Projects the split point onto the chord to get its distance from it. For a chord from (0, 0)
    // to (10, 0) and mid (5, 3), t is 0.5, the foot is (5, 0) and the squared distance 9, so the
    // curve is split again.
    const double t = QPointF::dotProduct(mid - start, chord) / chordLengthSq;
    const QPointF foot = start + chord * t;
    const QPointF d = foot - mid;
    if (QPointF::dotProduct(d, d) >= KMQuickDrawDetail::kFlatnessSquared) {
        // The first half has to come first: it leaves the pen and the dash position where the
        // second half begins.
        quickdrawBezier(first, dashes, dashCount, penOffset, dashPosition);
        quickdrawBezier(second, dashes, dashCount, penOffset, dashPosition);
    } else {
        quickdrawLine(start, end, penOffset, dashes, dashCount, dashPosition);
    }
}

void drawQuickdrawPathAndFill(const BezierPath& path, bool fill)
{
    using namespace KMQuickDrawDetail;
    QuickDraw::PenState pen;
    KMQuickDrawGetPenState(&pen);
    // The pen's height serves as the offset for both axes, so the caller must set the pen size
    // before drawing.
    const float penOffset = float(pen.pnSize.v) / 2;

    float dashes[kMaxDashes];
    int dashCount = 0;
    for (float d : path.lineDash()) {
        if (dashCount == kMaxDashes)
            break;
        dashes[dashCount++] = d;
    }

    KMSimpleShape shape;
    // The QuickDraw oval and rectangle calls know nothing of dashes, so a dashed figure has to
    // take the element walk below.
    if (dashCount == 0 && isSimpleShape(path, &shape) && shape.kind != KMSimpleShape::Line) {
        QuickDraw::Rect r;
        bool oval = true;
        switch (shape.kind) {
        case KMSimpleShape::Ellipse:
            r = ovalRect(shape.points[0], shape.radius1, shape.radius2);
            break;
        case KMSimpleShape::Circle:
            r = ovalRect(shape.points[0], shape.radius1, shape.radius1);
            break;
        default: {
            // The two points are opposite corners in either order. (10, 20) and (30, 5) give top
            // 4, left 9, bottom 20 and right 30.
            const QPointF& p = shape.points[0];
            const QPointF& q = shape.points[1];
            r.top = edge(std::min(p.y(), q.y()) - 1);
            r.left = edge(std::min(p.x(), q.x()) - 1);
            r.bottom = edge(std::max(p.y(), q.y()));
            r.right = edge(std::max(p.x(), q.x()));
            oval = false;
            break;
        }
        }
        if (oval)
            fill ? KMQuickDrawPaintOval(&r) : KMQuickDrawFrameOval(&r);
        else
            fill ? KMQuickDrawPaintRect(&r) : KMQuickDrawFrameRect(&r);
        return;
    }

    // While a polygon is open, QuickDraw collects the line calls as its outline instead of drawing
    // them, so the same walk serves filling and framing.
    QuickDraw::PolyHandle poly = fill ? KMQuickDrawOpenPoly() : nullptr;
    float dashPosition = 0;
    QPointF current, subpathStart;
    QPointF pts[3];
    for (int i = 0; i < path.elementCount(); ++i) {
        switch (path.elementAtIndex(i, pts)) {
        case NSMoveToBezierPathElement:
            // The dash pattern starts afresh with each subpath but runs on through the segments
            // within one.
            dashPosition = 0;
            KMQuickDrawMoveTo(qdCoordinate(pts[0].x(), penOffset), qdCoordinate(pts[0].y(), penOffset));
            current = subpathStart = pts[0];
            break;
        case NSLineToBezierPathElement:
            quickdrawLine(current, pts[0], penOffset, dashes, dashCount, &dashPosition);
            current = pts[0];
            break;
        case NSCurveToBezierPathElement: {
            const QPointF curve[4] = {current, pts[0], pts[1], pts[2]};
            quickdrawBezier(curve, dashes, dashCount, penOffset, &dashPosition);
            current = pts[2];
            break;
        }
        case NSClosePathBezierPathElement:
            quickdrawLine(current, subpathStart, penOffset, dashes, dashCount, &dashPosition);
            // After a close the current point is the subpath's start, so an element that follows
            // without a move continues from there.
            current = subpathStart;
            break;
        }
    }
    if (poly) {
        // The polygon must be closed before it can be painted, and is released only after that.
        KMQuickDrawClosePoly();
        KMQuickDrawPaintPoly(poly);
        KMQuickDrawKillPoly(poly);
    }
}
