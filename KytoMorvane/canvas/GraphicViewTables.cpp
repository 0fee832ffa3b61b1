// The canvas view's table commands: making tables from the selection, adding a row or column
// beside the current cell, and selecting a cell's row or column.
#include "canvas/GraphicView.h"
#include "canvas/GraphicViewEditSupport.h"
#include "canvas/TableGroupFitter.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/SolidGraphic.h"
#include "graphics/TableGroup.h"

#include <stdexcept>

using GraphicViewEditSupport::nameUndoAction;

// Finds the cell a table command works on. The graphic being edited comes first, then the first
// selected one; with onlySelected, a selection of several gives null. With three cells selected
// and false passed, the first is used.
Graphic* GraphicView::tableCommandCell(bool onlySelected) const
{
    Graphic* cell = editingGraphic();
    if (!cell) {
        const QList<Graphic*> selected = selectedGraphics();
        if (selected.isEmpty() || (onlySelected && selected.size() != 1))
            return nullptr;
        cell = selected.first();
    }
    // Only the direct parent counts: a graphic in a plain group inside a table is not taken for a
    // cell.
    return dynamic_cast<TableGroup*>(cell->group()) ? cell : nullptr;
}

// Makes a table from the selected graphics that qualify: solid, unlocked, not line labels and not
// in a group. One such graphic becomes a table of its own; two or more go through the fitter,
// which looks for one table to hold them.
void GraphicView::makeTable()
{
    KMSelection* sel = selection();
    KMModel* model = graphModel();
    if (!sel || !model)
        return;
    QList<Graphic*> candidates;
    for (Graphic* g : sel->orderedSelectedGraphics())
        if (dynamic_cast<SolidGraphic*>(g) && !g->isLocked() && !g->isLineLabel() && !g->group())
            candidates.append(g);
    // These are plain pointers, so each table needs an owner elsewhere once the local reference to
    // it ends.
    QList<Graphic*> made;
    const QList<Ref<Graphic>> keep(candidates.cbegin(), candidates.cend());
    sel->beginSelectionChange();
    try {
        if (candidates.size() < 2) {
            for (Graphic* g : candidates)
                if (Ref<TableGroup> table = TableGroup::tableWithGraphic(g))
                    made.append(table.get());
        } else {
            TableGroupFitter fitter(candidates);
            // The best fit is asked for only after fit() succeeds; otherwise the reference stays
            // empty and the document beeps.
            Ref<TableGroup> table = fitter.fit() ? fitter.bestFit() : Ref<TableGroup>();
            if (table)
                made.append(table.get());
            else if (GraphDocument* document = model->document())
                document->beep();
        }
    } catch (const std::invalid_argument&) {
        // Graphics of different containers cannot share a table: nothing changed.
        if (GraphDocument* document = model->document())
            document->beep();
    }
    if (!made.isEmpty()) {
        sel->clearAndSelectGraphics(made);
        nameUndoAction(model, "Make Table");
    }
    sel->endSelectionChange();
}

namespace GraphicViewTablesDetail {

// Duplicates the cell's last row or column and moves on to the new cell. The bounds are half-open:
// for rowBegin 1 and rowEnd 3, row 2 is duplicated and the new cell is looked up in row 3.
void insertBeside(GraphicView& view, bool row)
{
    Graphic* cell = view.tableCommandCell(false);
    auto* table = cell ? dynamic_cast<TableGroup*>(cell->group()) : nullptr;
    if (!table)
        return;
    const Ref<TableGroup> keepTable(table);
    const Ref<Graphic> keepCell(cell);
    const TableGroupCellBounds span = table->tableBoundsOfGraphic(cell);
    Graphic* added = nullptr;
    if (row) {
        table->duplicateRow(span.rowEnd - 1);
        added = table->graphicAtRow(span.rowEnd, span.columnBegin);
    } else {
        table->duplicateColumn(span.columnEnd - 1);
        added = table->graphicAtRow(span.rowBegin, span.columnEnd);
    }
    if (!added)
        return;
    // Without an edit, the selection moves from the old cell to the new one, and other selected
    // graphics stay selected. During an edit, the editing moves to the new cell's first text
    // instead.
    if (!view.editingGraphic()) {
        if (KMSelection* sel = view.selection()) {
            sel->deselectGraphic(cell);
            sel->selectGraphic(added);
        }
        return;
    }
    const QList<TextArea*> texts = GraphicView::allEditableTextInGraphics({Ref<Graphic>(added)});
    if (!texts.isEmpty())
        view.editTextArea(texts.first());
}

// Selects the cells along the current cell's row or column. A cell spanning several rows counts by
// its first: with rows 1 and 2, row 1 is selected.
void selectLine(GraphicView& view, bool row)
{
    Graphic* cell = view.tableCommandCell(false);
    auto* table = cell ? dynamic_cast<TableGroup*>(cell->group()) : nullptr;
    KMSelection* sel = view.selection();
    if (!table || !sel)
        return;
    const TableGroupCellBounds span = table->tableBoundsOfGraphic(cell);
    QList<Graphic*> cells;
    const qint32 count = row ? table->numberOfColumns() : table->numberOfRows();
    // The loop runs across the other direction, so a row is walked by column number; positions
    // without a graphic are skipped.
    for (qint32 k = 0; k < count; ++k)
        if (Graphic* g = row ? table->graphicAtRow(span.rowBegin, k) : table->graphicAtRow(k, span.columnBegin))
            cells.append(g);
    sel->beginSelectionChange();
    sel->selectGraphics(cells);
    sel->endSelectionChange();
}

} // namespace GraphicViewTablesDetail

void GraphicView::insertTableRow()
{
    GraphicViewTablesDetail::insertBeside(*this, true);
}

void GraphicView::insertTableColumn()
{
    GraphicViewTablesDetail::insertBeside(*this, false);
}

void GraphicView::selectRow()
{
    GraphicViewTablesDetail::selectLine(*this, true);
}

void GraphicView::selectColumn()
{
    GraphicViewTablesDetail::selectLine(*this, false);
}
