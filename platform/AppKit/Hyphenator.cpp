#include "AppKit/Hyphenator.h"

#include "Foundation/SystemLibrary.h"

#include <QDebug>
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

// The hyphenation library, opened with the patterns on the first word hyphenated in a run.
struct HyphenFunctions {
    decltype(&hnj_hyphen_load) load = nullptr;
    decltype(&hnj_hyphen_hyphenate2) hyphenate = nullptr;
};

// Null when the library cannot be opened: words are then not hyphenated, as without patterns.
const HyphenFunctions* hyphenFunctions()
{
    static const HyphenFunctions* const functions = [] {
        QString failure;
        const HyphenFunctions* found = systemLibraryFunctions<HyphenFunctions>(
            MORVANE_HYPHEN_LIBRARY,
            [](SystemLibrary& library, HyphenFunctions& f) {
                return library.resolve(f.load, "hnj_hyphen_load") && library.resolve(f.hyphenate, "hnj_hyphen_hyphenate2");
            },
            &failure);
        if (!found)
            qWarning().noquote() << QStringLiteral("Hyphenation is not available: %1").arg(failure);
        return found;
    }();
    return functions;
}

// Loaded once; nullptr when the patterns or the library are missing.
HyphenDict* dictionary()
{
    static HyphenDict* dict = QFile::exists(QLatin1String(kPatternsPath)) && hyphenFunctions()
                                  ? hyphenFunctions()->load(kPatternsPath)
                                  : nullptr;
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
    if (hyphenFunctions()->hyphenate(dict, utf8.constData(), int(utf8.size()), hyphens.data(), nullptr, &rep, &pos, &cut) == 0) {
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
