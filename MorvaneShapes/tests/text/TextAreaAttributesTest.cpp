// Alignment commands and undoable attribute edits of a graphic's text: every edit undoes to
// exactly the text it started from, run by run.
#include "CanvasTestSupport.h"
#include "TextAreaTestSupport.h"

#include "text/FontChangeSender.h"

#include "AppKit/Color.h"
#include "AppKit/TextAttributeValues.h"
#include "KytoBase/KBAssert.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CanvasTest;
using namespace TextAreaTest;

namespace {

// Three paragraphs: two fonts and two colours in the first, a run without any attribute in the
// second, kerning and a paragraph style in the third.
AttributedString mixedParagraphs()
{
    // The tests address these runs by index: "Sans " is 0 to 4, "bold" with its newline 5 to 9,
    // "Serif " 10 to 15, "bare" with its newline 16 to 20 and "Mono" 21 to 24, 25 characters in
    // all.
    AttributedString text(QStringLiteral("Sans "), {{NSFontAttributeName, font("Helvetica", 12)},
                                                    {NSForegroundColorAttributeName, color(StyleTest::kRed)}});
    text.appendAttributedString(AttributedString(QStringLiteral("bold\n"), {{NSFontAttributeName, font("Helvetica-Bold", 14)},
                                                                           {NSForegroundColorAttributeName, color(StyleTest::kBlue)}}));
    text.appendAttributedString(AttributedString(QStringLiteral("Serif "), {{NSFontAttributeName, font("Times-Roman", 20)}}));
    text.appendAttributedString(AttributedString(QStringLiteral("bare\n")));
    text.appendAttributedString(AttributedString(QStringLiteral("Mono"), {{NSFontAttributeName, font("Courier", 9)},
                                                                          {NSKernAttributeName, 1.5},
                                                                          {NSParagraphStyleAttributeName, paragraph(NSCenterTextAlignment)}}));
    return text;
}

// A text graphic on a canvas holding text, with the undo history of getting there forgotten.
struct TextOnCanvas {
    explicit TextOnCanvas(const AttributedString& contents)
    {
        graphic = textGraphic();
        f.canvas->addGraphicToLayerIndex(graphic, 0);
        text = graphic->text.get();
        text->setBounds(QRectF(0, 0, 200, 100));
        text->setContents(contents);
        // Clearing comes after the contents are set, so the first undo in a test reaches that
        // test's own step and canUndo() tells whether the test recorded anything.
        f.undo()->removeAllActions();
        // Each step is an undo group of its own, and an edit outside a step raises.
        f.undo()->setGroupsByEvent(false);
        // Changes noted during the setup are dropped as well, so a test can count the ones its own
        // edit causes.
        graphic->changes.clear();
    }
    // Runs edit as one undo step.
    void step(const std::function<void()>& edit)
    {
        // The step lasts as long as this object lives, so it also ends when edit throws, as it
        // does in the tests of bad ranges.
        UndoStep scope(f.document.get());
        edit();
    }
    // This refers to the live text. A test that compares across an edit has to copy it first, as
    // those that keep a before, centred or edited text do.
    const AttributedString& now() const { return text->contents()->realTextStorage(); }
    QVariant at(const QString& name, qsizetype index) const { return text->contents()->attributeAtIndex(name, index); }

    // Members are destroyed in reverse order, so the graphic reference is let go before the canvas
    // and the document it was placed in.
    CanvasFixture f;
    Ref<TextGraphic> graphic;
    // Borrowed from graphic, so it must not be used once the graphic is gone.
    Text* text = nullptr;
};

// A font panel that makes every font 10 points larger, turns attribute sets by a function, and
// shows a fixed state.
class TestSender : public FontChangeSender {
public:
    // A fixed step of 10 makes results easy to predict, such as 12 points becoming 22, and no
    // converted size can equal the old one.
    Font convertFont(const Font& font) const override { return font.fontWithSize(font.pointSize() + 10); }
    Font selectedFont() const override { return {}; }
    QVariantMap convertAttributes(const QVariantMap& attributes) const override
    {
        // One attribute is removed, one is added and the rest pass through, so a test can see
        // removal, insertion and preservation in a single conversion.
        QVariantMap converted = attributes;
        converted.remove(NSForegroundColorAttributeName);
        converted.insert(NSUnderlineStyleAttributeName, int(NSUnderlineStyleSingle));
        return converted;
    }
    State state() const override { return shown; }
    // Off makes the underline and outline commands set their attribute; a test switches this to On
    // to make them remove it.
    State shown = State::Off;
};

} // namespace

TEST(TextAreaAlignmentMapping, StyleCodesAndParagraphAlignmentsMapBothWays)
{
    // Codes 0 to 3 each have an alignment of their own; anything else, negative codes included,
    // falls back to left.
    const struct {
        qint32 code;
        NSTextAlignment alignment;
    } toText[] = {{0, NSLeftTextAlignment}, {1, NSCenterTextAlignment}, {2, NSRightTextAlignment},
                  {3, NSJustifiedTextAlignment}, {4, NSLeftTextAlignment}, {7, NSLeftTextAlignment}, {-1, NSLeftTextAlignment}};
    for (const auto& c : toText)
        EXPECT_EQ(TextArea::textAlignment(c.code), c.alignment) << c.code;
    // Natural alignment has no code and becomes 0, so mapping it there and back gives left, not
    // natural.
    const struct {
        NSTextAlignment alignment;
        qint32 code;
    } fromText[] = {{NSLeftTextAlignment, 0}, {NSCenterTextAlignment, 1}, {NSRightTextAlignment, 2},
                    {NSJustifiedTextAlignment, 3}, {NSNaturalTextAlignment, 0}};
    for (const auto& c : fromText)
        EXPECT_EQ(TextArea::horizontalAlignmentFromTextAlignment(c.alignment), c.code) << c.alignment;
}

TEST(TextAreaAlignmentMapping, SettingTheAlignmentRealignsEveryParagraphInOneUndoStep)
{
    // The paragraphs start at 0, 5, 12 and 18. The last has no paragraph style, so the command
    // must create one there and undo must take it away again.
    AttributedString three(QStringLiteral("left\n"), {{NSParagraphStyleAttributeName, paragraph(NSLeftTextAlignment)}});
    three.appendAttributedString(AttributedString(QStringLiteral("centre\n"), {{NSParagraphStyleAttributeName, paragraph(NSCenterTextAlignment)}}));
    three.appendAttributedString(AttributedString(QStringLiteral("right\n"), {{NSParagraphStyleAttributeName, paragraph(NSRightTextAlignment)}}));
    three.appendAttributedString(AttributedString(QStringLiteral("no style of its own")));
    TextOnCanvas t(three);
    // Every paragraph centred and the alignment stored, after the change and after its redo.
    const auto expectCentred = [&] {
        // One index from each paragraph; 20 lies inside the last one.
        for (qsizetype i : {0, 5, 12, 20})
            EXPECT_EQ(paragraphStyleAttribute(t.text->contents()->attributesAtIndex(i)).alignment(), NSCenterTextAlignment);
        // The alignment is held by the position element as well as by the paragraphs. Both must
        // move together, or the stored setting and the text would disagree.
        EXPECT_EQ(t.graphic->position()->horizontalAlignment(), TextArea::AlignCenter);
        EXPECT_EQ(t.text->currentHorizontalAlignment(), TextArea::AlignCenter);
    };
    // The whole text is compared, so a last paragraph left with an explicit left alignment would
    // fail even though it would look the same.
    const auto expectUndone = [&] {
        EXPECT_EQ(t.now(), three);
        EXPECT_EQ(t.graphic->position()->horizontalAlignment(), TextArea::AlignLeft);
        EXPECT_EQ(t.text->horizontalAlignment(), TextArea::AlignLeft);
    };
    t.step([&] { t.text->setHorizontalAlignment(TextArea::AlignCenter); });
    expectCentred();
    const AttributedString centred = t.now();
    // The second round uses the records that the first undo and redo made themselves, so a redo
    // that forgot to register its own undo would fail here.
    for (int round = 0; round < 2; ++round) {
        t.f.undo()->undo();
        expectUndone();
        t.f.undo()->redo();
        expectCentred();
        EXPECT_EQ(t.now(), centred);
    }

    // A code outside the table is stored as given and aligns left.
    t.step([&] { t.text->setHorizontalAlignment(7); });
    // The stored code stays 7 while the paragraphs get the left fallback of textAlignment(), so
    // reading the setting back does not normalise it.
    EXPECT_EQ(t.graphic->position()->horizontalAlignment(), 7);
    for (qsizetype i : {0, 5, 12})
        EXPECT_EQ(paragraphStyleAttribute(t.text->contents()->attributesAtIndex(i)).alignment(), NSLeftTextAlignment);
}

// Each setter over the whole of three mixed paragraphs: one undo gives every run back exactly,
// including the runs that had no value at all, and redo makes the edit again.
TEST(TextAreaAttributeSetters, UndoGivesEveryRunItsOwnValueBack)
{
    const AttributedString mixed = mixedParagraphs();
    const NSRange whole{0, mixed.length()};
    const TextAttributes replacement{{NSFontAttributeName, font("Courier-Bold", 30)}};
    // Each case names the attribute to look at and the value it must have on all characters
    // afterwards. A missing colour is stored as explicit black, not as the absence of the
    // attribute.
    const struct {
        const char* name;
        std::function<void(TextArea*)> edit;
        QString attribute;
        QVariant value;
    } cases[] = {
        {"colour", [&](TextArea* a) { a->setColor(StyleTest::kHalfRed, whole); }, NSForegroundColorAttributeName,
         color(StyleTest::kHalfRed)},
        {"no colour is black", [&](TextArea* a) { a->setColor(std::nullopt, whole); }, NSForegroundColorAttributeName,
         color(Color::blackColor())},
        {"font", [&](TextArea* a) { a->setFont(Font::fontWithName("Times-Bold", 16), whole); }, NSFontAttributeName,
         font("Times-Bold", 16)},
        {"private font", [&](TextArea* a) { a->_setFont(Font::fontWithName("Times-Bold", 16), whole); }, NSFontAttributeName,
         font("Times-Bold", 16)},
        {"attribute set", [&](TextArea* a) { a->setAttributes(replacement, whole); }, NSFontAttributeName,
         font("Courier-Bold", 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextOnCanvas t(mixed);
        t.step([&] { c.edit(t.text); });
        // Every index is checked because the text has five runs; an edit that stopped at a run or
        // paragraph border would pass a check of the first character.
        for (qsizetype i = 0; i < mixed.length(); ++i)
            ASSERT_EQ(t.at(c.attribute, i), c.value) << i;
        const AttributedString edited = t.now();
        // Five runs change, but observers must hear of it once.
        EXPECT_EQ(t.graphic->changes.count(0x1), 1) << "one edit, one change";

        t.f.undo()->undo();
        // Equality covers the run borders and missing attributes too, so writing one old value
        // back over the whole range would not be enough.
        EXPECT_EQ(t.now(), mixed);
        t.f.undo()->redo();
        EXPECT_EQ(t.now(), edited);
        // This undo uses the record made by the redo, not the one made by the first edit.
        t.f.undo()->undo();
        EXPECT_EQ(t.now(), mixed);
    }
}

TEST(TextAreaAttributeSetters, PartialRangesEmptyRangesAndBadRanges)
{
    TextOnCanvas t(mixedParagraphs());
    const AttributedString before = t.now();
    // Only the range changes; undo puts back just what it held.
    t.step([&] { t.text->setColor(StyleTest::kHalfRed, {3, 8}); });
    // The range {3, 8} covers indices 3 to 10, so 2 and 11 are its nearest neighbours outside.
    // Index 11 is in "Serif ", which never had a colour.
    EXPECT_EQ(t.at(NSForegroundColorAttributeName, 2), color(StyleTest::kRed));
    EXPECT_EQ(t.at(NSForegroundColorAttributeName, 10), color(StyleTest::kHalfRed));
    EXPECT_TRUE(t.at(NSForegroundColorAttributeName, 11).isNull());
    t.f.undo()->undo();
    EXPECT_EQ(t.now(), before);

    // Nothing happens for an empty range; a range past the end is refused before anything is
    // recorded.
    t.text->setColor(StyleTest::kBlue, {4, 0});
    // The range starts inside the text but would end at 110, well past its 25 characters.
    EXPECT_THROW(t.step([&] { t.text->_setFont(Font::fontWithName("Courier", 8), {10, 100}); }), KBException);
    EXPECT_THROW(t.step([&] { t.text->_undoableSetAttribute(NSKernAttributeName, 1, {-1, 2}); }), KBException);
    EXPECT_EQ(t.now(), before);
    // The first edit has already been undone and the refused ones must leave no record, so there
    // is nothing to undo.
    EXPECT_FALSE(t.f.undo()->canUndo());
}

// The kerning undo records one attribute when one value covers the range, else the whole text.
// A change made meanwhile without undo tells the two apart: only the whole text takes it back.
TEST(TextAreaKerning, UniformKerningUndoesTheAttributeMixedKerningTheWholeText)
{
    // In the mixed text the first three characters have a kern of 1 and the last three have none,
    // so no single old value covers the range.
    const struct {
        const char* name;
        AttributedString text;
        bool wholeTextRestored;
    } cases[] = {
        {"uniform", AttributedString(QStringLiteral("kerned"), {{NSKernAttributeName, 1.0}}), false},
        {"mixed", [] {
             AttributedString s(QStringLiteral("ker"), {{NSKernAttributeName, 1.0}});
             s.appendAttributedString(AttributedString(QStringLiteral("ned")));
             return s;
         }(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextOnCanvas t(c.text);
        t.step([&] { t.text->setTracking(2); });
        EXPECT_EQ(t.text->kerning(), 2.0);
        {
            // With registration off, the red stays out of the history and works as a marker:
            // undoing an attribute leaves it, undoing the whole text wipes it.
            t.f.undo()->disableUndoRegistration();
            t.text->contents()->addAttribute(NSForegroundColorAttributeName, color(StyleTest::kRed), {0, 1});
            t.f.undo()->enableUndoRegistration();
        }
        t.f.undo()->undo();
        EXPECT_EQ(t.at(NSKernAttributeName, 0), 1.0);
        EXPECT_EQ(t.at(NSKernAttributeName, 5), c.text.attributeAtIndex(NSKernAttributeName, 5));
        // In the uniform case the red is still there, so isNull() is false; in the mixed case the
        // old text replaced it, so isNull() is true.
        EXPECT_EQ(t.at(NSForegroundColorAttributeName, 0).isNull(), c.wholeTextRestored);
    }
}

TEST(TextAreaKerning, LooseningAndTighteningAddToEveryRun)
{
    // The runs start at 0, 5 and 9 with no kern, 1 and -2; the checks below use these starts.
    AttributedString text(QStringLiteral("none "));
    text.appendAttributedString(AttributedString(QStringLiteral("one "), {{NSKernAttributeName, 1.0}}));
    text.appendAttributedString(AttributedString(QStringLiteral("tight"), {{NSKernAttributeName, -2.0}}));
    TextOnCanvas t(text);
    EXPECT_EQ(t.text->kerning(), std::nullopt) << "mixed";
    t.step([&] { t.text->loosenKerning(); });
    // Each run moves by 0.5 from its own value, and a missing kern counts as 0: 0 gives 0.5, 1
    // gives 1.5 and -2 gives -1.5.
    EXPECT_EQ(t.at(NSKernAttributeName, 0), 0.5);
    EXPECT_EQ(t.at(NSKernAttributeName, 5), 1.5);
    EXPECT_EQ(t.at(NSKernAttributeName, 9), -1.5);
    // Two tightenings in one step take off 1 in all, so 0.5 becomes -0.5, and a single undo takes
    // back both.
    t.step([&] {
        t.text->tightenKerning();
        t.text->tightenKerning();
    });
    EXPECT_EQ(t.at(NSKernAttributeName, 0), -0.5) << "kerning may go below 0";
    EXPECT_EQ(t.at(NSKernAttributeName, 9), -2.5);
    t.f.undo()->undo();
    t.f.undo()->undo();
    EXPECT_EQ(t.now(), text);
}

TEST(TextAreaKerning, KernedSpansStandardKerningAndTheKerningQuery)
{
    AttributedString text(QStringLiteral("standard "));
    text.appendAttributedString(AttributedString(QStringLiteral("three"), {{NSKernAttributeName, 3.0}}));
    TextOnCanvas t(text);
    t.step([&] { t.text->setTrackingForKernedSpans(0); });
    // A stored 0 is not the same as no kern: the attribute now exists on these characters, and the
    // undo below has to remove it again.
    EXPECT_EQ(t.at(NSKernAttributeName, 0), 0.0) << "the run without kern turns kerning off";
    EXPECT_EQ(t.at(NSKernAttributeName, 9), 3.0) << "an explicit kern stays";
    t.f.undo()->undo();
    EXPECT_EQ(t.now(), text);

    t.step([&] { t.text->useStandardKerning(); });
    EXPECT_EQ(t.text->kerning(), 0.0) << "no kern anywhere reads 0";
    // Standard kerning takes the attribute away and does not write a 0, although kerning() reads 0
    // in both situations.
    EXPECT_FALSE(t.now().attributesAtIndex(9).contains(NSKernAttributeName));
    t.f.undo()->undo();
    EXPECT_EQ(t.now(), text);

    // Nothing to do records nothing: standard kerning again, kerned spans where all are kerned.
    t.step([&] { t.text->useStandardKerning(); });
    // The history is emptied once the text is already in the wanted state, so canUndo() then
    // answers for the repeated call alone.
    t.f.undo()->removeAllActions();
    t.step([&] { t.text->useStandardKerning(); });
    EXPECT_FALSE(t.f.undo()->canUndo());
    // This gives each character an explicit kern, so the call for kerned spans finds no run left
    // to change.
    t.step([&] { t.text->setTracking(4); });
    t.f.undo()->removeAllActions();
    t.step([&] { t.text->setTrackingForKernedSpans(0); });
    EXPECT_FALSE(t.f.undo()->canUndo());
    EXPECT_EQ(t.text->kerning(), 4.0);

    // An empty text changes nothing and gets no storage.
    Ref<TextGraphic> empty = textGraphic();
    empty->text->useStandardKerning();
    empty->text->setTracking(2);
    empty->text->loosenKerning();
    EXPECT_EQ(empty->text->kerning(), std::nullopt);
    EXPECT_EQ(empty->text->activeContents(), nullptr);
}

TEST(TextAreaLineSpacing, SpacingIsSetPerParagraphAndNeverGoesBelowZero)
{
    // Alignment is set as well as spacing, so the test can see whether changing the spacing keeps
    // the rest of the paragraph style.
    ParagraphStyle half;
    half.setLineSpacing(0.5);
    half.setAlignment(NSRightTextAlignment);
    AttributedString text(QStringLiteral("first\n"), {{NSParagraphStyleAttributeName, QVariant::fromValue(half)}});
    text.appendAttributedString(AttributedString(QStringLiteral("second")));
    TextOnCanvas t(text);
    // The answer for the whole text is empty when the paragraphs differ, whereas the query by
    // index looks at one paragraph; index 99 is past the end and also gives an empty answer.
    EXPECT_EQ(t.text->interLineSpacing(), std::nullopt) << "two paragraph styles";
    EXPECT_EQ(t.text->interLineSpacingAtIndex(0), 0.5);
    EXPECT_EQ(t.text->interLineSpacingAtIndex(7), std::nullopt) << "no paragraph style";
    EXPECT_EQ(t.text->interLineSpacingAtIndex(99), std::nullopt);

    // The step is 1 and the result stops at 0: the first paragraph goes from 0.5 to 0, and the
    // second, which starts at 0, stays there but gains a style.
    t.step([&] { t.text->decreaseInterLineSpacing(); });
    EXPECT_EQ(t.text->interLineSpacingAtIndex(0), 0.0) << "0.5 - 1 gives 0";
    EXPECT_EQ(t.text->interLineSpacingAtIndex(7), 0.0) << "a paragraph without style counts as the default";
    EXPECT_EQ(paragraphStyleAttribute(t.now().attributesAtIndex(0)).alignment(), NSRightTextAlignment)
        << "only the spacing changes";
    t.step([&] { t.text->increaseInterLineSpacing(); });
    // Both paragraphs now have a spacing of 1, yet the answer is still empty because whole styles
    // are compared, not just their spacing.
    EXPECT_EQ(t.text->interLineSpacing(), std::nullopt) << "the styles still differ in alignment";
    EXPECT_EQ(t.text->interLineSpacingAtIndex(3), 1.0);
    // The range covers indices 6 to 8, but spacing belongs to the paragraph, so index 11 changes
    // as well while the first paragraph keeps its 1.
    t.step([&] { t.text->setInterLineSpacing(6, {6, 3}, false); });
    EXPECT_EQ(t.text->interLineSpacingAtIndex(0), 1.0);
    EXPECT_EQ(t.text->interLineSpacingAtIndex(11), 6.0) << "a paragraph takes the style of its first character";

    // One undo for each of the three steps; at the end the second paragraph must again have no
    // style at all.
    t.f.undo()->undo();
    t.f.undo()->undo();
    t.f.undo()->undo();
    EXPECT_EQ(t.now(), text);

    // This text is on no canvas, so its edits need no undo step around them.
    const Ref<Text> plain = looseText();
    EXPECT_EQ(plain->interLineSpacing(), std::nullopt) << "empty";
    plain->setContents(AttributedString(QStringLiteral("no style")));
    // With no style anywhere the whole-text query gives 0, while the query by index gives an empty
    // answer for such a paragraph.
    EXPECT_EQ(plain->interLineSpacing(), 0.0);
    plain->setInterLineSpacing(3);
    EXPECT_EQ(plain->interLineSpacing(), 3.0);
}

TEST(TextAreaLineSpacing, AFittingGraphicGrowsWithItsSpacingInsideOneBoundsManipulation)
{
    TextOnCanvas t(AttributedString(QStringLiteral("one\ntwo\nthree"), {{NSFontAttributeName, font("Helvetica", 12)}}));
    t.step([&] {
        t.graphic->position()->setTextFlow(TextArea::FlowResizeGraphic);
        // Fitting the graphic first makes the height taken below that of the text itself and not
        // the 100 given at setup.
        t.text->resizeIfNeeded();
    });
    const qreal before = t.text->bounds().height();
    t.graphic->notices.clear();
    t.step([&] { t.text->setInterLineSpacing(10); });
    // Three lines have two gaps of 10 each, hence 20; the check is a lower bound so that it does
    // not depend on how the layout treats the last line.
    EXPECT_GE(t.text->bounds().height(), before + 20) << "at least the two gaps between three lines";
    // The manipulation must be closed again by the time the setter returns, or the graphic would
    // stay in the middle of a bounds change.
    EXPECT_FALSE(t.graphic->isManipulatingBounds());
    EXPECT_FALSE(t.graphic->notices.isEmpty());
}

TEST(TextAreaUnderlineAndOutline, TheSendersStateDecidesBetweenSettingAndRemoving)
{
    // Both commands follow the same rule, so one body tests them through a member pointer; just
    // the attribute and the value written differ.
    const struct {
        const char* name;
        void (TextArea::*command)(FontChangeSender&);
        QString attribute;
        QVariant value;
    } cases[] = {{"underline", &TextArea::underline, NSUnderlineStyleAttributeName, int(NSUnderlineStyleSingle)},
                 {"outline", &TextArea::outline, NSStrokeWidthAttributeName, 3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextOnCanvas t(mixedParagraphs());
        TestSender sender;
        t.step([&] { (t.text->*c.command)(sender); });
        EXPECT_EQ(t.at(c.attribute, 0), c.value);
        EXPECT_EQ(t.at(c.attribute, t.text->contentsLength() - 1), c.value);
        // The sender's state decides, not the text: with On, the same command now removes what it
        // has just set.
        sender.shown = FontChangeSender::State::On;
        t.step([&] { (t.text->*c.command)(sender); });
        EXPECT_TRUE(t.at(c.attribute, 0).isNull());
        // The first undo takes back the removal and the second the setting, which leaves runs
        // without the attribute as they were.
        t.f.undo()->undo();
        EXPECT_EQ(t.at(c.attribute, 3), c.value);
        t.f.undo()->undo();
        EXPECT_EQ(t.now(), mixedParagraphs());

        Ref<TextGraphic> empty = textGraphic();
        (empty->text.get()->*c.command)(sender);
        // Asking for a format on an empty text must not create a storage for it.
        EXPECT_EQ(empty->text->activeContents(), nullptr);
    }
}

TEST(TextAreaFontPanel, ChangeFontConvertsEachRunUpToTheFirstWithoutAFont)
{
    TextOnCanvas t(mixedParagraphs());
    TestSender sender;
    t.step([&] { t.text->changeFont(sender); });
    // Sizes grow by 10 run by run: 12 to 22, 14 to 24 and 20 to 30. The run at 16 has no font and
    // ends the conversion, so the 9 points at 21 stay.
    EXPECT_EQ(fontAttribute(t.now().attributesAtIndex(0)), Font::fontWithName("Helvetica", 22));
    EXPECT_EQ(fontAttribute(t.now().attributesAtIndex(5)), Font::fontWithName("Helvetica-Bold", 24));
    EXPECT_EQ(fontAttribute(t.now().attributesAtIndex(10)), Font::fontWithName("Times-Roman", 30));
    EXPECT_FALSE(t.now().attributesAtIndex(16).contains(NSFontAttributeName));
    EXPECT_EQ(fontAttribute(t.now().attributesAtIndex(21)), Font::fontWithName("Courier", 9))
        << "runs after the first without a font keep theirs";
    EXPECT_EQ(t.graphic->changes.last(), 0x1);
    t.f.undo()->undo();
    EXPECT_EQ(t.now(), mixedParagraphs());
}

TEST(TextAreaFontPanel, ScalingMultipliesEverySizeAndRefitsTheText)
{
    // "big" covers 0 to 2 and "small" starts at 3, so the two indices checked below lie in
    // different runs.
    AttributedString text(QStringLiteral("big"), {{NSFontAttributeName, font("Helvetica", 20)}});
    text.appendAttributedString(AttributedString(QStringLiteral("small"), {{NSFontAttributeName, font("Times-Roman", 10)}}));
    TextOnCanvas t(text);
    t.step([&] {
        t.graphic->position()->setTextFlow(TextArea::FlowResizeGraphic);
        // Without wrapping, larger type makes the lines wider instead of breaking them, so the
        // width shows that the graphic was fitted again.
        t.graphic->position()->setAutoWrap(false);
        t.text->resizeIfNeeded();
    });
    const QRectF before = t.text->bounds();
    t.step([&] { t.text->scaleFont(1.5f); });
    // Each run is scaled from its own size: 20 * 1.5 = 30 and 10 * 1.5 = 15.
    EXPECT_EQ(fontAttribute(t.now().attributesAtIndex(0)).pointSize(), 30);
    EXPECT_EQ(fontAttribute(t.now().attributesAtIndex(3)).pointSize(), 15);
    EXPECT_GT(t.text->bounds().width(), before.width());
    t.f.undo()->undo();
    EXPECT_EQ(t.now(), text);
}

TEST(TextAreaFontPanel, ChangeAttributesConvertsEveryRunAsOneUndoableText)
{
    TextOnCanvas t(mixedParagraphs());
    TestSender sender;
    t.step([&] { t.text->changeAttributes(sender); });
    // The loop also passes through "bare", which had no attributes, so the conversion must reach
    // runs that start out empty; changeFont() stops at that run.
    for (qsizetype i = 0; i < t.text->contentsLength(); ++i) {
        ASSERT_FALSE(t.now().attributesAtIndex(i).contains(NSForegroundColorAttributeName)) << i;
        ASSERT_EQ(t.at(NSUnderlineStyleAttributeName, i), int(NSUnderlineStyleSingle)) << i;
    }
    // Index 22 is in "Mono", whose kern the sender passes through unchanged.
    EXPECT_EQ(t.at(NSKernAttributeName, 22), 1.5) << "what the sender leaves stays";
    t.f.undo()->undo();
    EXPECT_EQ(t.now(), mixedParagraphs());
}

TEST(TextAreaFontPanel, ChangeTextColorColoursEveryRunOfAnotherColour)
{
    TextOnCanvas t(mixedParagraphs());
    t.step([&] { t.text->changeTextColor(QColor(Qt::red)); });
    const Color red = Color::fromQColor(QColor(Qt::red));
    // This includes the runs that had no colour, which must gain the attribute here and lose it
    // again on undo.
    for (qsizetype i = 0; i < t.text->contentsLength(); ++i)
        ASSERT_EQ(colorAttribute(t.at(NSForegroundColorAttributeName, i)), red) << i;
    t.f.undo()->undo();
    EXPECT_EQ(t.now(), mixedParagraphs()) << "runs without colour lose it again";
}
