#include "graphics/RenderingView.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/KMError.h"

#include <QPainter>

#include <cmath>

namespace RenderingViewDetail {

// Pixels needed for length canvas units at scale; at least one, and past the limit for lengths
// that are not finite.
qreal pixelsFor(qreal length, double scale)
{
    const qreal pixels = std::ceil(length * scale);
    if (std::isnan(pixels))
        return qreal(RenderingView::kMaxImageSide) + 1;
    return std::max<qreal>(pixels, 1);
}

KMError imageTooLarge(qreal width, qreal height)
{
    const QString reason =
        MorvaneLocalizedString(QStringLiteral("The image would be %1 by %2 pixels; an image can be at most %3 pixels "
                                              "a side. Choose a smaller area or resolution."))
            .arg(QString::number(width, 'g', 12), QString::number(height, 'g', 12),
                 QString::number(RenderingView::kMaxImageSide));
    return KMError(KMErrorDomain, RenderingView::kImageTooLargeError,
                   MorvaneLocalizedString(QStringLiteral("The image could not be made.")), reason);
}

} // namespace RenderingViewDetail

using namespace RenderingViewDetail;

RenderingView::RenderingView(double scale) : m_scale(scale > 0 && std::isfinite(scale) ? scale : 1.0) {}

void RenderingView::setBackgroundGraphic(const Ref<Graphic>& graphic)
{
    m_backgroundGraphic = graphic;
}

void RenderingView::drawGraphic(Graphic* graphic, const QRectF& rect)
{
    if (!graphic->drawingBounds().intersects(rect))
        return;
    graphic->prepareToDraw();
    m_painter->save();
    graphic->drawShadowInView(this);
    graphic->drawInView(this);
    m_painter->restore();
}

QImage RenderingView::imageOfModel(KMModel* model, const QRectF& rect, KMError* error)
{
    const qreal width = pixelsFor(rect.width(), m_scale);
    const qreal height = pixelsFor(rect.height(), m_scale);
    if (width > kMaxImageSide || height > kMaxImageSide) {
        setError(error, imageTooLarge(width, height));
        return {};
    }
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    image.fill(m_drawBackground ? m_background : QColor(Qt::transparent));
    if (!model)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_scale, m_scale);
    painter.translate(-rect.topLeft());
    m_painter = &painter;
    if (m_drawBackground)
        if (Graphic* background = m_backgroundGraphic ? m_backgroundGraphic.get() : model->backgroundGraphic())
            drawGraphic(background, rect);
    const QList<Ref<KMLayer>> layers = model->combinedLayers();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (!(*layer)->isVisible() || (m_printing && !(*layer)->isPrintable()))
            continue;
        const QList<Ref<Graphic>> run = (*layer)->graphics();
        for (auto g = run.rbegin(); g != run.rend(); ++g)
            drawGraphic(g->get(), rect);
    }
    m_painter = nullptr;
    return image;
}
