// Orthogonal routing on canvases of 100, 1,000 and 5,000 lines: shapes on a grid, each sending
// a fan of three lines from its bottom magnet into the tops of the shapes below it (so that every
// fan is a line set sharing one bar and a trunk). Timed: routing every line from scratch, with
// the drawing paths of shared trunks, and bringing the canvas up to date after one shape in the
// middle moved, re-routing what the canvas announced as changed, as a view's redraw does.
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
#include "shapes/LineStyleElement.h"
#include "shapes/MorvaneStyle.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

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
    explicit Grid(int lineCount)
    {
        document = makeRef<GraphDocument>();
        canvas = document->models().first();
        document->undoManager()->disableUndoRegistration();
        const int shapesNeeded = lineCount / kFan + 1;
        columns = int(std::ceil(std::sqrt(double(shapesNeeded)))) + 2;
        const int rows = (shapesNeeded + columns - 1) / columns + 2;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                Ref<Box> box = Graphic::create<Box>();
                box->reallySetBounds(QRectF(QPointF(c * kPitch, r * kPitch * (1 + 0.1 * (c % 3))), kBox));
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
    // A shape in the middle that sends a fan and receives lines from above.
    Box* moved = grid.boxes[(grid.lines.size() / kFan / 2 / grid.columns + 1) * grid.columns + grid.columns / 2];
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

} // namespace LineRoutingBench
