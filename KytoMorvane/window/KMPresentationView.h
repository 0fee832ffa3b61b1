#pragma once
// The view that shows one canvas whole, scaled to fit and centred, the way a presentation shows
// it: the graphics rendered once into an image at screen resolution and composited on every
// redraw, and the clickable graphic under the pointer outlined in the highlight colour. The
// presentation's window and the action pane's jump picker are built on it.
#include "stencils/PaletteView.h"

#include "KytoFoundation/KFWeakRef.h"

#include <QColor>
#include <QImage>

class KFPreference;

class KMPresentationView : public PaletteView {
public:
    // What the pointer highlights ("PresentationHighlightBehavior").
    enum HighlightBehavior { HighlightClickable = 0, HighlightClicked = 1, NoHighlight = 2 };
    // The outline's width when the preference holds none, in screen pixels.
    static constexpr float kDefaultHighlightWidth = 3.0f;

    explicit KMPresentationView(const QRectF& frame = QRectF(0, 0, 100, 100), QWidget* parent = nullptr);
    ~KMPresentationView() override;

    void setGraphModel(KMModel* model) override;
    // Fits the whole canvas into the view at the largest scale, centred along the other axis.
    void updateSize();

    // The highlighted graphic.
    Graphic* selectedGraphic() const { return m_highlightGraphic.get(); }
    virtual void setSelectedGraphic(Graphic* graphic);
    // With the clickable-graphic behaviour only: highlights the graphic under a widget point.
    void updateTargetForMousePosition(QPointF widgetPoint);
    QRectF invalidationRectForGraphic(Graphic* graphic);

    int highlightBehavior() const;
    float highlightWidth() const;
    bool drawsHighlightBadge() const;
    QColor highlightColor() const;
    // One screen pixel in view units.
    qreal onePixel() const;

    bool hasCachedGraphics() const { return !m_cachedGraphics.isNull(); }
    void setNeedsDisplayInRect(const QRectF& rect) override;

    void drawRect(const QRectF& rect) override;
    void drawBackgroundInRect(const QRectF& rect);
    // The canvas's graphics from the image they were rendered into (rendered first when needed).
    void drawCachedGraphics();
    void drawHighlight();

    void mouseDown(const Event& event) override { Q_UNUSED(event); }
    void rightMouseDown(const Event& event) override { Q_UNUSED(event); }
    void mouseMoved(const Event& event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void modelChanged(const Notification& notification) override;
    void layerInModelChanged(const Notification& notification) override;
    // Redisplays rect without dropping the rendered graphics (they did not change).
    void redisplayKeepingCache(const QRectF& rect);

private:
    QImage m_cachedGraphics;
    KFWeakRef<Graphic> m_highlightGraphic;
    bool m_refreshingCache = false;
    KFPreference* m_presentationHighlightBehavior;
    KFPreference* m_presentationHighlightWidth;
    KFPreference* m_presentationHighlightBadge;
    QRectF m_fittedBounds;
};
