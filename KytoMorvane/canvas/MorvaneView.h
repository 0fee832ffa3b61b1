#pragma once
// The view of one live canvas with its selection: keeps itself current through the canvas's
// notifications, finds graphics under a point or inside a rectangle, prepares the image caches
// before a drawing pass, draws selection highlights and the rubber band. The editable canvas view
// of a document window (GraphicView) and the stencil views derive from it.
//
// Geometry follows the platform's view model: the view is flipped (y grows downwards), its units
// are canvas points, and its bounds (an origin in view units and a scale in widget pixels per
// view unit) map them onto the widget. Widget pixels are the window units redisplay aligns to.
#include "drawing/KMKeptFrames.h"
#include "graphics/KMAbstractDrawingView.h"

#include "KytoFoundation/Ref.h"

#include <QSet>
#include <QWidget>

#include <optional>
#include <utility>

class KMLayer;
class Pasteboard;
class KMModel;
class KMSelection;
class QScrollArea;
struct Notification;

class MorvaneView : public QWidget, public KMAbstractDrawingView {
public:
    // frame: the widget's rectangle in its parent, in widget pixels.
    explicit MorvaneView(const QRectF& frame = QRectF(0, 0, 100, 100), QWidget* parent = nullptr);
    ~MorvaneView() override;

    // --- The canvas shown and its selection.
    virtual void setGraphModel(KMModel* model);
    KMModel* graphModel() const { return m_graphModel.get(); }
    QList<Ref<Graphic>> graphics() const override;
    KMSelection* selection() const override { return m_selection.get(); }
    virtual QList<Graphic*> selectedGraphics() const;

    // --- Answers to the drawing code.
    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return m_boundsScale; }
    bool isPrinting() const override { return false; }
    QColor canvasColor() const override;
    bool areMagnetsVisible() const;
    bool areLinksVisible() const override;
    bool areNotesVisible() const;
    int targetHighlightMode() const override { return m_targetHighlightMode; }
    bool isActiveFirstResponder() const override;
    virtual bool shouldDrawSelectionHighlights() const { return true; }
    // Hit testing reaches this far around graphics: 5 points, less when zoomed in.
    static constexpr qreal kHitPadding = 5; // points
    qreal hitPadding() const;

    // --- Hit testing, in view units.
    Graphic* hitGraphic(QPointF point, const QList<Ref<Graphic>>& graphics, bool includeLockedLayers) const;
    Graphic* hitGraphic(QPointF point, const QList<Ref<Graphic>>& graphics) const
    {
        return hitGraphic(point, graphics, false);
    }
    Graphic* hitGraphic(QPointF point) const { return hitGraphic(point, graphics()); }
    // Option bits of graphicUnderPoint.
    enum HitOption : unsigned {
        HitMasterLayers = 1,
        HitLockedLayers = 2,
        HitLockedGraphics = 4,
        HitLinesOnly = 8,
    };
    virtual Graphic* graphicUnderPoint(QPointF point, unsigned options = HitLockedGraphics) const;
    // The graphic whose action badge holds the point, searching into groups, skipping hidden
    // layers; null while the document hides badges.
    Graphic* graphicWithLinkUnderPoint(QPointF point, const QList<Ref<Graphic>>& graphics);
    Graphic* graphicWithLinkUnderPoint(QPointF point);
    // Virtual: a stencil view hits only what its tile's search lets through.
    virtual QSet<Graphic*> graphicsEnclosedByRect(const QRectF& rect) const;
    virtual QSet<Graphic*> graphicsIntersectingRect(const QRectF& rect) const;
    // The graphics of the visible layers whose drawing bounds meet rect, layer by layer front to
    // back, each layer's run front to back.
    QList<Graphic*> visibleGraphics(const QRectF& rect, bool includeMasters) const;
    QList<Graphic*> visibleGraphics() const { return visibleGraphics(visibleRect(), false); }
    // The list without its locked graphics.
    static QList<Graphic*> filterLockedGraphics(const QList<Graphic*>& graphics);

    // --- Copy and drag out (MorvaneViewDrag.cpp).
    // Declares types on the pasteboard and writes the graphics as the graphic format; the image
    // types are drawn from it when a reader asks. pixelsPerPoint: the zoom of those images.
    virtual void copyGraphics(const QList<Graphic*>& graphics, const QStringList& types, double pixelsPerPoint,
                              Pasteboard& pasteboard);
    // Waits for the mouse-down to become a drag; then drags a half-transparent picture of the
    // unlocked graphics, with their labels, in canvas order, and copies of them as the graphic
    // format, PDF and TIFF. False when the button came up first.
    bool dragGraphics(const QList<Graphic*>& graphics, const Event& mouseDown);
    // The graphics with the labels of their lines, once each, in the canvas's order; graphics
    // the canvas does not list itself (members of groups) first.
    static QList<Graphic*> withLabelsInCanvasOrder(const QList<Graphic*>& graphics, const KMModel* model);

    // --- Selection highlights.
    QRectF selectedDrawingBoundsForGraphics(const QList<Graphic*>& graphics) const;
    // Not for a table's cells: a table draws its selected cells' highlights over all of it.
    void drawSelectionHighlightIfNeeded(Graphic* graphic) override;
    void drawGraphicWithAdornments(Graphic* graphic) override;

    // Brings the image caches of the graphics meeting rect up to date before they are drawn.
    // Bitmaps a pass leaves to later are rendered after it, in steps between events, and the
    // area is drawn again once they are all there.
    virtual void prepareCachesInRect(const QRectF& rect, bool focused);
    // Starts the cache lookups of the graphics meeting rect on a pool thread, for the
    // prepareCachesInRect of the same rect that follows in this pass, while the pass draws what
    // lies under them. Called before the pass's antialias shift, with the painter as it will
    // stand but for that shift; nothing where the caches take no lookups ahead.
    void lookUpCachesAheadInRect(const QRectF& rect);
    // Lets go of lookups begun ahead that no prepareCachesInRect took (a pass that ended early):
    // waited for, and the graphics they were for forgotten.
    void dropCacheLookUpsAhead();
    // Whether bitmaps left by a pass are still to be rendered.
    bool isRenderingLaterBitmaps() const { return m_laterBitmaps.has_value(); }
    // What the subclass's passes left on screen, dropped by every change asked to be redrawn.
    const KMKeptFrames& keptFrames() const { return m_keptFrames; }

    // --- Rubber band (view units; the zero rectangle: none).
    void setRubberbandRect(const QRectF& rubberband, const QRectF& highlight);
    QRectF rubberbandRect() const { return m_rubberbandRect; }
    QRectF secondaryRubberbandRect() const { return m_secondaryRubberbandRect; }
    bool drawRubberBand();
    // Selects what a band dragged from the mouse-down touches (with Option: encloses), toggling
    // against the starting selection with Shift or Command, until the button comes up. True
    // when the mouse was dragged, false for a click.
    virtual bool rubberbandSelectWithEvent(const Event& event);

    // --- View geometry.
    // The visible part of the view in view units (the part inside the enclosing viewport).
    QRectF visibleRect() const override;
    // The view's bounds: its origin and size in view units (the whole document, also where only a
    // window of it is a widget).
    QRectF bounds() const;
    void setBoundsOrigin(QPointF origin);
    // Sets the scale of view units to widget pixels, keeping the bounds origin.
    void setBoundsScale(double scale);
    // The size of the whole document in widget pixels.
    void setFrameSize(QSizeF size);
    QSize documentPixelSize() const;
    // A view scrolled by its scroll view in document pixels is a widget only the size of the
    // viewport, which shows the document from scrolled on: a widget as large as the document
    // would stop at the window system's limit on widget sizes, far short of a large canvas at a
    // high zoom. size: the document's pixels (the widget's own size otherwise). What shows
    // already moves with its pixels.
    void setDocumentGeometry(QSize size, QPoint scrolled);
    QPoint documentScroll() const { return m_documentScroll; }
    bool isScrolledByDocument() const { return m_documentSize.has_value(); }
    QPointF convertFromWidget(QPointF widgetPoint) const;
    QPointF convertToWidget(QPointF viewPoint) const;
    QRectF convertRectToWidget(const QRectF& rect) const;
    QRectF convertRectFromWidget(const QRectF& rect) const;
    // The scroll area the view is the document of, or null.
    QScrollArea* enclosingScrollView() const;
    // Scrolls the enclosing scroll area as little as needed to show rect (view units).
    void scrollRectToVisible(const QRectF& rect);
    // Asks for rect (view units) to be drawn again because what it shows changed.
    void setNeedsDisplayInRect(const QRectF& rect) override;
    void setNeedsDisplay();
    // Between these, the areas marked for redisplay are gathered into one, marked at the end: an
    // edit of thousands of graphics, each marking its own area, would otherwise make the window
    // system merge thousands of rectangles one by one. Nests.
    void beginCoalescingRedisplay() { ++m_coalescingRedisplay; }
    void endCoalescingRedisplay();
    // Asks for the visible area to be drawn again at a new geometry (scale, origin, size): what
    // the canvas shows is unchanged, so the frames kept at other geometries stay good.
    void setNeedsDisplayAtNewGeometry() { update(); }

    // A subclass draws the dirty rectangle (view units) with painter() set.
    virtual void drawRect(const QRectF& rect) { Q_UNUSED(rect); }

protected:
    // Makes the selection object of a newly shown canvas.
    virtual void createSelectionForModel(KMModel* model);
    void setSelection(const Ref<KMSelection>& selection);
    virtual void selectionWillChange(const Notification& notification);
    virtual void selectionDidChange(const Notification& notification);
    virtual void modelChanged(const Notification& notification);
    virtual void layerInModelChanged(const Notification& notification);
    void setTargetHighlightMode(int mode) { m_targetHighlightMode = mode; }
    // Draws on another painter for a while (the pass's own comes back the same way).
    QPainter* exchangePainter(QPainter* painter) { return std::exchange(m_painter, painter); }

    QTransform viewToWindowTransform() const override;
    void paintEvent(QPaintEvent* event) override;
    // How many passes so far left bitmaps to later (drawing stand-ins in their place).
    quint64 laterBitmapPasses() const { return m_laterBitmapPasses; }
    KMKeptFrames& keptFramesForPass() { return m_keptFrames; }
    // Bumped whenever the kept frames are dropped: a pass that saw it move drew over a change.
    quint64 keptFramesGeneration() const { return m_keptFramesGeneration; }

private:
    void dropKeptFrames();
    void stopObservingModel();
    // The graphics of rect, back to front (the order a pass draws them in).
    QList<Graphic*> graphicsToCacheInRect(const QRectF& rect) const;
    // One step of the bitmaps left by the last pass; queues the next or, when done (or the
    // view now shows another scale), the repaint.
    void renderLaterBitmapsStep();

    // The graphics whose lookups were begun ahead, and the rect they meet.
    struct LookedUpAhead {
        QRectF rect;
        QList<Graphic*> graphics;
    };
    std::optional<LookedUpAhead> m_lookedUpAhead;

    Ref<KMModel> m_graphModel;
    int m_targetHighlightMode = 0;
    Ref<KMSelection> m_selection;
    QRectF m_rubberbandRect;
    QRectF m_secondaryRubberbandRect;
    QPainter* m_painter = nullptr; // during a drawing pass
    // The visible part while a paint event draws: the caches ask it of every graphic, and
    // nothing scrolls or zooms the view while it paints.
    std::optional<QRectF> m_paintingVisibleRect;
    QPointF m_boundsOrigin;
    double m_boundsScale = 1.0; // widget pixels per view unit
    std::optional<QSize> m_documentSize; // pixels, while scrolled by document
    QPoint m_documentScroll;             // document pixels left of and above the widget
    // What the last pass left to render: where, and under which of its caching contexts.
    struct LaterBitmaps {
        QRectF rect;
        CachingContext context;
        double pixelsPerPoint = 0;
        qint64 startedAt = 0; // ms on the monotonic clock: progress is shown now and then
    };
    std::optional<LaterBitmaps> m_laterBitmaps;
    quint64 m_laterBitmapPasses = 0;
    KMKeptFrames m_keptFrames;
    quint64 m_keptFramesGeneration = 0;
    int m_coalescingRedisplay = 0;
    QRectF m_coalescedRedisplay; // canvas points
};
