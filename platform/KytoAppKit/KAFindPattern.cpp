/*
 * Finds the pattern's text in a string and reports the match as a range of the full string. Both
 * public searches end in findInRange, which draws forward candidates from a prepared matcher and
 * backward ones from lastIndexOf, and passes over those that fail the whole-word test. The matcher
 * holds its own copy of the text and case rule, so a change to either must rebuild it through
 * prepareMatcher.
 */
#include "KytoAppKit/KAFindPattern.h"

#include <QStringView>

#include <algorithm>

KAFindPattern::KAFindPattern(QString findString, QString replaceString)
    : m_find(std::move(findString)), m_replace(std::move(replaceString))
{
    prepareMatcher();
}

void KAFindPattern::setFindString(const QString& string)
{
    m_find = string;
    prepareMatcher();
}

void KAFindPattern::setIgnoresCase(bool ignore)
{
    m_ignoreCase = ignore;
    prepareMatcher();
}

void KAFindPattern::prepareMatcher()
{
    m_matcher = QStringMatcher(m_find, m_ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool KAFindPattern::findInString(const QString& string, NSRange* found) const
{
    return findInRange(NSMakeRange(0, string.size()), string, found);
}

bool KAFindPattern::isWholeWordAt(const QString& string, qsizetype at) const
{
    const auto isWordCharacter = [&string](qsizetype index) {
        const QChar c = string.at(index);
        return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
    };
    // Searching "cat", the match in "cat's" is whole, since an apostrophe is no word character,
    // but those in "cats" and "cat_1" are not.
    const qsizetype end = at + m_find.size();
    return (at == 0 || !isWordCharacter(at - 1)) && (end >= string.size() || !isWordCharacter(end));
}

bool KAFindPattern::findInRange(NSRange range, const QString& string, NSRange* found) const
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, string.size());
    // Clamped from start rather than 0, so that stop - start is never negative.
    const qsizetype stop = std::clamp<qsizetype>(range.end(), start, string.size());
    const qsizetype length = m_find.size();
    if (length == 0 || stop - start < length)
        return false;
    const QStringView window = QStringView(string).mid(start, stop - start);
    const Qt::CaseSensitivity cs = m_ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Indexes within window; the whole-word test looks at the characters around the match in
    // the full string, so that a range cutting a word does not make a part of it whole.
    qsizetype at = m_backwards ? window.lastIndexOf(m_find, -1, cs) : m_matcher.indexIn(window, 0);
    while (at >= 0) {
        if (!m_wholeWords || isWholeWordAt(string, start + at)) {
            if (found)
                *found = NSMakeRange(start + at, length);
            return true;
        }
        if (m_backwards) {
            // Going on from 0 would pass -1, which means the window's end, and the loop would
            // begin again.
            if (at == 0)
                break;
            at = window.lastIndexOf(m_find, at - 1, cs);
        } else {
            // One character on, not a whole match, because the next candidate may overlap the
            // rejected one.
            at = m_matcher.indexIn(window, at + 1);
        }
    }
    return false;
}
