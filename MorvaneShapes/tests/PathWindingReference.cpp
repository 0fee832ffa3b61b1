/*
 * Reduces paths to directed straight edges and answers winding, distance and area questions from
 * those edges. Flattening happens once, in the constructor, which also sums the curve error into a
 * single bound; the queries after that only read the stored operands. Areas come from a
 * bottom-to-top sweep: slabs between neighbouring edge ends are cut where edges cross, and every
 * resulting strip adds width times height. The sweep and the point query rely on flattened
 * outlines being closed, which is what makes their winding numbers agree.
 */
#include "PathWindingReference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PathWindingReferenceDetail {

QPointF cubicAt(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d, double t)
{
    const double m = 1 - t;
    return a * (m * m * m) + b * (3 * m * m * t) + c * (3 * m * t * t) + d * (t * t * t);
}

// Measures to the endless line through a and b, not to the stretch between them. The cross product
// is the area of a parallelogram on ab, so dividing by the length leaves its height: for a (0,0),
// b (4,0) and p (9,3) that is 12 / 4 = 3.
double distanceToLine(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double len = std::hypot(ab.x(), ab.y());
    // A chord whose ends coincide has no direction; the distance to that point stands in and
    // avoids a division by zero.
    if (len == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    return std::abs(ab.x() * (p.y() - a.y()) - ab.y() * (p.x() - a.x())) / len;
}

double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a, ap = p - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    // Clamping keeps the foot of the perpendicular on the segment. With a (0,0), b (4,0) and p
    // (9,3) the raw value is 36 / 16 = 2.25, so the nearest point becomes b.
    const double t = len2 > 0 ? std::clamp((ap.x() * ab.x() + ap.y() * ab.y()) / len2, 0.0, 1.0) : 0.0;
    const QPointF q = a + ab * t - p;
    return std::hypot(q.x(), q.y());
}

// The edge must not be horizontal, as its height is the divisor. winding's range tests and the
// skip in areas see to that.
double xAt(const std::pair<QPointF, QPointF>& e, double y)
{
    const QPointF& a = e.first;
    const QPointF& b = e.second;
    return a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y());
}

} // namespace PathWindingReferenceDetail

// Adds to *bound without resetting it, so one total can run over several paths; it must point to a
// valid number when the path has curves.
PathWindingReference::Operand PathWindingReference::flatten(const BezierPath& path, bool dropTiny, double* bound)
{
    using namespace PathWindingReferenceDetail;
    Operand operand;
    operand.evenOdd = path.windingRule() == NSEvenOddWindingRule;
    QPointF points[3], current, start;
    bool open = false;
    // Index of the current subpath's first edge, so that close can measure or drop exactly that
    // subpath.
    size_t subpathStart = 0;
    auto close = [&]() {
        if (open && current != start)
            operand.edges.emplace_back(current, start);
        // Outlines narrower than this in both directions take no part in path combinations.
        constexpr double kDegenerateLoopSize = 0.0001;
        QRectF box;
        for (size_t k = subpathStart; k < operand.edges.size(); ++k)
            box |= QRectF(operand.edges[k].first, operand.edges[k].second).normalized();
        // Both directions must be tiny: a sliver 0.00005 wide and 5 high stays. What the dropped
        // curves added to *bound remains in it.
        if (dropTiny && box.width() < kDegenerateLoopSize && box.height() < kDegenerateLoopSize)
            operand.edges.resize(subpathStart);
        subpathStart = operand.edges.size();
        // Drawing that goes on after a close-path without a move starts from the subpath's first
        // point.
        current = start;
        open = false;
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        switch (path.elementAtIndex(i, points)) {
        case NSMoveToBezierPathElement:
            // The previous subpath has to be closed before start is overwritten, or its closing
            // edge would lead to the wrong point.
            close();
            current = start = points[0];
            break;
        case NSLineToBezierPathElement:
            open = true;
            operand.edges.emplace_back(current, points[0]);
            current = points[0];
            break;
        case NSCurveToBezierPathElement: {
            open = true;
            const QPointF a = current;
            QPointF previous = a;
            for (int k = 1; k <= kPiecesPerCurve; ++k) {
                const double t0 = double(k - 1) / kPiecesPerCurve, t1 = double(k) / kPiecesPerCurve;
                const QPointF next = k == kPiecesPerCurve ? points[2] : cubicAt(a, points[0], points[1], points[2], t1);
                // The piece's control points (by blossoming) bound how far it strays from its chord.
                double away = 0.0;
                for (double s : {t0 + (t1 - t0) / 3, t0 + 2 * (t1 - t0) / 3, 0.5 * (t0 + t1)})
                    away = std::max(away, distanceToLine(cubicAt(a, points[0], points[1], points[2], s), previous, next));
                const QPointF chord = next - previous;
                // A cubic piece this short is close to a parabola: its lens is about 2/3 of chord
                // times sagitta; counting the whole rectangle leaves room for the rest.
                *bound += std::hypot(chord.x(), chord.y()) * away * 1.5;
                operand.edges.emplace_back(previous, next);
                previous = next;
            }
            current = points[2];
            break;
        }
        case NSClosePathBezierPathElement: close(); break;
        }
    }
    // The last subpath has no move after it to close it. After a close-path this second call finds
    // no new edges and changes nothing.
    close();
    return operand;
}

PathWindingReference::PathWindingReference(const QList<BezierPath>& operands, Role role)
{
    for (const BezierPath& path : operands)
        m_operands.push_back(flatten(path, role == Role::Operands, &m_bound));
}

// Follows a ray from p towards larger x and counts the edges it meets, plus one for rising y and
// minus one for falling. In the square (0,0), (10,0), (10,10), (0,10) the point (5,5) meets only
// the rising edge at x = 10, giving 1.
int PathWindingReference::winding(int operand, const QPointF& p) const
{
    int w = 0;
    for (const auto& [a, b] : m_operands[size_t(operand)].edges) {
        // The lower end belongs to an edge and the upper end does not, so a ray through a vertex
        // joining two rising edges counts it once. Horizontal edges match neither branch.
        if (a.y() <= p.y() && p.y() < b.y()) {
            if (PathWindingReferenceDetail::xAt({a, b}, p.y()) > p.x())
                ++w;
        } else if (b.y() <= p.y() && p.y() < a.y()) {
            if (PathWindingReferenceDetail::xAt({a, b}, p.y()) > p.x())
                --w;
        }
    }
    return w;
}

bool PathWindingReference::contains(int operand, const QPointF& point) const
{
    const int w = winding(operand, point);
    // A winding of 2 is inside under the non-zero rule and outside under even-odd; the bit test
    // also works for negative counts.
    return m_operands[size_t(operand)].evenOdd ? (w & 1) != 0 : w != 0;
}

double PathWindingReference::distanceToOutlines(const QPointF& point) const
{
    // Stays infinite when no operand has an edge.
    double best = std::numeric_limits<double>::infinity();
    for (const Operand& o : m_operands)
        for (const auto& [a, b] : o.edges)
            best = std::min(best, PathWindingReferenceDetail::distanceToSegment(point, a, b));
    return best;
}

double PathWindingReference::area(const Combination& combine) const
{
    return areas({combine}).front();
}

// Returns one total per combination, in the given order. For squares spanning x 0 to 10 and 5 to
// 15 over the same height of 10, the crossings are 0, 5, 10, 15: the intersection gets width 5 and
// area 50, the union width 15 and area 150.
std::vector<double> PathWindingReference::areas(const std::vector<Combination>& combinations) const
{
    using namespace PathWindingReferenceDetail;
    struct Edge {
        std::pair<QPointF, QPointF> line; // lower end first
        int operand;
        int sign; // +1 where the outline runs up
    };
    std::vector<Edge> edges;
    std::vector<double> levels;
    for (int k = 0; k < int(m_operands.size()); ++k)
        for (const auto& [a, b] : m_operands[size_t(k)].edges) {
            // Horizontal edges bound no width at a strip's middle and would make xAt divide by
            // zero.
            if (a.y() == b.y())
                continue;
            edges.push_back(a.y() < b.y() ? Edge{{a, b}, k, 1} : Edge{{b, a}, k, -1});
            levels.push_back(a.y());
            levels.push_back(b.y());
        }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    // Ordering by lower end lets nextEdge move forward only, so an edge enters the sweep once.
    std::sort(edges.begin(), edges.end(),
              [](const Edge& x, const Edge& y) { return x.line.first.y() < y.line.first.y(); });
    // Points into edges, which must not grow or be reordered from here on.
    std::vector<const Edge*> active;
    size_t nextEdge = 0;
    std::vector<double> totals(combinations.size(), 0.0);
    const size_t operands = m_operands.size();
    // Scratch space reused from strip to strip.
    std::vector<std::pair<double, const Edge*>> xs;
    std::vector<int> w(operands, 0);
    std::vector<bool> in(operands, false);
    std::vector<double> cuts;
    std::vector<std::pair<double, double>> ends;
    std::vector<size_t> order;
    std::vector<double> widths(combinations.size());
    auto addStrip = [&](double y0, double y1) {
        // Inside a strip without crossings each region's width is linear in y: its middle is exact.
        const double ym = 0.5 * (y0 + y1);
        xs.clear();
        for (const Edge* e : active)
            xs.emplace_back(xAt(e->line, ym), e);
        std::sort(xs.begin(), xs.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        std::fill(w.begin(), w.end(), 0);
        std::fill(widths.begin(), widths.end(), 0.0);
        // Only gaps between neighbouring edges are tested. A combination that accepts points
        // outside every operand therefore gains nothing beyond the outermost edges of a strip.
        for (size_t k = 0; k + 1 < xs.size(); ++k) {
            // winding counts edges to the right, this loop passes those to the left. On a closed
            // outline the signs at one height sum to zero, so subtracting gives the same number:
            // the falling left side of a square yields +1.
            w[size_t(xs[k].second->operand)] -= xs[k].second->sign;
            for (size_t o = 0; o < operands; ++o)
                in[o] = m_operands[o].evenOdd ? (w[o] & 1) != 0 : w[o] != 0;
            for (size_t c = 0; c < combinations.size(); ++c)
                if (combinations[c](in))
                    widths[c] += xs[k + 1].first - xs[k].first;
        }
        for (size_t c = 0; c < combinations.size(); ++c)
            totals[c] += widths[c] * (y1 - y0);
    };
    for (size_t l = 0; l + 1 < levels.size(); ++l) {
        const double ya = levels[l], yb = levels[l + 1];
        // Since every edge end is a level, the edges left after this removal and the additions
        // below span the whole slab, and xAt stays within their ends at both ya and yb.
        std::erase_if(active, [&](const Edge* e) { return e->line.second.y() <= ya; });
        while (nextEdge < edges.size() && edges[nextEdge].line.first.y() <= ya)
            active.push_back(&edges[nextEdge++]);
        // Where two edges swap places within the slab, it is cut there.
        cuts.assign({ya, yb});
        ends.clear();
        for (const Edge* e : active)
            ends.emplace_back(xAt(e->line, ya), xAt(e->line, yb));
        order.resize(active.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            return ends[x].first != ends[y].first ? ends[x].first < ends[y].first : ends[x].second < ends[y].second;
        });
        // If the order along the bottom also holds along the top, no pair crosses and the
        // quadratic search below is skipped.
        bool sorted = true;
        for (size_t k = 1; k < order.size() && sorted; ++k)
            sorted = ends[order[k - 1]].second <= ends[order[k]].second;
        if (!sorted)
            for (size_t i = 0; i < active.size(); ++i)
                for (size_t j = i + 1; j < active.size(); ++j) {
                    const double d0 = ends[i].first - ends[j].first, d1 = ends[i].second - ends[j].second;
                    // Strict signs leave out edges that merely meet on the slab's border, and keep
                    // d0 - d1 from being zero. With d0 = -2 and d1 = 6 the cut lies at 2 / 8, a
                    // quarter of the way up.
                    if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0))
                        cuts.push_back(ya + (yb - ya) * d0 / (d0 - d1));
                }
        std::sort(cuts.begin(), cuts.end());
        for (size_t k = 0; k + 1 < cuts.size(); ++k)
            if (cuts[k + 1] > cuts[k])
                addStrip(cuts[k], cuts[k + 1]);
    }
    return totals;
}

// A move opens a subpath even if nothing is drawn after it, so a lone move gives false, as does a
// line following a close-path. An empty path gives true.
bool PathWindingReference::allSubpathsClosed(const BezierPath& path)
{
    bool open = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const NSBezierPathElement kind = path.elementAtIndex(i);
        if (kind == NSMoveToBezierPathElement && open)
            return false;
        open = kind == NSMoveToBezierPathElement ? true : kind != NSClosePathBezierPathElement;
    }
    return !open;
}
