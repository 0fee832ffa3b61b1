// Tables of 10,000 cells (100 rows of 100 columns) on a canvas: copying the table's style, pasting
// it onto a table of the same size, finding the tables similar to one, and one step of a drag of
// a table's bottom edge that adds 990 rows of 10 cells (10,000 cells then), with its undo.
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/TableGroup.h"

#include "Foundation/UndoManager.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kSide = 100;            // rows and columns of the large tables
constexpr qreal kCellWidth = 40;      // points
constexpr qreal kCellHeight = 20;     // points
constexpr int kNarrowColumns = 10;    // the table whose edge is dragged
constexpr int kRowsAddedByDrag = 990; // to 1,000 rows, 10,000 cells

Ref<TableGroup> makeTable(KMModel* canvas, QPointF at, int rows, int columns)
{
    QList<Graphic*> cells;
    for (int i = 0; i < rows * columns; ++i) {
        Ref<ShapedGraphic> cell = Graphic::create<ShapedGraphic>();
        cell->reallySetBounds(QRectF(at.x() + (i % columns) * kCellWidth, at.y() + (i / columns) * kCellHeight,
                                     kCellWidth, kCellHeight));
        cells.append(cell.get());
        canvas->addGraphicToFirstVisibleUnlockedLayer(cell);
    }
    return TableGroup::tableWithGraphics(cells, rows, columns);
}

struct Tables {
    explicit Tables(int count, int rows = kSide, int columns = kSide)
    {
        document = makeRef<GraphDocument>();
        canvas = document->models().first();
        UndoManager* undo = document->undoManager();
        undo->disableUndoRegistration();
        for (int k = 0; k < count; ++k)
            tables.append(makeTable(canvas.get(), QPointF(k * (columns + 1) * kCellWidth, 0), rows, columns));
        undo->enableUndoRegistration();
        undo->setGroupsByEvent(false);
    }
    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
    QList<Ref<TableGroup>> tables;
};

void BM_TableCopyStyle(benchmark::State& state)
{
    Tables f(1);
    for (auto _ : state) {
        QVariantMap style;
        f.tables.first()->addStyleToDictionary(~0u, style);
        benchmark::DoNotOptimize(style);
    }
}

void BM_TablePasteStyle(benchmark::State& state)
{
    Tables f(2);
    QVariantMap style;
    f.tables.first()->addStyleToDictionary(~0u, style);
    UndoManager* undo = f.document->undoManager();
    for (auto _ : state) {
        undo->beginUndoGrouping();
        f.tables.last()->applyStyle(style);
        undo->endUndoGrouping();
        state.PauseTiming();
        undo->removeAllActions();
        state.ResumeTiming();
    }
}

void BM_TableSelectSimilar(benchmark::State& state)
{
    Tables f(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.canvas->similarGraphics({f.tables.first().get()}));
}

// Argument: 0 times the drag step, 1 its undo.
void BM_TableEdgeDragAddingRows(benchmark::State& state)
{
    Tables f(1, 10, kNarrowColumns);
    TableGroup* table = f.tables.first().get();
    UndoManager* undo = f.document->undoManager();
    const bool timeUndo = state.range(0) != 0;
    for (auto _ : state) {
        if (timeUndo)
            state.PauseTiming();
        const QRectF b = table->bounds();
        float origin = float(b.y());
        undo->beginUndoGrouping();
        table->extendAxisToApproximateBounds(TableGroup::kRowAxis, float(b.y()),
                                             float(b.bottom() + kRowsAddedByDrag * kCellHeight), &origin);
        undo->endUndoGrouping();
        if (timeUndo)
            state.ResumeTiming();
        else
            state.PauseTiming();
        undo->undo();
        undo->removeAllActions();
        if (!timeUndo)
            state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_TableCopyStyle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TablePasteStyle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSelectSimilar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableEdgeDragAddingRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
