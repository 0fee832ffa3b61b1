// Orthogonal routing on canvases of 100, 1,000 and 5,000 lines: shapes on a grid (columns
// staggered by a fixed amount, so that lines keep their lengths as the canvas grows), each sending
// a fan of three lines from its bottom magnet into the tops of the shapes below it (so that every
// fan is a line set sharing one bar and a trunk). Timed: routing every line from scratch, with
// the drawing paths of shared trunks, and bringing the canvas up to date after one shape in the
// middle moved, re-routing what the canvas announced as changed, as a view's redraw does.
// The same with every line hopping over the lines behind it (neighbouring fans cross): the display
// path of every line, and after the move what the canvas announced drawn again with the lines
// drawn near it, as a view's redraw of the damaged area does.
// The hop update once more on a canvas that shows a master canvas, whose graphics list is put
// together from its layers' on each request.
// "per_line" is the time per line for the full routing (should stay about flat: N log N at
// worst); the one-shape update should stay about the same at every size.
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Connection.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/KMMagneticGraphic.h"
#include "lines/LineGraphic.h"
#include "lines/LineHopIndex.h"
#include "lines/LineHopShapes.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace LineRoutingBench {

constexpr qreal kPitch = 140;   // points between shape centres
constexpr QSizeF kBox(60, 40);  // points
constexpr int kFan = 3;         // lines from each shape's bottom magnet

// A box whose outline is its bounds, with magnets at the middles of its bottom and top edges.
class Box : public KMMagneticGraphic {
public:
    BezierPath* solidPath() override
    {
        m_outline = BezierPath::bezierPathWithRect(bounds());
        return &m_outline;
    }

private:
    BezierPath m_outline;
};

struct Grid {
    explicit Grid(int lineCount, qint32 hopType = LineHopShapes::NoHops, bool showsMaster = false) : hopType(hopType)
    {
        document = makeRef<GraphDocument>();
        canvas = document->models().first();
        document->undoManager()->disableUndoRegistration();
        if (showsMaster)
            canvas->addMasterModel(document->addMasterModel().get());
        const int shapesNeeded = lineCount / kFan + 1;
        columns = int(std::ceil(std::sqrt(double(shapesNeeded)))) + 2;
        const int rows = (shapesNeeded + columns - 1) / columns + 2;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                Ref<Box> box = Graphic::create<Box>();
                box->reallySetBounds(QRectF(QPointF(c * kPitch, (r + 0.2 * (c % 3)) * kPitch), kBox));
                box->setMagnets({makeRef<ConnectionMagnet>(QPointF(0, 0.5)), makeRef<ConnectionMagnet>(QPointF(0, -0.5))});
                canvas->addGraphicToFirstVisibleUnlockedLayer(box);
                boxes.append(box.get());
            }
        }
        for (int i = 0; lines.size() < lineCount; ++i) {
            const int r = i / columns, c = i % columns;
            for (int d = -1; d <= 1 && lines.size() < lineCount; ++d) {
                const int to = (r + 1) * columns + c + d;
                if (c + d < 0 || c + d >= columns || to >= boxes.size())
                    continue;
                addLine(boxes[i], boxes[to]);
            }
        }
        document->undoManager()->enableUndoRegistration();
        NotificationCenter::defaultCenter().addObserver(this, GraphicsDidChangeNotification, canvas.get(),
                                                        [this](const Notification& n) { collect(n); });
        NotificationCenter::defaultCenter().addObserver(this, GraphicsInvalidationNotification, canvas.get(),
                                                        [this](const Notification& n) { collect(n); });
    }
    ~Grid() { NotificationCenter::defaultCenter().removeObserver(this); }

    void addLine(Box* from, Box* to)
    {
        const QRectF a = from->bounds(), b = to->bounds();
        Ref<LineGraphic> l = Graphic::create<LineGraphic>();
        l->addPoint(QPointF(a.center().x(), a.bottom()));
        l->addPoint(QPointF(b.center().x(), b.top()));
        l->lineElement()->setLineType(LineStyleElement::OrthogonalLine);
        l->lineElement()->setHopType(hopType);
        canvas->addGraphicToFirstVisibleUnlockedLayer(l);
        l->setTail(from->newConnectionAtPoint({}, 1));
        l->setHead(to->newConnectionAtPoint({}, 2));
        lines.append(l.get());
    }
    void collect(const Notification& n)
    {
        if (Graphic* g = graphicFromUserInfo(n.userInfo))
            changed.insert(g);
        for (Graphic* g : graphicsFromUserInfo(n.userInfo))
            changed.insert(g);
    }
    // Routes what is not current, including the drawing paths, until every line keeps its
    // route (members of a set re-route one another). Returns the lines routed.
    qsizetype routeAll()
    {
        qsizetype routed = 0;
        for (bool again = true; again;) {
            again = false;
            for (LineGraphic* l : lines) {
                if (l->isPathValid())
                    continue;
                again = true;
                l->baseDisplayPath();
                ++routed;
            }
        }
        return routed;
    }
    // Re-routes only the lines the canvas announced, until none is announced any more.
    qsizetype routeChanged()
    {
        qsizetype routed = 0;
        while (!changed.isEmpty()) {
            const QSet<Graphic*> now = std::exchange(changed, {});
            for (Graphic* g : now)
                if (auto* l = dynamic_cast<LineGraphic*>(g)) {
                    l->baseDisplayPath();
                    ++routed;
                }
        }
        return routed;
    }

    // Every line's display path with its hops; the crossings found.
    qsizetype drawAll()
    {
        qsizetype crossings = 0;
        for (LineGraphic* l : lines) {
            l->bezierPathForDisplay();
            crossings += l->crossPositions() ? l->crossPositions()->size() : 0;
        }
        changed.clear();
        return crossings;
    }
    // Draws what the canvas announced and the lines near it, until nothing more is announced.
    qsizetype drawChanged()
    {
        qsizetype drawn = 0;
        QSet<LineGraphic*> done;
        std::vector<LineHopIndex::NearbyLine> nearby;
        while (!changed.isEmpty()) {
            const QSet<Graphic*> now = std::exchange(changed, {});
            for (Graphic* g : now) {
                auto* l = dynamic_cast<LineGraphic*>(g);
                if (!l)
                    continue;
                l->bezierPathForDisplay();
                ++drawn;
                canvas->lineHopIndex().nearbyLines(l, nearby);
                for (const LineHopIndex::NearbyLine& near : nearby) {
                    if (done.contains(near.line))
                        continue;
                    done.insert(near.line);
                    near.line->bezierPathForDisplay();
                    ++drawn;
                }
            }
        }
        return drawn;
    }
    // A shape in the middle that sends a fan and receives lines from above.
    Box* middleShape() const { return boxes[(lines.size() / kFan / 2 / columns + 1) * columns + columns / 2]; }

    qint32 hopType;
    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
    QList<Box*> boxes;
    QList<LineGraphic*> lines;
    QSet<Graphic*> changed;
    int columns = 0;
};

void BM_OrthogonalRouteAll(benchmark::State& state)
{
    Grid grid(int(state.range(0)));
    grid.routeAll();
    // Invalidating every route is part of the timing: pausing the clock around it costs more
    // than the invalidation itself.
    for (auto _ : state) {
        for (LineGraphic* l : grid.lines)
            l->resetPath();
        benchmark::DoNotOptimize(grid.routeAll());
        grid.changed.clear();
    }
    state.counters["per_line"] = benchmark::Counter(double(state.iterations() * state.range(0)),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OrthogonalRouteAll)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_OrthogonalUpdateAfterMovingOneShape(benchmark::State& state)
{
    Grid grid(int(state.range(0)));
    grid.routeAll();
    grid.changed.clear();
    Box* moved = grid.middleShape();
    qreal step = 3;
    qsizetype rerouted = 0;
    for (auto _ : state) {
        moved->reallySetBounds(moved->bounds().translated(step, 0));
        moved->resetConnections();
        rerouted = grid.routeChanged();
        step = -step;
    }
    state.counters["rerouted"] = double(rerouted);
    // Lines left out of date by the update (should be none).
    state.counters["stale"] = double(std::count_if(grid.lines.cbegin(), grid.lines.cend(),
                                                   [](LineGraphic* l) { return !l->isPathValid(); }));
}
BENCHMARK(BM_OrthogonalUpdateAfterMovingOneShape)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_OrthogonalRouteAndHopAll(benchmark::State& state)
{
    Grid grid(int(state.range(0)), LineHopShapes::RoundHop);
    qsizetype crossings = grid.drawAll();
    for (auto _ : state) {
        for (LineGraphic* l : grid.lines)
            l->resetPath();
        crossings = grid.drawAll();
    }
    state.counters["crossings"] = double(crossings);
    state.counters["per_crossing"] = benchmark::Counter(double(state.iterations() * std::max<qsizetype>(crossings, 1)),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_line"] = benchmark::Counter(double(state.iterations() * state.range(0)),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OrthogonalRouteAndHopAll)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void hopUpdateAfterMovingOneShape(benchmark::State& state, bool showsMaster)
{
    Grid grid(int(state.range(0)), LineHopShapes::RoundHop, showsMaster);
    grid.drawAll();
    Box* moved = grid.middleShape();
    qreal step = 3;
    qsizetype drawn = 0;
    for (auto _ : state) {
        moved->reallySetBounds(moved->bounds().translated(step, 0));
        moved->resetConnections();
        drawn = grid.drawChanged();
        step = -step;
    }
    state.counters["lines_drawn"] = double(drawn);
}

void BM_OrthogonalHopUpdateAfterMovingOneShape(benchmark::State& state)
{
    hopUpdateAfterMovingOneShape(state, false);
}
BENCHMARK(BM_OrthogonalHopUpdateAfterMovingOneShape)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_OrthogonalHopUpdateShowingMaster(benchmark::State& state)
{
    hopUpdateAfterMovingOneShape(state, true);
}
BENCHMARK(BM_OrthogonalHopUpdateShowingMaster)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace LineRoutingBench
