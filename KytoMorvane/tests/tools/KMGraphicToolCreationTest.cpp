// Drawing on a canvas in a document window with scripted mouse drags: the shape, line and text
// tools chosen by their digits or hot keys make graphics that the view inserts as one "Create"
// undo step; a click without a drag makes nothing; a line dragged between two shapes attaches
// to both; the Delete key removes the selection as one step.
#include "graphics/Group.h" // the canvas view keeps weak references to groups

#include "CanvasViewTestSupport.h"
#include "ToolTestSupport.h"
#include "WindowSystemInput.h"

#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "tools/KMModeController.h"
#include "tools/KMTool.h"
#include "tools/KMToolNotifications.h"
#include "window/MorvaneWindowController.h"

#include "MorvaneShapes.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "text/TextArea.h"

#include "AppKit/ScriptedEventSource.h"
#include "AppKit/TextView.h"
#include "AppKit/Window.h"
#include "Foundation/NSRange.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A shown document window whose canvas view takes its tracking events from a script.
struct DrawingWindow {
    DrawingWindow()
    {
        document = makeRef<KMMorvaneDocument>();
        auto made = std::make_unique<MorvaneWindowController>();
        controller = made.get();
        document->addWindowController(std::move(made));
        // Wide enough that the canvas right of both sidebars shows the points the tests click.
        controller->window()->resize(1000, 600);
        controller->showWindow();
        view = controller->graphicView();
        view->setEventSource(&events);
    }
    ~DrawingWindow() { view->setEventSource(nullptr); }

    KMModel* canvas() const { return controller->currentModel(); }
    UndoManager* undo() const { return document->undoManager(); }
    KMModeController* modes() const { return controller->modeController(); }
    QString currentTool() const { return modes()->currentTool() ? modes()->currentTool()->label() : QString(); }

    void pressKey(char16_t key)
    {
        view->keyDown(Event::key(EventType::KeyDown, key));
        endOfEvent();
    }
    void releaseKey(char16_t key)
    {
        view->keyUp(Event::key(EventType::KeyUp, key));
        endOfEvent();
    }
    // What the event loop does once an event is handled: the undo group of the event closes.
    static void endOfEvent() { QApplication::processEvents(); }
    // A press at from, dragged in a few steps to to, released there (canvas points).
    void drag(QPointF from, QPointF to)
    {
        const QPointF a = view->convertToWidget(from);
        const QPointF b = view->convertToWidget(to);
        for (int step = 1; step <= 4; ++step)
            events.addEvent(Event::mouse(EventType::LeftMouseDragged, a + (b - a) * step / 4.0));
        events.addEvent(Event::mouse(EventType::LeftMouseUp, b));
        view->mouseDown(Event::mouse(EventType::LeftMouseDown, a));
        endOfEvent();
    }
    QList<Graphic*> graphics() const
    {
        QList<Graphic*> all;
        for (const Ref<Graphic>& g : canvas()->graphics())
            all.append(g.get());
        return all;
    }

    LogCapture quiet;
    ToolDefaultsScope defaults{{ToolDefaultsKeys::ToolOrdering,
                                QVariantList{QStringLiteral("KMSelectionTool"), QStringLiteral("KMShapeTool"),
                                             QStringLiteral("KMLineTool"), QStringLiteral("KMTextTool")}},
                               {ToolDefaultsKeys::StickyBehavior, 1},
                               {QStringLiteral("MorvanePro Tool Shape Prototypes"), QVariant()},
                               {QStringLiteral("MorvanePro Tool Line Prototypes"), QVariant()},
                               {QStringLiteral("MorvanePro Tool Text Prototypes"), QVariant()}};
    Ref<KMMorvaneDocument> document;
    MorvaneWindowController* controller = nullptr; // owned by the document
    GraphicView* view = nullptr;
    ScriptedEventSource events;
};

// The one step the last user action left: undoing it, then redoing it.
void expectOneCreateStep(DrawingWindow& window, Graphic* made)
{
    UndoManager* undo = window.undo();
    EXPECT_EQ(undo->undoActionName(), MorvaneUndoActionName(QStringLiteral("Create")));
    undo->undo();
    EXPECT_EQ(window.canvas()->indexOfGraphic(made), NSNotFound);
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_NE(window.canvas()->indexOfGraphic(made), NSNotFound);
}

} // namespace

TEST(KMGraphicToolCreationTest, AShapeDragMakesOneSelectedRectangleAsOneCreateStep)
{
    // The tool chosen by its digit (one use, then the selection tool), and by holding its hot key.
    for (bool byHotKey : {false, true}) {
        SCOPED_TRACE(byHotKey ? "hot key held" : "digit");
        DrawingWindow window;
        window.pressKey(byHotKey ? u's' : u'2');
        ASSERT_EQ(window.currentTool(), QStringLiteral("Shape"));
        window.drag({100, 120}, {220, 200});
        if (byHotKey)
            window.releaseKey(u's');

        ASSERT_EQ(window.graphics().size(), 1);
        auto* shape = dynamic_cast<ShapedGraphic*>(window.graphics().first());
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->bounds(), QRectF(QPointF(100, 120), QPointF(220, 200)));
        EXPECT_EQ(shape->layer(), window.view->activeLayer());
        EXPECT_EQ(window.view->selectedGraphics(), QList<Graphic*>{shape});
        EXPECT_EQ(window.view->creatingGraphic(), nullptr);
        EXPECT_EQ(window.currentTool(), QStringLiteral("Selection"));
        expectOneCreateStep(window, shape);
    }
}

TEST(KMGraphicToolCreationTest, AClickOrAOnePointDragMakesNothing)
{
    for (QPointF to : {QPointF(150, 150), QPointF(151, 151), QPointF(150.5, 151)}) {
        SCOPED_TRACE(QStringLiteral("released at %1, %2").arg(to.x()).arg(to.y()).toStdString());
        DrawingWindow window;
        window.pressKey(u'2');
        window.drag({150, 150}, to);
        EXPECT_TRUE(window.graphics().isEmpty());
        EXPECT_FALSE(window.undo()->canUndo());
        EXPECT_EQ(window.view->creatingGraphic(), nullptr);
        EXPECT_EQ(window.currentTool(), QStringLiteral("Selection"));
    }
}

TEST(KMGraphicToolCreationTest, ALineDraggedFromShapeToShapeAttachesBothEnds)
{
    DrawingWindow window;
    window.pressKey(u'2');
    window.drag({60, 60}, {160, 140});
    window.pressKey(u'2');
    window.drag({320, 220}, {420, 300});
    ASSERT_EQ(window.graphics().size(), 2);
    Graphic* first = window.graphics().at(1);  // index 0 is the front-most, the newer one
    Graphic* second = window.graphics().at(0);

    window.pressKey(u'l');
    ASSERT_EQ(window.currentTool(), QStringLiteral("Line"));
    window.drag(first->bounds().center(), second->bounds().center());
    window.releaseKey(u'l');

    ASSERT_EQ(window.graphics().size(), 3);
    auto* line = dynamic_cast<LineGraphic*>(window.graphics().first());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->tailGraphic(), first);
    EXPECT_EQ(line->headGraphic(), second);
    EXPECT_EQ(window.view->selectedGraphics(), QList<Graphic*>{line});
    EXPECT_EQ(window.view->targetGraphic(), nullptr);
    EXPECT_EQ(window.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Create")));
    window.undo()->undo();
    EXPECT_EQ(window.graphics().size(), 2);
    EXPECT_TRUE(first->connectedLines().isEmpty());
}

TEST(KMGraphicToolCreationTest, TheTextToolMakesAFreeTextWhereClicked)
{
    DrawingWindow window;
    window.pressKey(u'4');
    ASSERT_EQ(window.currentTool(), QStringLiteral("Text"));
    window.drag({200, 200}, {200, 200});

    ASSERT_EQ(window.graphics().size(), 1);
    auto* text = dynamic_cast<ShapedGraphic*>(window.graphics().first());
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->textArea(), nullptr);
    EXPECT_EQ(window.view->selectedGraphics(), QList<Graphic*>{text});
    // The new text is being edited at once, its placeholder gone, so typing replaces it.
    EXPECT_EQ(window.view->editingGraphic(), text);
    EXPECT_EQ(text->textArea()->contentsLength(), 0);
    EXPECT_NEAR(text->bounds().center().y(), 200, 3);
    // Selecting all of it measures the text as editing left it, not the placeholder.
    EXPECT_TRUE(window.quiet.lines().filter(QStringLiteral("outside the text")).isEmpty()) << window.quiet.lines().join(u'\n').toStdString();
    auto* editor = dynamic_cast<TextView*>(window.view->editorView());
    ASSERT_NE(editor, nullptr);
    editor->insertText(QStringLiteral("Hi"));
    window.view->endEditing();
    EXPECT_EQ(text->textArea()->contents()->string(), QStringLiteral("Hi"));
    EXPECT_EQ(window.canvas()->indexOfGraphic(text), 0);
}

TEST(KMGraphicToolCreationTest, ANewTextLeftEmptyIsRemovedWhenItsEditingEnds)
{
    DrawingWindow window;
    window.pressKey(u'4');
    window.drag({200, 200}, {200, 200});
    ASSERT_EQ(window.graphics().size(), 1);
    Graphic* text = window.graphics().first();
    window.view->endEditing();
    EXPECT_EQ(window.canvas()->indexOfGraphic(text), NSNotFound);
}

TEST(KMGraphicToolCreationTest, TheTextToolHeldByItsHotKeyDropsTheKeysRepeats)
{
    DrawingWindow window;
    window.pressKey(u't');
    ASSERT_EQ(window.currentTool(), QStringLiteral("Text"));
    const QPointF at = window.view->convertToWidget({200, 200});
    Event repeat = Event::key(EventType::KeyDown, u't');
    repeat.isARepeat = true;
    window.events.addEvents({Event::mouse(EventType::LeftMouseUp, at), repeat, repeat,
                             Event::key(EventType::KeyUp, u't'), Event::key(EventType::KeyDown, u'x')});
    window.view->mouseDown(Event::mouse(EventType::LeftMouseDown, at));

    ASSERT_EQ(window.graphics().size(), 1);
    EXPECT_EQ(window.view->editingGraphic(), window.graphics().first());
    // The repeats before the key came up are gone; the key-up and what follows stay.
    const std::optional<Event> next = window.events.nextEventMatchingMask(EventMasks::Any, EventSource::distantPast);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->type, EventType::KeyUp);
    window.view->endEditing();
}

// Held, the text tool's hot key repeats as the window system repeats it, a release and a press
// each time, before, during and after the click that makes the text: none of it is typed.
TEST(KMGraphicToolCreationTest, TheTextToolHeldByItsHotKeyTypesNoneOfTheWindowSystemsRepeats)
{
    DrawingWindow window;
    QWidget* top = window.controller->window();
    top->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(top->isActiveWindow());
    const QPointF at = window.view->convertToWidget({200, 200});
    WindowSystemInput input(top);
    input.keyDown(Qt::Key_T, QStringLiteral("t"));
    input.repeats(Qt::Key_T, QStringLiteral("t"), 2);
    input.press(window.view, at);
    input.repeats(Qt::Key_T, QStringLiteral("t"), 2);
    input.release(window.view, at);
    input.repeats(Qt::Key_T, QStringLiteral("t"), 3);
    input.keyUp(Qt::Key_T, QStringLiteral("t"));
    input.type(QStringLiteral("Hello"));
    input.deliver();

    ASSERT_EQ(window.graphics().size(), 1);
    auto* text = dynamic_cast<ShapedGraphic*>(window.graphics().first());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(window.view->editingGraphic(), text);
    EXPECT_EQ(text->textArea()->contents()->string(), QStringLiteral("Hello"));
    EXPECT_EQ(window.currentTool(), QStringLiteral("Selection"));
    window.view->endEditing();
}

// A click on a line with the text tool makes a label whose placeholder is selected: typing
// replaces it, and undoing takes the label away again.
TEST(KMGraphicToolCreationTest, TheTextToolLabelsALineWithItsPlaceholderSelected)
{
    DrawingWindow window;
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    line->addPoint({100, 200});
    line->addPoint({400, 200});
    window.canvas()->addGraphicToFirstVisibleUnlockedLayer(line);
    window.undo()->removeAllActions();
    window.pressKey(u'4');
    ASSERT_EQ(window.currentTool(), QStringLiteral("Text"));
    const QPointF on = window.view->convertToWidget({250, 200});
    window.modes()->mouseMoved(Event::mouse(EventType::MouseMoved, on), window.view);
    ASSERT_EQ(window.view->targetGraphic(), line.get());
    window.events.addEvent(Event::mouse(EventType::LeftMouseUp, on));
    window.view->mouseDown(Event::mouse(EventType::LeftMouseDown, on));
    DrawingWindow::endOfEvent();

    auto* editor = dynamic_cast<TextView*>(window.view->editorView());
    ASSERT_NE(editor, nullptr);
    auto* label = dynamic_cast<SolidGraphic*>(window.view->editingGraphic());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(editor->selectedRange(), (NSRange{0, label->textArea()->contentsLength()}));
    for (const char16_t key : {u'H', u'i'}) {
        editor->keyDown(Event::key(EventType::KeyDown, key));
        DrawingWindow::endOfEvent();
    }
    window.view->endEditing();
    DrawingWindow::endOfEvent();
    EXPECT_EQ(label->textArea()->contents()->string(), QStringLiteral("Hi"));

    QStringList names;
    while (window.undo()->canUndo()) {
        names.append(window.undo()->undoActionName());
        window.undo()->undo();
    }
    EXPECT_EQ(names.last(), MorvaneUndoActionName(QStringLiteral("Label"))) << names.join(u'|').toStdString();
    EXPECT_EQ(window.graphics(), QList<Graphic*>{line.get()});
}

TEST(KMGraphicToolCreationTest, ReturnAndTabStartEditingTheSelectedAndTheNextText)
{
    DrawingWindow window;
    QList<ShapedGraphic*> labelled;
    for (int i = 0; i < 2; ++i) {
        Ref<ShapedGraphic> shape = CanvasViewTest::rectangle(QRectF(40 + 200 * i, 40, 120, 60));
        shape->textArea()->setContents(QStringLiteral("label %1").arg(i));
        window.canvas()->addGraphicToFirstVisibleUnlockedLayer(shape);
        labelled.append(shape.get());
    }
    window.view->selection()->selectGraphic(labelled.at(1));
    window.pressKey(EventKeys::Return);
    EXPECT_EQ(window.view->editingGraphic(), labelled.at(1));
    window.view->endEditing();

    window.pressKey(EventKeys::Tab);
    EXPECT_EQ(window.view->editingGraphic(), labelled.at(0)); // the first text in reading order
    window.view->endEditing();
    window.pressKey(EventKeys::BackTab);
    EXPECT_EQ(window.view->editingGraphic(), labelled.at(1)); // the last one
    window.view->endEditing();
}

TEST(KMGraphicToolCreationTest, DeleteRemovesTheUnlockedSelectionAsOneStep)
{
    DrawingWindow window;
    KMModel* canvas = window.canvas();
    QList<Graphic*> shapes;
    for (int i = 0; i < 4; ++i) {
        Ref<ShapedGraphic> shape = CanvasViewTest::rectangle(QRectF(40 + 90 * i, 40, 60, 40));
        canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
        shapes.append(shape.get());
    }
    shapes.at(3)->setIsLocked(true);
    window.undo()->removeAllActions();
    KMSelection* selection = window.view->selection();
    selection->selectGraphics(shapes);

    for (char16_t key : {EventKeys::Delete, EventKeys::ForwardDelete}) {
        SCOPED_TRACE(int(key));
        window.pressKey(key);
        EXPECT_EQ(window.graphics(), QList<Graphic*>{shapes.at(3)});
        EXPECT_EQ(selection->selectedGraphics(), QList<Graphic*>{shapes.at(3)}); // locked: stays
        EXPECT_EQ(window.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Delete")));
        window.undo()->undo();
        EXPECT_EQ(window.graphics().size(), 4);
        EXPECT_FALSE(window.undo()->canUndo());
        selection->selectGraphics(shapes);
    }

    // Only locked graphics selected: nothing is deleted and nothing is named.
    selection->clearAndSelectGraphic(shapes.at(3));
    window.pressKey(EventKeys::Delete);
    EXPECT_EQ(window.graphics().size(), 4);
    EXPECT_FALSE(window.undo()->canUndo());
}

TEST(KMGraphicToolCreationTest, AHeldHotKeyKeepsItsToolThroughTheKeysRepeats)
{
    DrawingWindow window;
    // A new window's keys go to its canvas view.
    EXPECT_EQ(window.controller->window()->focusWidget(), window.view);
    const auto send = [&window](QEvent::Type type, bool autoRepeat) {
        QKeyEvent key(type, Qt::Key_L, Qt::NoModifier, QStringLiteral("l"), autoRepeat);
        QApplication::sendEvent(window.view, &key);
    };
    send(QEvent::KeyPress, false);
    EXPECT_EQ(window.currentTool(), QStringLiteral("Line"));
    for (int repeat = 0; repeat < 3; ++repeat) {
        send(QEvent::KeyRelease, true);
        EXPECT_EQ(window.currentTool(), QStringLiteral("Line"));
        send(QEvent::KeyPress, true);
        EXPECT_EQ(window.currentTool(), QStringLiteral("Line"));
    }
    send(QEvent::KeyRelease, false);
    EXPECT_EQ(window.currentTool(), QStringLiteral("Selection"));
}

// After a click on the canvas (on a shape, beside it, or one that ends the editing of a text), the
// tools' hot keys, the letters the Preferences list, reach the window as the window system hands
// them over: each held key chooses its tool until it comes up, and the selection tool's key takes
// over from a tool chosen by its digit.
TEST(KMGraphicToolCreationTest, HotKeysChooseTheirToolsAfterAClickOnTheCanvas)
{
    struct Case {
        const char* name;
        bool editFirst;
        QPointF click; // canvas point
    } const cases[] = {
        {"a click on a shape", false, {160, 140}},
        {"a click beside it", false, {400, 300}},
        {"a click beside the shape being edited", true, {400, 300}},
        {"a click inside the shape being edited", true, {105, 105}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingWindow window;
        const ToolDefaultsScope letters{{ToolDefaultsKeys::ToolHotKeys,
                                         QVariantMap{{QStringLiteral("Selection"), QStringLiteral("a")},
                                                     {QStringLiteral("Shape"), QStringLiteral("s")},
                                                     {QStringLiteral("Line"), QStringLiteral("l")},
                                                     {QStringLiteral("Text"), QStringLiteral("t")}}}};
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(QRectF(100, 100, 120, 80));
        window.canvas()->addGraphicToFirstVisibleUnlockedLayer(shape);
        QWidget* top = window.controller->window();
        top->activateWindow();
        QApplication::processEvents();
        ASSERT_TRUE(top->isActiveWindow());
        WindowSystemInput input(top);
        if (c.editFirst) {
            window.view->editTextArea(shape->textArea());
            input.type(QStringLiteral("go"));
        }
        input.click(window.view, window.view->convertToWidget(c.click));
        input.deliver();
        ASSERT_EQ(window.view->editingGraphic(), nullptr);
        if (c.editFirst) {
            EXPECT_EQ(shape->textArea()->contents()->string(), QStringLiteral("go"));
        }

        struct Held {
            Qt::Key key;
            const char* letter;
            const char* tool;
        } const held[] = {{Qt::Key_S, "s", "Shape"}, {Qt::Key_L, "l", "Line"}, {Qt::Key_T, "t", "Text"}};
        for (const Held& h : held) {
            for (const bool asTheButtonComesUp : {false, true}) {
                SCOPED_TRACE(std::string(h.letter) + (asTheButtonComesUp ? " pressed as the button comes up" : " after the click"));
                const QPoint at = window.view->convertToWidget(c.click).toPoint();
                input.press(window.view, at);
                input.release(window.view, at);
                if (asTheButtonComesUp)
                    input.together();
                input.keyDown(h.key, QString::fromLatin1(h.letter));
                // Its first repeat would choose the tool again: the key is looked at before.
                if (!asTheButtonComesUp)
                    input.repeats(h.key, QString::fromLatin1(h.letter), 2);
                input.deliver();
                EXPECT_EQ(window.currentTool(), QString::fromLatin1(h.tool));
                input.keyUp(h.key, QString::fromLatin1(h.letter));
                input.deliver();
                EXPECT_EQ(window.currentTool(), QStringLiteral("Selection"));
            }
        }
        input.type(QStringLiteral("2")); // the shape tool, for one use
        input.keyDown(Qt::Key_A, QStringLiteral("a"));
        input.deliver();
        EXPECT_EQ(window.currentTool(), QStringLiteral("Selection"));
        input.keyUp(Qt::Key_A, QStringLiteral("a"));
        input.deliver();
        EXPECT_EQ(window.currentTool(), QStringLiteral("Shape"));
        EXPECT_EQ(window.graphics(), QList<Graphic*>{shape.get()});
    }
}

TEST(KMGraphicToolCreationTest, DeleteRemovesTheSelectedPointsOfASingleLine)
{
    DrawingWindow window;
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    const QPointF points[4] = {{20, 20}, {120, 20}, {120, 120}, {220, 120}};
    line->setPoints(points, 4);
    window.canvas()->addGraphicToFirstVisibleUnlockedLayer(line);
    window.undo()->removeAllActions();
    window.view->selection()->selectGraphic(line.get());
    window.view->addSelectedKnob(2);
    window.view->addSelectedKnob(3);

    window.pressKey(EventKeys::Delete);
    EXPECT_EQ(window.graphics(), QList<Graphic*>{line.get()});
    ASSERT_EQ(line->pointCount(), 2);
    EXPECT_EQ(line->pointAtIndex(1), QPointF(220, 120));
    EXPECT_TRUE(window.view->selectedKnobs().isEmpty());
    EXPECT_EQ(window.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Delete Point")));
    window.undo()->undo();
    EXPECT_EQ(line->pointCount(), 4);
}
