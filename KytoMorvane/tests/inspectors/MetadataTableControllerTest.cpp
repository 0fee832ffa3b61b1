// The metadata table over a document and a graphic: built-in rows, then user keys in
// case-sensitive order; adding a key whose name is edited at once (Escape takes it away), renames
// refused when empty or taken, removing user and built-in rows, and the selection kept by key.
#include "InspectorTestSupport.h"

#include "inspectors/MetadataTableController.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using C = MetadataTableController;

// Runs a MetadataTableController inside a shown window, over a document with two built-in
// properties and whatever user keys a test sets. Tests change data on either side, through the
// document or through the table's buttons, editors and setObjectValue, and check the other side.
// The built-in rows take rows 0 and 1, so user keys start at row 2 in sorted order, and much of
// the row arithmetic rests on that. Editing tests find the open editor through the application's
// focus widget, which is why the host window is activated.
struct Fixture {
    Fixture()
    {
        document = makeRef<GraphDocument>();
        // A graphic is later inserted into the first model, so there has to be one.
        if (document->models().isEmpty())
            document->addModel();
        document->setCreator(QStringLiteral("Ada"));
        document->setLastModifier(QStringLiteral("Grace"));
        // The first row is read-only and the second is not, so the two can be told apart when
        // editing and removing. The empty value is what removal writes into a built-in property.
        table.setBuiltins({{{C::DisplayNameKey, QStringLiteral("Creator")}, {C::PropertyPathKey, QStringLiteral("creator")},
                            {C::ReadOnlyKey, true}, {C::EmptyValueKey, QString()}},
                           {{C::DisplayNameKey, QStringLiteral("Last modified by")},
                            {C::PropertyPathKey, QStringLiteral("lastModifier")},
                            {C::EmptyValueKey, QString()}}});
        table.view()->setParent(&host);
        host.resize(360, 300);
        host.show();
        InspectorTestSupport::activate(&host);
    }
    // A widget deletes its children, so the view is taken off the host before the members are
    // destroyed.
    ~Fixture() { table.view()->setParent(nullptr); }
    // Replaces all user data of the document, so keys left out of the list are removed. The map
    // sorts its keys, so their order in the list does not matter; each value is "v " followed by
    // the key. Events are processed so that the table can follow a change it did not make itself.
    void setKeys(const QStringList& keys)
    {
        QVariantMap data;
        for (const QString& key : keys)
            data.insert(key, QStringLiteral("v ") + key);
        document->setUserData(data);
        QCoreApplication::processEvents();
    }
    QStringList names() const
    {
        QStringList shown;
        for (int row = 0; row < table.numberOfRows(); ++row)
            shown.append(table.objectValue(C::NameColumn, row).toString());
        return shown;
    }
    void select(const QList<int>& rows)
    {
        QItemSelectionModel* selection = table.mdataTable()->selectionModel();
        selection->clearSelection();
        // Whole rows are selected because selectedRows, used below, reports only rows selected in
        // every column.
        for (int row : rows)
            selection->select(table.mdataTable()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QList<int> selected() const
    {
        QList<int> rows;
        for (const QModelIndex& index : table.mdataTable()->selectionModel()->selectedRows())
            rows.append(index.row());
        // The selection model promises no order, so the rows are sorted for comparison.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    Ref<GraphDocument> document;
    QWidget host;
    // Declared last and so destroyed first, while the document it may show and the host still
    // exist.
    MetadataTableController table;
};

} // namespace

TEST(MetadataTableController, BuiltInRowsComeFirstThenUserKeysInCaseSensitiveOrder)
{
    Fixture f;
    // Without a subject not even the built-in rows are shown, and nothing can be added.
    EXPECT_EQ(f.table.numberOfRows(), 0);
    EXPECT_FALSE(f.table.addSpecificPopUp()->isEnabled());
    f.table.setSubject(f.document.get());
    f.setKeys({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("C")});
    // Capitals sort before small letters, so "C" comes ahead of "a".
    EXPECT_EQ(f.names(), (QStringList{QStringLiteral("Creator"), QStringLiteral("Last modified by"), QStringLiteral("C"),
                                      QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(f.table.objectValue(C::ValueColumn, 0).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(f.table.objectValue(C::ValueColumn, 3).toString(), QStringLiteral("v a"));
    EXPECT_TRUE(f.table.isReadOnlyRow(0));
    EXPECT_TRUE(f.table.fontForRow(0).italic());
    EXPECT_FALSE(f.table.isEditable(C::ValueColumn, 0));
    // The name of a built-in row is fixed even where its value can be edited.
    EXPECT_FALSE(f.table.isEditable(C::NameColumn, 1));
    EXPECT_TRUE(f.table.isEditable(C::ValueColumn, 1));
    EXPECT_TRUE(f.table.addSpecificPopUp()->isEnabled());

    // A graphic's keys the same way.
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    f.document->models().first()->insertGraphic(shape, 0, nullptr);
    shape->setUserData(QVariantMap{{QStringLiteral("z"), QStringLiteral("1")}, {QStringLiteral("Y"), QStringLiteral("2")}});
    f.table.setSubject(shape.get());
    EXPECT_EQ(f.table.userItems(), (QStringList{QStringLiteral("Y"), QStringLiteral("z")}));
}

TEST(MetadataTableController, AnAddedKeyIsNamedAtOnceAndEscapeTakesItAway)
{
    Fixture f;
    f.table.setSubject(f.document.get());
    const struct {
        QStringList keys;
        const char* added;
    } cases[] = {{{}, "item"}, {{QStringLiteral("item"), QStringLiteral("item 1")}, "item 2"}};
    for (const auto& c : cases) {
        f.setKeys(c.keys);
        QTest::mouseClick(f.table.addSpecificPopUp(), Qt::LeftButton);
        const QString added = QString::fromUtf8(c.added);
        // The key is in the document as soon as it is added, before its name has been confirmed.
        // That is why Escape has to take it out again.
        EXPECT_TRUE(f.document->userData().contains(added)) << c.added;
        EXPECT_EQ(f.table.justAddedItem(), added);
        // Two built-in rows come first. In the second case "item 2" is third among the user keys,
        // so its row is 2 + 2 = 4.
        const int row = 2 + int(f.table.userItems().indexOf(added));
        EXPECT_EQ(f.selected(), QList<int>{row});
        // The name is being edited, with the editor's text selected.
        auto* editing = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editing, nullptr);
        EXPECT_EQ(editing->text(), added);
        EXPECT_EQ(editing->selectedText(), added);

        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(f.document->userData().contains(added)) << c.added;
        EXPECT_TRUE(f.table.justAddedItem().isEmpty());
    }

    // Escape while editing another row only ends that edit.
    f.setKeys({QStringLiteral("kept")});
    // Row 2 is the first user key, "kept", which was not added through the button, so Escape must
    // not remove it.
    const QModelIndex value = f.table.mdataTable()->model()->index(2, C::ValueColumn);
    f.table.mdataTable()->setCurrentIndex(value);
    f.table.mdataTable()->edit(value);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.document->userData().value(QStringLiteral("kept")).toString(), QStringLiteral("v kept"));
}

TEST(MetadataTableController, RenamesAreRefusedWhenEmptyOrTakenAndTheAddedRowStaysAddedThroughThem)
{
    Fixture f;
    f.table.setSubject(f.document.get());
    f.setKeys({QStringLiteral("taken")});
    QTest::mouseClick(f.table.addSpecificPopUp(), Qt::LeftButton);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // The proposed name is selected when the editor opens, so typing replaces "item" rather than
    // extending it.
    QTest::keyClicks(editor, QStringLiteral("colour"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.document->userData().contains(QStringLiteral("colour")));
    EXPECT_FALSE(f.document->userData().contains(QStringLiteral("item")));
    // The rename carries the added state over to the new name.
    EXPECT_EQ(f.table.justAddedItem(), QStringLiteral("colour"));

    const int row = 2 + int(f.table.userItems().indexOf(QStringLiteral("colour")));
    for (const char* refused : {"", "taken"}) {
        f.table.setObjectValue(QString::fromUtf8(refused), C::NameColumn, row);
        EXPECT_TRUE(f.document->userData().contains(QStringLiteral("colour"))) << refused;
        // Both "colour" and "taken" must remain. Had the rename to "taken" gone through, one key
        // would have swallowed the other and left a single entry.
        EXPECT_EQ(f.document->userData().size(), 2) << refused;
    }
    f.table.setObjectValue(QStringLiteral("color"), C::NameColumn, row);
    EXPECT_EQ(f.table.justAddedItem(), QStringLiteral("color"));
    // A value given ends the added state.
    f.table.setObjectValue(QStringLiteral("red"), C::ValueColumn, 2 + int(f.table.userItems().indexOf(QStringLiteral("color"))));
    EXPECT_TRUE(f.table.justAddedItem().isEmpty());
    EXPECT_EQ(f.document->userData().value(QStringLiteral("color")).toString(), QStringLiteral("red"));
}

TEST(MetadataTableController, RemovingClearsBuiltInRowsToTheirEmptyValueAndKeepsReadOnlyOnes)
{
    Fixture f;
    f.table.setSubject(f.document.get());
    f.setKeys({QStringLiteral("a"), QStringLiteral("b")});
    f.select({0});
    EXPECT_FALSE(f.table.removeThingsButton()->isEnabled());
    // Rows 0 to 3 are creator, last modifier, "a" and "b". One removable row is enough to enable
    // the button, and the read-only row in the selection is passed over.
    f.select({0, 1, 3});
    EXPECT_TRUE(f.table.removeThingsButton()->isEnabled());
    QTest::mouseClick(f.table.removeThingsButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.document->userData().keys(), QStringList{QStringLiteral("a")});
    // A built-in row cannot disappear, so its property is set to the empty value instead.
    EXPECT_EQ(f.document->valueForKey(QStringLiteral("lastModifier")).toString(), QString());
    EXPECT_EQ(f.document->valueForKey(QStringLiteral("creator")).toString(), QStringLiteral("Ada"));
}

TEST(MetadataTableController, ARefreshKeepsTheSelectedKeysSelectedAtTheirNewRows)
{
    Fixture f;
    f.table.setSubject(f.document.get());
    f.setKeys({QStringLiteral("b"), QStringLiteral("d")});
    f.select({1, 3}); // a built-in row and "d"
    f.setKeys({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    // "d" moves from row 3 to row 5 as "a" and "c" come in. A selection kept by row number would
    // now be on "b".
    EXPECT_EQ(f.selected(), (QList<int>{1, 5}));
    // A key that goes drops out of the selection.
    f.setKeys({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(f.selected(), QList<int>{1});
}

TEST(MetadataTableController, AnEditOpenWhenTheSubjectChangesIsAbandonedNotStoredInEither)
{
    Fixture f;
    f.table.setSubject(f.document.get());
    f.setKeys({QStringLiteral("k")});
    Ref<GraphDocument> other = makeRef<GraphDocument>();
    // The other document has the same key and so the same row, which means a late commit of the
    // open editor would land on a real entry and be noticed.
    other->setUserData({{QStringLiteral("k"), QStringLiteral("theirs")}});
    const QModelIndex value = f.table.mdataTable()->model()->index(2, C::ValueColumn);
    f.table.mdataTable()->setCurrentIndex(value);
    f.table.mdataTable()->edit(value);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // The text is typed but not confirmed, so the change of subject meets an editor that is still
    // open.
    QTest::keyClicks(editor, QStringLiteral("half typed"));
    f.table.setSubject(other.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.document->userData().value(QStringLiteral("k")).toString(), QStringLiteral("v k"));
    EXPECT_EQ(other->userData().value(QStringLiteral("k")).toString(), QStringLiteral("theirs"));
    // The table must already show the new subject's value, not the typed text or the old
    // document's.
    EXPECT_EQ(f.table.objectValue(C::ValueColumn, 2).toString(), QStringLiteral("theirs"));
}
