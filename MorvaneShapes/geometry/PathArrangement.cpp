#include "geometry/PathArrangement.h"

#include "AppKit/BezierPath.h"
#include "geometry/BoundsGrid.h"
#include "geometry/Subpaths.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace PathArrangementDetail {

// Places closer than this many intersection tolerances are one place (the distance under which
// the segment intersection merges its own candidates).
constexpr double kSnapFactor = BezierSegmentIntersection::kMergeDistanceFactor;
// Pieces between the same two places that stay within this many snap distances of each other are
// copies of one stretch of outline.
constexpr double kCopyDistanceFactor = 2.0;
// Points at which a piece is checked to run along another: every eighth of its parameter range.
constexpr int kCopySamples = 8;
// Below this sine of the angle between two outlines at a crossing, the windings beyond it are
// found by a ray rather than carried across.
constexpr double kCleanCrossing = 0.05;
// Cells per filed stretch of outline in the grid.
constexpr double kCellsPerStretch = 0.5;
// Most boxes one monotone stretch is filed under; longer stretches take larger boxes.
constexpr int kMaxBoxesPerStretch = 4096;
// A ray is cast across a piece only where it meets the piece at least this steeply (sine of the
// angle between them), so that the crossing at the piece's middle is well defined.
constexpr double kRaySteepness = 0.2;
// Bisection steps for where a monotone cubic stretch reaches a level: full double precision.
constexpr int kLevelBisections = 60;
// Parameters closer than this are one root of a derivative.
constexpr double kRootSeparation = 1e-12;

double norm(const QPointF& a) { return std::hypot(a.x(), a.y()); }
double cross(const QPointF& a, const QPointF& b) { return a.x() * b.y() - a.y() * b.x(); }
double dot(const QPointF& a, const QPointF& b) { return a.x() * b.x() + a.y() * b.y(); }

// Roots in (0, 1) of the derivative of one coordinate of a cubic with Bernstein values v.
int extremaInUnit(double v0, double v1, double v2, double v3, double out[2])
{
    // v'(t) / 3 = a t^2 + b t + c.
    const double a = -v0 + 3 * v1 - 3 * v2 + v3, b = 2 * (v0 - 2 * v1 + v2), c = v1 - v0;
    int count = 0;
    auto keep = [&](double t) {
        if (t > kRootSeparation && t < 1 - kRootSeparation)
            out[count++] = t;
    };
    const double scale = std::max({std::abs(a), std::abs(b), std::abs(c)});
    if (scale == 0.0)
        return 0;
    if (std::abs(a) <= 1e-12 * scale) {
        if (b != 0.0)
            keep(-c / b);
        return count;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0)
        return 0;
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    double r0 = q / a, r1 = q != 0.0 ? c / q : r0;
    if (r0 > r1)
        std::swap(r0, r1);
    keep(r0);
    if (r1 - r0 > kRootSeparation)
        keep(r1);
    return count;
}

// Whether the path's bounds are narrower than size both ways. Its points on the outline
// usually settle it without the curves' extremes.
bool narrowerThan(const BezierPath& path, double size)
{
    QPointF points[3];
    double left = 0, right = 0, top = 0, bottom = 0;
    bool any = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const NSBezierPathElement kind = path.elementAtIndex(i, points);
        if (kind == NSClosePathBezierPathElement)
            continue;
        const QPointF& p = points[kind == NSCurveToBezierPathElement ? 2 : 0];
        left = any ? std::min(left, p.x()) : p.x();
        right = any ? std::max(right, p.x()) : p.x();
        top = any ? std::min(top, p.y()) : p.y();
        bottom = any ? std::max(bottom, p.y()) : p.y();
        any = true;
    }
    if (any && (right - left >= size || bottom - top >= size))
        return false;
    const QRectF box = path.bounds();
    return box.width() < size && box.height() < size;
}

// Whether line b lies wholly beyond tolerance on one side of the line through a: then the two
// meet nowhere, which spares the full intersection of the many lines side by side in a dense
// outline.
bool linesApart(const BezierSegment& a, const BezierSegment& b, double tolerance)
{
    const QPointF d = a.p[3] - a.p[0];
    const double reach = tolerance * std::sqrt(dot(d, d));
    const double side0 = cross(d, b.p[0] - a.p[0]), side3 = cross(d, b.p[3] - a.p[0]);
    return (side0 > reach && side3 > reach) || (side0 < -reach && side3 < -reach);
}

// Unit direction of a piece leaving its start: the first control point apart from the start.
QPointF leaving(const BezierSegment& piece)
{
    for (int k = 1; k < 4; ++k) {
        const QPointF d = piece.p[size_t(k)] - piece.p[0];
        if (norm(d) > 0)
            return d / norm(d);
    }
    return {};
}

QPointF arriving(const BezierSegment& piece)
{
    for (int k = 2; k >= 0; --k) {
        const QPointF d = piece.p[3] - piece.p[size_t(k)];
        if (norm(d) > 0)
            return d / norm(d);
    }
    return {};
}

// Counter-clockwise angle (y-up) from u to v, in (0, 2 pi].
double counterClockwiseAngle(const QPointF& u, const QPointF& v)
{
    double a = std::atan2(cross(u, v), dot(u, v));
    if (a <= 0)
        a += 2 * std::numbers::pi;
    return a;
}

} // namespace PathArrangementDetail

PathArrangement::~PathArrangement() = default;

PathArrangement::PathArrangement(const QList<BezierPath>& operands)
{
    using namespace PathArrangementDetail;
    m_operandCount = int(operands.size());
    for (int operand = 0; operand < operands.size(); ++operand)
        addOperand(operands[operand], operand);
    if (m_elements.empty())
        return;
    QRectF bounds = m_elements.front().box;
    for (const Element& e : m_elements)
        bounds = bounds.united(e.box);
    m_bounds = bounds;
    m_tolerance = BezierSegmentIntersection::toleranceForBounds(bounds);
    m_snap = m_tolerance * kSnapFactor;
    for (Element& e : m_elements)
        e.startVertex = newVertex(e.curve.p[0]);
    for (Element& e : m_elements)
        splitMonotone(e);
    fileElements();
    findCuts();
    mergeNearbyVertices();
    cutIntoPieces();
    dropCoincidentPieces();
}

void PathArrangement::addOperand(const BezierPath& path, int operand)
{
    for (const BezierPath& subpath : closedSubpaths(path)) {
        if (PathArrangementDetail::narrowerThan(subpath, kDegenerateLoopSize))
            continue;
        const int first = int(m_elements.size());
        QPointF points[3], current, start;
        auto add = [&](const BezierSegment& curve) {
            const QRectF b = curve.controlBounds();
            if (b.width() == 0.0 && b.height() == 0.0)
                return; // a zero-length element: its neighbours meet directly
            Element e;
            e.curve = curve;
            e.box = b;
            e.operand = operand;
            m_elements.push_back(e);
        };
        for (int i = 0; i < subpath.elementCount(); ++i) {
            switch (subpath.elementAtIndex(i, points)) {
            case NSMoveToBezierPathElement: current = start = points[0]; break;
            case NSLineToBezierPathElement:
                add(BezierSegment::line(current, points[0]));
                current = points[0];
                break;
            case NSCurveToBezierPathElement:
                add(BezierSegment::curve(current, points[0], points[1], points[2]));
                current = points[2];
                break;
            case NSClosePathBezierPathElement:
                add(BezierSegment::line(current, start));
                current = start;
                break;
            }
        }
        const int last = int(m_elements.size()) - 1;
        for (int k = first; k <= last; ++k)
            m_elements[size_t(k)].next = k == last ? first : k + 1;
    }
    m_cuts.resize(m_elements.size());
}

void PathArrangement::splitMonotone(Element& element)
{
    using namespace PathArrangementDetail;
    const BezierSegment& c = element.curve;
    double knots[6] = {0.0};
    int count = 1;
    if (!c.isLine) {
        double roots[2];
        int n = extremaInUnit(c.p[0].x(), c.p[1].x(), c.p[2].x(), c.p[3].x(), roots);
        for (int k = 0; k < n; ++k)
            knots[count++] = roots[k];
        n = extremaInUnit(c.p[0].y(), c.p[1].y(), c.p[2].y(), c.p[3].y(), roots);
        for (int k = 0; k < n; ++k)
            knots[count++] = roots[k];
        for (int i = 2; i < count; ++i) // at most four: insertion order
            for (int j = i; j > 1 && knots[j - 1] > knots[j]; --j)
                std::swap(knots[j - 1], knots[j]);
    }
    knots[count++] = 1.0;
    element.firstMonotone = int(m_monotone.size());
    for (int k = 0; k + 1 < count; ++k) {
        if (knots[k + 1] - knots[k] <= kRootSeparation)
            continue;
        m_monotone.push_back({knots[k], knots[k + 1], c.pointAt(knots[k]), c.pointAt(knots[k + 1])});
    }
    element.monotoneCount = int(m_monotone.size()) - element.firstMonotone;
}

void PathArrangement::fileElements()
{
    using namespace PathArrangementDetail;
    const double margin = 2 * m_snap;
    m_grid = std::make_unique<BoundsGrid>(m_bounds.adjusted(-margin, -margin, margin, margin),
                                          qsizetype(kCellsPerStretch * double(m_monotone.size())));
    const double cell = m_grid->cellSize();
    for (int i = 0; i < int(m_elements.size()); ++i) {
        const Element& e = m_elements[size_t(i)];
        for (int m = e.firstMonotone; m < e.firstMonotone + e.monotoneCount; ++m) {
            const Monotone& piece = m_monotone[size_t(m)];
            if (e.curve.isLine) {
                m_grid->insertSegment(i, piece.a, piece.b, margin);
                continue;
            }
            const double extent = std::max(std::abs(piece.b.x() - piece.a.x()), std::abs(piece.b.y() - piece.a.y()));
            const int boxes = int(std::clamp(std::ceil(extent / cell), 1.0, double(kMaxBoxesPerStretch)));
            // Both coordinates are monotone, so the box of two points holds the stretch between.
            QPointF from = piece.a;
            for (int k = 1; k <= boxes; ++k) {
                const QPointF to = k == boxes ? piece.b
                                              : e.curve.pointAt(piece.t0 + (piece.t1 - piece.t0) * k / boxes);
                m_grid->insert(i, QRectF(from, to).normalized().adjusted(-margin, -margin, margin, margin));
                from = to;
            }
        }
    }
    m_grid->finish(int(m_elements.size()));
}

int PathArrangement::newVertex(const QPointF& point)
{
    m_vertexPoint.push_back(point);
    m_parent.push_back(int(m_parent.size()));
    return int(m_parent.size()) - 1;
}

int PathArrangement::find(int vertex)
{
    while (m_parent[size_t(vertex)] != vertex) {
        m_parent[size_t(vertex)] = m_parent[size_t(m_parent[size_t(vertex)])];
        vertex = m_parent[size_t(vertex)];
    }
    return vertex;
}

void PathArrangement::merge(int a, int b)
{
    a = find(a);
    b = find(b);
    if (a != b)
        m_parent[size_t(std::max(a, b))] = std::min(a, b); // the older place names the group
}

void PathArrangement::findCuts()
{
    using namespace BezierSegmentIntersection;
    auto cutBoth = [&](int i, double t, int j, double u) {
        const int a = newVertex(m_elements[size_t(i)].curve.pointAt(t));
        const int b = newVertex(m_elements[size_t(j)].curve.pointAt(u));
        m_cuts[size_t(i)].push_back({t, a});
        m_cuts[size_t(j)].push_back({u, b});
        merge(a, b);
    };
    m_grid->forEachPair([&](int i, int j) {
        const Element& a = m_elements[size_t(i)];
        const Element& b = m_elements[size_t(j)];
        const QRectF& ba = a.box;
        const QRectF& bb = b.box;
        if (ba.left() > bb.right() + m_tolerance || bb.left() > ba.right() + m_tolerance
            || ba.top() > bb.bottom() + m_tolerance || bb.top() > ba.bottom() + m_tolerance)
            return;
        if (a.curve.isLine && b.curve.isLine
            && (PathArrangementDetail::linesApart(a.curve, b.curve, m_tolerance)
                || PathArrangementDetail::linesApart(b.curve, a.curve, m_tolerance)))
            return;
        if ((a.next == j && meetOnlyAtJoint(a.curve, b.curve))
            || (b.next == i && meetOnlyAtJoint(b.curve, a.curve)))
            return;
        const SegmentIntersections found = intersect(a.curve, b.curve, m_tolerance);
        for (const SegmentCrossing& x : found.crossings)
            cutBoth(i, x.t1, j, x.t2);
        for (const SegmentOverlap& o : found.overlaps) {
            cutBoth(i, o.t1Start, j, o.t2Start);
            cutBoth(i, o.t1End, j, o.t2End);
        }
    });
    for (int i = 0; i < int(m_elements.size()); ++i) {
        double s, t;
        if (selfIntersection(m_elements[size_t(i)].curve, &s, &t))
            cutBoth(i, s, i, t);
    }
}

void PathArrangement::mergeNearbyVertices()
{
    // Places within the snap distance are one, whichever outlines they were found on: copies of
    // an outline cross themselves at places no intersection of the two relates. Places are sorted
    // by the snap-sized cell they lie in, column by column, and each is compared with the later
    // places of its own column (from its cell up one) and with those of the next column (from one
    // cell down to one up): every pair of neighbouring cells once. Both runs only move forward.
    auto key = [](qint64 x, qint64 y) {
        return (quint64(quint32(x) ^ 0x80000000u) << 32) | (quint32(y) ^ 0x80000000u);
    };
    auto cellOf = [&](const QPointF& p) {
        return std::pair{qint64(std::floor(p.x() / m_snap)), qint64(std::floor(p.y() / m_snap))};
    };
    std::vector<std::pair<quint64, int>> byCell;
    byCell.reserve(m_vertexPoint.size());
    for (int v = 0; v < int(m_vertexPoint.size()); ++v) {
        const auto [cx, cy] = cellOf(m_vertexPoint[size_t(v)]);
        byCell.emplace_back(key(cx, cy), v);
    }
    std::sort(byCell.begin(), byCell.end());
    auto compare = [&](size_t from, quint64 last, int v) {
        const QPointF& p = m_vertexPoint[size_t(v)];
        for (size_t k = from; k < byCell.size() && byCell[k].first <= last; ++k)
            if (PathArrangementDetail::norm(m_vertexPoint[size_t(byCell[k].second)] - p) <= m_snap)
                merge(byCell[k].second, v);
    };
    size_t nextColumn = 0;
    for (size_t k = 0; k < byCell.size(); ++k) {
        const int v = byCell[k].second;
        const auto [cx, cy] = cellOf(m_vertexPoint[size_t(v)]);
        compare(k + 1, key(cx, cy + 1), v);
        const quint64 from = key(cx + 1, cy - 1);
        while (nextColumn < byCell.size() && byCell[nextColumn].first < from)
            ++nextColumn;
        compare(nextColumn, key(cx + 1, cy + 1), v);
    }
}

void PathArrangement::cutIntoPieces()
{
    for (int i = 0; i < int(m_elements.size()); ++i) {
        const Element& e = m_elements[size_t(i)];
        std::vector<Cut>& cuts = m_cuts[size_t(i)];
        cuts.push_back({0.0, e.startVertex});
        cuts.push_back({1.0, m_elements[size_t(e.next)].startVertex});
        std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& x, const Cut& y) { return x.t < y.t; });
        Cut previous = cuts.front();
        QPointF previousPoint = e.curve.pointAt(previous.t);
        for (size_t k = 1; k < cuts.size(); ++k) {
            const Cut& cut = cuts[k];
            const QPointF point = e.curve.pointAt(cut.t);
            if (PathArrangementDetail::norm(point - previousPoint) <= m_snap) {
                const QRectF box = e.curve.restricted(previous.t, cut.t).controlBounds();
                if (std::max(box.width(), box.height()) <= 2 * m_snap) {
                    // The stretch between is negligible: the next piece starts at the earlier
                    // place, and the last one ends at the element's end, where the next begins.
                    merge(previous.vertex, cut.vertex);
                    if (cut.t == 1.0 && !m_pieces.empty() && m_pieces.back().element == i
                        && m_pieces.back().t1 == previous.t)
                        m_pieces.back().t1 = 1.0;
                    continue;
                }
            }
            m_pieces.push_back({i, previous.t, cut.t, previous.vertex, cut.vertex});
            previous = cut;
            previousPoint = point;
        }
        cuts = {};
    }
    for (Piece& p : m_pieces) {
        p.from = find(p.from);
        p.to = find(p.to);
    }
}

void PathArrangement::dropCoincidentPieces()
{
    using namespace PathArrangementDetail;
    // Pieces between the same two places that run within the merge distance of each other all
    // along are one stretch of outline: the first stands for all, and its windings count every
    // copy. A spike narrower than that distance beyond a place where something crosses it is such
    // a pair: its two sides then cancel, and the sliver between them is no part of any result.
    const double within = kCopyDistanceFactor * m_snap;
    std::unordered_map<quint64, std::vector<size_t>> byEnds;
    std::vector<QPointF> middles(m_pieces.size());
    std::vector<qsizetype> standIn(m_pieces.size(), -1); // the kept piece a dropped one copies
    for (size_t k = 0; k < m_pieces.size(); ++k) {
        const Piece& p = m_pieces[k];
        middles[k] = m_elements[size_t(p.element)].curve.pointAt(0.5 * (p.t0 + p.t1));
        const quint64 key = (quint64(quint32(std::min(p.from, p.to))) << 32) | quint32(std::max(p.from, p.to));
        std::vector<size_t>& same = byEnds[key];
        for (size_t other : same)
            if (norm(middles[other] - middles[k]) <= within && runsAlong(p, m_pieces[other], within)
                && runsAlong(m_pieces[other], p, within)) {
                standIn[k] = qsizetype(other);
                break;
            }
        if (standIn[k] < 0)
            same.push_back(k);
    }
    std::vector<Piece> kept;
    std::vector<int> keptIndex(m_pieces.size(), -1);
    kept.reserve(m_pieces.size());
    for (size_t k = 0; k < m_pieces.size(); ++k)
        if (standIn[k] < 0) {
            keptIndex[k] = int(kept.size());
            kept.push_back(m_pieces[k]);
        }
    // Copies grouped by the piece standing for them (a counting sort).
    for (size_t k = 0; k < m_pieces.size(); ++k)
        if (standIn[k] >= 0)
            ++kept[size_t(keptIndex[size_t(standIn[k])])].copyCount;
    int total = 0;
    for (Piece& p : kept) {
        p.firstCopy = total;
        total += p.copyCount;
        p.copyCount = 0;
    }
    m_copies.assign(size_t(total), Copy{});
    for (size_t k = 0; k < m_pieces.size(); ++k) {
        if (standIn[k] < 0)
            continue;
        const Piece& copy = m_pieces[k];
        Piece& original = kept[size_t(keptIndex[size_t(standIn[k])])];
        bool reversed = copy.from != original.from;
        if (copy.from == copy.to) { // a loop between one place: its direction decides
            const QPointF a = m_elements[size_t(copy.element)].curve.derivativeAt(0.5 * (copy.t0 + copy.t1));
            const QPointF b = m_elements[size_t(original.element)].curve.derivativeAt(0.5 * (original.t0 + original.t1));
            reversed = dot(a, b) < 0;
        }
        m_copies[size_t(original.firstCopy + original.copyCount++)] =
            Copy{copy.element, copy.t0, copy.t1, m_elements[size_t(copy.element)].operand, reversed};
    }
    m_pieces = std::move(kept);
}

bool PathArrangement::runsAlong(const Piece& piece, const Piece& other, double distance) const
{
    using namespace PathArrangementDetail;
    const BezierSegment along = m_elements[size_t(other.element)].curve.restricted(other.t0, other.t1);
    const BezierSegment& curve = m_elements[size_t(piece.element)].curve;
    for (int k = 1; k < kCopySamples; ++k) {
        double gap = 0.0;
        BezierSegmentIntersection::nearestParameter(
            along, curve.pointAt(piece.t0 + (piece.t1 - piece.t0) * k / kCopySamples), &gap);
        if (gap > distance)
            return false;
    }
    return true;
}

void PathArrangement::windingsBeside(const Piece& piece, std::vector<int>& left, std::vector<int>& right)
{
    using namespace PathArrangementDetail;
    const BezierSegment& curve = m_elements[size_t(piece.element)].curve;
    const double tm = 0.5 * (piece.t0 + piece.t1);
    const QPointF p = curve.pointAt(tm);
    QPointF d = curve.derivativeAt(tm);
    if (norm(d) <= 0)
        d = curve.pointAt(piece.t1) - curve.pointAt(piece.t0);
    // In the ray's frame (u along the ray's line, v across it): u = x, v = y for a horizontal ray,
    // u = y, v = -x for a vertical one, a rotation, so windings keep their sign.
    struct Choice {
        BoundsGrid::Ray ray;
        bool vertical, plus;
        qsizetype cost;
    };
    Choice choices[4];
    int choiceCount = 0;
    const double length = norm(d);
    if (std::abs(d.y()) >= kRaySteepness * length)
        for (auto [ray, plus] : {std::pair{BoundsGrid::Ray::PlusX, true}, std::pair{BoundsGrid::Ray::MinusX, false}})
            choices[choiceCount++] = {ray, false, plus, m_grid->rayCost(p, ray)};
    if (std::abs(d.x()) >= kRaySteepness * length)
        for (auto [ray, plus] : {std::pair{BoundsGrid::Ray::PlusY, true}, std::pair{BoundsGrid::Ray::MinusY, false}})
            choices[choiceCount++] = {ray, true, plus, m_grid->rayCost(p, ray)};
    const Choice choice = *std::min_element(choices, choices + choiceCount,
                                            [](const Choice& x, const Choice& y) { return x.cost < y.cost; });
    auto frame = [&](const QPointF& q) { return choice.vertical ? QPointF(q.y(), -q.x()) : q; };
    const QPointF pf = frame(p);
    const double pu = pf.x(), v0 = pf.y();
    std::vector<int>& beyond = m_rayBeyond;
    std::vector<int>& at = m_rayAt;
    beyond.assign(size_t(m_operandCount), 0);
    at.assign(size_t(m_operandCount), 0);
    // The piece and its copies are one outline at the piece: they change the windings across it
    // by their directions, wherever the ray meets them, and count on neither side. Everything
    // else counts on the side where the ray meets it.
    const auto copies = m_copies.begin() + piece.firstCopy, copiesEnd = copies + piece.copyCount;
    const int pieceSign = frame(d).y() > 0 ? 1 : -1; // its crossing's sign in the ray's frame
    at[size_t(m_elements[size_t(piece.element)].operand)] += pieceSign;
    for (auto c = copies; c != copiesEnd; ++c)
        at[size_t(c->operand)] += c->reversed ? -pieceSign : pieceSign;
    // The piece meets the ray at its middle, on the stretch of its element that holds tm; a copy
    // where the ray passes through the band of copies round the piece, at the crossing nearest
    // the piece. It may bend back across the ray elsewhere, even within the band (the far side of
    // a loop smaller than the band), and is counted there like anything else.
    const double copyReach = kCopyDistanceFactor * m_snap / kRaySteepness;
    std::vector<CopyCrossing>& copyCrossings = m_rayCopyCrossings;
    copyCrossings.clear();
    auto isCopy = [&](int element, double t, double u, int sign) {
        if (std::abs(u - pu) > copyReach)
            return false;
        const auto c = std::find_if(copies, copiesEnd, [&](const Copy& copy) {
            return element == copy.element && copy.t0 <= t && t <= copy.t1;
        });
        if (c == copiesEnd)
            return false;
        copyCrossings.push_back({int(c - copies), u, m_elements[size_t(element)].operand, sign});
        return true;
    };
    m_grid->itemsOnRay(p, choice.ray, m_rayItems);
    for (int item : m_rayItems) {
        const Element& e = m_elements[size_t(item)];
        const bool mayHoldMember = item == piece.element
            || std::any_of(copies, copiesEnd, [&](const Copy& c) { return c.element == item; });
        for (int m = e.firstMonotone; m < e.firstMonotone + e.monotoneCount; ++m) {
            const Monotone& mono = m_monotone[size_t(m)];
            const QPointF a = frame(mono.a), b = frame(mono.b);
            // Half-open in v, so that a place where two stretches join counts once.
            if (!((a.y() <= v0 && v0 < b.y()) || (b.y() <= v0 && v0 < a.y())))
                continue;
            if (item == piece.element && mono.t0 <= tm && tm <= mono.t1)
                continue; // the piece itself, met at its middle
            const int sign = b.y() > a.y() ? 1 : -1;
            double u;
            if (!mayHoldMember && std::min(a.x(), b.x()) > pu)
                u = std::min(a.x(), b.x());
            else if (!mayHoldMember && std::max(a.x(), b.x()) < pu)
                u = std::max(a.x(), b.x());
            else {
                double t;
                if (e.curve.isLine) {
                    t = mono.t0 + (mono.t1 - mono.t0) * (v0 - a.y()) / (b.y() - a.y());
                } else {
                    double lo = mono.t0, hi = mono.t1;
                    const bool rising = b.y() > a.y();
                    for (int k = 0; k < kLevelBisections && hi - lo > 0; ++k) {
                        const double mid = 0.5 * (lo + hi);
                        if ((frame(e.curve.pointAt(mid)).y() < v0) == rising)
                            lo = mid;
                        else
                            hi = mid;
                    }
                    t = 0.5 * (lo + hi);
                }
                u = e.curve.isLine ? a.x() + (b.x() - a.x()) * (v0 - a.y()) / (b.y() - a.y())
                                   : frame(e.curve.pointAt(t)).x();
                if (mayHoldMember && isCopy(item, t, u, sign))
                    continue;
            }
            if (choice.plus ? u > pu : u < pu)
                beyond[size_t(e.operand)] += sign;
        }
    }
    // Of several crossings of one copy within the band, only the nearest is the copy beside the
    // piece.
    std::sort(copyCrossings.begin(), copyCrossings.end(), [&](const CopyCrossing& x, const CopyCrossing& y) {
        return x.copy != y.copy ? x.copy < y.copy : std::abs(x.u - pu) < std::abs(y.u - pu);
    });
    for (size_t k = 1; k < copyCrossings.size(); ++k) {
        const CopyCrossing& c = copyCrossings[k];
        if (c.copy == copyCrossings[k - 1].copy && (choice.plus ? c.u > pu : c.u < pu))
            beyond[size_t(c.operand)] += c.sign;
    }
    // Winding on the ray's side, then across the piece and its copies.
    const bool plusIsRight = pieceSign > 0;
    for (int k = 0; k < m_operandCount; ++k) {
        const int plusSide = choice.plus ? beyond[size_t(k)] : -beyond[size_t(k)] - at[size_t(k)];
        const int minusSide = plusSide + at[size_t(k)];
        right[size_t(k)] = plusIsRight ? plusSide : minusSide;
        left[size_t(k)] = plusIsRight ? minusSide : plusSide;
    }
}

bool PathArrangement::windingsCarryOver(const Piece& before, const Piece& after,
                                        const std::vector<int>& incidenceStart,
                                        const std::vector<int>& incidence, int* operand, int* change) const
{
    using namespace PathArrangementDetail;
    *operand = -1;
    *change = 0;
    const int v = before.to;
    // Copies dropped from the arrangement would change windings unseen.
    if (after.from != v || before.copyCount > 0 || after.copyCount > 0)
        return false;
    const bool sameElement = before.element == after.element && before.t1 == after.t0;
    const bool joint = after.element == m_elements[size_t(before.element)].next && before.t1 == 1.0 && after.t0 == 0.0;
    if (!sameElement && !joint)
        return false;
    const int degree = incidenceStart[size_t(v) + 1] - incidenceStart[size_t(v)];
    if (degree == 2)
        return true; // nothing else passes: each side runs on into the next piece
    if (degree != 4 || !sameElement)
        return false;
    // One other outline crossing cleanly: the windings of its operand change by one on both sides.
    const Piece* arriving = nullptr;
    const Piece* leaving = nullptr;
    for (int k = incidenceStart[size_t(v)]; k < incidenceStart[size_t(v) + 1]; ++k) {
        const Piece& p = m_pieces[size_t(incidence[size_t(k)] / 2)];
        if (&p == &before || &p == &after)
            continue;
        (incidence[size_t(k)] % 2 ? arriving : leaving) = &p;
    }
    if (!arriving || !leaving || arriving == leaving || arriving->element != leaving->element
        || arriving->t1 != leaving->t0 || arriving->copyCount > 0 || leaving->copyCount > 0)
        return false;
    const QPointF along = m_elements[size_t(before.element)].curve.derivativeAt(before.t1);
    const QPointF across = m_elements[size_t(arriving->element)].curve.derivativeAt(arriving->t1);
    const double sine = cross(along, across) / (norm(along) * norm(across));
    if (!(std::abs(sine) >= kCleanCrossing))
        return false;
    // Crossing an outline from its left to its right lowers its winding by one.
    *operand = m_elements[size_t(arriving->element)].operand;
    *change = sine > 0 ? -1 : 1;
    return true;
}

QList<BezierPath> PathArrangement::outlines(const Membership& inside)
{
    using namespace PathArrangementDetail;
    // The pieces meeting at each place: 2 k + 1 where piece k ends there, 2 k where it starts.
    std::vector<int> incidenceStart(m_vertexPoint.size() + 1, 0), incidence(2 * m_pieces.size());
    for (const Piece& p : m_pieces) {
        ++incidenceStart[size_t(p.from) + 1];
        ++incidenceStart[size_t(p.to) + 1];
    }
    for (size_t v = 1; v < incidenceStart.size(); ++v)
        incidenceStart[v] += incidenceStart[v - 1];
    {
        std::vector<int> fill(incidenceStart.begin(), incidenceStart.end() - 1);
        for (size_t k = 0; k < m_pieces.size(); ++k) {
            incidence[size_t(fill[size_t(m_pieces[k].from)]++)] = int(2 * k);
            incidence[size_t(fill[size_t(m_pieces[k].to)]++)] = int(2 * k + 1);
        }
    }
    std::vector<Edge> edges;
    std::vector<int> left(size_t(m_operandCount), 0), right(size_t(m_operandCount), 0);
    for (size_t k = 0; k < m_pieces.size(); ++k) {
        const Piece& piece = m_pieces[k];
        // Windings pass from piece to piece along an outline through plain joints and clean
        // crossings; a ray decides them anywhere else.
        int operand, change;
        if (k > 0 && windingsCarryOver(m_pieces[k - 1], piece, incidenceStart, incidence, &operand, &change)) {
            if (operand >= 0) {
                left[size_t(operand)] += change;
                right[size_t(operand)] += change;
            }
        } else {
            windingsBeside(piece, left, right);
        }
        const bool inLeft = inside(left), inRight = inside(right);
        if (inLeft == inRight)
            continue;
        Edge edge;
        edge.element = piece.element;
        // The accepted side on the right.
        edge.t0 = inRight ? piece.t0 : piece.t1;
        edge.t1 = inRight ? piece.t1 : piece.t0;
        edge.from = inRight ? piece.from : piece.to;
        edge.to = inRight ? piece.to : piece.from;
        const BezierSegment stretch = m_elements[size_t(piece.element)].curve.restricted(edge.t0, edge.t1);
        edge.startDirection = leaving(stretch);
        edge.endDirection = arriving(stretch);
        edges.push_back(edge);
    }
    QList<BezierPath> result;
    traceEdges(edges, result);
    return result;
}

void PathArrangement::traceEdges(std::vector<Edge>& edges, QList<BezierPath>& result) const
{
    using namespace PathArrangementDetail;
    std::vector<int> order(edges.size());
    for (size_t k = 0; k < edges.size(); ++k)
        order[k] = int(k);
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return edges[size_t(x)].from < edges[size_t(y)].from; });
    // The edges leaving each vertex, as a range of order.
    std::unordered_map<int, std::pair<size_t, size_t>> leavingRange;
    for (size_t k = 0; k < order.size();) {
        size_t end = k;
        while (end < order.size() && edges[size_t(order[end])].from == edges[size_t(order[k])].from)
            ++end;
        leavingRange[edges[size_t(order[k])].from] = {k, end};
        k = end;
    }
    for (size_t first = 0; first < edges.size(); ++first) {
        if (edges[first].used)
            continue;
        std::vector<int> chain{int(first)};
        edges[first].used = true;
        const int start = edges[first].from;
        bool closed = true;
        while (edges[size_t(chain.back())].to != start) {
            const Edge& arrived = edges[size_t(chain.back())];
            const auto range = leavingRange.find(arrived.to);
            int best = -1;
            double bestAngle = 0.0;
            if (range != leavingRange.end())
                for (size_t k = range->second.first; k < range->second.second; ++k) {
                    const Edge& candidate = edges[size_t(order[k])];
                    if (candidate.used)
                        continue;
                    // Hug the accepted side: the first way out turning counter-clockwise from
                    // the way back.
                    const double angle = counterClockwiseAngle(-arrived.endDirection, candidate.startDirection);
                    if (best < 0 || angle < bestAngle) {
                        best = order[k];
                        bestAngle = angle;
                    }
                }
            if (best < 0) {
                closed = false;
                break;
            }
            edges[size_t(best)].used = true;
            chain.push_back(best);
        }
        if (!closed)
            qWarning("PathArrangement: an outline does not close; it is closed with a line");
        // Where places within the snap distance were made one, the outlines meeting there do not
        // quite meet: each stretch keeps its own ends, on its own curve, and a short line bridges
        // the gap. Moving a long edge's end onto another outline instead would tilt the edge,
        // and the area with it, by up to half its length times the gap.
        auto placed = [&](const QPointF& own, int vertex) {
            const QPointF& shared = m_vertexPoint[size_t(vertex)];
            return norm(own - shared) <= m_tolerance ? shared : own;
        };
        const Edge& head = edges[size_t(chain.front())];
        const QPointF startPoint = placed(m_elements[size_t(head.element)].curve.pointAt(head.t0), head.from);
        BezierPath outline;
        outline.moveToPoint(startPoint);
        QPointF current = startPoint;
        // Consecutive edges along one element in one direction are one stretch.
        for (size_t k = 0; k < chain.size();) {
            const Edge& first = edges[size_t(chain[k])];
            double t1 = first.t1;
            int to = first.to;
            size_t next = k + 1;
            for (; next < chain.size(); ++next) {
                const Edge& e = edges[size_t(chain[next])];
                if (e.element != first.element || e.t0 != t1 || (e.t1 > e.t0) != (first.t1 > first.t0))
                    break;
                t1 = e.t1;
                to = e.to;
            }
            const bool last = next == chain.size();
            const BezierSegment& curve = m_elements[size_t(first.element)].curve;
            const BezierSegment stretch = curve.isLine ? BezierSegment::line(curve.pointAt(first.t0), curve.pointAt(t1))
                                                       : curve.restricted(first.t0, t1);
            const QPointF from = placed(stretch.p[0], first.from);
            const QPointF end = placed(stretch.p[3], to);
            if (norm(from - current) > m_tolerance)
                outline.lineToPoint(from);
            if (curve.isLine) {
                if (!(last && closed && norm(end - startPoint) <= m_tolerance))
                    outline.lineToPoint(end);
            } else {
                outline.curveToPoint(end, stretch.p[1], stretch.p[2]);
            }
            current = end;
            k = next;
        }
        outline.closePath();
        result.append(outline);
    }
}
