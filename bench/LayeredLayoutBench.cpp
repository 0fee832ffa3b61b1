// The built-in layered layout against Graphviz dot on the same graphs, in one run, on seeded
// random graphs of four kinds at 50, 200, 1,000 and 5,000 nodes: layered DAGs whose edges span 1
// to 4 layers (2 edges a node), directed graphs full of cycles (2.5 edges a node), trees, and
// graphs in many disconnected parts (small layered DAGs of 10 to 40 nodes). Timed: building the
// layered graph and laying it out (KMGraph::layItOut with crossing reduction), as wall-clock and
// processor time. Counters: "dot_ms" and "dot_cpu_ms", the whole dot process (DOT in, -Tplain
// out) on the same graph with the same node size and spacing ("dot_timed_out" 1 when it passed
// its limit, MORVANE_BENCH_DOT_SECONDS, 120 by default; its time is then at least that);
// "crossings" and "dot_crossings", edge crossings of both drawings counted by one counter: the
// rows are the distinct node-centre heights, every edge becomes one segment per pair of
// neighbouring rows it spans (its x where its drawn path meets each row, dot's splines sampled),
// and segments of a pair of rows cross when their order swaps.
// Also the ranking alone of a 40,000-node chain and of a graph with edge weights of 2^28.
#include "layout/KMGraph.h"

#include <QElapsedTimer>
#include <sys/resource.h>
#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace LayeredLayoutBench {

constexpr QSizeF kNodeSize(54, 36);   // points: dot's default 0.75 x 0.5 inch box
constexpr float kNodeSpacing = 18;    // points between neighbours in a row (dot's nodesep 0.25 in)
constexpr float kRankSpacing = 36;    // points between rows (dot's ranksep 0.5 in)
constexpr qreal kRowTolerance = 0.5;  // points: centres this close share a row
constexpr int kDefaultDotSeconds = 120;

int dotTimeoutMs()
{
    const int seconds = qEnvironmentVariableIntValue("MORVANE_BENCH_DOT_SECONDS");
    return 1000 * (seconds > 0 ? seconds : kDefaultDotSeconds);
}

enum Kind { LayeredDag = 0, Tree = 1, Cyclic = 2, Parts = 3 };

struct BenchGraph {
    int nodeCount = 0;
    std::vector<std::pair<int, int>> edges; // tail, head
};

// Nodes first to first + n - 1 in about sqrt(n) layers; each node below the first layer gets
// parents from 1 to 4 layers up (one layer for half of them) until the edges average perNode.
void addLayeredDag(BenchGraph& graph, int first, int n, double perNode, std::mt19937& random)
{
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const int layers = std::max(2, int(std::lround(std::sqrt(double(n)))));
    std::vector<std::vector<int>> members(static_cast<size_t>(layers));
    for (int i = 0; i < n; ++i)
        members[size_t(qint64(i) * layers / n)].push_back(first + i);
    const int lower = n - int(members[0].size());
    const double perLowerNode = perNode * n / std::max(1, lower);
    for (int layer = 1; layer < layers; ++layer) {
        for (int node : members[size_t(layer)]) {
            int parents = int(perLowerNode);
            if (std::uniform_real_distribution<double>(0, 1)(random) < perLowerNode - parents)
                ++parents;
            parents = std::max(1, parents);
            for (int p = 0; p < parents; ++p) {
                const int span = pick(0, 1) == 0 ? 1 : pick(2, 4);
                const auto& above = members[size_t(std::max(0, layer - span))];
                graph.edges.push_back({above[size_t(pick(0, int(above.size()) - 1))], node});
            }
        }
    }
}

BenchGraph makeGraph(Kind kind, int n)
{
    std::mt19937 random(unsigned(7919 * n + 104729 * kind + 17));
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    BenchGraph graph;
    graph.nodeCount = n;
    switch (kind) {
    case Tree:
        for (int i = 1; i < n; ++i)
            graph.edges.push_back({pick(0, i - 1), i});
        break;
    case Cyclic:
        for (int e = 0; e < n * 5 / 2; ++e) {
            const int tail = pick(0, n - 1);
            int head = pick(0, n - 2);
            if (head >= tail)
                ++head;
            graph.edges.push_back({tail, head});
        }
        break;
    case Parts:
        for (int first = 0; first < n;) {
            const int size = std::min(n - first, pick(10, 40));
            addLayeredDag(graph, first, size, 1.25, random);
            first += size;
        }
        break;
    case LayeredDag:
        addLayeredDag(graph, 0, n, 2.0, random);
        break;
    }
    return graph;
}

// A drawing to count crossings on: node centres and each edge's path from its tail to its head.
struct Drawing {
    struct Line {
        int tail;
        int head;
        std::vector<QPointF> path;
    };
    std::vector<QPointF> centres;
    std::vector<Line> lines;
};

qreal xWherePathMeets(const std::vector<QPointF>& path, qreal y)
{
    for (size_t i = 1; i < path.size(); ++i) {
        const QPointF a = path[i - 1];
        const QPointF b = path[i];
        if ((y - a.y()) * (y - b.y()) <= 0 && a.y() != b.y())
            return a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y());
    }
    qreal best = 0;
    qreal distance = 1e300;
    for (const QPointF& p : path) {
        if (std::abs(p.y() - y) < distance) {
            distance = std::abs(p.y() - y);
            best = p.x();
        }
    }
    return best;
}

// Pairs of segments (top x, bottom x) whose order at the top is strictly the reverse of their order
// at the bottom: an inversion count over a Fenwick tree of the bottom positions.
long long countSwaps(std::vector<std::pair<qreal, qreal>> segments)
{
    std::sort(segments.begin(), segments.end());
    std::vector<qreal> bottoms;
    for (const auto& s : segments)
        bottoms.push_back(s.second);
    std::sort(bottoms.begin(), bottoms.end());
    bottoms.erase(std::unique(bottoms.begin(), bottoms.end()), bottoms.end());
    std::vector<long long> tree(bottoms.size() + 1, 0);
    auto slot = [&bottoms](qreal b) { return size_t(std::lower_bound(bottoms.begin(), bottoms.end(), b) - bottoms.begin()) + 1; };
    auto countUpTo = [&tree](size_t i) {
        long long sum = 0;
        for (; i > 0; i -= i & (~i + 1))
            sum += tree[i];
        return sum;
    };
    long long swaps = 0;
    long long inserted = 0;
    for (size_t i = 0; i < segments.size();) {
        size_t j = i;
        while (j < segments.size() && segments[j].first == segments[i].first)
            ++j;
        for (size_t k = i; k < j; ++k)
            swaps += inserted - countUpTo(slot(segments[k].second));
        for (size_t k = i; k < j; ++k) {
            for (size_t t = slot(segments[k].second); t < tree.size(); t += t & (~t + 1))
                ++tree[t];
            ++inserted;
        }
        i = j;
    }
    return swaps;
}

long long countCrossings(const Drawing& drawing)
{
    std::vector<qreal> rows;
    for (const QPointF& c : drawing.centres)
        rows.push_back(c.y());
    std::sort(rows.begin(), rows.end());
    std::vector<qreal> distinct;
    for (qreal y : rows)
        if (distinct.empty() || y - distinct.back() > kRowTolerance)
            distinct.push_back(y);
    auto rowOf = [&distinct](qreal y) {
        auto it = std::lower_bound(distinct.begin(), distinct.end(), y - kRowTolerance);
        return int(it - distinct.begin());
    };
    std::vector<std::vector<std::pair<qreal, qreal>>> between(distinct.size());
    for (const Drawing::Line& line : drawing.lines) {
        const QPointF tail = drawing.centres[size_t(line.tail)];
        const QPointF head = drawing.centres[size_t(line.head)];
        const int a = rowOf(tail.y());
        const int b = rowOf(head.y());
        if (a == b)
            continue;
        auto xAtRow = [&](int row) {
            if (row == a)
                return tail.x();
            if (row == b)
                return head.x();
            return xWherePathMeets(line.path, distinct[size_t(row)]);
        };
        for (int row = std::min(a, b); row < std::max(a, b); ++row)
            between[size_t(row)].push_back({xAtRow(row), xAtRow(row + 1)});
    }
    long long total = 0;
    for (auto& segments : between)
        total += countSwaps(std::move(segments));
    return total;
}

Drawing layOutOurselves(const BenchGraph& input)
{
    Ref<KMGraph> graph = makeRef<KMGraph>();
    graph->setHorizontalSpacing(kNodeSpacing);
    graph->setVerticalSpacing(kRankSpacing);
    graph->setAlignmentType(1);
    graph->setReduceCrossings(true);
    std::vector<Node*> nodes;
    for (int i = 0; i < input.nodeCount; ++i) {
        Ref<Node> node = makeRef<Node>();
        node->setBounds(QRectF(QPointF(0, 0), kNodeSize));
        node->setUniqueID(i + 1);
        graph->addNode(node);
        nodes.push_back(node.get());
    }
    std::vector<Edge*> edges;
    for (const auto& [tail, head] : input.edges) {
        Ref<Edge> edge = makeRef<Edge>(nodes[size_t(head)], nodes[size_t(tail)], graph.get());
        graph->addEdge(edge);
        edges.push_back(edge.get());
    }
    graph->layItOut();
    Drawing drawing;
    for (const Node* node : nodes)
        drawing.centres.push_back(node->bounds().center());
    for (size_t e = 0; e < edges.size(); ++e) {
        Drawing::Line line{input.edges[e].first, input.edges[e].second, {}};
        for (int i = 0; i < edges[e]->numberOfPoints(); ++i)
            line.path.push_back(edges[e]->pointAtIndex(i, false, kNodeSpacing));
        drawing.lines.push_back(std::move(line));
    }
    return drawing;
}

QByteArray dotText(const BenchGraph& graph)
{
    QByteArray text = "digraph G {\n nodesep=" + QByteArray::number(kNodeSpacing / 72.0)
        + "; ranksep=" + QByteArray::number(kRankSpacing / 72.0)
        + ";\n node [shape=box, fixedsize=true, width=" + QByteArray::number(kNodeSize.width() / 72.0)
        + ", height=" + QByteArray::number(kNodeSize.height() / 72.0) + ", label=\"\"];\n";
    for (int i = 0; i < graph.nodeCount; ++i)
        text += " n" + QByteArray::number(i) + ";\n";
    for (const auto& [tail, head] : graph.edges)
        text += " n" + QByteArray::number(tail) + " -> n" + QByteArray::number(head) + ";\n";
    return text + "}\n";
}

// Runs dot on the graph; the milliseconds the whole process took, and its drawing read from the
// plain output (inches, y upwards: the direction does not matter to the counter).
double childProcessorMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

enum class DotOutcome { Done, TimedOut, Failed };

DotOutcome layOutWithDot(const BenchGraph& graph, double* milliseconds, double* processorMilliseconds, Drawing* drawing)
{
    const double processorBefore = childProcessorMilliseconds();
    QProcess dot;
    QElapsedTimer timer;
    timer.start();
    dot.start(QStringLiteral("dot"), {QStringLiteral("-Tplain")});
    if (!dot.waitForStarted())
        return DotOutcome::Failed;
    dot.write(dotText(graph));
    dot.closeWriteChannel();
    if (!dot.waitForFinished(dotTimeoutMs())) {
        *milliseconds = double(timer.nsecsElapsed()) / 1e6;
        dot.kill();
        dot.waitForFinished();
        *processorMilliseconds = childProcessorMilliseconds() - processorBefore;
        return DotOutcome::TimedOut;
    }
    if (dot.exitCode() != 0)
        return DotOutcome::Failed;
    const QByteArray output = dot.readAllStandardOutput();
    *milliseconds = double(timer.nsecsElapsed()) / 1e6;
    *processorMilliseconds = childProcessorMilliseconds() - processorBefore;

    drawing->centres.assign(size_t(graph.nodeCount), QPointF());
    std::map<std::pair<int, int>, int> unusedLines; // dot writes each edge once, in any order
    for (const QByteArray& raw : output.split('\n')) {
        const QList<QByteArray> f = raw.simplified().split(' ');
        if (f.size() >= 4 && f[0] == "node") {
            const int index = f[1].mid(1).toInt();
            if (index >= 0 && index < graph.nodeCount)
                drawing->centres[size_t(index)] = QPointF(f[2].toDouble() * 72, f[3].toDouble() * 72);
        } else if (f.size() >= 4 && f[0] == "edge") {
            Drawing::Line line{f[1].mid(1).toInt(), f[2].mid(1).toInt(), {}};
            const int count = f[3].toInt();
            std::vector<QPointF> controls;
            for (int i = 0; i < count && 5 + 2 * i < f.size(); ++i)
                controls.push_back(QPointF(f[4 + 2 * i].toDouble() * 72, f[5 + 2 * i].toDouble() * 72));
            // Cubic Bézier pieces sharing their end points, sampled finely enough to find where
            // they meet each row.
            for (size_t i = 0; i + 3 < controls.size(); i += 3) {
                for (int s = 0; s <= 16; ++s) {
                    const qreal t = s / 16.0;
                    const qreal u = 1 - t;
                    line.path.push_back(controls[i] * (u * u * u) + controls[i + 1] * (3 * u * u * t)
                                        + controls[i + 2] * (3 * u * t * t) + controls[i + 3] * (t * t * t));
                }
            }
            drawing->lines.push_back(std::move(line));
        }
    }
    return DotOutcome::Done;
}

void BM_LayeredLayoutAgainstDot(benchmark::State& state)
{
    const BenchGraph graph = makeGraph(Kind(state.range(0)), int(state.range(1)));
    Drawing ours;
    for (auto _ : state) {
        ours = layOutOurselves(graph);
        benchmark::DoNotOptimize(ours.centres.data());
    }
    state.counters["edges"] = double(graph.edges.size());
    state.counters["crossings"] = double(countCrossings(ours));
    double dotMilliseconds = -1;
    double dotProcessorMilliseconds = -1;
    Drawing dotDrawing;
    const DotOutcome outcome = layOutWithDot(graph, &dotMilliseconds, &dotProcessorMilliseconds, &dotDrawing);
    if (outcome == DotOutcome::Failed)
        return;
    state.counters["dot_ms"] = dotMilliseconds;
    state.counters["dot_cpu_ms"] = dotProcessorMilliseconds;
    state.counters["dot_timed_out"] = outcome == DotOutcome::TimedOut ? 1 : 0;
    if (outcome == DotOutcome::Done)
        state.counters["dot_crossings"] = double(countCrossings(dotDrawing));
}

BENCHMARK(BM_LayeredLayoutAgainstDot)
    ->ArgNames({"kind", "nodes"})
    ->ArgsProduct({{LayeredDag, Cyclic, Tree, Parts}, {50, 200, 1000, 5000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Ranking alone (cycle removal, longest paths, network simplex).
void rankOnly(int nodeCount, const std::vector<std::pair<int, int>>& edges, int weight)
{
    Ref<KMGraph> graph = makeRef<KMGraph>();
    std::vector<Node*> nodes;
    for (int i = 0; i < nodeCount; ++i) {
        Ref<Node> node = makeRef<Node>();
        node->setBounds(QRectF(QPointF(0, 0), kNodeSize));
        node->setUniqueID(i + 1);
        graph->addNode(node);
        nodes.push_back(node.get());
    }
    for (const auto& [tail, head] : edges) {
        Ref<Edge> edge = makeRef<Edge>(nodes[size_t(head)], nodes[size_t(tail)], graph.get());
        edge->setWeight(weight);
        graph->addEdge(edge);
    }
    graph->rankingPass();
    benchmark::DoNotOptimize(nodes.back()->rank());
}

void BM_RankChain(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<std::pair<int, int>> edges;
    for (int i = 1; i < n; ++i)
        edges.push_back({i - 1, i});
    for (auto _ : state)
        rankOnly(n, edges, 1);
}
BENCHMARK(BM_RankChain)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RankHeavyWeights(benchmark::State& state)
{
    const BenchGraph graph = makeGraph(Cyclic, int(state.range(0)));
    for (auto _ : state)
        rankOnly(graph.nodeCount, graph.edges, 1 << 28);
}
BENCHMARK(BM_RankHeavyWeights)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace LayeredLayoutBench
