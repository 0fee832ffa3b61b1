#include "window/ZoomScrollView.h"

#include "canvas/GraphicView.h"

#include <QScrollBar>
#include <QStyle>

#include <algorithm>

ZoomScrollView::ZoomScrollView(QWidget* parent) : QScrollArea(parent)
{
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
    if (view)
        view->checkCanvasSize();
}

int ZoomScrollView::scrollerWidth() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

void ZoomScrollView::setFitInWindow(bool fit)
{
    m_fitInWindow = fit;
    if (GraphicView* view = graphicView()) {
        if (fit)
            view->setZoom(view->zoomLevelToFit());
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

void ZoomScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    if (GraphicView* view = graphicView()) {
        if (m_fitInWindow)
            view->setZoom(view->zoomLevelToFit());
        else
            view->checkCanvasSize();
    }
}
