// The tile matrix: its column layout at given widths, the arrow keys over it, the mouse (a
// double click chooses, a release between tiles keeps the earlier tile) and the reuse of tiles.
#include "stencils/KMAbstractReferenceView.h"
#include "stencils/KMResourceSelectionMatrix.h"
#include "stencils/KMResourceSelectionMatrixDelegate.h"

#include "document/KMTemplateReference.h"

#include "AppKit/ScriptedEventSource.h"

#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// Counts what the matrix tells its owner and remembers the selected tile's index each time.
struct MatrixTestDelegate : KMResourceSelectionMatrixDelegate {
    void resourceSelectionChanged(KMResourceSelectionMatrix* matrix) override
    {
        changes.append(matrix->selectedView() ? int(matrix->tiles().indexOf(matrix->selectedView())) : -1);
    }
    void okayAction(QObject*) override { ++chosen; }
    QList<int> changes;
    int chosen = 0;
};

// References of files that need not exist: tiles without documents still lay out and select.
QList<Ref<ResourceReference>> matrixTestReferences(int count)
{
    QList<Ref<ResourceReference>> references;
    for (int i = 0; i < count; ++i)
        references.append(Ref<ResourceReference>(
            new KMTemplateReference(QStringLiteral("/nonexistent/Template %1.mvtemplate").arg(i), QString(), false)));
    return references;
}

int selectedIndex(const KMResourceSelectionMatrix& matrix)
{
    return int(matrix.tiles().indexOf(matrix.selectedView()));
}

QPointF centreOfTile(const KMResourceSelectionMatrix& matrix, int index)
{
    return QRectF(matrix.tiles().at(index)->geometry()).center();
}

} // namespace

TEST(KMResourceSelectionMatrix, ColumnsShareTheSpareWidthAndRowsAre158PointsHigh)
{
    const struct {
        int width;
        int tiles;
        int columns;
        int tileWidth;
        int height;
    } cases[] = {
        {560, 4, 4, 140, 158},  // 138 + ceil(8 / 4)
        {551, 7, 3, 184, 474},  // 138 + ceil(137 / 3); three rows, the last holding one tile
        {551, 6, 3, 184, 316},
        {100, 2, 1, 100, 316},  // narrower than a column: one column as wide as the matrix
    };
    for (const auto& c : cases) {
        KMResourceSelectionMatrix matrix;
        matrix.resize(c.width, 50);
        matrix.setResources(matrixTestReferences(c.tiles));
        EXPECT_EQ(matrix.columnCount(), c.columns) << c.width;
        EXPECT_EQ(matrix.tiles().first()->width(), c.tileWidth) << c.width;
        EXPECT_EQ(matrix.tiles().first()->height(), 158);
        EXPECT_EQ(matrix.tiles().last()->x(), ((c.tiles - 1) % c.columns) * c.tileWidth) << c.width;
        EXPECT_EQ(matrix.height(), c.height) << c.width;
    }

    // In a scroll area the matrix is at least as high as what the area shows.
    QScrollArea area;
    area.resize(600, 600);
    auto* matrix = new KMResourceSelectionMatrix;
    area.setWidget(matrix);
    area.show();
    matrix->setResources(matrixTestReferences(7));
    EXPECT_EQ(matrix->height(), area.viewport()->height());
    EXPECT_EQ(matrix->width(), area.viewport()->width());
}

TEST(KMResourceSelectionMatrix, ArrowKeysMoveByColumnAndRowWithinTheGrid)
{
    KMResourceSelectionMatrix matrix;
    matrix.resize(551, 474); // 3 columns
    matrix.setResources(matrixTestReferences(7));
    const struct {
        int from;
        char16_t key;
        int to;
    } cases[] = {
        {3, EventKeys::DownArrow, 6}, {4, EventKeys::DownArrow, 4}, {6, EventKeys::RightArrow, 6},
        {3, EventKeys::LeftArrow, 3}, {4, EventKeys::LeftArrow, 3}, {2, EventKeys::RightArrow, 2},
        {1, EventKeys::RightArrow, 2}, {1, EventKeys::UpArrow, 1}, {5, EventKeys::UpArrow, 2},
    };
    for (const auto& c : cases) {
        matrix.setSelectedView(matrix.tiles().at(c.from));
        EXPECT_TRUE(matrix.keyDownEvent(Event::key(EventType::KeyDown, c.key)));
        EXPECT_EQ(selectedIndex(matrix), c.to) << c.from << " key " << int(c.key);
    }
    EXPECT_FALSE(matrix.keyDownEvent(Event::key(EventType::KeyDown, u'a'))) << "other keys go on";

    // No tile selected: the arrows do nothing, and are still taken.
    matrix.setResources(QList<Ref<ResourceReference>>{});
    matrix.selectResource(nullptr);
    EXPECT_EQ(matrix.selectedView(), nullptr);
    EXPECT_TRUE(matrix.keyDownEvent(Event::key(EventType::KeyDown, EventKeys::DownArrow)));
}

TEST(KMResourceSelectionMatrix, ADoubleClickChoosesAndAReleaseBetweenTilesKeepsTheEarlierTile)
{
    KMResourceSelectionMatrix matrix;
    MatrixTestDelegate delegate;
    matrix.setDelegate(&delegate);
    matrix.resize(551, 474);
    matrix.setResources(matrixTestReferences(7));
    ScriptedEventSource events;
    matrix.setEventSource(&events);

    // A double click: the first click selects the tile, the second chooses, a third adds nothing.
    events.addEvent(Event::mouse(EventType::LeftMouseUp, centreOfTile(matrix, 4)));
    matrix.mouseDownEvent(Event::mouse(EventType::LeftMouseDown, centreOfTile(matrix, 4), {}, 1));
    EXPECT_EQ(selectedIndex(matrix), 4);
    matrix.mouseDownEvent(Event::mouse(EventType::LeftMouseDown, centreOfTile(matrix, 4), {}, 2));
    matrix.mouseDownEvent(Event::mouse(EventType::LeftMouseDown, centreOfTile(matrix, 4), {}, 3));
    EXPECT_EQ(delegate.chosen, 1);
    EXPECT_EQ(selectedIndex(matrix), 4);

    // Dragged across tiles 0 and 1 and released in the empty place beside the last tile.
    matrix.setSelectedView(matrix.tiles().at(2));
    delegate.changes.clear();
    const QPointF emptyPlace = centreOfTile(matrix, 6) + QPointF(184, 0);
    events.addEvents({Event::mouse(EventType::LeftMouseDragged, centreOfTile(matrix, 1)),
                      Event::mouse(EventType::LeftMouseDragged, emptyPlace), Event::mouse(EventType::LeftMouseUp, emptyPlace)});
    matrix.mouseDownEvent(Event::mouse(EventType::LeftMouseDown, centreOfTile(matrix, 0)));
    EXPECT_EQ(selectedIndex(matrix), 2);
    EXPECT_EQ(delegate.changes, (QList<int>{0, 1, -1, 2})) << "the delegate hears every change, the last one too";
    EXPECT_FALSE(events.periodicEventsRunning());
}

TEST(KMResourceSelectionMatrix, AReferenceShownAgainKeepsItsTileAndSelectionFallsBackToTheFirst)
{
    KMResourceSelectionMatrix matrix;
    matrix.resize(560, 300);
    const QList<Ref<ResourceReference>> references = matrixTestReferences(3);
    matrix.setResources(references);
    KMAbstractReferenceView* third = matrix.tiles().at(2);
    matrix.setResources(references.mid(2));
    EXPECT_EQ(matrix.tiles(), QList<KMAbstractReferenceView*>{third});
    EXPECT_EQ(matrix.allocatedViewCount(), 3);

    matrix.setResources(references);
    matrix.selectResource(references.at(1).get());
    EXPECT_EQ(selectedIndex(matrix), 1);
    // An equal but different reference is not the one shown: the first tile is selected.
    const Ref<ResourceReference> lookalike = matrixTestReferences(2).at(1);
    matrix.selectResource(lookalike.get());
    EXPECT_EQ(selectedIndex(matrix), 0);
}
