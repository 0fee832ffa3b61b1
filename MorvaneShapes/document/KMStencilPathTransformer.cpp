/*
 * Converts stencil folder paths between real paths and two shortened forms that differ only in the
 * word for the application's own folder. Both directions test the internal folder first and the
 * home folder after it, and a path that matches neither passes through the forward conversion
 * unchanged.
 */
#include "document/KMStencilPathTransformer.h"

#include "MorvaneShapes.h"
#include "document/ResourceReference.h"

#include "KytoFoundation/KFStringAdditions.h"

#include <QDir>
#include <QFileInfo>

namespace KMStencilPathTransformer {

namespace {

// The slash in the comparison keeps "/home/user2" from matching the home folder "/home/user",
// while "/home/user/Stencils" becomes "~/Stencils".
QString abbreviateWithTilde(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace

QString internalStencilPath()
{
    const QString resources = ResourceReference::applicationResourcePath();
    return resources.isEmpty() ? QString() : QDir(resources).filePath(QStringLiteral("InternalStencils"));
}

QString internalDisplayWord()
{
    return MorvaneLocalizedString(QStringLiteral("Internal"));
}

QString transformPath(const QString& path)
{
    return transformPathUsingInternalStencilString(path, ResourceReference::DefaultInternalStencilKey);
}

QString transformPathForDisplay(const QString& path)
{
    return transformPathUsingInternalStencilString(path, internalDisplayWord());
}

QString transformPathUsingInternalStencilString(const QString& path, const QString& internalString)
{
    const QString internal = internalStencilPath();
    // An empty folder would count as a prefix of any path, so it has to be ruled out before the
    // comparison.
    if (!internal.isEmpty() && path.startsWith(internal)) {
        QString result = path;
        return result.replace(internal, internalString);
    }
    QString result = abbreviateWithTilde(path);
    if (!result.startsWith(QLatin1Char('~'))) {
        // The home folder reached through a symbolic link still abbreviates.
        const QString realHome = QFileInfo(QDir::homePath()).canonicalFilePath();
        // The canonical path is empty when the home folder does not exist, and must not be used as
        // a prefix then.
        if (!realHome.isEmpty() && (path == realHome || path.startsWith(realHome + QLatin1Char('/'))))
            result = QLatin1Char('~') + path.mid(realHome.size());
    }
    return result;
}

QString reverseTransformPath(const QString& string)
{
    return reverseTransformPathUsingInternalStencilString(string, ResourceReference::DefaultInternalStencilKey);
}

QString reverseTransformPathUsingInternalStencilString(const QString& string, const QString& internalString)
{
    // An empty word would match any string, so such input goes on to the tilde expansion.
    if (!internalString.isEmpty() && string.startsWith(internalString)) {
        QString result = string;
        return result.replace(internalString, internalStencilPath());
    }
    return stringByExpandingTildeInPath(string);
}

} // namespace KMStencilPathTransformer
