#pragma once
// What the find panel works on: the object that finds, selects and replaces text for it (a
// document window, over the texts of its whole document).
#include <QString>

class KAFindPattern;

class KAFindControllerTarget {
public:
    virtual ~KAFindControllerTarget() = default;
    // Finds and selects the next match of pattern; wrap asks to go round past the end.
    virtual bool findPattern(const KAFindPattern& pattern, bool backwards, bool wrap) = 0;
    // The selected text, to search for; null when there is none to take.
    virtual QString selectedString() const = 0;
    virtual void replaceSelectionWithString(const QString& string) = 0;
    virtual void replaceAllOfPattern(const KAFindPattern& pattern) = 0;
    virtual void replaceAllOfPatternInCurrentSelection(const KAFindPattern& pattern) = 0;
    // Whether the selection may be replaced.
    virtual bool isSelectedTextEditable() const = 0;
};
