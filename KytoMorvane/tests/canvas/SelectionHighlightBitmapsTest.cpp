// Selection highlights drawn from bitmaps: they look as the highlights stroked straight onto the
// canvas, a move by whole pixels keeps them, and a group of many members draws only the member
// shadows and the part of its highlight that reach the area drawn.
#include "CanvasViewTestSupport.h"
#include "PictureComparison.h"

#include "drawing/KMAbstractCacheManager.h"
#include "drawing/KMGraphicCache.h"
#include "drawing/KMHighlightCache.h"
#include "drawing/KMImageCaches.h"
#include "drawing/KMShadowCache.h"

#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "graphics/OffscreenDrawingView.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include <QCoreApplication>
#include <QPainter>

#include <initializer_list>

#include <gtest/gtest.h>

using namespace CanvasViewTest;
using PictureComparison::largestChannelDifference;

namespace {

// A translucent highlight kept in a bitmap is rounded to whole levels there, then blended over
// the canvas: a few levels from the stroke blended at once (as a graphic's bitmap is from the
// graphic drawn directly).
constexpr int kBlendRounding = 3;

void flushEveryCache()
{
    for (KMAbstractCacheManager* manager :
         std::initializer_list<KMAbstractCacheManager*>{&KMGraphicCacheManager::sharedGraphicCacheManager(),
                                                        &KMShadowCacheManager::sharedShadowCacheManager(),
                                                        &KMHighlightCacheManager::sharedHighlightCacheManager()})
        manager->flushModel(nullptr, true);
}

// Twelve shapes at fractional places and two lines, all selected, drawn through the caches; no
// shadows, whose bitmaps are blurred at another scale than direct ones.
struct HighlightCanvas : ViewFixture {
    HighlightCanvas() : ViewFixture(QSize(640, 480))
    {
        KMImageCaches::install();
        for (int i = 0; i < 12; ++i) {
            Ref<ShapedGraphic> shape = rectangle(QRectF(20.3 + 97.1 * (i % 6), 30.6 + 120.7 * (i / 6), 60 + i, 40));
            shape->style()->shadowStyle()->setDraws(false);
            graphics.append(add(shape));
        }
        graphics.append(add(line(QPointF(25.5, 300.25), QPointF(110.75, 270.5))));
        graphics.append(add(line(QPointF(325.5, 280.25), QPointF(410.75, 310.5))));
        selection()->clearAndSelectGraphics(graphics);
    }
    ~HighlightCanvas()
    {
        KMImageCaches::uninstall();
        flushEveryCache();
    }
    // What the viewport shows, painted as one frame on screen.
    QImage frame()
    {
        const QRect visible = view->convertRectToWidget(view->visibleRect()).toAlignedRect();
        QImage image(visible.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        view->render(&image, QPoint(), QRegion(visible));
        while (view->isRenderingLaterBitmaps())
            QCoreApplication::processEvents();
        return image;
    }
    // The same frame with every graphic, shadow and highlight drawn straight onto it.
    QImage drawnDirectly()
    {
        KMImageCaches::uninstall();
        view->setNeedsDisplay();
        QImage drawn = frame();
        KMImageCaches::install();
        view->setNeedsDisplay();
        return drawn;
    }
    // The highlight bitmap that stands for graphic now (null: none).
    QImage highlightBitmap(Graphic* graphic) const
    {
        const KMCacheRef cache = KMHighlightCacheManager::sharedHighlightCacheManager().cacheForGraphic(graphic, view);
        return cache ? cache->renderedBitmap() : QImage();
    }
    QList<Graphic*> graphics;
};

} // namespace

TEST(SelectionHighlightBitmaps, HighlightsFromBitmapsLookAsTheirStrokes)
{
    HighlightCanvas f;
    for (const double zoom : {1.0, 0.6, 1.7}) {
        SCOPED_TRACE(zoom);
        f.view->setZoom(zoom);
        const QImage cached = f.frame();
        for (Graphic* graphic : {f.graphics.first(), f.graphics.last()})
            EXPECT_FALSE(f.highlightBitmap(graphic).isNull()) << "a shape's and a line's highlight are kept";
        EXPECT_LE(largestChannelDifference(cached, f.drawnDirectly()), kBlendRounding);
    }
}

// Moved by whole pixels, a shape's and a line's highlights (the line's outline built again) are
// copied from the bitmaps they had; moved by half a pixel, they are drawn again at the new phase.
TEST(SelectionHighlightBitmaps, AMoveByWholePixelsKeepsTheHighlightBitmaps)
{
    HighlightCanvas f;
    f.view->setZoom(1.0);
    f.frame();
    Graphic* shape = f.graphics.first();
    Graphic* line = f.graphics.last();
    const qint64 shapeBitmap = f.highlightBitmap(shape).cacheKey();
    const qint64 lineBitmap = f.highlightBitmap(line).cacheKey();
    const qint32 linePath = line->pathChangeCount();

    f.view->moveSelectedGraphicsByPoint(QPointF(7, 3));
    const QImage moved = f.frame();
    ASSERT_NE(line->pathChangeCount(), linePath);
    EXPECT_EQ(f.highlightBitmap(shape).cacheKey(), shapeBitmap);
    EXPECT_EQ(f.highlightBitmap(line).cacheKey(), lineBitmap);
    EXPECT_LE(largestChannelDifference(moved, f.drawnDirectly()), kBlendRounding);

    f.view->moveSelectedGraphicsByPoint(QPointF(0.5, 0));
    const QImage halfMoved = f.frame();
    EXPECT_NE(f.highlightBitmap(shape).cacheKey(), shapeBitmap);
    EXPECT_NE(f.highlightBitmap(line).cacheKey(), lineBitmap);
    EXPECT_LE(largestChannelDifference(halfMoved, f.drawnDirectly()), kBlendRounding);
}

// A group of 600 members shown a corner at a time: only the members reaching the frame render a
// shadow, and its highlight (too large for a bitmap) is stroked as a whole would be there.
TEST(SelectionHighlightBitmaps, AGroupOfManyMembersDrawsOnlyWhatReachesTheFrame)
{
    ViewFixture f(QSize(400, 300), QSizeF(3000, 2000));
    KMImageCaches::install();
    flushEveryCache();
    QList<Graphic*> members;
    for (int i = 0; i < 600; ++i)
        members.append(f.add(rectangle(QRectF(10.5 + 100 * (i % 30), 12.25 + 90 * (i / 30), 60, 40))));
    const Ref<Group> group = Group::groupGraphics(members);
    f.selection()->clearAndSelectGraphic(group.get());
    f.view->setZoom(1.0);
    QCoreApplication::processEvents();
    const QRectF visible = f.view->visibleRect();
    qsizetype reaching = 0;
    for (Graphic* member : members)
        reaching += member->drawingBounds().intersects(visible) ? 1 : 0;
    ASSERT_GT(reaching, 0);
    ASSERT_LT(reaching, 60);
    const int shadows = KMShadowCacheManager::sharedShadowCacheManager().referenceCount();
    EXPECT_GT(shadows, 0);
    EXPECT_LE(shadows, reaching) << "shadows rendered for members out of sight";
    KMImageCaches::uninstall();
    flushEveryCache();

    // The group's highlight stroked within a clip, against the whole of it stroked unclipped.
    const QRect clip(90, 70, 160, 120);
    QImage whole(320, 240, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    QImage clipped = whole;
    for (QImage* image : {&whole, &clipped}) {
        QPainter painter(image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0.3, 0.6);
        if (image == &clipped)
            painter.setClipRect(QRectF(clip).translated(-0.3, -0.6));
        OffscreenDrawingView drawing(&painter, 1.0);
        group->drawSelectionHighlightInView(&drawing);
    }
    EXPECT_EQ(largestChannelDifference(whole.copy(clip), clipped.copy(clip)), 0);
    EXPECT_NE(clipped.copy(clip), QImage(clip.size(), clipped.format())) << "nothing stroked there";
}
