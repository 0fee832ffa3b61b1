/*
 * Counts, splits and tests subpaths by reading path elements in order. The two splitting functions
 * gather elements in a current piece and hand it over when a move-to or close-path ends it.
 * divideMultiplePaths leaves open pieces open, while closedSubpaths closes each piece and supplies
 * the move-to for a segment that directly follows a close-path.
 */
#include "geometry/Subpaths.h"

unsigned subpathCount(const BezierPath& path)
{
    enum class State { None, AfterMove, Drawing };
    State state = State::None;
    unsigned count = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        switch (path.elementAtIndex(i)) {
        case NSMoveToBezierPathElement:
            state = State::AfterMove;
            break;
        case NSLineToBezierPathElement:
        case NSCurveToBezierPathElement:
            // Counts at the first segment after a move-to: move, line, line, move, move, curve
            // gives 2. A segment straight after a close-path is not counted.
            if (state == State::AfterMove) {
                ++count;
                state = State::Drawing;
            }
            break;
        case NSClosePathBezierPathElement:
            state = State::None;
            break;
        }
    }
    return count;
}

QList<BezierPath> divideMultiplePaths(const BezierPath& path)
{
    QList<BezierPath> pieces;
    BezierPath current;
    bool started = false, holdsMove = false;
    QPointF pts[3];
    for (int i = 0; i < path.elementCount(); ++i) {
        const NSBezierPathElement type = path.elementAtIndex(i, pts);
        // Two move-tos in a row therefore yield a piece that holds just the first.
        if (type == NSMoveToBezierPathElement && started && holdsMove) {
            pieces.append(current);
            current = BezierPath();
            holdsMove = false;
        }
        started = true;
        switch (type) {
        case NSMoveToBezierPathElement:
            current.moveToPoint(pts[0]);
            holdsMove = true;
            break;
        case NSLineToBezierPathElement:
            current.lineToPoint(pts[0]);
            break;
        case NSCurveToBezierPathElement:
            current.curveToPoint(pts[2], pts[0], pts[1]);
            break;
        case NSClosePathBezierPathElement:
            current.closePath();
            pieces.append(current);
            current = BezierPath();
            // Left set, these flags would make the next move-to append the new, empty piece.
            started = holdsMove = false;
            break;
        }
    }
    // One element can only be left over from a trailing move-to.
    if (started && current.elementCount() > 1)
        pieces.append(current);
    return pieces;
}

bool containsPath(const BezierPath& path, const BezierPath& other)
{
    QPointF pts[3];
    for (int i = 0; i < other.elementCount(); ++i) {
        const NSBezierPathElement type = other.elementAtIndex(i, pts);
        // A close-path brings no point of its own; pts would still hold those of the element
        // before.
        if (type == NSClosePathBezierPathElement)
            continue;
        const QPointF end = type == NSCurveToBezierPathElement ? pts[2] : pts[0];
        // Testing stops at the end points, so a curve that bulges out of path between them still
        // counts as contained.
        if (!path.containsPoint(end))
            return false;
    }
    return true;
}

QList<BezierPath> closedSubpaths(const BezierPath& path)
{
    QList<BezierPath> subpaths;
    BezierPath current;
    // Run at each move-to, after each close-path and at the end of the path. It drops a piece of
    // one element and starts afresh either way.
    auto finish = [&]() {
        if (current.elementCount() > 1) {
            if (current.elementAtIndex(current.elementCount() - 1) != NSClosePathBezierPathElement)
                current.closePath();
            subpaths.append(current);
        }
        current = BezierPath();
    };
    QPointF points[3];
    for (int i = 0; i < path.elementCount(); ++i) {
        const NSBezierPathElement kind = path.elementAtIndex(i, points);
        if (kind == NSMoveToBezierPathElement) {
            finish();
            current.moveToPoint(points[0]);
            continue;
        }
        // After a close-path the next segment has no move-to, so the piece starts at the path's
        // current point before that segment.
        if (current.isEmpty())
            current.moveToPoint(path.currentpointForSegment(i));
        switch (kind) {
        case NSLineToBezierPathElement: current.lineToPoint(points[0]); break;
        case NSCurveToBezierPathElement: current.curveToPoint(points[2], points[0], points[1]); break;
        default:
            current.closePath();
            finish();
            break;
        }
    }
    // The last subpath may be open, with no later element to end it.
    finish();
    return subpaths;
}
