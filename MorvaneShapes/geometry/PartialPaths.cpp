/*
 * Copies a stretch of a path, forwards or backwards, onto the end of another path. Two ways of
 * addressing are served: fractions of the whole path, where every element after the first has an
 * equal share, and positions made of an element index and a parameter, which wrap around inside
 * one subpath. The position walks load elements into records, cut them to the wanted range and
 * append them, sharing a flag that lets the first piece alone write an extra move-to. Close-paths
 * are copied as plain lines; a separate cleanup turns a final line back to the start into a
 * close-path.
 */
#include "geometry/PartialPaths.h"
#include "geometry/ArchivePrecision.h"

#include "AppKit/BezierPath.h"
#include "KytoAppKit/BezierSegmentIntersection.h"
#include "KytoBase/KBAssert.h"

#include <QtGlobal>

#include <algorithm>

namespace PartialPathsDetail {

// Source unit named in the walk's warnings.
constexpr const char* kSourceUnit = "BezierPathExtensions";

void warn(int line, const char* what)
{
    qWarning("Warning: %s:%d: %s", kSourceUnit, line, what);
}

// Compares exactly, so a point computed in double precision has to go through asStored before it
// can match one read back from a path.
bool samePoint(const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); }

// A point as a path stores it (32-bit coordinates).
QPointF asStored(const QPointF& p) { return archivePrecisionPoint(p); }

// One element as the element-and-parameter walks handle it: its kind, its start (the current
// point before it; a move-to's own point) and its points, a close-path's end being the start of
// its subpath.
struct SegmentRecord {
    NSBezierPathElement kind = NSMoveToBezierPathElement;
    QPointF start;
    QPointF points[3];

    QPointF end() const { return kind == NSCurveToBezierPathElement ? points[2] : points[0]; }
};

// Searches backwards from index, which itself counts, and returns -1 when no move-to is found.
int subpathMoveBefore(const BezierPath& path, int index)
{
    for (int i = index; i >= 0; --i)
        if (path.elementAtIndex(i) == NSMoveToBezierPathElement)
            return i;
    return -1;
}

// The last element of the subpath that holds index: the element before the next move-to, or the
// path's last element.
int subpathLastElement(const BezierPath& path, int index)
{
    for (int i = index + 1; i < path.elementCount(); ++i)
        if (path.elementAtIndex(i) == NSMoveToBezierPathElement)
            return i - 1;
    return path.elementCount() - 1;
}

SegmentRecord makeRecord(const BezierPath& path, int index)
{
    // Needs a path with at least one element; the walks ensure that by calling checkIndices first.
    // Without a leading move-to the first element would have no start point.
    if (path.elementAtIndex(0) != NSMoveToBezierPathElement)
        KBRaise(NSInvalidArgumentException, QStringLiteral("Path starts with operator other than moveto"));
    SegmentRecord record;
    record.kind = path.elementAtIndex(index, record.points);
    record.start = record.kind == NSMoveToBezierPathElement ? record.points[0]
                                                             : path.currentpointForSegment(index);
    if (record.kind == NSClosePathBezierPathElement)
        record.points[0] = path.elementEndPoint(index); // the start of its subpath
    return record;
}

// Restricts the record to [t0, t1] of its element, exactly; t0 > t1 runs it backwards. Lines take
// both new ends from the points before the change.
void subdivideSegment(SegmentRecord& record, double t0, double t1)
{
    switch (record.kind) {
    case NSMoveToBezierPathElement:
        return;
    case NSLineToBezierPathElement:
    case NSClosePathBezierPathElement: {
        // Both ends are copied first because a backward range swaps them: on a line from (0, 0) to
        // (100, 0), t0 = 0.75 and t1 = 0.25 give a start of (75, 0) and an end of (25, 0). An end
        // that stays at parameter 0 or 1 is not recomputed and keeps its exact coordinates.
        const QPointF a = record.start, b = record.points[0];
        if (t1 < 1)
            record.points[0] = a + (b - a) * t1;
        if (t0 > 0)
            record.start = a + (b - a) * t0;
        return;
    }
    case NSCurveToBezierPathElement: {
        const BezierSegment piece =
            BezierSegment::curve(record.start, record.points[0], record.points[1], record.points[2])
                .restricted(t0, t1);
        record.start = piece.p[0];
        record.points[0] = piece.p[1];
        record.points[1] = piece.p[2];
        record.points[2] = piece.p[3];
        return;
    }
    }
}

// Appends the record; the include-move flag is used up by the first append.
void appendSegment(const SegmentRecord& record, BezierPath& toPath, bool& includeMove)
{
    // A move-to record writes its own move, so adding one here would double it.
    if (includeMove && record.kind != NSMoveToBezierPathElement)
        toPath.moveToPoint(record.start);
    includeMove = false;
    switch (record.kind) {
    case NSMoveToBezierPathElement:
        toPath.moveToPoint(record.points[0]);
        return;
    case NSLineToBezierPathElement:
    case NSClosePathBezierPathElement:
        // Leaves out a line that would end where the path already stands, such as the closing line
        // of a subpath whose last point is its start. The target is rounded as the path stores it;
        // unrounded, tiny differences would let zero-length lines through.
        if (toPath.isEmpty() || !samePoint(toPath.currentPoint(), asStored(record.points[0])))
            toPath.lineToPoint(record.points[0]);
        return;
    case NSCurveToBezierPathElement:
        toPath.curveToPoint(record.points[2], record.points[0], record.points[1]);
        return;
    }
}

// Also rejects an empty path, since no index is below a count of 0. The parameters are not checked
// here.
void checkIndices(const BezierPath& path, const KABezierPathPosition& start,
                  const KABezierPathPosition& end)
{
    const int count = path.elementCount();
    if (start.segment < 0 || start.segment >= count)
        KBRaise(NSInvalidArgumentException,
                QStringLiteral("Start segment (%1) is past end of path (%2 total)").arg(start.segment).arg(count));
    if (end.segment < 0 || end.segment >= count)
        KBRaise(NSInvalidArgumentException,
                QStringLiteral("End segment (%1) is past end of path (%2 total)").arg(end.segment).arg(count));
}

// An element of the old form as a segment (lines at their thirds, so the parameter is linear).
BezierSegment oldFormSegment(const BezierPath& path, int index, NSBezierPathElement kind,
                             const QPointF points[3])
{
    const QPointF start = path.currentpointForSegment(index);
    if (kind == NSCurveToBezierPathElement)
        return BezierSegment::curve(start, points[0], points[1], points[2]);
    return BezierSegment::line(start, path.elementEndPoint(index));
}

void appendPiece(const BezierSegment& piece, BezierPath& toPath)
{
    if (piece.isLine)
        toPath.lineToPoint(piece.p[3]);
    else
        toPath.curveToPoint(piece.p[3], piece.p[1], piece.p[2]);
}

} // namespace PartialPathsDetail

// Each element after the first covers 1 / (n - 1) of the range, whatever its length, and a move-to
// uses up its share without drawing. With 5 elements the share is 0.25, so a = 0.3 starts in
// element 2 at parameter (0.3 - 0.25) / 0.25 = 0.2. Returns the point where the copy ends.
QPointF addPartialPathFrom(const BezierPath& path, float a, float b, bool includingMove,
                           BezierPath& toPath)
{
    using namespace PartialPathsDetail;
    // A range that runs past the end is drawn in two parts, from a to 1 and from 0 to b. The
    // second part writes a move-to just when the first left toPath empty.
    if (a > b) {
        addPartialPathFrom(path, a, 1.0f, includingMove, toPath);
        return addPartialPathFrom(path, 0.0f, b, toPath.isEmpty(), toPath);
    }
    const int n = path.elementCount();
    if (n == 0)
        return QPointF();
    const double step = n > 1 ? 1.0 / (n - 1) : 1.0;
    bool drawing = false;
    QPointF last = path.elementEndPoint(0);
    QPointF points[3];
    for (int k = 1; k < n; ++k) {
        const NSBezierPathElement kind = path.elementAtIndex(k, points);
        if (kind == NSMoveToBezierPathElement) {
            last = points[0];
            continue; // only the subpath start moves; nothing is drawn
        }
        const double rangeStart = (k - 1) * step, rangeEnd = k * step;
        const BezierSegment segment = oldFormSegment(path, k, kind, points);
        double from = 0.0;
        if (!drawing) {
            // An element that ends exactly at a is skipped, so that the copy starts with the next
            // element at 0 and not with a zero-length piece: with 5 elements, a = 0.25 starts
            // element 2.
            if (!(rangeEnd > a)) {
                last = segment.p[3];
                continue;
            }
            from = std::clamp((a - rangeStart) / step, 0.0, 1.0);
            if (includingMove)
                toPath.moveToPoint(segment.pointAt(from));
            drawing = true;
        }
        // The lower clamp bound is from, so rounding cannot make the piece run backwards; with a
        // equal to b it shrinks to a point.
        if (b <= rangeEnd) {
            const BezierSegment piece =
                segment.restricted(from, std::clamp((b - rangeStart) / step, from, 1.0));
            appendPiece(piece, toPath);
            return piece.p[3];
        }
        // An element used in full is passed on without being cut, which keeps its points exact.
        appendPiece(from > 0.0 ? segment.restricted(from, 1.0) : segment, toPath);
        last = segment.p[3];
    }
    return last;
}

// Mirrors the forward copy: elements are visited from last to first, and restricted gets the
// higher parameter first, which reverses the piece. Here a normally lies above b.
QPointF addReversePartialPathFrom(const BezierPath& path, float a, float b, bool includingMove,
                                  BezierPath& toPath)
{
    using namespace PartialPathsDetail;
    // When a lies below b the copy runs from a down to 0 and goes on from 1 down to b. The second
    // part never writes a move-to, so it is joined to the first.
    if (a < b) {
        addReversePartialPathFrom(path, a, 0.0f, includingMove, toPath);
        return addReversePartialPathFrom(path, 1.0f, b, false, toPath);
    }
    const int n = path.elementCount();
    // Returning here also keeps the division below away from n - 1 = 0.
    if (n < 2)
        return n == 1 ? path.elementEndPoint(0) : QPointF();
    const double step = 1.0 / (n - 1);
    bool drawing = false;
    QPointF points[3];
    for (int k = n - 1; k >= 1; --k) {
        const NSBezierPathElement kind = path.elementAtIndex(k, points);
        if (kind == NSMoveToBezierPathElement)
            continue;
        const double rangeEnd = k * step, rangeStart = rangeEnd - step;
        const BezierSegment segment = oldFormSegment(path, k, kind, points);
        double from = 1.0;
        if (!drawing) {
            // An element that starts exactly at a has nothing below a to draw: with 5 elements, a
            // = 0.5 skips element 3 and runs element 2 from its end.
            if (!(rangeStart < a))
                continue;
            from = std::clamp((a - rangeStart) / step, 0.0, 1.0);
            if (includingMove)
                toPath.moveToPoint(segment.pointAt(from));
            drawing = true;
        }
        if (b >= rangeStart) {
            // The upper clamp bound is from, so that the last piece cannot turn forwards.
            appendPiece(segment.restricted(from, std::clamp((b - rangeStart) / step, 0.0, from)), toPath);
            break;
        }
        appendPiece(segment.restricted(from, 0.0), toPath);
    }
    return path.getPointForPosition(b, 0.0f);
}

// Draws the rest of the start element, then whole elements, then the end element up to its
// parameter, jumping from the subpath's end to the element after its move-to. For a square of a
// move-to, three lines and a close-path, going from element 3 at 0.5 to element 1 at 0.5 draws
// half of 3, all of 4 and half of 1. The returned point is looked up on the source path unless a
// single piece was enough.
QPointF addPartialPathFromPosition(const BezierPath& path, KABezierPathPosition start,
                                   KABezierPathPosition end, bool forceWrap, bool includingMove,
                                   BezierPath& toPath)
{
    using namespace PartialPathsDetail;
    checkIndices(path, start, end);
    bool includeMove = includingMove;
    SegmentRecord record = makeRecord(path, start.segment);
    // With both places in one element, a single piece does if the end is not before the start.
    // Otherwise, or with forceWrap, the walk goes round the subpath and comes back to this
    // element.
    if (start.segment == end.segment && !forceWrap && end.parameter >= start.parameter) {
        subdivideSegment(record, start.parameter, end.parameter);
        appendSegment(record, toPath, includeMove);
        return record.end();
    }
    if (start.parameter < 1) {
        subdivideSegment(record, start.parameter, 1.0);
        appendSegment(record, toPath, includeMove);
    }
    const int count = path.elementCount();
    int index = start.segment;
    // Each element is visited at most once per turn of its subpath; a walk longer than the path
    // cannot reach the end place (it lies in another subpath before this one).
    // The subpath's last element, found again only when the walk jumps (finding it at every step
    // made long walks quadratic).
    int last = subpathLastElement(path, index);
    for (int visited = 0; visited <= count; ++visited) {
        int next = index + 1;
        bool jumped = false;
        if (path.elementAtIndex(index) == NSClosePathBezierPathElement || index == last) {
            const int move = subpathMoveBefore(path, index);
            if (move < 0)
                KBRaise(NSInvalidArgumentException,
                        QStringLiteral("Subpath starts with operator other than moveto"));
            // The walk stays within the start's subpath, so an end in a later one cannot be
            // reached; what has been drawn so far remains in toPath.
            if (end.segment > index) {
                warn(__LINE__, "end.segment beyond subpath");
                return path.getPointForPosition(end);
            }
            next = move + 1;
            // Applies when the start is the move-to itself: the walk then resumes at that element
            // instead of the one after it.
            if (next > start.segment) {
                warn(__LINE__, "start.segment before subpath");
                next = start.segment;
            }
            jumped = true;
        }
        SegmentRecord piece = makeRecord(path, next);
        if (next == end.segment) {
            // The end is the start point of this element, so there is nothing of it to draw.
            if (end.parameter <= 0)
                return path.getPointForPosition(end);
            if (end.parameter < 1)
                subdivideSegment(piece, 0.0, end.parameter);
            appendSegment(piece, toPath, includeMove);
            return path.getPointForPosition(end);
        }
        appendSegment(piece, toPath, includeMove);
        index = next;
        if (jumped)
            last = subpathLastElement(path, index);
    }
    warn(__LINE__, "end.segment before subpath");
    return path.getPointForPosition(end);
}

QPointF addReversePartialPathFromPosition(const BezierPath& path, KABezierPathPosition start,
                                          KABezierPathPosition end, bool forceWrap,
                                          bool includingMove, BezierPath& toPath)
{
    using namespace PartialPathsDetail;
    checkIndices(path, start, end);
    bool includeMove = includingMove;
    SegmentRecord record = makeRecord(path, start.segment);
    if (start.segment == end.segment && !forceWrap && end.parameter <= start.parameter) {
        subdivideSegment(record, start.parameter, end.parameter);
        appendSegment(record, toPath, includeMove);
        return record.end();
    }
    if (start.parameter > 0) {
        // The minimum keeps a parameter above 1 from being extrapolated past the element's end.
        subdivideSegment(record, std::min(start.parameter, 1.0), 0.0);
        appendSegment(record, toPath, includeMove);
    }
    const int count = path.elementCount();
    int index = start.segment;
    for (int visited = 0; visited <= count; ++visited) {
        // Before element 0 the walk continues at the path's last element, which keeps the index
        // valid.
        int previous = index > 0 ? index - 1 : count - 1;
        if (path.elementAtIndex(previous) == NSMoveToBezierPathElement) {
            if (end.segment < previous) {
                warn(__LINE__, "end.segment before subpath");
                return path.getPointForPosition(end);
            }
            // The subpath's closing element: its first close-path, else its last element (not the
            // next subpath's close-path).
            const int last = subpathLastElement(path, previous);
            int closing = previous + 1;
            while (closing < last && path.elementAtIndex(closing) != NSClosePathBezierPathElement)
                ++closing;
            // True when the move-to is the last element of its subpath; closing then becomes the
            // move-to itself.
            if (closing > last) {
                closing = last;
            } else if (path.elementAtIndex(closing) != NSClosePathBezierPathElement) {
                warn(__LINE__, "subpath ends with operator other than closepath");
                closing = last;
            }
            // More elements can follow a close-path without a new move-to, so the first close-path
            // may lie before the start; the walk then goes on from the start element.
            if (closing < start.segment) {
                warn(__LINE__, "start.segment after subpath");
                closing = start.segment;
            }
            previous = closing;
        }
        index = previous;
        SegmentRecord piece = makeRecord(path, index);
        if (index == end.segment) {
            if (end.parameter < 1) {
                subdivideSegment(piece, 1.0, end.parameter);
                appendSegment(piece, toPath, includeMove);
            }
            return path.getPointForPosition(end);
        }
        // The record's start and end change places, and with them a curve's control points, so the
        // piece joins the one drawn before it.
        subdivideSegment(piece, 1.0, 0.0);
        appendSegment(piece, toPath, includeMove);
    }
    warn(__LINE__, "end.segment before subpath");
    return path.getPointForPosition(end);
}

// Replaces a final line that returns to the path's first point with a close-path, so that a stroke
// gets a join there instead of two caps. Move (0, 0), lines to (10, 0), (10, 10) and (0, 0) become
// the move, two lines and a close. A path of two elements or fewer, or one that ends in another
// kind of element, comes back unchanged.
BezierPath cleanupCompletedClosedPath(const BezierPath& path)
{
    const int n = path.elementCount();
    if (n <= 2)
        return path;
    QPointF last[3], first[3];
    if (path.elementAtIndex(n - 1, last) != NSLineToBezierPathElement)
        return path;
    path.elementAtIndex(0, first);
    // The tolerance applies to x and y separately, as walks over computed points may miss the
    // start by a rounding error.
    if (std::abs(last[0].x() - first[0].x()) > PartialPaths::kCompletedPathTolerance
        || std::abs(last[0].y() - first[0].y()) > PartialPaths::kCompletedPathTolerance)
        return path;
    BezierPath result = path; // keeps the stroke state
    result.removeAllPoints();
    QPointF points[3];
    // Stops before the last element, the line that the close-path replaces.
    for (int i = 0; i < n - 1; ++i) {
        switch (path.elementAtIndex(i, points)) {
        case NSMoveToBezierPathElement: result.moveToPoint(points[0]); break;
        case NSLineToBezierPathElement: result.lineToPoint(points[0]); break;
        case NSCurveToBezierPathElement: result.curveToPoint(points[2], points[0], points[1]); break;
        case NSClosePathBezierPathElement: result.closePath(); break;
        }
    }
    result.closePath();
    return result;
}
