#include "LineTestSupport.h"
#include "QuickDrawLog.h"

#include "geometry/KMQuickDraw.h"
#include "shapes/LineEnd.h"
#include "shapes/Shape.h"

#include "Graphics/PictReader.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace LineTest;

namespace {

// A view at one pixel a point that is about to attach an end at targetInfo, pulsing fully.
class TargetView : public KMAbstractDrawingView {
public:
    explicit TargetView(QPainter* painter, qint32 info) : m_painter(painter), m_info(info) {}
    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return 1; }
    qint32 targetInfo() const override { return m_info; }
    float highlightThrob() const override { return 1; }

private:
    QPainter* m_painter;
    qint32 m_info;
};

int highlightAlpha(LineGraphic* l, qint32 targetInfo)
{
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    TargetView view(&painter, targetInfo);
    l->drawTargetHighlightInView(&view);
    painter.end();
    return qAlpha(image.pixel(20, 10));
}

} // namespace

// An end about to attach along the stroke makes the line pulse; one about to attach at a point
// gets the steady, fainter highlight.
TEST(LineDrawing, TargetHighlightPulsesOnlyAlongTheStroke)
{
    Ref<LineGraphic> l = line({{0, 10}, {40, 10}});
    EXPECT_EQ(highlightAlpha(l.get(), -1), 255);
    EXPECT_NEAR(highlightAlpha(l.get(), 1), 255 * LineGraphic::kPointTargetThrob, 2);
}

// The outline views' picture is drawn again only after the line's drawing changed.
TEST(LineDrawing, OutlinePictureIsRedrawnOnlyAfterAChange)
{
    static int drawings = 0;
    LineGraphic::setImageChitDrawer([](LineGraphic*) {
        ++drawings;
        QImage image(18, 18, QImage::Format_ARGB32);
        image.fill(Qt::white);
        return image;
    });
    LineCanvas f;
    LineGraphic* l = f.add(line({{0, 0}, {40, 0}}));
    l->outlineImageChit();
    EXPECT_FALSE(l->outlineImageChitNeedsUpdate());
    l->outlineImageChit();
    EXPECT_EQ(drawings, 1);
    l->movePointAtIndex(1, {40, 30});
    EXPECT_TRUE(l->outlineImageChitNeedsUpdate());
    EXPECT_FALSE(l->outlineImageChit().isNull());
    EXPECT_EQ(drawings, 2);
    LineGraphic::setImageChitDrawer(nullptr);
}

// In a legacy picture a line draws its path and its ends; a filled end is painted.
TEST(LineDrawing, LegacyPictureHoldsThePathAndTheEnds)
{
    Shape::initialize();
    Ref<LineEnd> filled;
    for (const Ref<LineEnd>& end : LineEnd::allLineEnds())
        if (end->isFilled() && !filled)
            filled = end;
    ASSERT_TRUE(filled);
    Ref<LineGraphic> l = line({{10, 10}, {90, 10}});
    l->lineElement()->setHeadArrow(filled->copy());
    l->bezierPath();

    QuickDraw::OpenCPicParams params;
    params.srcRect = {0, 0, 100 << 16, 100 << 16};
    QuickDraw::PicHandle picture = KMQuickDrawOpenCPicture(&params);
    l->drawQuickdrawWithBackgroundImage(QImage(), QRectF());
    KMQuickDrawClosePicture();
    QuickDrawLog log;
    EXPECT_TRUE(PictReader::play(picture->data, log));
    KMQuickDrawKillPicture(picture);
    EXPECT_TRUE(log.log.contains("line")) << log.log.join(", ").toStdString();
    EXPECT_TRUE(log.log.contains("paintPoly")) << log.log.join(", ").toStdString();
}
