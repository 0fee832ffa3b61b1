/*
 * Checks how a canvas grid snaps points, changes its settings, archives them and computes its
 * lines. Most tests build a CanvasFixture and work on the GridInfo of its canvas, so an expected
 * value often rests on the fixture's starting state: spacing 9, grid hidden, snapping off. The
 * drawing test needs no canvas and calls the line functions directly, first comparing rectangles
 * and then painted pixels.
 */
#include "CanvasTestSupport.h"

#include "document/GridInfo.h"

#include "KytoAppKit/KAColor.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace CanvasTest;

TEST(GridInfo, SnapsToTheNearestIntersectionRoundingHalfwayUp)
{
    // With spacing 9 each coordinate is snapped on its own: 4.5 is exactly half and goes up to 9,
    // 4.4 falls to 0, -4.5 goes up to 0 and -4.6 down to -9. In the last row (6, 7) is 5 past the
    // origin (1, 2) on both axes, so it lands one step on, at (10, 11).
    const struct {
        QPointF point;
        QPointF origin;
        QPointF expected;
    } cases[] = {
        {{4.5, 4.4}, {0, 0}, {9, 0}},
        {{-4.5, -4.6}, {0, 0}, {0, -9}},
        {{13.5, 0}, {0, 0}, {18, 0}},
        {{6, 7}, {1, 2}, {10, 11}}, // the grid is anchored at the origin
    };
    CanvasFixture f;
    GridInfo* grid = f.canvas->gridInfo();
    for (const auto& c : cases)
        EXPECT_EQ(grid->forceGridPoint(c.point, c.origin), c.expected) << c.point.x() << "," << c.point.y();
    // forceGridPoint snapped above with the same setting, while gridPoint returns its argument
    // untouched until snapping is turned on.
    EXPECT_EQ(f.canvas->gridPoint(QPointF(4.5, 4.5)), QPointF(4.5, 4.5)); // snapping is off
    grid->setSnapsToGrid(true);
    f.canvas->setCanvasOrigin(QPointF(1, 1));
    // Relative to the origin (1, 1) the point is 3.5 along, less than half of 9, so it falls back
    // to the origin itself.
    EXPECT_EQ(f.canvas->gridPoint(QPointF(4.5, 4.5)), QPointF(1, 1));
}

TEST(GridInfo, SpacingIsRaisedToItsMinimumAndUnchangedValuesRecordNothing)
{
    CanvasFixture f;
    GridInfo* grid = f.canvas->gridInfo();
    NotificationRecorder recorder({ModelDidChangeNotification});
    {
        // Each setter gets the value the grid already has, so no model change may be posted.
        UndoStep step(f.document.get());
        grid->setGridSpacing(9);
        grid->setShowsGrid(false);
        grid->setGridColor(GridInfo::defaultGridColor());
    }
    EXPECT_TRUE(recorder.posted.empty());
    grid->setGridSpacing(0.05f);
    EXPECT_FLOAT_EQ(grid->gridSpacing(), 0.1f);
    // The stored spacing is already the 0.1 minimum that 0.05 was raised to.
    grid->setGridSpacing(0.1f);
    EXPECT_FLOAT_EQ(grid->gridSpacing(), 0.1f);
    {
        UndoStep step(f.document.get());
        grid->setShowsGrid(true);
    }
    EXPECT_EQ(f.undo()->undoActionName(), "Show Grid Change");
}

// A master's change reaches the dependents that still hold the master's old value; one undo puts
// every canvas back.
TEST(GridInfo, MasterChangesFollowToDependentsWithTheOldValueAndUndoInOneStep)
{
    CanvasFixture f;
    const SharedMaster shared(f);
    const Ref<KMModel>& master = shared.master;
    const Ref<KMModel>& own = shared.other;
    // The other canvas leaves the master's value 9 before the master changes, so it must keep 18
    // when the master goes to 12.
    own->gridInfo()->setGridSpacing(18);
    // Drops the set-up change to 18, so that the canUndo check at the end sees only the master's
    // step.
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        master->gridInfo()->setGridSpacing(12);
    }
    EXPECT_EQ(f.canvas->gridInfo()->gridSpacing(), 12);
    EXPECT_EQ(own->gridInfo()->gridSpacing(), 18);
    f.undo()->undo();
    EXPECT_EQ(master->gridInfo()->gridSpacing(), 9);
    EXPECT_EQ(f.canvas->gridInfo()->gridSpacing(), 9);
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(GridInfo, ArchiveHoldsOnlyWhatDiffersAndOlderFilesDefaultToAShownSnappingGrid)
{
    CanvasFixture f;
    GridInfo* grid = f.canvas->gridInfo();
    // An untouched grid writes an empty map, so an archive lists just the settings that were
    // changed.
    EXPECT_TRUE(grid->propertyListRepresentation().isEmpty());
    grid->setGridSpacing(12);
    grid->setShowsGrid(true);
    grid->setMajorGridColor(Color::redColor());
    const QVariantMap written = grid->propertyListRepresentation();
    EXPECT_EQ(written.keys(), (QStringList{"GridSpacing", "MajorGridColor", "ShowsGrid"}));
    EXPECT_EQ(written.value("ShowsGrid"), "YES");

    GridInfo read(nullptr);
    read.loadPropertyListRepresentation(written, 6);
    EXPECT_EQ(read.propertyListRepresentation(), written);
    // Loading an empty map puts the values read before back to their defaults instead of keeping
    // them.
    read.loadPropertyListRepresentation({}, 6);
    EXPECT_TRUE(read.propertyListRepresentation().isEmpty());
    EXPECT_FALSE(read.showsGrid());
    read.loadPropertyListRepresentation({}, 2);
    EXPECT_TRUE(read.showsGrid());
    EXPECT_TRUE(read.snapsToGrid());
    read.loadPropertyListRepresentation({{"GridColor", KAColor::propertyListRepresentation(Color::blueColor())},
                                         {"MajorGridSpacing", 0}, {"DrawMajorGrid", 0}},
                                        6);
    // Opaque blue was archived, yet the grid colour comes back with alpha 0.3.
    EXPECT_EQ(read.gridColor(), Color::blueColor().colorWithAlphaComponent(0.3));
    // Zero is kept for the major spacing; the 0.1 minimum of the grid spacing is not applied here.
    EXPECT_EQ(read.majorGridSpacing(), 0);
    EXPECT_FALSE(read.drawMajorGrid());
}

TEST(GridInfo, DrawingCoversTheRectWithLinesOnThePixelRaster)
{
    // Lines on both edges count: 0 to 18 at spacing 9 gives 0, 9 and 18. With pixel 4 the same
    // spacing is 2.25 device pixels, too dense to draw, and a spacing or pixel of 0 gives no
    // lines.
    const struct {
        float spacing;
        QRectF rect;
        float pixel;
        int vertical;
        int horizontal;
    } cases[] = {
        {9, {0, 0, 18, 18}, 1, 3, 3},
        {0, {0, 0, 18, 18}, 1, 0, 0},
        {9, {1, 10, 7, 7}, 1, 0, 0}, // between two lines on both axes
        {9, {-9, 0, 18, 1}, 1, 3, 1},
        // Denser than kMinimumGridLineGap device pixels: nothing, however large the area.
        {0.1f, {0, 0, 1e6, 1e6}, 1, 0, 0},
        {9, {0, 0, 1e6, 1e6}, 4, 0, 0},
        {9, {0, 0, 18, 18}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const QList<QRectF> rects = gridLineRectangles(c.spacing, c.rect, QPointF(0, 0), 1, c.pixel);
        qsizetype vertical = 0;
        // A vertical line spans the rect's full height, is 1 wide and starts half a pixel off the
        // raster, so its x never equals the rect's left edge in these cases. The remaining
        // rectangles are counted as horizontal.
        for (const QRectF& r : rects)
            vertical += r.y() == c.rect.y() && r.height() == c.rect.height() && r.width() == 1 && r.x() != c.rect.x();
        EXPECT_EQ(vertical, c.vertical) << c.spacing << " " << c.rect.width();
        EXPECT_EQ(rects.size() - vertical, c.horizontal) << c.spacing << " " << c.rect.width();
    }
    // Each rectangle starts half a device pixel before the raster point nearest the line.
    EXPECT_EQ(gridLineRectangles(9, QRectF(0, 0, 10, 1), QPointF(0.3, 0), 1, 1).first(), QRectF(-0.5, 0, 1, 1));
    // The line at 0.7 is nearest to raster point 1, hence the start at 0.5.
    EXPECT_EQ(gridLineRectangles(9, QRectF(0, 0, 10, 1), QPointF(0.7, 0), 1, 1).first(), QRectF(0.5, 0, 1, 1));

    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        DrawGridWithSettingsInRect(painter, 9, Color::blackColor(), QRectF(0, 0, 20, 20), QPointF(0, 0), 1, 1);
    }
    // Row 4 is crossed by the vertical lines at 0, 9 and 18 only, each within a pixel.
    QList<int> marked;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, 4) != QColor(Qt::white))
            marked.append(x);
    // Three marked columns mean that each line colours one column; the assertion also guards the
    // indexing below.
    ASSERT_EQ(marked.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(std::abs(marked[i] - 9 * i), 1) << marked[i];
    EXPECT_EQ(image.pixelColor(4, 4), QColor(Qt::white));
}
