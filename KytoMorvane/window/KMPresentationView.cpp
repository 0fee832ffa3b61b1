#include "window/KMPresentationView.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "AppKit/BezierPath.h"
#include "KytoFoundation/KFPreference.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace {

// The outline's colour when "PresentationHighlightColor" holds none.
const QColor kDefaultHighlightColor(56, 117, 215);

} // namespace

KMPresentationView::KMPresentationView(const QRectF& frame, QWidget* parent)
    : PaletteView(frame, parent),
      m_presentationHighlightBehavior(KFPreference::preferenceForKey(QStringLiteral("PresentationHighlightBehavior"))),
      m_presentationHighlightWidth(KFPreference::preferenceForKey(QStringLiteral("PresentationHighlightWidth"))),
      m_presentationHighlightBadge(KFPreference::preferenceForKey(QStringLiteral("PresentationHighlightBadge")))
{
    for (KFPreference* preference : {m_presentationHighlightBehavior, m_presentationHighlightWidth, m_presentationHighlightBadge})
        KFPreference::addObserver(this, [this](KFPreference*) { redisplayKeepingCache(bounds()); }, preference);
    setMouseTracking(true);
}

KMPresentationView::~KMPresentationView()
{
    for (KFPreference* preference : {m_presentationHighlightBehavior, m_presentationHighlightWidth, m_presentationHighlightBadge})
        KFPreference::removeObserver(this, preference);
}

int KMPresentationView::highlightBehavior() const { return int(m_presentationHighlightBehavior->integerValue()); }

float KMPresentationView::highlightWidth() const
{
    const float width = m_presentationHighlightWidth->floatValue();
    return width > 0 ? width : kDefaultHighlightWidth;
}

bool KMPresentationView::drawsHighlightBadge() const { return m_presentationHighlightBadge->boolValue(); }

QColor KMPresentationView::highlightColor() const
{
    const QColor stored(KFPreference::preferenceForKey(QStringLiteral("PresentationHighlightColor"))->objectValue().toString());
    return stored.isValid() ? stored : kDefaultHighlightColor;
}

qreal KMPresentationView::onePixel() const
{
    const double scale = pixelsPerPoint();
    return scale > 0 ? 1.0 / scale : 1.0;
}

void KMPresentationView::setGraphModel(KMModel* model)
{
    m_cachedGraphics = QImage();
    m_highlightGraphic.reset();
    m_fittedBounds = QRectF();
    PaletteView::setGraphModel(model);
    updateSize();
    setNeedsDisplay();
}

void KMPresentationView::updateSize()
{
    KMModel* model = graphModel();
    const QSizeF frame = QSizeF(size());
    if (!model || frame.width() <= 0 || frame.height() <= 0)
        return;
    const QSizeF canvas = model->canvasSize();
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return;
    QRectF fitted;
    if (canvas.width() / frame.width() > canvas.height() / frame.height()) {
        const qreal height = frame.height() * canvas.width() / frame.width();
        fitted = QRectF(0, -(height - canvas.height()) / 2, canvas.width(), height);
    } else {
        const qreal width = frame.width() * canvas.height() / frame.height();
        fitted = QRectF(-(width - canvas.width()) / 2, 0, width, canvas.height());
    }
    if (fitted == m_fittedBounds)
        return;
    m_fittedBounds = fitted;
    setBoundsScale(frame.width() / fitted.width());
    setBoundsOrigin(fitted.topLeft());
    m_cachedGraphics = QImage();
    setNeedsDisplayAtNewGeometry();
}

void KMPresentationView::resizeEvent(QResizeEvent* event)
{
    MorvaneView::resizeEvent(event);
    updateSize();
}

void KMPresentationView::modelChanged(const Notification& notification)
{
    PaletteView::modelChanged(notification);
    m_cachedGraphics = QImage();
    m_fittedBounds = QRectF();
    updateSize();
    update();
}

void KMPresentationView::layerInModelChanged(const Notification& notification)
{
    PaletteView::layerInModelChanged(notification);
    m_cachedGraphics = QImage();
    update();
}

void KMPresentationView::setNeedsDisplayInRect(const QRectF& rect)
{
    // A graphic changed: the rendered graphics are out of date, unless they are being rendered.
    if (!m_refreshingCache)
        m_cachedGraphics = QImage();
    PaletteView::setNeedsDisplayInRect(rect);
}

void KMPresentationView::redisplayKeepingCache(const QRectF& rect)
{
    const bool refreshing = std::exchange(m_refreshingCache, true);
    PaletteView::setNeedsDisplayInRect(rect);
    m_refreshingCache = refreshing;
}

QRectF KMPresentationView::invalidationRectForGraphic(Graphic* graphic)
{
    QRectF rect = graphic->drawingBounds();
    if (graphic == m_highlightGraphic.get()) {
        const qreal grow = onePixel() + 1;
        rect = rect.united(graphic->presentationHighlightBezierPath().toQPainterPath().boundingRect().adjusted(-grow, -grow, grow, grow));
    }
    return rect;
}

void KMPresentationView::setSelectedGraphic(Graphic* graphic)
{
    Graphic* old = m_highlightGraphic.get();
    if (old == graphic)
        return;
    // The rendered graphics stay: only the outline moves.
    if (old)
        redisplayKeepingCache(invalidationRectForGraphic(old));
    m_highlightGraphic = graphic;
    if (graphic)
        redisplayKeepingCache(invalidationRectForGraphic(graphic));
}

void KMPresentationView::updateTargetForMousePosition(QPointF widgetPoint)
{
    if (highlightBehavior() != HighlightClickable)
        return;
    setSelectedGraphic(graphicUnderPoint(convertFromWidget(widgetPoint), HitMasterLayers | HitLockedLayers | HitLockedGraphics));
}

void KMPresentationView::mouseMoved(const Event& event)
{
    updateTargetForMousePosition(event.locationInView);
}

// ---- Drawing ----------------------------------------------------------------------------------

void KMPresentationView::drawRect(const QRectF& rect)
{
    QPainter* p = painter();
    KMModel* model = graphModel();
    if (!p || !model)
        return;
    p->fillRect(bounds(), canvasColor());
    drawBackgroundInRect(rect);
    drawCachedGraphics();
    drawHighlight();
}

void KMPresentationView::drawBackgroundInRect(const QRectF& rect)
{
    QPainter* p = painter();
    p->fillRect(rect, canvasColor());
    if (Graphic* background = graphModel()->backgroundGraphic())
        background->drawInView(this);
}

void KMPresentationView::drawCachedGraphics()
{
    QPainter* p = painter();
    const QSizeF canvas = graphModel()->canvasSize();
    // A canvas narrower or lower than a point shows its background only.
    if (canvas.width() < 1 || canvas.height() < 1)
        return;
    const qreal scale = pixelsPerPoint() * p->device()->devicePixelRatioF();
    if (m_cachedGraphics.isNull()) {
        const QSize pixels(int(std::ceil(canvas.width() * scale)), int(std::ceil(canvas.height() * scale)));
        m_cachedGraphics = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_cachedGraphics.fill(Qt::transparent);
        QPainter image(&m_cachedGraphics);
        image.setRenderHint(QPainter::Antialiasing);
        image.scale(scale, scale);
        const bool refreshing = std::exchange(m_refreshingCache, true);
        QPainter* own = exchangePainter(&image);
        drawGraphics(QRectF(QPointF(0, 0), canvas));
        exchangePainter(own);
        m_refreshingCache = refreshing;
    }
    p->drawImage(QRectF(QPointF(0, 0), canvas), m_cachedGraphics);
}

void KMPresentationView::drawHighlight()
{
    Graphic* graphic = m_highlightGraphic.get();
    if (!graphic)
        return;
    QPainter* p = painter();
    QPen pen(highlightColor(), onePixel() * highlightWidth());
    pen.setMiterLimit(1.0);
    p->save();
    p->setBrush(Qt::NoBrush);
    p->setPen(pen);
    p->drawPath(graphic->presentationHighlightBezierPath().toQPainterPath());
    p->restore();
    if (highlightBehavior() != NoHighlight && drawsHighlightBadge())
        graphic->drawLinkInView(this);
}
