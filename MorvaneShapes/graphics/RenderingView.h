#pragma once
// An off-screen view that draws a canvas into an image: the background, then the visible layers
// from the bottom up, each layer's run from its back-most graphic to its front-most. Used for
// images of canvases and by tests that look at what graphics draw.
#include "graphics/KMAbstractDrawingView.h"

#include "KytoFoundation/Ref.h"

#include <QColor>
#include <QImage>
#include <QRectF>

class Graphic;
class GridInfo;
class KMError;
class KMLayer;
class KMModel;
class PDFImageStandIns;

class RenderingView : public KMAbstractDrawingView {
public:
    // scale: device pixels per canvas unit.
    explicit RenderingView(double scale = 1.0);

    void setPrinting(bool printing) { m_printing = printing; }
    void setRenderingVectorGraphics(bool vector) { m_vector = vector; }
    void setBackground(const QColor& background) { m_background = background; }
    QColor backgroundColor() const { return m_background; }
    void setEPS(bool eps) { m_eps = eps; }
    // Whether anything is painted behind the graphics: the background colour and over it the
    // background graphic. Without it the image stays transparent where no graphic draws.
    void setDrawBackground(bool draw) { m_drawBackground = draw; }
    // The area that the background colour and the grid cover, where it is larger than the area
    // drawn: a view that draws one band of a larger picture covers the picture's own, which the
    // device clips to the band, so that the edges come out as one painter over the picture draws
    // them. Null (the default): the area drawn.
    void setBackgroundArea(const QRectF& area) { m_backgroundArea = area; }
    bool drawBackground() const { return m_drawBackground; }
    // The graphic painted first when the background is drawn; none draws the background graphic
    // of the canvas being drawn.
    void setBackgroundGraphic(const Ref<Graphic>& graphic);
    Graphic* backgroundGraphic() const { return m_backgroundGraphic.get(); }

    // Draws the canvas area rect into a new image of rect's size times the scale. An area that
    // would need more than kMaxImageSide pixels a side gives a null image and, when error is
    // given, the reason: never a part of the area passed off as the whole.
    QImage imageOfModel(KMModel* model, const QRectF& rect, KMError* error = nullptr);

    // Draws graphics (canvas order, index 0 front-most) that meet rect with painter, whose
    // transform already maps canvas points to the device at pixelsPerPoint: the background
    // (colour, then the background graphic) when drawn, then runs of graphics of one layer, back
    // to front, each layer's shadows beneath its graphics. A run is kept when its layer is none,
    // or, when printing or exporting, when it is visible and printable (or the printable setting
    // is ignored), or otherwise when it is visible (or visibility is ignored).
    void drawGraphics(QPainter& painter, const QList<Ref<Graphic>>& graphics, const QRectF& rect);
    bool isLayerDrawn(const KMLayer* layer) const;
    // One graphic outside any canvas, its shadow first when asked and then itself when asked:
    // the style chits, which show a shadow alone or a graphic without its shadow.
    void drawSingleGraphic(QPainter& painter, Graphic* graphic, bool shadow, bool body);
    // Only the shadows of the graphics on drawn layers whose immediately-beneath setting equals
    // the flag, back to front: the pixel part of pictures whose graphics are recorded apart.
    void drawShadowsOnly(QPainter& painter, const QList<Ref<Graphic>>& graphics, const QRectF& rect, bool immediatelyBeneath);

    // Exporting applies the printing rules for layers without the rest of printing.
    void setExporting(bool exporting) { m_exporting = exporting; }
    bool isExporting() const { return m_exporting; }
    void setIgnorePrintableSetting(bool ignore) { m_ignorePrintable = ignore; }
    bool ignorePrintableSetting() const { return m_ignorePrintable; }
    void setIgnoreVisibility(bool ignore) { m_ignoreVisibility = ignore; }
    // A minimum stroke width in canvas points; unset, one device pixel.
    void setThinnestPossibleLine(double width) { m_thinnestLine = width; }
    double thinnestPossibleLine() const override { return m_thinnestLine >= 0 ? m_thinnestLine : knobScale(); }
    QColor canvasColor() const override { return m_background; }
    // The grid drawn behind or in front of the graphics (as the grid says), anchored at origin;
    // none draws no grid. Not retained: the grid's canvas outlives the drawing.
    void setGrid(const GridInfo* grid, QPointF origin)
    {
        m_grid = grid;
        m_gridOrigin = origin;
    }
    // Whether a run's shadows are rendered together on the thread pool where they can be (the
    // default); off for a view that draws on a worker beside others, which then renders and lays
    // down each shadow in turn.
    void setGathersShadows(bool gather) { m_gathersShadows = gather; }
    // Where gathered shadows of one colour are painted as stand-ins, for the finished PDF to get
    // the images in their place; none (the default) paints the images. Not retained: it outlives
    // the drawing.
    void setImageStandIns(PDFImageStandIns* standIns) { m_imageStandIns = standIns; }
    // Caches hold bitmaps: vector output and printing draw every graphic afresh.
    void setAllowCaching(bool allow) { m_allowCaching = allow; }
    bool allowCachingForGraphic(Graphic* graphic) const override;

    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return m_scale; }
    bool isPrinting() const override { return m_printing; }
    bool isRenderingVectorGraphics() const override { return m_vector; }
    bool isEPS() const override { return m_eps; }

    static constexpr int kMaxImageSide = 16384; // pixels
    // The error code of an image too large to make.
    static constexpr int kImageTooLargeError = 2;
    // The error of an image of width by height pixels, past kMaxImageSide.
    static KMError imageTooLargeError(qreal width, qreal height);

    // While a run's shadows are gathered, the graphics whose shadows would be drawn are kept.
    void drawShadowForGraphic(Graphic* graphic) override;

private:
    void drawGraphic(Graphic* graphic, const QRectF& rect);
    // The shadows of a run drawn together (GatheredShadows) where each would be rendered and
    // drawn directly: neither printing (printed shadows go through the caches at the print
    // resolution) nor caching, and a painter that neither rotates nor shears.
    bool gathersShadows(const QPainter& painter) const;
    void drawRunShadows(QPainter& painter, const QList<Ref<Graphic>>& graphics, const QRectF& rect, GraphicRange range);

    QPainter* m_painter = nullptr;
    double m_scale;
    QColor m_background = Qt::white;
    Ref<Graphic> m_backgroundGraphic;
    bool m_drawBackground = true;
    QRectF m_backgroundArea;
    bool m_printing = false;
    bool m_vector = false;
    bool m_eps = false;
    bool m_exporting = false;
    bool m_ignorePrintable = false;
    bool m_ignoreVisibility = false;
    void drawGrid(QPainter& painter, const QRectF& rect, bool inFront) const;

    double m_thinnestLine = -1;
    const GridInfo* m_grid = nullptr;
    QPointF m_gridOrigin;
    bool m_allowCaching = true;
    bool m_gathersShadows = true;
    PDFImageStandIns* m_imageStandIns = nullptr;
    QList<Graphic*>* m_gatheredShadows = nullptr; // during drawRunShadows only
};
