/*
 * Draws graphics, their shadows, a background and a grid through whatever painter m_painter holds,
 * which graphics reach by way of the view passed to them. imageOfModel makes its own image and
 * lays each shadow directly beneath its graphic, while drawGraphics uses the caller's painter and
 * draws the shadows of a whole layer run first. Both ask isLayerDrawn about layers and call
 * drawGrid before and after the graphics. The shadows of a run are drawn in turn or collected and
 * handed to GatheredShadows together. The current painter and the collecting list are members, so
 * one view serves one thread at a time.
 */
#include "graphics/RenderingView.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/GatheredShadows.h"
#include "graphics/Graphic.h"

#include "Foundation/KMError.h"

#include <QPainter>
#include <QScopeGuard>

#include <cmath>

namespace RenderingViewDetail {

// Pixels needed for length canvas units at scale; at least one, and past the limit for lengths
// that are not finite.
qreal pixelsFor(qreal length, double scale)
{
    // Rounds up so that a partly covered last pixel is kept: 100.2 units at scale 2 give 200.4,
    // hence 201.
    const qreal pixels = std::ceil(length * scale);
    // NaN compares false with everything, so it would slip past the caller's size check and reach
    // the conversion to int. Infinity needs no case of its own, as it already exceeds the limit.
    if (std::isnan(pixels))
        return qreal(RenderingView::kMaxImageSide) + 1;
    return std::max<qreal>(pixels, 1);
}

} // namespace RenderingViewDetail

using namespace RenderingViewDetail;

// A zero, negative, infinite or NaN scale becomes 1, because the scale is later used as a divisor.
RenderingView::RenderingView(double scale) : m_scale(scale > 0 && std::isfinite(scale) ? scale : 1.0) {}

KMError RenderingView::imageTooLargeError(qreal width, qreal height)
{
    const QString reason =
        MorvaneLocalizedString(QStringLiteral("The image would be %1 by %2 pixels; an image can be at most %3 pixels "
                                              "a side. Choose a smaller area or resolution."))
            .arg(QString::number(width, 'g', 12), QString::number(height, 'g', 12),
                 QString::number(RenderingView::kMaxImageSide));
    return KMError(KMErrorDomain, RenderingView::kImageTooLargeError,
                   MorvaneLocalizedString(QStringLiteral("The image could not be made.")), reason);
}

void RenderingView::setBackgroundGraphic(const Ref<Graphic>& graphic)
{
    m_backgroundGraphic = graphic;
}

// The shadow and the body share one save and restore, so painter state changed by this graphic
// does not carry over to the next. Graphics outside rect are dropped before they are prepared.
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

void RenderingView::drawSingleGraphic(QPainter& painter, Graphic* graphic, bool shadow, bool body)
{
    // The earlier painter is put back at the end, so this may be called in the middle of another
    // pass of the same view.
    QPainter* const previous = m_painter;
    m_painter = &painter;
    painter.setRenderHint(QPainter::Antialiasing);
    graphic->prepareToDraw();
    painter.save();
    if (shadow)
        graphic->drawShadowInView(this);
    if (body)
        graphic->drawInView(this);
    painter.restore();
    m_painter = previous;
}

QImage RenderingView::imageOfModel(KMModel* model, const QRectF& rect, KMError* error)
{
    const qreal width = pixelsFor(rect.width(), m_scale);
    const qreal height = pixelsFor(rect.height(), m_scale);
    if (width > kMaxImageSide || height > kMaxImageSide) {
        setError(error, imageTooLargeError(width, height));
        return {};
    }
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    image.fill(m_drawBackground ? m_background : QColor(Qt::transparent));
    // Without a canvas the result is just the filled image, with no grid.
    if (!model)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_scale, m_scale);
    // Applied after the scale, so the shift is in canvas units: at scale 2 with rect starting at
    // (10, 20), the point (15, 20) lands on pixel (10, 0).
    painter.translate(-rect.topLeft());
    m_painter = &painter;
    if (m_drawBackground)
        if (Graphic* background = m_backgroundGraphic ? m_backgroundGraphic.get() : model->backgroundGraphic())
            drawGraphic(background, rect);
    drawGrid(painter, rect, false);
    // The same layer rule as every other drawing pass: visibility, printability when printing or
    // exporting, and the settings that ignore either.
    const QList<Ref<KMLayer>> layers = model->combinedLayers();
    // Index 0 is front-most for layers and graphics alike, so both loops run backwards to paint
    // the back first.
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (!isLayerDrawn(layer->get()))
            continue;
        const QList<Ref<Graphic>> run = (*layer)->graphics();
        for (auto g = run.rbegin(); g != run.rend(); ++g)
            drawGraphic(g->get(), rect);
    }
    drawGrid(painter, rect, true);
    m_painter = nullptr;
    return image;
}

void RenderingView::drawGrid(QPainter& painter, const QRectF& rect, bool inFront) const
{
    // Of the two calls in a pass, only the one whose inFront matches the grid's setting draws.
    if (!m_grid || !m_grid->showsGrid() || m_grid->gridInFront() != inFront || (m_printing && !m_grid->printsGrid()))
        return;
    const float pixel = float(1.0 / m_scale);
    DrawGridWithSettingsInRect(painter, m_grid->gridSpacing(), m_grid->gridColor(), rect, m_gridOrigin, 1.0f, pixel);
    // Major spacing counts minor steps: 5 with a grid spacing of 10 gives a line every 50 units.
    // Drawn second, major lines cover the minor ones.
    DrawGridWithSettingsInRect(painter, float(m_grid->majorGridSpacing()) * m_grid->gridSpacing(), m_grid->majorGridColor(),
                               rect, m_gridOrigin, pixel, pixel);
}

bool RenderingView::allowCachingForGraphic(Graphic* graphic) const
{
    Q_UNUSED(graphic);
    return m_allowCaching && !m_vector && !m_printing;
}

bool RenderingView::isLayerDrawn(const KMLayer* layer) const
{
    if (!layer)
        return true;
    // Each ignore setting acts in one branch only: ignoring visibility does not bring a hidden
    // layer into a print or an export.
    if (m_printing || m_exporting)
        return layer->isVisible() && (layer->isPrintable() || m_ignorePrintable);
    return layer->isVisible() || m_ignoreVisibility;
}

void RenderingView::drawGraphics(QPainter& painter, const QList<Ref<Graphic>>& graphics, const QRectF& rect)
{
    QPainter* const previous = m_painter;
    m_painter = &painter;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF backdrop = m_backgroundArea.isNull() ? rect : m_backgroundArea;
    if (m_drawBackground) {
        if (m_background.isValid() && m_background.alpha() > 0)
            painter.fillRect(backdrop, m_background);
        if (m_backgroundGraphic)
            drawGraphic(m_backgroundGraphic.get(), rect);
    }
    drawGrid(painter, backdrop, false);
    // Shadows of a run lie beneath that run's graphics only, not beneath the layers above it.
    qsizetype end = graphics.size();
    // Cuts the list into runs of neighbours on one layer, starting from the back. For layers A, A,
    // B the first run is {2, 1} and the next {0, 2}, as start and length. Graphics of one layer
    // separated by another layer form separate runs.
    while (end > 0) {
        KMLayer* layer = graphics[end - 1]->layer();
        qsizetype start = end - 1;
        while (start > 0 && graphics[start - 1]->layer() == layer)
            --start;
        if (isLayerDrawn(layer)) {
            for (qsizetype index = start; index < end; ++index)
                graphics[index]->prepareToDraw();
            drawRunShadows(painter, graphics, rect, {start, end - start});
            // Qualified because the overload in this class hides the inherited one. It is given no
            // painter, so m_painter must be set by now.
            KMAbstractDrawingView::drawGraphics(graphics, rect, {start, end - start});
        }
        end = start;
    }
    drawGrid(painter, backdrop, true);
    m_painter = previous;
}

bool RenderingView::gathersShadows(const QPainter& painter) const
{
    // Transform types are ordered by complexity, so this admits identity, translation and scaling.
    // With caching at its default and no vector output, shadows are not gathered.
    return m_gathersShadows && !m_printing && !allowCachingForGraphic(nullptr)
        && painter.deviceTransform().type() <= QTransform::TxScale;
}

void RenderingView::drawShadowForGraphic(Graphic* graphic)
{
    // While a list is set, the shadow is only noted here and nothing is painted.
    if (m_gatheredShadows)
        m_gatheredShadows->append(graphic);
    else
        KMAbstractDrawingView::drawShadowForGraphic(graphic);
}

void RenderingView::drawRunShadows(QPainter& painter, const QList<Ref<Graphic>>& graphics, const QRectF& rect,
                                   GraphicRange range)
{
    if (!gathersShadows(painter)) {
        drawShadows(graphics, rect, range);
        return;
    }
    QList<Graphic*> gathered;
    m_gatheredShadows = &gathered;
    {
        // Clears the pointer when the block ends, even on an exception, since it refers to a local
        // list. It is already null when GatheredShadows draws, so a shadow requested from there is
        // painted and not appended to the list being read.
        const auto stopGathering = qScopeGuard([this] { m_gatheredShadows = nullptr; });
        drawShadows(graphics, rect, range);
    }
    GatheredShadows::draw(this, gathered, m_vector, m_vector ? m_imageStandIns : nullptr);
}

void RenderingView::drawShadowsOnly(QPainter& painter, const QList<Ref<Graphic>>& graphics, const QRectF& rect,
                                    bool immediatelyBeneath)
{
    QPainter* const previous = m_painter;
    m_painter = &painter;
    for (auto graphic = graphics.crbegin(); graphic != graphics.crend(); ++graphic) {
        if (!isLayerDrawn((*graphic)->layer()) || !(*graphic)->drawingBounds().intersects(rect))
            continue;
        drawShadowForGraphicImmediatelyBeneath(graphic->get(), immediatelyBeneath);
    }
    m_painter = previous;
}
