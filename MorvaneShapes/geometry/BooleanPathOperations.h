#pragma once
// Union, intersection and difference of the areas of filled paths, each operand filled by its own
// winding rule. The operands' outlines are cut into stretches at every place where they meet, each
// stretch kept or dropped by the winding of every operand on both of its sides, and the kept
// stretches linked into outlines (PathArrangement). Curves are cut at parameters, never flattened.
#include "KytoAppKit/KABezierPathPosition.h"

#include <QList>
#include <QString>

#include <optional>

class BezierPath;

// The combinations formPathFromComplexPaths knows; the names are what messages show.
enum class PathCombination { Union, Intersection, Subtraction };
QString pathCombinationName(PathCombination combination);

// The area of either path; of both; of receiver but not other. Outer outlines come out
// clockwise (BezierPath::isClockwise), holes counter-clockwise. An empty result is nullopt.
std::optional<BezierPath> unionPath(const BezierPath& receiver, const BezierPath& other);
std::optional<BezierPath> intersectionPath(const BezierPath& receiver, const BezierPath& other);
std::optional<BezierPath> subtractPath(const BezierPath& receiver, const BezierPath& other);

// Combines the paths in order (the first minus all others for a subtraction). nullopt for an empty
// array or an empty result; an array of one path gives that path. An unknown combination raises
// NSInvalidArgumentException "Unrecognized path combination selector (...)"; so does a path with
// an infinite or NaN coordinate. The result fills by the non-zero rule.
std::optional<BezierPath> formPathFromComplexPaths(const QList<BezierPath>& paths,
                                                   PathCombination combination);

// The simple closed loops of the path: each subpath split at its self-crossings.
QList<BezierPath> simpleComponents(const BezierPath& path);

// Index of the last element that is not a move-to; -1 for an empty path.
int _maxSegment(const BezierPath& path);

// Both paths in one, with first oriented so that under the non-zero rule it cuts a hole where it
// lies inside a subpath of second and adds area elsewhere.
BezierPath combinePath(const BezierPath& first, const BezierPath& second);

// Stroke outlines take no part in the combinations: the path comes back unchanged.
BezierPath _bezierPathByAddingStrokePaths(const BezierPath& path, const BezierPath& strokePath);

// One loop's part in a combination: +1 when it was clockwise, -1 when it was reversed; which
// operand it came from; and whether that operand fills by the even-odd rule.
struct ComponentContext {
    int orientation = 1;
    unsigned operand = 0;
    bool evenOdd = false;
};

// Classification codes of a stretch against each loop: 0 outside, 1 inside, 2 along it in the same
// direction (the code of the loop carrying the stretch), 3 along it in the opposite direction.
// Results: 0 not traceable, 1 bounds the result forwards, 2 bounds it backwards.
int unionTraceability(int count, const quint8* codes, const ComponentContext* context);
int intersectionTraceability(int count, const quint8* codes, const ComponentContext* context);
int subtractionTraceability(int count, const quint8* codes, const ComponentContext* context);
