#pragma once
// A shown document window whose canvas view takes its tracking events from a script, for the
// tests of the selection tool's gestures.
#include "graphics/Group.h" // the canvas view keeps weak references to groups
#include "../ShellTestSupport.h"
#include "../tools/ToolTestSupport.h"
#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "tools/KMToolNotifications.h"
#include "window/MorvaneWindowController.h"

#include "document/GridInfo.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"

#include "AppKit/ScriptedEventSource.h"
#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"

#include <QApplication>

#include <memory>

namespace CanvasTracking {

// A shown document window with the selection tool current, grid snapping off, whose canvas view
// takes its tracking events from a script.
struct TrackingWindow {
    // A document opened read-only gets the read-only canvas view.
    explicit TrackingWindow(bool readOnly = false)
    {
        document = makeRef<KMMorvaneDocument>();
        document->setReadOnly(readOnly);
        auto made = std::make_unique<MorvaneWindowController>();
        controller = made.get();
        document->addWindowController(std::move(made));
        controller->window()->resize(800, 600);
        controller->showWindow();
        view = controller->graphicView();
        view->setEventSource(&events);
        canvas()->gridInfo()->setSnapsToGrid(false);
        forgetUndo();
    }
    ~TrackingWindow() { view->setEventSource(nullptr); }

    KMModel* canvas() const { return controller->currentModel(); }
    UndoManager* undo() const { return document->undoManager(); }
    KMSelection* selection() const { return view->selection(); }

    ShapedGraphic* addRectangle(const QRectF& bounds)
    {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(bounds);
        canvas()->addGraphicToFirstVisibleUnlockedLayer(shape);
        return shape.get();
    }
    LineGraphic* addLine(QPointF from, QPointF to)
    {
        Ref<LineGraphic> line = Graphic::create<LineGraphic>();
        line->addPoint(from);
        line->addPoint(to);
        canvas()->addGraphicToFirstVisibleUnlockedLayer(line);
        return line.get();
    }
    // The selected label at the middle of a line from (100, 300) to (500, 300).
    SolidGraphic* addSelectedLabelAtMiddle()
    {
        LineGraphic* line = addLine(QPointF(100, 300), QPointF(500, 300));
        Ref<SolidGraphic> label = line->createLabel(0.5f);
        canvas()->addGraphicToFirstVisibleUnlockedLayer(label);
        selection()->selectGraphic(label.get());
        settle();
        return label.get();
    }
    // Setting up leaves nothing to undo: the gesture's step is the only one. The window has
    // become active and the view first responder by then (a click that only focuses the view
    // would not reach the tool).
    void settle()
    {
        endOfEvent();
        endOfEvent();
        forgetUndo();
    }
    // A read-only document has no undo to forget.
    void forgetUndo()
    {
        if (UndoManager* manager = undo())
            manager->removeAllActions();
    }

    // What the event loop does once an event is handled: the undo group of the event closes.
    static void endOfEvent() { QApplication::processEvents(); }
    Event mouse(EventType type, QPointF canvasPoint, ModifierFlags flags = {}, int clicks = 1) const
    {
        return Event::mouse(type, view->convertToWidget(canvasPoint), flags, clicks);
    }
    // A press at from, dragged through the points given (canvas points), released at the last.
    void gesture(QPointF from, const QList<QPointF>& through, ModifierFlags flags = {}, int clicks = 1)
    {
        for (QPointF point : through)
            events.addEvent(mouse(EventType::LeftMouseDragged, point, flags));
        events.addEvent(mouse(EventType::LeftMouseUp, through.isEmpty() ? from : through.last(), flags, clicks));
        view->mouseDown(mouse(EventType::LeftMouseDown, from, flags, clicks));
        // What the press's tracking did not take (a double click that starts editing tracks
        // nothing) goes back to the view as plain events once the press is handled, as the
        // program's source hands it back; it never reaches the next gesture's tracking.
        while (events.nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp, EventSource::distantPast)) {
        }
        endOfEvent();
    }
    void click(QPointF at, ModifierFlags flags = {}) { gesture(at, {}, flags); }
    void key(char16_t character, ModifierFlags flags = {}, bool repeat = false)
    {
        Event press = Event::key(EventType::KeyDown, character, flags);
        press.isARepeat = repeat;
        view->keyDown(press);
        endOfEvent();
    }
    // The document's contents as undo keeps them: where the view is scrolled to is not part of
    // what a gesture's undo puts back (a drag near the edge scrolls).
    QVariantMap archive() { return ShellTestSupport::undoableArchive(*document); }

    LogCapture quiet;
    ToolDefaultsScope defaults{{ToolDefaultsKeys::ToolOrdering,
                                QVariantList{QStringLiteral("KMSelectionTool"), QStringLiteral("KMShapeTool"),
                                             QStringLiteral("KMLineTool"), QStringLiteral("KMTextTool")}},
                               {ToolDefaultsKeys::StickyBehavior, 1}};
    Ref<KMMorvaneDocument> document;
    MorvaneWindowController* controller = nullptr; // owned by the document
    GraphicView* view = nullptr;
    ScriptedEventSource events;
};

} // namespace CanvasTracking
