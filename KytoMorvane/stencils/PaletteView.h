#pragma once
// The view of one stencil canvas inside a stencil tile: graphics are selected and dragged out as
// copies, never edited in place. Graphics the tile's search does not match are drawn faintly and
// cannot be hit; locked graphics that carry an action act as links. The presentation view derives
// from it.
#include "canvas/MorvaneView.h"
#include "graphics/Graphic.h"

#include "AppKit/Event.h"

#include "KytoFoundation/KFWeakRef.h"

#include <QList>

#include <functional>
#include <memory>

class Cursor;
class EventSource;
class GraphDocument;
class Graphic;
class QMenu;

// What a stencil tile answers to the view inside it: the graphics its search lets through, in
// canvas order. A view whose parent answers nothing draws and hits every graphic.
class KMFilteredGraphicsSource {
public:
    virtual ~KMFilteredGraphicsSource() = default;
    virtual QList<Graphic*> filteredGraphics() const = 0;
};

extern const QString StencilSelectionDidChangeNotification; // "MorvaneStencilSelectionDidChange"

class PaletteView : public MorvaneView {
public:
    static constexpr float kSelectionHighlightThickness = 3.0f; // points
    // Graphics the search does not match show through at this opacity.
    static constexpr qreal kNonMatchAlpha = 0.1;
    // A canvas is never laid out lower than this.
    static constexpr qreal kMinimumContentHeight = 150; // points
    // Target-highlight mode while a link is under the pointer.
    static constexpr int kLinkTargetHighlightMode = 4;

    // The commands of the context menu, carried out by the document controller and the stencil
    // browser, which install them; a command not installed does nothing.
    struct StencilCommands {
        std::function<void(const QUrl& stencilFile)> copyAndEditPalette;
        std::function<void(GraphDocument* stencil)> editResourceReference;
        std::function<void()> newPalette;
    };
    static void setStencilCommands(StencilCommands commands);

    explicit PaletteView(const QRectF& frame = QRectF(0, 0, 100, 100), QWidget* parent = nullptr);
    ~PaletteView() override;

    // --- Answers that differ from a canvas view's.
    bool acceptsFirstMouse(const Event& event) const
    {
        Q_UNUSED(event);
        return true;
    }
    bool shouldDelayWindowOrderingForEvent(const Event& event) const
    {
        Q_UNUSED(event);
        return true;
    }
    KMAbstractDrawingView* cacheDrawingView() override { return this; }
    bool allowCachedImageReps() const override { return true; }
    bool allowCachingForGraphic(Graphic* graphic) const override;
    bool shouldDrawSelectionHighlights() const override { return false; }
    float selectionHighlightThickness() const override { return kSelectionHighlightThickness; }
    QColor selectionHighlightColor() const override;
    Graphic* targetGraphic() const override { return m_targetGraphic.get(); }
    static Cursor paletteLinkCursor();
    bool isCursorSet() const { return m_cursorSet; }

    // --- Sizing. The content is measured from the canvas origin, the margins left and above
    // repeated right and below.
    QSizeF contentSize() const;
    using QWidget::heightForWidth;
    qreal heightForWidth(qreal width) const;
    // Fits the content into the frame: never enlarged, reduced keeping the frame's proportions.
    void updateSize();

    // --- Hit testing, restricted to what the tile's search lets through.
    Graphic* graphicUnderPoint(QPointF point, unsigned options = HitLockedGraphics) const override;
    QSet<Graphic*> graphicsEnclosedByRect(const QRectF& rect) const override;
    QSet<Graphic*> graphicsIntersectingRect(const QRectF& rect) const override;

    // --- Events (in the program they come from Qt; tests call them with their own source).
    EventSource* eventSource() const override { return m_eventSource; }
    QPointF canvasPoint(const Event& event) const override { return convertFromWidget(event.locationInView); }
    void setEventSource(EventSource* source) { m_eventSource = source; }
    virtual void mouseDown(const Event& event);
    virtual void mouseMoved(const Event& event);
    virtual void rightMouseDown(const Event& event) { popupContextMenu(event); }
    virtual void popupContextMenu(const Event& event);
    // The context menu as popupContextMenu shows it.
    std::unique_ptr<QMenu> makeContextMenu();
    // Clears the selection: only the stencil view with the keyboard focus shows one.
    virtual bool resignFirstResponder();

    // The context menu's commands.
    void copyStencil();
    void editStencil();
    void newStencil();

    // --- Drawing.
    void drawRect(const QRectF& rect) override;
    using KMAbstractDrawingView::drawGraphics;
    void drawGraphics(const QRectF& rect);
    void drawSelection(const QRectF& rect);
    virtual void drawModel(KMModel* model, const QRectF& rect);
    void drawGraphicWithAdornments(Graphic* graphic) override;
    void forceGraphicCaching();

protected:
    void selectionDidChange(const Notification& notification) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The filter of the enclosing tile; null when the parent filters nothing.
    const KMFilteredGraphicsSource* filterSource() const;
    // Whether following the graphic's action needs the user's leave first: an action that
    // reaches outside a stencil that is neither built in nor in the user's library.
    bool actionNeedsLeave(const Graphic* graphic) const;
    // Follows a locked graphic's action (after asking where actionNeedsLeave says so).
    void followLinkOfGraphic(Graphic* graphic);
    void clearTargetGraphic();

private:
    // The document the shown canvas belongs to.
    GraphDocument* stencilDocument() const;

    EventSource* m_eventSource = nullptr;
    KFWeakRef<Graphic> m_targetGraphic;
    bool m_cursorSet = false;
    QSizeF m_boundsSize; // view units the frame shows, as updateSize set them
};
