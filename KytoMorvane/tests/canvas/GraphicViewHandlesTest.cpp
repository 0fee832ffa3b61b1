// The canvas view's drawing pass shows the handles of what is selected: each graphic's own when
// one is selected, one frame around the whole selection when several are, and none while the
// selection tool drags a rubber band.
#include "graphics/Group.h" // the canvas view keeps weak references to groups

#include "CanvasViewTestSupport.h"

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {
// Where the eight frame handles of a rectangle sit.
QList<QPointF> framePoints(const QRectF& r)
{
    return {r.topLeft(),    QPointF(r.left(), r.center().y()),  r.bottomLeft(),  QPointF(r.center().x(), r.bottom()),
            r.bottomRight(), QPointF(r.right(), r.center().y()), r.topRight(),    QPointF(r.center().x(), r.top())};
}

// What the view shows around a canvas point with, and without, the handles: the same selection
// drawn once plainly and once while a rubber band is dragged elsewhere.
struct HandleComparison {
    explicit HandleComparison(ViewFixture& fixture) : fixture(fixture) {}
    bool handleAt(QPointF point)
    {
        const QRectF around(point - QPointF(3, 3), QSizeF(6, 6));
        fixture.view->setRubberbandRect(QRectF(), QRectF());
        const QImage shown = fixture.picture(around);
        fixture.view->setRubberbandRect(kFarAway, QRectF());
        const QImage hidden = fixture.picture(around);
        fixture.view->setRubberbandRect(QRectF(), QRectF());
        return shown != hidden;
    }
    static constexpr QRectF kFarAway{330, 240, 20, 20};
    ViewFixture& fixture;
};
} // namespace

TEST(GraphicViewHandlesTest, OneSelectedGraphicShowsItsOwnHandles)
{
    ViewFixture fixture;
    ShapedGraphic* box = fixture.add(rectangle({40, 40, 80, 60}));
    HandleComparison compare(fixture);
    for (QPointF point : framePoints(box->bounds()))
        EXPECT_FALSE(compare.handleAt(point)) << "unselected, at " << point.x() << ", " << point.y();

    fixture.selection()->selectGraphic(box);
    for (QPointF point : framePoints(box->bounds()))
        EXPECT_TRUE(compare.handleAt(point)) << "at " << point.x() << ", " << point.y();
}

TEST(GraphicViewHandlesTest, SeveralSelectedGraphicsShowOneFrameOfHandles)
{
    ViewFixture fixture;
    ShapedGraphic* left = fixture.add(rectangle({40, 40, 80, 60}));
    ShapedGraphic* right = fixture.add(rectangle({200, 80, 80, 60}));
    fixture.selection()->selectGraphics({left, right});
    HandleComparison compare(fixture);

    const QRectF frame = left->bounds().united(right->bounds());
    for (QPointF point : framePoints(frame))
        EXPECT_TRUE(compare.handleAt(point)) << "frame, at " << point.x() << ", " << point.y();
    // The members' own handles that are not on the frame are not drawn.
    for (QPointF point : {QPointF(120, 70), QPointF(80, 100), QPointF(200, 110), QPointF(240, 80)})
        EXPECT_FALSE(compare.handleAt(point)) << "member, at " << point.x() << ", " << point.y();
}
