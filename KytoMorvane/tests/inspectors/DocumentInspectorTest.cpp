// The document panes: saving choices stored as they are, margins as one undo step (the same
// margins none, opposite margins that leave no paper refused), the whole paper disabling the
// margins; the metadata texts and string lists, and a comments edit stored in the document it
// began on when the inspection moves to another document.
#include "CanvasPaneFixture.h"

#include "inspectors/DocumentInspector.h"
#include "inspectors/DocumentMetadataInspector.h"

#include "AppKit/PrintInfo.h"
#include "geometry/KMScale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace {

// The base class depends on Pane, so its members are reached through this->; a plain name would
// not be looked up there. The constructor fixes the display scale before the first inspection, so
// the pane's first fill already uses it.
template <typename Pane>
struct DocumentFixture : CanvasPaneFixture<Pane> {
    explicit DocumentFixture(const QString& identifier) : CanvasPaneFixture<Pane>(1, identifier)
    {
        // One displayed point stands for one point of paper, so the numbers in the margin fields
        // can be compared directly with the print info's margins, and a typed 72 means 72 points.
        this->canvas()->displayScale()->setDisplay(1, KMScale::Points, 1, KMScale::Points);
        inspectDocument(this->document.get());
    }
    void inspectDocument(GraphDocument* document)
    {
        // The document is inspected together with its first canvas, so it needs at least one
        // model; first() on an empty list is not allowed.
        this->inspect({document, document->models().first().get()});
        InspectorTestSupport::activate(&this->host);
    }
};

using PropertiesFixture = DocumentFixture<DocumentInspector>;
using DataFixture = DocumentFixture<DocumentMetadataInspector>;

} // namespace

TEST(DocumentInspector, TheWholePaperDisablesTheMarginsAndNoDocumentDisablesEverything)
{
    PropertiesFixture f(QStringLiteral("test.DocumentProperties"));
    DocumentInspector& pane = *f.pane;
    // The loop counts through the enum, so the Side values must stay contiguous, with Left lowest
    // and Bottom highest, for it to reach each margin field.
    for (int side = DocumentInspector::Left; side <= DocumentInspector::Bottom; ++side)
        EXPECT_TRUE(pane.marginField(DocumentInspector::Side(side))->isEnabled());
    EXPECT_FLOAT_EQ(pane.marginField(DocumentInspector::Left)->floatValue(), f.document->printInfo()->leftMargin());

    pane.useEntireImageablePageBoundsButton()->click();
    f.settle();
    EXPECT_TRUE(f.document->useEntireImageablePageBounds());
    for (int side = DocumentInspector::Left; side <= DocumentInspector::Bottom; ++side)
        EXPECT_FALSE(pane.marginField(DocumentInspector::Side(side))->isEnabled()) << side;
    // The button stays enabled while the margins are off; otherwise the choice could not be taken
    // back from the pane.
    EXPECT_TRUE(pane.useEntireImageablePageBoundsButton()->isEnabled());
    f.expectOneStep("Use Entire Page");

    // With nothing inspected the pane asks to be dimmed and turns its controls off, and a margin
    // field is left blank instead of showing a number that belongs to no document.
    f.inspect({});
    // The expected value is an optional that holds true, so an empty optional fails here as well
    // as false.
    EXPECT_EQ(pane.shouldBeDimmed(), std::optional<bool>(true));
    EXPECT_FALSE(pane.useEntireImageablePageBoundsButton()->isEnabled());
    EXPECT_FALSE(pane.preferredOutputPopup()->isEnabled());
    EXPECT_TRUE(pane.marginField(DocumentInspector::Top)->text().isEmpty());
}

TEST(DocumentInspector, AChangedMarginIsOneStepTheSameMarginsNoneAndNoMarginsLeaveLessThanAPoint)
{
    PropertiesFixture f(QStringLiteral("test.DocumentProperties"));
    DocumentInspector& pane = *f.pane;
    const float left = f.document->printInfo()->leftMargin();
    // The current margin is typed back in. Committing a field without a change must not leave a
    // step that undoes nothing.
    f.type(pane.marginField(DocumentInspector::Left), QString::number(left));
    EXPECT_FALSE(f.undo()->canUndo());

    const QSizeF page = f.canvas()->pageSize();
    f.type(pane.marginField(DocumentInspector::Left), QStringLiteral("72"));
    EXPECT_FLOAT_EQ(f.document->printInfo()->leftMargin(), 72);
    // The canvas page is the paper less its margins, so it narrows by just the margin's growth:
    // from a left margin of 18, typing 72 would take 54 points off the width.
    EXPECT_NEAR(f.canvas()->pageSize().width(), page.width() - (72 - left), 0.01);
    f.settle();
    // The name is read before the undo, because undoing takes the step off the undo stack.
    EXPECT_EQ(f.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Margin Change")));
    f.undo()->undo();
    f.settle();
    EXPECT_FLOAT_EQ(f.document->printInfo()->leftMargin(), left);
    EXPECT_NEAR(f.canvas()->pageSize().width(), page.width(), 0.01);
    // This clears the redo entry left by the undo, so the check after the refused margin starts
    // from an empty history.
    f.undo()->removeAllActions();

    // Left and right together must leave a point of the paper.
    const float paper = float(f.document->printInfo()->paperSize().width());
    const float right = f.document->printInfo()->rightMargin();
    const int beeps = f.beeps;
    // Half a point of paper would remain, which is under the limit. With paper 612 wide and a
    // right margin of 18, the typed value is 593.5 and 612 - 18 - 593.5 = 0.5.
    f.type(pane.marginField(DocumentInspector::Left), QString::number(paper - right - 0.5f));
    EXPECT_EQ(f.beeps, beeps + 1);
    // A refused margin beeps once and keeps the focus in the field for correction, while the
    // document and its undo stack stay as they were.
    EXPECT_TRUE(pane.marginField(DocumentInspector::Left)->hasFocus());
    EXPECT_FLOAT_EQ(f.document->printInfo()->leftMargin(), left);
    EXPECT_FALSE(f.undo()->canUndo());
    // Whatever text the refusal left in the field is selected, so the next digits replace it and
    // are not added to it.
    pane.marginField(DocumentInspector::Left)->selectAll();
    QTest::keyClicks(pane.marginField(DocumentInspector::Left), QString::number(paper - right - 1));
    QTest::keyClick(pane.marginField(DocumentInspector::Left), Qt::Key_Return);
    // The limit itself is allowed: with the same figures 593 is accepted, because exactly one
    // point remains.
    EXPECT_FLOAT_EQ(f.document->printInfo()->leftMargin(), paper - right - 1);
}

TEST(DocumentInspector, SavingChoicesAreStoredAsTheyAreWithoutUndo)
{
    PropertiesFixture f(QStringLiteral("test.DocumentProperties"));
    DocumentInspector& pane = *f.pane;
    // The file type doubles as the row index, so the popup's rows must keep the order of the enum
    // values.
    pane.preferredOutputPopup()->setCurrentIndex(GraphDocument::PackageFileType);
    // Changing the index in code does not emit activated(), which Qt keeps for a choice by the
    // user, so the test sends it.
    emit pane.preferredOutputPopup()->activated(GraphDocument::PackageFileType);
    pane.compressionButton()->click();
    pane.quickLookButton()->click();
    f.settle();
    EXPECT_EQ(f.document->storedPreferredFileType(), int(GraphDocument::PackageFileType));
    EXPECT_EQ(f.document->saveCompressed(), pane.compressionButton()->isChecked());
    // A click toggles the box, so ending checked means that compression began switched off. For
    // the Quick Look files only the agreement between box and document is tested.
    EXPECT_TRUE(pane.compressionButton()->isChecked());
    EXPECT_EQ(f.document->saveQuickLookFiles(), pane.quickLookButton()->isChecked());
    EXPECT_FALSE(f.undo()->canUndo());
}

// ---- Metadata --------------------------------------------------------------------------------

TEST(DocumentMetadataInspector, AClearedTextRemovesItsKeyAndAClearedAbsentOneStoresNothing)
{
    DataFixture f(QStringLiteral("test.DocumentData"));
    DocumentMetadataInspector& pane = *f.pane;
    f.type(pane.subjectField(), QStringLiteral("Plans"));
    EXPECT_EQ(f.document->userData().value(DocumentMetadataInspector::SubjectKey).toString(), QStringLiteral("Plans"));
    f.type(pane.versionField(), QStringLiteral("2"));
    EXPECT_EQ(f.document->userData().value(DocumentMetadataInspector::VersionKey).toString(), QStringLiteral("2"));
    // This drops the steps of the two edits above, so the undo found after the clearing can come
    // only from the clearing.
    f.settleSetUp();

    f.type(pane.subjectField(), QString());
    // The key itself must be gone; an empty string stored under it would still be contained.
    EXPECT_FALSE(f.document->userData().contains(DocumentMetadataInspector::SubjectKey));
    EXPECT_TRUE(f.undo()->canUndo());
    f.settleSetUp();
    f.type(pane.copyrightField(), QString());
    EXPECT_FALSE(f.document->userData().contains(DocumentMetadataInspector::CopyrightKey));
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(DocumentMetadataInspector, AnAddedKeywordIsSelectedAndEditedAndTheListsSwitchAtOnce)
{
    DataFixture f(QStringLiteral("test.DocumentData"));
    DocumentMetadataInspector& pane = *f.pane;
    // The list is found by the key stored as the item's data, not by its row, so reordering the
    // popup does not matter. findData() returns -1 when the key is missing.
    const int keywords = pane.tablePopUp()->findData(DocumentMetadataInspector::KeywordsKey);
    ASSERT_GE(keywords, 0);
    pane.tablePopUp()->setCurrentIndex(keywords);
    emit pane.tablePopUp()->activated(keywords);
    EXPECT_EQ(pane.stringTable()->rowCount(), 0);
    EXPECT_FALSE(pane.deleteButton()->isEnabled());

    QTest::mouseClick(pane.addButton(), Qt::LeftButton);
    // Adding stores an empty string at once, before anything is typed, so the new row already
    // stands for an entry of the document.
    EXPECT_EQ(f.document->userData().value(DocumentMetadataInspector::KeywordsKey).toList(), QVariantList{QString()});
    EXPECT_EQ(pane.stringTable()->currentRow(), 0);
    EXPECT_TRUE(pane.deleteButton()->isEnabled());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // Focus on the table itself would mean that no cell editor had opened and the keys below would
    // not reach the new entry.
    ASSERT_NE(editor, pane.stringTable());
    QTest::keyClicks(editor, QStringLiteral("garden"));
    QTest::keyClick(editor, Qt::Key_Return);
    f.settle();
    // The typed word replaces the empty entry instead of joining it, so the list still has one
    // element.
    EXPECT_EQ(f.document->userData().value(DocumentMetadataInspector::KeywordsKey).toList(), QVariantList{QStringLiteral("garden")});

    // Another list, never edited, shows no rows; switching back shows the keyword.
    const int authors = pane.tablePopUp()->findData(DocumentMetadataInspector::AuthorsKey);
    pane.tablePopUp()->setCurrentIndex(authors);
    emit pane.tablePopUp()->activated(authors);
    EXPECT_EQ(pane.stringTable()->rowCount(), 0);
    pane.tablePopUp()->setCurrentIndex(keywords);
    emit pane.tablePopUp()->activated(keywords);
    // This has to stop the test on failure, since item(0, 0) is null in a table without rows.
    ASSERT_EQ(pane.stringTable()->rowCount(), 1);
    EXPECT_EQ(pane.stringTable()->item(0, 0)->text(), QStringLiteral("garden"));

    pane.stringTable()->selectRow(0);
    QTest::mouseClick(pane.deleteButton(), Qt::LeftButton);
    // Deleting the last keyword leaves the key with an empty list, unlike a cleared text field,
    // which removes its key.
    EXPECT_TRUE(f.document->userData().contains(DocumentMetadataInspector::KeywordsKey));
    EXPECT_EQ(f.document->userData().value(DocumentMetadataInspector::KeywordsKey).toList(), QVariantList());
}

TEST(DocumentMetadataInspector, ACommentsEditOpenWhenTheInspectionMovesIsStoredInItsOwnDocument)
{
    DataFixture f(QStringLiteral("test.DocumentData"));
    DocumentMetadataInspector& pane = *f.pane;
    Ref<GraphDocument> other = makeRef<GraphDocument>();
    // The inspection takes the document's first model, so one is added if a new document has none.
    if (other->models().isEmpty())
        other->addModel();
    // The other document starts with comments of its own, so a note written to the wrong document
    // shows up as a changed text.
    other->setUserData({{DocumentMetadataInspector::CommentsKey, QStringLiteral("the other's")}});

    pane.commentTextView()->setFocus();
    QTest::keyClicks(pane.commentTextView(), QStringLiteral("first notes"));
    // This confirms that an edit is really open; without one, moving the inspection would test
    // nothing.
    EXPECT_TRUE(pane.isEditingComments());
    // The inspection moves while the view still has the keyboard focus.
    f.inspectDocument(other.get());
    // The pending text must reach the old document before the view loads the new one's comments,
    // or it would be overwritten and lost.
    EXPECT_EQ(f.document->userData().value(DocumentMetadataInspector::CommentsKey).toString(), QStringLiteral("first notes"));
    EXPECT_EQ(pane.commentTextView()->toPlainText(), QStringLiteral("the other's"));
    // Losing the focus ends editing a second time. By now the view shows the other document's
    // text, so neither document may change.
    pane.commentTextView()->clearFocus();
    f.settle();
    EXPECT_EQ(other->userData().value(DocumentMetadataInspector::CommentsKey).toString(), QStringLiteral("the other's"));
    EXPECT_EQ(f.document->userData().value(DocumentMetadataInspector::CommentsKey).toString(), QStringLiteral("first notes"));

    // Without a document the comments cannot be edited.
    f.inspect({});
    // The text view is made read-only, while the add button is disabled.
    EXPECT_TRUE(pane.commentTextView()->isReadOnly());
    EXPECT_FALSE(pane.addButton()->isEnabled());
}
