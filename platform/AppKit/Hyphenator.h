#pragma once
// Hyphenation points of words through libhyphen with the system's US English patterns.
#include <QList>
#include <QString>

namespace Hyphenator {

// Offsets inside word before which a hyphen may stand (ascending). Empty when the patterns are
// not installed, the word is too short, or it holds anything but letters.
QList<qsizetype> hyphenationPoints(const QString& word);

} // namespace Hyphenator
