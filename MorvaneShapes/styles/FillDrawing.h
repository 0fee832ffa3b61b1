#pragma once
// One drawing of a fill: a solid colour straight into the graphic's outline; a gradient or a
// pattern colour inside a clip to the outline, in the graphic's own turned frame, through the
// painter's gradients, a blend image computed pixel by pixel, or a tiled pattern image. Fills
// are drawn on cache worker threads too, several at once: everything a drawing works out lives
// in this object, made for one call, and the element is only read.
#include "AppKit/Color.h"

#include <QBrush>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <atomic>
#include <optional>

class FillStyleElement;
class Graphic;
class KMAbstractDrawingView;
class QPainter;

// While false, no fill uses the painter's gradients. Read by every drawing thread.
extern std::atomic<bool> allowCGBlend;

class FillDrawing {
public:
    // A plain gradient is computed at most this wide and high, then stretched.
    static constexpr quint32 kMaxPlainBlendSide = 256; // pixels
    // Images holding pattern pixels are reduced to about this many pixels.
    static constexpr qint64 kMaxPatternBlendPixels = 1048576; // pixels
    // Pixel sizes are held below this so that their products stay in range.
    static constexpr quint32 kMaxPixelSide = 1u << 24; // pixels

    // The components of one pixel, 0..1, not premultiplied.
    struct Components {
        float red = 0;
        float green = 0;
        float blue = 0;
        float alpha = 0;
    };

    FillDrawing(const FillStyleElement& fill, Graphic& graphic, KMAbstractDrawingView* view);

    // The fill drawn into the view's painter (the element's drawInView).
    void draw();
    // A plain solid fill into the current legacy picture; gradients and patterns draw nothing.
    static void drawQuickdraw(const FillStyleElement& fill, Graphic& graphic);
    // The brush of a fill that paints one plain colour into the outline (no blend, no pattern);
    // none when the fill draws nothing or draws something else.
    static std::optional<QBrush> plainBrush(const FillStyleElement& fill);

    // Pixels per point of this drawing, capped at 1 and as the view gives it; set by draw().
    float zoomLevel() const { return m_zoomLevel; }
    float trueZoom() const { return m_trueZoom; }
    // The pixel size of the bounds at zoomLevel, at least 1 × 1; set by draw().
    QSize pixelSize() const { return m_pixelSize; }

    // The steps of a gradient or pattern drawing, each given the drawing rectangle, the
    // graphic's rotation and the pixel size. drawCGBlend answers false, drawing nothing, when the
    // painter's gradient cannot show these colours.
    bool drawCGBlend(const QRectF& rect, float rotation, quint32 width, quint32 height);
    void drawBlend(const QRectF& rect, float rotation, quint32 width, quint32 height);
    void drawTripleBlend(const QRectF& rect, float rotation, quint32 width, quint32 height);
    void drawPattern(const QRectF& rect, float rotation, quint32 width, quint32 height);

    // The blend image of two or three colours for a width × height drawing (premultiplied RGBA
    // bytes, first row at the top), reduced as the colours require; null when it could not be
    // made at any size.
    QImage blendImage(bool triple, float rotation, quint32 width, quint32 height) const;
    // The tile image of the fill's translucent pattern for a width × height drawing.
    QImage patternImage(quint32 width, quint32 height) const;

    // Both sides scaled by the same factor so that the area is at most kMaxPatternBlendPixels.
    static QSize reducedToPatternLimit(quint32 width, quint32 height);
    // The pattern pixels of a pattern colour (RGBA bytes, not premultiplied); null otherwise.
    static QImage bitmapForColor(const Color& color);
    // The pixel of bitmap (RGBA or RGB bytes) at column and row, wrapped around its size.
    static Components componentsAt(const QImage& bitmap, int column, int row);
    // Whether any pixel of bitmap is not fully opaque; false for no bitmap.
    static bool bitmapHasAlpha(const QImage& bitmap);
    // Whether the painter's gradient may take the colour: opaque, and neither a pattern nor a
    // named colour.
    static bool isOkayColorSpace(const Color& color);

private:
    // Turns the painter to the graphic's frame centred in rect and answers the rectangle to
    // draw into in that frame.
    QRectF applyFrame(const QRectF& rect, float rotation) const;
    void drawBlendImage(bool triple, const QRectF& rect, float rotation, quint32 width, quint32 height);
    void drawStretched(const QImage& image, const QRectF& rect, float rotation) const;

    const FillStyleElement& m_fill;
    Graphic& m_graphic;
    KMAbstractDrawingView* m_view;
    QPainter* m_painter;
    float m_zoomLevel = 0;
    float m_trueZoom = 0;
    QSize m_pixelSize;
};
