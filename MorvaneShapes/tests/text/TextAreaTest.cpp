// The text area's storages, undo of its contents, change propagation and settings.
#include "CanvasTestSupport.h"
#include "TextAreaTestSupport.h"

#include "AppKit/Color.h"
#include "AppKit/TextAttributeValues.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CanvasTest;
using namespace TextAreaTest;

namespace {

// A text graphic on the canvas, with the undo history of placing it forgotten.
Ref<TextGraphic> textGraphicOn(CanvasFixture& f)
{
    Ref<TextGraphic> g = textGraphic();
    f.canvas->addGraphicToLayerIndex(g, 0);
    // Placing a graphic is itself undoable. With that step left on the stack, canUndo() would be
    // true before a test had done anything.
    f.undo()->removeAllActions();
    return g;
}

NSTextAlignment alignmentAt(TextStorage* text, qsizetype index)
{
    return paragraphStyleAttribute(text->attributesAtIndex(index)).alignment();
}

} // namespace

TEST(TextAreaContents, ANewTextMakesItsStorageOnlyWhenAskedAndWithoutUndo)
{
    CanvasFixture f;
    Ref<TextGraphic> g = textGraphicOn(f);
    Text* text = g->text.get();
    // These queries come first because contents() creates the storage: a text that was only asked
    // for its length or its active contents still has none.
    EXPECT_EQ(text->contentsLength(), 0);
    EXPECT_EQ(text->activeContents(), nullptr);
    EXPECT_EQ(text->displayContents(), nullptr);

    KMTextStorage* storage = text->contents();
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->length(), 0);
    EXPECT_EQ(storage->fastDelegate(), text);
    EXPECT_EQ(text->contents(), storage);
    // Making the storage is not a change to the document, so merely looking at a text leaves no
    // undo step behind.
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(TextAreaContents, SettingTextRecordsTheRestoringOfWhatWasThere)
{
    CanvasFixture f;
    Ref<TextGraphic> g = textGraphicOn(f);
    Text* text = g->text.get();
    {
        UndoStep step(f.document.get());
        text->setContents(QString());
    }
    EXPECT_FALSE(f.undo()->canUndo()) << "an empty string on a text without storage is no change";
    EXPECT_EQ(g->changes, QList<qint32>());

    {
        UndoStep step(f.document.get());
        text->setContents(QStringLiteral("Hello"));
    }
    EXPECT_EQ(text->contents()->string(), "Hello");
    EXPECT_EQ(g->changes.count(0x1), 1);
    f.undo()->undo();
    EXPECT_EQ(text->contents()->string(), "");
    f.undo()->redo();
    EXPECT_EQ(text->contents()->string(), "Hello");

    // The storage itself changes nothing.
    const qsizetype changes = g->changes.size();
    {
        UndoStep step(f.document.get());
        // The argument is the text's own storage, so source and target are the same object. The
        // call must register nothing: a recorded step would be the one undone below, and the
        // string would still be Hello.
        text->setContents(*text->contents());
    }
    EXPECT_EQ(g->changes.size(), changes);
    f.undo()->undo();
    EXPECT_EQ(text->contents()->string(), "") << "the last step was the redo's, not the no-op";
}

TEST(TextAreaContents, APlainStringKeepsTheStartAttributesAndTakesTheStoredAlignment)
{
    Ref<TextGraphic> g = textGraphic();
    Text* text = g->text.get();
    const TextAttributes red{{NSForegroundColorAttributeName, QVariant::fromValue(StyleTest::kRed)},
                             {NSFontAttributeName, font("Times-Roman", 20)},
                             {NSParagraphStyleAttributeName, paragraph(NSLeftTextAlignment)}};
    AttributedString start(QStringLiteral("red"), red);
    start.appendAttributedString(AttributedString(QStringLiteral(" plain")));
    text->setContents(start);
    KMTextStorage* storage = text->contents();
    // Stored before the string is set, which takes its alignment from here and not from the left
    // style of the former text.
    text->_setHorizontalAlignment(TextArea::AlignRight);

    text->setContents(QStringLiteral("one\ntwo"));
    EXPECT_EQ(text->contents(), storage) << "the storage object stays";
    // In the new string the two words are characters 0 to 2 and 4 to 6, so index 5 lies in the
    // second paragraph and shows that the colour and the alignment reach past the first line.
    EXPECT_EQ(storage->attributeAtIndex(NSForegroundColorAttributeName, 5), red.value(NSForegroundColorAttributeName));
    EXPECT_EQ(alignmentAt(storage, 0), NSRightTextAlignment);
    EXPECT_EQ(alignmentAt(storage, 5), NSRightTextAlignment);

    // An attributed string replaces every attribute.
    text->setContents(AttributedString(QStringLiteral("bare")));
    // Every attribute includes the alignment: the stored right setting is not written into an
    // attributed string either.
    EXPECT_EQ(storage->attributesAtIndex(0), TextAttributes());
}

TEST(TextAreaContents, UndoableSetContentsRestoresTheFormerText)
{
    CanvasFixture f;
    Ref<TextGraphic> g = textGraphicOn(f);
    Text* text = g->text.get();
    text->setContents(QStringLiteral("before"));
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        text->undoableSetContents(AttributedString(QStringLiteral("after")));
    }
    f.undo()->undo();
    EXPECT_EQ(text->contents()->string(), "before");
    f.undo()->redo();
    EXPECT_EQ(text->contents()->string(), "after");
}

TEST(TextAreaContents, EditsOfTheStorageReachTheGraphicOnce)
{
    CanvasFixture f;
    Ref<TextGraphic> g = textGraphicOn(f);
    Text* text = g->text.get();
    text->setContents(QStringLiteral("abc"));
    g->changes.clear();
    KMTextStorage* storage = text->contents();
    storage->beginEditing();
    storage->replaceCharactersInRange({0, 1}, QStringLiteral("x"));
    storage->replaceCharactersInRange({1, 1}, QStringLiteral("y"));
    storage->endEditing();
    // Two replacements turn abc into xbc and then xyc, but the change is reported once for both,
    // when the bracket closes. The list was emptied beforehand because setting the contents had
    // already reported a change.
    EXPECT_EQ(g->changes, QList<qint32>{0x1});
}

TEST(TextAreaContents, WhatTheGraphicDoesAboutAnEditMadeWhileUndoingIsNotRecorded)
{
    CanvasFixture f;
    Ref<TextGraphic> g = textGraphicOn(f);
    g->position()->setTextFlow(TextArea::FlowResizeGraphic);
    Text* text = g->text.get();
    text->setBounds(QRectF(0, 0, 100, 30));
    text->setContents(QStringLiteral("abc"));
    // Stands for a graphic that registers an undo action whenever its text changes size. It is
    // installed after the contents are set, so it first runs during the undo below.
    g->onNotice = [&] { f.undo()->registerUndoWithTarget(g.get(), [] {}); };
    f.undo()->removeAllActions();
    Ref<KMTextStorage> storage(text->contents());
    {
        UndoStep step(f.document.get());
        // The action edits the storage directly and registers no inverse. A redo could then come
        // only from the graphic's reaction, which is what canRedo() is asked about below. The
        // captured reference keeps the storage alive as long as the action.
        f.undo()->registerUndoWithTarget(storage.get(), [storage] {
            storage->beginEditing();
            storage->replaceCharactersInRange({0, 3}, "a much longer text\nover two lines");
            storage->endEditing();
        });
    }
    const qsizetype notices = g->notices.size();
    f.undo()->undo();
    EXPECT_EQ(g->notices.size(), notices + 1) << "the text grew and told its graphic";
    EXPECT_FALSE(f.undo()->canRedo()) << "the graphic's reaction registered nothing";
}

TEST(TextAreaContents, AGraphicThatFitsItsTextHasEveryEnclosingGroupRecomputed)
{
    // Graphics that count the recomputations stand for the enclosing groups.
    Ref<TextGraphic> inner = textGraphic();
    Ref<TextGraphic> middle = textGraphic();
    Ref<TextGraphic> outer = textGraphic();
    inner->setGroupPointer(middle.get());
    middle->setGroupPointer(outer.get());
    inner->text->_updateGroupBounds();
    EXPECT_EQ(middle->recomputes + outer->recomputes, 0) << "the text does not resize its graphic";
    inner->position()->setTextFlow(TextArea::FlowResizeGraphic);
    inner->text->_updateGroupBounds();
    // One recomputation each: the walk goes on past the immediate group, and no group in the chain
    // is done twice.
    EXPECT_EQ(middle->recomputes, 1);
    EXPECT_EQ(outer->recomputes, 1);
}

TEST(TextAreaQueries, VisibleCharactersAndWorthSaving)
{
    struct Case {
        const char* text;
        bool visible;
    };
    const Case cases[] = {{"", false}, {" \t\n\r\u2028\u2029", false}, {"\u00a0", false}, {"  a ", true}, {"\n.", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<Text> text = looseText();
        text->setContents(QString::fromUtf8(c.text));
        EXPECT_EQ(text->containsVisibleCharacters(), c.visible);
        // Being worth saving depends on length alone: a text of nothing but blanks is invisible
        // and still worth saving.
        EXPECT_EQ(text->isWorthSaving(), !QString::fromUtf8(c.text).isEmpty());
    }
}

TEST(TextAreaSettings, WithoutAGraphicTheTextFitsItselfWithPadding)
{
    Ref<Text> text = looseText();
    EXPECT_EQ(text->textFlow(), 2);
    EXPECT_TRUE(text->autoWrap());
    EXPECT_EQ(text->paddingAroundTextInPixels(), 5u);
    // This zero is why an empty text without a graphic needs only 12 points of height, where one
    // in a graphic needs 22.
    EXPECT_EQ(text->verticalPadding(), 0u);
    EXPECT_FALSE(text->isEditable());
}

TEST(TextAreaSettings, SettingsComeFromTheGraphicsStyle)
{
    Ref<TextGraphic> g = textGraphic();
    g->position()->setTextFlow(1);
    g->position()->setAutoWrap(false);
    // Both paddings differ from the usual 5, so a getter that answered with a default instead of
    // the graphic's style would be noticed.
    g->position()->setPaddingAroundTextInPixels(7);
    g->position()->setVerticalPadding(3);
    EXPECT_EQ(g->text->textFlow(), 1);
    EXPECT_FALSE(g->text->autoWrap());
    EXPECT_EQ(g->text->paddingAroundTextInPixels(), 7u);
    EXPECT_EQ(g->text->verticalPadding(), 3u);
    EXPECT_TRUE(g->text->isEditable());
    g->setIsLocked(true);
    EXPECT_FALSE(g->text->isEditable());
}

TEST(TextAreaSettings, PaddingSettersAreUndoableAndRefitTheText)
{
    CanvasFixture f;
    Ref<TextGraphic> g = textGraphicOn(f);
    Text* text = g->text.get();
    // At this width the word still fits on one line with the wider padding, 100 - 30 = 70, so the
    // height changes only by the vertical padding.
    text->setBounds(QRectF(0, 0, 100, 40));
    text->setContents(QStringLiteral("word"));
    f.undo()->removeAllActions();
    const QSizeF before = text->realSize();
    g->changes.clear();
    g->notices.clear();
    {
        UndoStep step(f.document.get());
        text->setPaddingAroundTextInPixels(15);
        text->setVerticalPadding(9);
    }
    EXPECT_EQ(g->position()->paddingAroundTextInPixels(), 15);
    EXPECT_EQ(g->position()->verticalPadding(), 9);
    // The padding goes from 5 to 15 on two sides, 2 x 10 = 20, and the vertical padding from 5 to
    // 9, 2 x 4 = 8.
    EXPECT_EQ(text->realSize(), QSizeF(before.width() + 20, before.height() + 8));
    EXPECT_EQ(g->notices.size(), 2) << "a text that does not resize its graphic asks it to place the text anew";
    EXPECT_EQ(g->changes.count(0x1), 2);
    f.undo()->undo();
    EXPECT_EQ(g->position()->paddingAroundTextInPixels(), 5);
    EXPECT_EQ(g->position()->verticalPadding(), 5);
    // Undoing has to measure the text again as well; restoring the paddings alone would leave the
    // enlarged size behind.
    EXPECT_EQ(text->realSize(), before);
}

TEST(TextAreaSettings, HyphenationIsUndoableAndRecordsNothingWhenUnchanged)
{
    CanvasFixture f;
    Ref<TextGraphic> g = textGraphicOn(f);
    Text* text = g->text.get();
    // Off is the initial state, so setting it once more must not leave a step in which nothing
    // happens.
    text->setAllowsHyphenation(false);
    EXPECT_FALSE(f.undo()->canUndo());
    g->changes.clear();
    {
        UndoStep step(f.document.get());
        text->setAllowsHyphenation(true);
    }
    EXPECT_EQ(text->hyphenationFactor(), 1.0f);
    EXPECT_TRUE(g->changes.isEmpty()) << "an empty text does not redraw";
    f.undo()->undo();
    EXPECT_EQ(text->hyphenationFactor(), 0.0f);
}

TEST(TextAreaAlignment, TheFirstParagraphDecidesAndIsRemembered)
{
    Ref<Text> text = looseText();
    EXPECT_EQ(text->horizontalAlignment(), TextArea::AlignLeft);
    AttributedString right(QStringLiteral("r\nc"), {{NSParagraphStyleAttributeName, paragraph(NSRightTextAlignment)}});
    text->setContents(right);
    EXPECT_EQ(text->horizontalAlignment(), TextArea::AlignRight);
    text->setContents(AttributedString(QStringLiteral("plain")));
    EXPECT_EQ(text->horizontalAlignment(), TextArea::AlignRight) << "no paragraph style: the stored value";
    // Emptying the text through its storage leaves no paragraph to ask, and the stored value
    // answers again.
    text->contents()->deleteCharactersInRange({0, text->contentsLength()});
    EXPECT_EQ(text->horizontalAlignment(), TextArea::AlignRight);
}

TEST(TextAreaAlignment, AdjustingIsOneUndoStepOverEveryParagraph)
{
    CanvasFixture f;
    Ref<TextGraphic> g = textGraphicOn(f);
    Text* text = g->text.get();
    AttributedString three(QStringLiteral("left\n"), {{NSParagraphStyleAttributeName, paragraph(NSLeftTextAlignment)}});
    three.appendAttributedString(AttributedString(QStringLiteral("centre\n"), {{NSParagraphStyleAttributeName, paragraph(NSCenterTextAlignment)}}));
    three.appendAttributedString(AttributedString(QStringLiteral("right"), {{NSParagraphStyleAttributeName, paragraph(NSRightTextAlignment)}}));
    text->setContents(three);
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        text->_setHorizontalAlignment(TextArea::AlignCenter);
        // Storing the setting and applying it to the contents are two calls. Inside one step a
        // single undo takes back both.
        text->makeContentsUseHorizontalAlignment();
    }
    KMTextStorage* storage = text->contents();
    // Newlines included, the paragraphs are characters 0 to 4, 5 to 11 and 12 to 16, so one index
    // falls in each.
    for (qsizetype i : {0, 6, 13})
        EXPECT_EQ(alignmentAt(storage, i), NSCenterTextAlignment);
    EXPECT_EQ(g->position()->horizontalAlignment(), TextArea::AlignCenter);
    f.undo()->undo();
    // The paragraphs return to three different alignments, so the undo has to restore the former
    // attributes and not one former value.
    EXPECT_EQ(alignmentAt(storage, 0), NSLeftTextAlignment);
    EXPECT_EQ(alignmentAt(storage, 6), NSCenterTextAlignment);
    EXPECT_EQ(alignmentAt(storage, 13), NSRightTextAlignment);
    EXPECT_EQ(g->position()->horizontalAlignment(), TextArea::AlignLeft);

    // Codes outside the table align left.
    text->_setHorizontalAlignment(7);
    text->makeContentsUseHorizontalAlignment();
    // The third paragraph was right-aligned again after the undo, so finding it left shows that
    // the unknown code was applied and not ignored.
    EXPECT_EQ(alignmentAt(storage, 13), NSLeftTextAlignment);
}

TEST(TextAreaAlignment, TextTypedIntoAnEmptyStorageTakesTheStoredAlignment)
{
    Ref<Text> text = looseText();
    text->_setHorizontalAlignment(TextArea::AlignCenter);
    KMTextStorage* storage = text->contents();
    // An empty storage has no neighbouring character whose attributes the typed text could take
    // over, so the alignment has to come from the setting.
    storage->replaceCharactersInRange({0, 0}, QStringLiteral("typed"));
    EXPECT_EQ(alignmentAt(storage, 0), NSCenterTextAlignment);
}

TEST(TextAreaOutline, TheOutlineCopyShowsFontsAtTwelvePointsAndNothingElse)
{
    Ref<Text> text = looseText();
    AttributedString styled(QStringLiteral("Bold"), {{NSFontAttributeName, font("Helvetica-Bold", 24)},
                                                     {NSForegroundColorAttributeName, QVariant::fromValue(StyleTest::kRed)}});
    styled.appendAttributedString(AttributedString(QStringLiteral(" none")));
    text->setContents(styled);
    KMTextStorage* outline = text->outlineContents();
    EXPECT_EQ(outline->string(), "Bold none");
    const TextAttributes first = outline->attributesAtIndex(0);
    // Of the two attributes only the font survives, with its face kept and its 24 points brought
    // to 12. The colour is dropped.
    EXPECT_EQ(first.size(), 1);
    EXPECT_EQ(fontAttribute(first).fontName(), "Helvetica-Bold");
    EXPECT_EQ(fontAttribute(first).pointSize(), 12);
    // A run without a font gets none in the copy either.
    EXPECT_TRUE(outline->attributesAtIndex(5).isEmpty());

    text->contents()->replaceCharactersInRange({0, 4}, QStringLiteral("Thin"));
    // This call does the rebuilding, so it must come before the string is read through the older
    // pointer. A pointer kept from an earlier call shows an edit only after the next
    // outlineContents().
    EXPECT_EQ(text->outlineContents(), outline) << "made once";
    EXPECT_EQ(outline->string(), "Thin none") << "rebuilt on every call";
}

TEST(TextAreaDisplayCopy, VariablesAreReplacedOnCanvasesAndShownAsTypedOnMasters)
{
    CanvasFixture f;
    f.canvas->setSheetTitle(QStringLiteral("Sheet"));
    Ref<TextGraphic> g = textGraphicOn(f);
    Text* text = g->text.get();
    text->setContents(QStringLiteral("On <%Canvas%>"));
    ASSERT_TRUE(text->hasDisplayContents());
    EXPECT_EQ(text->displayContents()->string(), "On Sheet");
    EXPECT_EQ(text->activeContents(), text->displayContents());
    EXPECT_EQ(text->contents()->string(), "On <%Canvas%>");
    // What is displayed depends on the canvas's title as well as on the text, and such a text is
    // not cached; the plain ones below are.
    EXPECT_FALSE(text->shouldCache());

    // An unknown name, no marks at all and an opening without a closing: a copy would not differ
    // from the contents, so none is made.
    for (const char* plain : {"<%Nope%> only", "no variables", "<% unfinished"}) {
        SCOPED_TRACE(plain);
        text->setContents(QString::fromUtf8(plain));
        EXPECT_FALSE(text->hasDisplayContents());
        EXPECT_TRUE(text->shouldCache());
    }

    Ref<KMModel> master = KMModel::createMasterModel();
    f.document->addMasterModel(master);
    Ref<TextGraphic> m = textGraphic();
    master->addGraphicToLayerIndex(m, 0);
    m->text->setContents(QStringLiteral("<%Nope%> and <%Canvas%>"));
    // On a master a copy exists even though its string equals the contents, so having a display
    // copy does not mean that something was replaced.
    ASSERT_TRUE(m->text->hasDisplayContents());
    EXPECT_EQ(m->text->displayContents()->string(), "<%Nope%> and <%Canvas%>");

    Ref<TextGraphic> loose = textGraphic();
    loose->text->setContents(QStringLiteral("On <%Canvas%>"));
    EXPECT_FALSE(loose->text->hasDisplayContents()) << "off a canvas nothing is replaced";
}

// A text once found to hold no variable (as a load finds each text it reads) is looked at again
// once its string changes, whichever way it changes, and the variable typed into it is replaced.
TEST(TextAreaDisplayCopy, AVariableThatComesIntoATextScannedBeforeIsReplaced)
{
    CanvasFixture f;
    f.canvas->setSheetTitle(QStringLiteral("Sheet"));
    const struct {
        const char* name;
        std::function<void(KMTextStorage&)> edit;
    } edits[] = {
        {"typed", [](KMTextStorage& s) { s.replaceCharactersInRange({s.length(), 0}, QStringLiteral(" <%Canvas%>")); }},
        {"set as a string", [](KMTextStorage& s) { s.setString(QStringLiteral("On <%Canvas%>")); }},
        {"set as an attributed string",
         [](KMTextStorage& s) { s.setAttributedString(AttributedString(QStringLiteral("On <%Canvas%>"))); }},
    };
    for (const auto& e : edits) {
        Ref<TextGraphic> g = textGraphicOn(f);
        Text* text = g->text.get();
        text->setContents(QStringLiteral("On"));
        EXPECT_FALSE(text->contents()->mayHoldTags()) << e.name;
        // Edits the storage itself and not through setContents(), so the storage has to notice the
        // change of its string on its own.
        e.edit(*text->contents());
        EXPECT_TRUE(text->contents()->mayHoldTags()) << e.name;
        // Brings the display copy up to date before it is read. Appending to the first string
        // gives the same text as the two edits that set it whole, hence one expected result.
        text->updateDisplayContents();
        ASSERT_TRUE(text->hasDisplayContents()) << e.name;
        EXPECT_EQ(text->displayContents()->string(), "On Sheet") << e.name;
    }
}

TEST(TextAreaDatePlaceholders, EachPlaceholderBecomesTheDateInItsFormat)
{
    const QDateTime date(QDate(2024, 3, 9), QTime(14, 5));
    struct Case {
        const char* text;
        bool withDate;
        const char* expected;
    };
    // A format runs from the prefix to the closing mark, leading space included, which is why the
    // first result has two spaces after Made. An empty or blank format gives month, day and
    // two-digit year, a missing date gives Unknown, and an opening without an end stays as typed.
    // In the last case the second prefix belongs to the first one's format and comes out
    // unchanged.
    const Case cases[] = {
        {"Made <%D %Y-%m-%d%> here, <%D%H:%M%>", true, "Made  2024-03-09 here, 14:05"},
        {"<%D %>", true, "03/09/24"},
        {"<%D%>", true, "03/09/24"},
        {"<%D%Y%>", false, "Unknown"},
        {"<%D%Y no end", true, "<%D%Y no end"},
        {"<%D<%D%> stays", true, "<%D stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AttributedString text(QString::fromUtf8(c.text));
        looseText()->updateStorage(text, c.withDate ? std::optional(date) : std::nullopt, QStringLiteral("<%D"));
        EXPECT_EQ(text.string(), QString::fromUtf8(c.expected));
    }
}
