// In-place text editing on the canvas: the editor opened over a shape's text by a double click,
// typed into with scripted keys, left by Return, Enter, Tab, Escape or a click elsewhere under the
// newline and tab preferences, its edit one undo step, kept for reuse, placed on device pixels,
// fed by an input method, and what it looks like.
#include "CanvasViewTestSupport.h"

#include "canvas/GraphTextView.h"
#include "canvas/KMLayoutManager.h"
#include "shell/KMPreferences.h"
#include "tools/KMFontManager.h"

#include "graphics/Group.h"
#include "text/TextArea.h"
#include "text/TextTag.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"
#include "AppKit/SpellChecker.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFDelayedEvent.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// Sets a preference for one test and takes it away after.
class Preference {
public:
    // The value goes into the shared standard defaults, so code that looks the key up sees it for
    // as long as this object lives. The destructor removes the key and does not put back a value
    // it may have held before.
    Preference(const QString& key, bool value) : m_key(key) { UserDefaults::standardUserDefaults().setObject(value, key); }
    ~Preference() { UserDefaults::standardUserDefaults().removeObject(m_key); }
    // A copy would remove the preference in its own destructor while the original was still meant
    // to hold it.
    Preference(const Preference&) = delete;
    Preference& operator=(const Preference&) = delete;

private:
    QString m_key;
};

// A shape without a text area and one with empty text both give an empty string, so a comparison
// with QString() does not tell them apart.
QString textOf(ShapedGraphic* shape)
{
    return shape->textArea() ? shape->textArea()->contents()->string() : QString();
}

// Set up without an undo step, as a loaded document's text is.
void setText(ShapedGraphic* shape, const QString& text)
{
    // The undo manager may be null, so both halves of the disable and enable pair are guarded.
    // Without the pair, setContents could leave a step of its own, and a test that undoes once
    // could no longer count on reaching the edit it made.
    UndoManager* undo = shape->undoManager();
    if (undo)
        undo->disableUndoRegistration();
    shape->textArea()->setContents(text);
    if (undo)
        undo->enableUndoRegistration();
}

// Null when no editor is open or the open one is of another class. Tests fetch the editor again
// after a key that moves editing on, since the next text may have a different one.
GraphTextView* editorOf(const ViewFixture& f)
{
    return dynamic_cast<GraphTextView*>(f.view->editorView());
}

// Calls keyDown directly, so the key arrives whether or not the widget has focus. The assertion
// returns only from this helper: with a null editor the failure is recorded and the calling test
// runs on.
void key(GraphTextView* editor, char16_t character, ModifierFlags flags = {})
{
    ASSERT_NE(editor, nullptr);
    editor->keyDown(Event::key(EventType::KeyDown, character, flags));
}

// Sends one key press per UTF-16 unit, so "abc" is three separate key events. Tests that expect a
// single undo step or a count of notices rely on that.
void type(GraphTextView* editor, const QString& text)
{
    for (QChar c : text)
        key(editor, c.unicode());
}

// A double click on the shape's centre, as the selection tool hands it on.
void doubleClick(ViewFixture& f, Graphic* shape)
{
    // Calls the graphic itself with a point in canvas coordinates, passing over the view's own
    // mouse handling. A graphic inside a group is therefore reached directly too.
    shape->doubleClick(shape->bounds().center(), f.view);
}

} // namespace

TEST(GraphTextViewTest, DoubleClickTypeAndReturnStoreTheTextAsOneUndoStep)
{
    ViewFixture f;
    ShapedGraphic* shape = f.add(rectangle(QRectF(50, 50, 120, 60)));
    UndoManager* undo = f.document->undoManager();
    doubleClick(f, shape);
    GraphTextView* editor = editorOf(f);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(f.view->editingGraphic(), shape);
    EXPECT_EQ(f.view->editingTextArea(), shape->textArea());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(f.selection()->selectedGraphics(), QList<Graphic*>{shape});

    type(editor, QStringLiteral("Hello"));
    EXPECT_EQ(textOf(shape), QStringLiteral("Hello")); // the storage itself is edited
    key(editor, EventKeys::Return);

    EXPECT_EQ(f.view->editingGraphic(), nullptr);
    EXPECT_EQ(f.view->editorView(), nullptr);
    // The editor may still be read here because ending the edit only hides it; it is freed later
    // by a delayed removal.
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(textOf(shape), QStringLiteral("Hello"));
    EXPECT_EQ(f.selection()->selectedGraphics(), QList<Graphic*>{shape});
    EXPECT_EQ(undo->undoActionName(), TextArea::typingUndoActionName());

    // One undo has to take away all five letters, though each came as its own key press.
    undo->undo();
    EXPECT_EQ(textOf(shape), QString());
    undo->redo();
    EXPECT_EQ(textOf(shape), QStringLiteral("Hello"));
}

// Each case opens a fresh shape, types "ab" and then presses the key in question. Editing ends
// when an odd number of these hold: the key is Return, the preference is on, Option is down. With
// the preference on, Option-Return meets all three and ends; plain Return meets two and inserts a
// newline.
TEST(GraphTextViewTest, ReturnAndEnterFollowTheNewlinePreference)
{
    struct Case {
        bool returnInsertsNewline;
        char16_t key;
        ModifierFlags flags;
        bool ends;
    };
    const Case cases[] = {
        {false, EventKeys::Return, {}, true},
        {false, EventKeys::Enter, {}, false},
        {false, EventKeys::Return, ModifierFlag::Option, false},
        {true, EventKeys::Return, {}, false},
        {true, EventKeys::Enter, {}, true},
        {true, EventKeys::Return, ModifierFlag::Option, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pref " << c.returnInsertsNewline << " key " << int(c.key) << " option "
                                        << c.flags.testFlag(ModifierFlag::Option));
        // Declared before the fixture, so it is destroyed after it and the preference holds for
        // the fixture's whole life.
        const Preference preference(ReturnInsertsNewlineKey, c.returnInsertsNewline);
        ViewFixture f;
        ShapedGraphic* shape = f.add(rectangle(QRectF(50, 50, 120, 60)));
        doubleClick(f, shape);
        GraphTextView* editor = editorOf(f);
        type(editor, QStringLiteral("ab"));
        key(editor, c.key, c.flags);
        EXPECT_EQ(f.view->editingGraphic() == nullptr, c.ends);
        EXPECT_EQ(textOf(shape), c.ends ? QStringLiteral("ab") : QStringLiteral("ab\n"));
        // Closes the editor in the cases where the key only added a newline. In the others editing
        // is over already, and the call has to cope with that.
        f.view->endEditing();
    }
}

TEST(GraphTextViewTest, TabMovesThroughTheTextsInReadingOrderAndWraps)
{
    // The shapes are added in an order that is not the reading order, so a Tab that followed
    // insertion order would fail. Reading order takes the upper row first, x 20 before x 200, then
    // the shape at y 200.
    ViewFixture f;
    ShapedGraphic* lower = f.add(rectangle(QRectF(50, 200, 80, 40)));
    ShapedGraphic* upperRight = f.add(rectangle(QRectF(200, 20, 80, 40)));
    ShapedGraphic* upperLeft = f.add(rectangle(QRectF(20, 20, 80, 40)));
    const QList<ShapedGraphic*> order{upperLeft, upperRight, lower};

    doubleClick(f, upperLeft);
    // The remainder makes the expected position wrap: step 1 gives upperRight, step 2 lower, and
    // step 3 is 3 % 3 = 0, upperLeft again.
    for (int step = 1; step <= 3; ++step) {
        key(editorOf(f), EventKeys::Tab);
        EXPECT_EQ(f.view->editingGraphic(), order.at(step % 3)) << "tab " << step;
    }
    key(editorOf(f), EventKeys::BackTab);
    EXPECT_EQ(f.view->editingGraphic(), lower); // back from the first to the last
    f.view->endEditing();

    // With no current text: the first, or the last.
    f.view->selectNextText(nullptr);
    EXPECT_EQ(f.view->editingGraphic(), upperLeft);
    f.view->endEditing();
    f.view->selectPreviousText(nullptr);
    EXPECT_EQ(f.view->editingGraphic(), lower);
    f.view->endEditing();
}

TEST(GraphTextViewTest, TabInsertsATabWhereThePreferenceOrOptionSaysSo)
{
    for (const bool tabInsertsTab : {false, true}) {
        for (const bool option : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pref " << tabInsertsTab << " option " << option);
            const Preference preference(TabInsertsTabKey, tabInsertsTab);
            ViewFixture f;
            ShapedGraphic* a = f.add(rectangle(QRectF(20, 20, 80, 40)));
            ShapedGraphic* b = f.add(rectangle(QRectF(200, 20, 80, 40)));
            doubleClick(f, a);
            key(editorOf(f), EventKeys::Tab, option ? ModifierFlags(ModifierFlag::Option) : ModifierFlags());
            // Option reverses the preference. With it off, Option-Tab inserts a tab; with it on,
            // Option-Tab moves to the next text. Equal values therefore mean moving on, which must
            // leave the first shape's text empty.
            const bool inserts = tabInsertsTab != option;
            EXPECT_EQ(textOf(a), inserts ? QStringLiteral("\t") : QString());
            EXPECT_EQ(f.view->editingGraphic(), inserts ? a : b);
            f.view->endEditing();
        }
    }
}

TEST(GraphTextViewTest, EscapeKeepsTheTextAndSelectsTheOutermostGroupReturnOpensIt)
{
    // The same edit is ended in two ways, because both keep the text but leave different
    // selections behind.
    for (const char16_t ending : {EventKeys::Escape, EventKeys::Return}) {
        ViewFixture f;
        ShapedGraphic* a = f.add(rectangle(QRectF(20, 20, 80, 40)));
        ShapedGraphic* b = f.add(rectangle(QRectF(200, 20, 80, 40)));
        const Ref<Group> group = Group::groupGraphics({a, b});
        ASSERT_TRUE(group);
        doubleClick(f, a);
        EXPECT_EQ(f.selection()->selectedGraphics(), QList<Graphic*>{group.get()}); // editing selects the group
        type(editorOf(f), QStringLiteral("Hi"));
        key(editorOf(f), ending);
        EXPECT_EQ(f.view->editingGraphic(), nullptr);
        EXPECT_EQ(textOf(a), QStringLiteral("Hi"));
        if (ending == EventKeys::Escape) {
            EXPECT_EQ(f.selection()->selectedGraphics(), QList<Graphic*>{group.get()});
        } else {
            // Return goes one level down: the edited shape itself is selected, and its group is
            // left open around it. Escape above keeps the whole group selected.
            EXPECT_EQ(f.selection()->selectedGraphics(), QList<Graphic*>{a});
            EXPECT_EQ(f.view->innermostOpenGroup(), group.get());
        }
    }
}

TEST(GraphTextViewTest, AClickOutsideTheEditorEndsEditingAndADoubleClickInsideSelectsAWord)
{
    ViewFixture f;
    ShapedGraphic* shape = f.add(rectangle(QRectF(50, 50, 160, 60)));
    doubleClick(f, shape);
    type(editorOf(f), QStringLiteral("one two"));
    GraphTextView* editor = editorOf(f);
    // A double click on the editor's start selects the first word.
    const QPointF inside = f.view->convertToWidget(editor->frame().topLeft() + QPointF(2, 4));
    // The last argument is the click count. This goes through the view's mouseDown, unlike the
    // doubleClick helper, so it also checks that the view passes a click over the editor on to it
    // and does not end the edit.
    f.view->mouseDown(Event::mouse(EventType::LeftMouseDown, inside, {}, 2));
    EXPECT_EQ(f.view->editingGraphic(), shape);
    // Location 0 and length 3 are the word "one", without the space after it.
    EXPECT_EQ(editor->selectedRange(), (NSRange{0, 3}));

    // The point (400, 400) is well clear of the shape, which reaches only to (210, 110).
    f.view->mouseDown(Event::mouse(EventType::LeftMouseDown, f.view->convertToWidget(QPointF(400, 400))));
    EXPECT_EQ(f.view->editingGraphic(), nullptr);
    EXPECT_EQ(textOf(shape), QStringLiteral("one two"));
}

TEST(GraphTextViewTest, SelectionZoomAndLayerChangesEndEditing)
{
    enum Change { OtherSelected, Zoomed, LayerLocked, ViewHidden };
    // Every change gets its own fixture, so one that ends editing cannot hide another that fails
    // to. The typed "x" must survive each of them: these changes commit the edit, they do not
    // cancel it.
    for (Change change : {OtherSelected, Zoomed, LayerLocked, ViewHidden}) {
        ViewFixture f;
        ShapedGraphic* shape = f.add(rectangle(QRectF(50, 50, 120, 60)));
        ShapedGraphic* other = f.add(rectangle(QRectF(250, 50, 120, 60)));
        doubleClick(f, shape);
        type(editorOf(f), QStringLiteral("x"));
        switch (change) {
        case OtherSelected: f.selection()->clearAndSelectGraphic(other); break;
        case Zoomed: f.view->setPixelsPerPoint(2.0); break;
        case LayerLocked: shape->layer()->setIsLocked(true); break;
        // Hides the scroll container and not the canvas view itself, so the edit has to end when
        // the view disappears along with its parent.
        case ViewHidden: f.scroll->hide(); break;
        }
        EXPECT_EQ(f.view->editingGraphic(), nullptr) << int(change);
        EXPECT_EQ(textOf(shape), QStringLiteral("x")) << int(change);
    }
}

TEST(GraphTextViewTest, TheEditorIsReusedWithinItsLifetimeAndFreedAfter)
{
    ViewFixture f;
    ShapedGraphic* shape = f.add(rectangle(QRectF(50, 50, 120, 60)));
    doubleClick(f, shape);
    // A QPointer turns null when its object is destroyed, so the test can see the editor being
    // freed without touching dead memory.
    const QPointer<GraphTextView> first = editorOf(f);
    f.view->endEditing();
    TextArea* text = shape->textArea();
    ASSERT_NE(text->removeOldEditor(), nullptr);
    // Ending the edit schedules the editor's removal. Until that call runs, the text area holds on
    // to the hidden editor.
    EXPECT_TRUE(text->removeOldEditor()->isPending());
    EXPECT_EQ(text->removeOldEditor()->delay(), TextArea::kOldEditorLifetime);

    doubleClick(f, shape); // again before the removal ran
    // Reopening within the lifetime gives back the same object, not a new one.
    EXPECT_EQ(editorOf(f), first.data());
    f.view->endEditing();

    // Runs the pending removal at once, so the test need not wait out the real delay. It depends
    // on the endEditing just above having scheduled it again.
    text->removeOldEditor()->invokeIfPending(); // the lifetime is over
    EXPECT_TRUE(first.isNull());
    doubleClick(f, shape);
    EXPECT_NE(editorOf(f), nullptr);
    f.view->endEditing();
}

TEST(GraphTextViewTest, TheEditorLiesOnDevicePixels)
{
    // Placing moves the origin to the nearest pixel; resizing floors it and grows the size.
    EXPECT_DOUBLE_EQ(TextArea::alignToNearestPixel(10.3, 0, 0.5), 10.5);
    // The arguments are the value, the grid's origin and the pixel size. Here 10.2 / 0.5 = 20.4
    // rounds to 20 pixels, which is 10.0. With the origin at 0.1, on the next line, (10.2 - 0.1) /
    // 0.5 = 20.2 also rounds to 20, and adding the origin back gives 10.1.
    EXPECT_DOUBLE_EQ(TextArea::alignToNearestPixel(10.2, 0, 0.5), 10.0);
    EXPECT_DOUBLE_EQ(TextArea::alignToNearestPixel(10.2, 0.1, 0.5), 10.1);
    const QRectF grown = TextArea::alignGrowingToPixels(QRectF(10.3, 7.0, 50.2, 20.0), 0.5);
    EXPECT_DOUBLE_EQ(grown.x(), 10.0);
    EXPECT_DOUBLE_EQ(grown.y(), 7.0);
    // The origin moved left from 10.3 to 10.0, so the width must grow for the right edge to stay
    // covered: 10.3 + 50.2 = 60.5, the same as 10.0 + 50.5.
    EXPECT_DOUBLE_EQ(grown.width(), 50.5);
    // A size already on the grid still gains one pixel: 20.0 becomes 20.5.
    EXPECT_DOUBLE_EQ(grown.height(), 20.5);

    ViewFixture f;
    // Two pixels per point make a device pixel 0.5 points wide, which is the divisor in the checks
    // below. The shape's origin of (50.3, 50.1) is off that grid on purpose.
    f.view->setPixelsPerPoint(2.0);
    ShapedGraphic* shape = f.add(rectangle(QRectF(50.3, 50.1, 120, 60)));
    doubleClick(f, shape);
    const QRectF frame = editorOf(f)->frame();
    // The pixel grid is counted from the corner of the visible rectangle, not from the canvas
    // origin. The check has almost no tolerance: an offset a hair under a multiple of 0.5 leaves a
    // remainder near 0.5 and fails.
    EXPECT_DOUBLE_EQ(std::fmod(frame.x() - f.view->visibleRect().x(), 0.5), 0.0);
    EXPECT_DOUBLE_EQ(std::fmod(frame.y() - f.view->visibleRect().y(), 0.5), 0.0);
    f.view->endEditing();
}

TEST(GraphTextViewTest, EveryKeyPostsOneChangeNotice)
{
    ViewFixture f;
    ShapedGraphic* shape = f.add(rectangle(QRectF(50, 50, 120, 60)));
    doubleClick(f, shape);
    int posted = 0;
    // The counter's address serves as the observer's identity, and notices are limited to this
    // shape's text area. The callback holds the counter by reference, so it must be removed before
    // the counter goes out of scope.
    NotificationCenter::defaultCenter().addObserver(&posted, TextAreaTextDidChangeNotification, shape->textArea(),
                                                    [&](const Notification&) { ++posted; });
    type(editorOf(f), QStringLiteral("abc"));
    key(editorOf(f), EventKeys::Delete);
    NotificationCenter::defaultCenter().removeObserver(&posted);
    // Three letters and one Delete make four notices. Delete takes the character before the
    // insertion point, so "abc" becomes "ab".
    EXPECT_EQ(posted, 4);
    EXPECT_EQ(textOf(shape), QStringLiteral("ab"));
    f.view->endEditing();
}

TEST(GraphTextViewTest, InputMethodTextLandsOnceWhenCommitted)
{
    ViewFixture f;
    ShapedGraphic* shape = f.add(rectangle(QRectF(50, 50, 120, 60)));
    doubleClick(f, shape);
    GraphTextView* editor = editorOf(f);
    type(editor, QStringLiteral("a"));
    // The first argument is the preedit string, text still being composed. It stands in the
    // storage as marked text, hence "ani", although nothing has been committed.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(editor, &composing);
    EXPECT_TRUE(editor->hasMarkedText());
    EXPECT_EQ(textOf(shape), QStringLiteral("ani"));
    // This event has an empty preedit string, which closes the composition. The committed
    // character replaces the marked "ni" and is not added after it, so "ani" becomes "a你".
    QInputMethodEvent committing;
    committing.setCommitString(QString::fromUtf8("你"));
    QCoreApplication::sendEvent(editor, &committing);
    EXPECT_FALSE(editor->hasMarkedText());
    EXPECT_EQ(textOf(shape), QString::fromUtf8("a你"));
    editor->undo(); // the committed text is one step; the composition none
    // The typed "a" stays, so the committed text is not merged into the typing run before it.
    EXPECT_EQ(textOf(shape), QStringLiteral("a"));
    f.view->endEditing();
}

TEST(GraphTextViewTest, ArrowsSelectionCopyPasteAndUndoInsideTheText)
{
    ViewFixture f;
    ShapedGraphic* shape = f.add(rectangle(QRectF(50, 50, 200, 60)));
    doubleClick(f, shape);
    GraphTextView* editor = editorOf(f);
    type(editor, QStringLiteral("Hello"));
    key(editor, EventKeys::LeftArrow, ModifierFlag::Shift);
    key(editor, EventKeys::LeftArrow, ModifierFlag::Shift);
    // The insertion point was at 5 after "Hello"; two steps left with Shift give location 3 and
    // length 2, the letters "lo".
    EXPECT_EQ(editor->selectedRange(), (NSRange{3, 2}));
    key(editor, u'c', ModifierFlag::Command);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("lo"));
    // A plain arrow over a selection collapses it to that side, here to 5. The paste then lands at
    // the end and does not replace the selected "lo".
    key(editor, EventKeys::RightArrow);
    EXPECT_EQ(editor->selectedRange(), (NSRange{5, 0}));
    key(editor, u'v', ModifierFlag::Command);
    EXPECT_EQ(textOf(shape), QStringLiteral("Hellolo"));
    // The first undo takes back only the paste, so a paste has to close the typing run before it.
    key(editor, u'z', ModifierFlag::Command);
    EXPECT_EQ(textOf(shape), QStringLiteral("Hello"));
    key(editor, u'z', ModifierFlag::Command);
    EXPECT_EQ(textOf(shape), QString()); // the typing run is one step
    key(editor, u'z', ModifierFlag::Command | ModifierFlag::Shift);
    EXPECT_EQ(textOf(shape), QStringLiteral("Hello"));
    key(editor, u'a', ModifierFlag::Command);
    EXPECT_EQ(editor->selectedRange(), (NSRange{0, 5}));
    f.view->endEditing();
}

TEST(GraphTextViewTest, AnEmptiedFreeTextDeletesItselfAndAPlaceholderEmptiesOnFirstEdit)
{
    for (const bool typeSomething : {false, true}) {
        ViewFixture f;
        // This reference keeps the shape alive after it has deleted itself from the canvas, so the
        // raw pointer can still be asked for its layer below.
        Ref<ShapedGraphic> made = rectangle(QRectF(50, 50, 40, 20));
        made->setAutosizing(SolidGraphic::AutosizingFitOneLine);
        ShapedGraphic* text = f.add(made);
        setText(text, QStringLiteral("A"));
        // Marks the "A" as placeholder text. That makes the start of editing empty it, where
        // existing text would otherwise stay.
        text->textArea()->setItsMyFirstTimeEditing();
        // There is no mouse event behind this edit, so a null event must be accepted.
        text->textArea()->startEditingWithEvent(nullptr, f.view);
        EXPECT_EQ(textOf(text), QString()); // the placeholder goes, its font stays for typing
        if (typeSomething)
            type(editorOf(f), QStringLiteral("Start"));
        f.view->endEditing();
        // A shape taken off the canvas has no layer. Left empty, the text must be gone; with
        // "Start" typed into it, it must remain.
        EXPECT_EQ(text->layer() != nullptr, typeSomething);
        if (typeSomething) {
            EXPECT_EQ(textOf(text), QStringLiteral("Start"));
            EXPECT_FALSE(text->textArea()->itsMyFirstTimeEditing());
        }
    }
}

TEST(GraphTextViewTest, CanvasNewlineEditsTheFirstSelectedSolidGraphicWithItsTextSelected)
{
    ViewFixture f;
    ShapedGraphic* shape = f.add(rectangle(QRectF(50, 50, 120, 60)));
    setText(shape, QStringLiteral("Old text"));
    f.selection()->selectGraphic(shape);
    f.view->insertNewline();
    ASSERT_EQ(f.view->editingGraphic(), shape);
    // All eight characters of "Old text" are selected, so the first typed letter replaces them.
    EXPECT_EQ(editorOf(f)->selectedRange(), (NSRange{0, 8}));
    type(editorOf(f), QStringLiteral("New"));
    f.view->endEditing();
    EXPECT_EQ(textOf(shape), QStringLiteral("New"));
    // Replacing the old text and typing the new is one step. The initial text was set with undo
    // registration off, so this undo can only concern the edit.
    f.document->undoManager()->undo();
    EXPECT_EQ(textOf(shape), QStringLiteral("Old text"));
}

TEST(GraphTextViewTest, ALineFragmentThatCannotBeLaidOutIsEmpty)
{
    // Overrides the base lookup so that it always raises. The public method has to catch this and
    // return its failure rectangle; an exception that got out would fail the test.
    class Failing : public KMLayoutManager {
    protected:
        QRectF baseLineFragmentRect(qsizetype, NSRange*) override
        {
            KBRaise(NSRangeException, QStringLiteral("no such glyph"));
        }
    };
    Failing manager;
    EXPECT_EQ(manager.lineFragmentRectForGlyphAtIndex(3), KMLayoutManager::kFailedLineFragment);
}

TEST(GraphTextViewTest, EditedTextSurvivesSavingAndReopening)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Edited.morvane")));
    {
        // The inner scope destroys the edited document and its view before the file is read, so
        // the text found afterwards can only come from disk.
        ViewFixture f;
        ShapedGraphic* shape = f.add(rectangle(QRectF(50, 50, 120, 60)));
        doubleClick(f, shape);
        type(editorOf(f), QStringLiteral("Start"));
        // A click on empty canvas ends the edit first, so the document is written with no editor
        // open.
        f.view->mouseDown(Event::mouse(EventType::LeftMouseDown, f.view->convertToWidget(QPointF(400, 400))));
        KMError error;
        ASSERT_TRUE(f.document->writeToURL(url, GraphDocument::FormatTypeName, &error));
    }
    const Ref<GraphDocument> reopened = makeRef<GraphDocument>();
    KMError error;
    ASSERT_TRUE(reopened->readFromURL(url, GraphDocument::FormatTypeName, &error));
    const QList<Ref<Graphic>> graphics = reopened->models().first()->graphics();
    // Only the rectangle is stored; opening and closing an editor must not leave a graphic of its
    // own in the document.
    ASSERT_EQ(graphics.size(), 1);
    auto* shape = dynamic_cast<ShapedGraphic*>(graphics.first().get());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(textOf(shape), QStringLiteral("Start"));
}

TEST(GraphTextViewTest, PictureOfAShapeBeingEdited)
{
    ViewFixture f(QSize(300, 200));
    ShapedGraphic* shape = f.add(rectangle(QRectF(40, 40, 160, 80)));
    doubleClick(f, shape);
    GraphTextView* editor = editorOf(f);
    type(editor, QStringLiteral("Hello world"));
    // Selects the last two letters, so the picture has a highlight for the pixel count below to
    // find.
    key(editor, EventKeys::LeftArrow, ModifierFlag::Shift);
    key(editor, EventKeys::LeftArrow, ModifierFlag::Shift);
    const QImage picture = f.picture(QRectF(0, 0, 260, 160));
    // Saves the picture for a person to look at when the variable names a folder. The checks below
    // do not depend on it.
    if (const QByteArray out = qgetenv("MORVANE_TEST_PICTURES"); !out.isEmpty())
        picture.save(QString::fromLocal8Bit(out) + QStringLiteral("/editing.png"));
    // The frame: one pixel in the knob colour along the editor's left edge.
    const QRect widget = editor->geometry();
    const QColor knob = Color::knobColor().toQColor();
    const QColor edge = picture.pixelColor(widget.left(), widget.center().y());
    // The three channel differences are summed and may reach 59, so the edge may be slightly
    // blended and still pass.
    EXPECT_LT(std::abs(edge.red() - knob.red()) + std::abs(edge.green() - knob.green()) + std::abs(edge.blue() - knob.blue()), 60);
    // Some dark glyph pixels inside it, and the selection's highlight.
    int dark = 0;
    int highlighted = 0;
    // The highlight colour depends on whether the editor counts as active, which varies with the
    // platform the test runs on. Both palette colours are therefore accepted.
    const QColor highlight = editor->palette().color(QPalette::Inactive, QPalette::Highlight);
    const QColor activeHighlight = editor->palette().color(QPalette::Active, QPalette::Highlight);
    // Starts one pixel in and stops before the last row and column, since QRect's bottom and right
    // are themselves the last pixels inside. The frame's own pixels are thus not counted as glyphs
    // or highlight.
    for (int y = widget.top() + 1; y < widget.bottom(); ++y)
        for (int x = widget.left() + 1; x < widget.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            dark += c.lightness() < 80;
            highlighted += c == highlight || c == activeHighlight;
        }
    EXPECT_GT(dark, 20);
    EXPECT_GT(highlighted, 10);
    f.view->endEditing();
}

TEST(GraphTextViewTest, TheFontPanelHearsTheSelectionsFontMixedOnlyForARangeOfFonts)
{
    ViewFixture f;
    ShapedGraphic* shape = f.add(rectangle(QRectF(50, 50, 160, 60)));
    // Characters 0 to 2 are in Helvetica at 12 points and 3 to 5 in Times-Roman at 18, so the font
    // changes between "c" and "d".
    AttributedString text(QStringLiteral("abcdef"), {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica"), 12))}});
    text.addAttribute(NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Times-Roman"), 18)), {3, 3});
    shape->textArea()->setContents(text);
    doubleClick(f, shape);
    GraphTextView* editor = editorOf(f);
    ASSERT_NE(editor, nullptr);
    KMFontManager& fonts = KMFontManager::sharedFontManager();
    const struct {
        NSRange selection;
        const char* font;
        bool multiple;
    } cases[] = {
        {{0, 6}, "Helvetica", true},   // spans both fonts: the first, mixed
        {{0, 3}, "Helvetica", false},  // within one font
        {{4, 2}, "Times-Roman", false},
        {{5, 0}, "Times-Roman", false}, // an insertion point types like the character before it
        {{2, 0}, "Helvetica", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selection.location << "+" << c.selection.length);
        // Moving the selection is enough to update the shared font manager; no key or menu command
        // follows. For {5, 0} the character before is the "e" at index 4, in Times-Roman; for {2,
        // 0} it is "b", in Helvetica.
        editor->setSelectedRange(c.selection);
        EXPECT_EQ(fonts.selectedFont().fontName(), QString::fromLatin1(c.font));
        EXPECT_EQ(fonts.isMultiple(), c.multiple);
        EXPECT_FALSE(fonts.isAlignmentMultiple());
    }
    // Range {2, 5} ends at 7. {3, 4} ends there too and is included; {3, 5} ends at 8 and is not.
    // A location of NSNotFound includes nothing.
    EXPECT_TRUE(GraphTextView::rangeIncludesRange({2, 5}, {3, 4}));
    EXPECT_FALSE(GraphTextView::rangeIncludesRange({2, 5}, {3, 5}));
    EXPECT_FALSE(GraphTextView::rangeIncludesRange({NSNotFound, 5}, {3, 1}));
    f.view->endEditing();
}

TEST(GraphTextViewTest, ARotatedShapeIsEditedInPlaceAtItsRotation)
{
    ViewFixture f(QSize(400, 400));
    ShapedGraphic* shape = f.add(rectangle(QRectF(100, 100, 160, 60)));
    setText(shape, QStringLiteral("abcdefgh"));
    shape->setRotation(90);
    doubleClick(f, shape);
    GraphTextView* editor = editorOf(f);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->frameRotation(), shape->totalTextRotation());
    // The widget covers the turned frame: taller than wide for a wide text turned upright.
    const QRectF shown = editor->displayedFrame();
    EXPECT_GT(shown.height(), shown.width());
    // toAlignedRect rounds outwards to whole pixels, so the widget covers the turned frame
    // completely.
    EXPECT_EQ(editor->geometry(), f.view->convertRectToWidget(shown).toAlignedRect());

    // A click where the canvas draws the gap after "abcd" lands there, in either entry.
    QTransform turn;
    // QTransform applies the latest call first: a point is moved so that the shape's centre is the
    // origin, turned, and moved back. Changing the order of these three calls would turn it about
    // another point.
    turn.translate(shape->bounds().center().x(), shape->bounds().center().y());
    turn.rotate(shape->totalTextRotation());
    turn.translate(-shape->bounds().center().x(), -shape->bounds().center().y());
    editor->setSelectedRange({4, 0});
    // The caret's rectangle is relative to the editor, so the frame's origin is added to give a
    // canvas point as if the text were not turned. The transform then takes it to where it is
    // drawn.
    const QPointF caret = editor->insertionPointRect().center() + editor->frame().topLeft();
    const QPointF onCanvas = turn.map(caret);
    // Moves the selection away from 4, so the check after the click cannot pass on the value set
    // earlier.
    editor->setSelectedRange({0, 0});
    EXPECT_EQ(editor->characterIndexForSuperviewPoint(onCanvas), 4);
    // The second entry takes a point in the parent widget's coordinates, while the lookup above
    // takes one on the canvas. Both must undo the rotation and arrive at index 4.
    editor->mouseDownAt(editor->parentWidgetPointForSuperviewPoint(onCanvas), 1, false);
    EXPECT_EQ(editor->selectedRange(), (NSRange{4, 0}));
    type(editor, QStringLiteral("X"));
    EXPECT_EQ(textOf(shape), QStringLiteral("abcdXefgh"));
    key(editor, EventKeys::Return);
    EXPECT_EQ(textOf(shape), QStringLiteral("abcdXefgh"));
}

TEST(GraphTextViewTest, MisspelledWordsAreUnderlinedOnceTypedAndCheckSpellingSelectsThem)
{
    if (!SpellChecker::sharedSpellChecker().isAvailable())
        GTEST_SKIP() << "no dictionary installed";
    ViewFixture f;
    ShapedGraphic* shape = f.add(rectangle(QRectF(40, 40, 200, 80)));
    doubleClick(f, shape);
    GraphTextView* editor = editorOf(f);
    ASSERT_NE(editor, nullptr);
    editor->setContinuousSpellCheckingEnabled(true);
    // Focus may be refused, for instance when the window is not active. The check on the
    // unfinished word is therefore made only if the editor really has it.
    editor->setFocus();
    const auto marked = [&] {
        QStringList words;
        for (const NSRange& r : editor->misspelledWordRangesBetween(-1000, 1000))
            words.append(textOf(shape).mid(r.location, r.length));
        return words;
    };
    type(editor, QStringLiteral("teh cat sat on teh"));
    if (editor->hasFocus()) {
        EXPECT_EQ(marked(), QStringList{QStringLiteral("teh")}) << "the word being typed waits";
    }
    // The space finishes the second "teh", so both are now marked whether or not the editor has
    // focus.
    type(editor, QStringLiteral(" "));
    EXPECT_EQ(marked(), (QStringList{QStringLiteral("teh"), QStringLiteral("teh")}));
    // The search starts from the insertion point inside "cat", so it passes over the "teh" at 0
    // and selects the one at 15, after the 15 characters of "teh cat sat on ".
    editor->setSelectedRange({5, 0});
    ASSERT_TRUE(editor->respondsToAction(QStringLiteral("checkSpelling:")));
    editor->performAction(QStringLiteral("checkSpelling:"), nullptr);
    EXPECT_EQ(editor->selectedRange(), (NSRange{15, 3}));
    editor->setContinuousSpellCheckingEnabled(false);
    EXPECT_TRUE(marked().isEmpty());
    f.view->endEditing();
}

TEST(GraphTextViewTest, TheInsertMenuReachesTheEditorThroughTheResponderChain)
{
    ViewFixture f;
    ShapedGraphic* shape = f.add(rectangle(QRectF(40, 40, 200, 80)));
    doubleClick(f, shape);
    GraphTextView* editor = editorOf(f);
    ASSERT_NE(editor, nullptr);
    TextTag* page = nullptr;
    // Takes the first tag that fits the shape and has a non-zero order, so the test does not
    // depend on a particular tag name.
    for (const Ref<TextTag>& tag : TextTag::allTextTags())
        if (tag->appliesToGraphic(shape) && tag->tagOrder() != 0) {
            page = tag.get();
            break;
        }
    ASSERT_NE(page, nullptr);
    QAction action;
    MenuItem item(&action);
    item.setAction(QStringLiteral("insertTextTag:"));
    item.setRepresentedObject(page->tagString());
    // The search starts at the responder nearest the editor, and the editor must be the one to
    // answer, not something further along the chain.
    EXPECT_EQ(ResponderChain::targetForActionFrom(item.action(), Responder::nearestResponder(editor)), editor);
    EXPECT_TRUE(editor->validateMenuItem(item));
    // Only the QAction is handed over, so the tag string set through the menu item has to be
    // readable from the action it wraps.
    ASSERT_TRUE(editor->performAction(item.action(), &action));
    // Only the %1 in the middle is replaced; the other percent signs stay. A tag string of "X"
    // would give "<%X%>".
    EXPECT_EQ(textOf(shape), QStringLiteral("<%%1%>").arg(page->tagString()));
    item.setRepresentedObject(QStringLiteral("No Such Variable"));
    // An unknown tag is refused twice, when the item is validated and again when the action is
    // performed, so a caller that skips validation gets false as well.
    EXPECT_FALSE(editor->validateMenuItem(item));
    EXPECT_FALSE(editor->performAction(item.action(), &action));
    f.view->endEditing();
}
