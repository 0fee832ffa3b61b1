#pragma once
// An off-screen view that draws a canvas into an image: the background, then the visible layers
// from the bottom up, each layer's run from its back-most graphic to its front-most. Used for
// images of canvases and by tests that look at what graphics draw.
#include "graphics/KMAbstractDrawingView.h"

#include "KytoFoundation/Ref.h"

#include <QColor>
#include <QImage>
#include <QRectF>

class Graphic;
class KMError;
class KMModel;

class RenderingView : public KMAbstractDrawingView {
public:
    // scale: device pixels per canvas unit.
    explicit RenderingView(double scale = 1.0);

    void setPrinting(bool printing) { m_printing = printing; }
    void setRenderingVectorGraphics(bool vector) { m_vector = vector; }
    void setBackground(const QColor& background) { m_background = background; }
    QColor backgroundColor() const { return m_background; }
    void setEPS(bool eps) { m_eps = eps; }
    // Whether anything is painted behind the graphics: the background colour and over it the
    // background graphic. Without it the image stays transparent where no graphic draws.
    void setDrawBackground(bool draw) { m_drawBackground = draw; }
    bool drawBackground() const { return m_drawBackground; }
    // The graphic painted first when the background is drawn; none draws the background graphic
    // of the canvas being drawn.
    void setBackgroundGraphic(const Ref<Graphic>& graphic);
    Graphic* backgroundGraphic() const { return m_backgroundGraphic.get(); }

    // Draws the canvas area rect into a new image of rect's size times the scale. An area that
    // would need more than kMaxImageSide pixels a side gives a null image and, when error is
    // given, the reason: never a part of the area passed off as the whole.
    QImage imageOfModel(KMModel* model, const QRectF& rect, KMError* error = nullptr);

    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return m_scale; }
    bool isPrinting() const override { return m_printing; }
    bool isRenderingVectorGraphics() const override { return m_vector; }
    bool isEPS() const override { return m_eps; }

    static constexpr int kMaxImageSide = 16384; // pixels
    // The error code of an image too large to make.
    static constexpr int kImageTooLargeError = 2;

private:
    void drawGraphic(Graphic* graphic, const QRectF& rect);

    QPainter* m_painter = nullptr;
    double m_scale;
    QColor m_background = Qt::white;
    Ref<Graphic> m_backgroundGraphic;
    bool m_drawBackground = true;
    bool m_printing = false;
    bool m_vector = false;
    bool m_eps = false;
};
