#pragma once
// What the find panel looks for: a string, with or without regard to case, anywhere or only as
// a whole word, searched forwards or backwards, and the text that replaces each match. An empty
// search string finds nothing.
#include "Foundation/NSRange.h"

#include <QString>
#include <QStringMatcher>

class KAFindPattern {
public:
    KAFindPattern() = default;
    KAFindPattern(QString findString, QString replaceString);

    const QString& findString() const { return m_find; }
    void setFindString(const QString& string);
    const QString& replaceString() const { return m_replace; }
    void setReplaceString(const QString& string) { m_replace = string; }
    bool ignoresCase() const { return m_ignoreCase; }
    void setIgnoresCase(bool ignore);
    bool wholeWords() const { return m_wholeWords; }
    void setWholeWords(bool whole) { m_wholeWords = whole; }
    bool isBackwards() const { return m_backwards; }
    void setBackwards(bool backwards) { m_backwards = backwards; }

    // The first match in string (the last one going backwards); false, found untouched, when
    // there is none.
    bool findInString(const QString& string, NSRange* found) const;
    // The same within range of string (clamped to it); a match lies wholly inside range.
    bool findInRange(NSRange range, const QString& string, NSRange* found) const;
    // The text that replaces the match found last.
    QString replacementStringForLastFind() const { return m_replace; }

private:
    bool isWholeWordAt(const QString& string, qsizetype at) const;
    void prepareMatcher();

    QString m_find;
    QString m_replace;
    bool m_ignoreCase = true;
    bool m_wholeWords = false;
    bool m_backwards = false;
    // Forward searches skip through the text by the pattern's last characters, as the string
    // class's own replace does: Replace All searches every text of a document with one pattern.
    QStringMatcher m_matcher;
};
