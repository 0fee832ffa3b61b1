#pragma once
// The view that shows one canvas whole, scaled to fit and centred, the way a presentation shows
// it: the graphics rendered once into an image at screen resolution and composited on every
// redraw, and the clickable graphic under the pointer outlined in the highlight colour. The
// presentation's window and the action pane's jump picker are built on it.
#include "stencils/PaletteView.h"

#include "AppKit/Responder.h"
#include "KytoFoundation/KFWeakRef.h"

#include <QColor>
#include <QImage>

#include <functional>

class KFPreference;
class QTimer;

// What the presentation view asks of the window that shows it.
class PresentationViewDelegate {
public:
    virtual ~PresentationViewDelegate() = default;
    // Another canvas is shown: the thumbnail strip follows.
    virtual void updateNavigationSelection() = 0;
    virtual void hidePresentation() = 0;
    // Every pointer move, for the strip along the bottom edge.
    virtual void updateMouseLocation(const Event& event) = 0;
};

class KMPresentationView : public PaletteView, public Responder {
public:
    // The pointer hides after this long without moving.
    static constexpr double kHideCursorDelay = 3.0; // seconds
    // Following a layers action waits this long before the highlight is looked for again.
    static constexpr int kLayersActionRetargetDelay = 10; // milliseconds
    // Seconds on a steady clock; tests put their own in its place.
    using Clock = std::function<double()>;
    static void setClock(Clock clock);
    static double now();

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

    PresentationViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PresentationViewDelegate* delegate) { m_delegate = delegate; }

    // --- Paging through the document's canvases; nothing past either end.
    void showNextPage();
    void showPreviousPage();
    // The canvas at index (counted from 0); nothing for an index out of range.
    void showPageAtIndex(qsizetype index);
    void hidePresentation();
    // The canvas number typed so far (0 when none); it stops growing at the largest it can hold
    // rather than wrap round to a small number.
    unsigned typedNumber() const { return m_typedNumber; }

    // --- Keys: digits type a canvas number, Return goes to it (or on), the rest page or end.
    virtual void keyDown(const Event& event);
    void insertNewline();

    // --- The pointer. Presses do nothing; a click follows the graphic's action or pages on.
    void mouseDown(const Event& event) override { Q_UNUSED(event); }
    void rightMouseDown(const Event& event) override { Q_UNUSED(event); }
    virtual void mouseUp(const Event& event);
    void mouseMoved(const Event& event) override;

    // --- The pointer hides once it has not moved for a while over the view.
    virtual void initHideCursor();
    void killHideCursorTimer();
    // When the pointer is to hide next, on the clock; negative while no timer runs.
    double nextCursorHideTime() const { return m_hideCursorAt; }
    // The timer's tick: hides the pointer when its time has come, then waits another period.
    void hideCursor();
    bool isCursorHidden() const { return m_cursorHidden; }

    // --- Nothing in a presentation edits the document: undo and redo do nothing.
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    bool validateMenuItem(MenuItem& item) override;
    Responder* nextResponder() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void modelChanged(const Notification& notification) override;
    void layerInModelChanged(const Notification& notification) override;
    // Redisplays rect without dropping the rendered graphics (they did not change).
    void redisplayKeepingCache(const QRectF& rect);

private:
    // The canvases the view pages through: its canvas's document's, in order.
    QList<KMModel*> pages() const;
    qsizetype currentPageIndex() const;
    // The pointer's place in widget pixels, wherever the last event left it.
    QPointF mouseLocation() const;
    void retargetAtMouse();
    void scheduleCursorTimer();
    void showCursorAgain();

    QImage m_cachedGraphics;
    KFWeakRef<Graphic> m_highlightGraphic;
    bool m_refreshingCache = false;
    KFPreference* m_presentationHighlightBehavior;
    KFPreference* m_presentationHighlightWidth;
    KFPreference* m_presentationHighlightBadge;
    QRectF m_fittedBounds;
    unsigned m_typedNumber = 0;
    PresentationViewDelegate* m_delegate = nullptr; // not owned: the controller
    QTimer* m_hideCursorTimer = nullptr;            // a child of the view
    double m_hideCursorAt = -1;
    bool m_cursorHidden = false;
};
