// The find panel's pattern: case, whole words, direction and the range a search keeps to.
#include "KytoAppKit/KAFindPattern.h"

#include <gtest/gtest.h>

// Each row sets all three options and the range, so one row can be read without the others.
TEST(KAFindPattern, FindsByCaseWordsDirectionAndRange)
{
    // The text has 27 characters, with the word at 0, 4 (the start of catalogue), 15 and 24. The
    // expected locations below count from these, so changing the text shifts them.
    const QString text = QStringLiteral("Cat catalogue, cat; the CAT");
    const struct {
        const char* what;
        const char* find;
        bool ignoreCase;
        bool wholeWords;
        bool backwards;
        NSRange range;
        qsizetype expected; // location of the match; -1: none
    } cases[] = {
        {"first, any case", "cat", true, false, false, {0, 27}, 0},
        {"first, matching case", "cat", false, false, false, {0, 27}, 4},
        {"whole words skip a word's start", "cat", false, true, false, {1, 26}, 15},
        {"last going backwards", "cat", true, false, true, {0, 27}, 24},
        {"backwards, whole words, matching case", "cat", false, true, true, {0, 27}, 15},
        {"a range that cuts a word does not make its part whole", "cat", false, true, false, {4, 3}, -1},
        {"the match lies wholly inside the range", "cat", true, false, false, {16, 10}, -1},
        {"a range ending at the text's end", "cat", true, false, false, {16, 11}, 24},
        {"a range past the end is clamped", "CAT", false, false, false, {20, 100}, 24},
        {"nothing to find finds nothing", "", true, false, false, {0, 27}, -1},
        {"absent", "dog", true, false, false, {0, 27}, -1},
    };
    // Range {16, 10} covers 16 to 25 and so misses the final T at 26, while {16, 11} takes it in.
    // Range {4, 3} holds exactly the letters cat, but the a at 7 still makes them part of a longer
    // word.
    for (const auto& c : cases) {
        KAFindPattern pattern(QString::fromLatin1(c.find), {});
        pattern.setIgnoresCase(c.ignoreCase);
        pattern.setWholeWords(c.wholeWords);
        pattern.setBackwards(c.backwards);
        NSRange found{NSNotFound, 0};
        const bool hit = pattern.findInRange(c.range, text, &found);
        EXPECT_EQ(hit, c.expected >= 0) << c.what;
        // The found range is compared only after a hit; a miss is judged by the return value
        // alone.
        if (hit) {
            EXPECT_EQ(found, NSMakeRange(c.expected, qsizetype(qstrlen(c.find)))) << c.what;
        }
    }
}

// Going forwards the pattern skips through the text rather than asking the string search: from
// every position, with and without regard to case, it must find what QString::indexOf finds,
// letters that fold to another letter and characters outside the basic plane included.
TEST(KAFindPattern, ForwardSearchFindsWhatIndexOfFinds)
{
    // The literals are UTF-8. The escaped ones are a capital and small letter pair beyond the
    // basic plane, each taking two UTF-16 units, so some starting positions fall between the
    // halves of a character.
    const struct {
        const char* text;
        const char* find;
    } cases[] = {
        {"Straße STRASSE strasse straße", "STRASSE"},
        {"Straße STRASSE strasse straße", "ß"},
        {"ΣΊΣΥΦΟΣ σίσυφος ς Σ", "σ"},
        {"İstanbul ıi I i", "i"},
        {"ǅemal ǆ Ǆ dž", "ǆ"},
        {"\xF0\x90\x90\x80x \xF0\x90\x90\xA8 \xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
        {"abab ABAB abababab", "abab"},
        {"needle at the end needle", "NEEDLE"},
        {"short", "longer than the text"},
        {"ﬁnd ﬁ fi FI", "fi"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString find = QString::fromUtf8(c.find);
        for (const bool ignoreCase : {true, false}) {
            KAFindPattern pattern(find, {});
            pattern.setIgnoresCase(ignoreCase);
            const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
            // Going up to text.size() inclusive also tries an empty range at the end.
            for (qsizetype from = 0; from <= text.size(); ++from) {
                // Only the rest of the text is searched, so the index is relative to from. In the
                // abab text, starting at 11 gives 1, and the pattern must report 12.
                const qsizetype inRest = QStringView(text).mid(from).indexOf(find, 0, cs);
                NSRange found{NSNotFound, 0};
                const bool hit = pattern.findInRange(NSMakeRange(from, text.size() - from), text, &found);
                // Stops at the first disagreement, since later positions would mostly repeat it.
                ASSERT_EQ(hit, inRest >= 0) << c.text << " / " << c.find << " from " << from << " ignoring case " << ignoreCase;
                if (hit) {
                    // The match must be as long as the search string, so a single ß cannot count
                    // as matching SS.
                    EXPECT_EQ(found, NSMakeRange(from + inRest, find.size())) << c.text << " from " << from;
                }
            }
        }
    }
}
