#include "AppKit/Hyphenator.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <hyphen.h>

namespace HyphenatorDetail {

constexpr const char* kPatternsPath = "/usr/share/hyphen/hyph_en_US.dic";
constexpr qsizetype kMinimumWordLength = 5;   // characters
constexpr qsizetype kMaximumWordLength = 100; // characters; longer runs are not words
constexpr qsizetype kLeftMinimum = 2;         // letters kept before a hyphen
constexpr qsizetype kRightMinimum = 3;        // letters carried to the next line

QMutex& mutex()
{
    static QMutex m;
    return m;
}

// Loaded once; nullptr when the patterns are missing.
HyphenDict* dictionary()
{
    static HyphenDict* dict = QFile::exists(QLatin1String(kPatternsPath)) ? hnj_hyphen_load(kPatternsPath) : nullptr;
    return dict;
}

} // namespace HyphenatorDetail

QList<qsizetype> Hyphenator::hyphenationPoints(const QString& word)
{
    using namespace HyphenatorDetail;
    QList<qsizetype> points;
    if (word.size() < kMinimumWordLength || word.size() > kMaximumWordLength)
        return points;
    for (QChar c : word)
        if (!c.isLetter() || c.isSurrogate())
            return points;
    const QByteArray utf8 = word.toLower().toUtf8();
    if (utf8.size() != word.size()) // keep offsets simple: plain letters only
        return points;
    QMutexLocker lock(&mutex());
    HyphenDict* dict = dictionary();
    if (!dict)
        return points;
    QByteArray hyphens(utf8.size() + 5, '\0');
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    if (hnj_hyphen_hyphenate2(dict, utf8.constData(), int(utf8.size()), hyphens.data(), nullptr, &rep, &pos, &cut) == 0) {
        for (qsizetype i = 0; i + 1 < utf8.size(); ++i)
            if ((hyphens[i] & 1) && i + 1 >= kLeftMinimum && utf8.size() - (i + 1) >= kRightMinimum)
                points.append(i + 1);
    }
    if (rep) {
        for (qsizetype i = 0; i < utf8.size(); ++i)
            free(rep[i]);
        free(rep);
    }
    free(pos);
    free(cut);
    return points;
}
