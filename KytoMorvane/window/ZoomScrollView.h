#pragma once
// The scroll view around a canvas view: scrolls the canvas, and zooms it, keeping a fit-in-window
// mode in which the whole canvas is shown and no scrollers are. In the responder chain it takes the
// zoom commands.
#include "AppKit/Responder.h"

#include <QScrollArea>

#include <QRectF>
#include <QSize>

#include <functional>
#include <optional>

class GraphicView;
class KMRulerView;
class KMZoomCornerView;
class RulerView;

class ZoomScrollView : public QScrollArea, public Responder {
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

    // --- Zoom commands (ZoomScrollViewActions.cpp): "zoomIn:" and "zoomOut:" (twice and half the
    // zoom), "zoomTo100Percent:", "toggleFitInWindow:".
    double currentZoom() const;
    void zoomIn() { setZoom(currentZoom() * 2); }
    void zoomOut() { setZoom(currentZoom() / 2); }
    void zoomTo100Percent() { setZoom(1.0); }
    void toggleFitInWindow();
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    bool validateMenuItem(MenuItem& item) override;
    Responder* nextResponder() const override;

    // The scroller width for the current style, in widget pixels.
    int scrollerWidth() const;
    // The canvas view's whole document, in pixels: the scrollers range over it, and the view is a
    // widget the size of the viewport (or of a smaller document) that draws from where they are.
    void setDocumentSize(QSize pixels);

    // Rulers along the top and the left of the canvas, with the corner square between them.
    RulerView* horizontalRuler() const;
    RulerView* verticalRuler() const;
    bool rulersVisible() const { return m_rulersVisible; }
    void setRulersVisible(bool visible);
    // Lays the rulers out again after their thickness changed.
    void tileRulers();
    // Presses in the corner square: the point in the corner and the click count.
    void setCornerAction(std::function<void(QPointF, int)> action);
    // The corner square; it is made with the first rulers shown and is in the scroll view only
    // while they are (null otherwise).
    QWidget* cornerView() const;

    // Command-scroll-wheel: the zoom a vertical delta d (wheel degrees, positive away from the
    // user) asks for from zoom, z × 2^(d/30). Zooming out stops where the drawing shows with a
    // tenth of its size as margin on every side, and asks for nothing once it is shown so.
    static std::optional<double> zoomForWheel(double delta, double zoom, const QRectF& drawingBounds,
                                              const QRectF& visibleRect);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The scroll area would size its scrollers after the widget and move the widget by them: here
    // the document does the first and the view the second.
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The scrollers' ranges over the document, the view's widget over the viewport and what it
    // shows of the document.
    void layoutDocument();

    bool m_fitInWindow = false;
    bool m_rulersVisible = false;
    KMRulerView* m_horizontalRuler = nullptr; // children of the scroll view
    KMRulerView* m_verticalRuler = nullptr;
    KMZoomCornerView* m_corner = nullptr; // a child while the rulers show
    std::function<void(QPointF, int)> m_cornerAction;
};
