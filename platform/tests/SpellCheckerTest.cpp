// The spelling service: which stretches of a text are words, which of them a backend calls
// misspelled, the search for the next one, and the US English dictionary when it is installed.
#include "AppKit/SpellChecker.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// A backend that knows exactly the words it is given.
class WordListSpelling : public SpellingBackend {
public:
    explicit WordListSpelling(QSet<QString> words) : m_words(std::move(words)) {}
    bool isCorrect(const QString& word) override
    {
        ++asked;
        return m_words.contains(word.toLower());
    }
    QStringList guesses(const QString& word) override { return {word.toLower()}; }
    int asked = 0;

private:
    QSet<QString> m_words;
};

QStringList wordsAt(const QString& text, const QList<NSRange>& ranges)
{
    QStringList words;
    for (const NSRange& r : ranges)
        words.append(text.mid(r.location, r.length));
    return words;
}

} // namespace

TEST(SpellChecker, FindsTheMisspelledWordsOfARangeAndLeavesCutWordsAndNumbersAlone)
{
    auto backend = std::make_unique<WordListSpelling>(QSet<QString>{QStringLiteral("the"), QStringLiteral("cat"), QStringLiteral("don't")});
    WordListSpelling* list = backend.get();
    SpellChecker checker(std::move(backend));
    const QString text = QStringLiteral("The caat don't sat, on teh mat2 x1y \u2019 cat");
    const struct {
        NSRange range;
        QStringList misspelled;
    } cases[] = {
        {{0, text.size()}, {QStringLiteral("caat"), QStringLiteral("sat"), QStringLiteral("on"), QStringLiteral("teh")}},
        {{5, 10}, {}}, // "caat" is cut at the start, "sat" at the end; "don't" is a word
        {{4, 11}, {QStringLiteral("caat")}},
        {{0, 0}, {}},
        {{30, 1000}, {}}, // past the end: what is there, no more
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.location << "+" << c.range.length);
        EXPECT_EQ(wordsAt(text, checker.misspelledWordRanges(text, c.range)), c.misspelled);
    }
    // Words already judged are not asked again.
    const int asked = list->asked;
    checker.misspelledWordRanges(text, {0, text.size()});
    EXPECT_EQ(list->asked, asked);

    checker.ignoreWord(QStringLiteral("teh"));
    EXPECT_FALSE(checker.isWordMisspelled(QStringLiteral("teh")));
}

TEST(SpellChecker, TheNextMisspelledWordWrapsRoundAndNoneIsNotFound)
{
    SpellChecker checker(std::make_unique<WordListSpelling>(QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    const QString text = QStringLiteral("xx a b yy a");
    EXPECT_EQ(checker.checkSpellingOfString(text, 0), (NSRange{0, 2}));
    EXPECT_EQ(checker.checkSpellingOfString(text, 2), (NSRange{7, 2}));
    EXPECT_EQ(checker.checkSpellingOfString(text, 9), (NSRange{0, 2})); // wraps round
    EXPECT_EQ(checker.checkSpellingOfString(QStringLiteral("a b"), 1).location, NSNotFound);
    EXPECT_EQ(checker.checkSpellingOfString(text, 1000), (NSRange{0, 2})); // a start past the end is the end

    SpellChecker none(nullptr);
    EXPECT_FALSE(none.isAvailable());
    EXPECT_TRUE(none.misspelledWordRanges(text, {0, text.size()}).isEmpty());
    EXPECT_TRUE(none.guessesForWord(QStringLiteral("xx")).isEmpty());
}

TEST(SpellChecker, TheInstalledDictionaryJudgesEnglish)
{
    SpellChecker& shared = SpellChecker::sharedSpellChecker();
    if (!shared.isAvailable())
        GTEST_SKIP() << "no US English dictionary installed";
    const QString text = QStringLiteral("Teh quick brown fox doesn't jumpp");
    EXPECT_EQ(wordsAt(text, shared.misspelledWordRanges(text, {0, text.size()})),
              (QStringList{QStringLiteral("Teh"), QStringLiteral("jumpp")}));
    EXPECT_TRUE(shared.guessesForWord(QStringLiteral("jumpp")).contains(QStringLiteral("jump")));
    // Nothing a user can type breaks it.
    EXPECT_FALSE(shared.isWordMisspelled(QString(5000, u'a')));
    EXPECT_FALSE(shared.isWordMisspelled(QString()));
}
