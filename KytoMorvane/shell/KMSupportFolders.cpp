/*
 * Composes the paths as plain strings and leaves the disk alone.
 */
#include "shell/KMSupportFolders.h"

#include <QDir>

QString KMSupportFolders::supportFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset, so the result does not depend on the working
    // directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1String("/.local/share");
    return base + QLatin1String("/Morvane");
}

QString KMSupportFolders::supportFolder(const QString& name)
{
    return supportFolder() + QLatin1Char('/') + name;
}
