// File names as another program puts them on the clipboard or in a drag (a text/uri-list), read
// as a paste of files reads them. Whatever the names point at on this machine (devices such as
// /dev/zero, pipes, sockets, folders, files of any size), every name is opened without waiting
// and read only as a regular file within the image readers' limit: nothing hangs or fills the
// memory, every picture came from a regular file, and every refusal says why.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "canvas/FileListImages.h"

#include "AppKit/Pasteboard.h"

#include <QFile>
#include <QMimeData>

#include <sys/stat.h>

int fuzzFileList(const uint8_t* data, size_t size)
{
    QMimeData contents;
    contents.setData(Pasteboard::mimeTypeForType(Pasteboard::FilenamesType), fuzzBytes(data, size));
    const Pasteboard pasteboard = Pasteboard::pasteboardForMimeData(&contents);
    const QStringList paths = pasteboard.filenames();

    const FileListImages files(paths);
    FUZZ_CHECK(files.images().size() + files.refusals().size() <= paths.size(), "each name gives at most one answer");
    for (const FileListImages::Entry& image : files.images()) {
        struct stat status {};
        FUZZ_CHECK(::stat(QFile::encodeName(image.path).constData(), &status) == 0 && S_ISREG(status.st_mode),
                   "a picture comes only from a regular file");
    }
    for (const KMError& refusal : files.refusals())
        FUZZ_CHECK(!refusal.localizedFailureReason().isEmpty(), "a refused file says why");
    FUZZ_CHECK(files.refusalError().isNull() == files.refusals().isEmpty(), "refusals are told, and only they");
    return 0;
}
