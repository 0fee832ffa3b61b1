#include "AppKit/Workspace.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>
#include <QUrl>

namespace WorkspaceDetail {

// Document types opened without asking, beside every image type.
const QStringList kDocumentTypes = {
    QStringLiteral("application/pdf"),
    QStringLiteral("application/postscript"),
    QStringLiteral("text/plain"),
    QStringLiteral("text/rtf"),
    QStringLiteral("application/rtf"),
    QStringLiteral("application/msword"),
    QStringLiteral("application/vnd.ms-excel"),
    QStringLiteral("application/vnd.ms-powerpoint"),
    QStringLiteral("application/vnd.visio"),
};
// Families of document types, by prefix.
const QStringList kDocumentTypePrefixes = {
    QStringLiteral("image/"),
    QStringLiteral("application/vnd.oasis.opendocument."),
    QStringLiteral("application/vnd.openxmlformats-officedocument."),
};

} // namespace WorkspaceDetail

using namespace WorkspaceDetail;

Workspace& Workspace::sharedWorkspace()
{
    static Workspace workspace;
    return workspace;
}

bool Workspace::isImageOrDocument(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // The type the content shows wins over a harmless-looking name: a script named ".png" is
    // still a script.
    const QMimeDatabase database;
    const QMimeType byContent = database.mimeTypeForFile(info, QMimeDatabase::MatchContent);
    const QMimeType byName = database.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    const auto allowed = [](const QMimeType& type) {
        const QString name = type.name();
        if (kDocumentTypes.contains(name))
            return true;
        for (const QString& prefix : kDocumentTypePrefixes)
            if (name.startsWith(prefix))
                return true;
        return false;
    };
    const bool contentKnown = byContent.isValid() && !byContent.isDefault()
        && byContent.name() != QLatin1String("text/plain");
    if (contentKnown && !allowed(byContent))
        return false;
    return allowed(byName) || (contentKnown && allowed(byContent));
}

bool Workspace::openFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    if (!isImageOrDocument(path) && !(m_confirm && m_confirm(path)))
        return false;
    if (m_open)
        return m_open(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool Workspace::selectFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    if (m_reveal)
        return m_reveal(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
