// In-place text editing driven as a user drives it: keys go where Qt gives the focus, clicks come
// through the window system's path (focus first, then the press, whose tracking loop takes the
// release). Leaving the text by a click anywhere, even inside the edited shape, leaves the keys
// with what is shown; the whole edit undoes in one named step that puts back the text, the
// shape's size and place and its group's frame; the caret moves and deletes whole characters;
// and a session of several actions undoes them one named step at a time, in reverse order.
#include "TrackingWindowSupport.h"

#include "MorvaneShapes.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "styles/TextPositionStyleElement.h"
#include "text/TextArea.h"

#include "AppKit/TextView.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using CanvasTracking::TrackingWindow;

QString textOf(ShapedGraphic* shape)
{
    return shape->textArea() ? shape->textArea()->contents()->string() : QString();
}

// A click at a canvas point as the window system delivers it: the press (which moves the focus
// first) runs whatever tracking the tools do, and the release reaches that loop while it waits.
void clickThroughTheWindowSystem(TrackingWindow& window, QPointF canvasPoint, int clicks = 1)
{
    GraphicView* view = window.view;
    const QPoint at = view->convertToWidget(canvasPoint).toPoint();
    for (int click = 1; click <= clicks; ++click) {
        QTimer::singleShot(0, view, [view, at] { QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at); });
        if (click == 1)
            QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
        else
            QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }
    TrackingWindow::endOfEvent();
}

// Keys as the window system delivers them: to the focused widget.
void typeThroughTheFocus(const QString& text)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, text);
    TrackingWindow::endOfEvent();
}

void keyThroughTheFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
    TrackingWindow::endOfEvent();
}

// The keys reach what the user sees: the editor while it is shown, else the canvas.
void expectKeysGoWhereShown(TrackingWindow& window)
{
    QWidget* editor = window.view->editorView();
    const bool editing = window.view->editingGraphic() != nullptr && editor && editor->isVisible();
    EXPECT_EQ(QApplication::focusWidget(), editing ? editor : static_cast<QWidget*>(window.view));
}

// Starts editing the shape's text by a double click on its centre and types into it.
void editAndType(TrackingWindow& window, ShapedGraphic* shape, const QString& text)
{
    window.gesture(shape->bounds().center(), {}, {}, 1);
    window.gesture(shape->bounds().center(), {}, {}, 2);
    ASSERT_EQ(window.view->editingGraphic(), shape);
    expectKeysGoWhereShown(window);
    typeThroughTheFocus(text);
}

} // namespace

TEST(TextEditingThroughEvents, AClickInsideTheEditedShapeBesideItsTextEndsTheEditingAndUndoTakesTheTextBack)
{
    TrackingWindow window;
    ShapedGraphic* shape = window.addRectangle(QRectF(100, 100, 240, 120));
    window.settle();
    const QVariantMap before = window.archive();
    editAndType(window, shape, QStringLiteral("Hi"));
    EXPECT_EQ(textOf(shape), QStringLiteral("Hi"));

    // Inside the shape, well beside its centred text.
    clickThroughTheWindowSystem(window, QPointF(110, 110));
    EXPECT_EQ(window.view->editingGraphic(), nullptr);
    expectKeysGoWhereShown(window);
    EXPECT_EQ(window.view->selectedGraphics(), QList<Graphic*>{shape});
    typeThroughTheFocus(QStringLiteral("q")); // a key no tool takes
    EXPECT_EQ(textOf(shape), QStringLiteral("Hi"));

    EXPECT_EQ(window.undo()->undoActionName(), TextArea::typingUndoActionName());
    window.undo()->undo();
    TrackingWindow::endOfEvent();
    EXPECT_FALSE(window.undo()->canUndo());
    EXPECT_EQ(window.archive(), before);
}

TEST(TextEditingThroughEvents, OneUndoPutsBackTheTextAndTheFittedShapeAndItsGroupTogether)
{
    // The shape fits its text: typing grows it, and its group's frame with it.
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "in a group" : "alone");
        TrackingWindow window;
        ShapedGraphic* shape = window.addRectangle(QRectF(100, 100, 40, 20));
        shape->textArea()->setContents(QStringLiteral("ab"));
        shape->setTextFlow(TextArea::FlowResizeGraphic);
        // Beside the shape and shorter than it grows, so that the group grows with it.
        ShapedGraphic* other = window.addRectangle(QRectF(300, 100, 40, 40));
        if (grouped) {
            window.view->selectAll();
            window.view->group();
        }
        window.settle();
        const QVariantMap before = window.archive();
        const QRectF shapeBefore = shape->bounds();
        Graphic* group = shape->group();
        const QRectF groupBefore = group ? group->bounds() : QRectF();

        window.view->editTextArea(shape->textArea());
        TrackingWindow::endOfEvent();
        keyThroughTheFocus(Qt::Key_End);
        typeThroughTheFocus(QStringLiteral(" and a good deal more text"));
        if (group) {
            // The group's frame follows the shape while it is typed into, not only at the end.
            EXPECT_TRUE(group->bounds().contains(shape->bounds()));
        }
        keyThroughTheFocus(Qt::Key_Return);
        const QVariantMap after = window.archive();
        ASSERT_NE(shape->bounds(), shapeBefore);
        if (group) {
            EXPECT_NE(group->bounds(), groupBefore);
        }

        EXPECT_EQ(window.undo()->undoActionName(), TextArea::typingUndoActionName());
        window.undo()->undo();
        TrackingWindow::endOfEvent();
        EXPECT_FALSE(window.undo()->canUndo()) << window.undo()->undoActionName().toStdString();
        EXPECT_EQ(shape->bounds(), shapeBefore);
        if (group) {
            EXPECT_EQ(group->bounds(), groupBefore);
        }
        EXPECT_EQ(window.archive(), before);
        window.undo()->redo();
        TrackingWindow::endOfEvent();
        EXPECT_EQ(window.archive(), after);
        Q_UNUSED(other);
    }
}

TEST(TextEditingThroughEvents, ArrowsAndDeletionStepOverWholeCharacters)
{
    const QString emoji = QStringLiteral("\U0001F600");      // a surrogate pair
    const QString accented = QStringLiteral("e\u0301");     // e and a combining acute accent
    const QString hebrew = QStringLiteral("\u05D0\u05D1\u05D2"); // right to left
    struct Case {
        const char* name;
        QString text;
        QList<Qt::Key> keys; // from the end of the text
        QString typed;
        QString expected;
    } const cases[] = {
        {"left over an emoji, then type", QStringLiteral("a") + emoji + QStringLiteral("b"), {Qt::Key_Left, Qt::Key_Left}, QStringLiteral("x"),
         QStringLiteral("ax") + emoji + QStringLiteral("b")},
        {"left over an accented letter", QStringLiteral("c") + accented, {Qt::Key_Left}, QStringLiteral("x"), QStringLiteral("cx") + accented},
        {"backspace takes the emoji", QStringLiteral("a") + emoji, {Qt::Key_Backspace}, QString(), QStringLiteral("a")},
        {"backspace takes the accented letter", QStringLiteral("c") + accented, {Qt::Key_Backspace}, QString(), QStringLiteral("c")},
        {"delete takes the emoji", QStringLiteral("a") + emoji + QStringLiteral("b"), {Qt::Key_Left, Qt::Key_Left, Qt::Key_Delete}, QString(),
         QStringLiteral("ab")},
        {"right comes back over the emoji", QStringLiteral("a") + emoji, {Qt::Key_Left, Qt::Key_Right}, QStringLiteral("x"),
         QStringLiteral("a") + emoji + QStringLiteral("x")},
        // In a right-to-left run the left arrow goes on to the logically next letter, which is
        // drawn to the left.
        {"left inside a right-to-left run", hebrew, {Qt::Key_Home, Qt::Key_Left}, QStringLiteral("x"),
         QStringLiteral("\u05D0x\u05D1\u05D2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackingWindow window;
        ShapedGraphic* shape = window.addRectangle(QRectF(100, 100, 240, 120));
        shape->textArea()->setContents(c.text);
        window.settle();
        window.view->editTextArea(shape->textArea());
        TrackingWindow::endOfEvent();
        keyThroughTheFocus(Qt::Key_End);
        for (Qt::Key key : c.keys)
            keyThroughTheFocus(key);
        auto* editor = dynamic_cast<TextView*>(window.view->editorView());
        ASSERT_NE(editor, nullptr);
        const QString& string = textOf(shape);
        const qsizetype caret = editor->selectedRange().location;
        EXPECT_FALSE(caret > 0 && caret < string.size() && string.at(caret).isLowSurrogate()) << caret;
        if (!c.typed.isEmpty())
            typeThroughTheFocus(c.typed);
        keyThroughTheFocus(Qt::Key_Return);
        EXPECT_EQ(textOf(shape), c.expected);
        // Whole characters only: the text survives writing and reading unchanged.
        const QByteArray saved = PropertyList::writeXML(QVariantMap{{QStringLiteral("t"), textOf(shape)}});
        EXPECT_FALSE(saved.contains("\xEF\xBF\xBD")) << "a replacement character was stored";
    }
}

// While a text is typed into, its size is measured from the editor's lines: the same size and
// used rectangle as a text laid out afresh gives, also when the text is taller than its canvas.
TEST(TextEditingThroughEvents, TheEditedTextMeasuresAsATextLaidOutAfresh)
{
    QString tall;
    for (int i = 0; i < 120; ++i)
        tall += QStringLiteral("words upon words to fill a line ");
    struct Case {
        const char* name;
        QString text;
    } const cases[] = {
        {"short", QStringLiteral("a few words")},
        {"taller than the canvas", tall},
        {"taller, ending with a line break", tall + QStringLiteral("\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackingWindow window;
        ShapedGraphic* edited = window.addRectangle(QRectF(100, 100, 240, 120));
        ShapedGraphic* fresh = window.addRectangle(QRectF(100, 100, 240, 120));
        edited->textArea()->setContents(c.text);
        window.canvas()->setCanvasSize(QSizeF(800, 600));
        window.settle();
        window.view->editTextArea(edited->textArea());
        TrackingWindow::endOfEvent();
        keyThroughTheFocus(Qt::Key_Home);
        typeThroughTheFocus(QStringLiteral("x"));
        ASSERT_EQ(window.view->editingGraphic(), edited);
        fresh->textArea()->setContents(textOf(edited));
        fresh->reallySetBounds(edited->bounds());
        const auto width = float(edited->bounds().width());
        EXPECT_EQ(edited->textArea()->requiredSize(width), fresh->textArea()->requiredSize(width));
        EXPECT_EQ(edited->textArea()->textBounds(), fresh->textArea()->textBounds());
    }
}

TEST(TextEditingThroughEvents, EachActionOfASessionUndoesAsOneNamedStepInReverseOrder)
{
    // Text typed into two shapes, the two connected by the line tool, one moved, the other
    // resized: each undo step takes back the action its name shows, last first.
    TrackingWindow window;
    ShapedGraphic* a = window.addRectangle(QRectF(100, 100, 120, 60));
    ShapedGraphic* b = window.addRectangle(QRectF(400, 100, 120, 60));
    window.settle();
    struct Step {
        QVariantMap before;
        QString name;
    };
    QList<Step> steps;
    const auto act = [&](const std::function<void()>& action) {
        steps.append({window.archive(), QString()});
        action();
        steps.last().name = window.undo()->undoActionName();
    };
    const QPointF empty(300, 400);
    act([&] {
        editAndType(window, a, QStringLiteral("One"));
        clickThroughTheWindowSystem(window, empty);
    });
    act([&] {
        editAndType(window, b, QStringLiteral("Two"));
        clickThroughTheWindowSystem(window, empty);
    });
    act([&] {
        window.key(u'3'); // the line tool
        window.gesture(a->bounds().center(), {a->bounds().center() + QPointF(40, 0), b->bounds().center()});
        window.key(u'1'); // the selection tool again
    });
    act([&] {
        const QPointF press = a->bounds().center();
        window.gesture(press, {press + QPointF(0, 5), press + QPointF(10, 60)});
    });
    act([&] {
        window.click(b->bounds().center());
        const QPointF corner = b->bounds().bottomRight();
        window.gesture(corner, {corner + QPointF(10, 10), corner + QPointF(40, 30)});
    });
    ASSERT_EQ(steps.size(), 5);
    const QStringList expected = {TextArea::typingUndoActionName(), TextArea::typingUndoActionName(), QString(),
                                  MorvaneUndoActionName(QStringLiteral("Move")), MorvaneUndoActionName(QStringLiteral("Resize"))};
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        SCOPED_TRACE("undoing step " + std::to_string(i + 1));
        EXPECT_FALSE(steps[i].name.isEmpty());
        if (!expected[i].isEmpty()) {
            EXPECT_EQ(steps[i].name, expected[i]);
        }
        ASSERT_TRUE(window.undo()->canUndo());
        EXPECT_EQ(window.undo()->undoActionName(), steps[i].name);
        window.undo()->undo();
        TrackingWindow::endOfEvent();
        EXPECT_EQ(window.archive(), steps[i].before);
    }
    EXPECT_FALSE(window.undo()->canUndo());
}

TEST(TextEditingThroughEvents, ALabelTypedOntoALineUndoesInNamedStepsBackToTheBareLine)
{
    // The text tool's click on a line makes a label with its placeholder selected: what is typed
    // replaces it, and every step back to the bare line has a name.
    TrackingWindow window;
    window.addLine(QPointF(100, 200), QPointF(400, 200));
    window.settle();
    const QVariantMap before = window.archive();
    window.key(u'4'); // the text tool
    // The pointer comes over the line before it presses there.
    QTest::mouseMove(window.view, window.view->convertToWidget(QPointF(250, 200)).toPoint());
    TrackingWindow::endOfEvent();
    clickThroughTheWindowSystem(window, QPointF(250, 200));
    ASSERT_NE(window.view->editingGraphic(), nullptr);
    expectKeysGoWhereShown(window);
    typeThroughTheFocus(QStringLiteral("Hi"));
    auto* label = dynamic_cast<SolidGraphic*>(window.view->editingGraphic());
    ASSERT_NE(label, nullptr);
    clickThroughTheWindowSystem(window, QPointF(300, 400));
    EXPECT_EQ(label->textArea()->contents()->string(), QStringLiteral("Hi"));

    QStringList names;
    while (window.undo()->canUndo() && names.size() < 10) {
        names.append(window.undo()->undoActionName());
        window.undo()->undo();
        TrackingWindow::endOfEvent();
    }
    EXPECT_FALSE(names.contains(QString())) << names.join(u'|').toStdString();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last(), MorvaneUndoActionName(QStringLiteral("Label"))) << names.join(u'|').toStdString();
    EXPECT_EQ(window.archive(), before);
}
