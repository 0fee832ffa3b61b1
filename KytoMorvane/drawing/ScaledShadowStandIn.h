#pragma once
// The stand-in drawn for a shadow whose bitmap at the view's zoom is still to come: its bitmap of
// another zoom scaled into its frame.
class QImage;
class QPainter;
class QRectF;

// Paints bitmap into frame (points) as paintShadowImage does, to the same pixels. Where the
// copy gives the very same pixels, a bitmap painted twice in a row into frames that differ by
// whole device pixels is scaled once and copied one to one from then on: the painter's clip is one
// rectangle holding the whole frame (the scaled drawing is never cut short), its transform only
// scales and moves, and it is opaque and scales without smoothing (each pixel of the copy is the
// one the drawing would blend, and blending it onto a transparent copy first leaves it as it is).
void paintScaledShadowStandIn(QPainter& painter, const QImage& bitmap, const QRectF& frame);
