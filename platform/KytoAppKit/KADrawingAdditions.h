#pragma once
// Drawing helpers of the panes and tiles, for painters on top-left-origin (flipped) views.
#include <QPainter>

class QImage;

// The whole image, right side up, scaled into rect.
void drawFlippedInRect(QPainter& painter, const QImage& image, const QRectF& rect,
                       QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver);
// Fills, or strokes at the painter's current pen width, a rectangle with rounded corners.
void drawRoundedRect(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& color, bool isFilled);
// Text in rect with the horizontal alignment given, at the top or centred vertically; lines wrap
// at the rectangle's width and what does not fit is clipped.
void drawInRectangle(QPainter& painter, const QString& text, const QFont& font, const QRectF& rect,
                     Qt::Alignment alignment, bool verticallyCentered);
// rect with its edges moved to whole device pixels (at 1 pixel per point), so that thin fills
// stay crisp wherever they fall.
QRectF centerScanRect(const QRectF& rect);
