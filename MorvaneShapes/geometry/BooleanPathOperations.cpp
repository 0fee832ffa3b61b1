#include "geometry/BooleanPathOperations.h"

#include "AppKit/BezierPath.h"
#include "KytoAppKit/BezierPathIntersections.h"
#include "KytoBase/KBAssert.h"
#include "geometry/PartialPaths.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace BooleanPathOperationsDetail {

// Stretches shorter than this (in element parameter) between two places are negligible.
constexpr double kShortStretch = 0.00001;
// Loops narrower than this (points) in both width and height vanish from every combination.
constexpr double kDegenerateLoopSize = 0.0001;
// The first drawing element of a loop (element 0 is its move-to).
constexpr int kFirstDrawingElement = 1;
// Points per element a containment check of one loop in another samples.
constexpr int kContainmentSamples = 4;
// Room the chunk table starts with.
constexpr size_t kInitialChunkCapacity = 128;

using Traceability = int (*)(int, const quint8*, const ComponentContext*);

bool shortSegment(const KABezierPathPosition& a, const KABezierPathPosition& b, int first, int last,
                  bool wrap)
{
    if (wrap)
        return a.segment == last && a.parameter >= 1 - kShortStretch && b.segment == first
            && b.parameter < kShortStretch;
    if (a.segment == b.segment) {
        const double d = b.parameter - a.parameter;
        return d >= 0 && d <= kShortStretch;
    }
    return b.segment == a.segment + 1 && b.parameter + (1 - a.parameter) < kShortStretch;
}

bool positionBefore(const KABezierPathPosition& a, const KABezierPathPosition& b)
{
    return a.segment != b.segment ? a.segment < b.segment : a.parameter < b.parameter;
}

// The subpaths of a path, each starting with a move-to and closed: a filled area closes its open
// subpaths implicitly, and the loop walks need the closing element.
QList<BezierPath> closedSubpaths(const BezierPath& path)
{
    QList<BezierPath> subpaths;
    BezierPath current;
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
    finish();
    return subpaths;
}

// Whether every sampled point of path lies inside container.
bool loopContainsPath(const BezierPath& container, const BezierPath& path)
{
    for (int e = 1; e < path.elementCount(); ++e)
        for (int k = 0; k < kContainmentSamples; ++k)
            if (!container.containsPoint(
                    path.getPointForPosition(KABezierPathPosition{e, double(k) / kContainmentSamples})))
                return false;
    return path.elementCount() > 1;
}

bool isSignificant(const KABezierPathIntersection& x)
{
    return x.receiver.firstAspect != x.receiver.secondAspect
        || x.argument.firstAspect != x.argument.secondAspect
        || (x.receiver.parameterDistance != 0 && x.argument.parameterDistance != 0);
}

// The intersections of one pair of loops i > j (receiver i, argument j) and their place in the
// global numbering.
struct PairEntry {
    int receiver = 0, argument = 0;
    int firstGlobal = 0;
    QList<KABezierPathIntersection> intersections;
};

struct CrossingRecord {
    KABezierPathPosition position;
    int other = 0;
    quint8 state = 4;
    int identifier = 0;
    int aspect = 0;
    bool significant = false;
    bool isEnd = false;
    bool opposite = false;
};

struct Chunk {
    int start = 0, end = 0;
    int startRepresentative = 0;
    int loop = 0;
    int direction = 1; // 1 forwards, 2 backwards
    bool wraps = false;
    std::vector<quint8> codes;
};

class LoopCombiner {
public:
    LoopCombiner(const QList<BezierPath>& loops, Traceability function,
                 const QList<ComponentContext>& context, const QString& operationName)
        : m_loops(loops), m_function(function), m_context(context), m_name(operationName)
    {
    }

    QList<BezierPath> run();

private:
    static int pairIndex(int i, int j) { return j + i * (i - 1) / 2; }
    int find(int id)
    {
        int root = id;
        while (m_parent[size_t(root)] != root)
            root = m_parent[size_t(root)];
        while (m_parent[size_t(id)] != root) {
            const int next = m_parent[size_t(id)];
            m_parent[size_t(id)] = root;
            id = next;
        }
        return root;
    }
    void merge(int a, int b) { m_parent[size_t(find(a))] = find(b); }
    KABezierPathPosition positionOf(int identifier, int loop) const;
    int classify(const std::vector<quint8>& codes) const
    {
        return m_function(int(m_loops.size()), codes.data(), m_context.data());
    }
    void gatherRecords(int q, std::vector<CrossingRecord>& all, std::vector<quint8>& codes);
    void decideStates(int q, std::vector<CrossingRecord>& records);
    quint8 sampleState(int q, const std::vector<CrossingRecord>& records, size_t k) const;
    void removeEquivalentChunks(const Chunk& removed);

    const QList<BezierPath>& m_loops;
    Traceability m_function;
    const QList<ComponentContext>& m_context;
    QString m_name;
    std::vector<PairEntry> m_pairs;
    std::vector<int> m_parent;
    std::vector<Chunk> m_chunks;
};

KABezierPathPosition LoopCombiner::positionOf(int identifier, int loop) const
{
    const int g = identifier / 2;
    // The last pair whose numbering starts at or before g and that holds intersections.
    auto it = std::upper_bound(m_pairs.begin(), m_pairs.end(), g,
                               [](int value, const PairEntry& p) { return value < p.firstGlobal; });
    while (it != m_pairs.begin()) {
        --it;
        if (g < it->firstGlobal + it->intersections.size())
            break;
    }
    if (g < it->firstGlobal || g >= it->firstGlobal + it->intersections.size()
        || (loop != it->receiver && loop != it->argument))
        return {-1, -1.0};
    const KABezierPathIntersection& x = it->intersections[g - it->firstGlobal];
    const KABezierPathIntersectionHalf& half = loop == it->receiver ? x.receiver : x.argument;
    return (identifier & 1) ? half.endPosition() : half.position();
}

quint8 LoopCombiner::sampleState(int q, const std::vector<CrossingRecord>& records, size_t k) const
{
    // The middle of the stretch from this record to the next, in element-and-parameter order.
    const int last = _maxSegment(m_loops[q]);
    const double turn = last - kFirstDrawingElement + 1;
    auto linear = [](const KABezierPathPosition& p) { return p.segment + p.parameter; };
    const double a = linear(records[k].position);
    double b = linear(records[(k + 1) % records.size()].position);
    if (b <= a)
        b += turn;
    double middle = 0.5 * (a + b);
    if (middle >= last + 1)
        middle -= turn;
    int segment = int(std::floor(middle));
    double parameter = middle - segment;
    if (segment > last) {
        segment = last;
        parameter = 1.0;
    }
    const QPointF point = m_loops[q].getPointForPosition(KABezierPathPosition{segment, parameter});
    return m_loops[records[k].other].containsPoint(point) ? 1 : 0;
}

void LoopCombiner::decideStates(int q, std::vector<CrossingRecord>& records)
{
    const size_t m = records.size();
    const int last = _maxSegment(m_loops[q]);
    auto shortAfter = [&](size_t k) { // the stretch from record k to the next
        const size_t next = (k + 1) % m;
        return m > 1 && shortSegment(records[k].position, records[next].position,
                                     kFirstDrawingElement, last, next == 0);
    };
    for (size_t k = 0; k < m; ++k) {
        const CrossingRecord& r = records[k];
        if (!r.significant || r.isEnd)
            continue;
        for (size_t step = 0, i = k; step < m; ++step, i = (i + 1) % m) {
            if (records[i].identifier == (r.identifier ^ 1))
                break;
            records[i].state = r.opposite ? 3 : 2;
        }
    }
    // Each remaining record's place: the record and those before it from which the stretch on is
    // negligible. Aspects there decide when they agree; places of touches alone pass on the state
    // of the stretch before them, once that is known.
    std::vector<size_t> placeStart(m, 0);
    std::vector<bool> inherits(m, false);
    for (size_t k = 0; k < m; ++k) {
        if (records[k].state != 4)
            continue;
        if (shortAfter(k)) {
            records[k].state = 5;
            continue;
        }
        int plus = records[k].aspect > 0, minus = records[k].aspect < 0;
        size_t first = k;
        for (size_t step = 1; step < m; ++step) {
            const size_t previous = (first + m - 1) % m;
            if (!shortAfter(previous))
                break;
            plus += records[previous].aspect > 0;
            minus += records[previous].aspect < 0;
            first = previous;
        }
        placeStart[k] = first;
        if (plus && !minus)
            records[k].state = 1;
        else if (minus && !plus)
            records[k].state = 0;
        else
            inherits[k] = !plus && !minus;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = 0; k < m; ++k) {
            if (!inherits[k] || records[k].state != 4)
                continue;
            for (size_t step = 0, i = (placeStart[k] + m - 1) % m; step < m && i != k;
                 ++step, i = (i + m - 1) % m) {
                if (records[i].state <= 3) {
                    records[k].state = records[i].state;
                    changed = true;
                }
                if (records[i].state != 5)
                    break; // decided, or not yet known
            }
        }
    }
    for (size_t k = 0; k < m; ++k) {
        if (records[k].state != 4)
            continue;
        quint8 state = 4;
        if (m > 1) {
            // The next place, read the other way: entering there means outside until then.
            size_t i = (k + 1) % m;
            for (size_t step = 0; step < m && state == 4;) {
                int nextPlus = 0, nextMinus = 0;
                size_t j = i;
                do {
                    nextPlus += records[j].aspect > 0;
                    nextMinus += records[j].aspect < 0;
                    ++step;
                    if (!shortAfter(j))
                        break;
                    j = (j + 1) % m;
                } while (j != i && step < m);
                if (nextPlus && !nextMinus)
                    state = 0;
                else if (nextMinus && !nextPlus)
                    state = 1;
                else if (nextPlus && nextMinus)
                    break;
                i = (j + 1) % m;
                if (i == (k + 1) % m)
                    break;
            }
        }
        if (state == 4)
            state = sampleState(q, records, k);
        records[k].state = state;
    }
}

void LoopCombiner::gatherRecords(int q, std::vector<CrossingRecord>& all, std::vector<quint8>& codes)
{
    const int n = int(m_loops.size());
    const int last = _maxSegment(m_loops[q]);
    const QPointF firstPoint = m_loops[q].elementEndPoint(0);
    for (int other = 0; other < n; ++other) {
        if (other == q)
            continue;
        const bool qReceives = q > other;
        const PairEntry& pair = m_pairs[size_t(pairIndex(std::max(q, other), std::min(q, other)))];
        std::vector<CrossingRecord> records;
        for (int k = 0; k < pair.intersections.size(); ++k) {
            const KABezierPathIntersection& x = pair.intersections[k];
            const KABezierPathIntersectionHalf& half = qReceives ? x.receiver : x.argument;
            const int g = pair.firstGlobal + k;
            const bool opposite = x.argument.parameterDistance < 0;
            if (isSignificant(x)) {
                CrossingRecord start{half.position(), other, 4, 2 * g, half.firstAspect, true, false, opposite};
                CrossingRecord end{half.endPosition(), other, 4, 2 * g + 1, half.secondAspect, true, false, opposite};
                if (!qReceives && opposite) {
                    start.aspect = -start.aspect;
                    end.aspect = -end.aspect;
                }
                (half.parameterDistance >= 0 ? end : start).isEnd = true;
                records.push_back(start);
                records.push_back(end);
            } else {
                records.push_back({half.position(), other, 4, 2 * g, half.firstAspect, false, false, false});
                merge(2 * g, 2 * g + 1);
            }
        }
        std::stable_sort(records.begin(), records.end(),
                         [](const CrossingRecord& a, const CrossingRecord& b) {
                             return positionBefore(a.position, b.position);
                         });
        const size_t m = records.size();
        for (size_t k = 0; m > 1 && k < m; ++k) {
            const size_t next = (k + 1) % m;
            if (shortSegment(records[k].position, records[next].position, kFirstDrawingElement,
                             last, next == 0))
                merge(records[k].identifier, records[next].identifier);
        }
        decideStates(q, records);
        codes[size_t(other)] =
            m ? records.back().state : (m_loops[other].containsPoint(firstPoint) ? 1 : 0);
        all.insert(all.end(), records.begin(), records.end());
    }
    std::stable_sort(all.begin(), all.end(), [](const CrossingRecord& a, const CrossingRecord& b) {
        return positionBefore(a.position, b.position);
    });
}

void LoopCombiner::removeEquivalentChunks(const Chunk& removed)
{
    std::vector<Chunk> pending{removed};
    while (!pending.empty()) {
        const Chunk c = pending.back();
        pending.pop_back();
        const int cEnd = find(c.end);
        auto equivalent = [&](const Chunk& x) {
            if (x.start == c.start && x.end == c.end)
                return true;
            const int xEnd = find(x.end);
            if (x.startRepresentative == c.startRepresentative && x.loop == c.loop
                && x.direction == c.direction && xEnd == cEnd)
                return true;
            const quint8 code = c.codes[size_t(x.loop)];
            if (code == 2 && x.startRepresentative == c.startRepresentative
                && x.direction == c.direction && xEnd == cEnd)
                return true;
            return code == 3 && x.startRepresentative == cEnd && xEnd == c.startRepresentative
                && x.direction != c.direction;
        };
        for (size_t i = 0; i < m_chunks.size();) {
            if (equivalent(m_chunks[i])) {
                pending.push_back(std::move(m_chunks[i]));
                m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(i));
            } else {
                ++i;
            }
        }
    }
}

QList<BezierPath> LoopCombiner::run()
{
    const int n = int(m_loops.size());
    if (n < 2)
        return m_loops;
    // Every pair once, loop i receiving and loop j the argument.
    m_pairs.resize(size_t(n * (n - 1) / 2));
    int total = 0;
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            PairEntry& p = m_pairs[size_t(pairIndex(i, j))];
            p.receiver = i;
            p.argument = j;
            p.intersections = allIntersectionsWithPath(m_loops[i], m_loops[j]);
        }
    for (PairEntry& p : m_pairs) {
        p.firstGlobal = total;
        total += int(p.intersections.size());
    }
    m_parent.resize(size_t(2 * total));
    for (int i = 0; i < 2 * total; ++i)
        m_parent[size_t(i)] = i;

    QList<BezierPath> outlines;
    m_chunks.reserve(kInitialChunkCapacity);
    for (int q = 0; q < n; ++q) {
        std::vector<CrossingRecord> records;
        std::vector<quint8> codes(size_t(n), 0);
        gatherRecords(q, records, codes);
        codes[size_t(q)] = 2;
        if (records.size() < 2) {
            const int verdict = classify(codes);
            if (verdict == 1)
                outlines.append(m_loops[q]);
            else if (verdict == 2)
                outlines.append(m_loops[q].bezierPathByReversingPath());
            continue;
        }
        for (size_t k = 0; k < records.size(); ++k) {
            const size_t previous = k == 0 ? records.size() - 1 : k - 1;
            if (std::find(codes.begin(), codes.end(), quint8(5)) == codes.end()) {
                const int verdict = classify(codes);
                if (verdict == 1)
                    m_chunks.push_back({records[previous].identifier, records[k].identifier, 0, q, 1, k == 0, codes});
                else if (verdict == 2)
                    m_chunks.push_back({records[k].identifier, records[previous].identifier, 0, q, 2, k == 0, codes});
            }
            codes[size_t(records[k].other)] = records[k].state;
        }
    }

    // Chunks that lead nowhere are dropped; the rest are ordered by where they start.
    std::vector<Chunk> kept;
    for (Chunk& c : m_chunks) {
        c.startRepresentative = find(c.start);
        const int last = _maxSegment(m_loops[c.loop]);
        const KABezierPathPosition from = positionOf(c.direction == 1 ? c.start : c.end, c.loop);
        const KABezierPathPosition to = positionOf(c.direction == 1 ? c.end : c.start, c.loop);
        if (c.startRepresentative == find(c.end)
            && shortSegment(from, to, kFirstDrawingElement, last, c.wraps))
            continue;
        kept.push_back(std::move(c));
    }
    m_chunks = std::move(kept);
    std::stable_sort(m_chunks.begin(), m_chunks.end(), [](const Chunk& a, const Chunk& b) {
        return unsigned(a.startRepresentative) < unsigned(b.startRepresentative);
    });

    while (!m_chunks.empty()) {
        BezierPath outline;
        Chunk chunk = m_chunks.front();
        const int outlineStart = chunk.startRepresentative;
        for (size_t guard = 0; guard <= size_t(2 * total) + 1; ++guard) {
            const KABezierPathPosition from = positionOf(chunk.start, chunk.loop);
            const KABezierPathPosition to = positionOf(chunk.end, chunk.loop);
            if (chunk.direction == 1)
                addPartialPathFromPosition(m_loops[chunk.loop], from, to, chunk.wraps,
                                           outline.isEmpty(), outline);
            else
                addReversePartialPathFromPosition(m_loops[chunk.loop], from, to, chunk.wraps,
                                                  outline.isEmpty(), outline);
            removeEquivalentChunks(chunk);
            const int endRepresentative = find(chunk.end);
            if (endRepresentative == outlineStart) {
                outline.closePath();
                break;
            }
            auto next = std::lower_bound(m_chunks.begin(), m_chunks.end(), endRepresentative,
                                         [](const Chunk& c, int value) {
                                             return unsigned(c.startRepresentative) < unsigned(value);
                                         });
            if (next == m_chunks.end() || next->startRepresentative != endRepresentative) {
                qWarning("[NSBezierPath(ConstructiveGeometry) %s]: traceable path chunks do not close!",
                         qPrintable(m_name));
                break;
            }
            chunk = *next;
        }
        if (!outline.isEmpty())
            outlines.append(outline);
    }
    return outlines;
}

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
        bool innerIn = innerWinding != 0, outerIn = outerWinding != 0;
        if (combination == PathCombination::Subtraction && operand > 0) {
            innerIn = !innerIn;
            outerIn = !outerIn;
        }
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
        if (combination != PathCombination::Union && !inner && !outer)
            return 0;
        if (combination == PathCombination::Union && inner && outer)
            return 0;
    }
    if (inner && !outer)
        return 1;
    if (outer && !inner)
        return 2;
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

int _maxSegment(const BezierPath& path)
{
    for (int i = path.elementCount() - 1; i >= 0; --i)
        if (path.elementAtIndex(i) != NSMoveToBezierPathElement)
            return i;
    return -1;
}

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
            if (x.argument.parameterDistance < 0) {
                points.push_back({x.receiver.position(), tag, false});
                points.push_back({x.argument.endPosition(), tag, true});
                points.push_back({x.argument.position(), tag + 1, false});
                points.push_back({x.receiver.endPosition(), tag + 1, true});
            } else if (x.receiver.firstAspect == x.receiver.secondAspect) {
                points.push_back({x.receiver.position(), tag, false});
                points.push_back({x.argument.position(), tag, false});
            }
            tag += 2;
        }
        if (points.empty()) {
            loops.append(subpath);
            continue;
        }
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
            for (size_t step = 0; step <= m; ++step) {
                const size_t partner = partnerOf(current);
                size_t next = partner + 1;
                const bool wrap = next == m;
                if (wrap)
                    next = 0;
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
            if (!loop.isEmpty() && reachedCrossing) {
                loop.closePath();
                loops.append(loop);
            }
        }
    }
    return loops;
}

std::optional<BezierPath> formPathFromComplexPaths(const QList<BezierPath>& paths,
                                                   PathCombination combination)
{
    using namespace BooleanPathOperationsDetail;
    Traceability function = nullptr;
    switch (combination) {
    case PathCombination::Union: function = unionTraceability; break;
    case PathCombination::Intersection: function = intersectionTraceability; break;
    case PathCombination::Subtraction: function = subtractionTraceability; break;
    }
    if (!function)
        KBRaise(NSInvalidArgumentException,
                QStringLiteral("Unrecognized path combination selector (%1)")
                    .arg(pathCombinationName(combination)));
    if (paths.isEmpty())
        return std::nullopt;
    if (paths.size() == 1)
        return paths.front();
    QList<BezierPath> loops;
    QList<ComponentContext> context;
    std::vector<int> loopCounts(size_t(paths.size()), 0);
    for (int operand = 0; operand < paths.size(); ++operand) {
        for (BezierPath loop : simpleComponents(paths[operand])) {
            const QRectF bounds = loop.bounds();
            if (bounds.width() < kDegenerateLoopSize && bounds.height() < kDegenerateLoopSize)
                continue;
            int orientation = 1;
            if (!loop.isClockwise()) {
                loop = loop.bezierPathByReversingPath();
                orientation = -1;
            }
            loops.append(loop);
            context.append({orientation, unsigned(operand)});
            ++loopCounts[size_t(operand)];
        }
    }
    // An operand without loops is the empty region: nothing is common with it, and nothing is
    // left of it after a subtraction.
    const bool anyEmpty = std::find(loopCounts.begin(), loopCounts.end(), 0) != loopCounts.end();
    if ((combination == PathCombination::Intersection && anyEmpty)
        || (combination == PathCombination::Subtraction && loopCounts.front() == 0))
        return std::nullopt;
    const QList<BezierPath> outlines =
        LoopCombiner(loops, function, context, pathCombinationName(combination)).run();
    if (outlines.isEmpty())
        return std::nullopt;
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

std::optional<BezierPath> subtractPath(const BezierPath& receiver, const BezierPath& other)
{
    return formPathFromComplexPaths({receiver, other}, PathCombination::Subtraction);
}

BezierPath _bezierPathByAddingStrokePaths(const BezierPath& path, const BezierPath&)
{
    return path;
}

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
    const bool reverse = container ? sameOrientation : !sameOrientation;
    BezierPath result = second;
    result.appendBezierPath(reverse ? first.bezierPathByReversingPath() : first);
    return result;
}
