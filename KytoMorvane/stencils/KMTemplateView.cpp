/*
 * Renders the canvas of a template document into a small preview and draws it over a blurred
 * shadow. image() is the centre: it returns the cached preview or builds one from the model's
 * graphics, and drawContents() calls it before painting. For a canvas without graphics, a sample
 * from its outline style document is painted into the preview before it is cached.
 */
#include "stencils/KMTemplateView.h"

#include "drawing/KMCanvasImages.h"
#include "drawing/KMGraphic2Image.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMOutlineStyleReference.h"
#include "graphics/Graphic.h"
#include "document/KMTemplateReference.h"

#include "AppKit/Color.h"
#include "Graphics/ShadowRenderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

GraphDocument* KMTemplateView::document() const
{
    auto* templateReference = dynamic_cast<KMTemplateReference*>(reference());
    if (!templateReference)
        return nullptr;
    return openedDocument([templateReference] { return templateReference->templateDocument(); });
}

QSizeF KMTemplateView::fullImageSize() const
{
    const KMModel* canvas = model();
    return canvas ? canvas->canvasSize() : QSizeF(0, 0);
}

QImage KMTemplateView::image()
{
    if (hasCachedImage())
        return KMAbstractReferenceView::image();
    KMModel* canvas = model();
    if (!canvas)
        return {};
    const QSizeF full = fullImageSize();
    const QSizeF shown = minCanvasSize();
    const qreal w = std::min(full.width(), shown.width());
    const qreal h = std::min(full.height(), shown.height());
    // Leaves before the divisions below when there is no area. Nothing is cached on this path, so
    // a later call tries again.
    if (w <= 0 || h <= 0)
        return {};
    // The longer side decides and 1.0 forbids enlarging: 612 by 792 is scaled by 128 / 792, about
    // 0.16, to roughly 99 by 128, while 100 by 50 keeps its size.
    const qreal scale = std::min({1.0, kPreviewSide / w, kPreviewSide / h});

    KMGraphic2Image renderer(canvas->allGraphics(), canvas);
    renderer.setScale(scale);
    renderer.setBounds(QRectF(0, 0, w, h));
    renderer.setThinnestPossibleLine(kThinnestPreviewLine);
    renderer.setAllowCaching(false);
    renderer.setGrid(canvas->gridInfo());
    renderer.setCanvasOrigin(canvas->canvasOrigin());
    renderer.setBackgroundGraphic(Ref<Graphic>(canvas->backgroundGraphic()));
    renderer.setBackgroundColor(canvas->canvasColor());
    renderer.setDrawBackground(true);
    QImage preview = renderer.image();

    // An empty canvas shows the diagram style its graphics would take.
    if (!preview.isNull() && canvas->allGraphics().isEmpty()) {
        const Ref<KMOutlineStyleReference> style = canvas->outlineStyleReference();
        GraphDocument* styleDocument = style ? style->outlineStyleDocument() : nullptr;
        if (styleDocument && !styleDocument->models().isEmpty()) {
            // Pixels divided by the device pixel ratio give points, the unit used for the sample's
            // size and position: 256 pixels at ratio 2 are 128 points.
            const QSizeF previewSize = QSizeF(preview.size()) / preview.devicePixelRatio();
            const QImage sample = KMCanvasImages::generateImageWithSides(*styleDocument->models().first(), previewSize,
                                                                         false, true, false);
            if (!sample.isNull()) {
                const QSizeF sampleSize = QSizeF(sample.size()) / sample.devicePixelRatio();
                QPainter painter(&preview);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                // Centres the sample at a whole point: 128 around 99 leaves 14.5, which becomes
                // 14.
                painter.drawImage(QPointF(std::floor((previewSize.width() - sampleSize.width()) / 2),
                                          std::floor((previewSize.height() - sampleSize.height()) / 2)),
                                  sample);
            }
        }
    }
    setCachedImage(preview);
    return preview;
}

void KMTemplateView::drawContents(QPainter& painter)
{
    const QImage preview = image();
    if (preview.isNull())
        return;
    const QRectF target = imageRect();
    // The shadow of the preview's opaque rectangle, blurred by the Graphics layer.
    const qreal sigma = ShadowRenderer::sigmaForBlurRadius(kShadowBlur);
    // The outline gets this margin on all four sides so that the blur has room to fade out: with a
    // margin of 12, a 99 by 128 target needs 123 by 152.
    const int margin = ShadowRenderer::marginForSigma(sigma);
    QImage outline(target.size().toSize() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    outline.fill(Qt::transparent);
    {
        // The inner block ends this painter before the outline is read for the blur.
        QPainter filler(&outline);
        filler.fillRect(QRectF(QPointF(margin, margin), target.size()), Qt::black);
    }
    const QImage shadow = ShadowRenderer::shadowImage(outline, Color::colorWithDeviceWhite(1.0 / 3.0), sigma);
    // Taking the margin off again puts the shadow's rectangle under the preview, moved only by
    // kShadowOffset. It is drawn first so that the preview covers it.
    painter.drawImage(target.topLeft() + kShadowOffset - QPointF(margin, margin), shadow);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(target, preview);
}
