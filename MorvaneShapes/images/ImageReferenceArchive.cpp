// The archive forms of an image reference: the image dictionary of the document archive, the
// package members, and the re-reading of a linked file that changed.
#include "images/ImageReference.h"

#include "images/FileReference.h"
#include "images/LegacyImageArchive.h"

#include "Foundation/FileWrapper.h"
#include "Foundation/RegularFileRead.h"
#include "Graphics/PDFImageRep.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFScratchFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

// These strings are the archive format itself: changing one makes the matching entry of existing
// documents unreadable. The two legacy keys are only looked up when reading; none of the writers
// below inserts them.
const QString ImageReferenceIDKey = QStringLiteral("ID");
const QString RawImageDataKey = QStringLiteral("RawData");
const QString ImageLinkBackKey = QStringLiteral("LinkBack");
const QString ImageFileReferenceKey = QStringLiteral("FileReference");
const QString ImageExtensionKey = QStringLiteral("Extension");
const QString ImageTIFFDataKey = QStringLiteral("TIFFData");
const QString LegacyArchivedImageKey = QStringLiteral("Image");
const QString LegacyArchivedDataKey = QStringLiteral("Data");

namespace ImageReferenceArchiveDetail {

QByteArray fileBytes(const QString& path)
{
    // A failed read gives null bytes, which makes setOriginalData derive them from the image
    // passed along with them.
    return RegularFileRead::read(path, FileWrapper::kMaxFileBytes).bytes.value_or(QByteArray());
}

QString cachedFilename(qint32 uniqueID)
{
    return QStringLiteral("cached%1.tiff").arg(uniqueID);
}

bool isPDFImage(const Ref<Image>& image)
{
    return image && !image->representations().isEmpty()
        && dynamic_cast<const PDFImageRep*>(image->representations().first().get());
}

// The image bytes inside a legacy object archive, decoded; never the archived objects.
Ref<Image> legacyImage(const QVariant& value)
{
    // The stored type must be a byte array; other types are refused rather than converted.
    if (value.typeId() != QMetaType::QByteArray)
        return {};
    const QByteArray bytes = LegacyImageArchive::imageBytes(value.toByteArray());
    return bytes.isEmpty() ? Ref<Image>() : Image::imageWithData(bytes);
}

} // namespace ImageReferenceArchiveDetail

void ImageReference::loadPropertyListRepresentation(const QVariantMap& dictionary, FileReferenceDocument* document,
                                                    qint32 documentVersion)
{
    using namespace ImageReferenceArchiveDetail;
    // Read before anything else because the branches below return early. A dictionary without an
    // ID leaves the current one in place.
    if (const std::optional<qint32> identifier = clampedIntForKey(dictionary, ImageReferenceIDKey))
        m_uniqueID = *identifier;
    if (loadLinkedImage(dictionary, document, documentVersion))
        return;
    m_linkBackProperties = dictionaryForKey(dictionary, ImageLinkBackKey);
    if (dictionary.contains(LegacyArchivedImageKey)) {
        // Only the image is passed on. The null bytes make setOriginalData produce PDF, EPS or
        // TIFF data from it, so the reference is later written with the current keys.
        setOriginalData({}, {}, legacyImage(dictionary.value(LegacyArchivedImageKey)));
        return;
    }
    if (dictionary.contains(LegacyArchivedDataKey)) {
        setOriginalData({}, {}, legacyImage(dictionary.value(LegacyArchivedDataKey)));
        return;
    }
    loadStoredImage(dictionary);
    // Has to come after loadStoredImage, since setting the image clears the cached one.
    const QByteArray tiff = dataForKey(dictionary, ImageTIFFDataKey);
    if (!tiff.isEmpty())
        setCachedImage(Image::imageWithData(tiff, QStringLiteral("tiff")));
}

// True means that the linked file was found and settles the matter, even if it could not be
// decoded; the caller then ignores the other entries. False means that there is no link or that
// its file was not found.
bool ImageReference::loadLinkedImage(const QVariantMap& dictionary, FileReferenceDocument* document,
                                     qint32 documentVersion)
{
    using namespace ImageReferenceArchiveDetail;
    const auto entry = dictionary.constFind(ImageFileReferenceKey);
    if (entry == dictionary.cend() || entry->typeId() != QMetaType::QVariantMap)
        return false;
    m_fileReference = FileReference::createWithPropertyList(entry->toMap());
    // Applies to versions up to 5 and must happen before the full path is asked for, or the path
    // would still be one folder too deep.
    if (documentVersion <= kLastVersionWithDeepRelativePaths)
        m_fileReference->moveRelativePathUpOneFolder();
    m_fileReference->setDocument(document);
    const QString path = m_fileReference->fullPath();
    // A file that cannot be found leaves the reference linked; what the dictionary stores
    // besides is read as for a stored image.
    if (path.isEmpty())
        return false;
    Ref<Image> fromFile = Image::imageWithContentsOfFile(path, &m_imageError);
    // The file exists but gives no usable image: the reference stays linked, and m_imageError
    // holds what the reader reported.
    if (!fromFile || fromFile->representations().isEmpty())
        return true;
    setOriginalData(fileBytes(path), QFileInfo(path).suffix(), fromFile);
    // Remembered so that checkForExternalFileUpdates does not treat the file just read as changed.
    m_lastModifiedDate = QFileInfo(path).lastModified();
    return true;
}

void ImageReference::loadStoredImage(const QVariantMap& dictionary)
{
    const QByteArray data = dataForKey(dictionary, RawImageDataKey);
    // Checked before it names the scratch file below.
    const QString extension = safeExtension(stringForKey(dictionary, ImageExtensionKey), data);
    Ref<Image> decoded = data.isEmpty() ? Ref<Image>() : Image::imageWithData(data, extension);
    // Bytes that cannot be decoded from memory get a second attempt as a file, whose name ends in
    // the checked extension.
    if (!decoded && !data.isEmpty()) {
        KMError error;
        const QString scratch = scratchFilenameNamed(QStringLiteral("image.") + extension, &error);
        bool written = false;
        if (!scratch.isEmpty()) {
            // The block closes the file before it is read back below, so buffered bytes have
            // reached it by then. A short write counts as a failure.
            QFile file(scratch);
            written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
            if (!written && error.isNull())
                error = KMError(KMErrorDomain, file.error(), file.errorString());
        }
        qWarning().noquote() << QStringLiteral("Can't read image from pasteboard: trying a temporary file \"%1\" <%2>: %3")
                                    .arg(scratch).arg(written ? 1 : 0).arg(error.displayString());
        if (written) {
            decoded = Image::imageWithContentsOfFile(scratch);
            QFile::remove(scratch);
        }
    }
    // If both attempts failed, decoded is empty and setOriginalData tries the bytes again, which
    // is how the reason ends up in m_imageError.
    setOriginalData(data, extension, decoded);
}

QVariantMap ImageReference::propertyListRepresentationWithoutAliases() const
{
    QVariantMap dictionary;
    dictionary.insert(ImageReferenceIDKey, qint64(m_uniqueID));
    if (!m_linkBackProperties.isEmpty())
        dictionary.insert(ImageLinkBackKey, m_linkBackProperties);
    // Tests for null rather than empty, so bytes that are present but of zero length are still
    // written.
    if (!m_fileContents.isNull()) {
        dictionary.insert(RawImageDataKey, m_fileContents);
        dictionary.insert(ImageExtensionKey, m_originalExtension);
    }
    return dictionary;
}

// A linked image is written as its reference alone, without the bytes, so reading it back depends
// on finding the file.
QVariantMap ImageReference::propertyListRepresentation() const
{
    if (!m_fileReference)
        return propertyListRepresentationWithoutAliases();
    QVariantMap dictionary;
    dictionary.insert(ImageReferenceIDKey, qint64(m_uniqueID));
    if (!m_linkBackProperties.isEmpty())
        dictionary.insert(ImageLinkBackKey, m_linkBackProperties);
    dictionary.insert(ImageFileReferenceKey, m_fileReference->propertyListRepresentation());
    return dictionary;
}

QVariantMap ImageReference::propertyListRepresentationWithCachedImage() const
{
    QVariantMap dictionary = propertyListRepresentationWithoutAliases();
    if (ImageReferenceArchiveDetail::isPDFImage(m_image)) {
        // cachedImage makes the copy if there is none yet, so this can render the PDF just for the
        // archive. Reading hands the TIFF to setCachedImage.
        if (const Ref<Image> cached = cachedImage()) {
            const QByteArray tiff = cached->TIFFRepresentationUsingCompression(TIFFCompression::LZW, 0);
            if (!tiff.isEmpty())
                dictionary.insert(ImageTIFFDataKey, tiff);
        }
    }
    return dictionary;
}

std::shared_ptr<FileWrapper> ImageReference::fileWrapper() const
{
    if (m_fileReference) {
        const QString path = m_fileReference->fullPath();
        // A linked file that cannot be located gives no member, even while bytes read from it
        // earlier are still held.
        return path.isEmpty() ? std::shared_ptr<FileWrapper>() : FileWrapper::fileWrapperWithPath(path);
    }
    if (m_fileContents.isNull())
        return {};
    std::shared_ptr<FileWrapper> member = FileWrapper::regularFileWithContents(m_fileContents);
    member->setPreferredFilename(filename());
    return member;
}

void ImageReference::writeToFileWrapper(FileWrapper* folder, bool withCache) const
{
    if (!folder)
        return;
    if (std::shared_ptr<FileWrapper> member = fileWrapper()) {
        // A linked file arrives under its own name and is renamed here to the one built from the
        // ID.
        member->setPreferredFilename(filename());
        folder->addFileWrapper(member);
    }
    Ref<Image> cached;
    {
        // Only the pointer is copied under the lock; the slow TIFF encoding runs outside it.
        // Unlike cachedImage, this never creates the copy, so a PDF that was not drawn yet has
        // none to write.
        std::lock_guard<std::mutex> lock(m_derivedMutex);
        cached = m_cachedImage;
    }
    if (withCache && cached) {
        const QByteArray tiff = cached->TIFFRepresentation();
        if (!tiff.isEmpty())
            folder->addRegularFileWithContents(tiff, ImageReferenceArchiveDetail::cachedFilename(m_uniqueID));
    }
}

bool ImageReference::checkForExternalFileUpdates()
{
    const QString path = m_fileReference ? m_fileReference->fullPath() : QString();
    if (path.isEmpty())
        return false;
    const QDateTime modified = QFileInfo(path).lastModified();
    // A vanished file has no valid date and counts as unchanged. Without a remembered date, any
    // existing file counts as changed.
    if (!modified.isValid() || (m_lastModifiedDate.isValid() && modified <= m_lastModifiedDate))
        return false;
    // Set before the file is read, so one that cannot be decoded is reported once and not again
    // until it is modified. The old image stays in that case.
    m_lastModifiedDate = modified;
    Ref<Image> fromFile = Image::imageWithContentsOfFile(path);
    if (!fromFile || fromFile->representations().isEmpty())
        return true;
    // Must precede setOriginalData, which overwrites the natural size. If a 200 by 100 image is
    // replaced by one of 400 by 300, storedSize becomes 200 by 100 and originalSize 400 by 300.
    setStoredSize(m_originalSize);
    setOriginalData(ImageReferenceArchiveDetail::fileBytes(path), QFileInfo(path).suffix(), fromFile);
    return true;
}
