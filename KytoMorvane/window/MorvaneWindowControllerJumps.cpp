// Jumps of click actions in the document window: which canvas to show, and where on it.
#include "window/MorvaneWindowController.h"

#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"
#include "window/ZoomScrollView.h"

#include "document/KMModel.h"
#include "graphics/DocumentJump.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"

#include "AppKit/Workspace.h"

namespace MorvaneWindowControllerJumpsDetail {

// A centred point is shown with this much room on every side.
constexpr qreal kViewPointMargin = 1; // points

} // namespace MorvaneWindowControllerJumpsDetail

// Stops at both ends: stepping back from the first canvas or on from the last does nothing.
void MorvaneWindowController::displayNeighbourModel(qsizetype step)
{
    KMAbstractDocument* doc = document();
    if (!doc || !m_currentModel)
        return;
    const QList<Ref<KMModel>>& models = doc->models();
    const qsizetype index = models.indexOf(m_currentModel) + step;
    // The membership test matters because indexOf gives -1 for a canvas not in the list: with a
    // step of 1 that makes index 0, and the first canvas would be shown by mistake.
    if (models.contains(m_currentModel) && index >= 0 && index < models.size())
        displayModel(models.at(index).get());
}

void MorvaneWindowController::performJump(DocumentJump* jump)
{
    using namespace MorvaneWindowControllerJumpsDetail;
    if (!jump || !jump->isValid())
        return;
    // The area shown before the jump: the jump keeps its size on screen.
    const QRectF visibleBefore = m_graphicView ? m_graphicView->visibleRect() : QRectF();
    // Taken together with the visible area before displayModel runs, as showing another canvas may
    // change both.
    const double zoomBefore = m_graphicView ? m_graphicView->zoomLevel() : 1.0;
    KMModel* target = jump->model();
    switch (jump->type()) {
    case DocumentJump::SelectGraphic: {
        Graphic* graphic = jump->graphic();
        if (!target || !graphic)
            return;
        displayModel(target);
        // A graphic inside groups is selected through its outermost group: for one in B, with B in
        // A, the selection and the scrolling go to A.
        while (graphic->group())
            graphic = graphic->group();
        if (!m_graphicView)
            return;
        if (KMSelection* sel = m_graphicView->selection()) {
            sel->clearSelection();
            sel->selectGraphic(graphic);
        }
        m_graphicView->scrollRectToVisible(graphic->frame());
        return;
    }
    case DocumentJump::ViewPoint: {
        if (!target)
            return;
        displayModel(target);
        const QPointF centre = jump->centerPoint();
        const QSizeF size = visibleBefore.size();
        // A centre of (100, 50) and a former area of 40 by 20 give a rectangle at (80, 40), which
        // the margin widens to (79, 39) with 42 by 22.
        if (m_graphicView)
            m_graphicView->scrollRectToVisible(QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2,
                                                      size.width(), size.height())
                                                   .adjusted(-kViewPointMargin, -kViewPointMargin, kViewPointMargin, kViewPointMargin));
        return;
    }
    case DocumentJump::ZoomRect: {
        if (!target)
            return;
        displayModel(target);
        if (!m_graphicView)
            return;
        const QRectF rect = jump->zoomRect();
        // The window's area in screen pixels: the rectangle fills it at any zoom shown before.
        const QSizeF visiblePixels = visibleBefore.size() * zoomBefore;
        // An area of 400 by 300 seen at zoom 2 is 800 by 600 pixels. The zoom is set before the
        // scrolling, so that the rectangle is brought into view at its final scale.
        if (auto* scroll = dynamic_cast<ZoomScrollView*>(m_graphicView->enclosingScrollView()))
            scroll->setZoom(zoomToShowRect(rect, visiblePixels));
        m_graphicView->scrollRectToVisible(rect);
        return;
    }
    // The neighbours are counted from the canvas now shown; the jump's own target is not used.
    case DocumentJump::PreviousModel:
        displayNeighbourModel(-1);
        return;
    case DocumentJump::NextModel:
        displayNeighbourModel(1);
        return;
    case DocumentJump::ArbitraryModel:
        if (!target)
            Workspace::sharedWorkspace().beep();
        else
            displayModel(target);
        return;
    default:
        return;
    }
}
