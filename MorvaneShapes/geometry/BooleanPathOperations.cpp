/*
 * Combines filled paths into the outlines of their union, intersection or difference, and also
 * splits a path into simple loops or merges two paths without cutting them. The two-path functions
 * pass a list to formPathFromComplexPaths, which checks it, then gives PathArrangement a test that
 * folds the operands' winding numbers into one in-or-out answer. The traceability functions make
 * the same fold from per-loop codes, while simpleComponents traces self-crossings by itself.
 * Nothing is kept between calls, but operand order matters: a subtraction takes everything after
 * the first operand away from it.
 */
#include "geometry/BooleanPathOperations.h"

#include "AppKit/BezierPath.h"
#include "KytoAppKit/BezierPathIntersections.h"
#include "KytoBase/KBAssert.h"
#include "geometry/PartialPaths.h"
#include "geometry/PathArrangement.h"
#include "geometry/Subpaths.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

namespace BooleanPathOperationsDetail {

// Stretches shorter than this (in element parameter) between two places are negligible.
constexpr double kShortStretch = 0.00001;
// The first drawing element of a loop (element 0 is its move-to).
constexpr int kFirstDrawingElement = 1;
// Points per element a containment check of one loop in another samples.
constexpr int kContainmentSamples = 4;

// Tells whether the stretch from a forward to b is too short to draw. On neighbouring elements the
// rest of a's element and the start of b's are added: from 0.999996 on element 2 to 0.000003 on
// element 3 is 0.000007, below the limit of 0.00001.
bool shortSegment(const KABezierPathPosition& a, const KABezierPathPosition& b, int first, int last,
                  bool wrap)
{
    // A wrapping stretch runs over the loop's end, so a must sit at the end of the last element
    // and b at the start of the first.
    if (wrap)
        return a.segment == last && a.parameter >= 1 - kShortStretch && b.segment == first
            && b.parameter < kShortStretch;
    if (a.segment == b.segment) {
        // A negative difference means b lies behind a, which is not a short stretch however close
        // the two are.
        const double d = b.parameter - a.parameter;
        return d >= 0 && d <= kShortStretch;
    }
    return b.segment == a.segment + 1 && b.parameter + (1 - a.parameter) < kShortStretch;
}

// Checks control points as well as end points. A NaN compares false with everything, so positions
// computed from one could not be ordered.
bool hasFiniteCoordinates(const BezierPath& path)
{
    QPointF points[3];
    for (int i = 0; i < path.elementCount(); ++i) {
        const NSBezierPathElement kind = path.elementAtIndex(i, points);
        // A curve fills all three points, a close-path none and the other kinds one; entries
        // beyond the count may be left over from an earlier element.
        const int count = kind == NSCurveToBezierPathElement ? 3 : kind == NSClosePathBezierPathElement ? 0 : 1;
        for (int k = 0; k < count; ++k)
            if (!std::isfinite(points[k].x()) || !std::isfinite(points[k].y()))
                return false;
    }
    return true;
}

// Orders positions along the path, element first and parameter second: 0.9 on element 2 comes
// before 0.1 on element 3.
bool positionBefore(const KABezierPathPosition& a, const KABezierPathPosition& b)
{
    return a.segment != b.segment ? a.segment < b.segment : a.parameter < b.parameter;
}

// Whether every sampled point of path lies inside container.
bool loopContainsPath(const BezierPath& container, const BezierPath& path)
{
    // Samples parameters 0, 0.25, 0.5 and 0.75 of each element after the move-to. Parameter 1 is
    // left out because the next element starts there.
    for (int e = 1; e < path.elementCount(); ++e)
        for (int k = 0; k < kContainmentSamples; ++k)
            if (!container.containsPoint(
                    path.getPointForPosition(KABezierPathPosition{e, double(k) / kContainmentSamples})))
                return false;
    // A path with no drawing element passes the loop above without a single test, so it is
    // reported as not contained.
    return path.elementCount() > 1;
}

// Sums the windings on the inner and outer side of a stretch for each operand, turns them into in
// or out by that operand's rule, and folds the operands together. Loops of one operand must be
// adjacent in the arrays, since a change of operand number closes the group. For a union with
// codes 2 and 0 on two clockwise loops of different operands, the first gives inner in and outer
// out, the second changes nothing, and the result is 1.
int traceability(int count, const quint8* codes, const ComponentContext* context,
                 PathCombination combination)
{
    bool started = false, inner = false, outer = false;
    for (int i = 0; i < count;) {
        const unsigned operand = context[i].operand;
        int innerWinding = 0, outerWinding = 0;
        for (; i < count && context[i].operand == operand; ++i) {
            switch (codes[i]) {
            case 1:
                innerWinding += context[i].orientation;
                outerWinding += context[i].orientation;
                break;
            case 2: innerWinding += context[i].orientation; break;
            case 3: outerWinding += context[i].orientation; break;
            default: break;
            }
        }
        // The loop above took at least one entry, so i - 1 is the last loop of this operand, and
        // its rule stands for the whole group.
        const bool evenOdd = context[i - 1].evenOdd;
        bool innerIn = evenOdd ? (innerWinding & 1) != 0 : innerWinding != 0;
        bool outerIn = evenOdd ? (outerWinding & 1) != 0 : outerWinding != 0;
        // Subtracting an operand is intersecting with its complement. With codes 1 and 2 on
        // clockwise loops, operand 0 is in on both sides and operand 1 flips to inner out, outer
        // in, so the result is 2: the cut edge is followed backwards.
        if (combination == PathCombination::Subtraction && operand > 0) {
            innerIn = !innerIn;
            outerIn = !outerIn;
        }
        // The first operand sets both sides directly, because the initial false values would turn
        // every intersection into nothing.
        if (!started) {
            inner = innerIn;
            outer = outerIn;
            started = true;
        } else if (combination == PathCombination::Union) {
            inner = inner || innerIn;
            outer = outer || outerIn;
        } else {
            inner = inner && innerIn;
            outer = outer && outerIn;
        }
        // Once both sides are out, a further "and" cannot bring them back; likewise a union with
        // both sides in stays so. Either way the stretch bounds nothing.
        if (combination != PathCombination::Union && !inner && !outer)
            return 0;
        if (combination == PathCombination::Union && inner && outer)
            return 0;
    }
    if (inner && !outer)
        return 1;
    if (outer && !inner)
        return 2;
    // Both sides agree, so the stretch is no edge of the result. A count of zero also ends here.
    return 0;
}

} // namespace BooleanPathOperationsDetail

QString pathCombinationName(PathCombination combination)
{
    switch (combination) {
    case PathCombination::Union: return QStringLiteral("unionPath:");
    case PathCombination::Intersection: return QStringLiteral("intersectionPath:");
    case PathCombination::Subtraction: return QStringLiteral("subtractPath:");
    }
    // Reached only by a value outside the enumeration; the number lets the error message of
    // formPathFromComplexPaths show what was passed.
    return QString::number(int(combination));
}

int unionTraceability(int count, const quint8* codes, const ComponentContext* context)
{
    return BooleanPathOperationsDetail::traceability(count, codes, context, PathCombination::Union);
}

int intersectionTraceability(int count, const quint8* codes, const ComponentContext* context)
{
    return BooleanPathOperationsDetail::traceability(count, codes, context,
                                                     PathCombination::Intersection);
}

int subtractionTraceability(int count, const quint8* codes, const ComponentContext* context)
{
    return BooleanPathOperationsDetail::traceability(count, codes, context,
                                                     PathCombination::Subtraction);
}

// Searches from the end. A close-path counts as a segment, so move, line, line, close gives 3; a
// path of move-tos alone gives -1.
int _maxSegment(const BezierPath& path)
{
    for (int i = path.elementCount() - 1; i >= 0; --i)
        if (path.elementAtIndex(i) != NSMoveToBezierPathElement)
            return i;
    return -1;
}

// Splits each closed subpath by pairing the places where it meets itself. Arriving at one point of
// a pair, the trace jumps to its partner and runs on to the next point. A figure eight has two
// points, 0 and 1: from 0 it jumps to 1 and wraps round to 0, from 1 it jumps to 0 and runs to 1,
// which gives two loops.
QList<BezierPath> simpleComponents(const BezierPath& path)
{
    using namespace BooleanPathOperationsDetail;
    struct CrossingPoint {
        KABezierPathPosition position;
        int tag;
        bool isEnd;
    };
    QList<BezierPath> loops;
    for (const BezierPath& subpath : closedSubpaths(path)) {
        const QList<KABezierPathIntersection> found = allIntersectionsWithPath(subpath, subpath);
        std::vector<CrossingPoint> points;
        int tag = 0;
        for (const KABezierPathIntersection& x : found) {
            // Here the stretch is shared in opposite directions, so the start on one side is
            // paired with the end on the other, under two separate tags.
            if (x.argument.parameterDistance < 0) {
                points.push_back({x.receiver.position(), tag, false});
                points.push_back({x.argument.endPosition(), tag, true});
                points.push_back({x.argument.position(), tag + 1, false});
                points.push_back({x.receiver.endPosition(), tag + 1, true});
            } else if (x.receiver.firstAspect == x.receiver.secondAspect) {
                points.push_back({x.receiver.position(), tag, false});
                points.push_back({x.argument.position(), tag, false});
            }
            // Advances by two even when one tag or none was used, so that no two intersections
            // share a tag.
            tag += 2;
        }
        if (points.empty()) {
            loops.append(subpath);
            continue;
        }
        // Tracing takes the next array entry as the next place along the path, so the points must
        // be in path order. The stable sort keeps points at equal positions in the order they were
        // found.
        std::stable_sort(points.begin(), points.end(), [](const CrossingPoint& a, const CrossingPoint& b) {
            return positionBefore(a.position, b.position);
        });
        const int last = _maxSegment(subpath);
        const size_t m = points.size();
        auto partnerOf = [&](size_t i) {
            for (size_t j = 0; j < m; ++j)
                if (j != i && points[j].tag == points[i].tag)
                    return j;
            return i;
        };
        std::vector<bool> used(m, false);
        for (;;) {
            const auto unused = std::find(used.begin(), used.end(), false);
            if (unused == used.end())
                break;
            const size_t start = size_t(unused - used.begin());
            BezierPath loop;
            bool reachedCrossing = false;
            size_t current = start;
            // Partner and successor are both one-to-one, so the trace returns to its start without
            // entering another loop's points. The step limit bounds it in any case.
            for (size_t step = 0; step <= m; ++step) {
                const size_t partner = partnerOf(current);
                size_t next = partner + 1;
                const bool wrap = next == m;
                if (wrap)
                    next = 0;
                // A negligible stretch is not drawn, but the trace still moves on past it.
                if (!shortSegment(points[partner].position, points[next].position,
                                  kFirstDrawingElement, last, wrap))
                    addPartialPathFromPosition(subpath, points[partner].position,
                                               points[next].position, wrap, loop.isEmpty(), loop);
                used[current] = true;
                current = next;
                reachedCrossing = reachedCrossing || !points[current].isEnd;
                if (current == start)
                    break;
            }
            // Drops traces that drew nothing and those that met only end points of shared
            // stretches.
            if (!loop.isEmpty() && reachedCrossing) {
                loop.closePath();
                loops.append(loop);
            }
        }
    }
    return loops;
}

// Checks come before the shortcuts, so a bad combination raises even for an empty list, and a
// non-finite coordinate even for a single path.
std::optional<BezierPath> formPathFromComplexPaths(const QList<BezierPath>& paths,
                                                   PathCombination combination)
{
    using namespace BooleanPathOperationsDetail;
    if (combination != PathCombination::Union && combination != PathCombination::Intersection
        && combination != PathCombination::Subtraction)
        KBRaise(NSInvalidArgumentException,
                QStringLiteral("Unrecognized path combination selector (%1)")
                    .arg(pathCombinationName(combination)));
    for (const BezierPath& path : paths)
        if (!hasFiniteCoordinates(path))
            KBRaise(NSInvalidArgumentException,
                    QStringLiteral("Path with a non-finite coordinate passed to %1")
                        .arg(pathCombinationName(combination)));
    if (paths.isEmpty())
        return std::nullopt;
    if (paths.size() == 1)
        return paths.front();
    // Each operand by its own winding rule; an operand without area is the empty region.
    std::vector<NSWindingRule> rules;
    for (const BezierPath& path : paths)
        rules.push_back(path.windingRule());
    // Expects one winding number per operand, in the order of paths. For a subtraction, windings 1
    // and 1 give out, 1 and 0 give in. Under the even-odd rule a winding of 2 is out, and -1 is
    // odd and therefore in.
    auto inside = [&](const std::vector<int>& windings) {
        bool in = false;
        for (size_t k = 0; k < windings.size(); ++k) {
            const bool inOperand = rules[k] == NSEvenOddWindingRule ? (windings[k] & 1) != 0 : windings[k] != 0;
            if (k == 0)
                in = inOperand;
            else if (combination == PathCombination::Union)
                in = in || inOperand;
            else if (combination == PathCombination::Intersection)
                in = in && inOperand;
            else
                in = in && !inOperand;
        }
        return in;
    };
    PathArrangement arrangement(paths);
    const QList<BezierPath> outlines = arrangement.outlines(inside);
    if (outlines.isEmpty())
        return std::nullopt;
    // All outlines go into one path, so that the opposite winding of a hole can cancel that of the
    // outline around it.
    BezierPath result = outlines.front();
    for (qsizetype i = 1; i < outlines.size(); ++i)
        result.appendBezierPath(outlines[i]);
    return result;
}

std::optional<BezierPath> unionPath(const BezierPath& receiver, const BezierPath& other)
{
    return formPathFromComplexPaths({receiver, other}, PathCombination::Union);
}

std::optional<BezierPath> intersectionPath(const BezierPath& receiver, const BezierPath& other)
{
    return formPathFromComplexPaths({receiver, other}, PathCombination::Intersection);
}

// The receiver has to come first in the list, since the fold keeps operand 0 and removes the rest.
std::optional<BezierPath> subtractPath(const BezierPath& receiver, const BezierPath& other)
{
    return formPathFromComplexPaths({receiver, other}, PathCombination::Subtraction);
}

BezierPath _bezierPathByAddingStrokePaths(const BezierPath& path, const BezierPath&)
{
    return path;
}

// Cuts nothing; it only picks the direction of first and appends it after second. Only the first
// closed subpath of first is tested for containment, and if several subpaths of second contain it,
// the last one found is used.
BezierPath combinePath(const BezierPath& first, const BezierPath& second)
{
    using namespace BooleanPathOperationsDetail;
    const QList<BezierPath> firstSubpaths = closedSubpaths(first);
    std::optional<BezierPath> container;
    if (!firstSubpaths.isEmpty())
        for (const BezierPath& candidate : closedSubpaths(second))
            if (loopContainsPath(candidate, firstSubpaths.front()))
                container = candidate;
    const bool sameOrientation = (container ? *container : second).isClockwise() == first.isClockwise();
    // Inside a container the directions must differ, so that the windings cancel, +1 and -1 giving
    // 0 and a hole. Elsewhere they must match, so that overlapping areas add up to 2 instead of
    // cancelling.
    const bool reverse = container ? sameOrientation : !sameOrientation;
    BezierPath result = second;
    result.appendBezierPath(reverse ? first.bezierPathByReversingPath() : first);
    return result;
}
