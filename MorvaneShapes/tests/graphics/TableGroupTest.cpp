// Tables: the grid's archive (and the refusal of damaged grids), the cell lookups, and the edits
// that add, remove and resize rows and columns keeping every member in its cell, each undone to
// the very archive it started from.
#include "CanvasTestSupport.h"

#include "archiving/PropertyListImportContext.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/TableGroup.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "styles/TextPositionStyleElement.h"

#include "AppKit/Color.h"

#include "Foundation/KMError.h"

#include <QJsonDocument>

#include <functional>

#include <gtest/gtest.h>

namespace {

struct TableCell {
    TableGroupCellBounds span;
    QString name;
};

// A table on a canvas whose members are rectangles, made from spans and sizes; the undo history
// starts empty.
struct TableOnCanvas : CanvasTest::CanvasFixture {
    TableOnCanvas(const QList<TableCell>& cells, const QList<float>& rowHeights, const QList<float>& columnWidths)
    {
        QList<Graphic*> graphics;
        QList<TableGroupCellBounds> spans;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
            g->reallySetBounds(QRectF(200 + 10 * i, 100 + 7 * i, 30, 20));
            g->setUserData(QVariantMap{{"name", cells.at(i).name}});
            canvas->insertGraphic(g, 0, canvas->layers().first().get());
            graphics.append(g.get());
            spans.append(cells.at(i).span);
        }
        table = TableGroup::tableWithGraphicsAndBounds(graphics, spans, rowHeights, columnWidths);
        undo()->removeAllActions();
    }
    Graphic* named(const QString& name) const
    {
        for (const Ref<Graphic>& g : table->graphics())
            if (g->userData().value("name").toString() == name)
                return g.get();
        return nullptr;
    }
    // The archive as indented text, so that a failure shows where two archives part.
    std::string archive() const { return archiveText(table->propertyListRepresentation(nullptr)); }
    static std::string archiveText(const QVariantMap& archive)
    {
        return QJsonDocument::fromVariant(archive).toJson().toStdString();
    }
    Ref<TableGroup> table;
};

// Rows 20, 30, 40 high; columns 50, 60, 70, 80 wide; "wide" spans columns 0 and 1 of row 0.
TableOnCanvas threeByFour()
{
    QList<TableCell> cells{{{0, 2, 0, 1}, "wide"}};
    for (qint32 r = 0; r < 3; ++r)
        for (qint32 c = r == 0 ? 2 : 0; c < 4; ++c)
            cells.append({{c, c + 1, r, r + 1}, QStringLiteral("r%1c%2").arg(r).arg(c)});
    return TableOnCanvas(cells, {20, 30, 40}, {50, 60, 70, 80});
}

// Every member sits in its cell, the cells cover the grid once, and the table is the grid.
void expectTableIsSound(const TableGroup& table)
{
    const qint32 rows = table.numberOfRows(), columns = table.numberOfColumns();
    QList<int> covered(rows * columns, 0);
    for (const Ref<Graphic>& g : table.graphics()) {
        const TableGroupCellBounds span = table.tableBoundsOfGraphic(g.get());
        ASSERT_TRUE(span.rowBegin >= 0 && span.rowBegin < span.rowEnd && span.rowEnd <= rows);
        ASSERT_TRUE(span.columnBegin >= 0 && span.columnBegin < span.columnEnd && span.columnEnd <= columns);
        TableGroupCellEntry entry;
        entry.setCellBounds(span);
        const QRectF cell = table.boundsFromEdges(entry);
        EXPECT_NEAR(g->bounds().x(), cell.x(), 1e-3);
        EXPECT_NEAR(g->bounds().y(), cell.y(), 1e-3);
        EXPECT_NEAR(g->bounds().width(), cell.width(), 1e-3);
        EXPECT_NEAR(g->bounds().height(), cell.height(), 1e-3);
        for (qint32 r = span.rowBegin; r < span.rowEnd; ++r)
            for (qint32 c = span.columnBegin; c < span.columnEnd; ++c)
                ++covered[r * columns + c];
    }
    EXPECT_EQ(covered, QList<int>(rows * columns, 1));
    // The lookup by position answers the member covering it, after whatever edit came before.
    for (const Ref<Graphic>& g : table.graphics()) {
        const TableGroupCellBounds span = table.tableBoundsOfGraphic(g.get());
        for (qint32 r = span.rowBegin; r < span.rowEnd; ++r)
            for (qint32 c = span.columnBegin; c < span.columnEnd; ++c)
                EXPECT_EQ(table.graphicAtRow(r, c), g.get()) << r << ", " << c;
    }
    EXPECT_EQ(table.graphicAtRow(rows, 0), nullptr);
    EXPECT_EQ(table.graphicAtRow(0, columns), nullptr);
    EXPECT_NEAR(table.bounds().width(), table.gridSize().width(), 1e-3);
    EXPECT_NEAR(table.bounds().height(), table.gridSize().height(), 1e-3);
}

struct ReadingTable {
    ReadingTable() { context->beginModelImport({}, nullptr); }
    Ref<TableGroup> read(const QVariantMap& archive)
    {
        Ref<Graphic> g = Graphic::graphicWithPropertyListRepresentation(archive, context.get());
        if (g)
            g->restoreFromArchiveWithContext(context.get());
        return Ref<TableGroup>(dynamic_cast<TableGroup*>(g.get()));
    }
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
};

QList<float> linePositions(const TableGroup& table, int axis)
{
    QList<float> positions;
    for (const TableGroupLine& line : table.gridOnAxis(axis).lines)
        positions.append(line.position);
    return positions;
}

} // namespace

TEST(TableGroup, ArchiveRoundTripKeepsSpansLinesAndTheArchiveItself)
{
    TableOnCanvas f = threeByFour();
    expectTableIsSound(*f.table);
    const QVariantMap archive = f.table->propertyListRepresentation(nullptr);
    const QVariantList gridH = archive.value("GridH").toList();
    const QVariantList gridV = archive.value("GridV").toList();
    ASSERT_EQ(gridH.size(), 4);
    ASSERT_EQ(gridV.size(), 5);
    const qint64 wide = f.named("wide")->uniqueID();
    EXPECT_TRUE(gridV.at(0).toList().contains(wide)) << "begins at line 0";
    EXPECT_TRUE(gridV.at(2).toList().contains(wide)) << "spans two columns, so named at its end too";

    ReadingTable reading;
    const Ref<TableGroup> copy = reading.read(archive);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(reading.context->errors().isEmpty());
    EXPECT_EQ(copy->numberOfRows(), 3);
    EXPECT_EQ(copy->numberOfColumns(), 4);
    EXPECT_EQ(linePositions(*copy, TableGroup::kRowAxis), QList<float>({0, 20, 50, 90}));
    EXPECT_EQ(linePositions(*copy, TableGroup::kColumnAxis), QList<float>({0, 50, 110, 180, 260}));
    EXPECT_EQ(copy->bounds(), f.table->bounds());
    for (const Ref<Graphic>& g : copy->graphics()) {
        const QString name = g->userData().value("name").toString();
        EXPECT_EQ(copy->tableBoundsOfGraphic(g.get()), f.table->tableBoundsOfGraphic(f.named(name))) << name.toStdString();
    }
    // The grid and every cell's frame come back as written.
    const QVariantMap again = copy->propertyListRepresentation(nullptr);
    EXPECT_EQ(again.value("GridH"), archive.value("GridH"));
    EXPECT_EQ(again.value("GridV"), archive.value("GridV"));
    const QVariantList members = archive.value("Graphics").toList(), membersAgain = again.value("Graphics").toList();
    ASSERT_EQ(membersAgain.size(), members.size());
    for (qsizetype i = 0; i < members.size(); ++i)
        EXPECT_EQ(membersAgain.at(i).toMap().value("Bounds"), members.at(i).toMap().value("Bounds"));
    expectTableIsSound(*copy);
}

TEST(TableGroup, AOneRowTableWritesNoRowFormAndAnUnnamedCellSpansTheTable)
{
    TableOnCanvas f({{{0, 1, 0, 1}, "a"}, {{1, 2, 0, 1}, "b"}}, {40}, {30, 30});
    QVariantMap archive = f.table->propertyListRepresentation(nullptr);
    EXPECT_FALSE(archive.contains("GridH"));
    ReadingTable reading;
    Ref<TableGroup> copy = reading.read(archive);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->numberOfRows(), 1);
    EXPECT_EQ(copy->tableBoundsOfGraphic(copy->graphicAtRow(0, 1)), (TableGroupCellBounds{1, 2, 0, 1}));

    TableOnCanvas single({{{0, 1, 0, 1}, "only"}}, {40}, {30});
    archive = single.table->propertyListRepresentation(nullptr);
    EXPECT_FALSE(archive.contains("GridH") || archive.contains("GridV"));
    copy = reading.read(archive);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->tableBoundsOfGraphic(copy->graphics().first().get()), (TableGroupCellBounds{0, 1, 0, 1}));
}

TEST(TableGroup, DamagedGridsAreRefusedWithANonFatalError)
{
    TableOnCanvas f({{{0, 1, 0, 1}, "a"}, {{1, 2, 0, 1}, "b"}, {{0, 1, 1, 2}, "c"}, {{1, 2, 1, 2}, "d"}}, {20, 20}, {30, 30});
    const QVariantMap good = f.table->propertyListRepresentation(nullptr);
    const qint64 a = f.named("a")->uniqueID(), b = f.named("b")->uniqueID();
    QVariantList huge;
    for (int i = 0; i < 100000; ++i)
        huge.append(qint64(i));
    QVariantList wide;
    for (int i = 0; i < 1500; ++i)
        wide.append(QVariant(QVariantList()));
    const struct {
        const char* what;
        QVariantMap changes;
        const char* reason;
    } cases[] = {
        {"a cell beginning at the last line", {{"GridV", QVariantList{QVariantList(), b, a}}}, "outside the grid"},
        {"a cell named only at one line twice", {{"GridV", QVariantList{QVariantList{a, a}, b, QVariantList()}}}, "outside the grid"},
        {"two cells on one place", {{"GridV", QVariantList{QVariantList{a, b}, QVariantList(), QVariantList()}}}, "overlap"},
        {"more lines than any table", {{"GridH", huge}}, "boundary lines"},
        {"a grid too large to map", {{"GridH", wide}, {"GridV", wide}}, "by"},
        {"no cells at all", {{"Graphics", QVariantList()}}, "does not contain any cells"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap archive = good;
        for (auto it = c.changes.cbegin(); it != c.changes.cend(); ++it)
            archive.insert(it.key(), it.value());
        ReadingTable reading;
        EXPECT_FALSE(reading.read(archive));
        ASSERT_EQ(reading.context->errors().size(), 1);
        const KMError& error = reading.context->errors().first();
        EXPECT_EQ(error.code(), 1);
        EXPECT_TRUE(error.localizedDescription().startsWith("Exception loading TableGroup"));
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromLatin1(c.reason))) << error.localizedDescription().toStdString();
    }
    ReadingTable reading;
    EXPECT_TRUE(reading.read(good)) << "the untouched archive still reads";
}

TEST(TableGroup, EditsKeepEveryCellInPlaceAndUndoRestoresTheArchive)
{
    const struct {
        const char* what;
        std::function<void(TableGroup&)> edit;
        qint32 rows, columns;
        QString undoName;
    } cases[] = {
        {"add a row below row 1", [](TableGroup& t) { t.duplicateRow(1); }, 4, 4, "Add Row"},
        {"add a column after the spanning cell", [](TableGroup& t) { t.duplicateColumn(1); }, 3, 5, "Add Column"},
        {"remove column 1, under the spanning cell", [](TableGroup& t) { t.removeColumn(1); }, 3, 3, "Remove Column"},
        {"remove row 2", [](TableGroup& t) { t.removeRow(2); }, 2, 4, "Remove Row"},
        {"resize column 2", [](TableGroup& t) { t.setWidthOfColumn(95, 2); }, 3, 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TableOnCanvas f = threeByFour();
        const std::string before = f.archive();
        {
            CanvasTest::UndoStep step(f.document.get());
            c.edit(*f.table);
        }
        EXPECT_EQ(f.table->numberOfRows(), c.rows);
        EXPECT_EQ(f.table->numberOfColumns(), c.columns);
        expectTableIsSound(*f.table);
        EXPECT_EQ(f.undo()->undoActionName(), c.undoName);
        const std::string after = f.archive();
        EXPECT_NE(after, before);
        f.undo()->undo();
        EXPECT_EQ(f.archive(), before);
        expectTableIsSound(*f.table);
        f.undo()->redo();
        EXPECT_EQ(f.archive(), after);
    }
}

TEST(TableGroup, RowAndColumnEditsFollowTheirSpans)
{
    TableOnCanvas f = threeByFour();
    f.table->duplicateColumn(0);
    // The new column 1 copies the cell of column 0 in rows 1 and 2; the wide cell grows over it.
    EXPECT_EQ(f.table->tableBoundsOfGraphic(f.named("wide")), (TableGroupCellBounds{0, 3, 0, 1}));
    EXPECT_NE(f.table->graphicAtRow(1, 1), f.named("r1c0"));
    EXPECT_EQ(f.table->graphicAtRow(1, 1)->userData().value("name").toString(), "r1c0");
    EXPECT_EQ(f.table->widthOfColumn(1), 50);

    f.table->removeColumn(0);
    f.table->removeColumn(0);
    // The wide cell lost two of its three columns; the cells of those columns went.
    EXPECT_EQ(f.table->tableBoundsOfGraphic(f.named("wide")), (TableGroupCellBounds{0, 1, 0, 1}));
    EXPECT_EQ(f.named("r1c0"), nullptr);
    EXPECT_EQ(f.table->bounds().width(), 60 + 70 + 80);
    expectTableIsSound(*f.table);

    const float height = f.table->bounds().height();
    f.table->removeRow(1);
    EXPECT_EQ(f.table->bounds().height(), height - 30);
    expectTableIsSound(*f.table);
}

TEST(TableGroup, NearestEdgesTrimRangesTowardTheirMiddle)
{
    TableOnCanvas f({{{0, 1, 0, 1}, "a"}, {{1, 2, 0, 1}, "b"}, {{2, 3, 0, 1}, "c"}}, {10}, {10, 10, 10});
    const struct {
        float p, q;
        CellDimensionInfo expected;
    } cases[] = {
        {4, 26, {0, 3}},
        {6, 24, {1, 2}},
        {6, 14, {1, 2}},
        {26, 4, {0, 3}},
        {45, 50, {3, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.table->edgesNearestPositions(c.p, c.q, TableGroup::kColumnAxis), c.expected) << c.p << " to " << c.q;
}

TEST(TableGroup, LookupsAnswerForSpannedPositionsAndRefuseStrangers)
{
    TableOnCanvas f({{{0, 1, 0, 2}, "tall"}, {{1, 2, 0, 1}, "b"}, {{1, 2, 1, 2}, "d"}}, {20, 20}, {30, 30});
    EXPECT_EQ(f.table->graphicAtRow(0, 0), f.named("tall"));
    EXPECT_EQ(f.table->graphicAtRow(1, 0), f.named("tall"));
    EXPECT_EQ(f.table->graphicAtRow(2, 0), nullptr);
    const Ref<Graphic> stranger = Graphic::create<ShapedGraphic>();
    EXPECT_THROW(f.table->tableBoundsOfGraphic(stranger.get()), std::invalid_argument);
    EXPECT_THROW(f.table->gridLine(3, TableGroup::kRowAxis), std::logic_error);
    EXPECT_THROW(f.table->insertGraphicsAtPosition({stranger}, 0, true), std::invalid_argument);
}

TEST(TableGroup, DraggingTheTableEdgeAddsParksAndBringsBackWholeRows)
{
    TableOnCanvas f({{{0, 1, 0, 1}, "a"}, {{1, 2, 0, 1}, "b"}}, {20}, {30, 30});
    f.table->pressKnob(4, nullptr, false); // the bottom edge
    ASSERT_TRUE(f.table->hasReplacementCellsStack());
    const QRectF b = f.table->bounds();
    float origin = float(b.y());
    // 1.5 row heights further down: two new rows, copies of the last.
    ASSERT_TRUE(f.table->extendAxisToApproximateBounds(TableGroup::kRowAxis, float(b.y()), float(b.bottom() + 30), &origin));
    EXPECT_EQ(f.table->numberOfRows(), 3);
    EXPECT_EQ(f.table->graphics().size(), 6);
    // Each copy is a copy of the cell above it in its column, with an identifier of its own.
    QSet<qint32> ids;
    for (qint32 r = 0; r < 3; ++r)
        for (qint32 c = 0; c < 2; ++c) {
            const Graphic* cell = f.table->graphicAtRow(r, c);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->userData().value("name").toString(), c == 0 ? "a" : "b") << r << ", " << c;
            ids.insert(cell->uniqueID());
        }
    EXPECT_EQ(ids.size(), 6);
    const QList<Ref<Graphic>> grown = f.table->graphics();
    // Back up: the copies are parked, not deleted.
    ASSERT_TRUE(f.table->extendAxisToApproximateBounds(TableGroup::kRowAxis, float(b.y()), float(b.bottom()), &origin));
    EXPECT_EQ(f.table->numberOfRows(), 1);
    EXPECT_EQ(f.table->parkedCellCount(), 4);
    // Down again: the parked graphics come back instead of new copies.
    ASSERT_TRUE(f.table->extendAxisToApproximateBounds(TableGroup::kRowAxis, float(b.y()), float(b.bottom() + 40), &origin));
    EXPECT_EQ(f.table->parkedCellCount(), 0);
    QSet<Graphic*> before, now;
    for (const Ref<Graphic>& g : grown)
        before.insert(g.get());
    for (const Ref<Graphic>& g : f.table->graphics())
        now.insert(g.get());
    EXPECT_EQ(now, before);
    f.table->extendAxisToApproximateBounds(TableGroup::kRowAxis, float(b.y()), float(b.bottom() + 20), &origin);
    EXPECT_EQ(f.table->parkedCellCount(), 2);
    f.table->pressKnob(0, nullptr, false);
    EXPECT_FALSE(f.table->hasReplacementCellsStack());
    EXPECT_EQ(f.table->graphics().size(), 4);
}

// One step of a drag of an edge adds whole rows at either end, copies of the row there, and is
// undone to the very archive it started from.
TEST(TableGroup, EdgeDragStepsAreUndoneToTheArchive)
{
    const struct {
        const char* what;
        qreal above, below; // points the edge moves out
        qint32 rows;
    } cases[] = {
        {"the bottom edge two rows of 40 down", 0, 80, 5},
        {"the top edge three rows of 20 up", 60, 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TableOnCanvas f = threeByFour();
        const std::string before = f.archive();
        const QRectF b = f.table->bounds();
        float origin = float(b.y());
        {
            CanvasTest::UndoStep step(f.document.get());
            ASSERT_TRUE(f.table->extendAxisToApproximateBounds(TableGroup::kRowAxis, float(b.top() - c.above),
                                                               float(b.bottom() + c.below), &origin));
        }
        EXPECT_EQ(f.table->numberOfRows(), c.rows);
        EXPECT_EQ(f.table->graphics().size(), 11 + 4 * (c.rows - 3) - (c.above > 0 ? c.rows - 3 : 0));
        // The copies read their source's style once and look alike, as the cells they copy do:
        // the whole table's style is written for two looks at most.
        const quint64 written = MorvaneStyle::archivesWritten();
        QVariantMap copied;
        f.table->addStyleToDictionary(~0u, copied);
        EXPECT_LE(MorvaneStyle::archivesWritten() - written, 2u);
        f.undo()->undo();
        EXPECT_EQ(f.archive(), before);
    }
}

TEST(TableGroup, ResizingTheTableScalesColumnsAndDraggingACellPushesItsLines)
{
    TableOnCanvas f({{{0, 1, 0, 1}, "a"}, {{1, 2, 0, 1}, "b"}, {{2, 3, 0, 1}, "c"}}, {50}, {30, 30, 40});
    const QRectF b = f.table->bounds();
    f.table->setBounds(QRectF(b.topLeft(), QSizeF(200, 50)));
    EXPECT_EQ(linePositions(*f.table, TableGroup::kColumnAxis), QList<float>({0, 60, 120, 200}));
    EXPECT_EQ(linePositions(*f.table, TableGroup::kRowAxis), QList<float>({0, 50}));
    expectTableIsSound(*f.table);

    // The right edge of the middle cell 20 points outwards: its column widens, the lines after
    // it move, the left edge of the table stays.
    Graphic* middle = f.named("b");
    const QRectF cell = middle->bounds();
    middle->setBounds(QRectF(cell.topLeft(), QSizeF(cell.width() + 20, cell.height())));
    EXPECT_EQ(linePositions(*f.table, TableGroup::kColumnAxis), QList<float>({0, 60, 140, 220}));
    EXPECT_EQ(f.table->bounds().x(), b.x());
    EXPECT_EQ(f.table->bounds().width(), 220);
    expectTableIsSound(*f.table);
}

TEST(TableGroup, FlipsMirrorSpansAndLines)
{
    TableOnCanvas f({{{0, 2, 0, 1}, "wide"}, {{0, 1, 1, 2}, "a"}, {{1, 2, 1, 2}, "b"}, {{2, 3, 0, 2}, "tall"}}, {20, 30}, {10, 20, 40});
    f.table->flipHorizontally();
    EXPECT_EQ(f.table->tableBoundsOfGraphic(f.named("tall")), (TableGroupCellBounds{0, 1, 0, 2}));
    EXPECT_EQ(f.table->tableBoundsOfGraphic(f.named("wide")), (TableGroupCellBounds{1, 3, 0, 1}));
    EXPECT_EQ(linePositions(*f.table, TableGroup::kColumnAxis), QList<float>({0, 40, 60, 70}));
    expectTableIsSound(*f.table);
}

// Pasting a style onto a table changes every cell as one batch: the canvas announces one change
// of the cells and the table, where it used to measure, redisplay and announce the whole table
// once per cell (seconds for 10,000 cells). Undo takes every cell's style back.
TEST(TableGroup, PastingAStyleChangesEveryCellAsOneAnnouncedChange)
{
    TableOnCanvas f = threeByFour();
    const std::string before = f.archive();
    QVariantMap style;
    f.table->addStyleToDictionary(~0u, style);

    CanvasTest::NotificationRecorder recorder({GraphicsDidChangeNotification});
    f.undo()->beginUndoGrouping();
    f.table->applyStyle(style);
    f.undo()->endUndoGrouping();

    ASSERT_EQ(recorder.count(GraphicsDidChangeNotification, f.canvas.get()), 1);
    const QVariantMap info = recorder.posted.front().userInfo;
    EXPECT_TRUE(info.contains(GraphicsNotificationKey));
    EXPECT_TRUE(f.undo()->canUndo());
    f.undo()->undo();
    EXPECT_EQ(f.archive(), before);
}

// Cells that look alike share what is written of their style and what a pasted style makes of
// it: a table's style is written once for all its cells alike, pasted by reading it once, and
// each cell still ends with the very settings it would have read itself; undo restores the
// archive byte for byte.
TEST(TableGroup, CellsAlikeWriteAndReadTheirStyleOnce)
{
    TableOnCanvas f = threeByFour();
    const QList<Ref<Graphic>> cells = f.table->graphics();
    // Every cell given one look through the elements' own setters, as an inspector gives it:
    // one setting to all of them, then the next.
    const auto forEachCell = [&cells](const std::function<void(MorvaneStyle*)>& edit) {
        for (const Ref<Graphic>& cell : cells)
            edit(cell->style());
    };
    forEachCell([](MorvaneStyle* s) { s->fillStyle()->setFillType(FillStyleElement::LinearFill); });
    forEachCell([](MorvaneStyle* s) { s->fillStyle()->setGradientColor(Color::colorWithDeviceRed(0.2, 0.4, 0.6)); });
    forEachCell([](MorvaneStyle* s) { s->strokeStyle()->setLinePattern(3); });
    forEachCell([](MorvaneStyle* s) { s->strokeStyle()->setLineWidth(2.5f); });
    forEachCell([](MorvaneStyle* s) { s->shadowStyle()->setShadowVector(QPointF(4, -2)); });
    forEachCell([](MorvaneStyle* s) { s->textPositionStyle()->setTextFlow(2); });
    const auto styleArchive = [](const Graphic* g) {
        return TableOnCanvas::archiveText(g->style()->propertyListRepresentation(nullptr, nullptr));
    };
    const std::string look = styleArchive(cells.first().get());

    quint64 written = MorvaneStyle::archivesWritten();
    QVariantMap copied;
    f.table->addStyleToDictionary(~0u, copied);
    EXPECT_EQ(MorvaneStyle::archivesWritten() - written, 1u);

    // Another look on every cell, then the copied one pasted back.
    forEachCell([](MorvaneStyle* s) { s->fillStyle()->setColor(Color::colorWithDeviceRed(1, 0, 0)); });
    forEachCell([](MorvaneStyle* s) { s->strokeStyle()->setLineWidth(7); });
    f.undo()->removeAllActions();
    const std::string before = f.archive();
    written = MorvaneStyle::archivesWritten();
    const quint64 read = MorvaneStyle::readingsRead();
    f.undo()->beginUndoGrouping();
    f.table->applyStyle(copied);
    f.undo()->endUndoGrouping();
    // Once for the eleven cells alike, and once more for the cell over two positions, which
    // takes the style a second time from the look the first gave it; an undo record for each.
    EXPECT_EQ(MorvaneStyle::readingsRead() - read, 2u);
    EXPECT_EQ(MorvaneStyle::archivesWritten() - written, 2u);
    for (const Ref<Graphic>& cell : cells)
        EXPECT_EQ(styleArchive(cell.get()), look);

    f.undo()->undo();
    EXPECT_EQ(f.archive(), before);
    f.undo()->redo();
    for (const Ref<Graphic>& cell : cells)
        EXPECT_EQ(styleArchive(cell.get()), look);
}
