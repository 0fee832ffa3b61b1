#include "graphics/RenderingView.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

RenderingView::RenderingView(double scale) : m_scale(scale > 0 && std::isfinite(scale) ? scale : 1.0) {}

QImage RenderingView::imageOfModel(KMModel* model, const QRectF& rect)
{
    const int width = std::clamp(int(std::ceil(rect.width() * m_scale)), 1, kMaxImageSide);
    const int height = std::clamp(int(std::ceil(rect.height() * m_scale)), 1, kMaxImageSide);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(m_background);
    if (!model)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_scale, m_scale);
    painter.translate(-rect.topLeft());
    m_painter = &painter;
    const QList<Ref<KMLayer>> layers = model->combinedLayers();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (!(*layer)->isVisible() || (m_printing && !(*layer)->isPrintable()))
            continue;
        const QList<Ref<Graphic>> run = (*layer)->graphics();
        for (auto g = run.rbegin(); g != run.rend(); ++g) {
            if (!(*g)->drawingBounds().intersects(rect))
                continue;
            (*g)->prepareToDraw();
            painter.save();
            (*g)->drawShadowInView(this);
            (*g)->drawInView(this);
            painter.restore();
        }
    }
    m_painter = nullptr;
    return image;
}
