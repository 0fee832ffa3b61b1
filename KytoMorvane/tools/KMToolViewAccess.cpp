/*
 * Reaches from a canvas view to the objects around it, accepting a null view throughout. Cursor,
 * keys, pointer and beep go first to the view's controller, event source or document, and to Qt
 * directly when there is none.
 */
#include "tools/KMToolViewAccess.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"
#include "window/MorvaneWindowController.h"
#include "window/ZoomScrollView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"

#include "AppKit/Cursor.h"
#include "AppKit/EventSource.h"
#include "AppKit/QtEventSource.h"

#include <QCursor>
#include <QApplication>
#include <QGuiApplication>

namespace KMToolViewAccess {

ZoomScrollView* scrollView(const GraphicView* view)
{
    // The cast also gives null for a scroll view of another type, so callers must check the
    // result.
    return view ? dynamic_cast<ZoomScrollView*>(view->enclosingScrollView()) : nullptr;
}

void setDocumentCursor(GraphicView* view, const Cursor& cursor)
{
    if (!view)
        return;
    if (MorvaneWindowController* controller = view->morvaneWindowController()) {
        controller->setDocumentCursor(cursor);
        return;
    }
    if (ZoomScrollView* scroll = scrollView(view))
        scroll->viewport()->setCursor(cursor.qCursor());
}

ModifierFlags currentModifierFlags(const GraphicView* view)
{
    if (EventSource* events = view ? view->eventSource() : nullptr)
        return events->currentModifierFlags();
    return QtEventSource::modifierFlagsFromQt(QGuiApplication::keyboardModifiers());
}

QPointF mouseLocationInView(const GraphicView* view)
{
    // The (0, 0) returned here looks the same as a pointer at the view's origin.
    if (!view)
        return {};
    if (EventSource* events = view->eventSource())
        return events->mouseLocationInView();
    return view->mapFromGlobal(QCursor::pos());
}

void beep(MorvaneView* view)
{
    // A missing view or model leaves document null, and the application beeps instead.
    if (GraphDocument* document = view && view->graphModel() ? view->graphModel()->document() : nullptr)
        document->beep();
    else
        QApplication::beep();
}

} // namespace KMToolViewAccess
