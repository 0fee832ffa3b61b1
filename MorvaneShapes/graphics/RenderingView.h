#pragma once
// An off-screen view that draws a canvas into an image: the visible layers from the bottom up,
// each layer's run from its back-most graphic to its front-most. Used for images of canvases and
// by tests that look at what graphics draw.
#include "graphics/KMAbstractDrawingView.h"

#include <QColor>
#include <QImage>
#include <QRectF>

class KMModel;

class RenderingView : public KMAbstractDrawingView {
public:
    // scale: device pixels per canvas unit.
    explicit RenderingView(double scale = 1.0);

    void setPrinting(bool printing) { m_printing = printing; }
    void setRenderingVectorGraphics(bool vector) { m_vector = vector; }
    void setBackground(const QColor& background) { m_background = background; }
    void setEPS(bool eps) { m_eps = eps; }

    // Draws the canvas area rect into a new image of rect's size times the scale.
    QImage imageOfModel(KMModel* model, const QRectF& rect);

    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return m_scale; }
    bool isPrinting() const override { return m_printing; }
    bool isRenderingVectorGraphics() const override { return m_vector; }
    bool isEPS() const override { return m_eps; }

    static constexpr int kMaxImageSide = 16384; // pixels

private:
    QPainter* m_painter = nullptr;
    double m_scale;
    QColor m_background = Qt::white;
    bool m_printing = false;
    bool m_vector = false;
    bool m_eps = false;
};
