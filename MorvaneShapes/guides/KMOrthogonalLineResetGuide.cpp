/*
 * Strokes a preview of three segments, P to the bar, along the bar, and on to N, computed afresh
 * from the line at each draw, so that it follows changes to the line.
 */
#include "guides/KMOrthogonalLineResetGuide.h"

#include "lines/LineGraphic.h"

#include <QPainterPath>

KMOrthogonalLineResetGuide::KMOrthogonalLineResetGuide(LineGraphic* line) : m_line(line) {}

KMOrthogonalLineResetGuide::~KMOrthogonalLineResetGuide() = default;

QPainterPath KMOrthogonalLineResetGuide::guidePath() const
{
    QPainterPath path;
    if (!m_line)
        return path;
    const float b = m_line->newOrthogonalBarPositionByBecomingAutomatic();
    if (b == -1)
        return path;
    const QPointF P = m_line->adjustableMiddlePreviousPoint();
    const QPointF S = m_line->adjustableMiddleStartPoint();
    const QPointF E = m_line->adjustableMiddleEndPoint();
    const QPointF N = m_line->adjustableMiddleNextPoint();
    path.moveTo(P);
    // S and E at the same x mean a vertical bar, and b is then its distance from P towards S: with
    // P.x 10, S.x 50 and b 30 the bar stands at x 40, and with P.x 90 at x 60.
    if (S.x() == E.x()) {
        const qreal x = P.x() > S.x() ? P.x() - b : P.x() + b;
        path.lineTo(x, P.y());
        path.lineTo(x, N.y());
    } else {
        const qreal y = P.y() > S.y() ? P.y() - b : P.y() + b;
        path.lineTo(P.x(), y);
        path.lineTo(N.x(), y);
    }
    path.lineTo(N);
    return path;
}

QRectF KMOrthogonalLineResetGuide::drawingBoundsInView(KMAbstractDrawingView* view) const
{
    Q_UNUSED(view);
    return m_line ? m_line->drawingBounds() : QRectF();
}

void KMOrthogonalLineResetGuide::drawInView(KMAbstractDrawingView* view)
{
    strokeInView(view, guidePath(), pixelSize(view));
}
