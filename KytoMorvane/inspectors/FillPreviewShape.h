#pragma once
// The graphics that show fills in the fill pane and its dial and centre picker: a shape outside
// any canvas, announcing none of its changes, without a shadow, whose fill is recoloured to
// match the selection.
#include "KytoFoundation/Ref.h"

#include <QRectF>

class FillStyleElement;
class QPainter;
class ShapedGraphic;

// Side of a preview shape as made (points).
constexpr qreal kFillPreviewSide = 42;

// A new preview shape of the named outline; drawsStroke keeps its stroke drawing.
Ref<ShapedGraphic> makeFillPreviewShape(const QString& shapeName, bool drawsStroke);
FillStyleElement* previewFill(ShapedGraphic* shape);
// Draws the shape fitted to bounds with painter (current coordinates).
void drawFillPreview(QPainter& painter, ShapedGraphic* shape, const QRectF& bounds);
