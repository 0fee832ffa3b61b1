#pragma once
// The outline of a rectangle with rounded top corners, open at the bottom: a selected outline row
// that has visible children is drawn with it, so that its fill joins the block of its children.
#include <QtGlobal>

class QPainterPath;

// Appends to path: from the bottom-left corner up, round the top-left corner, across, round the
// top-right corner and down to the bottom-right corner; closed when close is set. y grows
// downwards (the outline view is flipped), so (x, y) is the top-left corner.
void KOAppendRectWithRoundedTop(QPainterPath& path, qreal x, qreal y, qreal width, qreal height, qreal radius,
                                bool close);
