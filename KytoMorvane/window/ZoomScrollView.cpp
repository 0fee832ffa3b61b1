/*
 * Scrolls and zooms a GraphicView whose widget is kept no larger than the viewport, while the
 * hidden scroll bars hold the position in the document. layoutDocument() is the centre: it derives
 * the bar ranges from document and viewport size, then hands the view its size and scroll
 * position. Scrolling reaches the view through scrollContentsBy(), and wheel zoom runs through
 * zoomForWheel() to setZoom(). Rulers take their room from the viewport margins, so they are tiled
 * before the document is laid out. While fit-in-window is on, each resize fits the zoom again.
 */
#include "window/ZoomScrollView.h"

#include "canvas/GraphicView.h"

#include "window/KMRulerView.h"
#include "window/KMZoomCornerView.h"

#include <QWheelEvent>

#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// What an arrow of a scroller moves, in pixels.
constexpr int kScrollerStep = 20;
// Command-wheel zoom: the zoom doubles for this many degrees of wheel turn.
constexpr double kWheelDegreesPerDoubling = 30;
// Zooming out by wheel keeps this fraction of the drawing's size as margin on every side.
constexpr double kWheelMarginFraction = 0.1;

} // namespace

ZoomScrollView::ZoomScrollView(QWidget* parent) : QScrollArea(parent)
{
    m_horizontalRuler = new KMRulerView(RulerView::Horizontal, this);
    m_verticalRuler = new KMRulerView(RulerView::Vertical, this);
    m_horizontalRuler->hide();
    m_verticalRuler->hide();
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The bars are never shown, but their ranges and values are still used as the scroll position.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

RulerView* ZoomScrollView::horizontalRuler() const { return m_horizontalRuler; }

RulerView* ZoomScrollView::verticalRuler() const { return m_verticalRuler; }

// Null while the rulers are hidden, since tileRulers() makes and deletes the corner.
QWidget* ZoomScrollView::cornerView() const { return m_corner; }

void ZoomScrollView::setCornerAction(std::function<void(QPointF, int)> action)
{
    // Kept here as well as in the corner, because a corner made later has to be given it again.
    m_cornerAction = std::move(action);
    if (m_corner)
        m_corner->setClientAction(m_cornerAction);
}

GraphicView* ZoomScrollView::graphicView() const { return dynamic_cast<GraphicView*>(widget()); }

void ZoomScrollView::setGraphicView(GraphicView* view)
{
    if (view == graphicView())
        return;
    if (widget())
        (void)takeWidget(); // whoever made the view keeps it
    // The old view has been taken out by now; setWidget() would otherwise delete it.
    setWidget(view);
    if (view) {
        // Until a document size is set, the view's own size stands in for it, scrolled to the top
        // left.
        view->setDocumentGeometry(view->size(), QPoint());
        layoutDocument();
        view->checkCanvasSize();
    }
}

void ZoomScrollView::setDocumentSize(QSize pixels)
{
    GraphicView* view = graphicView();
    if (!view)
        return;
    // The old scroll position is passed for the moment; layoutDocument() limits it to the new
    // ranges.
    view->setDocumentGeometry(pixels, view->documentScroll());
    layoutDocument();
}

void ZoomScrollView::layoutDocument()
{
    GraphicView* view = graphicView();
    if (!view || !view->isScrolledByDocument())
        return;
    const QSize document = view->documentPixelSize();
    const QSize port = viewport()->size();
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    // Ranges set apart from their values' clamping: the view follows the values once, below.
    const QSignalBlocker blockAcross(across);
    const QSignalBlocker blockDown(down);
    // The range is what does not fit: a document 2000 wide in a port of 800 scrolls from 0 to
    // 1200, and one that fits gets 0 to 0.
    across->setRange(0, std::max(0, document.width() - port.width()));
    across->setPageStep(port.width());
    across->setSingleStep(kScrollerStep);
    down->setRange(0, std::max(0, document.height() - port.height()));
    down->setPageStep(port.height());
    down->setSingleStep(kScrollerStep);
    // The view covers the smaller of document and port, but at least one pixel each way.
    const QRect shown(QPoint(0, 0), document.boundedTo(port).expandedTo(QSize(1, 1)));
    if (view->geometry() != shown)
        view->setGeometry(shown);
    // setRange() may have limited the values and the blocked signals told nobody, so the view is
    // given them here.
    view->setDocumentGeometry(document, QPoint(across->value(), down->value()));
}

void ZoomScrollView::scrollContentsBy(int dx, int dy)
{
    // The bars' values are read instead of the distances. The base method is not called, because
    // it would move the widget itself.
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    if (GraphicView* view = graphicView(); view && view->isScrolledByDocument())
        view->setDocumentGeometry(view->documentPixelSize(), QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    if (m_rulersVisible) {
        m_horizontalRuler->update();
        m_verticalRuler->update();
        if (m_corner)
            m_corner->update();
    }
}

bool ZoomScrollView::event(QEvent* event)
{
    if (event->type() != QEvent::StyleChange && event->type() != QEvent::LayoutRequest)
        return QScrollArea::event(event);
    // Goes past QScrollArea, whose handling of these two events would set the bars from the
    // widget's size.
    const bool handled = QAbstractScrollArea::event(event);
    layoutDocument();
    return handled;
}

bool ZoomScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // The widget is sized after the document here, never the other way round.
    if (watched == widget() && event->type() == QEvent::Resize)
        return QAbstractScrollArea::eventFilter(watched, event);
    return QScrollArea::eventFilter(watched, event);
}

bool ZoomScrollView::viewportEvent(QEvent* event)
{
    const bool handled = QScrollArea::viewportEvent(event);
    // The viewport can change size by itself, as when the margins make room for rulers.
    if (event->type() == QEvent::Resize)
        layoutDocument();
    return handled;
}

int ZoomScrollView::scrollerWidth() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

void ZoomScrollView::setFitInWindow(bool fit)
{
    m_fitInWindow = fit;
    if (GraphicView* view = graphicView()) {
        if (fit)
            view->zoomToFit();
        else
            view->checkCanvasSize();
    }
}

void ZoomScrollView::setZoom(double zoom)
{
    GraphicView* view = graphicView();
    // The negated test refuses NaN along with zero and negative zooms.
    if (!view || !(zoom > 0))
        return;
    bool leftFit = false;
    // Asking for any zoom but the fitting one ends fit-in-window. The canvas size is checked only
    // after the new zoom is set.
    if (m_fitInWindow && zoom != view->zoomLevelToFit()) {
        m_fitInWindow = false;
        leftFit = true;
    }
    view->setZoom(std::clamp(zoom, GraphicView::KMMinZoom, GraphicView::KMMaxZoom));
    if (leftFit)
        view->checkCanvasSize();
}

std::optional<double> ZoomScrollView::zoomForWheel(double delta, double zoom, const QRectF& drawingBounds,
                                                   const QRectF& visibleRect)
{
    if (!(zoom > 0) || delta == 0)
        return std::nullopt;
    // Adding to the logarithm makes equal turns scale by equal factors: from zoom 1, 15 degrees
    // give about 1.41 and -30 give 0.5.
    double wanted = std::exp2(delta / kWheelDegreesPerDoubling + std::log2(zoom));
    if (delta < 0 && drawingBounds.width() > 0 && drawingBounds.height() > 0) {
        const QRectF grown = drawingBounds.adjusted(-drawingBounds.width() * kWheelMarginFraction,
                                                    -drawingBounds.height() * kWheelMarginFraction,
                                                    drawingBounds.width() * kWheelMarginFraction,
                                                    drawingBounds.height() * kWheelMarginFraction);
        // The drawing and its margins already fit with room to spare, so zooming out further is
        // refused.
        if (visibleRect.width() > grown.width() && visibleRect.height() > grown.height())
            return std::nullopt;
        // The zoom at which the grown drawing just fits. If 600 by 600 is visible at zoom 1 and
        // the drawing is 1000 by 1000, it grows to 1200 and the floor is 0.5. After the test
        // above, the floor is not above the current zoom.
        const double floor = std::min(visibleRect.width() * zoom / grown.width(), visibleRect.height() * zoom / grown.height());
        wanted = std::max(wanted, floor);
    }
    return wanted;
}

void ZoomScrollView::wheelEvent(QWheelEvent* event)
{
    GraphicView* view = graphicView();
    // Command is the Ctrl key here.
    if (!view || !(event->modifiers() & Qt::ControlModifier)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    // Qt reports the angle in eighths of a degree, so a delta of 120 is 15 degrees.
    const double degrees = event->angleDelta().y() / 8.0;
    if (const std::optional<double> zoom = zoomForWheel(degrees, currentZoom(), view->drawingBounds(), view->visibleRect()))
        setZoom(*zoom);
}

void ZoomScrollView::setRulersVisible(bool visible)
{
    if (visible == m_rulersVisible)
        return;
    m_rulersVisible = visible;
    tileRulers();
}

void ZoomScrollView::tileRulers()
{
    const int top = m_rulersVisible ? int(std::ceil(m_horizontalRuler->requiredThickness())) : 0;
    const int left = m_rulersVisible ? int(std::ceil(m_verticalRuler->requiredThickness())) : 0;
    // Changes the viewport's geometry, so it has to come before that is read below.
    setViewportMargins(left, top, 0, 0);
    m_horizontalRuler->setVisible(m_rulersVisible);
    m_verticalRuler->setVisible(m_rulersVisible);
    if (!m_rulersVisible) {
        delete m_corner;
        m_corner = nullptr;
        return;
    }
    const QRect area = viewport()->geometry();
    // The horizontal ruler runs over the corner too, so that the style bar in its band starts at
    // the left edge; the corner covers its rule band there.
    m_horizontalRuler->setGeometry(area.left() - left, area.top() - top, area.width() + left, top);
    m_verticalRuler->setGeometry(area.left() - left, area.top(), left, area.height());
    // The corner is the square where the two rule bands meet, under the style bar's band; the
    // vertical ruler is all rule, and both rules are equally thick.
    const int rule = left;
    if (!m_corner) {
        m_corner = new KMZoomCornerView(this);
        m_corner->setClientAction(m_cornerAction);
    }
    // With left 20 and top 50, the corner is 20 by 20 and covers the lowest 20 pixels of the top
    // band.
    m_corner->setGeometry(area.left() - left, area.top() - rule, left, rule);
    m_corner->show();
    // The horizontal ruler overlaps this square, so the corner must lie above it.
    m_corner->raise();
}

void ZoomScrollView::resizeEvent(QResizeEvent* event)
{
    // Not the scroll area's: it would size the scrollers after the widget.
    QAbstractScrollArea::resizeEvent(event);
    // Tiling comes first because it sets the margins, and the layout needs the viewport that is
    // left.
    tileRulers();
    layoutDocument();
    if (GraphicView* view = graphicView()) {
        if (m_fitInWindow)
            view->zoomToFit();
        else
            view->checkCanvasSize();
    }
}
