// Reading the containers of native files: the checks of a location, flat files and packages,
// and the images a package stores as files of its own.
#include "document/GraphDocument.h"

#include "document/GraphDocumentKeys.h"
#include "document/NativeFileData.h"
#include "document/NativePackage.h"

#include "MorvaneShapes.h"
#include "archiving/NonFatalErrors.h"
#include "archiving/PropertyListImportContext.h"
#include "document/KMLayer.h"
#include "graphics/Graphic.h"
#include "images/ImageReference.h"

#include "Foundation/FileWrapper.h"
#include "Foundation/KMError.h"
#include "Graphics/Image.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

namespace GraphDocumentNativeReadingDetail {

// Turns a location on disk into the property dictionary of a diagram. The two entry points that
// take a URL check the location, wrap the file or package, and hold its path in m_readingFilename
// while the read runs. The container read then decodes the data, tests that it is a diagram, and
// asks about autosaved copies. Only after these steps does it replace the document's image list
// and load the package's images. Fatal problems travel back through the KMError pointer, while
// trouble with single images goes to the import context and the read goes on.
constexpr int kImageErrorCode = 4;
constexpr int kMissingImageCode = 5;

// Clears the path being read on every way out.
class ReadingScope {
public:
    // The destructor empties the field instead of restoring its earlier value, so two scopes on
    // the same field must not nest: the inner one would leave the outer read without a path.
    ReadingScope(QString& field, const QString& path) : m_field(field) { m_field = path; }
    ~ReadingScope() { m_field.clear(); }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    QString& m_field;
};

// The file or package at url as a wrapper, after the checks of the location: not a file URL
// (262), nothing there (4), not readable (257).
std::shared_ptr<FileWrapper> fileWrapperForReading(const QUrl& url, KMError* error)
{
    // This test comes first because toLocalFile() gives an empty path for other schemes, which
    // would then be reported as a missing file.
    if (!url.isLocalFile()) {
        const QString text = MorvaneLocalizedString(QStringLiteral("Cannot read from a URL which is not a \"file:\" URL"));
        setError(error, KMError::withUserInfo(NSCocoaErrorDomain, NSFileReadUnsupportedSchemeError,
                                              {{NSLocalizedDescriptionKey, text}, {NSURLErrorKey, url}}));
        return {};
    }
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    // Existence is tested before readability, since a missing file is not readable either and
    // would otherwise be reported as a permission problem.
    if (!info.exists()) {
        setError(error, KMError(NSCocoaErrorDomain, NSFileNoSuchFileError, QString()));
        return {};
    }
    if (!info.isReadable()) {
        setError(error, KMError(NSCocoaErrorDomain, NSFileReadNoPermissionError, QString()));
        return {};
    }
    // A failure while wrapping is collected in a local error and passed on as an unknown-format
    // error that carries its display text, so its own domain and code do not reach the caller.
    KMError failure;
    std::shared_ptr<FileWrapper> wrapper = FileWrapper::fileWrapperWithPath(path, &failure);
    if (!wrapper)
        setError(error, NativeFileData::unknownFormatError(failure.displayString()));
    return wrapper;
}

// A reading error that names the file it came from: the user may have opened several at once.
KMError namingFile(const KMError& error, const QString& fileName)
{
    const QString quoted = QStringLiteral("\u201c%1\u201d").arg(fileName);
    const QString reason = error.localizedFailureReason();
    // A reason that only repeats the description is dropped. For a file named Plan, the reason
    // "Bad header" gives “Plan”: Bad header, while a missing or repeated reason gives just “Plan”.
    const bool saysMore = !reason.isEmpty() && reason != error.localizedDescription();
    // Domain, code and description stay as they were, so code that tests the error still works.
    // The two-argument arg() fills both places in one pass, so a file name that itself contains %2
    // is left intact.
    return KMError(error.domain(), error.code(), error.localizedDescription(),
                   saysMore ? QStringLiteral("%1: %2").arg(quoted, reason) : quoted, error.userInfo());
}

} // namespace GraphDocumentNativeReadingDetail

// Supplies the fixed limit kMaximumInflatedBytes, so callers of this method cannot choose another
// one. The container read takes wasCompressed from here to decide m_saveCompressed.
std::optional<QVariantMap> GraphDocument::dictionaryFromData(const QByteArray& data, KMError* error, bool* wasCompressed,
                                                             const PropertyList::EntryTap* tap)
{
    return NativeFileData::dictionaryFromData(data, error, wasCompressed, NativeFileData::kMaximumInflatedBytes, tap);
}

// Unlike readFromURL, this lets exceptions pass to the caller; the path is still cleared, because
// the scope object is destroyed during unwinding.
std::optional<QVariantMap> GraphDocument::readNativeContainerFromURL(const QUrl& url, PropertyListImportContext* context, KMError* error)
{
    using namespace GraphDocumentNativeReadingDetail;
    const std::shared_ptr<FileWrapper> wrapper = fileWrapperForReading(url, error);
    if (!wrapper)
        return std::nullopt;
    // The scope needs a name: an unnamed temporary would be destroyed at the end of this statement
    // and the read would run with an empty path.
    const ReadingScope reading(m_readingFilename, url.toLocalFile());
    return readNativeContainerFromFileWrapper(*wrapper, context, error);
}

bool GraphDocument::readFromURL(const QUrl& url, const QString& type, KMError* error)
{
    using namespace GraphDocumentNativeReadingDetail;
    const std::shared_ptr<FileWrapper> wrapper = fileWrapperForReading(url, error);
    if (!wrapper)
        return false;
    // Set only once a wrapper exists, so a refused location leaves m_readingFilename untouched.
    const ReadingScope reading(m_readingFilename, url.toLocalFile());
    try {
        return readFromFileWrapper(*wrapper, type, error);
    } catch (const std::exception& exception) {
        // A reader that raises on a damaged file must not take the application down with it:
        // the caller is told that the file is corrupt.
        qWarning().noquote() << "Exception while reading" << url.toLocalFile() << ":" << exception.what();
        return setError(error, NativeFileData::unknownFormatError(QString::fromUtf8(exception.what())));
    }
}

std::optional<QVariantMap> GraphDocument::readNativeContainerFromFileWrapper(const FileWrapper& wrapper, PropertyListImportContext* context, KMError* error,
                                                                             const PropertyList::EntryTap* tap)
{
    using namespace GraphDocumentNativeReadingDetail;
    // Nothing of the document changes until the file is known to be a diagram that opens: a
    // failed read (a Revert among them) leaves the images, their counter and the settings read
    // from files as they were, so that images added later never repeat a number in use.
    const QString fileName = QFileInfo(m_readingFilename).fileName();
    // Kept in a local until all checks have passed, because m_saveCompressed must survive a failed
    // read.
    bool compressed = false;
    std::optional<QVariantMap> dictionary;
    if (!wrapper.isDirectory()) {
        dictionary = dictionaryFromData(wrapper.regularFileContents(), error, &compressed, tap);
    } else {
        const std::shared_ptr<FileWrapper> data = NativePackage::dataMember(wrapper);
        KMError unread;
        // A package without a data member yields empty bytes, which go through the same decoding
        // as a flat file; a member that is there but cannot be read is told apart by the error it
        // leaves in unread.
        const QByteArray bytes = data ? data->regularFileContents(&unread) : QByteArray();
        if (unread) {
            setError(error, NativeFileData::unknownFormatError(unread.displayString()));
            return std::nullopt;
        }
        dictionary = dictionaryFromData(bytes, error, &compressed, tap);
    }
    if (!dictionary) {
        // The name is added only when the caller wants an error and a path is known. The path is
        // empty when a wrapper is read without one of the URL methods.
        if (error && !fileName.isEmpty())
            *error = namingFile(*error, fileName);
        return std::nullopt;
    }
    if (!NativeFileData::isDiagramDictionary(*dictionary)) {
        setError(error, NativeFileData::notADiagramError(fileName));
        return std::nullopt;
    }
    // This comes last among the checks because it may put a question to the user and, when the
    // copy is accepted, clears the document's file URL. Asked earlier, it could change a document
    // whose read then fails.
    if (!checkForOpeningOfAutoSavedDocument(*dictionary, error))
        return std::nullopt;
    // From here on the read cannot fail: the package's own images replace the document's.
    m_imageReferences.clear();
    m_imageCounter = 1;
    // Written straight to the member, so taking over the file's compression records no undo,
    // unlike a change made through setValueForKey.
    m_saveCompressed = compressed;
    if (wrapper.isDirectory()) {
        // Without a context the images are not loaded, although the document's earlier references
        // have already been dropped.
        if (context)
            readImagesFromWrapper(wrapper, *dictionary, context);
        m_loadWasFromDirectory = true;
    }
    return dictionary;
}

// Names and link backs are parallel lists matched by index. Each image is looked up, built, and
// then entered both in the document's list and in the context under its ID; one that fails is left
// out and the loop continues.
void GraphDocument::readImagesFromWrapper(const FileWrapper& package, const QVariantMap& dictionary, PropertyListImportContext* context)
{
    using namespace GraphDocumentNativeReadingDetail;
    // A missing key or a value of another type counts as an empty list, so a damaged entry means
    // no images instead of a failed read.
    const auto listOf = [&dictionary](const QString& key) {
        const QVariant value = dictionary.value(key);
        return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
    };
    const QVariantList names = listOf(GraphDocumentKeys::ImageList);
    const QVariantList linkBacks = listOf(GraphDocumentKeys::ImageLinkBack);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Skipping leaves i in step with the link-back list, so the names that follow keep their
        // own link backs.
        if (names[i].typeId() != QMetaType::QString)
            continue;
        const QString name = names[i].toString();
        const qint64 imageID = NativePackage::imageIDFromFilename(name);
        // The first image registered under an ID wins. An earlier entry that was skipped as
        // missing or empty was not registered in this loop, so it does not block a later one with
        // the same ID.
        if (context->imageReferenceFromIdentifier(imageID)) {
            context->nonFatalError(NonFatalErrors::error(kImageErrorCode,
                                                         QStringLiteral("More than one image in saved document has ID=%@. Ignoring one of them."),
                                                         {QString::number(imageID)}));
            continue;
        }
        KMError refusal;
        const std::shared_ptr<FileWrapper> member = NativePackage::imageMember(package, m_readingFilename, name, &refusal);
        if (!member) {
            // A refusal explains why the member was not handed out and is reported as it stands;
            // without one the image is simply reported as not found.
            context->nonFatalError(refusal ? refusal : NonFatalErrors::error(kMissingImageCode, QStringLiteral("Image %@ not found."), {name}));
            continue;
        }
        Ref<ImageReference> reference = makeRef<ImageReference>();
        reference->setUniqueID(qint32(imageID));
        // The member alone: its bytes are the image, and no path outside the wrapper is read.
        reference->setFromFileWrapper(member.get(), QString());
        // For palettes, a PDF may come with a TIFF rendering in the package. The suffix test
        // ignores case, so PDF and pdf both match. If the rendering is absent or does not decode,
        // the reference goes on without a cached image.
        if (m_isPalette && QFileInfo(name).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
            if (const std::shared_ptr<FileWrapper> cached = NativePackage::cachedRenderingMember(package, imageID))
                if (Ref<Image> image = Image::imageWithData(cached->regularFileContents(), QStringLiteral("tiff")))
                    reference->setCachedImage(image);
        // The link-back list may be shorter than the names: with three names and one link back,
        // only index 0 is examined.
        if (i < linkBacks.size()) {
            const QVariantMap linkBack = linkBacks[i].typeId() == QMetaType::QVariantMap ? linkBacks[i].toMap() : QVariantMap();
            if (!linkBack.isEmpty())
                reference->setLinkBackProperties(linkBack);
        }
        const Ref<Image> image = reference->image();
        // An image without representations is dropped without a report and enters neither the
        // document's list nor the context.
        if (!image || image->representations().isEmpty())
            continue;
        // The document's list holds a Ref, which keeps the object alive after the local one goes
        // out of scope; the context is given the plain pointer.
        m_imageReferences.append(reference);
        context->setImageReference(reference.get(), imageID);
    }
}

// Blocks in exec() until the user answers. Any way of closing the alert other than Open or Show
// Original counts as Cancel.
GraphDocument::AutosavedCopyAnswer GraphDocument::runAutosavedCopyAlert(const QString& originalDisplayName, bool originalExists)
{
    QMessageBox alert;
    alert.setText(MorvaneLocalizedString(QStringLiteral("Opening Autosaved Document")));
    alert.setInformativeText(MorvaneLocalizedString(QStringLiteral("This is a backup of \u201c%1\u201d. Opening this file will open it as an new untitled document."))
                                 .arg(originalDisplayName));
    QPushButton* open = alert.addButton(MorvaneLocalizedString(QStringLiteral("Open")), QMessageBox::AcceptRole);
    alert.addButton(MorvaneLocalizedString(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    QPushButton* show = originalExists ? alert.addButton(MorvaneLocalizedString(QStringLiteral("Show Original")), QMessageBox::ActionRole) : nullptr;
    alert.setDefaultButton(open);
    alert.exec();
    if (alert.clickedButton() == open)
        return OpenAutosavedCopy;
    // The null test matters: clickedButton() may be null as well, and two null pointers would
    // compare equal and answer Show Original for a button that was not offered.
    if (show && alert.clickedButton() == show)
        return ShowOriginalOfAutosavedCopy;
    return CancelAutosavedCopy;
}

bool GraphDocument::checkForOpeningOfAutoSavedDocument(const QVariantMap& dictionary, KMError* error)
{
    // Passes without a question when the file carries no autosave mark or when this document is
    // itself flagged as an autosave.
    if (!dictionary.contains(GraphDocumentKeys::AutosavedUrl) || m_isAutoSave)
        return true;
    const QUrl original(dictionary.value(GraphDocumentKeys::AutosavedUrl).toString());
    // An original that is not a local file gives an empty path, so it counts as not existing and
    // the alert leaves out Show Original.
    const QString originalPath = original.isLocalFile() ? original.toLocalFile() : QString();
    const bool exists = !originalPath.isEmpty() && QFileInfo::exists(originalPath);
    const AutosavedCopyAnswer answer = runAutosavedCopyAlert(QFileInfo(originalPath).fileName(), exists);
    if (answer == OpenAutosavedCopy) {
        // Dropping the location makes the copy untitled, as the alert announced, and it is then
        // marked as changed.
        setFileURL(QUrl());
        markChangedByReadingOtherContents();
        return true;
    }
    // Opens the folder that holds the original, not the original itself: for /a/b/Plan it opens
    // /a/b.
    if (answer == ShowOriginalOfAutosavedCopy && exists)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(originalPath).absolutePath()));
    // Cancel and Show Original both end the read with the user-cancelled error, which lets a
    // caller tell a choice from a damaged file.
    return setError(error, KMError(NSCocoaErrorDomain, NSUserCancelledError, QString()));
}
