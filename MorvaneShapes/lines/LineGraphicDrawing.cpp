// A line's drawings beyond its stroke: its highlight as the target of another end, its small
// picture in the outline views, and its legacy picture.
#include "lines/LineGraphic.h"

#include "geometry/KMQuickDraw.h"
#include "graphics/KMAbstractDrawingView.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

namespace LineGraphicDrawingDetail {

// Installed by the application, which draws the outline views' pictures.
LineGraphic::ImageChitDrawer gLineImageChitDrawer = nullptr;
// The target information of an attachment along the stroke.
constexpr qint32 kTargetAlongLineStroke = -1;

} // namespace LineGraphicDrawingDetail

using namespace LineGraphicDrawingDetail;

void LineGraphic::drawTargetHighlightInView(KMAbstractDrawingView* view)
{
    if (!view)
        return;
    const float throb = view->targetInfo() == kTargetAlongLineStroke ? view->highlightThrob() : kPointTargetThrob;
    drawTargetHighlightWithBezierPath(*bezierPath(), throb, view);
}

QImage LineGraphic::outlineImageChit()
{
    return m_outlineImageChit.image(*this, [this] { return gLineImageChitDrawer ? gLineImageChitDrawer(this) : QImage(); });
}

void LineGraphic::setImageChitDrawer(ImageChitDrawer drawer)
{
    gLineImageChitDrawer = drawer;
}

void LineGraphic::quickdrawStrokePaths()
{
    drawQuickdrawPathAndFill(*bezierPathForDisplay(), false);
}

void LineGraphic::drawQuickdrawWithBackgroundImage(const QImage& background, const QRectF& backgroundRect)
{
    // A line has nothing QuickDraw cannot show: no part of the background is needed.
    Q_UNUSED(background);
    Q_UNUSED(backgroundRect);
    if (StrokeStyleElement* stroke = style() ? style()->strokeStyle() : nullptr)
        stroke->drawQuickdraw();
}
