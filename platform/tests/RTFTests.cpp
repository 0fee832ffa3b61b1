/*
 * Exercises the RTF reader and writer from both ends. The helpers build attributed texts, send
 * them through the writer and back, load sample documents from disk and pull out the font or
 * paragraph style at an index. Round-trip tests compare whole attributed strings, while reader
 * tests check characters first and then use offsets found in the expected string to look up
 * attributes. The later tests cover broken, huge and randomly damaged input, sharing of attribute
 * dictionaries, and agreement between different ways into the reader. Tests keep no state between
 * them, apart from whatever the reader itself retains from earlier headers.
 */
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/RTFReader.h"
#include "AppKit/RTFWriter.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

#include <random>

namespace RTFTestsDetail {

// Wraps the font in a QVariant because attribute dictionaries hold variants; fontAt unwraps it
// again with value<Font>().
QVariant fontValue(const char* name, qreal size)
{
    return QVariant::fromValue(Font::fontWithName(QString::fromLatin1(name), size));
}

QVariant colorValue(const Color& c) { return QVariant::fromValue(c); }

// One stretch of a test text: its characters and attributes beyond font and paragraph style.
struct Piece {
    QString text;
    TextAttributes attributes;
};

// Builds a text whose every character has a font and a paragraph style, as read RTF always has.
AttributedString styledText(const std::vector<Piece>& pieces, const ParagraphStyle& paragraph = {})
{
    // Pieces are appended in order, so an index into the result is the summed length of the
    // earlier pieces plus the offset in its own. An empty list gives an empty text.
    AttributedString out;
    for (const Piece& piece : pieces) {
        // A copy, since the pieces are const and the defaults below are added per piece.
        TextAttributes attributes = piece.attributes;
        // A font given by the piece wins; Helvetica 12 only fills the gap. Without it a round trip
        // would compare a run that has no font with one that the reader gave a font, and fail.
        if (!attributes.contains(NSFontAttributeName))
            attributes.insert(NSFontAttributeName, fontValue("Helvetica", 12));
        // Likewise for the paragraph style: the piece's own comes first, then the one passed for
        // the whole text.
        if (!attributes.contains(NSParagraphStyleAttributeName))
            attributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(paragraph));
        out.appendAttributedString(AttributedString(piece.text, attributes));
    }
    return out;
}

// Lists one line per attribute run for failure messages, with the half-open range, the characters
// and the attribute keys. Values are left out, so two runs that differ just in a value, such as
// two font sizes, look the same here.
QString describe(const AttributedString& text)
{
    QString out;
    // The stop flag goes unnamed and untouched, so the walk covers the whole text.
    text.enumerateAttributesInRange({0, text.length()}, [&](const TextAttributes& a, NSRange r, bool*) {
        out += QStringLiteral("[%1..%2) %3: ").arg(r.location).arg(r.end()).arg(text.string().mid(r.location, r.length));
        for (auto it = a.begin(); it != a.end(); ++it)
            out += it.key() + QLatin1Char(' ');
        out += QLatin1Char('\n');
    });
    return out;
}

// Writes the whole text and reads it back. If reading fails, the expectation records it and an
// empty text is returned, so the caller goes on to its comparisons and a table of cases runs to
// its end.
AttributedString roundTrip(const AttributedString& text)
{
    KMError error;
    const std::optional<AttributedString> read = attributedStringFromRTF(RTFFromRange(text, {0, text.length()}), &error);
    EXPECT_TRUE(read.has_value()) << qPrintable(error.displayString());
    return read.value_or(AttributedString());
}

// Reads a sample document from the test data directory. A file that can't be opened fails the
// expectation but still returns, with empty bytes; callers that assert on the read result then
// stop there.
QByteArray fixture(const char* name)
{
    // The directory macro has to expand to a string literal, because it is joined to the
    // subdirectory at compile time.
    QFile file(QStringLiteral(MORVANE_TEST_DATA "/rtf/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Unwraps the paragraph style at a character index. If the attribute is missing, value<>() gives a
// default-constructed style, so a check against a default value can't tell the two apart.
ParagraphStyle paragraphAt(const AttributedString& text, qsizetype index)
{
    return text.attributeAtIndex(NSParagraphStyleAttributeName, index).value<ParagraphStyle>();
}

// As paragraphAt, but for the font; a missing font comes back as a default-constructed one.
Font fontAt(const AttributedString& text, qsizetype index)
{
    return text.attributeAtIndex(NSFontAttributeName, index).value<Font>();
}

} // namespace RTFTestsDetail

using namespace RTFTestsDetail;

// Every value here has to survive unchanged, so the lengths are picked to fit RTF's units. A twip
// is a twentieth of a point: 18.5 points is 370 twips and -24.25 is -485. Font sizes go in half
// points, so 13.5 is 27. A new case with a finer value belongs in the next test, which expects
// rounding.
TEST(RTFRoundTrip, StyledTextsReadBackWithEqualAttributes)
{
    ParagraphStyle centred;
    centred.setAlignment(NSCenterTextAlignment);
    ParagraphStyle indented;
    indented.setAlignment(NSJustifiedTextAlignment);
    indented.setHeadIndent(36);
    indented.setFirstLineHeadIndent(18.5);
    indented.setTailIndent(-24.25);
    indented.setParagraphSpacing(6);
    indented.setParagraphSpacingBefore(3.5);
    // One stop of each alignment, with one at 100.5 points (2010 twips) to show that positions
    // aren't cut to whole points.
    ParagraphStyle tabbed;
    tabbed.setAlignment(NSLeftTextAlignment);
    tabbed.setTabStops({TextTab(NSLeftTabStopType, 10), TextTab(NSRightTabStopType, 100.5),
                        TextTab(NSCenterTabStopType, 150), TextTab(NSDecimalTabStopType, 200)});
    tabbed.setDefaultTabInterval(36);
    // A line height multiple together with a minimum height and extra line spacing: three settings
    // that all concern line height and must come back separately.
    ParagraphStyle multiple;
    multiple.setAlignment(NSRightTextAlignment);
    multiple.setLineHeightMultiple(1.5);
    multiple.setMinimumLineHeight(10);
    multiple.setLineSpacing(2.5);
    // Equal minimum and maximum describe an exact line height, which RTF distinguishes from an "at
    // least" height; the next style has the two apart, at 13 and 30.
    ParagraphStyle exact;
    exact.setMinimumLineHeight(14);
    exact.setMaximumLineHeight(14);
    exact.setBaseWritingDirection(NSWritingDirectionRightToLeft);
    ParagraphStyle atLeast;
    atLeast.setMinimumLineHeight(13);
    atLeast.setMaximumLineHeight(30);
    // An explicitly empty list of stops has to come back as an empty list.
    atLeast.setTabStops({});
    atLeast.setBaseWritingDirection(NSWritingDirectionLeftToRight);
    // A maximum with no minimum, the remaining combination of the two limits.
    ParagraphStyle maximumOnly;
    maximumOnly.setMaximumLineHeight(20);

    // These components aren't whole 255ths (0.25 × 255 = 63.75), so the colour table's byte values
    // can't hold them exactly. The grey below adds a second colour space, which the comparison has
    // to find again too.
    const Color rgb = Color::colorWithCalibratedRed(0.25, 0.5, 0.75);
    const Color gray = Color::colorWithCalibratedWhite(0.5);
    const Color red = Color::colorWithCalibratedRed(1, 0, 0);

    // The name appears in failure messages, as one loop runs all the cases. Neighbouring runs
    // differ in their attributes on purpose: each must switch its own formatting on without
    // letting the previous run's leak in, which is why several cases end in an unformatted piece.
    const struct {
        const char* name;
        AttributedString text;
    } cases[] = {
        {"plain", styledText({{"Hello, world", {}}})},
        {"empty", AttributedString()},
        {"fonts and sizes",
         styledText({{"Times ", {{NSFontAttributeName, fontValue("Times-Roman", 9)}}},
                     {"bold ", {{NSFontAttributeName, fontValue("Times-Bold", 13.5)}}},
                     {"italic ", {{NSFontAttributeName, fontValue("Helvetica-Oblique", 72)}}},
                     {"both ", {{NSFontAttributeName, fontValue("Courier-BoldOblique", 10)}}},
                     {"sans", {}}})},
        {"colours",
         styledText({{"blue-grey ", {{NSForegroundColorAttributeName, colorValue(rgb)}}},
                     {"grey ", {{NSForegroundColorAttributeName, colorValue(gray)}}},
                     {"on red ", {{NSBackgroundColorAttributeName, colorValue(red)},
                                  {NSForegroundColorAttributeName, colorValue(gray)}}},
                     {"none", {}}})},
        {"decorations",
         styledText({{"single ", {{NSUnderlineStyleAttributeName, int(NSUnderlineStyleSingle)}}},
                     {"coloured ", {{NSUnderlineStyleAttributeName, int(NSUnderlineStyleDouble)},
                                    {NSUnderlineColorAttributeName, colorValue(red)}}},
                     {"thick dash ", {{NSUnderlineStyleAttributeName,
                                       int(NSUnderlineStyleThick | NSUnderlinePatternDash)}}},
                     {"by word ", {{NSUnderlineStyleAttributeName,
                                    int(NSUnderlineStyleSingle | NSUnderlineByWordMask)}}},
                     {"struck ", {{NSStrikethroughStyleAttributeName, int(NSUnderlineStyleSingle)},
                                  {NSStrikethroughColorAttributeName, colorValue(rgb)}}},
                     {"twice ", {{NSStrikethroughStyleAttributeName, int(NSUnderlineStyleDouble)}}},
                     {"up", {{NSSuperscriptAttributeName, 1}}},
                     {"down", {{NSSuperscriptAttributeName, -1}}},
                     {"raised", {{NSBaselineOffsetAttributeName, 2.5}}},
                     {"lowered", {{NSBaselineOffsetAttributeName, -3.0}}},
                     {"wide", {{NSKernAttributeName, 1.5}}},
                     {"tight", {{NSKernAttributeName, -0.25}}},
                     {"outlined", {{NSStrokeWidthAttributeName, 3.0},
                                   {NSStrokeColorAttributeName, colorValue(red)}}},
                     {"filled outline", {{NSStrokeWidthAttributeName, -1.5},
                                         {NSStrokeColorAttributeName, colorValue(gray)},
                                         {NSForegroundColorAttributeName, colorValue(rgb)}}},
                     {"slanted", {{NSObliquenessAttributeName, 0.25}, {NSExpansionAttributeName, -0.125}}},
                     {"shadowed", {{NSShadowAttributeName, QVariant::fromValue(Shadow(QSizeF(2, -3.5), 4, QColor(10, 20, 30, 128)))}}},
                     {"default shadow", {{NSShadowAttributeName, QVariant::fromValue(Shadow())}}},
                     {"plain", {}}})},
        {"link",
         styledText({{"see ", {}},
                     {"the site", {{NSLinkAttributeName, QUrl(QStringLiteral("http://example.org/a?b=1&c=\"2\""))},
                                   {NSForegroundColorAttributeName, colorValue(rgb)}}},
                     {" now", {}}})},
        {"paragraph styles",
         styledText({{"centred\n", {{NSParagraphStyleAttributeName, QVariant::fromValue(centred)}}},
                     {"indented\n", {{NSParagraphStyleAttributeName, QVariant::fromValue(indented)}}},
                     {"a\tb\tc\n", {{NSParagraphStyleAttributeName, QVariant::fromValue(tabbed)}}},
                     {"multiple\n", {{NSParagraphStyleAttributeName, QVariant::fromValue(multiple)}}},
                     {"exact\n", {{NSParagraphStyleAttributeName, QVariant::fromValue(exact)}}},
                     {"at least\n", {{NSParagraphStyleAttributeName, QVariant::fromValue(atLeast)}}},
                     {"capped\n", {{NSParagraphStyleAttributeName, QVariant::fromValue(maximumOnly)}}},
                     {"default", {}}})},
        {"same style over several paragraphs",
         styledText({{"one\ntwo\n\nfour", {{NSParagraphStyleAttributeName, QVariant::fromValue(centred)}}}})},
        {"unicode and escapes",
         styledText({{QStringLiteral(u"caf\u00e9 \u03a9 \u65e5\u672c \U0001F600 {braces} back\\slash "
                                     u"line\u2028break \u201cquoted\u201d"), {}}})},
        {"trailing paragraph end", styledText({{"last\n", {}}})},
    };
    for (const auto& c : cases) {
        const AttributedString read = roundTrip(c.text);
        // Characters are compared apart from attributes, so a failure shows whether text was lost
        // or just its formatting.
        EXPECT_EQ(read.string(), c.text.string()) << c.name;
        // Full equality covers the text and the attributes of each run. On failure both run
        // listings and the RTF itself are printed, which tells a writer fault from a reader fault.
        EXPECT_TRUE(read == c.text) << c.name << "\nwritten:\n" << qPrintable(describe(c.text))
                                    << "read:\n" << qPrintable(describe(read))
                                    << RTFFromRange(c.text, {0, c.text.length()}).constData();
    }
}

TEST(RTFRoundTrip, ValuesRTFCannotHoldComeBackInItsUnits)
{
    // Sizes go in half points, lengths in twips, colours without alpha and in calibrated spaces.
    ParagraphStyle fine;
    // 10.01 points is 200.2 twips, which rounds to 200 and reads back as 10. The tab at 33.333 is
    // 666.66 twips, rounds to 667 and reads back as 33.35, so lengths are rounded, not cut off.
    fine.setHeadIndent(10.01);
    fine.setTabStops({TextTab(NSLeftTabStopType, 33.333)});
    ParagraphStyle fineRead;
    fineRead.setHeadIndent(10);
    fineRead.setFirstLineHeadIndent(0);
    fineRead.setTabStops({TextTab(NSLeftTabStopType, 33.35)});
    // The first two pieces share one paragraph with the start of the third, since no line end
    // comes before the "c". The third piece carries every line end that has to be normalised.
    const AttributedString written = styledText(
        {{"a", {{NSFontAttributeName, fontValue("Helvetica", 12.3)},
                {NSForegroundColorAttributeName, colorValue(Color::colorWithCalibratedRed(1, 0, 0, 0.5))},
                {NSParagraphStyleAttributeName, QVariant::fromValue(fine)}}},
         {"b", {{NSForegroundColorAttributeName, colorValue(Color::colorWithDeviceCyan(1, 0, 0, 0))},
                {NSParagraphStyleAttributeName, QVariant::fromValue(fine)}}},
         {QStringLiteral(u"c\r\nd\re\u2029f\uFFFCg"), {}}});
    const AttributedString read = roundTrip(written);
    // CR LF counts as one line end, a lone CR and U+2029 as one each, and the attachment character
    // U+FFFC is dropped. Indexes 0, 1 and 2 are therefore still "a", "b" and "c" in the checks
    // below.
    EXPECT_EQ(read.string(), QStringLiteral("abc\nd\ne\nfg"));
    // 12.3 points is 24.6 half points, which rounds to 25 and reads as 12.5.
    EXPECT_EQ(fontAt(read, 0).pointSize(), 12.5);
    EXPECT_EQ(read.attributeAtIndex(NSForegroundColorAttributeName, 0).value<Color>(),
              Color::colorWithCalibratedRed(1, 0, 0));
    // A device cyan comes back as its calibrated RGB counterpart: no red, full green. The
    // tolerance leaves room for the conversion between colour spaces.
    const Color cyan = read.attributeAtIndex(NSForegroundColorAttributeName, 1).value<Color>();
    EXPECT_EQ(cyan.colorSpace(), Color::ColorSpace::CalibratedRGB);
    EXPECT_NEAR(cyan.redComponent(), 0, 0.01);
    EXPECT_NEAR(cyan.greenComponent(), 1, 0.01);
    EXPECT_TRUE(paragraphAt(read, 0) == fineRead);
    // The "c" had no colour, so the writer must end the cyan run rather than let it carry on.
    EXPECT_FALSE(read.attributeAtIndex(NSForegroundColorAttributeName, 2).isValid());
}

TEST(RTFWriter, WritesThePlatformHeaderAndASubrange)
{
    const AttributedString text = styledText({{"skip ", {}}, {"bold", {{NSFontAttributeName, fontValue("Helvetica-Bold", 12)}}}});
    // "skip " takes indexes 0 to 4, so location 5 with length 4 is exactly "bold".
    const QByteArray rtf = RTFFromRange(text, {5, 4});
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\cocoartf")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("Helvetica-Bold;")) << rtf.constData();
    // The space ends the control word and isn't text; without it the reader would see one long
    // word, \bbold.
    EXPECT_TRUE(rtf.contains("\\b bold")) << rtf.constData();
    EXPECT_FALSE(rtf.contains("skip"));
    EXPECT_TRUE(rtf.endsWith('}'));
    // The range would end at 45 in a text of 9 characters. The writer has to throw, not shorten
    // the range.
    EXPECT_THROW(RTFFromRange(text, {5, 40}), std::exception);
}

// Reads a document with headings, indents, a picture, a table and Unicode escapes, then samples
// its formatting. Offsets come from searching the expected string, so they hold only while the
// text matches it.
TEST(RTFReader, ReadsAWordProcessorDocument)
{
    KMError error;
    const std::optional<AttributedString> read = attributedStringFromRTF(fixture("wordprocessor.rtf"), &error);
    ASSERT_TRUE(read) << qPrintable(error.displayString());
    const QString expected = QStringLiteral(
        u"Quarterly Report\n"
        u"First point: sales rose 12% in the caf\u00e9s, \u201cquoted\u201d by the manager.\u2028"
        u"Second line of the same paragraph.\n"
        u"Red text with a picture  here and underlined words.\n"
        u"Code\tright\n"
        u"Cell A\tCell B\n"
        u"Unicode: \u20ac and \u0416? done.\n");
    // Must stop the test on a mismatch: the indexes below are taken from the expected string and
    // would point at other characters, or past the end, in a different text.
    ASSERT_EQ(read->string(), expected);

    // Heading: Arial made bold by \b, 16 points, the third colour, centred with spacing.
    const Font heading = fontAt(*read, 0);
    // Checks the trait and not the name, since the bold comes from a control word applied to a
    // plain family.
    EXPECT_TRUE(heading.traits() & NSBoldFontMask) << qPrintable(heading.fontName());
    EXPECT_EQ(heading.pointSize(), 16);
    EXPECT_EQ(read->attributeAtIndex(NSForegroundColorAttributeName, 0).value<Color>(),
              Color::colorWithCalibratedRed(0, 0, 1));
    const ParagraphStyle headingStyle = paragraphAt(*read, 0);
    EXPECT_EQ(headingStyle.alignment(), NSCenterTextAlignment);
    EXPECT_EQ(headingStyle.paragraphSpacingBefore(), 12);
    EXPECT_EQ(headingStyle.paragraphSpacing(), 6);

    // Body: \plain resets the heading's formatting; indents and spacing in twips.
    const qsizetype body = expected.indexOf(QLatin1String("First"));
    EXPECT_EQ(fontAt(*read, body).fontName(), QStringLiteral("Times New Roman"));
    // Together with the missing colour below, this shows that neither bold nor blue carries over
    // from the heading.
    EXPECT_FALSE(fontAt(*read, body).traits() & NSBoldFontMask);
    EXPECT_FALSE(read->attributeAtIndex(NSForegroundColorAttributeName, body).isValid());
    const ParagraphStyle bodyStyle = paragraphAt(*read, body);
    EXPECT_EQ(bodyStyle.alignment(), NSLeftTextAlignment);
    EXPECT_EQ(bodyStyle.headIndent(), 36);
    // The first line's indent is measured from the margin, not from the head indent: 18 here means
    // it starts 18 points left of the other lines at 36.
    EXPECT_EQ(bodyStyle.firstLineHeadIndent(), 18);
    // A negative tail indent counts inwards from the right margin.
    EXPECT_EQ(bodyStyle.tailIndent(), -18);
    EXPECT_EQ(bodyStyle.lineHeightMultiple(), 1.5);
    EXPECT_EQ(bodyStyle.defaultTabInterval(), 36);
    EXPECT_TRUE(fontAt(*read, expected.indexOf(QLatin1String("manager"))).traits() & NSItalicFontMask);

    const qsizetype red = expected.indexOf(QLatin1String("Red"));
    EXPECT_EQ(read->attributeAtIndex(NSForegroundColorAttributeName, red).value<Color>(),
              Color::colorWithCalibratedRed(1, 0, 0));
    EXPECT_EQ(paragraphAt(*read, red).alignment(), NSJustifiedTextAlignment);
    EXPECT_EQ(fontAt(*read, red).pointSize(), 10);
    EXPECT_EQ(read->attributeAtIndex(NSUnderlineStyleAttributeName, expected.indexOf(QLatin1String("underlined"))).toInt(),
              NSUnderlineStyleSingle);
    // Underlining has to end before the next word. An invalid variant means that the attribute is
    // absent, not merely zero.
    EXPECT_FALSE(read->attributeAtIndex(NSUnderlineStyleAttributeName, expected.indexOf(QLatin1String("words"))).isValid());

    const qsizetype code = expected.indexOf(QLatin1String("Code"));
    EXPECT_EQ(fontAt(*read, code).fontName(), QStringLiteral("Courier New"));
    // In twips these stops are 1440 and 4320. The list comparison also fixes their order and
    // alignment.
    EXPECT_EQ(paragraphAt(*read, code).tabStops(),
              (QList<TextTab>{TextTab(NSLeftTabStopType, 72), TextTab(NSRightTabStopType, 216)}));
}

// Bytes above ASCII have to be decoded by the code page of the font in force, so Latin and
// Cyrillic letters can stand in one document and each come out right.
TEST(RTFReader, DecodesTheCodePageOfEachFont)
{
    const std::optional<AttributedString> read = attributedStringFromRTF(fixture("cyrillic.rtf"));
    ASSERT_TRUE(read);
    const QString expected = QStringLiteral(u"Latin \u00e9 then \u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! end.\n");
    EXPECT_EQ(read->string(), expected);
    const qsizetype cyrillic = expected.indexOf(QChar(0x041f));
    EXPECT_EQ(fontAt(*read, cyrillic).fontName(), QStringLiteral("Times New Roman Cyr"));
    // Table entries are bytes, so 128 becomes 128/255 and not exactly one half.
    EXPECT_EQ(read->attributeAtIndex(NSForegroundColorAttributeName, cyrillic).value<Color>(),
              Color::colorWithCalibratedRed(128 / 255.0, 0, 128 / 255.0));
    EXPECT_EQ(fontAt(*read, 0).fontName(), QStringLiteral("Arial"));
}

TEST(RTFReader, SkipsFallbacksBinaryDataAndUnknownDestinations)
{
    const std::optional<AttributedString> read = attributedStringFromRTF(fixture("binary.rtf"));
    ASSERT_TRUE(read);
    // The doubled spaces stay: they are the text on both sides of content that was skipped.
    const QString expected = QStringLiteral(u"before  \u65e5\u672c after  bin:done link end\n");
    EXPECT_EQ(read->string(), expected);
    const qsizetype link = expected.indexOf(QLatin1String("link"));
    EXPECT_EQ(read->attributeAtIndex(NSLinkAttributeName, link).toUrl(), QUrl(QStringLiteral("http://example.org/a")));
    EXPECT_EQ(read->attributeAtIndex(NSUnderlineStyleAttributeName, link).toInt(), NSUnderlineStyleSingle);
    // The word has four letters, so link + 4 is the space after it, where the link must already
    // have ended.
    EXPECT_FALSE(read->attributeAtIndex(NSLinkAttributeName, link + 4).isValid());
}

TEST(RTFReader, ReadsThePlatformsLineEndsAndEscapes)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf1038\\cocoasubrtf360\n"
                           "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                           "{\\colortbl;\\red255\\green255\\blue255;}\n{\\*\\expandedcolortbl;;}\n"
                           "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww9000\\viewh8400\\viewkind0\n"
                           "\\pard\\tx560\\tx1120\\pardirnatural\\ql\\qnatural\\partightenfactor0\n\n"
                           "\\f0\\fs24 \\cf0 \\expnd0\\expndtw0\\kerning0\\up0 \\nosupersub \\ulnone \\outl0\\strokewidth0 \\strokec1 line one\\\nline\\~two\\\r\n\\uc0\\u8232 x\\tab y\\'e9\\'80 \\{\\}\\\\}";
    const std::optional<AttributedString> read = attributedStringFromRTF(rtf);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->string(), QStringLiteral(u"line one\nline\u00a0two\n\u2028x\ty\u00e9\u20ac {}\\"));
    const ParagraphStyle style = paragraphAt(*read, 0);
    // \ql comes first and \qnatural after it; the later word decides.
    EXPECT_EQ(style.alignment(), NSNaturalTextAlignment);
    // 560 and 1120 twips divided by 20 give 28 and 56 points.
    EXPECT_EQ(style.tabStops(), (QList<TextTab>{TextTab(NSLeftTabStopType, 28), TextTab(NSLeftTabStopType, 56)}));
    // Zero kerning, shifts and strokes, stated for every run, add no attributes.
    EXPECT_EQ(read->attributesAtIndex(0).keys(), (QStringList{NSFontAttributeName, NSParagraphStyleAttributeName}));
    // \fs24 is 24 half points, hence size 12.
    EXPECT_EQ(fontAt(*read, 0), Font::fontWithName(QStringLiteral("Helvetica"), 12));
}

TEST(RTFReader, MalformedInputGivesTextOrAnError)
{
    // Nesting far past any sensible depth must not exhaust the stack. The "x" at the bottom is
    // dropped, but the braces still have to be counted, so that "y" is seen as back in the
    // outermost group.
    const QByteArray deep = "{\\rtf1 " + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "y}";
    // The same depth with nothing closed: "b" is lost with the deep groups, while "a" before them
    // is kept.
    const QByteArray open = "{\\rtf1 a" + QByteArray(100000, '{') + "b";
    const struct {
        QByteArray rtf;
        std::optional<QString> text; // none: an error is expected
    } cases[] = {
        {"", std::nullopt},
        {"Hello, world", std::nullopt},
        {"{\\rt", std::nullopt},
        {QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), std::nullopt},
        {"{\\rtf", QString()},
        {"  \n{\\rtf1 leading space}", QStringLiteral("leading space")},
        {"{\\rtf1 abc{\\b def", QStringLiteral("abcdef")},
        {"{\\rtf1 a}}}}b", QStringLiteral("a")},
        {"{\\rtf1 abc\\fs", QStringLiteral("abc")},
        {"{\\rtf1 abc\\'4", QStringLiteral("abc")},
        {"{\\rtf1 abc\\", QStringLiteral("abc")},
        {"{\\rtf1 x\\u", QStringLiteral("x")},
        {"{\\rtf1 \\fs99999999999999999999999 \\f-99999999999 \\u-99999999999 \\sl99999999999\\tx-99999999999 "
         "\\expnd99999999999 \\up99999999999 \\uc99999999999 \\cf99999999999 big\\par}",
         QStringLiteral(u"\uFFFDbig\n")},
        {"{\\rtf1 \\u-10179?lone \\u-8704?\\u7?\\u9?}", QStringLiteral(u"\uFFFDlone \uFFFD\t")},
        {"{\\rtf1 {\\colortbl;\\red999\\green-5\\blue;}\\cf1 c \\cf7 d}", QStringLiteral("c d")},
        {"{\\rtf1 ab{\\*\\fldinst \\cell}\\row}", QStringLiteral("ab\n")},
        {"{\\rtf1 {\\fonttbl\\f0 " + QByteArray(5000, 'N') + "} n\\bin99999999999 abc}", QStringLiteral(" n")},
        {deep, QStringLiteral("y")},
        {open, QStringLiteral("a")},
    };
    for (const auto& c : cases) {
        KMError error;
        const std::optional<AttributedString> read = attributedStringFromRTF(c.rtf, &error);
        // Some inputs run to 200,000 bytes, so messages show the first 60.
        const QByteArray shown = c.rtf.left(60);
        if (!c.text) {
            EXPECT_FALSE(read) << shown.constData();
            // The domain is checked too, so that a failure without a filled-in error doesn't pass.
            EXPECT_EQ(error.domain(), RTFErrorDomain) << shown.constData();
            continue;
        }
        ASSERT_TRUE(read) << shown.constData() << qPrintable(error.displayString());
        EXPECT_EQ(read->string(), *c.text) << shown.constData();
    }
}

TEST(RTFReader, HugeLengthsInAnyUnitAreClampedToAMillionPoints)
{
    // The parameters exceed 32 bits, and even 2147483647 twips would be over 107 million points.
    // The limit therefore has to apply in points after the unit conversion, or the three units
    // would end at different values.
    constexpr double kMillionPoints = 1'000'000;
    const struct { QByteArray word; QString attribute; double points; } cases[] = {
        {"\\up99999999999", NSBaselineOffsetAttributeName, kMillionPoints},   // half points
        {"\\dn99999999999", NSBaselineOffsetAttributeName, -kMillionPoints},
        {"\\expnd99999999999", NSKernAttributeName, kMillionPoints},          // quarter points
        {"\\expnd-99999999999", NSKernAttributeName, -kMillionPoints},
        {"\\expndtw99999999999", NSKernAttributeName, kMillionPoints},        // twips
    };
    for (const auto& c : cases) {
        // The space before "x" ends the control word, so "x" is the character at index 0.
        const std::optional<AttributedString> read = attributedStringFromRTF("{\\rtf1 " + c.word + " x}");
        ASSERT_TRUE(read) << c.word.constData();
        EXPECT_EQ(read->attributeAtIndex(c.attribute, 0).toDouble(), c.points) << c.word.constData();
    }
}

TEST(RTFReader, RejectsInputBeyondTheSizeLimit)
{
    // One byte over the limit, the smallest input that must be refused. The replacement below
    // swaps six bytes for six, so the size stays the same and the header is valid: the size alone
    // is the reason for the error.
    QByteArray huge(RTFReader::kMaximumInputSize + 1, ' ');
    huge.replace(0, 6, "{\\rtf1");
    KMError error;
    EXPECT_FALSE(attributedStringFromRTF(huge, &error));
    EXPECT_EQ(error.code(), RTFTooLargeError);
}

// A run for every character: runs with the same formatting share one attribute dictionary,
// through paragraphs that alternate between two formats as well.
TEST(RTFReader, RunsWithEqualFormattingShareOneDictionary)
{
    constexpr int kPairs = 2000;
    // Each repeat gives four characters: "x", "y" and two paragraph ends, the first centred and
    // the second left-aligned. With 2000 repeats that makes 8000.
    const QByteArray rtf = "{\\rtf1\\ansi " + QByteArray("{\\b x}{\\i y}\\qc\\par\\ql\\par ").repeated(kPairs) + "}";
    const auto read = attributedStringFromRTF(rtf);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->length(), 4 * kPairs);
    // These copies share their data with the stored dictionaries as long as nothing modifies them.
    // They are const because a non-const access could detach them and make the sharing checks
    // below fail.
    const TextAttributes bold = read->attributesAtIndex(0), italic = read->attributesAtIndex(1);
    const TextAttributes centred = read->attributesAtIndex(2), left = read->attributesAtIndex(3);
    EXPECT_TRUE(bold.value(NSFontAttributeName).value<Font>().traits() & NSBoldFontMask);
    EXPECT_EQ(centred.value(NSParagraphStyleAttributeName).value<ParagraphStyle>().alignment(), NSCenterTextAlignment);
    // The first group of four is the reference, so the comparison starts at the second.
    // isSharedWith tests for the same storage, which equal but separate dictionaries would not
    // pass.
    for (qsizetype at = 4; at < read->length(); at += 4) {
        ASSERT_TRUE(read->attributesAtIndex(at).isSharedWith(bold)) << at;
        ASSERT_TRUE(read->attributesAtIndex(at + 1).isSharedWith(italic)) << at;
        ASSERT_TRUE(read->attributesAtIndex(at + 2).isSharedWith(centred)) << at;
        ASSERT_TRUE(read->attributesAtIndex(at + 3).isSharedWith(left)) << at;
    }
}

// Damages four sample documents 400 times each and reads the results. Either outcome is accepted,
// a text or a failure; what matters is that reading ends normally and that any text returned has
// fonts.
TEST(RTFReader, MutatedDocumentsNeverCrash)
{
    const AttributedString styled = styledText({{"x\ty\n", {{NSUnderlineStyleAttributeName, 1}}},
                                                {QStringLiteral(u"\u00e9\U0001F600"), {{NSKernAttributeName, 2.0}}}});
    const QByteArray samples[] = {
        fixture("wordprocessor.rtf"), fixture("binary.rtf"), fixture("cyrillic.rtf"),
        RTFFromRange(styled, {0, styled.length()}),
    };
    // The fixed seed gives the same mutations on each run, so a failing input can be reproduced.
    // Changing the order or number of random() calls below changes all the later inputs.
    std::mt19937 random(20240601);
    constexpr int kMutationsPerSample = 400;
    // Bytes that matter to RTF syntax, so that edits hit braces, escapes and parameters more often
    // than chance would. It is an array of characters, not a string, so sizeof counts its 11
    // entries, the zero byte included.
    const char interesting[] = {'{', '}', '\\', '\'', '*', '-', '9', ' ', ';', 'u', '\0'};
    for (const QByteArray& sample : samples) {
        for (int i = 0; i < kMutationsPerSample; ++i) {
            QByteArray mutated = sample;
            const int edits = 1 + int(random() % 8);
            // The emptiness check runs before each edit because removing or truncating can leave
            // nothing, and the modulo below would then divide by zero.
            for (int e = 0; e < edits && !mutated.isEmpty(); ++e) {
                const qsizetype at = qsizetype(random() % quint32(mutated.size()));
                const char byte = random() % 2 ? interesting[random() % sizeof interesting] : char(random());
                // Overwrites, inserts, removes 1 to 16 bytes, or cuts off the end. A removal that
                // reaches past the end just stops there.
                switch (random() % 4) {
                case 0: mutated[at] = byte; break;
                case 1: mutated.insert(at, byte); break;
                case 2: mutated.remove(at, 1 + qsizetype(random() % 16)); break;
                default: mutated.truncate(at); break;
                }
            }
            const std::optional<AttributedString> read = attributedStringFromRTF(mutated);
            if (read) { // every character has its attributes
                // Every seventh character is enough of a sample and keeps 1600 reads quick.
                for (qsizetype k = 0; k < read->length(); k += 7)
                    EXPECT_TRUE(read->attributesAtIndex(k).contains(NSFontAttributeName));
            }
        }
    }
}

// A text that is one plain run after a header is read from the header's kept attributes; a newline
// after the closing brace sends the same document through the whole reader, which must agree. Each
// header comes twice: once when its attributes are kept, once when they are used.
TEST(RTFReader, PlainTextAfterAKnownHeaderReadsAsTheWholeReaderReadsIt)
{
    // "Node 12" is seven characters, so the range is the whole text.
    const QByteArray written = RTFFromRange(
        RTFTestsDetail::styledText({{"Node 12", {{NSForegroundColorAttributeName, RTFTestsDetail::colorValue(Color::colorWithCalibratedRed(1, 0, 0))}}}}), {0, 7});
    // Apart from the writer's own output, the cases probe where a header ends and its text begins:
    // digits that belong to the text or to a parameter, escapes, fallbacks, binary data, symbol
    // fonts and multi-byte code pages. A mistake there would add or lose characters.
    const QList<QByteArray> cases = {
        written,
        "{\\rtf1\\ansi\\f0\\fs24 Node 9999}",
        "{\\rtf1\\ansi\\f0\\fs24 5 apples}",             // digits after the delimiter are text
        "{\\rtf1\\ansi\\f0\\fs24-5 x}",                  // a signed parameter
        "{\\rtf1\\ansi\\f0\\fs24Node}",                  // a parameter ended by the text itself
        "{\\rtf1{\\fonttbl\\f0\\fnil\\fcharset2 Symbol;}\\f0 abc}", // a symbol font's own characters
        "{\\rtf1\\ansi\\pard\\qc\\b bold}",              // a word with no parameter
        "{\\rtf1\\ansi \\\\fs24 x}",                     // an escaped backslash: letters are text
        "{\\rtf1\\ansi\\uc1\\u233 e tail}",              // the fallback after \u is skipped
        "{\\rtf1\\ansi\\bin3 abcdef}",                   // binary data
        "{\\rtf1{\\fonttbl\\f0\\fnil Times;} plain}",    // text after a group
        "{\\rtf1{\\*\\unknown skipped}{\\b} after}",
        "{\\rtf1\\ansi Hello\\par World}",               // text in the header too
        "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\i red}",
        "{\\rtf1\\ansi\\ansicpg1200 text}",              // a code page where bytes pair up
        "{\\rtf1\\ansi\\ansicpg65000 a+b-c}",
        "{\\rtf1\\ansi\\ansicpg932 yen\\tilde~}",
        "{\\rtf1{\\fonttbl\\f0\\fnil Times;}\\f0 ",      // truncated, no closing brace
        "{\\rtf1 }",
        "{\\rtf1{\\b bold}}",
    };
    // Both passes run over the whole list, so on the second each header has been met before.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QByteArray& rtf : cases) {
            const std::optional<AttributedString> read = attributedStringFromRTF(rtf);
            // The added newline is no text, even in the truncated case, where it falls inside the
            // open group. The two results should therefore be equal.
            const std::optional<AttributedString> whole = attributedStringFromRTF(rtf + '\n');
            ASSERT_TRUE(read && whole) << rtf.constData();
            EXPECT_EQ(*read, *whole) << rtf.constData() << " read as \"" << qPrintable(read->string()) << '"';
        }
    }
    // Another text after the same header takes its own characters.
    const std::optional<AttributedString> other = attributedStringFromRTF(written.left(written.size() - 8) + "Node 345}");
    // The last 8 bytes of the written document are "Node 12}", so cutting them off leaves
    // precisely its header, and a longer label is put in their place. Kept attributes must not
    // bring the earlier characters with them.
    ASSERT_TRUE(other);
    EXPECT_EQ(other->string(), QStringLiteral("Node 345"));
    EXPECT_EQ(other->attributesAtIndex(0), attributedStringFromRTF(written)->attributesAtIndex(0));
}

// RTF held as text reads as its UTF-8 bytes do: plain ASCII, characters beyond it, text longer
// than a label's, and text that is no RTF at all.
TEST(RTFReader, TextReadsAsItsUTF8Bytes)
{
    // 5000 characters make this much longer than a label, and the text is plain ASCII, so its
    // UTF-8 form has the same length.
    const QString longText = QStringLiteral("{\\rtf1\\ansi\\f0\\fs24 ") + QString(5000, QLatin1Char('x')) + QLatin1Char('}');
    // The é after the closing brace and the run of 3000 é (6000 bytes in UTF-8) catch code that
    // checks only the start for ASCII or takes the character count for the byte count.
    const QString cases[] = {
        QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\f0\\fs24 Node 9999}"),
        QStringLiteral("  {\\rtf1\\ansi\\pard\\qc\\b bold}"),
        QString::fromUtf8("{\\rtf1\\ansi caf\u00e9 \u2013 \U0001F600}"),
        QString::fromUtf8("{\\rtf1\\ansi\\f0\\fs24 Node 1}\u00e9"),
        longText,
        QString::fromUtf8("{\\rtf1 ") + QString(3000, QChar(0x00e9)) + QLatin1Char('}'),
        QStringLiteral("plain words"),
        QString(),
    };
    for (const QString& text : cases) {
        KMError byteError, textError;
        const std::optional<AttributedString> fromBytes = attributedStringFromRTF(text.toUtf8(), &byteError);
        // What the non-ASCII bytes decode to isn't checked here, just that both entry points give
        // the same result.
        const std::optional<AttributedString> fromText = RTFReader::attributedStringFromRTFString(text, &textError);
        // Has to come first and stop the test: past this point both results exist or both are
        // missing, so dereferencing the byte result is valid, and otherwise both errors can be
        // compared.
        ASSERT_EQ(fromText.has_value(), fromBytes.has_value()) << qPrintable(text.left(40));
        if (fromText)
            EXPECT_EQ(*fromText, *fromBytes) << qPrintable(text.left(40));
        else
            EXPECT_EQ(textError.code(), byteError.code()) << qPrintable(text.left(40));
    }
}
