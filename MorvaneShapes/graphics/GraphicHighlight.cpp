// The colour in which graphics and their texts are highlighted, and the highlight of a
// connection or drop target.
#include "graphics/Graphic.h"

#include "graphics/KMAbstractDrawingView.h"

#include "AppKit/BezierPath.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

namespace GraphicHighlightDetail {

// The target highlight: a wide translucent stroke in the selection colour.
constexpr qreal kTargetHighlightWidth = 4; // device pixels
const QColor kTargetHighlightColor(0x3a, 0x7b, 0xd5);

} // namespace GraphicHighlightDetail

namespace {
// The alternate selection colour when no application palette is available.
const QColor kFallbackSelectionColor = QColor::fromRgbF(0.22f, 0.46f, 0.84f);
} // namespace

QColor Graphic::highlightColor()
{
    return qGuiApp ? QGuiApplication::palette().color(QPalette::Highlight) : kFallbackSelectionColor;
}

void Graphic::drawTargetHighlightWithBezierPath(const BezierPath& path, float throb, KMAbstractDrawingView* view)
{
    using namespace GraphicHighlightDetail;
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter)
        return;
    QColor color = kTargetHighlightColor;
    color.setAlphaF(std::clamp(throb, 0.0f, 1.0f));
    QPen pen(color, kTargetHighlightWidth * view->knobScale());
    pen.setJoinStyle(Qt::RoundJoin);
    painter->strokePath(path.toQPainterPath(), pen);
}
