/*
 * Checks how AttributedString divides its text into runs of equal attributes, and that equal
 * neighbours end up as one run. The tables start from the two runs of twoRuns, apply one edit and
 * compare what describeRuns makes of the result with an expected line, while runCount guards the
 * merging. Further cases cover copies that share runs, effective ranges with their limits and
 * exceptions, values compared by equality or identity, and a text with thousands of runs. Ranges
 * are written as location and length, so {3, 3} covers the characters 3 to 5.
 */
#include "AppKit/TextAttachment.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/Font.h"
#include "Foundation/AttributedString.h"
#include "KytoBase/KBAssert.h"

#include <gtest/gtest.h>

namespace AttributedStringTestDetail {

// Describes the runs as "text|key=value;…" pieces so that tables can state them compactly.
QString describeRuns(const AttributedString& s)
{
    // An empty text gives an empty string, and a run without attributes ends in a bare bar, as in
    // "abcdef|". Keys appear in the order TextAttributes iterates them; the expected lines count
    // on a before b and k before other.
    QStringList parts;
    s.enumerateAttributesInRange({0, s.length()}, [&](const TextAttributes& a, NSRange r, bool*) {
        QStringList values;
        for (auto it = a.begin(); it != a.end(); ++it)
            values << it.key() + QLatin1Char('=') + it.value().toString();
        parts << s.string().mid(r.location, r.length) + QLatin1Char('|') + values.join(QLatin1Char(';'));
    });
    return parts.join(QLatin1String(" / "));
}

// "abcdef" with a=1 over [0,3) and a=2 over [3,6).
AttributedString twoRuns()
{
    AttributedString s(QStringLiteral("abcdef"), {{QStringLiteral("a"), 1}});
    s.addAttribute(QStringLiteral("a"), 2, {3, 3});
    return s;
}


TEST(AttributedString, AttributeEditsMergeEqualNeighbouringRuns)
{
    struct Case {
        const char* name;
        std::function<void(AttributedString&)> edit;
        const char* expected;
    };
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    // The third case in steps: b over {2, 2} crosses the boundary and gives ab, c, d and ef as
    // four runs; once b is gone, c equals ab again and d equals ef, so two runs must remain.
    const Case cases[] = {
        {"set same attributes over boundary merges", [&](AttributedString& s) { s.setAttributes({{a, 1}}, {3, 3}); }, "abcdef|a=1"},
        {"add in middle splits into three", [&](AttributedString& s) { s.addAttribute(b, 7, {1, 1}); },
         "a|a=1 / b|a=1;b=7 / c|a=1 / def|a=2"},
        {"add then remove restores two runs",
         [&](AttributedString& s) { s.addAttribute(b, 7, {2, 2}); s.removeAttribute(b, {0, 6}); }, "abc|a=1 / def|a=2"},
        {"remove the differing key merges", [&](AttributedString& s) { s.removeAttribute(a, {0, 6}); }, "abcdef|"},
        {"add attributes over all keeps difference", [&](AttributedString& s) { s.addAttributes({{b, 3}}, {0, 6}); },
         "abc|a=1;b=3 / def|a=2;b=3"},
        {"empty range changes nothing", [&](AttributedString& s) { s.setAttributes({}, {2, 0}); }, "abc|a=1 / def|a=2"},
    };
    for (const Case& c : cases) {
        AttributedString s = twoRuns();
        c.edit(s);
        EXPECT_EQ(describeRuns(s), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(AttributedString, ReplacedCharactersTakeTheAttributesBeforeThem)
{
    struct Case {
        NSRange range;
        const char* with;
        const char* expected;
    };
    // In {2, 2} with "XY" the characters c and d go, and c with a=1 came first, so XY takes a=1
    // and joins ab.
    const Case cases[] = {
        {{3, 0}, "XY", "abcXY|a=1 / def|a=2"},   // insertion takes the character before
        {{0, 0}, "XY", "XYabc|a=1 / def|a=2"},   // at the start, the character after
        {{6, 0}, "XY", "abc|a=1 / defXY|a=2"},   // at the end, the last character
        {{2, 2}, "XY", "abXY|a=1 / ef|a=2"},     // replacement takes the first replaced one
        {{3, 2}, "", "abc|a=1 / f|a=2"},          // deletion inside a run
        {{2, 2}, "", "ab|a=1 / ef|a=2"},          // deletion across the boundary
        {{0, 3}, "", "def|a=2"},                  // a whole run goes
        {{0, 6}, "", ""},                         // everything goes: no runs remain
    };
    for (const Case& c : cases) {
        AttributedString s = twoRuns();
        s.replaceCharactersInRange(c.range, QString::fromUtf8(c.with));
        EXPECT_EQ(describeRuns(s), QString::fromUtf8(c.expected))
            << c.range.location << "," << c.range.length << " <- " << c.with;
    }
    AttributedString s = twoRuns();
    s.replaceCharactersInRange({0, 6}, QString());
    EXPECT_EQ(s.runCount(), 0);
    // No run is left to take attributes from, so the new text has none.
    s.replaceCharactersInRange({0, 0}, QStringLiteral("new"));
    EXPECT_EQ(describeRuns(s), QStringLiteral("new|"));
}

// A plain replacement inside one run only moves the later runs; across runs, or emptying one, it
// splits and merges. Every range of a text of three runs (the outer two alike, so that removing
// the middle one merges them), with replacements that shrink, keep and grow the text, must give
// the runs of the attributed replacement carrying the attributes the plain one documents.
TEST(AttributedString, PlainReplacementEqualsTheAttributedOneEverywhere)
{
    const QString a = QStringLiteral("a");
    AttributedString three(QStringLiteral("abcdefghi"), {{a, 1}});
    three.addAttribute(a, 2, {3, 3});
    ASSERT_EQ(three.runCount(), 3);
    // The end position is included, so that text is also appended. Nine characters give 10 + 9 +
    // ... + 1 = 55 ranges, and three replacements make 165 comparisons.
    for (qsizetype location = 0; location <= three.length(); ++location) {
        for (qsizetype length = 0; location + length <= three.length(); ++length) {
            for (const QString& with : {QString(), QStringLiteral("X"), QStringLiteral("WXYZ")}) {
                const NSRange range{location, length};
                // The character the plain replacement takes its attributes from: the first
                // replaced one, or for an insertion the one before. An insertion at 3 reads index
                // 2 and gets a=1; at 0 the result -1 is raised to 0.
                const qsizetype source = length > 0 ? location : std::max<qsizetype>(location - 1, 0);
                AttributedString expected = three;
                expected.replaceCharactersInRange(range, AttributedString(with, three.attributesAtIndex(source)));
                AttributedString plain = three;
                plain.replaceCharactersInRange(range, with);
                EXPECT_EQ(describeRuns(plain), describeRuns(expected)) << location << "," << length << " <- " << with.toStdString();
                EXPECT_TRUE(plain == expected) << location << "," << length << " <- " << with.toStdString();
            }
        }
    }
}

// Copies share their runs until one of them changes: an edit of either, of characters inside a
// run or across runs or of attributes, leaves the other as it was.
TEST(AttributedString, ACopyKeepsItsRunsWhateverTheOtherEdits)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    const std::function<void(AttributedString&)> edits[] = {
        [](AttributedString& s) { s.replaceCharactersInRange({1, 1}, QStringLiteral("XYZ")); }, // inside the first run
        [](AttributedString& s) { s.replaceCharactersInRange({4, 1}, QStringLiteral("XYZ")); }, // inside the last run
        [](AttributedString& s) { s.replaceCharactersInRange({2, 2}, QStringLiteral("X")); },   // across runs
        [](AttributedString& s) { s.replaceCharactersInRange({0, 3}, QString()); },            // a whole run goes
        [&](AttributedString& s) { s.addAttribute(b, 7, {1, 1}); },
        [&](AttributedString& s) { s.setAttributes({{a, 1}}, {3, 3}); },
        [&](AttributedString& s) { s.insertAttributedString(AttributedString(QStringLiteral("Q"), {{b, 1}}), 3); },
    };
    const QString untouched = describeRuns(twoRuns());
    int index = 0;
    for (const auto& edit : edits) {
        // First the original is edited and its copy must stay, then a copy is edited and its
        // original must stay. A class that detached its runs on one side alone would pass half of
        // this.
        AttributedString original = twoRuns();
        const AttributedString copy = original;
        edit(original);
        EXPECT_EQ(describeRuns(copy), untouched) << "edit " << index;
        AttributedString other = twoRuns();
        AttributedString edited = other;
        edit(edited);
        EXPECT_EQ(describeRuns(other), untouched) << "edit " << index;
        EXPECT_EQ(describeRuns(edited), describeRuns(original)) << "edit " << index;
        ++index;
    }
}

TEST(AttributedString, AttributedReplacementMergesWithEqualNeighbours)
{
    AttributedString s = twoRuns();
    // Attributed text brings its own attributes: XY joins def on its right, where a plain
    // insertion at 3 would take a=1 from the left.
    s.replaceCharactersInRange({3, 0}, AttributedString(QStringLiteral("XY"), {{QStringLiteral("a"), 2}}));
    EXPECT_EQ(describeRuns(s), QStringLiteral("abc|a=1 / XYdef|a=2"));
    EXPECT_EQ(s.runCount(), 2);
    s.insertAttributedString(s, 0); // inserting itself must read a stable copy
    EXPECT_EQ(s.string(), QStringLiteral("abcXYdefabcXYdef"));
    // The join puts a=2 of the inserted copy beside a=1 of the old start, so nothing merges and
    // two runs become four.
    EXPECT_EQ(s.runCount(), 4);
}

TEST(AttributedString, EffectiveAndLongestRanges)
{
    AttributedString s(QStringLiteral("0123456789"), {{QStringLiteral("a"), 1}});
    // This gives three runs: 012, 34 with b, and 56789.
    s.addAttribute(QStringLiteral("b"), 1, {3, 2});
    NSRange r;
    s.attributesAtIndex(4, &r);
    EXPECT_EQ(r, NSMakeRange(3, 2));
    s.attributesAtIndexLongestEffectiveRange(4, &r, {4, 6});
    // The run is {3, 2}, but the limit starts at 4 and cuts it to one character.
    EXPECT_EQ(r, NSMakeRange(4, 1));
    // For one attribute, runs that agree on it count as one stretch.
    EXPECT_EQ(s.attributeAtIndexLongestEffectiveRange(QStringLiteral("a"), 7, &r, {0, 10}), QVariant(1));
    EXPECT_EQ(r, NSMakeRange(0, 10));
    s.attributeAtIndexLongestEffectiveRange(QStringLiteral("a"), 7, &r, {2, 6});
    EXPECT_EQ(r, NSMakeRange(2, 6));
    EXPECT_FALSE(s.attributeAtIndex(QStringLiteral("b"), 0, &r).isValid());
    // A missing attribute still reports a range: that of the run 012 around index 0.
    EXPECT_EQ(r, NSMakeRange(0, 3));

    // The last valid index is 9: the length itself is refused. The range {8, 3} would end at 11,
    // beyond the 10 characters.
    EXPECT_THROW(s.attributesAtIndex(10), KBException);
    EXPECT_THROW(s.attributesAtIndex(-1), KBException);
    EXPECT_THROW(s.setAttributes({}, {8, 3}), KBException);
    EXPECT_THROW(s.replaceCharactersInRange({NSNotFound, 1}, QString()), KBException);
}

TEST(AttributedString, EnumeratesAttributeValuesAndSubstrings)
{
    AttributedString s(QStringLiteral("aabbccdd"));
    s.addAttribute(QStringLiteral("k"), 1, {0, 2});
    s.addAttribute(QStringLiteral("other"), 5, {1, 4}); // splits runs without changing "k"
    s.addAttribute(QStringLiteral("k"), 2, {4, 2});
    s.addAttribute(QStringLiteral("k"), 1, {6, 2});
    QList<std::pair<QVariant, NSRange>> seen;
    // The range starts inside aa, so the first piece is cut to {1, 1}. The stretch bb has no k and
    // is still reported, with an invalid value, and cc comes as one piece although other ends in
    // the middle of it.
    s.enumerateAttribute(QStringLiteral("k"), {1, 7}, [&](const QVariant& v, NSRange r, bool*) {
        seen.append({v, r});
    });
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].second, NSMakeRange(1, 1));
    EXPECT_FALSE(seen[1].first.isValid());
    EXPECT_EQ(seen[1].second, NSMakeRange(2, 2));
    EXPECT_EQ(seen[2].second, NSMakeRange(4, 2));
    EXPECT_EQ(s.valuesOfAttribute(QStringLiteral("k"), {0, 8}), (QVariantList{1, 2}));

    const AttributedString sub = s.attributedSubstringFromRange({3, 3});
    // Index 3 to 5 is b, c, c; other covers 1 to 4, so it ends between the two c and splits them.
    EXPECT_EQ(describeRuns(sub), QStringLiteral("b|other=5 / c|k=2;other=5 / c|k=2"));
    EXPECT_EQ(sub, s.attributedSubstringFromRange({3, 3}));
    EXPECT_NE(sub, s.attributedSubstringFromRange({2, 3}));
}

TEST(AttributedString, ObjectValuesCompareByValueAndAttachmentsByIdentity)
{
    AttributedString s(QStringLiteral("abcd"),
                       {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica"), 12))}});
    // The font comes from a second call with the same name and size; as an equal value it must not
    // split the run.
    s.addAttribute(NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica"), 12)), {2, 2});
    EXPECT_EQ(s.runCount(), 1);
    s.addAttribute(NSForegroundColorAttributeName, QColor(Qt::red), {0, 2});
    s.addAttribute(NSForegroundColorAttributeName, QColor(255, 0, 0), {2, 2});
    EXPECT_EQ(s.runCount(), 1);

    auto first = makeRef<TextAttachment>();
    auto second = makeRef<TextAttachment>();
    AttributedString text = attributedStringWithAttachment(first);
    text.appendAttributedString(attributedStringWithAttachment(second));
    // Three identical characters, the last two with one and the same attachment: these share a
    // run, while the first attachment, made in the same way, stays apart.
    text.appendAttributedString(attributedStringWithAttachment(second));
    EXPECT_EQ(text.string(), QString(3, QChar(NSAttachmentCharacter)));
    EXPECT_EQ(text.runCount(), 2);
    EXPECT_EQ(text.attributeAtIndex(NSAttachmentAttributeName, 2).value<Ref<TextAttachment>>(), second);
}

TEST(AttributedString, ManyRunsStayCompactUnderEdits)
{
    AttributedString s(QString(20000, QLatin1Char('x')));
    // For even i, i % 4 alternates between 0 and 2, so no pair of characters equals its neighbour
    // and 20000 / 2 runs result.
    for (int i = 0; i < 20000; i += 2)
        s.addAttribute(QStringLiteral("k"), i % 4, {i, 2});
    EXPECT_EQ(s.runCount(), 10000);
    s.setAttributes({}, {0, 20000});
    EXPECT_EQ(s.runCount(), 1);
}

} // namespace AttributedStringTestDetail
