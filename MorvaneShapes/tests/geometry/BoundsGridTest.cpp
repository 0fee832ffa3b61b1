// The grid's pairs must include every two segments that come near each other, however many long
// segments cross the same cells: dense fans, lines along the cell borders, crossings at grazing
// angles and shared ends.
#include "geometry/BoundsGrid.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <set>
#include <vector>

namespace BoundsGridTestSupport {

using Random = std::mt19937;
using Segments = std::vector<std::pair<QPointF, QPointF>>;

double uniform(Random& random, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }

double cross(const QPointF& a, const QPointF& b) { return a.x() * b.y() - a.y() * b.x(); }

// Clamping t to 0..1 keeps the nearest point on the segment. For p (13, 4) and the segment (0, 0)
// to (10, 0), t is 130 / 100, clamped to 1, and the distance is hypot(3, 4) = 5. A segment of no
// length takes t = 0 and measures to a, without dividing by zero.
double pointToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0) : 0.0;
    const QPointF q = a + t * d - p;
    return std::hypot(q.x(), q.y());
}

double segmentDistance(const std::pair<QPointF, QPointF>& s, const std::pair<QPointF, QPointF>& t)
{
    const auto& [a, b] = s;
    const auto& [c, d] = t;
    // Strictly opposite signs in both pairs mean that each segment's ends lie on either side of
    // the other's line: a true crossing. A touch or an overlap gives a zero and is left to the end
    // distances.
    const double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
    const double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return 0.0;
    // Segments that do not cross come closest at an end of one of them, so four distances are
    // enough.
    return std::min({pointToSegment(a, c, d), pointToSegment(b, c, d), pointToSegment(c, a, b),
                     pointToSegment(d, a, b)});
}

// Whether the grid must pair the two: they come within near of each other at an angle whose sine
// is a thousandth or more, or one runs along the other within near.
bool segmentsMeet(const std::pair<QPointF, QPointF>& s, const std::pair<QPointF, QPointF>& t, double near)
{
    if (segmentDistance(s, t) > near)
        return false;
    const QPointF u = s.second - s.first, v = t.second - t.first;
    // A segment of no length makes this 0 / 0, a NaN that fails the comparison below; along() then
    // accepts it, since both sides are zero.
    const double sine = std::abs(cross(u, v)) / (std::hypot(u.x(), u.y()) * std::hypot(v.x(), v.y()));
    // The cross product is length times the distance from the line, so near is scaled rather than
    // the product divided. It is asked both ways because a short segment can hug a long one's line
    // while the long one's ends stray far from the short one's.
    auto along = [&](const std::pair<QPointF, QPointF>& x, const std::pair<QPointF, QPointF>& line) {
        const QPointF d = line.second - line.first;
        const double length = std::hypot(d.x(), d.y());
        return std::abs(cross(d, x.first - line.first)) <= near * length
            && std::abs(cross(d, x.second - line.first)) <= near * length;
    };
    return sine >= 1e-3 || along(s, t) || along(t, s);
}

// Spikes round a centre, each from an inner to an outer radius and back, as a dense star.
void addStar(Segments& segments, QPointF centre, int points, double inner, double outer)
{
    // Even k lies on the outer radius and odd k on the inner, so points must be even for the star
    // to close.
    auto at = [&](int k) {
        const double a = 2 * std::numbers::pi * k / points, r = k % 2 ? inner : outer;
        return centre + r * QPointF(std::cos(a), std::sin(a));
    };
    for (int k = 0; k < points; ++k)
        segments.emplace_back(at(k), at(k + 1));
}

struct Case {
    const char* name;
    std::function<void(Random&, Segments&)> make;
};

const Case kCases[] = {
    {"dense star and random chords",
     [](Random& random, Segments& s) {
         addStar(s, {50, 50}, 400, 20, 45);
         for (int k = 0; k < 60; ++k)
             s.emplace_back(QPointF(uniform(random, 0, 100), uniform(random, 0, 100)),
                            QPointF(uniform(random, 0, 100), uniform(random, 0, 100)));
     }},
    {"lines along the cell borders",
     [](Random& random, Segments& s) {
         // Bounds 0..100 with 100 items give cells 10 wide: these lie on their borders.
         for (int k = 0; k <= 10; ++k) {
             s.emplace_back(QPointF(k * 10.0, 0), QPointF(k * 10.0, 100));
             s.emplace_back(QPointF(0, k * 10.0), QPointF(100, k * 10.0));
         }
         // With the 22 lines above these make 100 items. Their ends are multiples of 10, and x = y
         // = 50 gives a segment of no length.
         for (int k = 0; k < 78; ++k) {
             const double x = 10.0 * int(uniform(random, 0, 11)), y = 10.0 * int(uniform(random, 0, 11));
             s.emplace_back(QPointF(x, y), QPointF(100 - y, x));
         }
     }},
    {"near-parallel lines crossing at grazing angles",
     [](Random& random, Segments& s) {
         for (int k = 0; k < 100; ++k) {
             // The tilt moves y by at most 1e-5 over the width, so sines stay far below 1e-3 and
             // only along() can require these pairs.
             const double y = uniform(random, 0, 100), tilt = uniform(random, -1e-7, 1e-7);
             s.emplace_back(QPointF(0, y), QPointF(100, y + 100 * tilt));
         }
     }},
    {"fans sharing their ends",
     [](Random& random, Segments& s) {
         for (int fan = 0; fan < 5; ++fan) {
             const QPointF hub(uniform(random, 0, 100), uniform(random, 0, 100));
             for (int k = 0; k < 30; ++k)
                 s.emplace_back(hub, QPointF(uniform(random, 0, 100), uniform(random, 0, 100)));
         }
     }},
};

} // namespace BoundsGridTestSupport

// Checks the grid against a brute-force search. Extra pairs are accepted; a missing, repeated or
// misordered one fails.
TEST(BoundsGrid, PairsIncludeEverySegmentsThatComeNearEachOther)
{
    using namespace BoundsGridTestSupport;
    Random random(20261213);
    const int rounds = TestSupport::randomCaseCount(8);
    for (const Case& c : kCases) {
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
            Segments segments;
            c.make(random, segments);
            QRectF bounds;
            // A segment may run left or up, which gives a negative size until normalized.
            for (const auto& [a, b] : segments)
                bounds = bounds.united(QRectF(a, b).normalized());
            // Pairs are demanded only within 1e-6, a thousandth of the margin given to the grid.
            const double margin = 1e-3, near = margin / 1000;
            BoundsGrid grid(bounds.adjusted(-margin, -margin, margin, margin), qsizetype(segments.size()));
            for (int i = 0; i < int(segments.size()); ++i)
                grid.insertSegment(i, segments[size_t(i)].first, segments[size_t(i)].second, margin);
            grid.finish(int(segments.size()));
            std::set<std::pair<int, int>> reported;
            grid.forEachPair([&](int i, int j) {
                EXPECT_LT(i, j);
                EXPECT_TRUE(reported.insert({i, j}).second) << "pair " << i << ", " << j << " twice";
            });
            int missing = 0;
            // The count comes last in the condition, so it rises only for missing pairs, and at
            // most five are printed each round.
            for (int i = 0; i < int(segments.size()); ++i)
                for (int j = i + 1; j < int(segments.size()); ++j)
                    if (segmentsMeet(segments[size_t(i)], segments[size_t(j)], near) && !reported.count({i, j})
                        && ++missing <= 5)
                        ADD_FAILURE() << "segments " << i << " and " << j << " meet but were not paired";
        }
    }
}
