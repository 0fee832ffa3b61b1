/*
 * Keeps one copied graphic on a named pasteboard and places it through the view's drag and drop
 * calls. Whether a click picks up or stamps depends on the Option key and on whether that
 * pasteboard is full, and the cursor, the feedback and the click share this test. Mouse events
 * record the pointer's location first, since both the feedback and the stamp read it from there.
 * Loading and clearing the pasteboard post a notification that the tool's state has changed.
 */
#include "tools/KMStampTool.h"

#include "tools/KMToolArtwork.h"
#include "tools/KMToolNotifications.h"
#include "tools/KMToolViewAccess.h"
#include "tools/PasteboardHelper.h"

#include "shell/KytoMorvaneBundle.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/TrackingLoop.h"

#include "AppKit/Color.h"
#include "AppKit/Pasteboard.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <QMenu>

const QString KMStampTool::RubberStampPasteboardName = QStringLiteral("RubberStampPasteboard");

QString KMStampTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMStampTool::toolTip() const
{
    return KMLocalizedString(QStringLiteral("Rubber Stamp (%@): Option-click to pick up an object, click to stamp copies of it"))
        .replace(QStringLiteral("%@"), toolTipHotKeyString());
}

QImage KMStampTool::image()
{
    return toolArtwork(isFull() ? QStringLiteral("StampTool") : QStringLiteral("StampPickup"));
}

Cursor KMStampTool::stampCursor()
{
    static const Cursor cursor = toolArtworkCursor(QStringLiteral("StampCursor"), QPoint(7, 14));
    return cursor;
}

Cursor KMStampTool::stampPickupCursor()
{
    static const Cursor cursor = toolArtworkCursor(QStringLiteral("StampPickup"), QPoint(7, 14));
    return cursor;
}

Cursor KMStampTool::cursorForGraphicView(GraphicView* view)
{
    // An empty stamp shows the pick-up cursor even without Option, because a click would pick up
    // then too.
    return picksUp(KMToolViewAccess::currentModifierFlags(view)) ? stampPickupCursor() : stampCursor();
}

Pasteboard KMStampTool::draggingPasteboard()
{
    return Pasteboard::pasteboardWithName(RubberStampPasteboardName);
}

bool KMStampTool::isFull()
{
    // Only the declared type is looked at, not the data behind it. That is why declaring an empty
    // list of types is enough to empty the stamp.
    return !draggingPasteboard().availableTypeFromArray({PasteboardHelper::GraphicPboardType}).isEmpty();
}

void KMStampTool::updateStamp(const Event& event, GraphicView* view)
{
    if (!view)
        return;
    // The location is stored in widget coordinates and converted at each use, so a key press
    // without a mouse move still finds the canvas point that now lies under the pointer.
    const QPointF point = view->convertFromWidget(m_stampLocation);
    if (!TrackingLoop::isVisible(view, point)) {
        view->draggingExited();
    } else if (picksUp(event.modifierFlags)) {
        Graphic* under = view->graphicUnderPoint(point);
        // Drop feedback left from before Option was pressed has to end before the highlight
        // appears. The return below keeps the new highlight from being cleared at the end of the
        // method.
        view->draggingExited();
        if (under) {
            view->setTargetGraphic(under, 0, 1);
            return;
        }
    } else {
        const GraphicView::DraggingInfo info{draggingPasteboard(), point, point, QSizeF(), event.modifierFlags};
        // The view remembers whether a drop has begun: the first move enters and later ones
        // update, as in a real drag.
        if (view->isPreparedToDropGraphics())
            view->draggingUpdated(info);
        else
            view->draggingEntered(info);
    }
    // Reached when the pointer is out of sight, when there is nothing to pick up under it, or
    // while stamping. In these cases a highlight from an earlier move must go.
    if (view->targetGraphic())
        view->setTargetGraphic(nullptr, 0, 0);
}

void KMStampTool::flagsChanged(const Event& event, GraphicView* view)
{
    KMToolViewAccess::setDocumentCursor(view, cursorForGraphicView(view));
    updateStamp(event, view);
}

void KMStampTool::mouseMoved(const Event& event, GraphicView* view)
{
    m_stampLocation = event.locationInView;
    updateStamp(event, view);
}

void KMStampTool::mouseDown(const Event& event, GraphicView* view)
{
    if (!view)
        return;
    // A click may come without a move before it, and stamp takes its place from this field, not
    // from the event.
    m_stampLocation = event.locationInView;
    if (picksUp(event.modifierFlags))
        pickUp(view->canvasPoint(event), view);
    else
        stamp(view, event.modifierFlags);
}

void KMStampTool::pickUp(QPointF point, GraphicView* view)
{
    if (!loadStamp(view->graphicUnderPoint(point), view->graphModel())) {
        KMToolViewAccess::beep(view);
        return;
    }
    // Loading an empty stamp changes the answer of picksUp, so the cursor turns to the stamp at
    // once. With Option still held it stays on the pick-up image.
    KMToolViewAccess::setDocumentCursor(view, cursorForGraphicView(view));
}

void KMStampTool::pickUpFromStencil(const Event& event, MorvaneView* view)
{
    if (!view || !loadStamp(view->graphicUnderPoint(view->canvasPoint(event)), view->graphModel()))
        KMToolViewAccess::beep(view);
}

bool KMStampTool::loadStamp(Graphic* graphic, KMModel* canvas)
{
    // Refusals come before the types are declared, because declaring them replaces the contents. A
    // failed pick-up therefore leaves the earlier stamp usable.
    if (!graphic || graphic->isLocked() || !canvas)
        return false;
    Pasteboard pasteboard = draggingPasteboard();
    pasteboard.declareTypes({PasteboardHelper::GraphicPboardType});
    const QColor background = canvas->canvasColor();
    GraphDocument* document = canvas->document();
    PasteboardHelper::loadGraphics({graphic}, canvas,
                                   Color::colorWithCalibratedRed(background.redF(), background.greenF(), background.blueF(),
                                                                 background.alphaF()),
                                   1.0f, document ? document->colorProfile() : nullptr, pasteboard);
    NotificationCenter::defaultCenter().post(ToolPreferencesDidChangeNotification, this);
    return true;
}

void KMStampTool::stamp(GraphicView* view, ModifierFlags flags)
{
    KMModel* canvas = view->graphModel();
    if (!canvas)
        return;
    const QPointF point = view->convertFromWidget(m_stampLocation);
    const GraphicView::DraggingInfo info{draggingPasteboard(), point, point, QSizeF(), flags};
    UndoManager* undo = canvas->document() ? canvas->document()->undoManager() : nullptr;
    // The undo name and the number of graphics are taken before the drop, since they are compared
    // afterwards to tell whether something was added. With 5 graphics before and 6 after, the step
    // is named for the stamp; with 5 and 5 the old name is put back if it changed.
    const QString previousName = undo ? undo->undoActionName() : QString();
    const qsizetype before = canvas->allGraphics().size();
    // A click without an earlier move has not prepared the view, so the drop is entered here
    // before it is concluded.
    if (!view->isPreparedToDropGraphics())
        view->draggingEntered(info);
    view->concludeDragOperation(info);
    if (!undo)
        return;
    // A refused stamp adds nothing: the step before it keeps its name.
    if (canvas->allGraphics().size() > before)
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Stamp")));
    else if (undo->undoActionName() != previousName)
        undo->setActionName(previousName);
}

void KMStampTool::popupMenu(QMenu* menu, GraphicView*)
{
    if (!menu)
        return;
    QAction* clear = menu->addAction(KMLocalizedString(QStringLiteral("Clear Contents")));
    clear->setEnabled(isFull());
    // The action calls back into this tool, so the tool must outlive the menu.
    QObject::connect(clear, &QAction::triggered, [this] { clearContents(); });
}

void KMStampTool::clearContents()
{
    // With no type declared, isFull turns false and the next click picks up instead of stamping.
    draggingPasteboard().declareTypes({});
    NotificationCenter::defaultCenter().post(ToolPreferencesDidChangeNotification, this);
}
