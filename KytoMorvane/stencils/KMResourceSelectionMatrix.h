#pragma once
// A grid of preview tiles, one per template, of which one is selected. Mouse, arrow keys and the
// scroll wheel move the selection; a double click chooses. The matrix makes at most one tile per
// reference and keeps it for its whole life, so a reference shown again reuses its tile.
#include "AppKit/Event.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class EventSource;
class KMAbstractReferenceView;
class KMResourceSelectionMatrixDelegate;
class QScrollArea;
class ResourceReference;
struct ResourceCategory;

class KMResourceSelectionMatrix : public QWidget {
public:
    static constexpr qreal kTileWidth = 138;  // points, the narrowest column
    static constexpr qreal kTileHeight = 158; // points
    static constexpr double kTrackingDelay = 0.1;  // seconds before the first periodic event
    static constexpr double kTrackingPeriod = 0.1; // seconds between periodic events
    static constexpr qreal kAutoscrollSide = 10;   // points of the square kept in view while dragging
    static constexpr qreal kWheelStep = 10;        // points per wheel notch

    explicit KMResourceSelectionMatrix(QWidget* parent = nullptr);
    ~KMResourceSelectionMatrix() override;

    // Not owned.
    void setDelegate(KMResourceSelectionMatrixDelegate* delegate) { m_delegate = delegate; }
    KMResourceSelectionMatrixDelegate* delegate() const { return m_delegate; }

    // The references shown, flattened from references and categories in order; the tiles are
    // rebuilt. The caller chooses the selected tile afterwards (selectResource).
    void setResources(const QList<Ref<ResourceReference>>& resources);
    void setResources(const QList<ResourceCategory>& categories);
    const QList<Ref<ResourceReference>>& selectedResources() const { return m_selectedResources; }
    // Selects the tile of that very reference, else the first tile, else none.
    void selectResource(const ResourceReference* reference);
    KMAbstractReferenceView* selectedView() const { return m_selectedView; }
    // Stores the tile, redraws, scrolls it into view and tells the delegate.
    void setSelectedView(KMAbstractReferenceView* view);

    // The tiles in display order, and the tile under a point of the matrix.
    const QList<KMAbstractReferenceView*>& tiles() const { return m_subviews; }
    KMAbstractReferenceView* viewUnderPoint(QPointF point) const;
    KMAbstractReferenceView* viewForReference(const Ref<ResourceReference>& reference);
    // The tile a reference gets: a diagram style its style tile, a custom entry its custom tile,
    // any other reference a template tile.
    enum class TileClass { Template, OutlineStyle, Custom };
    static TileClass classForReference(const ResourceReference* reference);
    static KMAbstractReferenceView* makeTileForReference(const ResourceReference* reference, QWidget* parent);
    int allocatedViewCount() const { return int(m_alreadyAllocatedViews.size()); }
    void resetSubviews();
    // Frames of 158 points high in rows of whole columns; the matrix then takes its content's
    // height (at least its scroll area's).
    void tile();
    int columnCount() const;

    // Tracking: the Qt events of a press come through here as plain events.
    void mouseDownEvent(const Event& event);
    // Arrow keys move the selection; true when the event was an arrow key (handled or not).
    bool keyDownEvent(const Event& event);
    void scrollWheelEvent(const Event& event);
    // The press-drag-release loop of the tile containers: the tile under the pointer becomes the
    // selected one, and one released between tiles gives the selection back to the tile of before.
    struct TileTracking {
        std::function<KMAbstractReferenceView*(QPointF)> viewUnderPoint;
        std::function<KMAbstractReferenceView*()> selectedView;
        std::function<void(KMAbstractReferenceView*)> select;
        std::function<void(const QRectF&)> keepVisible; // the square round the pointer
    };
    static void trackPress(EventSource* source, QPointF location, const TileTracking& hooks);
    // A left press of Qt's on view, handed to mouseDown as a plain event, with the press's own
    // event source standing in while source is null.
    static void pressFromQt(QWidget* view, QMouseEvent* event, EventSource*& source,
                            const std::function<void(const Event&)>& mouseDown);
    // Tests drive tracking through a scripted source; null restores the live one.
    void setEventSource(EventSource* source) { m_eventSource = source; }

    // The rectangle of the matrix that its scroll area shows (the whole matrix without one).
    QRectF visibleRect() const;
    // The ring round the visible part, shown exactly while the matrix has the keyboard focus.
    bool isFocusRingShown() const;
    void scrollRectToVisible(const QRectF& rect);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFocusRing();
    QScrollArea* enclosingScrollArea() const;
    void watchScrollArea();

    QList<Ref<ResourceReference>> m_selectedResources;
    QList<KMAbstractReferenceView*> m_alreadyAllocatedViews; // children of the matrix, kept for life
    QList<KMAbstractReferenceView*> m_subviews;              // the tiles shown, in order
    KMAbstractReferenceView* m_selectedView = nullptr;       // one of m_subviews
    KMResourceSelectionMatrixDelegate* m_delegate = nullptr;
    EventSource* m_eventSource = nullptr;
    QPointer<QWidget> m_watchedViewport; // the enclosing scroll area's
    bool m_tiling = false;
    QWidget* m_focusRing = nullptr; // a child, made when the matrix first has the focus
};
