// Saving the document dictionary: flat file or package, compression, atomic writing, autosaving
// and reopening from an autosaved copy, and what the document's location says.
#include "document/GraphDocument.h"

#include "document/NativeFileData.h"
#include "document/NativeFileEnumerations.h"
#include "document/NativeFileSnapshot.h"
#include "document/NativePackage.h"

#include "MorvaneShapes.h"
#include "images/ImageReference.h"

#include "Foundation/FileWrapper.h"
#include "Foundation/KMError.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <optional>

namespace GraphDocumentNativeFilesDetail {

// The answers of the backup question.
constexpr int kUseBackup = 1000;
constexpr int kUseOwnFile = 1001;


// Carries both a readable message and the offending URL, so a caller can show one and inspect the
// other.
KMError notAFileURL(const QUrl& url)
{
    const QString text = MorvaneLocalizedString(QStringLiteral("Cannot write to a URL which is not a \"file:\" URL"));
    return KMError::withUserInfo(NSCocoaErrorDomain, NSFileWriteUnsupportedSchemeError, {{NSLocalizedDescriptionKey, text}, {NSURLErrorKey, url}});
}

// Sets a flag for the length of a scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    // Sets false instead of restoring the earlier value, so two scopes on the same flag must not
    // be nested: the inner one would end the outer one's effect early.
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

// Being optional, it tells "never set" from "set to an empty path"; only the former falls back to
// the program's own folder.
std::optional<QString>& mainBundlePathOverride()
{
    static std::optional<QString> path;
    return path;
}

// Makes paths comparable as text: "/opt/app/../lib/" becomes "/opt/lib". Symbolic links are not
// resolved.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace GraphDocumentNativeFilesDetail

// The document's own choice wins; the user's preference is consulted only when the document leaves
// the matter open.
int GraphDocument::preferredFileType() const
{
    if (m_preferredFileType != PreferenceFileType)
        return m_preferredFileType;
    return KMSaveAsFlatFileEnumeration().enumeratedValueForPreference(KMPrivateFlatFilePreferenceKey);
}

// An explicit type decides at once. Otherwise the contents do: a document with no images, or only
// linked ones, becomes a flat file, and one embedded image makes it a package.
bool GraphDocument::useFlatFile() const
{
    switch (preferredFileType()) {
    case FlatFileType: return true;
    case PackageFileType: return false;
    default: return !hasInternalResources();
    }
}

// A linked image stays outside the document, so it counts only while linked images are being
// copied in. nativeFileSnapshot uses the same test to choose which images go into the package.
bool GraphDocument::hasInternalResources() const
{
    for (auto it = m_imageReferences.crbegin(); it != m_imageReferences.crend(); ++it)
        if (m_isCopyingLinkedImages || !(*it)->isAlias())
            return true;
    return false;
}

// Collects what a write needs without touching the disk. A flat file needs only the dictionary and
// the compression; a package also gets its images, previews and, when asked, the version control
// folders kept in m_cvsFileWrappers.
NativeFileSnapshot GraphDocument::nativeFileSnapshot(const QVariantMap& dictionary, bool withVersionControlFolders)
{
    NativeFileSnapshot snapshot;
    snapshot.dictionary = dictionary;
    snapshot.compression = m_saveCompressed ? NativeFileData::compressionOfPreference() : KFDataCompression::Method::None;
    if (useFlatFile())
        return snapshot;
    NativePackage::Contents contents; // "data.plist" is the snapshot's to add
    contents.withImageCaches = m_isPalette;
    for (const Ref<ImageReference>& image : std::as_const(m_imageReferences))
        if (!image->isAlias() || m_isCopyingLinkedImages)
            contents.images.append(image);
    // Autosaved copies go without previews, so none are drawn for them, whatever the document's
    // own setting says.
    if (!m_isAutoSave && m_saveQuickLookFiles) {
        contents.previewPDF = previewPDF();
        contents.thumbnailTIFF = thumbnailData();
        contents.quickLookExtras = m_cvsFileWrappers.value(NativePackage::kQuickLookFolder);
    }
    const std::shared_ptr<FileWrapper> package = NativePackage::packageWrapper(contents);
    if (withVersionControlFolders)
        for (const std::shared_ptr<FileWrapper>& kept : m_cvsFileWrappers.value(QString()))
            package->addFileWrapper(kept);
    // The images' own wrappers stay with the images: the write names what it writes.
    snapshot.package = NativeFileSnapshot::detachedCopy(package, &snapshot.failure);
    // A failed copy does not raise: it is noted in snapshot.failure, and the snapshot is returned
    // with it.
    return snapshot;
}

std::shared_ptr<FileWrapper> GraphDocument::fileWrapperForDictionary(const QVariantMap& dictionary, KMError* error)
{
    return nativeFileSnapshot(dictionary, false).takeFileWrapper(error);
}

bool GraphDocument::writeDictionaryToURL(const QVariantMap& dictionary, const QUrl& url, KMError* error)
{
    return writeMadeDictionaryToURL([&dictionary] { return dictionary; }, url, error);
}

// Takes a function rather than a dictionary so that building it happens inside the try block,
// where an exception turns into a save error. The URL is checked first, before any of that work is
// done.
bool GraphDocument::writeMadeDictionaryToURL(const std::function<QVariantMap()>& makeDictionary, const QUrl& url, KMError* error)
{
    using namespace GraphDocumentNativeFilesDetail;
    if (!url.isLocalFile())
        return setError(error, notAFileURL(url));
    const QString path = url.toLocalFile();
    try {
        NativeFileSnapshot snapshot = nativeFileSnapshot(makeDictionary(), true);
        // Writing starts only when the snapshot is complete, so a failure while building it leaves
        // the file at the path as it was.
        return snapshot.writeToPath(path, error);
    } catch (const std::exception& exception) {
        qWarning().noquote() << "Exception raised while saving:" << exception.what();
        return setError(error, NativeFileSnapshot::couldNotSave(path, QString::fromUtf8(exception.what())));
    }
}

// Prepares an autosave without writing it. The check for a vanished file concerns only documents
// with a local location; one that was never saved passes straight on.
std::optional<NativeFileSnapshot> GraphDocument::autosaveSnapshot(const std::function<QVariantMap()>& makeDictionary, KMError* error)
{
    using namespace GraphDocumentNativeFilesDetail;
    if (m_fileURL.isLocalFile() && !QFileInfo::exists(m_fileURL.toLocalFile())) {
        // Saving a copy of a document whose file is gone would make the copy the only trace of
        // it, under a name the user never chose; the caller is told instead.
        const QString path = m_fileURL.toLocalFile();
        const QString text = MorvaneLocalizedString(QStringLiteral("Could not autosave %1.  File no longer exists at that location.")).arg(path);
        qWarning().noquote() << text;
        setError(error, KMError::withUserInfo(NSCocoaErrorDomain, NSFileNoSuchFileError,
                                              {{NSLocalizedDescriptionKey, text}, {NSFilePathErrorKey, path}}));
        return std::nullopt;
    }
    // Must be in force before the snapshot is built, because nativeFileSnapshot reads the flag to
    // leave out the previews. It is lowered again on every way out, also after an exception.
    const FlagScope autosaving(m_isAutoSave);
    try {
        return nativeFileSnapshot(makeDictionary(), false);
    } catch (const std::exception& exception) {
        qWarning().noquote() << "Exception raised while saving:" << exception.what();
        setError(error, NativeFileSnapshot::couldNotSave(m_fileURL.toLocalFile(), QString::fromUtf8(exception.what())));
        return std::nullopt;
    }
}

bool GraphDocument::autosaveToURL(const std::function<QVariantMap()>& makeDictionary, const QUrl& autosaveURL, KMError* error)
{
    if (!autosaveURL.isLocalFile())
        return setError(error, GraphDocumentNativeFilesDetail::notAFileURL(autosaveURL));
    std::optional<NativeFileSnapshot> snapshot = autosaveSnapshot(makeDictionary, error);
    // Without a snapshot the error has already been filled in, and nothing is written.
    return snapshot && snapshot->writeToPath(autosaveURL.toLocalFile(), error);
}

// Asks nobody and always answers that the autosaved copy should be used.
int GraphDocument::runBackupAlert(const QString&, bool)
{
    return GraphDocumentNativeFilesDetail::kUseBackup;
}

// Reopens either the autosaved copy or, if the answer is to use the document's own file, that file
// after deleting the copy. Either way the document ends up with documentURL as its location, so a
// later save does not go to the copy.
bool GraphDocument::reopenFromAutosavedCopy(const QUrl& documentURL, const QUrl& autosavedURL,
                                            const std::function<bool(const QUrl&, KMError*)>& reopen, KMError* error)
{
    using namespace GraphDocumentNativeFilesDetail;
    const FlagScope reopening(m_isAutoSave);
    const bool hasLocation = !documentURL.isEmpty();
    if ((hasLocation && !documentURL.isLocalFile()) || !autosavedURL.isLocalFile()) {
        qWarning() << "Cannot present backup dialog for non-file: URL";
    } else if (runBackupAlert(QFileInfo(documentURL.toLocalFile()).fileName(), hasLocation) == kUseOwnFile) {
        // The copy is thrown away; this platform has no Trash the model library may use.
        QFile copy(autosavedURL.toLocalFile());
        // A copy that cannot be removed is only logged; the document's own file is still opened.
        if (!copy.remove())
            qWarning().noquote() << QStringLiteral("There was a problem moving the backup file to the Trash.  Error code: %1").arg(int(copy.error()));
        // A document that was never saved has no file of its own to go back to, so declining the
        // copy ends as a cancellation.
        if (!hasLocation)
            return setError(error, KMError(NSCocoaErrorDomain, NSUserCancelledError, QString()));
        if (!reopen(documentURL, error))
            return false;
        setFileURL(documentURL);
        return true;
    }
    if (!reopen(autosavedURL, error))
        return false;
    setFileURL(documentURL);
    return true;
}

QString GraphDocument::mainBundlePath()
{
    const std::optional<QString>& path = GraphDocumentNativeFilesDetail::mainBundlePathOverride();
    return path ? *path : QCoreApplication::applicationDirPath();
}

void GraphDocument::setMainBundlePath(const QString& path)
{
    GraphDocumentNativeFilesDetail::mainBundlePathOverride() = path;
}

// Stores the location and works out whether it lies inside the program's own folder, which
// readFromFileWrapper uses to make a document read-only.
void GraphDocument::setFileURL(const QUrl& url)
{
    using namespace GraphDocumentNativeFilesDetail;
    const QString oldPath = m_fileURL.toLocalFile();
    const QString newPath = url.toLocalFile();
    m_fileURL = url;
    // The URL is stored before this return, but the flag is recomputed only when the local path
    // changes. URLs that are not local files all have an empty local path, so going from one to
    // another leaves the flag alone.
    if (oldPath == newPath)
        return;
    const QString bundle = standardized(mainBundlePath());
    // An empty path is kept empty instead of being made absolute, so a document without a local
    // location counts as outside the program's folder.
    const QString path = newPath.isEmpty() ? QString() : standardized(newPath);
    // A whole-component prefix: "/opt/app" holds "/opt/app/x", not "/opt/application".
    m_loadWasFromAppWrapper = !path.isEmpty() && (path == bundle || path.startsWith(bundle + QLatin1Char('/')));
}
