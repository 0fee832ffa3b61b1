// The row layout under the style bar: flexible subviews share the spare width exactly after pixel
// alignment, optional subviews are given up in order and come back, and a burst of requests lays
// the row out once.
#include "window/HFillView.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

struct Row {
    explicit Row(int width)
    {
        view.resize(width, 20);
        view.show();
    }
    QWidget* add(int width, HFillView::Sizing sizing)
    {
        auto* child = new QWidget(&view);
        child->setGeometry(x, 0, width, 20);
        child->show(); // a child made after its parent shows stays hidden until shown
        x += width;
        view.setSizing(child, sizing);
        return child;
    }
    HFillView view;
    int x = 0;
};

} // namespace

TEST(HFillView, FlexibleSubviewsShareTheSpareWidthInWholePixelsThatAddUp)
{
    const struct {
        int width;
        QList<int> fixed; // fixed widths before the three flexible ones
        QList<int> expected;
    } cases[] = {
        {100, {}, {33, 34, 33}},
        {130, {30}, {30, 33, 34, 33}},
        {2, {}, {1, 1, 1}}, // each at least a point, even past the row's end
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.width);
        Row r(row.width);
        QList<QWidget*> views;
        for (int w : row.fixed)
            views.append(r.add(w, HFillView::Sizing::Fixed));
        for (int i = 0; i < 3; ++i)
            views.append(r.add(10, HFillView::Sizing::Flexible));
        r.view.tile();
        QList<int> widths;
        int x = 0;
        for (QWidget* v : views) {
            EXPECT_EQ(v->x(), x) << "side by side from the left";
            widths.append(v->width());
            x += v->width();
        }
        EXPECT_EQ(widths, row.expected);
    }
}

TEST(HFillView, OptionalSubviewsAreGivenUpInOrderAndComeBackWhenThereIsRoom)
{
    Row r(300);
    QWidget* stretch = r.add(50, HFillView::Sizing::Flexible);
    QWidget* first = r.add(100, HFillView::Sizing::Fixed);
    QWidget* second = r.add(100, HFillView::Sizing::Fixed);
    r.view.setOptionalSubviews({first, second});
    r.view.tile();
    EXPECT_FALSE(first->isHidden());
    EXPECT_FALSE(second->isHidden());

    r.view.resize(150, 20); // a resize lays out at once
    EXPECT_TRUE(first->isHidden()) << "the first listed goes first";
    EXPECT_FALSE(second->isHidden());
    EXPECT_EQ(stretch->width(), 50);
    r.view.resize(50, 20);
    EXPECT_TRUE(second->isHidden());
    r.view.resize(400, 20);
    EXPECT_FALSE(first->isHidden());
    EXPECT_FALSE(second->isHidden());
    EXPECT_EQ(stretch->width(), 200);
    EXPECT_EQ(first->x(), 200);
}

TEST(HFillView, ABurstOfRequestsLaysTheRowOutOnceAfterTheEvent)
{
    Row r(200);
    QWidget* a = r.add(40, HFillView::Sizing::Fixed);
    r.add(10, HFillView::Sizing::Flexible);
    QCoreApplication::processEvents();
    const int before = r.view.tileCount();
    for (int i = 0; i < 5; ++i) {
        a->resize(40 + i, 20); // each frame change asks
        r.view.setNeedsTile();
    }
    EXPECT_EQ(r.view.tileCount(), before) << "nothing before the event is over";
    QCoreApplication::processEvents();
    EXPECT_EQ(r.view.tileCount(), before + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.view.tileCount(), before + 1) << "the pass's own moves ask for no second pass";
}
