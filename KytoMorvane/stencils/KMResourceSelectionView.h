#pragma once
// The stacked tile area of the multiple resource view, keeping one selected tile: templates and
// diagram styles in their selectable tiles, the first tile selected after each rebuild, and the
// press-drag-release selection of the tile matrix (no double click, no delegate).
#include "stencils/KMMultipleResourceView.h"

class EventSource;
struct Event;

class KMResourceSelectionView : public KMMultipleResourceView {
public:
    using KMMultipleResourceView::KMMultipleResourceView;

    // Diagram styles get their selectable style tile, every other reference a template tile.
    TileKind tileKindForReference(const ResourceReference* reference) const override;
    KMAbstractReferenceView* makeTile(TileKind kind) const override;

    // The inherited rebuild, then the first tile selected (none without tiles).
    void setResources(const QList<Ref<KFObject>>& resources);

    KMAbstractReferenceView* selectedView() const { return m_selectedView; }
    // Plain: no notification.
    void setSelectedView(KMAbstractReferenceView* view) { m_selectedView = view; }
    KMAbstractReferenceView* viewUnderPoint(QPointF point) const;

    void mouseDownEvent(const Event& event);
    // Tests drive tracking through a scripted source; null restores the live one.
    void setEventSource(EventSource* source) { m_eventSource = source; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    KMAbstractReferenceView* m_selectedView = nullptr; // one of the tiles
    EventSource* m_eventSource = nullptr;
};
