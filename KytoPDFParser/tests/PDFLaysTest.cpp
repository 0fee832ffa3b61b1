// Text lays built by hand: hit tests by mode with their squared distances, word extension over
// the three character classes, the page's nearest-line hit test, and selected text copied with
// its line feeds.
#include "PDFTestFiles.h"

#include "PDFFont.h"
#include "PDFLineOfLays.h"
#include "PDFPageLays.h"
#include "PDFSimpleLay.h"

#include <gtest/gtest.h>

namespace {

// A lay of the given text at (x0, y) on the page, each code `width` wide and `step` apart.
Ref<PDFSimpleLay> layOf(const QByteArray& text, qsizetype location, double x0 = 0, double y = 0, double step = 10, double width = 8)
{
    // The box starts with no width: addCharacter widens it, while its height stays 12, from 2
    // below the baseline to 10 above.
    Ref<PDFSimpleLay> lay = makeRef<PDFSimpleLay>(QTransform::fromTranslate(x0, y), QRectF(0, -2, 0, 12));
    // The location is the page index of the first character, so "AB" at 40 holds characters 40 and
    // 41, with 42 as the position after them.
    lay->setCharacterLocation(location);
    // With the defaults a step of 10 exceeds the width of 8, which leaves a gap of 2 after each
    // character for the hit tests to probe.
    for (qsizetype i = 0; i < text.size(); ++i)
        lay->addCharacter(uchar(text[i]), uchar(text[i]), double(i) * step, width);
    return lay;
}

// Joins lays into one line. The caller keeps the indices contiguous: `location` has to be that of
// the first lay, and each further lay starts where the one before ends.
Ref<PDFLineOfLays> lineOf(const QList<Ref<PDFSimpleLay>>& lays, qsizetype location, const QRectF& frame)
{
    Ref<PDFLineOfLays> line = makeRef<PDFLineOfLays>(location);
    for (const Ref<PDFSimpleLay>& lay : lays)
        line->addLay(lay);
    // The frame is given in page coordinates by hand, not worked out from the lays here. Tests
    // that look up characters by index alone can pass an empty one.
    line->setFrame(frame);
    return line;
}

TEST(PDFSimpleLay, HitTestGivesPositionsInModeOneAndCharactersInModeTwo)
{
    // Entries at x 0 and 10, each 8 wide: the bounds span 0 to 18.
    const Ref<PDFSimpleLay> lay = layOf("AB", 40);
    ASSERT_DOUBLE_EQ(lay->bounds().x() + lay->bounds().width(), 18);
    // In mode 1 the middle of a character decides: "A" spans 0 to 8, so x 3 gives position 40 and
    // x 5 gives 41, and x 15 lies past the middle of "B" at 14, giving 42. In mode 2 the range
    // covers the character itself, and x 9, in the gap, goes to "B". Outside the bounds both modes
    // give an empty range, with the squared distance to the nearer edge: x 21 is 3 past 18, hence
    // 9.
    const struct {
        double x;
        int mode;
        NSRange range;
        double distance;
    } cases[] = {
        {3, 1, {40, 0}, 0}, {5, 1, {41, 0}, 0}, {9, 1, {41, 0}, 0}, {15, 1, {42, 0}, 0},
        {3, 2, {40, 1}, 0}, {9, 2, {41, 1}, 0}, {17, 2, {41, 1}, 0},
        {-4, 1, {40, 0}, 16}, {-4, 2, {40, 0}, 16}, {21, 1, {42, 0}, 9},
    };
    for (const auto& c : cases) {
        // A squared distance is never negative, so -1 shows up a call that leaves it unwritten.
        double distance = -1;
        // The y of 100 is far outside the lay's height, yet the distances stay as listed: a lay
        // measures along its own x only, and choosing between lines is left to the page.
        EXPECT_EQ(lay->rangeOfMousePoint({c.x, 100}, c.mode, &distance), c.range) << "x " << c.x << " mode " << c.mode;
        EXPECT_DOUBLE_EQ(distance, c.distance) << "x " << c.x << " mode " << c.mode;
    }
}

// No character location is set here, so the ranges count from 0. Page x 110 becomes (110 - 100) /
// 2 = 5, past the middle of "A", hence position 1.
TEST(PDFSimpleLay, HitTestMapsThePointIntoTheLaysOwnSpace)
{
    // Scaled by 2 and placed at x 100: page x 106 is lay x 3.
    Ref<PDFSimpleLay> lay = makeRef<PDFSimpleLay>(QTransform(2, 0, 0, 2, 100, 50), QRectF(0, 0, 0, 10));
    lay->addCharacter('A', 'A', 0, 8);
    lay->addCharacter('B', 'B', 10, 8);
    double distance = -1;
    EXPECT_EQ(lay->rangeOfMousePoint({106, 0}, 1, &distance), NSMakeRange(0, 0));
    EXPECT_EQ(lay->rangeOfMousePoint({110, 0}, 1, &distance), NSMakeRange(1, 0));
    EXPECT_EQ(lay->rangeOfMousePoint({92, 0}, 1, &distance), NSMakeRange(0, 0));
    // The distance is in the lay's units: page x 92 is lay x -4, which gives 16, where page units
    // would give 64.
    EXPECT_DOUBLE_EQ(distance, 16);
}

// The range is in page indices, with "a" at 10 and the final "e" at 18. A range that cannot grow
// comes back as it was, not as an empty or missing one.
TEST(PDFSimpleLay, ExtendRangeGrowsOverOneClassWithinTheLay)
{
    // Page indices 10…: "ab-c  d.e"
    const Ref<PDFSimpleLay> lay = layOf("ab-c  d.e", 10);
    const struct {
        NSRange range;
        const KFByteSet* set;
        NSRange expected;
    } cases[] = {
        {{11, 1}, &PDFSimpleLay::wordSet(), {10, 4}},       // a hyphenated word is one word
        {{12, 0}, &PDFSimpleLay::wordSet(), {10, 4}},       // from a position between characters
        {{14, 1}, &PDFSimpleLay::whiteSpaceSet(), {14, 2}}, // the run of spaces
        {{17, 1}, &PDFSimpleLay::otherSet(), {17, 1}},      // "." alone
        {{16, 1}, &PDFSimpleLay::wordSet(), {16, 1}},       // "d" stops at "."
        {{5, 2}, &PDFSimpleLay::wordSet(), {5, 2}},         // before the lay: untouched
        {{19, 0}, &PDFSimpleLay::wordSet(), {18, 1}},       // at the end: back over "e" only
        {{25, 0}, &PDFSimpleLay::wordSet(), {25, 0}},       // past the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(lay->extendRange(c.range, *c.set), c.expected) << c.range.location << "+" << c.range.length;
    // Addresses are compared because the lay hands out references to the shared sets, not copies.
    // An index outside the lay, such as 99, gets the other set.
    EXPECT_EQ(&lay->byteSetForCharacterAtRange(10), &PDFSimpleLay::wordSet());
    EXPECT_EQ(&lay->byteSetForCharacterAtRange(14), &PDFSimpleLay::whiteSpaceSet());
    EXPECT_EQ(&lay->byteSetForCharacterAtRange(17), &PDFSimpleLay::otherSet());
    EXPECT_EQ(&lay->byteSetForCharacterAtRange(99), &PDFSimpleLay::otherSet());
}

TEST(PDFSimpleLay, EveryCodeIsInExactlyOneClass)
{
    // The sum is 0 for a code that no set holds and 2 for one that two sets share, so 1 proves
    // both that the classes cover every byte and that they don't overlap.
    for (int code = 0; code < 256; ++code) {
        const int in = int(PDFSimpleLay::whiteSpaceSet().contains(uchar(code))) + int(PDFSimpleLay::wordSet().contains(uchar(code))) +
                       int(PDFSimpleLay::otherSet().contains(uchar(code)));
        EXPECT_EQ(in, 1) << code;
    }
    EXPECT_TRUE(PDFSimpleLay::wordSet().contains('&'));
    EXPECT_TRUE(PDFSimpleLay::whiteSpaceSet().contains('\t'));
}

TEST(PDFSimpleLay, ALayOfAFontTakesItsAdvancesAndEquivalents)
{
    const Ref<PDFFont> font = PDFFont::resourceName(
        QStringLiteral("F1"), PDFTestFiles::parsedObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                                                         "/LastChar 33 /Widths [250 300] /FontDescriptor << /FontBBox [0 -200 1000 900] >> >>")
                                  .get());
    ASSERT_TRUE(font);
    Ref<PDFSimpleLay> lay = makeRef<PDFSimpleLay>(font.get(), QTransform());
    // This form takes only the code and its x; the width comes from the font. Code 33 is the
    // second entry of Widths, 300 thousandths, hence 0.3.
    lay->addCharacter(' ', 0);
    lay->addCharacter('!', 0.25);
    ASSERT_EQ(lay->count(), 2u);
    EXPECT_DOUBLE_EQ(lay->buffer()[1].width, 0.3);
    EXPECT_EQ(lay->buffer()[0].macRoman, 32);
    // Position 1 lies between the space and "!", so growing over white space reaches back to the
    // space and stops before "!".
    EXPECT_EQ(lay->extendRange({1, 0}, PDFSimpleLay::whiteSpaceSet()), NSMakeRange(0, 1));
    // The width is the last x plus its advance, 0.25 + 0.3, while the vertical extent comes from
    // the font's bounding box, not from the glyphs used.
    EXPECT_EQ(lay->bounds(), QRectF(0, font->boundingBox().y(), 0.55, font->boundingBox().height()));
    EXPECT_EQ(lay->pdfFont(), font.get());
}

TEST(PDFLineOfLays, FindsTheLayOfAPageCharacter)
{
    // "ab" holds 5 and 6 and "cde" holds 7 to 9, so 8 falls in the second lay and 10 is one past
    // the line.
    const Ref<PDFLineOfLays> line = lineOf({layOf("ab", 5), layOf("cde", 7, 30)}, 5, {});
    EXPECT_EQ(line->characterRange(), NSMakeRange(5, 5));
    qsizetype index = -1;
    EXPECT_EQ(line->layAndLayIndex(&index, 8), line->lays()[1].get());
    EXPECT_EQ(index, 1);
    EXPECT_EQ(line->layAndLayIndex(&index, 10), nullptr);
    // A miss sets the index to 0, which is also the first lay's index, so only the null pointer
    // tells the two apart.
    EXPECT_EQ(index, 0);
}

TEST(PDFPageLays, AnEmptyPageHasNoTextNoHitsAndNoFrame)
{
    // None of these calls needs a line to exist: a hit answers the empty range at 0, and selecting
    // that range still gives no rectangle.
    PDFPageLays lays;
    EXPECT_EQ(lays.rangeOfMousePoint({10, 10}), NSMakeRange(0, 0));
    EXPECT_TRUE(lays.selectedString().isEmpty());
    EXPECT_TRUE(lays.textWithoutReturns().isEmpty());
    EXPECT_TRUE(lays.selectedLinesRect().isNull());
    lays.setSelectionRange({0, 0});
    EXPECT_TRUE(lays.selectedLinesRect().isNull());
    EXPECT_TRUE(lays.selectionRTFGenerator().asciiString().isEmpty());
}

// Page indices run on across the lines, 0 to 4 and then 5 to 9: the line break has no index of its
// own. Page y grows upward, so the first line has the larger y.
class TwoLinePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "Hello" on the upper line (page y 700), "World" on the lower one (page y 680).
        lays.addLine(lineOf({layOf("Hello", 0, 72, 700)}, 0, QRectF(72, 698, 48, 12)));
        // The lower frame starts at a half unit so that rounding to whole units shows in the
        // selection's rectangle.
        lays.addLine(lineOf({layOf("World", 5, 72, 680)}, 5, QRectF(72, 678.5, 48, 12)));
    }
    PDFPageLays lays;
};

TEST_F(TwoLinePage, CopiesTheSelectionWithALineFeedAfterEachWholeLine)
{
    // The line feed depends on the selection reaching a line's last character, not on where it
    // starts: {7, 3} begins inside "World" and still ends with one, while {0, 9} stops at "l" and
    // gets none.
    const struct {
        NSRange selection;
        const char* text;
    } cases[] = {
        {{0, 10}, "Hello\nWorld\n"},
        {{0, 9}, "Hello\nWorl"},
        {{2, 5}, "llo\nWo"},
        {{7, 3}, "rld\n"},
        {{NSNotFound, 0}, ""},
    };
    for (const auto& c : cases) {
        lays.setSelectionRange(c.selection);
        EXPECT_EQ(lays.selectedString(), QString::fromLatin1(c.text)) << c.selection.location;
    }
    lays.setSelectionRange({0, 10});
    EXPECT_TRUE(lays.selectionRTFGenerator().rtfData().contains("Hello\\par"));
    EXPECT_EQ(lays.textWithoutReturns(), QStringLiteral("HelloWorld"));
}

TEST_F(TwoLinePage, HitTestPicksTheNearestLine)
{
    EXPECT_EQ(lays.rangeOfMousePoint({75, 703}), NSMakeRange(0, 0));
    // x 95 is 23 into the line, just before the middle of the third character at 24, so the
    // position is 2 within "World" and 5 + 2 = 7 on the page.
    EXPECT_EQ(lays.rangeOfMousePoint({95, 682}), NSMakeRange(7, 0));
    // Past the end of both lines, nearer the lower one.
    EXPECT_EQ(lays.rangeOfMousePoint({300, 670}), NSMakeRange(10, 0));
    // Mode 2 answers the character under the point instead of a position, so the same x on the
    // upper line gives {2, 1}.
    lays.setSelectionMode(2);
    EXPECT_EQ(lays.rangeOfMousePoint({95, 703}), NSMakeRange(2, 1));
}

TEST_F(TwoLinePage, SelectedLinesRectIsTheIntegralUnionOfTheSelectedLines)
{
    // One selected character is enough to take the whole frame of its line.
    lays.setSelectionRange({3, 1});
    EXPECT_EQ(lays.selectedLinesRect(), QRectF(72, 698, 48, 12));
    // Characters 3 to 6 touch both lines. Their frames reach from 678.5 to 710, and rounding
    // outward gives 678 with a height of 32.
    lays.setSelectionRange({3, 4});
    EXPECT_EQ(lays.selectedLinesRect(), QRectF(72, 678, 48, 32));
    lays.clearSelectionRange();
    EXPECT_TRUE(lays.selectedLinesRect().isNull());
    EXPECT_EQ(lays.selectionMode(), 1);
}

} // namespace
