#pragma once
// The spelling service of the text system: finds misspelled words in a text, offers guesses and
// learns words for the rest of the run. The words are judged by a backend: Hunspell with the
// installed US English dictionary when there is one, else none (nothing is then misspelled).
// Main thread only.
#include "Foundation/NSRange.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class SpellingBackend {
public:
    virtual ~SpellingBackend() = default;
    virtual bool isCorrect(const QString& word) = 0;
    virtual QStringList guesses(const QString& word) = 0;
};

class SpellChecker {
public:
    // Words longer than this are not checked (they are not words).
    static constexpr qsizetype kMaxWordLength = 100; // characters

    static SpellChecker& sharedSpellChecker();
    // A checker over the backend given (a word list in tests); null: nothing is misspelled.
    explicit SpellChecker(std::unique_ptr<SpellingBackend> backend);
    ~SpellChecker();

    // Whether a backend judges words (a dictionary was found).
    bool isAvailable() const { return m_backend != nullptr; }
    // The words of text within range that are misspelled, in order. Words are runs of letters
    // (with inner apostrophes); a word with a digit in it, and one that range cuts, is left alone.
    QList<NSRange> misspelledWordRanges(const QString& text, NSRange range);
    // The first misspelled word at or after start, wrapping round to the beginning;
    // {NSNotFound, 0} when there is none.
    NSRange checkSpellingOfString(const QString& text, qsizetype start);
    bool isWordMisspelled(const QString& word);
    QStringList guessesForWord(const QString& word);
    // Counts the word as correct from now on.
    void ignoreWord(const QString& word);

    // The ranges of the words of text within range, as misspelledWordRanges reads them.
    static QList<NSRange> wordRanges(const QString& text, NSRange range);

private:
    std::unique_ptr<SpellingBackend> m_backend;
    QHash<QString, bool> m_known; // word → correct, so that a text is not checked afresh per key
    QSet<QString> m_ignored;
};

// Hunspell over the dictionary files at the given paths; null when they cannot be read.
std::unique_ptr<SpellingBackend> makeHunspellBackend(const QString& affixPath, const QString& dictionaryPath);
