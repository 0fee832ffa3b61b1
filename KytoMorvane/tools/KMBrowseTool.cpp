/*
 * Keeps one graphic marked in the view as the one whose link a click would follow, and follows it
 * on release. Activation, moves, the press and drags all go through updateForMousePoint, which
 * leaves its answer in the view as the target graphic. mouseDown reads that target back instead of
 * searching again, so what was highlighted is what runs.
 */
#include "tools/KMBrowseTool.h"

#include "tools/KMToolArtwork.h"
#include "tools/KMToolViewAccess.h"

#include "shell/KytoMorvaneBundle.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "graphics/Link.h"
#include "graphics/TrackingLoop.h"

#include "AppKit/EventSource.h"

#include <QPainter>

QString KMBrowseTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMBrowseTool::toolTip() const
{
    return KMLocalizedString(QStringLiteral("Action Browse Tool (%@): Click an object to perform its action"))
        .replace(QStringLiteral("%@"), toolTipHotKeyString());
}

QImage KMBrowseTool::image()
{
    if (m_image.isNull())
        m_image = toolArtwork(QStringLiteral("BrowseTool"));
    return m_image;
}

Cursor KMBrowseTool::cursorForGraphicView(GraphicView*)
{
    return Cursor::pointingHandCursor();
}

void KMBrowseTool::updateForMousePoint(QPointF point, GraphicView* view)
{
    if (!view)
        return;
    const QPointF canvasPoint = view->convertFromWidget(point);
    // A point outside the visible part has no target: dragging out of the view before letting go
    // drops the highlight, and nothing is followed.
    if (!TrackingLoop::isVisible(view, canvasPoint)) {
        if (view->targetGraphic())
            view->setTargetGraphic(nullptr, 0, 0);
        return;
    }
    // While the pointer stays within the current target's link bounds, the target is kept without
    // a new search.
    if (Graphic* target = view->targetGraphic(); target && target->linkDrawingBoundsInView(view).contains(canvasPoint))
        return;
    // Drawn links go first; the graphics themselves are searched when no drawn link lies under the
    // pointer.
    Graphic* candidate = view->areLinksVisible() ? view->graphicWithLinkUnderPoint(canvasPoint) : nullptr;
    if (!candidate) {
        KMModel* canvas = view->graphModel();
        Graphic* hit = canvas ? view->hitGraphic(canvasPoint, canvas->allGraphics(), true) : nullptr;
        // The innermost of the hit graphic and its enclosing groups that has an action.
        for (Graphic* graphic = hit; graphic; graphic = graphic->group())
            if (graphic->link()) {
                candidate = graphic;
                break;
            }
    }
    // A null candidate also arrives here and clears the old highlight.
    if (candidate != view->targetGraphic())
        view->setTargetGraphic(candidate, 0, kBrowseHighlightMode);
}

void KMBrowseTool::mouseMoved(const Event& event, GraphicView* view)
{
    updateForMousePoint(event.locationInView, view);
}

void KMBrowseTool::mouseDown(const Event& event, GraphicView* view)
{
    if (!view)
        return;
    updateForMousePoint(event.locationInView, view);
    // The target follows the pointer while the button is down; the release runs its action.
    if (EventSource* events = view->eventSource()) {
        while (std::optional<Event> next = events->nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp)) {
            // The release does not move the target: the last drag, or the press, has decided it.
            if (next->type == EventType::LeftMouseUp)
                break;
            mouseMoved(*next, view);
        }
    }
    if (Graphic* target = view->targetGraphic())
        if (Link* link = target->link())
            link->followLinkForGraphic(target, view->morvaneWindowController());
    // Following the link may have changed what lies under the pointer, so its present position is
    // asked for.
    updateForMousePoint(KMToolViewAccess::mouseLocationInView(view), view);
}

void KMBrowseTool::becomeActiveToolInView(GraphicView* view)
{
    updateForMousePoint(KMToolViewAccess::mouseLocationInView(view), view);
}
