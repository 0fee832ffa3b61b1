/*
 * Turns a captured document into a file or package on disk. writeToPath asks takeFileWrapper for
 * the wrapper tree, which serialises the dictionary and, for a package, adds the bytes to the
 * members already held; any failure or standard exception comes back as one "Could not save"
 * error. detachedCopy builds trees that no longer depend on the wrappers they came from.
 */
#include "document/NativeFileSnapshot.h"

#include "document/NativeFileData.h"
#include "document/NativePackage.h"

#include "MorvaneShapes.h"

#include "Foundation/FileWrapper.h"

#include <QDebug>

#include <exception>

std::shared_ptr<FileWrapper> NativeFileSnapshot::detachedCopy(const std::shared_ptr<FileWrapper>& wrapper, KMError* error)
{
    if (!wrapper)
        return {};
    std::shared_ptr<FileWrapper> copy;
    if (wrapper->isDirectory()) {
        copy = FileWrapper::directoryWithFileWrappers();
        for (auto member = wrapper->fileWrappers().cbegin(); member != wrapper->fileWrappers().cend(); ++member) {
            std::shared_ptr<FileWrapper> detached = detachedCopy(member.value(), error);
            if (!detached)
                return {};
            // The folder's key replaces the name the recursive call just set, so a member listed
            // under a name other than its preferred one keeps the listed name.
            detached->setPreferredFilename(member.key());
            copy->addFileWrapper(detached);
        }
    } else if (wrapper->isSymbolicLink()) {
        copy = FileWrapper::symbolicLinkWithDestination(wrapper->symbolicLinkDestination());
    } else {
        KMError unread;
        const QByteArray contents = wrapper->regularFileContents(&unread);
        // The error decides, not the contents: an empty file is a valid member.
        if (!unread.isNull()) {
            setError(error, unread);
            return {};
        }
        copy = FileWrapper::regularFileWithContents(contents);
    }
    copy->setPreferredFilename(wrapper->preferredFilename());
    return copy;
}

// Good for one call only, since it empties the dictionary and moves the package out. A failure
// recorded earlier is returned before either is touched.
std::shared_ptr<FileWrapper> NativeFileSnapshot::takeFileWrapper(KMError* error)
{
    if (!failure.isNull()) {
        setError(error, failure);
        return {};
    }
    const QByteArray bytes = NativeFileData::serializedDictionary(dictionary, compression, error);
    dictionary = {}; // the tree may be large; the bytes stand for it from here on
    if (bytes.isEmpty())
        return {};
    if (!package)
        return FileWrapper::regularFileWithContents(bytes);
    std::shared_ptr<FileWrapper> whole = std::move(package);
    whole->addRegularFileWithContents(bytes, NativePackage::kDataFilename);
    return whole;
}

KMError NativeFileSnapshot::couldNotSave(const QString& path, const QString& reason)
{
    QVariantMap userInfo{{NSFilePathErrorKey, path}, {NSLocalizedDescriptionKey, MorvaneLocalizedString(QStringLiteral("Could not save"))}};
    if (!reason.isEmpty())
        userInfo.insert(NSLocalizedFailureReasonErrorKey, reason);
    return KMError::withUserInfo(NSCocoaErrorDomain, NSFileWriteUnknownError, userInfo);
}

bool NativeFileSnapshot::writeToPath(const QString& path, KMError* error)
{
    try {
        // Hides the member of the same name; takeFileWrapper copies the member's error into this
        // one, whose text becomes the reason.
        KMError failure;
        std::shared_ptr<FileWrapper> wrapper = takeFileWrapper(&failure);
        if (!wrapper || !wrapper->writeToPathAtomically(path, &failure))
            return setError(error, couldNotSave(path, failure.displayString()));
        return true;
    } catch (const std::exception& exception) {
        qWarning().noquote() << "Exception raised while saving:" << exception.what();
        return setError(error, couldNotSave(path, QString::fromUtf8(exception.what())));
    }
}
