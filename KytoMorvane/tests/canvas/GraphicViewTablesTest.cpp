// Tables on the canvas: Make Table from the selection (fitted, one cell, or refused), adding and
// selecting rows and columns from a cell, the table's edge handle adding and removing whole
// columns and changing sides when dragged past the opposite edge, and what the table and its
// selected cells look like with their handles.
#include "CanvasViewTestSupport.h"
#include "canvas/TableGroupCanvasHandles.h"

#include "TestSupport.h"

#include "graphics/KMKnobTrackingState.h"
#include "graphics/TableGroup.h"

#include "Foundation/UndoManager.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// Each test builds its own fixture, so canvas, selection and undo stack are never shared. Commands
// go in by selector name through the view and act on whatever is selected at that moment, so a
// test sets the selection first.
struct TableViewFixture : ViewFixture {
    TableViewFixture() : ViewFixture(QSize(400, 300))
    {
        TableGroupCanvasHandles::install();
        // The shapes are stored row by row, so the one at row r and column c has index 3 * r + c.
        // Steps of 70 and 50 leave gaps of 10 between the 60 by 40 rectangles, and together they
        // span 40 to 240 across and 40 to 130 down.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                shapes.append(add(rectangle(QRectF(40 + 70 * c, 40 + 50 * r, 60, 40))));
        // Pending events run before the undo stack is emptied, so undo steps they might register
        // are dropped too and a test's single undo reverts only its own command.
        QApplication::processEvents();
        document->undoManager()->removeAllActions();
    }
    bool send(const char* action) { return view->performAction(QString::fromLatin1(action), nullptr); }
    // Returns null unless the command leaves exactly one graphic selected and that graphic is a
    // table, so callers assert the result before using it.
    TableGroup* makeTable()
    {
        selection()->selectGraphics(shapes);
        send("makeTable:");
        QApplication::processEvents();
        return selected().size() == 1 ? dynamic_cast<TableGroup*>(selected().first()) : nullptr;
    }
    QList<Graphic*> selected() const { return view->selectedGraphics(); }
    QList<Graphic*> shapes;
};

} // namespace

TEST(GraphicViewTablesTest, MakeTableFitsTheSelectionAndUndoesInOneStep)
{
    TableViewFixture f;
    f.selection()->selectGraphics(f.shapes);
    EXPECT_EQ(f.view->validateSelector(QStringLiteral("makeTable:")), 1);
    TableGroup* table = f.makeTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->numberOfRows(), 2);
    EXPECT_EQ(table->numberOfColumns(), 3);
    // The six shapes now count as one graphic on the canvas, because they sit inside the table.
    EXPECT_EQ(f.canvas->graphicCount(), 1);
    EXPECT_EQ(f.document->undoManager()->undoActionName(), QStringLiteral("Make Table"));
    // The outline shows a table by the one table picture.
    EXPECT_FALSE(table->outlineImageChit().isNull());
    EXPECT_EQ(table->outlineImageChit(), TableGroupCanvasHandles().outlineImageChit());
    f.document->undoManager()->undo();
    EXPECT_EQ(f.canvas->graphicCount(), 6);
    // These pointers were taken before the command, so undo has to bring back the same objects,
    // outside any group, and not copies of them.
    for (Graphic* shape : f.shapes)
        EXPECT_EQ(shape->group(), nullptr);
}

TEST(GraphicViewTablesTest, MakeTableMakesOneCellTablesOrRefusesGraphicsThatCannotShareAGrid)
{
    TableViewFixture f;
    f.selection()->clearAndSelectGraphic(f.shapes.first());
    f.send("makeTable:");
    // With an empty selection value(0) gives null, where first() would be invalid, so a failed
    // command ends at the assertion below.
    auto* single = dynamic_cast<TableGroup*>(f.selected().value(0));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->numberOfRows(), 1);
    EXPECT_EQ(single->numberOfColumns(), 1);

    TableViewFixture g;
    // The twin has exactly the bounds of the first shape, so both would need the same cell. It
    // also brings the canvas to seven graphics.
    Graphic* twin = g.add(rectangle(g.shapes.first()->bounds()));
    g.selection()->clearAndSelectGraphics({g.shapes.first(), twin});
    g.send("makeTable:");
    EXPECT_EQ(g.canvas->graphicCount(), 7) << "nothing changed";
    EXPECT_EQ(g.selected().size(), 2);
}

TEST(GraphicViewTablesTest, InsertAndSelectRowsAndColumnsFromACell)
{
    TableViewFixture f;
    TableGroup* table = f.makeTable();
    ASSERT_TRUE(table);
    Graphic* cell = table->graphicAtRow(0, 1);
    f.selection()->clearAndSelectGraphic(cell);
    EXPECT_EQ(f.view->validateSelector(QStringLiteral("insertTableRow:")), 1);
    // The selection moves from the cell at row 0 to the one below it in the new row, and the next
    // insertion starts from there.
    f.send("insertTableRow:");
    EXPECT_EQ(table->numberOfRows(), 3);
    EXPECT_EQ(f.selected(), QList<Graphic*>{table->graphicAtRow(1, 1)});
    EXPECT_EQ(f.document->undoManager()->undoActionName(), QStringLiteral("Add Row"));

    f.send("insertTableColumn:");
    EXPECT_EQ(table->numberOfColumns(), 4);
    EXPECT_EQ(f.selected(), QList<Graphic*>{table->graphicAtRow(1, 2)});

    // The cell at row 1, column 2 is still selected. After the two insertions a row holds 3 + 1 =
    // 4 cells and a column 2 + 1 = 3.
    f.send("selectRow:");
    EXPECT_EQ(f.selected().size(), 4);
    f.selection()->clearAndSelectGraphic(table->graphicAtRow(0, 0));
    f.send("selectColumn:");
    EXPECT_EQ(f.selected().size(), 3);
}

TEST(GraphicViewTablesTest, TheEdgeHandleAddsColumnsAndChangesSidesPastTheOtherEdge)
{
    TableViewFixture f;
    TableGroup* table = f.makeTable();
    ASSERT_TRUE(table);
    const QRectF start = table->bounds();
    const qreal column = table->widthOfColumn(0);
    KMKnobTrackingState state;
    state.knob = 6; // the middle of the right edge
    table->startBoundsManipulation();
    table->pressKnob(6, f.view);
    // The pointer is 3 + 1.6 = 4.6 column widths from the fixed left edge, and the part column
    // counts as a whole one, giving 5.
    table->updateGraphicByTrackingKnob(&state, QPointF(start.right() + 1.6 * column, start.center().y()), f.view);
    EXPECT_EQ(table->numberOfColumns(), 5);
    EXPECT_EQ(state.knob, 6u);
    EXPECT_EQ(table->bounds().left(), start.left());
    // Past the left edge: the handle becomes the left one, the old left edge the fixed right edge,
    // and the columns fill the span from the pointer to it.
    table->updateGraphicByTrackingKnob(&state, QPointF(start.left() - 2 * column, start.center().y()), f.view);
    EXPECT_EQ(state.knob, 2u);
    // The span is measured from the old left edge, two column widths away, so neither the original
    // three columns nor the five of the previous step count.
    EXPECT_EQ(table->numberOfColumns(), 2);
    EXPECT_NEAR(table->bounds().right(), start.left(), 1e-3);
    table->stopBoundsManipulation();
    table->pressKnob(0, nullptr);
    // Two rows of two columns: the cells of removed columns must leave the group as well.
    EXPECT_EQ(table->graphics().size(), 4);
    // Converting each cell's table bounds back through the table's edges must give exactly its
    // real bounds, so cells and grid still agree after the change of sides.
    for (const Ref<Graphic>& g : table->graphics()) {
        TableGroupCellEntry entry;
        entry.setCellBounds(table->tableBoundsOfGraphic(g.get()));
        EXPECT_EQ(g->bounds(), table->boundsFromEdges(entry));
    }
}

TEST(GraphicViewTablesTest, TableHandlesAndSelectedCellsPicture)
{
    TableViewFixture f;
    TableGroup* table = f.makeTable();
    ASSERT_TRUE(table);
    f.view->setZoom(1.0);
    // The area leaves at least 20 points around the shapes' span, so handles on the table's edges
    // are in the picture.
    const QRectF area(20, 20, 260, 140);
    // makeTable() left the table itself selected, so this picture is taken before the selection
    // moves to two of its cells.
    EXPECT_TRUE(TestSupport::matchesReferenceImage(f.picture(area), TestSupport::dataPath(MORVANE_TEST_DATA, "table-handles.png")));
    f.selection()->clearAndSelectGraphics({table->graphicAtRow(0, 1), table->graphicAtRow(1, 2)});
    EXPECT_TRUE(TestSupport::matchesReferenceImage(f.picture(area), TestSupport::dataPath(MORVANE_TEST_DATA, "table-selected-cells.png")));
}
