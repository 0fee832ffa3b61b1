#pragma once
// The base of every view that draws graphics: the canvas views of the application, the
// off-screen RenderingView and the views that draw on behalf of another. It answers what the
// model's drawing and tracking code asks of the view it works in (painter, scale, printing or
// vector output, highlight colours, target graphic, editor), with neutral answers that views
// override; draws graphics in two passes (shadows, then graphics, back to front) through the
// image caches the application installs; keeps the device resolution that cache layers are made
// at; and turns graphics and rectangles into redisplay areas aligned to device pixels.
//
// It is not a widget: off-screen views draw into images, also on worker threads, and need no
// window. The canvas views add the widget (MorvaneView).
#include "AppKit/Event.h"
#include "KytoFoundation/Ref.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QTransform>

#include <mutex>
#include <optional>
#include <utility>

class Cursor;
class DrawingViewCaches;
class EventSource;
class Graphic;
class KMGuide;
class KMLayer;
class KMModel;
class KMSelection;
struct Notification;
class QPainter;
class QWidget;
class TextArea;

class KMAbstractDrawingView {
public:
    KMAbstractDrawingView() = default;
    KMAbstractDrawingView(const KMAbstractDrawingView&) = delete;
    KMAbstractDrawingView& operator=(const KMAbstractDrawingView&) = delete;
    virtual ~KMAbstractDrawingView() = default;

    // The painter of the drawing pass in progress, in canvas coordinates (null outside one).
    virtual QPainter* painter() const = 0;
    // Device pixels (window points) per canvas unit.
    virtual double pixelsPerPoint() const = 0;
    // The zoom shown to the user; the display scale unless the view knows the canvas's scale.
    virtual double zoomLevel() const { return pixelsPerPoint(); }
    // The width in canvas units of one device pixel: handle sizes and reach scale with it.
    double knobScale() const { return 1.0 / pixelsPerPoint(); }
    // The width of the thinnest line the view can show, in canvas units.
    virtual double thinnestPossibleLine() const { return knobScale(); }
    // Interactive views answer NO to both.
    virtual bool isPrinting() const { return false; }
    virtual bool isRenderingVectorGraphics() const { return false; }
    // Whether the drawing goes to encapsulated PostScript.
    virtual bool isEPS() const { return false; }
    // Keeps fills off the painter's own gradients: every gradient is computed as an image.
    virtual bool useOldGradients() const { return m_useOldGradients; }
    // Views that draw small (swatches, thumbnails) ask for the 96-point previews or the
    // quarter-size copies of images instead of the full images.
    virtual bool useChitImages() const { return m_useChitImages; }
    virtual bool useDownscaledImages() const { return m_useDownscaledImages; }
    void setUseOldGradients(bool use) { m_useOldGradients = use; }
    void setUseChitImages(bool use) { m_useChitImages = use; }
    void setUseDownscaledImages(bool use) { m_useDownscaledImages = use; }
    // The colour the canvas is painted in; invalid when the view has none.
    virtual QColor canvasColor() const { return {}; }
    // The opacity (0 to 1) of the pulsing highlight at this moment; views that do not pulse
    // draw highlights fully.
    virtual float highlightThrob() const { return 1.0f; }
    // Whether a graphic may be drawn from its image cache in this view.
    virtual bool allowCachingForGraphic(Graphic* graphic) const;
    // Whether cached bitmaps of images may stand for the images themselves.
    virtual bool allowCachedImageReps() const { return false; }
    // Whether action badges are shown (they then belong to the area a graphic redraws).
    virtual bool areLinksVisible() const { return false; }
    // The graphics the view shows, index 0 the front-most; none for views without a canvas.
    virtual QList<Ref<Graphic>> graphics() const;
    // The view the image caches are made for and keyed by.
    virtual KMAbstractDrawingView* cacheDrawingView() { return this; }

    // --- Selection highlights.
    static constexpr float kSelectionHighlightThickness = 8.0f; // points
    static constexpr qreal kSelectionHighlightAlpha = 0.6;
    virtual float selectionHighlightThickness() const { return kSelectionHighlightThickness; }
    // The selected-control colour while the view is the active first responder, else the
    // secondary one; both at alpha 0.6.
    virtual QColor selectionHighlightColor() const;
    // The same for graphics on shared layers, in the shared layers' colour while active.
    virtual QColor selectionMasterHighlightColor() const;
    // Whether the view's window is the key window and the view its first responder.
    virtual bool isActiveFirstResponder() const { return false; }

    // --- In-place text editing: the canvas view edits text over the canvas; other views never
    // edit, so they answer none and ignore a request to start.
    // The graphic whose text is being edited in this view.
    virtual Graphic* editingGraphic() const { return nullptr; }
    // The editor widget over the canvas while text is edited.
    virtual QWidget* editorView() const { return nullptr; }
    // The text area that the open editor of this view serves (the editor's delegate); its
    // drawing leaves the text to the editor.
    virtual const TextArea* editingTextArea() const { return nullptr; }
    // Opens the in-place editor over text; with click the insertion point goes where the user
    // clicked (canvas coordinates), without it editing starts with the whole text.
    virtual void startEditingTextArea(TextArea* text, const QPointF* click)
    {
        Q_UNUSED(text);
        Q_UNUSED(click);
    }
    // The widget an editor is laid over; null: the view hosts no editor.
    virtual QWidget* textEditorHost() { return nullptr; }
    // Records the graphic whose text is edited and its editor; both null when editing ends.
    virtual void setEditingGraphic(Graphic* graphic, QWidget* editor)
    {
        Q_UNUSED(graphic);
        Q_UNUSED(editor);
    }
    // What ending an edit asks of the view: open the graphic's groups, edit the next or the
    // previous text of the canvas (after text; null: the first or the last).
    virtual void resetOpenGroups(Graphic* graphic) { Q_UNUSED(graphic); }
    virtual void selectNextText(TextArea* text) { Q_UNUSED(text); }
    virtual void selectPreviousText(TextArea* text) { Q_UNUSED(text); }

    // --- Tracking and knob selection: canvas views answer these; other drawing views track
    // nothing and select no knob.
    // Where the modal tracking loops of this view take their events; null: none can be tracked.
    virtual EventSource* eventSource() const { return nullptr; }
    // An event's location in canvas coordinates.
    virtual QPointF canvasPoint(const Event& event) const { return event.locationInView; }
    // The selection of the canvas the view shows; null for views that select nothing.
    virtual KMSelection* selection() const { return nullptr; }
    // The selected knob numbers, ascending.
    virtual QList<int> selectedKnobs() const { return {}; }
    bool isKnobSelected(int knob) const { return selectedKnobs().contains(knob); }
    // Selects that knob alone.
    virtual void setSelectedKnob(int knob) { Q_UNUSED(knob); }
    // Adds the knob to the selection when it is not selected yet.
    virtual void addSelectedKnob(int knob) { Q_UNUSED(knob); }
    // Whether the knob is selected and the graphic is the only selected graphic.
    virtual bool shouldGraphicHighlightKnob(const Graphic* graphic, int knob) const
    {
        Q_UNUSED(graphic);
        Q_UNUSED(knob);
        return false;
    }
    // The cursor over the canvas, kept by the scroll view around it.
    virtual void setDocumentCursor(const Cursor& cursor) { Q_UNUSED(cursor); }

    // --- Connection feedback: while an end is dragged over a graphic, the graphic and the target
    // information it would attach at; the magnet so named throbs. The mode is a set of bits the
    // target's highlight reads.
    virtual Graphic* targetGraphic() const { return nullptr; }
    virtual qint32 targetInfo() const { return 0; }
    virtual int targetHighlightMode() const { return 0; }
    // Highlights graphic (null: none) as what a dragged end would attach to, at targetInfo, in
    // the given highlight mode (kLineEndTargetHighlight for line ends).
    virtual void setTargetGraphic(Graphic* graphic, qint32 targetInfo, int highlightMode)
    {
        Q_UNUSED(graphic);
        Q_UNUSED(targetInfo);
        Q_UNUSED(highlightMode);
    }
    static constexpr int kLineEndTargetHighlight = 2;

    // --- What the modal tracking loops of graphics and lines ask of the canvas view; views that
    // show no canvas answer none and ignore the requests.
    // The canvas shown, and the layer that takes new graphics (its graphics are what a dragged
    // line end may attach to).
    virtual KMModel* graphModel() const { return nullptr; }
    virtual KMLayer* activeLayer() const { return nullptr; }
    virtual void scrollRectToVisible(const QRectF& rect) { Q_UNUSED(rect); }
    // The graphics within the visible rectangle (those of shared layers left out).
    virtual QList<Graphic*> visibleGraphics() const { return {}; }
    // The rulers mark the moving frame of a resized graphic while they are shown.
    virtual bool rulersVisible() const { return false; }
    virtual void beginEchoingMoveToRulers(const QRectF& rect) { Q_UNUSED(rect); }
    virtual void continueEchoingMoveToRulers(const QRectF& rect) { Q_UNUSED(rect); }
    virtual void stopEchoingMoveToRulers() {}
    // Smart guides of a drag: the graphics they may snap to (the selection left out), and the
    // guides shown until the next step.
    virtual QList<Graphic*> applicableGraphicsForGuides() const { return {}; }
    virtual void addActiveGuide(const Ref<KMGuide>& guide) { Q_UNUSED(guide); }
    virtual void removeActiveGuides() {}
    // The window's current tool shows its cursor again (after a dragged handle flipped).
    virtual void setCurrentCursor() {}
    // True when the window (or its current tool) drew the graphic's handles itself.
    virtual bool drawHandlesForGraphic(Graphic* graphic)
    {
        Q_UNUSED(graphic);
        return false;
    }
    // The font and text colour of the window's text tool, for new labels; none without a tool.
    virtual std::optional<QFont> defaultFontFromTextToolPrototype() const { return std::nullopt; }
    virtual QColor defaultTextColorFromTextToolPrototype() const { return QColor(Qt::black); }

    // --- Cache layers. Between lockFocusForCaching and unlockFocusForCaching the view keeps the
    // device transform it draws with, so that cache layers made on any thread get the view's
    // device resolution. The flag says the view is already focused (a drawing pass is running);
    // give the unlock the flag given to the lock.
    void lockFocusForCaching(bool alreadyFocused);
    void unlockFocusForCaching(bool alreadyFocused);
    // What a cache bitmap is rendered under, so that it holds the pixels the pass would draw:
    // the pass's device transform (its antialias shift included), its painter's hints and the
    // shift that pixel-exact parts take back.
    struct CachingContext {
        QTransform toDevice;
        int renderHints = 0; // QPainter::RenderHints
        QPointF antialiasShift;
    };
    // The context kept between the lock and the unlock, else the view's own as it draws now.
    CachingContext cachingContext() const;
    // Keeps a context taken from an earlier pass, for bitmaps rendered after that pass ended;
    // unlock with alreadyFocused false.
    void lockFocusForCaching(const CachingContext& context);
    // The view-to-device transform cache bitmaps are made for: the one kept between
    // lockFocusForCaching and unlockFocusForCaching, else the view's own as it draws now.
    QTransform cachingDeviceTransform() const;
    // A new transparent layer able to hold size (points) at the view's device resolution, and
    // through scale the points per device pixel along each axis.
    QImage newCacheLayer(QSizeF size, QSizeF* scale);
    // Replaces layer by a new one for the rectangle's size (its origin is not used).
    void renewCacheLayer(QImage& layer, const QRectF& rect, QSizeF* scale);
    // The pixel size of a layer holding size under a user-to-device transform, and the points
    // per device pixel: at least one pixel each way.
    static QSize cacheLayerPixelSize(QSizeF size, const QTransform& userToDevice, QSizeF* scale);

    // --- Drawing, called by the views' drawing passes. Ranges are (first index, count) of the
    // list, drawn from the last index to the first (back to front).
    using GraphicRange = std::pair<qsizetype, qsizetype>;
    void drawShadows(const QList<Ref<Graphic>>& graphics, const QRectF& rect, GraphicRange range);
    void drawGraphics(const QList<Ref<Graphic>>& graphics, const QRectF& rect, GraphicRange range);
    // The same over graphics the caller holds: a pass over thousands then counts no reference up
    // and down on each.
    void drawShadows(const QList<Graphic*>& graphics, const QRectF& rect, GraphicRange range);
    void drawGraphics(const QList<Graphic*>& graphics, const QRectF& rect, GraphicRange range);
    // A graphic with its immediately-beneath shadow and selection highlight.
    virtual void drawGraphicWithAdornments(Graphic* graphic);
    // Draws the shadows of graphic (a group: of its members) whose immediately-beneath setting
    // equals the flag. With reach, a group's members that do not reach into it are passed over:
    // their shadows lay no pixel there, and a group of thousands would render every one.
    void drawShadowForGraphicImmediatelyBeneath(Graphic* graphic, bool immediatelyBeneath, const QRectF* reach = nullptr);
    // The graphic's shadow, whatever its settings say.
    virtual void drawShadowForGraphic(Graphic* graphic);
    // Whether a shadow can show in what this view draws now: where none can (a view's scale
    // hides them), the passes skip looking up each graphic's shadow.
    virtual bool drawsShadows() const { return true; }
    // Whether a member's shadow falls between the members: the group must then be drawn member
    // by member.
    static bool groupHasInBetweenShadows(Graphic* group);
    // The selection highlight of a selected graphic; views without a selection draw none.
    virtual void drawSelectionHighlightIfNeeded(Graphic* graphic) { Q_UNUSED(graphic); }

    // Images land on whole pixels and one-pixel lines on pixel centres: the drawing pass is
    // shifted by this much, and pixel-exact image drawing takes the shift back.
    QPointF calculateAntialiasShift() const;
    // The shift the drawing pass in progress was made with (none outside a pass).
    QPointF appliedAntialiasShift() const { return m_appliedAntialiasShift; }
    void performAntialiasShift();
    // Ends the pass's shift: the painter is translated back, and what draws before the next
    // pass's shift (the paper and the background) has none to take back.
    void endAntialiasShift();
    // Takes the shift back for what must land on whole pixels: translates the painter by
    // -antialiasShiftToReverse().
    void reverseAntialiasShift();
    // The shift reverseAntialiasShift() takes back: the applied one, unless the view's drawing
    // carries another.
    virtual QPointF antialiasShiftToReverse() const { return m_appliedAntialiasShift; }

    // --- Redisplay, in view coordinates.
    virtual QRectF rawInvalidationRectForGraphic(Graphic* graphic);
    QRectF invalidationRectForGraphic(Graphic* graphic);
    virtual void invalidateGraphic(Graphic* graphic);
    virtual void invalidateGraphics(const QList<Graphic*>& graphics);
    void invalidateRect(const QRectF& rect);
    // The observer entry of the canvas's invalidation notification: "graphic" and "graphics".
    void invalidateGraphicsNotification(const Notification& notification);

    // The caches the application draws graphics, shadows and highlights through; none: every
    // view draws directly. Installed once at start-up.
    static void setCaches(DrawingViewCaches* caches);
    static DrawingViewCaches* caches();

    // Redisplay areas are grown by this much around what a graphic draws.
    static constexpr qreal kInvalidationOutset = 7; // device pixels

    // View units to window units (device pixels): what redisplay areas and cached bitmaps are
    // aligned in.
    virtual QTransform viewToWindowTransform() const;
    // The part of the view on screen, in view units; off-screen views: none (tracking loops then
    // count everything as visible).
    virtual QRectF visibleRect() const { return {}; }

protected:
    // View units to device pixels of the view as it draws now (the painter's transform during a
    // drawing pass); off-screen views scale by pixelsPerPoint.
    virtual QTransform userToDeviceTransform() const;
    // Marks a rectangle (view units) for redisplay; off-screen views redisplay nothing.
    virtual void setNeedsDisplayInRect(const QRectF& rect) { Q_UNUSED(rect); }
    // A rectangle in view units to window units and back, grown, made integral.
    QRectF alignedToWindowPixels(const QRectF& rect, qreal outset) const;

    // Where each graphic, shadow and highlight is drawn: through the installed caches, else
    // directly into the painter.
    void drawGraphicThroughCaches(Graphic* graphic);
    void drawShadowThroughCaches(Graphic* graphic);
    void drawHighlightThroughCaches(Graphic* graphic);

private:
    mutable std::mutex m_layerCachePrototypeContextLock;
    std::optional<CachingContext> m_layerCachePrototypeContext; // guarded by the lock above
    bool m_useChitImages = false;
    bool m_useDownscaledImages = false;
    bool m_useOldGradients = false;
    QPointF m_appliedAntialiasShift;
};

// What the application's image caches do for drawing views: draw a graphic, its shadow or its
// selection highlight, from a bitmap where one is kept, else directly.
class DrawingViewCaches {
public:
    virtual ~DrawingViewCaches() = default;
    virtual void drawGraphic(Graphic* graphic, KMAbstractDrawingView* view) = 0;
    virtual void drawShadow(Graphic* graphic, KMAbstractDrawingView* view) = 0;
    virtual void drawHighlight(Graphic* graphic, KMAbstractDrawingView* view) = 0;
};
