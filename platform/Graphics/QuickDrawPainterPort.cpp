/*
 * Carries out port operations on a QPainter that it does not own and that must outlive it. The
 * foreground colour and pen size are kept here and applied as each shape is drawn; pen pattern,
 * pen mode and background colour have no effect. Frames and painted shapes are fills, so they
 * leave the painter's pen and brush alone, while lines and text change its settings between save
 * and restore.
 */
#include "Graphics/QuickDrawPainterPort.h"

#include "AppKit/Font.h"
#include "Foundation/MacRomanEncoding.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace QuickDrawPainterPortDetail {

QColor toQColor(const QuickDraw::RGBColor& c)
{
    return QColor::fromRgba64(c.red, c.green, c.blue);
}

QRectF toQRect(const QuickDraw::Rect& r)
{
    // The right and bottom edges lie outside the shape: left 20, right 60 gives a width of 40.
    return QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace QuickDrawPainterPortDetail

QuickDrawPainterPort::QuickDrawPainterPort(QPainter* painter) : m_painter(painter) {}

void QuickDrawPainterPort::penSize(QuickDraw::Point size) { m_penSize = size; }
void QuickDrawPainterPort::penPattern(const QuickDraw::Pattern&) {}
void QuickDrawPainterPort::penMode(int16_t) {}

void QuickDrawPainterPort::foreColor(const QuickDraw::RGBColor& color)
{
    m_fore = QuickDrawPainterPortDetail::toQColor(color);
}

void QuickDrawPainterPort::backColor(const QuickDraw::RGBColor&) {}

void QuickDrawPainterPort::clipRect(const QuickDraw::Rect& rect)
{
    // Replaces the painter's earlier clip instead of narrowing it, and stays in force after the
    // call.
    m_painter->setClipRect(QuickDrawPainterPortDetail::toQRect(rect));
}

void QuickDrawPainterPort::line(QuickDraw::Point from, QuickDraw::Point to)
{
    // The pen rectangle swept from one point to the other: a stroke of the pen's larger side,
    // shifted to the pen's centre.
    const double w = m_penSize.h, h = m_penSize.v;
    // Without this test a 0 by 0 pen would become a stroke of width 0, which Qt draws as a
    // one-pixel hairline.
    if (w <= 0 || h <= 0)
        return;
    QPen pen(m_fore, qMax(w, h), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    m_painter->save();
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
    // With a 1 by 1 pen, a line from 0,0 to 10,0 runs along v 0.5 from h 0.5 to 10.5. The square
    // caps add half a unit at each end, so it covers h 0 to 11 and v 0 to 1.
    const QPointF shift(w / 2, h / 2);
    m_painter->drawLine(QPointF(from.h, from.v) + shift, QPointF(to.h, to.v) + shift);
    m_painter->restore();
}

void QuickDrawPainterPort::frame(const QuickDraw::Rect& rect, bool oval)
{
    const QRectF outer = QuickDrawPainterPortDetail::toQRect(rect);
    const QRectF inner = outer.adjusted(m_penSize.h, m_penSize.v, -m_penSize.h, -m_penSize.v);
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    if (oval) {
        ring.addEllipse(outer);
        // The odd-even rule turns the inner shape into a hole. When the pen takes up the whole
        // width or height, as with a pen 5 wide in a rectangle 10 wide, the inner shape is invalid
        // and the frame is filled solid.
        if (inner.isValid())
            ring.addEllipse(inner);
    } else {
        ring.addRect(outer);
        if (inner.isValid())
            ring.addRect(inner);
    }
    m_painter->fillPath(ring, m_fore);
}

void QuickDrawPainterPort::frameRect(const QuickDraw::Rect& rect) { frame(rect, false); }
void QuickDrawPainterPort::frameOval(const QuickDraw::Rect& rect) { frame(rect, true); }

void QuickDrawPainterPort::paintRect(const QuickDraw::Rect& rect)
{
    m_painter->fillRect(QuickDrawPainterPortDetail::toQRect(rect), m_fore);
}

void QuickDrawPainterPort::directBits(const QuickDraw::Rect& destination, const QImage& pixels)
{
    m_painter->drawImage(QuickDrawPainterPortDetail::toQRect(destination), pixels);
}

void QuickDrawPainterPort::paintOval(const QuickDraw::Rect& rect)
{
    QPainterPath path;
    path.addEllipse(QuickDrawPainterPortDetail::toQRect(rect));
    m_painter->fillPath(path, m_fore);
}

void QuickDrawPainterPort::framePoly(const QuickDraw::Polygon& poly)
{
    // Joins neighbouring points only: the outline looks closed only if its last point returns to
    // the first.
    for (qsizetype i = 1; i < poly.points.size(); ++i)
        line(poly.points[i - 1], poly.points[i]);
}

void QuickDrawPainterPort::paintPoly(const QuickDraw::Polygon& poly)
{
    QPolygonF polygon;
    for (const QuickDraw::Point& p : poly.points)
        polygon << QPointF(p.h, p.v);
    QPainterPath path;
    path.addPolygon(polygon);
    path.setFillRule(Qt::OddEvenFill);
    // Filling closes the outline by itself, unlike framePoly, and the odd-even rule leaves doubly
    // enclosed areas empty.
    m_painter->fillPath(path, m_fore);
}

void QuickDrawPainterPort::text(QuickDraw::Point location, const QuickDraw::TextStyle& style, const QByteArray& bytes)
{
    const qreal size = style.size > 0 ? style.size : kDefaultFontSize;
    const Font font = style.family.isEmpty() ? Font::systemFontOfSize(size) : Font::fontWithName(style.family, size);
    QFont qfont = font.qFont();
    qfont.setBold(style.face & QuickDraw::bold);
    qfont.setItalic(style.face & QuickDraw::italic);
    qfont.setUnderline(style.face & QuickDraw::underline);
    m_painter->save();
    m_painter->setFont(qfont);
    m_painter->setPen(m_fore);
    m_painter->drawText(QPointF(location.h, location.v), stringFromMacRoman(bytes));
    m_painter->restore();
}
