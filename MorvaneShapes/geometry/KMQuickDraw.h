#pragma once
// The legacy picture drawing of paths, and the exported one-call QuickDraw wrappers that the
// application's picture renderer and the style elements use.
#include "Graphics/QuickDraw.h"

#include <QPointF>

class BezierPath;

QuickDraw::PicHandle KMQuickDrawOpenCPicture(const QuickDraw::OpenCPicParams* params);
void KMQuickDrawClosePicture();
void KMQuickDrawDrawPicture(QuickDraw::PicHandle picture, const QuickDraw::Rect* destination);
void KMQuickDrawKillPicture(QuickDraw::PicHandle picture);
void KMQuickDrawClipRect(const QuickDraw::Rect* rect);
void KMQuickDrawRGBForeColor(const QuickDraw::RGBColor* color);
void KMQuickDrawGetPenState(QuickDraw::PenState* state);
void KMQuickDrawPenSize(int16_t width, int16_t height);
void KMQuickDrawMoveTo(int16_t h, int16_t v);
void KMQuickDrawLineTo(int16_t h, int16_t v);
void KMQuickDrawPaintRect(const QuickDraw::Rect* rect);
void KMQuickDrawFrameRect(const QuickDraw::Rect* rect);
void KMQuickDrawPaintOval(const QuickDraw::Rect* rect);
void KMQuickDrawFrameOval(const QuickDraw::Rect* rect);
QuickDraw::PolyHandle KMQuickDrawOpenPoly();
void KMQuickDrawClosePoly();
void KMQuickDrawPaintPoly(QuickDraw::PolyHandle poly);
void KMQuickDrawKillPoly(QuickDraw::PolyHandle poly);

// Draws one straight segment into the current port, dashed when dashCount > 0; *dashPosition is
// the running position within the dash pattern, carried from segment to segment.
void quickdrawLine(const QPointF& start, const QPointF& end, float penOffset, const float* dashes,
                   int dashCount, float* dashPosition);
// Flattens one cubic (start, control 1, control 2, end) until each piece's midpoint lies within
// half a point of its chord, drawing the pieces with quickdrawLine.
void quickdrawBezier(const QPointF curve[4], const float* dashes, int dashCount, float penOffset,
                     float* dashPosition);
// Draws the path into the current port, filled or framed; simple figures become one QuickDraw
// rectangle or oval.
void drawQuickdrawPathAndFill(const BezierPath& path, bool fill);
