// What the canvas view shows: paper, grid (minor lines only when 4 device pixels apart), page
// breaks, shapes and a line, and an open group with everything else dimmed, at 25, 100 and
// 200 per cent, compared with reference pictures.
#include "CanvasViewTestSupport.h"

#include "TestSupport.h"

#include "document/GridInfo.h"
#include "graphics/Group.h"

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// A canvas two pages across with the grid shown and a group of two shapes opened by selecting
// one of them.
struct PictureCanvas : ViewFixture {
    PictureCanvas() : ViewFixture(QSize(1200, 900))
    {
        canvas->setHorizontalPagesVerticalPages(2, 1);
        view->setCanvasSize(canvas->canvasSize());
        document->setPageBreaksVisible(true);
        GridInfo* grid = canvas->gridInfo();
        grid->setShowsGrid(true);
        grid->setGridSpacing(10);
        grid->setMajorGridSpacing(5);
        ShapedGraphic* a = add(rectangle(QRectF(60, 60, 120, 80)));
        ShapedGraphic* b = add(rectangle(QRectF(220, 90, 100, 100)));
        add(line(QPointF(180, 100), QPointF(220, 140)));
        add(rectangle(QRectF(480, 300, 200, 120))); // across the page break
        group = Group::groupGraphics({a, b});
        selection()->selectGraphic(a);
    }
    Ref<Group> group;
};

} // namespace

TEST(GraphicViewPictureTest, CanvasAtThreeZooms)
{
    PictureCanvas f;
    ASSERT_GT(f.canvas->horizontalPages(), 1u);
    ASSERT_EQ(f.view->innermostOpenGroup(), f.group.get());
    const struct {
        double zoom;
        QRectF area; // canvas points
        const char* reference;
    } cases[] = {
        {0.25, f.view->canvasArea(), "canvas-view-25.png"},
        {1.0, QRectF(0, 0, 600, 450), "canvas-view-100.png"},
        {2.0, QRectF(40, 40, 320, 180), "canvas-view-200.png"},
    };
    for (const auto& c : cases) {
        f.view->setZoom(c.zoom);
        const QImage picture = f.picture(c.area);
        EXPECT_TRUE(TestSupport::matchesReferenceImage(picture, TestSupport::dataPath(MORVANE_TEST_DATA, c.reference)))
            << c.reference;
    }
}

// At 25 % a 10-point grid is 2.5 device pixels apart: only the major lines (12.5 pixels) show.
TEST(GraphicViewPictureTest, MinorGridLinesNeedFourDevicePixels)
{
    PictureCanvas f;
    f.view->clearSelectionAndCloseAllOpenGroups(true); // no dimming over the paper
    f.view->setZoom(0.25);
    const QImage small = f.picture(QRectF(400, 440, 80, 80)); // an empty stretch of paper
    f.view->setZoom(1.0);
    const QImage large = f.picture(QRectF(400, 440, 80, 80));
    // Count the grid columns along one row of each picture.
    const auto gridColumns = [](const QImage& image) {
        int columns = 0;
        const int y = image.height() / 2 + 1;
        for (int x = 0; x < image.width(); ++x)
            columns += qGray(image.pixel(x, y)) < 250;
        return columns;
    };
    EXPECT_LE(gridColumns(small), 4);   // 80 points hold one or two major lines
    EXPECT_GE(gridColumns(large), 8);   // and eight minor ones at 100 %
}

// A selected group shows the highlight of its members' outlines inside its own frame, as a
// selected shape shows its outline's.
TEST(GraphicViewPictureTest, ASelectedGroupIsHighlighted)
{
    PictureCanvas f;
    f.view->clearSelectionAndCloseAllOpenGroups(true);
    f.view->setZoom(1.0);
    const QRectF area(40, 40, 300, 170);
    const QImage unselected = f.picture(area);
    f.selection()->selectGraphic(f.group.get());
    const QImage selected = f.picture(area);
    EXPECT_NE(selected, unselected);
    EXPECT_TRUE(TestSupport::matchesReferenceImage(selected, TestSupport::dataPath(MORVANE_TEST_DATA, "group-selected.png")));
}
