// Group geometry at 1,000 and 10,000 members: resizing a whole group (every member moved and
// scaled along the group's axes), and moving one member at the bottom of a ten-deep nesting
// (every enclosing group recomputes its bounds). The "per_member" counter is the time per member
// of the group(s) involved; it should stay about the same across the sizes.
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Group.h"
#include "graphics/KMMagneticGraphic.h"

#include "Foundation/UndoManager.h"

#include <benchmark/benchmark.h>

namespace GroupBench {

class Square : public KMMagneticGraphic {};

Ref<Graphic> square(qreal x, qreal y)
{
    Ref<Square> s = Graphic::create<Square>();
    s->reallySetBounds(QRectF(x, y, 10, 10));
    return s;
}

// A document whose edits register no undo: the benchmark repeats them many thousand times.
struct Canvas {
    Canvas()
    {
        document = makeRef<GraphDocument>();
        canvas = makeRef<KMModel>();
        document->addModel(canvas);
        document->undoManager()->disableUndoRegistration();
    }
    ~Canvas() { document->undoManager()->enableUndoRegistration(); }
    KMLayer* layer() const { return canvas->layers().first().get(); }
    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
};

void perMember(benchmark::State& state, qint64 members)
{
    state.SetItemsProcessed(state.iterations() * members);
    state.counters["per_member"] = benchmark::Counter(double(state.iterations() * members),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A turned group of n squares in rows of 100, widened and narrowed again in turn.
void BM_GroupResize(benchmark::State& state)
{
    const qsizetype n = state.range(0);
    Canvas c;
    QList<Ref<Graphic>> members;
    for (qsizetype i = 0; i < n; ++i)
        members.append(square(qreal(i % 100) * 12, qreal(i / 100) * 12));
    c.canvas->insertGraphics(members, 0, c.layer());
    QList<Graphic*> raw;
    for (const Ref<Graphic>& m : members)
        raw.append(m.get());
    Ref<Group> group = Group::groupGraphics(raw);
    group->setRotation(30);
    const QRectF narrow = group->bounds();
    const QRectF wide(narrow.x() - narrow.width() / 2, narrow.y(), narrow.width() * 2, narrow.height());
    bool widen = true;
    for (auto _ : state) {
        group->setBounds(widen ? wide : narrow);
        widen = !widen;
    }
    benchmark::DoNotOptimize(group->bounds());
    perMember(state, n);
}
BENCHMARK(BM_GroupResize)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Ten groups nested one in the other, each holding perLevel squares besides the next group; the
// innermost square moves back and forth.
void BM_NestedMemberMove(benchmark::State& state)
{
    constexpr int kDepth = 10;
    const qsizetype perLevel = state.range(0);
    Canvas c;
    QList<Ref<Graphic>> top;
    for (qsizetype i = 0; i < perLevel; ++i)
        top.append(square(qreal(i) * 12, 0));
    c.canvas->insertGraphics(top, 0, c.layer());
    QList<Graphic*> level;
    for (const Ref<Graphic>& m : top)
        level.append(m.get());
    Graphic* innermost = level.first();
    Ref<Group> outer;
    for (int d = 0; d < kDepth; ++d) {
        // Group this level's squares, then give the group new siblings at the next level up.
        Ref<Group> group = Group::groupGraphics(level);
        outer = group;
        if (d + 1 == kDepth)
            break;
        QList<Ref<Graphic>> siblings;
        for (qsizetype i = 0; i + 1 < perLevel; ++i)
            siblings.append(square(qreal(i) * 12, qreal(d + 1) * 20));
        c.canvas->insertGraphics(siblings, 1, c.layer());
        level = {group.get()};
        for (const Ref<Graphic>& s : siblings)
            level.append(s.get());
    }
    qreal step = 5;
    for (auto _ : state) {
        innermost->moveBy(step, step);
        step = -step;
    }
    benchmark::DoNotOptimize(outer->bounds());
    perMember(state, perLevel * kDepth);
}
BENCHMARK(BM_NestedMemberMove)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace GroupBench
