/*
 * Finds includes that point up the layering, from a lower library to a higher one or, inside
 * platform, from an earlier folder to a later one. The platform order is read from its README, the
 * folders on disk are mapped to their libraries, and then the sources are searched line by line
 * against that map. Findings, among them an unreadable order, are gathered as text in one list,
 * and the search goes on after each.
 */
#include "IncludeLayering.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace TestSupport {
namespace {

// Libraries from the lowest; libraries of one rank may include each other.
struct Library {
    const char* folder;
    int rank;
};
constexpr Library kLibraries[] = {
    {"platform", 0},
    {"MorvaneShapes", 1},
    {"KytoPDFParser", 2}, {"KytoEMF", 2}, {"KytoStyle", 2}, {"KytoObjCParser", 2},
    {"KytoMorvane", 3}, {"plugins", 3},
};

// The path class and the KytoAppKit files that implement its members include each other.
const QStringList kAcceptedTieFiles = {
    QStringLiteral("platform/AppKit/BezierPath.h"),
    QStringLiteral("platform/AppKit/BezierPath.cpp"),
};
// Excuses only the files above, and only their includes from this folder.
const QString kAcceptedTieFolder = QStringLiteral("KytoAppKit");

// platformRank is the position in the README order. It stays -1 for a platform folder not named
// there, which therefore never counts as above a file's own folder.
struct Owner {
    int libraryRank = -1;
    QString library;
    int platformRank = -1; // only for platform folders
};

QStringList platformOrder(const QString& root, QStringList& problems)
{
    QFile readme(root + QStringLiteral("/platform/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) {
        problems << QStringLiteral("platform/README.md: cannot be read");
        return {};
    }
    // MultilineOption lets ^ and $ match at each line, so the order may stand anywhere in the
    // text.
    static const QRegularExpression orderLine(QStringLiteral("^Order:\\s*(.+)$"),
                                              QRegularExpression::MultilineOption);
    const auto match = orderLine.match(QString::fromUtf8(readme.readAll()));
    if (!match.hasMatch()) {
        problems << QStringLiteral("platform/README.md: no \"Order:\" line");
        return {};
    }
    // The place in the list is the rank: "KytoBase, Foundation" gives 0 and 1, so Foundation may
    // include KytoBase but not the reverse.
    QStringList order;
    for (const QString& name : match.captured(1).split(QLatin1Char(',')))
        order << name.trimmed();
    return order;
}

// Maps every include prefix ("AppKit", "geometry", …) to the layer that owns it, from the
// folders that exist under each library.
QHash<QString, Owner> owners(const QString& root, const QStringList& order)
{
    QHash<QString, Owner> result;
    for (const Library& library : kLibraries) {
        const QString name = QString::fromLatin1(library.folder);
        const QDir dir(root + QLatin1Char('/') + name);
        for (const QString& folder : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (folder == QLatin1String("tests") || folder == QLatin1String("resources"))
                continue;
            Owner owner{library.rank, name, -1};
            if (name == QLatin1String("platform"))
                owner.platformRank = order.indexOf(folder);
            // Of two libraries with a folder of the same name, the later in kLibraries wins.
            result.insert(folder, owner);
        }
    }
    return result;
}

} // namespace

QStringList includeLayeringViolations(const QString& root)
{
    QStringList problems;
    const QStringList order = platformOrder(root, problems);
    const QHash<QString, Owner> byPrefix = owners(root, order);
    // Takes only quoted includes with a folder: "AppKit/Font.h" gives AppKit, while "Local.h" and
    // includes in angle brackets are passed over.
    static const QRegularExpression includeLine(
        QStringLiteral("^\\s*#\\s*include\\s+\"([A-Za-z0-9_]+)/[^\"]*\""));
    const QDir rootDir(root);

    for (const Library& library : kLibraries) {
        const QString libraryName = QString::fromLatin1(library.folder);
        QDirIterator it(root + QLatin1Char('/') + libraryName,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = rootDir.relativeFilePath(path);
            if (relative.contains(QLatin1String("/tests/data/")))
                continue; // fixtures are never compiled
            const QStringList parts = relative.split(QLatin1Char('/'));
            // Tests and their fixtures may use any layer of their own library and below.
            const bool isTest = parts.contains(QStringLiteral("tests"));
            // platform/AppKit/Font.h has three parts and gives AppKit; a file directly in the
            // library has two and gives an empty name.
            const QString ownFolder = parts.size() > 2 ? parts.at(1) : QString();
            // The -1 for tests and for other libraries turns off the folder check at the end of
            // the loop, leaving the library check.
            const int ownPlatformRank = libraryName == QLatin1String("platform") && !isTest
                ? order.indexOf(ownFolder) : -1;
            if (libraryName == QLatin1String("platform") && !isTest && ownPlatformRank < 0
                && parts.size() > 2) {
                problems << QStringLiteral("%1: folder %2 is missing from the order in "
                                           "platform/README.md").arg(relative, ownFolder);
                continue;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            int lineNumber = 0;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine());
                ++lineNumber;
                const auto match = includeLine.match(line);
                if (!match.hasMatch())
                    continue;
                const QString prefix = match.captured(1);
                const auto owner = byPrefix.constFind(prefix);
                // None of the libraries owns the prefix, so there is no rank to compare.
                if (owner == byPrefix.constEnd())
                    continue;
                const QString where = QStringLiteral("%1:%2: includes \"%3\"")
                    .arg(relative).arg(lineNumber).arg(match.captured(0).section(QLatin1Char('"'), 1, 1));
                // A platform file, rank 0, that includes geometry from MorvaneShapes, rank 1, is
                // reported here, even if it is a test.
                if (owner->libraryRank > library.rank) {
                    problems << where + QStringLiteral(" (%1 is above %2)").arg(owner->library, libraryName);
                    continue;
                }
                if (ownPlatformRank < 0 || owner->library != QLatin1String("platform"))
                    continue;
                // An equal rank passes, so a folder may include its own headers.
                if (owner->platformRank > ownPlatformRank
                    && !(kAcceptedTieFiles.contains(relative) && prefix == kAcceptedTieFolder)) {
                    problems << where + QStringLiteral(" (%1 is above %2)").arg(prefix, ownFolder);
                }
            }
        }
    }
    return problems;
}

} // namespace TestSupport
