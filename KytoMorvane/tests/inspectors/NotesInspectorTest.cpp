// The notes pane on a few shapes: shared and mixed notes, one undo step per notes edit that gives
// every graphic back its own notes; user data gathered into common (bold) and other keys with
// the mixed placeholder, new keys numbered past the ones in use, renames that collide, refreshes
// that leave a cell edit alone, locked graphics left untouched; the table's delete square and
// ghost row driven by scripted pointer events; and notes and data through save and reopen.
#include "PaneFixture.h"

#include "inspectors/KMNotesTable.h"
#include "inspectors/KMNotesTextView.h"
#include "inspectors/NotesInspector.h"

#include "window/MorvaneWindowController.h"

#include "AppKit/ScriptedEventSource.h"
#include "AppKit/TextStorage.h"
#include "AppKit/Workspace.h"
#include "Foundation/NotificationCenter.h"

#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>

namespace {

// Checks the notes pane by changing shapes, or acting on the pane as a user would, and comparing
// what the pane shows with what the shapes hold. The base fixture puts the shapes on one canvas,
// shows the pane and inspects them all; this one adds short ways to reach the table's cells and
// the notes text. A change reaches the pane's display and closes its undo group in settle(), so
// tests settle between acting and reading. An undo check needs an empty undo stack and an archive
// taken just before the edit, because expectOneStep undoes once and then expects nothing left to
// undo.
struct Fixture : PaneFixture<NotesInspector> {
    explicit Fixture(int count = 2) : PaneFixture<NotesInspector>(count, QStringLiteral("test.Notes")) {}
    NotesInspector& p() { return *pane; }
    Graphic* shape(int i) const { return shapes[i].get(); }
    KMNotesTable* table() { return pane->metaTable(); }
    QString cell(int row, int column) { return table()->model()->index(row, column).data().toString(); }
    bool bold(int row) { return table()->model()->index(row, 0).data(Qt::FontRole).value<QFont>().bold(); }
    QString notesShown() { return pane->notesView()->textStorage()->string(); }
    void setData(int i, const QVariantMap& data)
    {
        shape(i)->setUserData(data);
        // Settle before clearing: the undo group of the change has to close first, so that the
        // clearing removes it and preparation never counts as a step in a later undo check.
        settle();
        undo()->removeAllActions();
    }
    // The pointer moved over the table's viewport point, as the inspector window announces it.
    void hover(QPoint viewportPoint)
    {
        Event moved = Event::mouse(EventType::MouseMoved, viewportPoint);
        // The event is made with a viewport point, so its window position is mapped separately.
        // The notification carries a pointer to this local event, which is valid only until
        // hover() returns.
        moved.locationInWindow = table()->viewport()->mapTo(table()->window(), viewportPoint);
        NotificationCenter::defaultCenter().post(KMMouseMovedNotfication, &moved);
    }
    // The centre of the first column's cell, not of the whole row.
    QPoint centreOfRow(int row) { return table()->visualRect(table()->model()->index(row, 0)).center(); }
};

// Builds the expected or initial user data. The map sorts by key, so the order of the entries does
// not matter in a comparison, and a key given twice keeps its last value.
QVariantMap data(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(QString::fromLatin1(key), QString::fromLatin1(value));
    return map;
}

} // namespace

TEST(NotesInspector, EqualNotesShowMixedNotesTakeTheWholeTypedTextAndOneUndoRestoresEach)
{
    Fixture f;
    // None and empty count as equal.
    f.shape(0)->setNotes(AttributedString());
    f.inspectShapes();
    // Shape 0 has explicitly empty notes and shape 1 was never given any. If the two counted as
    // different, the mixed placeholder would show here.
    EXPECT_EQ(f.notesShown(), QString());
    EXPECT_TRUE(f.p().notesView()->isEditable());

    f.shape(0)->setNotes(AttributedString(QStringLiteral("same")));
    f.shape(1)->setNotes(AttributedString(QStringLiteral("same")));
    f.settle();
    EXPECT_EQ(f.notesShown(), QStringLiteral("same"));

    f.shape(1)->setNotes(AttributedString(QStringLiteral("other")));
    f.settle();
    // Drops the steps made by setNotes above, leaving the typed edit as the only thing to undo.
    f.undo()->removeAllActions();
    EXPECT_EQ(f.notesShown(), NotesInspector::mixedNotesText());
    // Taken while the shapes hold "same" and "other", so the undo has to bring back two different
    // texts from a single edit.
    const QByteArray before = f.archive();

    QTest::mouseClick(f.p().notesView(), Qt::LeftButton);
    QTest::keyClicks(f.p().notesView(), QStringLiteral("xy"));
    f.settle();
    // Compared with the text shown rather than with a literal: both shapes must hold all of the
    // view's text, and the check below fixes only how it ends.
    for (int i : {0, 1})
        EXPECT_EQ(f.shape(i)->notes().string(), f.notesShown()) << i;
    EXPECT_TRUE(f.notesShown().endsWith(QLatin1String("xy")));
    f.p().notesView()->clearFocus(); // the edit ends
    // Undo gives each graphic back its own notes: the archive before the edit.
    f.expectOneStep("Set Note", before);
}

TEST(NotesInspector, WithNoUnlockedGraphicNothingIsEditableAndTheInvitationShows)
{
    Fixture f;
    f.shape(0)->setNotes(AttributedString(QStringLiteral("kept")));
    for (int i : {0, 1})
        f.shape(i)->setIsLocked(true);
    f.inspectShapes();
    EXPECT_FALSE(f.p().notesView()->isEditable());
    // Shape 0 does have notes, "kept", but a locked graphic's text is not shown.
    EXPECT_EQ(f.notesShown(), QString());
    EXPECT_TRUE(f.p().notesView()->shouldShowClickString());
    EXPECT_FALSE(f.table()->isEnabled());
    EXPECT_FALSE(f.p().addButton()->isEnabled());
    // Compared with an optional holding true, so an answer of "no opinion" fails as well as false.
    EXPECT_EQ(f.p().shouldBeDimmedForObjects({InspectorTestSupport::inspected(f.shape(0))}), std::optional<bool>(true));
}

TEST(NotesInspector, CommonKeysComeFirstInBoldMixedValuesArePlaceholdersThenOthersThenTheGhostRow)
{
    Fixture f(3);
    f.setData(0, data({{"a", "1"}, {"b", "2"}}));
    f.setData(1, data({{"a", "1"}, {"b", "3"}, {"c", "4"}}));
    f.inspect({f.shape(0), f.shape(1)});
    // Keys a, b and c plus the ghost row. Only the first two of the three shapes are inspected: a
    // is equal on both, b is 2 on one and 3 on the other, and c is on shape 1 alone.
    ASSERT_EQ(f.table()->model()->rowCount(), 4);
    const struct {
        const char* key;
        QString value;
        bool bold;
    } rows[] = {{"a", QStringLiteral("1"), true},
                {"b", NotesInspector::mixedValuesText(), true},
                {"c", QStringLiteral("4"), false}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(f.cell(row, 0), QString::fromLatin1(rows[row].key));
        EXPECT_EQ(f.cell(row, 1), rows[row].value);
        EXPECT_EQ(f.bold(row), rows[row].bold) << row;
    }
    EXPECT_EQ(f.cell(3, 0), QStringLiteral("<key>"));
    EXPECT_EQ(f.cell(3, 1), QStringLiteral("<data>"));

    // Setting an other key's value gives it to every graphic with user data; renaming an
    // other key whose values differ stores the empty string.
    f.p().setObjectValue(QStringLiteral("5"), 1, 2);
    // The arguments are value, column, row, so column 1 of row 2 was the value of c. Shape 0 had
    // no c before and has gained it.
    EXPECT_EQ(f.shape(0)->userData().value(QStringLiteral("c")), QStringLiteral("5"));
    EXPECT_EQ(f.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Set User Data")));
    f.setData(0, data({{"a", "1"}, {"d", "x"}}));
    f.setData(1, data({{"a", "1"}, {"d", "y"}}));
    f.setData(2, data({{"a", "1"}}));
    // Inspects all three shapes now. Only a is on each of them, so it takes row 0, and d, missing
    // from shape 2, comes after it as an other key.
    f.inspectShapes();
    ASSERT_EQ(f.cell(1, 0), QStringLiteral("d"));
    ASSERT_FALSE(f.bold(1));
    f.p().setObjectValue(QStringLiteral("f"), 0, 1);
    // Shape 2 never had d but receives f as well, which turns f into a common key for the
    // collision below.
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(f.shape(i)->userData().value(QStringLiteral("f")), QString()) << i;
        EXPECT_FALSE(f.shape(i)->userData().contains(QStringLiteral("d")));
    }
    // A name already used in its group beeps and stores nothing.
    int beeps = 0;
    // The handler holds a reference to the local counter, so it is taken off again before the test
    // ends. Only EXPECT checks stand in between, so a failing one still reaches that reset.
    Workspace::sharedWorkspace().setBeepHandler([&beeps] { ++beeps; });
    const QByteArray before = f.archive();
    f.p().setObjectValue(QStringLiteral("a"), 0, 1); // common "f" to common "a"
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(f.archive(), before);
    Workspace::sharedWorkspace().setBeepHandler({});
}

TEST(NotesInspector, AddingTakesTheFirstFreeNumberAndLockedGraphicsKeepTheirKeys)
{
    Fixture f(3);
    // Across the shapes, 1 and 3 are in use, so the new key must be "key 2": a count from one
    // shape's keys alone, or one past the highest number, would give another name.
    f.setData(0, data({{"key 1", "a"}}));
    f.setData(1, data({{"key 3", "b"}}));
    f.setData(2, data({{"mine", "c"}}));
    f.shape(2)->setIsLocked(true);
    f.inspectShapes();
    const QByteArray before = f.archive();
    QTest::mouseClick(f.p().addButton(), Qt::LeftButton);
    f.settle();
    for (int i : {0, 1})
        EXPECT_EQ(f.shape(i)->userData().value(QStringLiteral("key 2")), QString()) << i;
    EXPECT_EQ(f.shape(2)->userData(), data({{"mine", "c"}})) << "a locked graphic is not given the key";
    EXPECT_TRUE(f.table()->isEditingCell()) << "the new key's name is being edited";
    ASSERT_FALSE(f.table()->selectionModel()->selectedRows().isEmpty());
    // The row is found through the selection, because the new key is common to the unlocked shapes
    // and need not be the last row.
    EXPECT_EQ(f.cell(f.table()->selectionModel()->selectedRows().first().row(), 0), QStringLiteral("key 2"));
    // Moving the focus to the table ends the name edit. The unchanged name must not add an undo
    // step of its own, which the one-step check would catch.
    f.table()->setFocus();
    f.expectOneStep("Add User Data Key", before);

    // expectOneStep ended with a redo, so both unlocked shapes still hold "key 2". Setting the
    // data directly on the graphic is not stopped by its lock; it gives the locked shape the same
    // key, to show that a removal passes it by.
    f.setData(2, data({{"key 2", "locked"}}));
    f.inspectShapes();
    // As the key shared by all the shapes, "key 2" comes ahead of "key 1" and "key 3", which are
    // on one shape each.
    ASSERT_EQ(f.cell(0, 0), QStringLiteral("key 2"));
    EXPECT_TRUE(f.p().removeRow(0));
    for (int i : {0, 1})
        EXPECT_FALSE(f.shape(i)->userData().contains(QStringLiteral("key 2"))) << i;
    EXPECT_EQ(f.shape(2)->userData().value(QStringLiteral("key 2")), QStringLiteral("locked"));
    EXPECT_EQ(f.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Remove User Data Key")));
}

TEST(NotesInspector, AGraphicChangeDuringACellEditKeepsTheEditWhenTheKeysStayTheSame)
{
    Fixture f;
    f.setData(0, data({{"a", "1"}}));
    f.setData(1, data({{"a", "1"}}));
    f.inspectShapes();
    KMNotesTable* table = f.table();
    table->selectRow(0);
    table->edit(table->model()->index(0, 1));
    ASSERT_TRUE(table->isEditingCell());
    QWidget* editor = table->indexWidget(table->model()->index(0, 1));
    ASSERT_NE(editor, nullptr);
    // Only a value changes here, so the rows stay the same. The editor pointer is compared
    // afterwards because a rebuilt row could be editing too, but with a new widget and without
    // what the user had typed.
    f.shape(1)->setUserData(data({{"a", "2"}}));
    f.settle();
    EXPECT_TRUE(table->isEditingCell());
    EXPECT_EQ(table->indexWidget(table->model()->index(0, 1)), editor);
    // A new key is a change of rows: the table reloads.
    f.shape(1)->setUserData(data({{"a", "2"}, {"b", "3"}}));
    f.settle();
    // Rows a and b and the ghost row; b gets its row although only shape 1 has it.
    EXPECT_EQ(table->model()->rowCount(), 3);
}

TEST(NotesInspector, TheDeleteSquareRemovesOnlyWhenReleasedInsideAndTheGhostRowHasNone)
{
    Fixture f;
    f.setData(0, data({{"a", "1"}, {"b", "2"}}));
    f.setData(1, data({{"a", "1"}, {"b", "2"}}));
    f.inspectShapes();
    KMNotesTable* table = f.table();
    table->resize(300, 200);
    f.settle();
    ASSERT_EQ(table->rowCount(), 3);

    // The ghost row is tried first, while no other row has yet been under the pointer, so a square
    // could not be left over from an earlier hover.
    f.hover(f.centreOfRow(2));
    EXPECT_EQ(table->lastRowUnderMouse(), -1) << "no square on the ghost row";
    EXPECT_TRUE(table->removalRect().isEmpty());
    f.hover(f.centreOfRow(0));
    ASSERT_EQ(table->lastRowUnderMouse(), 0);
    // A copy, taken while row 0 is under the pointer. It serves for both presses below, whatever
    // the table does with its own rectangle meanwhile.
    const QRect square = table->removalRect();
    ASSERT_FALSE(square.isEmpty());
    // In the same row but 40 pixels to the left, so it is leaving the square that matters and not
    // leaving the row.
    const QPoint outside = f.centreOfRow(0) - QPoint(40, 0);
    ASSERT_FALSE(square.contains(outside));

    {
        ScriptedEventSource out;
        // The drag and the release are queued before the press, because mouseDown takes the rest
        // of the gesture from this source.
        out.addEvents({Event::mouse(EventType::LeftMouseDragged, outside), Event::mouse(EventType::LeftMouseUp, outside)});
        table->mouseDown(Event::mouse(EventType::LeftMouseDown, square.center()), out);
    }
    EXPECT_TRUE(f.shape(0)->userData().contains(QStringLiteral("a"))) << "released outside: nothing removed";
    EXPECT_FALSE(table->insideRemoveRect());

    {
        ScriptedEventSource back;
        // The pointer leaves the square and comes back. Only the place of the release decides, so
        // this removes the key from both shapes.
        back.addEvents({Event::mouse(EventType::LeftMouseDragged, outside), Event::mouse(EventType::LeftMouseDragged, square.center()),
                        Event::mouse(EventType::LeftMouseUp, square.center())});
        table->mouseDown(Event::mouse(EventType::LeftMouseDown, square.center()), back);
    }
    for (int i : {0, 1})
        EXPECT_EQ(f.shape(i)->userData(), data({{"b", "2"}})) << i;
    EXPECT_EQ(table->lastRowUnderMouse(), -1);

    // A click on the ghost row adds a key.
    f.settle();
    // After the removal the rows are b and the ghost row, which is now row 1. The source is empty:
    // the press alone adds the key.
    ScriptedEventSource none;
    table->mouseDown(Event::mouse(EventType::LeftMouseDown, f.centreOfRow(1)), none);
    EXPECT_TRUE(f.shape(0)->userData().contains(QStringLiteral("key 1")));
}

TEST(NotesInspector, DeleteAndReturnKeysRemoveAndAddAndTheDividerStaysInItsRange)
{
    Fixture f;
    f.setData(0, data({{"a", "1"}, {"b", "2"}}));
    f.setData(1, data({{"a", "1"}, {"b", "2"}}));
    f.inspectShapes();
    KMNotesTable* table = f.table();
    table->setFocus();
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Backspace);
    f.settle();
    EXPECT_EQ(f.shape(1)->userData(), data({{"a", "1"}}));
    // The removed row was the last key, so the selection moves up to the remaining one instead of
    // landing on the ghost row.
    EXPECT_EQ(table->selectionModel()->selectedRows().first().row(), 0);
    // With the table focused and no cell being edited, Return adds a key.
    QTest::keyClick(table, Qt::Key_Return);
    f.settle();
    EXPECT_TRUE(f.shape(0)->userData().contains(QStringLiteral("key 1")));
    // Return after typing a value stores it and goes on to a new key.
    ASSERT_TRUE(table->isEditingCell());
    // An item view makes its cell editors children of the viewport, so the open one is found
    // there.
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor closes, the text is stored and the next key is added, each a turn of the loop.
    QTest::qWait(50);
    // The typed text has replaced the whole suggested name; had it been appended, the key would be
    // a longer one.
    EXPECT_TRUE(f.shape(1)->userData().contains(QStringLiteral("renamed")));
    EXPECT_TRUE(f.shape(1)->userData().contains(QStringLiteral("key 1"))) << "the next new key is numbered from 1 again";
    EXPECT_TRUE(table->isEditingCell());

    QSplitter* split = f.p().splitView();
    split->resize(300, 400);
    // A proposal of 5 is raised to the minimum, 300 is cut to the maximum, and 90 lies between
    // them and is kept.
    for (const auto& [proposed, allowed] : {std::pair{5, NotesInspector::kDividerMinimum}, std::pair{300, NotesInspector::kDividerMaximum},
                                             std::pair{90, 90}}) {
        split->setSizes({proposed, 400 - proposed});
        // The two proposed sizes add up to the full 400, but the handle takes its width out of
        // that, so the first part may differ by up to one handle.
        EXPECT_NEAR(split->sizes().first(), allowed, split->handleWidth()) << proposed;
    }
}

TEST(NotesInspector, NotesAndUserDataSurviveSavingAndReopening)
{
    Fixture f;
    QTest::mouseClick(f.p().notesView(), Qt::LeftButton);
    QTest::keyClicks(f.p().notesView(), QStringLiteral("remember"));
    // Ends the notes edit before the button is used, so that the typed text and the new key are
    // two separate changes.
    f.p().notesView()->clearFocus();
    QTest::mouseClick(f.p().addButton(), Qt::LeftButton);
    f.settle();
    // Column 1 of row 0 is the value of "key 1", the only key.
    f.p().setObjectValue(QStringLiteral("v"), 1, 0);
    f.settle();
    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Notes.morvane")));
    KMError error;
    ASSERT_TRUE(f.document->writeToURL(url, GraphDocument::FormatTypeName, &error));
    // A second document object, so whatever it holds can only have come from the file.
    const Ref<GraphDocument> reopened = makeRef<GraphDocument>();
    ASSERT_TRUE(reopened->readFromURL(url, GraphDocument::FormatTypeName, &error));
    const QList<Graphic*> shapes = InspectorTestSupport::shapesOf(reopened->models().first().get());
    ASSERT_EQ(shapes.size(), 2);
    // Both shapes were inspected during the typing, so both must bring back the same notes and
    // data.
    for (Graphic* shape : shapes) {
        EXPECT_EQ(shape->notes().string(), QStringLiteral("remember"));
        EXPECT_EQ(shape->userData(), data({{"key 1", "v"}}));
    }
}
