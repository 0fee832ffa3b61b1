// Line hops on canvases of 100, 1,000 and 5,000 orthogonal lines: shapes on a grid (columns
// staggered), each sending a fan of three lines from its bottom magnet into the tops of the shapes
// below it, every line hopping over the lines behind it (neighbouring fans cross each other).
// Timed: routing and hopping every line from scratch (the display path of each line, as a full
// redraw asks for it), and bringing the canvas up to date after one shape in the middle moved:
// what the canvas announced as changed is drawn again, with the lines drawn near it, as a view's
// redraw of the damaged area does. "per_line" of the full run should stay about flat (N log N at
// worst); the one-shape update should stay about the same at every size.
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Connection.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/KMMagneticGraphic.h"
#include "lines/LineGraphic.h"
#include "lines/LineHopIndex.h"
#include "lines/LineHopShapes.h"
#include "shapes/LineStyleElement.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace LineHopBench {

constexpr qreal kPitch = 140;  // points between shape centres
constexpr QSizeF kBox(60, 40); // points
constexpr int kFan = 3;        // lines from each shape's bottom magnet

// A box whose outline is its bounds, with magnets at the middles of its bottom and top edges.
class Box : public KMMagneticGraphic {
public:
    BezierPath* solidPath() override
    {
        m_outline = BezierPath::bezierPathWithRect(bounds());
        return &m_outline;
    }
    void moveShape(QPointF delta)
    {
        reallySetBounds(bounds().translated(delta));
        resetPath();
        resetConnections();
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
                // Rows staggered by column, by the same amount at every size: lines keep their
                // lengths, and so their crossings per line, as the canvas grows.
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
        for (const QString& name : {GraphicsDidChangeNotification, GraphicsInvalidationNotification})
            NotificationCenter::defaultCenter().addObserver(this, name, canvas.get(),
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
        l->lineElement()->setHopType(LineHopShapes::RoundHop);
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

    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
    QList<Box*> boxes;
    QList<LineGraphic*> lines;
    QSet<Graphic*> changed;
    int columns = 0;
};

void BM_OrthogonalRouteAndHopAll(benchmark::State& state)
{
    Grid grid(int(state.range(0)));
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

void BM_OrthogonalHopUpdateAfterMovingOneShape(benchmark::State& state)
{
    Grid grid(int(state.range(0)));
    grid.drawAll();
    Box* moved = grid.boxes[grid.boxes.size() / 2];
    qreal step = 10;
    qsizetype drawn = 0;
    for (auto _ : state) {
        moved->moveShape({step, 0});
        step = -step;
        drawn = grid.drawChanged();
    }
    state.counters["lines_drawn"] = double(drawn);
}
BENCHMARK(BM_OrthogonalHopUpdateAfterMovingOneShape)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace LineHopBench
