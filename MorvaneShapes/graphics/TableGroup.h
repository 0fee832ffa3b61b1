#pragma once
// A group whose members are the cells of a table: each member covers a rectangle of whole rows
// and columns on a grid of boundary lines, and its frame always follows the grid. Rows and
// columns are added, removed and resized as a whole; a cell that is resized pushes the lines of
// its row and column, and rows and columns then grow to what their cells need.
#include "graphics/Group.h"
#include "graphics/TableGroupCellEntry.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QVariantMap>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

struct KMKnobTrackingState;
class TableGroup;

// One boundary line of an axis: position (points from the table's origin; line 0 at 0 and
// positions never decrease) and thickness (0 for every line this system makes).
struct TableGroupLine {
    float position = 0;
    float thickness = 0;
};

struct GridDimensionInfo {
    qint32 lastLineIndex = -1; // -1: no lines
    QList<TableGroupLine> lines;
};

// The table's own handles belong to the application, which installs them at start-up; without
// them a table shows and drags its handles as a group does.
class TableGroupHandles {
public:
    virtual ~TableGroupHandles() = default;
    virtual void drawHandlesInView(TableGroup& table, KMAbstractDrawingView* view) = 0;
    virtual void updateGraphicByTrackingKnob(TableGroup& table, KMKnobTrackingState* state, QPointF point,
                                             KMAbstractDrawingView* view) = 0;
    // The picture a table shows in the outline sidebar.
    virtual QImage outlineImageChit() = 0;
};

class TableGroup : public Group {
public:
    static constexpr int kRowAxis = 0;    // horizontal lines, positions are y
    static constexpr int kColumnAxis = 1; // vertical lines, positions are x
    // An archive may not make more lines than this on an axis, nor more cells than this.
    static constexpr qint32 kMaxArchivedLinesPerAxis = 2000;
    static constexpr qint64 kMaxArchivedGridPositions = 1000000;
    static constexpr qreal kCellFitTolerance = 0.0001; // points

    TableGroup();
    ~TableGroup() override;

    QString graphicType() const override { return QStringLiteral("TableGroup"); }
    QString shortHumanReadableDescription() const override;

    // ---- Making tables ------------------------------------------------------------------------
    static Ref<TableGroup> tableWithGraphic(Graphic* graphic);
    // The graphics (at most rows × columns) fill the grid row by row; each column is as wide
    // and each row as tall as the largest graphic placed in it.
    static Ref<TableGroup> tableWithGraphics(const QList<Graphic*>& graphics, qint32 rows, qint32 columns);
    // One span per graphic; rows and columns of the given sizes. std::invalid_argument when the
    // counts disagree or a span lies outside the grid.
    static Ref<TableGroup> tableWithGraphicsAndBounds(const QList<Graphic*>& graphics,
                                                      const QList<TableGroupCellBounds>& bounds,
                                                      const QList<float>& rowHeights,
                                                      const QList<float>& columnWidths);

    // ---- Lookups ------------------------------------------------------------------------------
    qint32 numberOfRows() const { return m_grid[kRowAxis].lastLineIndex; }
    qint32 numberOfColumns() const { return m_grid[kColumnAxis].lastLineIndex; }
    float widthOfRow(qint32 row) const { return widthOfSpan(row, row + 1, kRowAxis); }
    float widthOfColumn(qint32 column) const { return widthOfSpan(column, column + 1, kColumnAxis); }
    qreal centerOfRow(qint32 row) const;
    qreal centerOfColumn(qint32 column) const;
    Graphic* graphicAtRow(qint32 row, qint32 column) const;
    // std::invalid_argument "Table cell … not in …" for a graphic that is not a member.
    TableGroupCellBounds tableBoundsOfGraphic(const Graphic* graphic) const;
    void setTableBoundsOfGraphic(const TableGroupCellBounds& bounds, Graphic* graphic);
    const GridDimensionInfo& gridOnAxis(int axis) const { return m_grid[axis]; }
    // The line record; std::out_of_range for an index outside 0 … lastLineIndex.
    const TableGroupLine& gridLine(qint32 index, int axis) const;
    float widthOfSpan(qint32 a, qint32 b, int axis) const;
    float centerOfSpan(qint32 a, qint32 b, int axis) const;
    QSizeF gridSize() const;
    QRectF boundsFromEdges(const TableGroupCellEntry& entry) const;
    // The span of the range p … q (relative to the origin) on the axis, trimmed toward the middle.
    CellDimensionInfo edgesNearestPositions(float p, float q, int axis);

    // ---- Editing ------------------------------------------------------------------------------
    void duplicateRow(qint32 row);
    void duplicateColumn(qint32 column);
    void removeRow(qint32 row);
    void removeColumn(qint32 column);
    void setWidthOfRow(float height, qint32 row);
    void setWidthOfColumn(float width, qint32 column);
    void setPositionOfBoundary(float position, qint32 line, bool horizontal);
    // std::invalid_argument "Wrong number of cells …" unless there is one graphic per column (a
    // row) or per row (a column).
    void insertGraphicsAtPosition(const QList<Ref<Graphic>>& graphics, qint32 position, bool asRow);
    void setGraphicsAttachingStrips(const QList<Ref<Graphic>>& graphics, const QList<QList<Graphic*>>& strips, int axis);
    void replaceGraphic(Graphic* member, const Ref<Graphic>& replacement) override;
    void flipHorizontally() override;
    void flipVertically() override;
    // One step of a drag of the table's own edge: whole spans are added or removed at either end
    // so that the grid comes near start … end (canvas coordinates); origin (on the axis) follows.
    bool extendAxisToApproximateBounds(int axis, float start, float end, float* origin);
    void fixupAllCells();
    void gcBoundariesOnAxis(int axis);
    // The grid-adjusting counter: while above 0 members moved into their cells register no undo
    // and have no cell guessed.
    void beginAdjustingGrid() { ++m_adjustingGrid; }
    void endAdjustingGrid() { --m_adjustingGrid; }
    bool isAdjustingGrid() const { return m_adjustingGrid > 0; }
    // The line of the axis that must keep its canvas position while the table is resized (-1:
    // none); at its present place, or at the given one.
    void setFixedLine(int axis, qint32 line);
    void setFixedLineAt(int axis, qint32 line, qreal canvasPosition);
    qint32 fixedLine(int axis) const { return m_fixedPointLine[axis]; }
    bool hasReplacementCellsStack() const { return m_replacementCellsStack != nullptr; }
    qsizetype parkedCellCount() const { return m_replacementCellsStack ? qsizetype(m_replacementCellsStack->size()) : 0; }

    // ---- Knobs, resizing and undo --------------------------------------------------------------
    void pressKnob(int knob, KMAbstractDrawingView* view, bool invalidate = true) override;
    void containedGraphicPressedKnob(Graphic* member, int knob, KMAbstractDrawingView* view) override;
    QRectF containedGraphicWillChangeBounds(Graphic* member, const QRectF& bounds, float rotation) override;
    void containedGraphicDidChangeBounds(Graphic* member) override;
    bool containedGraphicCanShrink(const Graphic* member) const override;
    bool containedGraphicShouldImplicitlyDelete(const Graphic* member) const override;
    bool containedGraphicShouldImplicitlyDelete(Graphic* member) const override;
    bool containedGraphicCanRotate(Graphic* member) const override;
    bool canRotate() const override { return false; }
    bool canHaveSingleMember() const override { return true; }
    void updateChildrenAfterSettingBoundsFrom(const QRectF& old) override;
    void applyConstraints() override;
    void startBoundsManipulation() override;
    void stopBoundsManipulation() override;
    void saveBoundInfo() override;
    QString mouseTipWhileMovingKnob(const KMKnobTrackingState& state, KMAbstractDrawingView* view) const override;
    QSizeF naturalSizeIfFree() const override { return bounds().size(); }
    void drawHandlesInView(KMAbstractDrawingView* view) override;
    // The application's table picture; none without the installed handles.
    QImage outlineImageChit() override;
    void updateGraphicByTrackingKnob(KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view) override;
    // What Group would do with the knob: the fall-back of the application's table handles.
    void groupUpdateGraphicByTrackingKnob(KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view)
    {
        Group::updateGraphicByTrackingKnob(state, point, view);
    }
    void groupDrawHandlesInView(KMAbstractDrawingView* view) { Group::drawHandlesInView(view); }
    static void setHandles(TableGroupHandles* handles); // not owned; null removes them

    // ---- Membership, text, styles ---------------------------------------------------------------
    void willSetGraphicsTo(const QList<Ref<Graphic>>& graphics) override;
    void didSetGraphicsFrom(const QList<Ref<Graphic>>& old, const QSet<Graphic*>& removed) override;
    // Members in reading order: by row, then by column.
    QList<Graphic*> graphicsInReadingOrder() const;
    void addEditableText(QList<TextArea*>& texts) override;
    void addText(QList<TextArea*>& texts) override;
    bool canApplyStyle(const QVariantMap& styleDictionary) const override;
    void applyStyle(const QVariantMap& styleDictionary) override;
    void addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const override;
    bool isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const override;

    // ---- Archive ------------------------------------------------------------------------------
    QVariantMap propertyListRepresentation(KMExportContext* context) const override;
    // A damaged grid (a span outside it, overlapping cells, absurd counts) raises
    // std::runtime_error, which the reader reports as a non-fatal error.
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context) override;
    void restoreFromArchiveWithContext(KMImportContext* context) override;
    // The table archive for an archive of the retired multi-text graphic; empty for empty.
    static QVariantMap tablePlistFromMultiTextPlist(const QVariantMap& multiText);
    // The axis form: per line the cells beginning (or, spanning more than one, ending) there.
    QVariant propertyListRepresentationOfAxis(int axis, bool useUniqueIDs) const;

private:
    struct CellRecord {
        Ref<Graphic> member;
        TableGroupCellEntry entry;
    };
    struct TrackingState {
        CellDimensionInfo span[2];
        Graphic* nonretainedGraphic = nullptr;
    };

    TableGroupLine& lineRef(qint32 index, int axis, const char* operation);
    const TableGroupCellEntry* entryFor(const Graphic* graphic) const;
    // Access that may change cells: drops the index of the grid.
    TableGroupCellEntry* mutableEntryFor(const Graphic* graphic);
    QHash<const Graphic*, CellRecord>& mutableCells();
    [[noreturn]] void raiseNotMember(const Graphic* graphic) const;
    QRectF cellRectInCanvas(const TableGroupCellEntry& entry, QPointF* center) const;
    void fixupCell(Graphic* member);
    void guessEdges(TableGroupCellEntry& entry, const QRectF& bounds);
    void arrangeCells(const QList<Graphic*>& graphics, qint32 rows, qint32 columns);
    void setRowsAndColumns(const QList<float>& rowHeights, const QList<float>& columnWidths);
    void setTableBoundsForGraphics(const QList<TableGroupCellBounds>& bounds, const QList<Graphic*>& graphics);
    void setBoundsToGridSize(bool undoable);
    void loadAxes(const QVariantMap& dictionary);
    void adjustGridFromGraphics(const QList<Ref<Graphic>>& graphics, const QList<QVariantMap>* saved);
    void checkArchivedCells() const;
    void finishConvertingFromMultiText();

    // Grid algebra
    qint32 insertBoundaryOnAxis(int axis, qint32 after);
    void setWidthOfSpan(float width, qint32 a, qint32 b, int axis);
    // What the spans one drag step adds share: the graphics that can touch the line copied next
    // (all members when not known), and for each copy the graphic it was first copied from,
    // whose archive is written once and read for every copy of it.
    struct SpanCopying {
        bool candidatesKnown = false;
        QList<Graphic*> candidates;
        QList<Ref<Graphic>> pending; // copies not yet members
        QHash<const Graphic*, Graphic*> sourceOf;
        QHash<const Graphic*, QVariantMap> archives;
    };
    // Copies the cells along line n into the new span there; answers the copies (with their cells
    // recorded) for adoptCells to make members.
    QList<Ref<Graphic>> duplicateVectorOnAxis(int axis, qint32 n, bool fromLeft, SpanCopying* copying = nullptr);
    void adoptCells(const QList<Ref<Graphic>>& added);
    void deleteToRight(bool toRight, qint32 k, int axis);
    void duplicateSpan(int axis, qint32 index);
    void removeSpan(int axis, qint32 index);
    void setWidthOfSpanUndoably(float width, qint32 index, int axis);
    bool collapseEmptySpansOnAxis(int axis);
    void forceAxisToHaveSpans(int axis, qint32 n);
    void flipEdgesOnAxis(int axis);
    void tableFlip(bool horizontal);

    // Resizing and undo. A snapshot of the grid for undo: the simple one holds the lines, centre
    // and rotation; the complex one also the members and their cells (axis forms by index).
    struct GridSnapshot {
        QList<TableGroupLine> lines[2];
        QRectF bounds;
        float rotation = 0;
        bool complex = false;
        QList<Ref<Graphic>> graphics;
        QList<TableGroupCellEntry> entries; // one per graphic
        QList<qint32> ids;                  // one per graphic: what a graphic taken off the canvas gets back
    };
    bool enforceMinimumSizesForAxis(int axis, int otherAxis);
    void addPendingRange(int axis, qint32 begin, qint32 end);
    GridSnapshot archivedGridPositions() const;
    static QSizeF sizeFromArchivedGridPositions(const GridSnapshot& snapshot);
    void unarchiveGridPositions(const GridSnapshot& snapshot);
    void registerUndoGridPositions();
    void registerComplexUndo();
    void revertToSavedState(const GridSnapshot& snapshot);
    void nameUndoAction(const char* name);
    void closedUndoGroup();
    void markManipulating(bool on);

    QHash<const Graphic*, CellRecord> m_graphicInfo;
    // The member at each grid position, row by row, made when first asked after a change: a pass
    // over the grid then costs its size, not its size times the members.
    struct CellIndex {
        qint32 rows = 0;
        qint32 columns = 0;
        std::vector<Graphic*> cells;
    };
    mutable std::optional<CellIndex> m_cellIndex;
    GridDimensionInfo m_grid[2];
    qint32 m_adjustingGrid = 0;
    TrackingState m_trackingState;
    QPointF m_fixedPoint;
    qint32 m_fixedPointLine[2] = {-1, -1};
    Graphic* m_constraintPrivilegedCell = nullptr; // not retained; cleared when it leaves
    CellDimensionInfo m_constraint[2];
    QString m_haveRegisteredToClearUndoFlags;
    UndoManager* m_observedUndoManager = nullptr;
    bool m_registeredSimpleUndo = false;
    bool m_applyingConstraints = false;
    std::optional<GridSnapshot> m_storedUndoState;
    std::unique_ptr<std::deque<TableGroupCellExpelled>> m_replacementCellsStack;
};
