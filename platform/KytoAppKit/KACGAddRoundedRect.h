#pragma once
// Rounded rectangles added to a path, as the drawing and clipping code asks for them.
#include <QtGlobal>

class BezierPath;
class QRectF;

// Appends a closed outline of rect whose corners are rounded by the given radii, one per corner in
// the order minimum-x/minimum-y, maximum-x/minimum-y, maximum-x/maximum-y, minimum-x/maximum-y.
// Each radius is clamped to half the shorter side; a zero radius leaves that corner sharp. An empty
// rectangle appends nothing.
void KACGAddRoundedRect(BezierPath& path, const QRectF& rect, qreal radius1, qreal radius2,
                        qreal radius3, qreal radius4);
