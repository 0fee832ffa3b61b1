/*
 * Opens files and addresses for the rest of the program, in a fixed order: check that the target
 * exists or is valid, ask for confirmation unless its type or scheme is exempt, then hand it to
 * the installed handler or, without one, to the desktop. File addresses join the path of plain
 * files.
 */
#include "AppKit/Workspace.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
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

// How long the desktop may take to name a file's application.
constexpr int kApplicationQueryTimeout = 3000; // milliseconds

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
    // Default and plain-text results say too little about the content, so the name decides then. A
    // shell script named "a.png" is recognised by its content and refused; plain text named
    // "notes.txt" passes by its name.
    const bool contentKnown = byContent.isValid() && !byContent.isDefault()
        && byContent.name() != QLatin1String("text/plain");
    if (contentKnown && !allowed(byContent))
        return false;
    // Recognised content can also pass alone: a PDF without an extension is accepted.
    return allowed(byName) || (contentKnown && allowed(byContent));
}

bool Workspace::openFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // Confirmation comes before the handler, so an installed handler sees only paths that passed
    // the type check or were agreed to.
    if (!isImageOrDocument(path) && !confirm(path))
        return false;
    if (m_open)
        return m_open(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool Workspace::selectFile(const QString& path)
{
    // Unlike openFile, this accepts folders too. Without a handler the parent folder is opened:
    // for "/a/b.txt" that is "/a".
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    if (m_reveal)
        return m_reveal(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QString Workspace::applicationForFile(const QString& path) const
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    if (m_applicationLookup)
        return m_applicationLookup(path);
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    // The type goes to the desktop's helper as one argument; no shell ever sees it.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    // This blocks the caller for up to three seconds. A helper that cannot start, runs too long or
    // exits with an error gives an empty answer.
    if (!query.waitForFinished(kApplicationQueryTimeout) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

bool Workspace::isWebOrMailURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

bool Workspace::openURL(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty() || url.isRelative())
        return false;
    // File addresses go through openFile, so writing a path as an address does not get round its
    // type check.
    if (url.isLocalFile())
        return openFile(url.toLocalFile());
    if (!isWebOrMailURL(url) && !confirm(url.toString()))
        return false;
    if (m_openURL)
        return m_openURL(url);
    return QDesktopServices::openUrl(url);
}

void Workspace::beep()
{
    if (m_beep)
        m_beep();
    else
        QApplication::beep();
}
