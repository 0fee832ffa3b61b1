// The table fitter: graphics lying roughly in rows and columns become the table they suggest,
// graphics that could never share a grid give none, and a layout that would ask for ever finer
// trials stays within the bounds on the search.
#include "CanvasViewTestSupport.h"
#include "canvas/TableGroupFitter.h"

#include "graphics/TableGroup.h"

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

struct FitterCanvas : ViewFixture {
    QList<Graphic*> place(const QList<QRectF>& rects)
    {
        QList<Graphic*> graphics;
        for (const QRectF& r : rects)
            graphics.append(add(rectangle(r)));
        return graphics;
    }
};

QList<float> fitterLinePositions(const TableGroup& table, int axis)
{
    QList<float> positions;
    for (const TableGroupLine& line : table.gridOnAxis(axis).lines)
        positions.append(line.position);
    return positions;
}

} // namespace

TEST(TableGroupFitterTest, GraphicsInRowsAndColumnsBecomeTheirTable)
{
    const struct {
        const char* what;
        QList<QRectF> rects;
        qint32 rows, columns;
        QList<float> rowLines, columnLines;
    } cases[] = {
        {"four squares two by two",
         {{0, 0, 40, 40}, {60, 0, 40, 40}, {0, 60, 40, 40}, {60, 60, 40, 40}},
         2, 2, {0, 40, 80}, {0, 40, 80}},
        {"three in a row, the middle one a little higher",
         {{0, 10, 40, 40}, {60, 4, 40, 40}, {120, 10, 40, 40}},
         1, 3, {0, 40}, {0, 40, 80, 120}},
        {"a wide and a narrow column",
         {{0, 0, 100, 30}, {120, 0, 20, 30}, {0, 40, 90, 30}, {120, 40, 20, 30}},
         2, 2, {0, 30, 60}, {0, 100, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FitterCanvas f;
        const QList<Graphic*> graphics = f.place(c.rects);
        TableGroupFitter fitter(graphics);
        ASSERT_TRUE(fitter.fit());
        const Ref<TableGroup> table = fitter.bestFit();
        ASSERT_TRUE(table);
        EXPECT_EQ(table->numberOfRows(), c.rows);
        EXPECT_EQ(table->numberOfColumns(), c.columns);
        EXPECT_EQ(fitterLinePositions(*table, TableGroup::kRowAxis), c.rowLines);
        EXPECT_EQ(fitterLinePositions(*table, TableGroup::kColumnAxis), c.columnLines);
        EXPECT_EQ(table->graphics().size(), graphics.size());
        // Reading order follows the rows: the graphics were placed row by row.
        QList<Graphic*> order = table->graphicsInReadingOrder();
        EXPECT_EQ(order, graphics);
    }
}

TEST(TableGroupFitterTest, GraphicsOnTopOfEachOtherNeverShareACell)
{
    FitterCanvas f;
    const QList<Graphic*> graphics = f.place({{10, 10, 50, 30}, {10, 10, 50, 30}});
    TableGroupFitter fitter(graphics);
    EXPECT_FALSE(fitter.fit());
    EXPECT_TRUE(fitter.fits().isEmpty());
    EXPECT_FALSE(fitter.bestFit());
    EXPECT_EQ(f.canvas->graphicCount(), 2);
}

TEST(TableGroupFitterTest, AGraphicFarThinnerThanItsRowCostsAHundred)
{
    FitterCanvas f;
    // Under a hundredth of the row's height: its strip pays 100 for it.
    const QList<Graphic*> graphics = f.place({{0, 0, 40, 100}, {60, 0, 40, 0.5}});
    TableGroupFitter fitter(graphics);
    ASSERT_TRUE(fitter.fit());
    const QList<TableGroupFitTrial>& rows = fitter.trials(TableGroupFitter::kRowAxis);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last().binCount(), 1);
    EXPECT_FLOAT_EQ(rows.last().bins.first().stretchBadness, 100);
    EXPECT_EQ(rows.first().binCount(), 2);
    EXPECT_FLOAT_EQ(rows.first().stretchBadness, 0);
}

TEST(TableGroupFitterTest, TheSearchStaysWithinItsBoundsInTheWorstCase)
{
    FitterCanvas f;
    // One very long graphic and two tiny ones a thousandth of a point apart: every trial lowers
    // the inset by little more than a hundredth of a point from half a million points down.
    const QList<Graphic*> graphics = f.place({{0, 0, 500000, 10}, {0, 100, 1, 1}, {0.002, 200, 1, 1}});
    TableGroupFitter fitter(graphics);
    const QList<TableGroupFitTrial> trials = fitter.trialsOnAxis(TableGroupFitter::kColumnAxis);
    EXPECT_EQ(trials.size(), TableGroupFitter::kMaxTrialsPerAxis);
    fitter.fit();
    EXPECT_LE(fitter.trials(TableGroupFitter::kColumnAxis).size(), TableGroupFitter::kMaxTrialsPerAxis);
    EXPECT_LE(fitter.trials(TableGroupFitter::kRowAxis).size(), TableGroupFitter::kMaxTrialsPerAxis);
    EXPECT_LE(fitter.cellsLaidOut(), TableGroupFitter::kMaxPairingCells + qint64(graphics.size()) * graphics.size());

    // Many graphics on a diagonal ask for grids of n × n in every pairing; the total stays bounded.
    FitterCanvas g;
    QList<QRectF> diagonal;
    for (int i = 0; i < 400; ++i)
        diagonal.append(QRectF(i * 11, i * 11, 10, 10));
    TableGroupFitter many(g.place(diagonal));
    many.fit();
    EXPECT_LE(many.cellsLaidOut(), TableGroupFitter::kMaxPairingCells + 400 * 400);
}
