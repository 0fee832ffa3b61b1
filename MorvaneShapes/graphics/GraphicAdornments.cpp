// What the canvas view draws round a selected or annotated graphic besides its handles: the
// selection outline, the pixel offset that keeps thin strokes crisp, and the places and pictures
// of the action and notes badges.
#include "graphics/Graphic.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/Link.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/BezierPath.h"
#include "Foundation/AttributedString.h"
#include "Graphics/Image.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace GraphicAdornmentsDetail {

// The highlight of a locked graphic: calibrated blue-grey, translucent.
const QColor kLockedHighlightColor = QColor::fromRgbF(0.3f, 0.3f, 0.8f, 0.4f);
// Strokes wider than this and of an even width already cover whole pixels.
constexpr float kWidestOffsetStroke = 1.5f; // points
constexpr qreal kPixelCentreOffset = 0.5;   // points
// Badges keep this size on screen.
constexpr qreal kBadgeSide = 24; // points on screen
// The notes badge stands this far left of the action badge.
constexpr qreal kBadgeGap = 1; // points

// The stroke that draws, or null.
const StrokeStyleElement* drawnStroke(const Graphic& graphic)
{
    const MorvaneStyle* style = graphic.style();
    const StrokeStyleElement* stroke = style ? style->strokeStyle() : nullptr;
    return stroke && stroke->draws() ? stroke : nullptr;
}

QRectF squareCentredOn(QPointF centre, qreal side)
{
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

// Paths longer than this are stroked only where they reach the painter's clip.
constexpr int kLeastCulledElements = 256;

// The subpaths of path whose stroke of width reaches clip (both in the painter's units): a
// group's highlight round thousands of members lays most of them far outside the area being
// drawn, and stroking them costs as much as stroking everything. A subpath's stroke lies within
// its points' bounds grown by the width (round joins; a square cap reaches half the width times
// the square root of two), so what is left out lays no pixel inside clip.
QPainterPath subpathsReaching(const QPainterPath& path, const QRectF& clip, qreal width)
{
    QPainterPath kept;
    kept.setFillRule(path.fillRule());
    const int count = path.elementCount();
    int start = 0;
    while (start < count) {
        int end = start + 1;
        qreal left = path.elementAt(start).x;
        qreal right = left;
        qreal top = path.elementAt(start).y;
        qreal bottom = top;
        for (; end < count && !path.elementAt(end).isMoveTo(); ++end) {
            const QPainterPath::Element& e = path.elementAt(end);
            left = std::min(left, e.x);
            right = std::max(right, e.x);
            top = std::min(top, e.y);
            bottom = std::max(bottom, e.y);
        }
        // Grown by the width, the box of a straight line along an axis is no empty rectangle.
        if (QRectF(QPointF(left - width, top - width), QPointF(right + width, bottom + width)).intersects(clip)) {
            for (int i = start; i < end; ++i) {
                const QPainterPath::Element& e = path.elementAt(i);
                if (e.isMoveTo()) {
                    kept.moveTo(e.x, e.y);
                } else if (e.isLineTo()) {
                    kept.lineTo(e.x, e.y);
                } else if (e.isCurveTo() && i + 2 < end) {
                    const QPainterPath::Element& c2 = path.elementAt(i + 1);
                    const QPainterPath::Element& to = path.elementAt(i + 2);
                    kept.cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(to.x, to.y));
                    i += 2;
                }
            }
        }
        start = end;
    }
    return kept;
}

} // namespace GraphicAdornmentsDetail

using namespace GraphicAdornmentsDetail;

// ---- Selection highlight -----------------------------------------------------------------------

BezierPath Graphic::presentationHighlightBezierPath()
{
    const BezierPath* outline = bezierPath();
    if (!outline)
        return {};
    BezierPath path = *outline;
    if (const MorvaneStyle* style = styleForReading()) {
        if (const StrokeStyleElement* stroke = style->strokeStyle()) {
            path.setLineJoinStyle(NSLineJoinStyle(stroke->lineJoin()));
            path.setLineCapStyle(NSLineCapStyle(stroke->lineCap()));
        }
    }
    return path;
}

BezierPath Graphic::selectionHighlightPath()
{
    return presentationHighlightBezierPath();
}

void Graphic::drawSelectionHighlightInView(KMAbstractDrawingView* view)
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter)
        return;
    // The view's thickness is in window points; the outline is stroked in canvas units, wider by
    // the stroke so that the highlight shows outside it.
    qreal width = view->selectionHighlightThickness() / view->pixelsPerPoint();
    if (const StrokeStyleElement* stroke = drawnStroke(*this))
        width += stroke->lineWidth();
    QColor color;
    if (isLocked())
        color = kLockedHighlightColor;
    else if (model() && model()->isMasterModel())
        color = view->selectionMasterHighlightColor();
    else
        color = view->selectionHighlightColor();
    const BezierPath path = selectionHighlightPath();
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(path.lineCapStyle() == NSRoundLineCapStyle ? Qt::RoundCap
                    : path.lineCapStyle() == NSSquareLineCapStyle ? Qt::SquareCap : Qt::FlatCap);
    QPainterPath stroked = path.toQPainterPath();
    if (stroked.elementCount() > kLeastCulledElements && painter->hasClipping())
        stroked = subpathsReaching(stroked, painter->clipBoundingRect(), width);
    painter->save();
    painter->strokePath(stroked, pen);
    painter->restore();
}

QPointF Graphic::preferredPixelOffset() const
{
    const StrokeStyleElement* stroke = drawnStroke(*this);
    if (!stroke)
        return {kPixelCentreOffset, kPixelCentreOffset};
    const float width = stroke->lineWidth();
    const bool evenWhole = std::fmod(width, 2.0f) == 0;
    if (width > kWidestOffsetStroke && evenWhole)
        return {};
    return {kPixelCentreOffset, kPixelCentreOffset};
}

// ---- Badges ------------------------------------------------------------------------------------

QPointF Graphic::linkDrawingCenter()
{
    const QRectF f = frame();
    const QPointF c = center();
    QPointF crossing;
    const BezierPath outline = presentationHighlightBezierPath();
    if (!outline.isEmpty()
        && outline.intersectionWithLine(&crossing, QPointF(c.x() + f.width(), c.y() - f.height()), c))
        return crossing;
    return {f.right(), f.bottom()};
}

QRectF Graphic::linkDrawingBoundsInView(KMAbstractDrawingView* view)
{
    const qreal side = kBadgeSide / (view ? view->pixelsPerPoint() : 1.0);
    return squareCentredOn(linkDrawingCenter(), side);
}

QRectF Graphic::noteIndicatorBoundsInView(KMAbstractDrawingView* view)
{
    const GraphDocument* document = graphDocument();
    const QRectF badge = linkDrawingBoundsInView(view);
    if (!link() || !document || !document->linksVisible())
        return badge;
    return badge.translated(-badge.width() - kBadgeGap, 0);
}

void Graphic::drawLinkInView(KMAbstractDrawingView* view, bool recurse)
{
    Q_UNUSED(recurse);
    Link* action = link();
    if (!action || !view || !view->painter())
        return;
    const Ref<Image> badge = isLinkPressed() ? action->alternateLinkImage() : action->linkImage();
    drawTinyImage(*badge, linkDrawingCenter(), view);
}

void Graphic::drawNoteInView(KMAbstractDrawingView* view)
{
    if (notes().length() == 0 || !view || !view->painter())
        return;
    drawTinyImage(*noteImage(), noteIndicatorBoundsInView(view).center(), view);
}

Ref<Image> Graphic::noteImage()
{
    static Ref<Image> image;
    if (image)
        return image;
    // A yellow note with its lower right corner turned up.
    QImage bitmap = blankHandleBitmap(kBadgeSide);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kHandlePixelsPerPoint, kHandlePixelsPerPoint);
    const qreal fold = 7;
    QPainterPath sheet;
    sheet.moveTo(3, 3);
    sheet.lineTo(21, 3);
    sheet.lineTo(21, 21 - fold);
    sheet.lineTo(21 - fold, 21);
    sheet.lineTo(3, 21);
    sheet.closeSubpath();
    painter.setPen(QPen(QColor(150, 120, 20), 1));
    painter.setBrush(QColor(255, 226, 92));
    painter.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(21, 21 - fold);
    corner.lineTo(21 - fold, 21 - fold);
    corner.lineTo(21 - fold, 21);
    corner.closeSubpath();
    painter.setBrush(QColor(230, 190, 60));
    painter.drawPath(corner);
    painter.setPen(QPen(QColor(150, 120, 20), 0.75));
    for (qreal y : {8.0, 11.5, 15.0})
        painter.drawLine(QPointF(6, y), QPointF(18, y));
    painter.end();
    image = Image::imageWithBitmap(bitmap, QSizeF(kBadgeSide, kBadgeSide));
    return image;
}

// ---- Target highlight caching ------------------------------------------------------------------

void Graphic::enableThrobCaching()
{
    m_flags.cacheThrobs = true;
}

void Graphic::disableThrobCaching()
{
    m_flags.cacheThrobs = false;
}

bool Graphic::isThrobCachingEnabled() const
{
    return m_flags.cacheThrobs;
}
