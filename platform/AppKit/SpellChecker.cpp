/*
 * Splits text into words and judges each through a backend, here Hunspell, whose functions are
 * looked up at run time. A range goes through wordRanges, and each word then passes
 * isWordMisspelled, which consults the ignored words and a cache of earlier verdicts before it
 * asks the backend. Without a backend the same calls work but find nothing misspelled and offer no
 * guesses.
 */
#include "AppKit/SpellChecker.h"

#include "Foundation/SystemLibrary.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

#include <hunspell.h>

namespace SpellCheckerDetail {

const char* const kAffixPath = "/usr/share/hunspell/en_US.aff";
const char* const kDictionaryPath = "/usr/share/hunspell/en_US.dic";
constexpr qsizetype kMaxKnownWords = 100000; // the cache starts afresh beyond this

// The spelling library, opened on the first check of a run.
struct HunspellFunctions {
    decltype(&Hunspell_create) create = nullptr;
    decltype(&Hunspell_destroy) destroy = nullptr;
    decltype(&Hunspell_spell) spell = nullptr;
    decltype(&Hunspell_suggest) suggest = nullptr;
    decltype(&Hunspell_free_list) freeList = nullptr;
};

// Null when the library cannot be opened: there is then no backend, as without dictionaries.
const HunspellFunctions* hunspell()
{
    // The static runs the lookup once and keeps its result, a failure included, so the warning is
    // logged at most once and a failed lookup is not tried again.
    static const HunspellFunctions* const functions = [] {
        QString failure;
        const HunspellFunctions* found = systemLibraryFunctions<HunspellFunctions>(
            MORVANE_HUNSPELL_LIBRARY,
            [](SystemLibrary& library, HunspellFunctions& f) {
                // True only when all five functions resolve, since the backend calls them without
                // testing the pointers.
                return library.resolve(f.create, "Hunspell_create") && library.resolve(f.destroy, "Hunspell_destroy")
                    && library.resolve(f.spell, "Hunspell_spell") && library.resolve(f.suggest, "Hunspell_suggest")
                    && library.resolve(f.freeList, "Hunspell_free_list");
            },
            &failure);
        if (!found)
            qWarning().noquote() << QStringLiteral("Spelling is not available: %1").arg(failure);
        return found;
    }();
    return functions;
}

// Owns the handle and destroys it through the library that made it. The function table is only
// referenced, so it must outlive the backend.
class HunspellBackend : public SpellingBackend {
public:
    HunspellBackend(const HunspellFunctions& functions, Hunhandle* handle) : m_functions(functions), m_handle(handle) {}
    ~HunspellBackend() override { m_functions.destroy(m_handle); }
    bool isCorrect(const QString& word) override
    {
        const QByteArray encoded = word.toUtf8();
        return m_functions.spell(m_handle, encoded.constData()) != 0;
    }
    QStringList guesses(const QString& word) override
    {
        const QByteArray encoded = word.toUtf8();
        char** list = nullptr;
        const int count = m_functions.suggest(m_handle, &list, encoded.constData());
        QStringList result;
        for (int i = 0; i < count; ++i)
            result.append(QString::fromUtf8(list[i]));
        // The library allocated the list, so the library must free it; the strings have been
        // copied into result by then.
        if (list)
            m_functions.freeList(m_handle, &list, count);
        return result;
    }

private:
    const HunspellFunctions& m_functions;
    Hunhandle* m_handle;
};

bool isWordCharacter(const QString& text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c.isLetterOrNumber() || c.isMark())
        return true;
    // An apostrophe between letters belongs to the word ("don't").
    const bool apostrophe = c == u'\'' || c == u'\u2019';
    // The bounds are tested before the neighbours are read. In "dogs'" no letter follows the
    // apostrophe, so the word ends at the s.
    return apostrophe && index > 0 && index + 1 < text.size() && text.at(index - 1).isLetter() && text.at(index + 1).isLetter();
}

} // namespace SpellCheckerDetail

using namespace SpellCheckerDetail;

std::unique_ptr<SpellingBackend> makeHunspellBackend(const QString& affixPath, const QString& dictionaryPath)
{
    // Tested before hunspell() is called, so that missing dictionary files neither open the
    // library nor log its warning.
    if (!QFile::exists(affixPath) || !QFile::exists(dictionaryPath))
        return nullptr;
    const HunspellFunctions* functions = hunspell();
    if (!functions)
        return nullptr;
    Hunhandle* handle = functions->create(QFile::encodeName(affixPath).constData(), QFile::encodeName(dictionaryPath).constData());
    if (!handle)
        return nullptr;
    return std::make_unique<HunspellBackend>(*functions, handle);
}

SpellChecker& SpellChecker::sharedSpellChecker()
{
    static SpellChecker shared(makeHunspellBackend(QString::fromLatin1(kAffixPath), QString::fromLatin1(kDictionaryPath)));
    return shared;
}

SpellChecker::SpellChecker(std::unique_ptr<SpellingBackend> backend) : m_backend(std::move(backend)) {}

SpellChecker::~SpellChecker() = default;

// Clamps the range to the text, then collects the runs of word characters that lie wholly inside
// it. For "one two three" and the range {1, 8}, end is 9: the rest of "one" is skipped, "two"
// gives {4, 3}, and "three" runs on to 13 and is dropped.
QList<NSRange> SpellChecker::wordRanges(const QString& text, NSRange range)
{
    QList<NSRange> words;
    const qsizetype end = std::min<qsizetype>(range.end(), text.size());
    qsizetype index = std::max<qsizetype>(0, range.location);
    // A word the range's start cuts is not a word of the range.
    if (index > 0 && index < end && isWordCharacter(text, index - 1))
        while (index < end && isWordCharacter(text, index))
            ++index;
    while (index < end) {
        if (!isWordCharacter(text, index)) {
            ++index;
            continue;
        }
        const qsizetype start = index;
        // Scans to the end of the text, not of the range, so that a word cut by the range's end is
        // seen to pass it and is left out rather than reported shortened.
        while (index < text.size() && isWordCharacter(text, index))
            ++index;
        if (index <= end)
            words.append({start, index - start});
    }
    return words;
}

bool SpellChecker::isWordMisspelled(const QString& word)
{
    // The ignored words are tested before the cache, so ignoring a word takes effect even when
    // m_known already holds it as wrong.
    if (!m_backend || word.isEmpty() || word.size() > kMaxWordLength || m_ignored.contains(word))
        return false;
    for (QChar c : word)
        if (c.isDigit())
            return false;
    const auto known = m_known.constFind(word);
    if (known != m_known.cend())
        return !known.value();
    // Clearing before the insert keeps the cache within kMaxKnownWords; a word dropped here is
    // simply put to the backend again.
    if (m_known.size() >= kMaxKnownWords)
        m_known.clear();
    const bool correct = m_backend->isCorrect(word);
    m_known.insert(word, correct);
    return !correct;
}

QList<NSRange> SpellChecker::misspelledWordRanges(const QString& text, NSRange range)
{
    QList<NSRange> misspelled;
    if (!m_backend)
        return misspelled;
    for (const NSRange word : wordRanges(text, range))
        if (isWordMisspelled(text.mid(word.location, word.length)))
            misspelled.append(word);
    return misspelled;
}

NSRange SpellChecker::checkSpellingOfString(const QString& text, qsizetype start)
{
    start = std::clamp<qsizetype>(start, 0, text.size());
    // The second pass covers the whole text, not just the part before start, because a word that
    // start cuts would be left out of both halves. In "teh cat" with start 1, the first pass
    // checks only "cat" and the second finds "teh" at {0, 3}.
    for (const NSRange& part : {NSRange{start, text.size() - start}, NSRange{0, text.size()}}) {
        const QList<NSRange> found = misspelledWordRanges(text, part);
        if (!found.isEmpty())
            return found.first();
    }
    return {NSNotFound, 0};
}

QStringList SpellChecker::guessesForWord(const QString& word)
{
    if (!m_backend || word.isEmpty() || word.size() > kMaxWordLength)
        return {};
    return m_backend->guesses(word);
}

void SpellChecker::ignoreWord(const QString& word)
{
    // Matched exactly, case included: ignoring "Foo" leaves "foo" to be checked.
    m_ignored.insert(word);
}
