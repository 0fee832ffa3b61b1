#pragma once
// The scroll view around a canvas view: scrolls the canvas, and zooms it, keeping a fit-in-window
// mode in which the whole canvas is shown and no scrollers are.
#include <QScrollArea>

class GraphicView;

class ZoomScrollView : public QScrollArea {
public:
    explicit ZoomScrollView(QWidget* parent = nullptr);

    GraphicView* graphicView() const;
    void setGraphicView(GraphicView* view);

    bool fitInWindow() const { return m_fitInWindow; }
    // Entering the mode zooms the canvas to fit.
    void setFitInWindow(bool fit);
    // A positive zoom leaves fit-in-window mode unless it is the fitting zoom, and is clamped to
    // the canvas view's limits.
    void setZoom(double zoom);

    // The scroller width for the current style, in widget pixels.
    int scrollerWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_fitInWindow = false;
};
