/*
 * Finds helper programs and loadable modules by trying a path relative to this library first and
 * the build path second. moduleEntry hands the path that find returns to SystemLibrary and looks
 * up one symbol in it; a failure gives a null entry and, if the caller asked for it, a message.
 */
#include "Graphics/HelperLocation.h"

#include "Foundation/SystemLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStringList>
#include <dlfcn.h>

namespace HelperLocationDetail {

// Folder of the shared library holding this code.
QString libraryFolder()
{
    // The dynamic linker is asked which file contains this very function, so the folder follows
    // the library wherever it is installed.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace HelperLocationDetail

QString HelperLocation::find(const QString& relativeToLibrary, const QString& buildPath, bool executable)
{
    QStringList candidates;
    // When the folder is unknown the installed candidate is left out and the build path is the
    // only one tried.
    if (const QString folder = HelperLocationDetail::libraryFolder(); !folder.isEmpty())
        candidates << QDir(folder).filePath(relativeToLibrary);
    candidates << buildPath;
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        if (info.isFile() && (!executable || info.isExecutable()))
            return info.canonicalFilePath();
    }
    return {};
}

QFunctionPointer HelperLocation::moduleEntry(const QString& relativeToLibrary, const QString& buildPath, const char* symbol,
                                            QString* failure)
{
    const QString path = find(relativeToLibrary, buildPath, false);
    if (path.isEmpty()) {
        if (failure)
            *failure = QStringLiteral("The library module %1 is not installed.").arg(QFileInfo(relativeToLibrary).fileName());
        return nullptr;
    }
    SystemLibrary library(QFile::encodeName(path).constData()); // the module stays loaded after this object goes
    QFunctionPointer entry = nullptr;
    if (!library.resolve(entry, symbol) && failure)
        *failure = QStringLiteral("The library module %1 could not be loaded: %2").arg(path, library.failure());
    return entry;
}
