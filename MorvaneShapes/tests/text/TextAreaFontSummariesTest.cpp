// Font style summaries of a graphic's text, line by line, their comparison and application, and
// the conversion and repair of text colours.
#include "CanvasTestSupport.h"
#include "TextAreaTestSupport.h"

#include "AppKit/Color.h"
#include "AppKit/TextAttributeValues.h"
#include "ColorSync/ICCProfile.h"
#include "ColorSync/KAColorProfile.h"
#include "KytoAppKit/KAColor.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace CanvasTest;
using namespace TextAreaTest;

namespace {

// Expected values are built with the same keys a summary is expected to hold: colour and kern are
// there even when the text sets neither, as black and 0.
TextAttributes summary(const QVariant& fontValue, const Color& c, qreal kern)
{
    // The font goes in only when a valid value is given, since a null entry under the font key
    // would make this map unequal to a summary that has no font key.
    TextAttributes s{{NSForegroundColorAttributeName, color(c)}, {NSKernAttributeName, kern}};
    if (fontValue.isValid())
        s.insert(NSFontAttributeName, fontValue);
    return s;
}

// Wraps the contents in a text made by looseText(), so the summary, comparison and colour tests
// need no canvas or undo manager.
Ref<Text> textOf(const AttributedString& contents)
{
    Ref<Text> text = looseText();
    text->setContents(contents);
    return text;
}

} // namespace

TEST(TextAreaFontSummaries, EachLineThatCarriesFontColourOrKernGivesOneSummary)
{
    const QVariant helvetica = font("Helvetica", 12);
    // The newline belongs to the bare first line, so "bare\n" has no attribute at all and gives no
    // summary. The list then starts with the second line, which has a kern of 2 and takes black
    // for its missing colour.
    AttributedString unmarkedFirstLine(QStringLiteral("bare\n"));
    unmarkedFirstLine.appendAttributedString(AttributedString(QStringLiteral("kerned"), {{NSKernAttributeName, 2.0}}));
    // Each case pairs a text with its full list of summaries. A closing newline opens no further
    // line: "one\n" gives one summary while "one\ntwo" gives two.
    const struct {
        const char* name;
        AttributedString text;
        QList<TextAttributes> expected;
    } cases[] = {
        {"two lines of one style", AttributedString(QStringLiteral("one\ntwo"), {{NSFontAttributeName, helvetica}}),
         {summary(helvetica, Color::blackColor(), 0), summary(helvetica, Color::blackColor(), 0)}},
        {"one line ended by a newline", AttributedString(QStringLiteral("one\n"), {{NSFontAttributeName, helvetica}}),
         {summary(helvetica, Color::blackColor(), 0)}},
        {"a first line without attributes", unmarkedFirstLine, {summary({}, Color::blackColor(), 2)}},
        {"colour alone", AttributedString(QStringLiteral("red"), {{NSForegroundColorAttributeName, color(StyleTest::kRed)}}),
         {summary({}, StyleTest::kRed, 0)}},
        {"no attributes", AttributedString(QStringLiteral("a\nb")), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<Text> text = textOf(c.text);
        const std::optional<QList<TextAttributes>> summaries = text->paragraphFontAttributes();
        ASSERT_TRUE(summaries);
        EXPECT_EQ(*summaries, c.expected);
        // The starting attributes look at the first character alone. In the case with a bare first
        // line the list of summaries has one entry, yet the starting attributes are empty, so the
        // two must not be taken as the same thing.
        EXPECT_EQ(text->startingFontAttributes(), c.text.attributesAtIndex(0).isEmpty() ? TextAttributes() : c.expected.first());
    }
    // A text given no contents answers nullopt, whereas the text "a\nb" without attributes answers
    // a list that is present but empty. Callers can tell the two apart.
    const Ref<Text> empty = looseText();
    EXPECT_EQ(empty->paragraphFontAttributes(), std::nullopt);
    EXPECT_TRUE(empty->startingFontAttributes().isEmpty());
}

TEST(TextAreaFontSummaries, ApplyingGivesEachLineItsSummaryAndUndoesRunByRun)
{
    CanvasFixture f;
    Ref<TextGraphic> g = textGraphic();
    f.canvas->addGraphicToLayerIndex(g, 0);
    // The finished text is "one line\ntwo\nthree": the first line covers characters 0 to 8, the
    // second 9 to 12 and the third 13 to 17. The first line mixes two runs, 0 to 3 with font and
    // colour and 4 to 8 with kern only, so a single value saved per line could not restore it.
    AttributedString mixed(QStringLiteral("one "), {{NSFontAttributeName, font("Times-Roman", 20)},
                                                    {NSForegroundColorAttributeName, color(StyleTest::kBlue)}});
    mixed.appendAttributedString(AttributedString(QStringLiteral("line\ntwo\n"), {{NSKernAttributeName, 4.0}}));
    mixed.appendAttributedString(AttributedString(QStringLiteral("three"), {{NSFontAttributeName, font("Courier", 9)}}));
    g->text->setContents(mixed);
    // Setting up the text may have recorded undo actions of its own; they are dropped so that the
    // single undo below concerns the applied summary alone.
    f.undo()->removeAllActions();

    const TextAttributes only = summary(font("Helvetica-Bold", 16), StyleTest::kRed, 1.5);
    {
        // The inner block ends the life of the step before undo() is called further down.
        UndoStep step(f.document.get());
        g->text->applyParagraphFontAttributes({only});
    }
    // This is a reference to the live storage, not a snapshot. The same name shows the text after
    // the first application, after the undo and after the second application.
    const AttributedString& now = g->text->contents()->realTextStorage();
    for (qsizetype i = 0; i < now.length(); ++i) {
        const TextAttributes at = now.attributesAtIndex(i);
        ASSERT_EQ(at.value(NSFontAttributeName), only.value(NSFontAttributeName)) << i;
        ASSERT_EQ(at.value(NSForegroundColorAttributeName), only.value(NSForegroundColorAttributeName)) << i;
        ASSERT_EQ(at.value(NSKernAttributeName), 1.5) << i;
    }
    // One summary was applied to three lines, and reading them back gives it three times, once for
    // each line.
    EXPECT_EQ(g->text->paragraphFontAttributes(), (QList<TextAttributes>{only, only, only}));
    f.undo()->undo();
    EXPECT_EQ(now, mixed) << "every run of every line is back";

    // A summary without a font leaves the fonts; values of the wrong type are passed over.
    const TextAttributes noFont{{NSForegroundColorAttributeName, color(StyleTest::kRed)},
                                {NSKernAttributeName, QStringLiteral("wide")},
                                {NSFontAttributeName, QStringLiteral("Helvetica")}};
    // Two summaries meet three lines: the first goes to characters 0 to 8, the second to 9 to 12
    // and, being the last, also to 13 to 17. The indices 5, 9 and 14 below pick one character from
    // each line.
    g->text->applyParagraphFontAttributes({summary(font("Courier", 30), StyleTest::kBlue, 0), noFont});
    EXPECT_EQ(now.attributeAtIndex(NSFontAttributeName, 5), font("Courier", 30));
    EXPECT_TRUE(now.attributeAtIndex(NSFontAttributeName, 9).isNull()) << "the second line gets no font";
    EXPECT_EQ(now.attributeAtIndex(NSForegroundColorAttributeName, 9), color(StyleTest::kRed));
    // The kern of 4 set in the original text survives, because "wide" is a string and not a
    // number.
    EXPECT_EQ(now.attributeAtIndex(NSKernAttributeName, 9), 4.0);
    EXPECT_EQ(now.attributeAtIndex(NSFontAttributeName, 14), font("Courier", 9)) << "the last summary serves the rest";
    EXPECT_EQ(now.attributeAtIndex(NSForegroundColorAttributeName, 14), color(StyleTest::kRed));
}

TEST(TextAreaFontSummaries, SimilarityComparesTheStartOfBothTexts)
{
    const QVariant helvetica = font("Helvetica", 12);
    // Gives the four letters a common font and adds the extra attributes, so two texts made this
    // way differ only in what the case names.
    const auto styled = [&](const TextAttributes& extra) {
        TextAttributes a{{NSFontAttributeName, helvetica}};
        a.insert(extra);
        return AttributedString(QStringLiteral("text"), a);
    };
    // Missing values count as their defaults: no colour equals black and no kern equals 0. The
    // mask case shows that leaving out the text fonts bit also leaves out colour, as red against
    // none then passes. Emptiness still counts under that mask, since an empty text and a filled
    // one are not similar. The characters themselves play no part: "text" matches "x".
    const struct {
        const char* name;
        AttributedString a, b;
        quint32 mask;
        bool similar;
    } cases[] = {
        {"black and no colour", styled({{NSForegroundColorAttributeName, color(Color::blackColor())}}), styled({}),
         StyleFilterAll, true},
        {"red and blue", styled({{NSForegroundColorAttributeName, color(StyleTest::kRed)}}),
         styled({{NSForegroundColorAttributeName, color(StyleTest::kBlue)}}), StyleFilterAll, false},
        {"kern 0 and none", styled({{NSKernAttributeName, 0.0}}), styled({}), StyleFilterAll, true},
        {"kern 1 and none", styled({{NSKernAttributeName, 1.0}}), styled({}), StyleFilterAll, false},
        {"other font", styled({}), AttributedString(QStringLiteral("text"), {{NSFontAttributeName, font("Helvetica", 13)}}),
         StyleFilterAll, false},
        {"font and none", styled({}), AttributedString(QStringLiteral("text")), StyleFilterAll, false},
        {"fonts not asked", styled({{NSForegroundColorAttributeName, color(StyleTest::kRed)}}),
         AttributedString(QStringLiteral("x")), StyleFilterAll & ~quint32(StyleFilterTextFonts), true},
        {"empty and not", AttributedString(), styled({}), StyleFilterAll & ~quint32(StyleFilterTextFonts), false},
        {"both empty", AttributedString(), AttributedString(), StyleFilterAll, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<Text> a = textOf(c.a), b = textOf(c.b);
        EXPECT_EQ(a->isSimilarToTextArea(b.get(), c.mask), c.similar);
        // The comparison has to be symmetric, so each case is asked from both sides.
        EXPECT_EQ(b->isSimilarToTextArea(a.get(), c.mask), c.similar);
        // Leaving out the mask must give the same answer as asking for everything.
        if (c.mask == StyleFilterAll) {
            EXPECT_EQ(a->isSimilarToTextArea(b.get()), c.similar);
        }
    }
    // A null other text compares like an empty one: similar to an empty text, not similar to a
    // filled one.
    EXPECT_TRUE(textOf(AttributedString())->isSimilarToTextArea(nullptr));
    EXPECT_FALSE(textOf(styled({}))->isSimilarToTextArea(nullptr));
}

TEST(TextAreaColours, ConvertingBetweenProfilesReachesEveryRunAndComesBack)
{
    KMError error;
    // The second RGB profile is looked up in the folder of the working CMYK profile, so the test
    // needs that file installed beside it. If it can't be read, the test stops with the error's
    // text.
    const std::optional<ICCProfile> wideRGB = ICCProfile::fromFile(
        QFileInfo(ICCProfile::workingCMYKPath()).dir().filePath(QStringLiteral("a98.icc")), &error);
    ASSERT_TRUE(wideRGB) << error.displayString().toStdString();
    const Ref<KAColorProfile> srgb = KAColorProfile::defaultDocumentProfile();
    // Only the RGB part is taken from the file; CMYK and grey use the working and generic
    // profiles.
    const Ref<KAColorProfile> wide = makeRef<KAColorProfile>(*wideRGB, ICCProfile::workingCMYK(), ICCProfile::genericGray());

    const Color green = Color::colorWithCalibratedRed(0.2, 0.8, 0.3);
    // "green " fills characters 0 to 5 and "none" 6 to 9, so index 7 below lies in the run without
    // a colour.
    AttributedString text(QStringLiteral("green "), {{NSForegroundColorAttributeName, color(green)}});
    text.appendAttributedString(AttributedString(QStringLiteral("none")));
    const Ref<Text> area = textOf(text);
    area->convertFromColorProfile(srgb.get(), wide.get());
    const std::optional<Color> converted = colorAttribute(area->contents()->attributeAtIndex(NSForegroundColorAttributeName, 0));
    ASSERT_TRUE(converted);
    // The colour must really have changed here, otherwise a conversion that did nothing would pass
    // the round trip below.
    EXPECT_FALSE(KAColor::isSimilarToColor(*converted, green));
    EXPECT_TRUE(colorAttribute(area->contents()->attributeAtIndex(NSForegroundColorAttributeName, 7)))
        << "text without colour is converted as black";
    // Swapping the two profiles reverses the conversion. The result is compared by similarity, not
    // equality, as two conversions may leave small rounding differences.
    area->convertFromColorProfile(wide.get(), srgb.get());
    EXPECT_TRUE(KAColor::isSimilarToColor(*colorAttribute(area->contents()->attributeAtIndex(NSForegroundColorAttributeName, 0)), green));
}

TEST(TextAreaColours, ColoursGivenAsNumberListsAreRepaired)
{
    // Three numbers are read as red, green and blue, and a fourth as alpha. Each number is brought
    // into 0 to 1, so 2.0, -1 and NaN become 1, 0 and 0. A list that is too short, a list of
    // strings and a plain string all become black, while a real colour stays as it is.
    const struct {
        const char* name;
        QVariant value;
        QVariant repaired;
    } cases[] = {
        {"red", QVariantList{1, 0, 0}, color(Color::colorWithCalibratedRed(1, 0, 0))},
        {"half-transparent blue", QVariantList{0, 0, 1, 0.5}, color(Color::colorWithCalibratedRed(0, 0, 1, 0.5))},
        {"too few numbers", QVariantList{1, 0}, color(Color::blackColor())},
        {"not numbers", QVariantList{"1", "0", "0"}, color(Color::blackColor())},
        {"a string", QStringLiteral("red"), color(Color::blackColor())},
        {"out of range", QVariantList{2.0, -1, qQNaN()}, color(Color::colorWithCalibratedRed(1, 0, 0))},
        {"a colour", color(StyleTest::kHalfRed), color(StyleTest::kHalfRed)},
        {"none", QVariant(), QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttributedString contents(QStringLiteral("plain "));
        TextAttributes coloured;
        // For the last case the key is left out altogether, which checks that the repair adds no
        // colour where none was set.
        if (c.value.isValid())
            coloured.insert(NSForegroundColorAttributeName, c.value);
        contents.appendAttributedString(AttributedString(QStringLiteral("coloured"), coloured));
        const Ref<TextStorage> storage = makeRef<TextStorage>(contents);
        // The repair works on the storage in place. "plain " takes characters 0 to 5, so index 8
        // lies in the coloured word and index 0 before it.
        TextArea::validateTextStorageColors(*storage);
        EXPECT_EQ(storage->attributeAtIndex(NSForegroundColorAttributeName, 8), c.repaired);
        // The run beside the repaired one must stay without a colour.
        EXPECT_TRUE(storage->attributeAtIndex(NSForegroundColorAttributeName, 0).isNull());
    }
}
