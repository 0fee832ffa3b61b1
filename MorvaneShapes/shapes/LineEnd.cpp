/*
 * Keeps the registry of line ends and places copies of them on lines. A lookup copies a prototype;
 * the line then sets origin, slope and widths on the copy, and path() builds the placed outline
 * from the definition when it is first needed. Setters that change a value drop that cached
 * outline. The line asks widthEnd() where its own stroke has to stop, which uses the same offset
 * and scale as the transform, so stroke and decoration meet.
 */
#include "shapes/LineEnd.h"

#include "geometry/ArchivePrecision.h"
#include "shapes/Shape.h"

#include "AppKit/Color.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Image.h"
#include "KytoBase/KBAssert.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <cmath>

namespace LineEndDetail {

// The registry: prototypes in registration order, and by name.
struct Registry {
    // Both containers hold the same objects; the list gives the order that lookups by position and
    // by old index depend on.
    QList<Ref<LineEnd>> list;
    QHash<QString, Ref<LineEnd>> byName;
};

Registry& registry()
{
    // Built on the first call, so use during static initialisation does not depend on the order of
    // source files.
    static Registry instance;
    return instance;
}

// The library's own shape-definition files, which carry its arrowheads, are loaded when the
// shape registry is first used; asking for line ends counts as such a use.
Registry& loadedRegistry()
{
    Shape::initialize();
    return registry();
}

constexpr qreal kPreviewPixelsPerPoint = 2;     // the preview bitmap's resolution
constexpr qreal kPreviewLineY = 8;               // points from the top
constexpr qreal kDrawingBoundsMargin = 1;        // points beyond the stroke's own reach
constexpr float kPreviewLineWidth = 1;           // points, a line's default width

} // namespace LineEndDetail

LineEnd::~LineEnd() = default;

// Lookups return whatever this gives, so a subclass with a definition has to override it or its
// copies would come out without one.
Ref<LineEnd> LineEnd::copy() const
{
    return makeRef<LineEnd>();
}

void LineEnd::registerLineEnd(const Ref<LineEnd>& lineEnd)
{
    if (!lineEnd)
        KBRaise(NSInvalidArgumentException, QStringLiteral("No line end to register"));
    const QString name = lineEnd->lineEndName();
    // An empty name would match "no end" in every lookup and menu that goes by name.
    if (name.isEmpty())
        KBRaise(NSInvalidArgumentException, QStringLiteral("A line end needs a \"Name\" to be registered"));
    LineEndDetail::Registry& registry = LineEndDetail::loadedRegistry();
    if (registry.byName.contains(name))
        return;
    // List and map are filled together, after the duplicate check, so that they hold the same
    // ends.
    registry.byName.insert(name, lineEnd);
    registry.list.append(lineEnd);
}

const QList<Ref<LineEnd>>& LineEnd::allLineEnds()
{
    return LineEndDetail::loadedRegistry().list;
}

Ref<LineEnd> LineEnd::lineEndWithName(const QString& name)
{
    // An empty name that is not null goes on to the lookup and finds nothing, because registration
    // refuses empty names.
    if (name.isNull())
        return {};
    const Ref<LineEnd> found = LineEndDetail::loadedRegistry().byName.value(name);
    return found ? found->copy() : Ref<LineEnd>();
}

Ref<LineEnd> LineEnd::lineEndForOldIndex(qint32 oldIndex)
{
    // 0 is what an end without an old index answers, so searching for it would return the first
    // such end. For other values the earliest registered match wins.
    if (oldIndex == 0)
        return {};
    for (const Ref<LineEnd>& end : LineEndDetail::loadedRegistry().list) {
        if (end->oldIndex() == oldIndex)
            return end->copy();
    }
    return {};
}

Ref<LineEnd> LineEnd::lineEndForType(qint32 type)
{
    const QList<Ref<LineEnd>>& list = LineEndDetail::loadedRegistry().list;
    // With three ends registered, 1 to 3 pick list[0] to list[2], and 4 gives null.
    if (type <= 0 || type > list.size())
        return {};
    return list[type - 1]->copy();
}

void LineEnd::setOrigin(const QPointF& origin)
{
    // Compared after conversion because m_origin holds converted values; comparing the raw point
    // could drop the path although nothing changes.
    const QPointF stored = archivePrecisionPoint(origin);
    if (stored == m_origin)
        return;
    m_origin = stored;
    resetPath();
}

void LineEnd::setSlope(const QPointF& slope)
{
    const QPointF stored = archivePrecisionPoint(slope);
    if (stored == m_slope)
        return;
    m_slope = stored;
    resetPath();
}

void LineEnd::setLineWidthAndGapWidth(float lineWidth, float gapWidth)
{
    if (lineWidth == m_lineWidth && gapWidth == m_gapWidth)
        return;
    m_lineWidth = lineWidth;
    m_gapWidth = gapWidth;
    resetPath();
}

void LineEnd::setArrowScale(float scale)
{
    if (scale == m_arrowScale)
        return;
    m_arrowScale = scale;
    resetPath();
}

float LineEnd::scale()
{
    // Writes the default back into the field, which is why this method is not const and why
    // scalesWithLineWidth() answers true afterwards.
    if (m_arrowScale <= 0)
        m_arrowScale = 1;
    if (m_lineWidth < 1)
        return m_lineWidth * m_arrowScale;
    // With a user scale of 1, a width of 1 gives 5 / 5 = 1 and a width of 6 gives 10 / 5 = 2, so
    // this meets the proportional branch at width 1.
    return float(double(m_arrowScale) * (double(m_lineWidth) + 4.0) / 5.0);
}

float LineEnd::strokeShare() const
{
    // A width of 8 with a gap ratio of 0.25 gives two strokes of 3 around a gap of 2.
    if (m_gapWidth != 0)
        return m_lineWidth * 0.5f * (1 - m_gapWidth);
    return m_lineWidth;
}

float LineEnd::originOffset() const
{
    return gap() + strokeShare() * lineGap();
}

float LineEnd::widthEnd()
{
    // The gaps are not multiplied by the scale, just the decoration's length is. With gap 2, line
    // gap 0.5, a single stroke of 4, user scale 1 and length 5 this is 2 + 2 + 1.6 * 5 = 12.
    return gap() + strokeShare() * lineGap() + scale() * unscaledWidth();
}

QTransform LineEnd::lineEndTransform()
{
    const qreal s = scale();
    // A slope of exactly zero places the decoration along the positive x axis.
    const qreal theta = m_slope.x() == 0 && m_slope.y() == 0 ? 0.0 : std::atan2(m_slope.y(), m_slope.x());
    // Points go through these steps from last to first: scaled, moved off the tip, turned, then
    // moved to the origin. With offset 4, scale 1.6, origin (10, 20) and slope (0, 1), the
    // definition point (5, 0) becomes (8, 0), (12, 0), (0, 12) and finally (10, 32).
    QTransform transform;
    transform.translate(m_origin.x(), m_origin.y());
    transform.rotateRadians(theta);
    transform.translate(originOffset(), 0);
    transform.scale(s, s);
    return transform;
}

BezierPath LineEnd::computeBezierPath()
{
    const std::shared_ptr<const BezierPath> definition = lineEndPath();
    // Works on a copy, since the definition path may be shared by other ends.
    BezierPath placed = definition ? *definition : BezierPath();
    placed.transformUsingAffineTransform(lineEndTransform());
    return placed;
}

BezierPath& LineEnd::path()
{
    // The returned reference is valid until the next resetPath(), which a setter calls when its
    // value changes.
    if (!m_path) {
        m_path = std::make_unique<BezierPath>(computeBezierPath());
        m_path->setLineWidth(strokeShare());
    }
    return *m_path;
}

QRectF LineEnd::computeDrawingBoundsWithoutShadow()
{
    // A line width of 4 with a line gap of 0.5 adds 2 + 1 = 3 points on each side.
    const qreal grow = qreal(m_lineWidth) * qreal(lineGap()) + LineEndDetail::kDrawingBoundsMargin;
    return bounds().adjusted(-grow, -grow, grow, grow);
}

void LineEnd::draw(GraphicsContext& context)
{
    draw(context, path().lineWidth());
}

void LineEnd::draw(GraphicsContext& context, float lineWidth)
{
    const BezierPath& placed = path();
    const QPainterPath outline = placed.toQPainterPath();
    // Filled first, so that the stroke lies over the edge of the fill.
    if (isFilled())
        context.fillPath(outline);
    QPen pen = placed.pen(context.strokeColor().toQColor());
    pen.setWidthF(lineWidth);
    context.strokePath(outline, pen);
}

Ref<Image> LineEnd::imageForArrowType(const LineEnd* lineEnd, bool reversed)
{
    using namespace LineEndDetail;
    const QSize pixels(qRound(kPreviewWidth * kPreviewPixelsPerPoint),
                       qRound(kPreviewHeight * kPreviewPixelsPerPoint));
    QImage bitmap(pixels, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the bitmap is handed on. Its scale lets
        // everything below be given in points, on a bitmap of 72 x 32 pixels.
        QPainter painter(&bitmap);
        painter.scale(kPreviewPixelsPerPoint, kPreviewPixelsPerPoint);
        GraphicsContext context(&painter);
        context.setFillColor(Color::blackColor());
        context.setStrokeColor(Color::blackColor());
        // A straight line from tail to head with the end at one of them, cut where the
        // decoration's back lies, as a line places its ends.
        const QPointF tail = reversed ? QPointF(0, kPreviewLineY) : QPointF(4, kPreviewLineY);
        const QPointF head = reversed ? QPointF(32, kPreviewLineY) : QPointF(kPreviewWidth, kPreviewLineY);
        QPointF lineStart = tail;
        QPointF lineEndPoint = head;
        if (lineEnd) {
            // Placed on a copy, so the end passed in, possibly a registered prototype, keeps its
            // state.
            const Ref<LineEnd> placed = lineEnd->copy();
            placed->setLineWidthAndGapWidth(kPreviewLineWidth, 0);
            const QPointF at = reversed ? head : tail;
            const QPointF into = reversed ? tail - head : head - tail;
            placed->setOrigin(at);
            placed->setSlope(into);
            const qreal cut = placed->widthEnd();
            const qreal length = std::hypot(into.x(), into.y());
            // The line is 32 points long in both directions, so the division is by a nonzero
            // length. The cut is capped at that length, so an end longer than the line leaves a
            // line of no length instead of one running backwards. A cut of 10 starts the line at x
            // = 14, or ends it at x = 22 when reversed.
            const QPointF cutPoint = at + into * (std::min(cut, length) / length);
            (reversed ? lineEndPoint : lineStart) = cutPoint;
            placed->draw(context);
        }
        BezierPath line;
        line.moveToPoint(lineStart);
        line.lineToPoint(lineEndPoint);
        line.setLineWidth(kPreviewLineWidth);
        context.strokePath(line);
    }
    return Image::imageWithBitmap(bitmap, QSizeF(kPreviewWidth, kPreviewHeight));
}
