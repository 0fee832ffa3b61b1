// The lower passes of the canvas view drawn through the frames kept of earlier passes: a frame at
// a zoom and scroll position seen before, with nothing changed since, copies the paper, grid and
// layers it drew then instead of drawing every graphic again.
#include "canvas/GraphicView.h"

#include "drawing/KMAbstractCacheManager.h"
#include "drawing/KMImageCaches.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"

#include "ColorSync/KAColorProfile.h"

#include <QHashFunctions>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {

constexpr qreal kWholePixelTolerance = 1e-3; // device pixels

int g_keptFrameMinimumGraphics = GraphicView::kDefaultKeptFrameMinimumGraphics; // main thread

// Where the device's pixel origin lies in widget pixels, when the device's pixels are the
// widget's moved by whole pixels (painter's world transform maps view units to widget pixels).
std::optional<QPoint> wholePixelDeviceOrigin(const QPainter& painter)
{
    bool invertible = false;
    const QTransform toDevice = painter.transform().inverted(&invertible) * painter.deviceTransform();
    if (!invertible || toDevice.type() > QTransform::TxTranslate)
        return std::nullopt;
    // The product of a transform and its inverse keeps rounding errors far below a pixel.
    const QPoint whole(int(std::lround(toDevice.dx())), int(std::lround(toDevice.dy())));
    if (std::abs(toDevice.dx() - whole.x()) > kWholePixelTolerance || std::abs(toDevice.dy() - whole.y()) > kWholePixelTolerance)
        return std::nullopt;
    return whole;
}

// The whole widget pixels rect (widget pixels, from view units and back) covers, without the
// pixel a rounding error would add on either side.
QRect wholePixels(const QRectF& rect)
{
    const int left = int(std::floor(rect.left() + kWholePixelTolerance));
    const int top = int(std::floor(rect.top() + kWholePixelTolerance));
    const int right = int(std::ceil(rect.right() - kWholePixelTolerance));
    const int bottom = int(std::ceil(rect.bottom() - kWholePixelTolerance));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

void GraphicView::setKeptFrameMinimumGraphics(int count)
{
    g_keptFrameMinimumGraphics = count > 0 ? count : kDefaultKeptFrameMinimumGraphics;
}

void GraphicView::drawLowerPassesThroughKeptFrames(const QRectF& rect)
{
    QPainter* p = painter();
    KMKeptFrames& kept = keptFramesForPass();
    // Only the view's own frames on a raster device, through the bitmap caches: a pass drawing the
    // view elsewhere (printing, pictures), or drawing directly, draws as it always did.
    QPaintEngine* engine = p->paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    const std::optional<QPoint> origin = wholePixelDeviceOrigin(*p);
    // What no kept frame may show: it changes without asking for a redraw of its area, or is
    // drawn differently from one frame to the next.
    const bool transient = m_creatingGraphic || m_editingGraphic || m_targetGraphic || !m_openGroups.isEmpty();
    if (!device || device->devType() != QInternal::Image || !origin || !caches() || transient
        || p->transform() != viewToWindowTransform()) {
        drawLowerPasses(rect);
        return;
    }
    const QImage& image = *static_cast<QImage*>(device);
    KMKeptFrames::Key key;
    key.viewToWidget = viewToWindowTransform();
    key.widgetSize = size();
    key.antialiasShift = calculateAntialiasShift();
    key.format = image.format();
    key.systemClip = engine->systemClip().translated(-*origin);
    GraphDocument* document = graphModel()->document();
    const Ref<KAColorProfile> documentProfile = document ? document->colorProfileForDisplay() : Ref<KAColorProfile>();
    key.state = qHashMulti(0, graphModel(), isActiveFirstResponder(), areLinksVisible(), areNotesVisible(),
                           areMagnetsVisible(), targetHighlightMode(), palette().cacheKey(), screen(),
                           documentProfile.get(), m_screenColorProfile.get(), KMAbstractCacheManager::flushCount());
    const QRect area = wholePixels(convertRectToWidget(rect)).intersected(this->rect());
    // What of the widget the device holds.
    const QRect reach = image.rect().translated(-*origin);
    if (kept.draw(*p, key, area, reach)) {
        performAntialiasShift();
        return;
    }
    const quint64 generation = keptFramesGeneration();
    const quint64 laterPasses = laterBitmapPasses();
    const quint64 renderingPasses = KMImageCaches::renderingPasses();
    const qsizetype drawn = drawLowerPasses(rect);
    // A frame that met enough graphics is kept, unless it drew stand-ins for bitmaps still to
    // come, rendered bitmaps of its own (a pass drawing them again is the one to keep), or saw
    // the canvas change under it.
    if (drawn < g_keptFrameMinimumGraphics)
        return;
    if (laterBitmapPasses() == laterPasses && KMImageCaches::renderingPasses() == renderingPasses
        && keptFramesGeneration() == generation)
        kept.store(key, area, image, *origin);
}
