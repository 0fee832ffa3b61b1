/*
 * Fills in tile choice and press tracking for a stacked tile area with one selected tile. A Qt
 * press goes through the matrix's static helpers, which call back into mouseDownEvent and then
 * into the hooks it builds. The selection is a plain pointer into the current tiles, so each
 * rebuild has to replace it.
 */
#include "stencils/KMResourceSelectionView.h"

#include "stencils/KMResourceSelectionMatrix.h"
#include "stencils/KMSelectableOutlineStyleView.h"
#include "stencils/KMSelectableTemplateView.h"

#include "document/KMOutlineStyleReference.h"

#include <QScrollArea>

KMMultipleResourceView::TileKind KMResourceSelectionView::tileKindForReference(const ResourceReference* reference) const
{
    return dynamic_cast<const KMOutlineStyleReference*>(reference) ? TileKind::OutlineStyle : TileKind::Template;
}

KMAbstractReferenceView* KMResourceSelectionView::makeTile(TileKind kind) const
{
    if (kind == TileKind::OutlineStyle)
        return new KMSelectableOutlineStyleView();
    return new KMSelectableTemplateView();
}

void KMResourceSelectionView::setResources(const QList<Ref<KFObject>>& resources)
{
    KMMultipleResourceView::setResources(resources);
    // The rebuild comes first, because the selection must point at one of the new tiles.
    m_selectedView = tiles().isEmpty() ? nullptr : tiles().first();
    update();
}

KMAbstractReferenceView* KMResourceSelectionView::viewUnderPoint(QPointF point) const
{
    for (KMAbstractReferenceView* view : tiles())
        if (QRectF(view->geometry()).contains(point))
            return view;
    return nullptr;
}

void KMResourceSelectionView::mouseDownEvent(const Event& event)
{
    KMResourceSelectionMatrix::TileTracking hooks;
    hooks.viewUnderPoint = [this](QPointF point) { return viewUnderPoint(point); };
    hooks.selectedView = [this] { return m_selectedView; };
    hooks.select = [this](KMAbstractReferenceView* view) {
        m_selectedView = view;
        // The frame has to leave one tile and appear on another, so all tiles repaint.
        for (KMAbstractReferenceView* tile : tiles())
            tile->update();
    };
    hooks.keepVisible = [this](const QRectF& square) {
        // QScrollArea puts its widget inside a viewport, so the area is the grandparent.
        // ensureVisible takes a centre and margins: a square of side 10 gives margins of 5.
        QWidget* viewport = parentWidget();
        if (auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr)
            area->ensureVisible(int(square.center().x()), int(square.center().y()), int(square.width() / 2), int(square.height() / 2));
    };
    KMResourceSelectionMatrix::trackPress(m_eventSource, event.locationInView, hooks);
}

void KMResourceSelectionView::mousePressEvent(QMouseEvent* event)
{
    KMResourceSelectionMatrix::pressFromQt(this, event, m_eventSource, [this](const Event& press) { mouseDownEvent(press); });
}
