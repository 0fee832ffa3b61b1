/*
 * Tries the candidate folders in order of preference and returns the first that exists as a
 * directory.
 */
#include "shell/KMPanelFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace KMPanelFolders {

QString startFolder(const QUrl& documentURL, const QString& lastUsedFolder)
{
    // Stays empty for an unsaved or remote document, and the loop then skips it.
    const QString documentFolder = documentURL.isLocalFile() ? QFileInfo(documentURL.toLocalFile()).absolutePath() : QString();
    for (const QString& folder :
         {documentFolder, lastUsedFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

} // namespace KMPanelFolders
