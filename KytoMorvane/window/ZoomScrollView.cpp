#include "window/ZoomScrollView.h"

#include "canvas/GraphicView.h"

#include "AppKit/RulerView.h"

#include <QMouseEvent>

#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// The square where the rulers meet: a press there goes to the scroll view's corner action.
class RulerCorner : public QWidget {
public:
    RulerCorner(QWidget* parent, const std::function<void(QPointF, int)>* action) : QWidget(parent), m_action(action)
    {
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (*m_action)
            (*m_action)(event->position(), 1);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (*m_action)
            (*m_action)(event->position(), 2);
    }

private:
    const std::function<void(QPointF, int)>* m_action;
};

// What an arrow of a scroller moves, in pixels.
constexpr int kScrollerStep = 20;

} // namespace

ZoomScrollView::ZoomScrollView(QWidget* parent) : QScrollArea(parent)
{
    m_horizontalRuler = new RulerView(RulerView::Horizontal, this);
    m_verticalRuler = new RulerView(RulerView::Vertical, this);
    m_corner = new RulerCorner(this, &m_cornerAction);
    m_horizontalRuler->hide();
    m_verticalRuler->hide();
    m_corner->hide();
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

GraphicView* ZoomScrollView::graphicView() const { return dynamic_cast<GraphicView*>(widget()); }

void ZoomScrollView::setGraphicView(GraphicView* view)
{
    if (view == graphicView())
        return;
    if (widget())
        (void)takeWidget(); // whoever made the view keeps it
    setWidget(view);
    if (view) {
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
    across->setRange(0, std::max(0, document.width() - port.width()));
    across->setPageStep(port.width());
    across->setSingleStep(kScrollerStep);
    down->setRange(0, std::max(0, document.height() - port.height()));
    down->setPageStep(port.height());
    down->setSingleStep(kScrollerStep);
    const QRect shown(QPoint(0, 0), document.boundedTo(port).expandedTo(QSize(1, 1)));
    if (view->geometry() != shown)
        view->setGeometry(shown);
    view->setDocumentGeometry(document, QPoint(across->value(), down->value()));
}

void ZoomScrollView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    if (GraphicView* view = graphicView(); view && view->isScrolledByDocument())
        view->setDocumentGeometry(view->documentPixelSize(), QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    if (m_rulersVisible) {
        m_horizontalRuler->update();
        m_verticalRuler->update();
    }
}

bool ZoomScrollView::event(QEvent* event)
{
    if (event->type() != QEvent::StyleChange && event->type() != QEvent::LayoutRequest)
        return QScrollArea::event(event);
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
    if (!view || !(zoom > 0))
        return;
    if (m_fitInWindow && zoom != view->zoomLevelToFit())
        m_fitInWindow = false;
    view->setZoom(std::clamp(zoom, GraphicView::KMMinZoom, GraphicView::KMMaxZoom));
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
    setViewportMargins(left, top, 0, 0);
    m_horizontalRuler->setVisible(m_rulersVisible);
    m_verticalRuler->setVisible(m_rulersVisible);
    m_corner->setVisible(m_rulersVisible);
    if (!m_rulersVisible)
        return;
    const QRect area = viewport()->geometry();
    m_horizontalRuler->setGeometry(area.left(), area.top() - top, area.width(), top);
    m_verticalRuler->setGeometry(area.left() - left, area.top(), left, area.height());
    m_corner->setGeometry(area.left() - left, area.top() - top, left, top);
}

void ZoomScrollView::resizeEvent(QResizeEvent* event)
{
    // Not the scroll area's: it would size the scrollers after the widget.
    QAbstractScrollArea::resizeEvent(event);
    tileRulers();
    layoutDocument();
    if (GraphicView* view = graphicView()) {
        if (m_fitInWindow)
            view->zoomToFit();
        else
            view->checkCanvasSize();
    }
}
