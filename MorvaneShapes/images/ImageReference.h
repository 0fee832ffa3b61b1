#pragma once
// One image of a document, kept once and shared by every graphic that shows it: the original
// bytes with an extension naming their format, the decoded image and the images derived from it
// for fast drawing, LinkBack data, and for an image linked to an outside file its file reference
// and the file's last modification date. It archives itself as an image dictionary and as a
// package member, and announces outside changes so that the graphics showing it redraw.
#include "Foundation/KMError.h"
#include "Graphics/Image.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class FileReference;
class FileReferenceDocument;
class FileWrapper;
class KAColorProfile;

extern const QString KMImageReferenceChangedNotification; // "KMImageReferenceChanged"
extern const QString ImageReferenceIDKey;                 // "ID"
extern const QString RawImageDataKey;                     // "RawData"
extern const QString ImageLinkBackKey;                    // "LinkBack"
extern const QString ImageFileReferenceKey;               // "FileReference"
extern const QString ImageExtensionKey;                   // "Extension"
extern const QString ImageTIFFDataKey;                    // "TIFFData"
extern const QString LegacyArchivedImageKey;              // "Image"
extern const QString LegacyArchivedDataKey;               // "Data"

class ImageReference : public KFObject {
public:
    // The format version of current documents; older ones stored linked files one folder deeper.
    static constexpr qint32 kCurrentDocumentVersion = 6;
    static constexpr qint32 kLastVersionWithDeepRelativePaths = 5;
    // The longer side of the small preview, and the longest side an image may have to serve as
    // its own preview.
    static constexpr qreal kChitSide = 96.0;         // points
    static constexpr qreal kChitSelfMaximum = 192.0; // points
    static constexpr qreal kDownscaleFactor = 0.25;
    // An archived extension becomes part of file names: at most this many ASCII letters and digits.
    static constexpr int kMaxExtensionLength = 8;

    ImageReference();
    ~ImageReference() override;
    ImageReference(const ImageReference&) = delete;
    ImageReference& operator=(const ImageReference&) = delete;

    // ---- Filling ----------------------------------------------------------------------------
    // Sets the original bytes, their extension and the image (each may be empty); see the
    // implementation for the PICT conversion and for what is derived from what.
    void setOriginalData(const QByteArray& data, const QString& extension, const Ref<Image>& image);
    // The extension from path, else from the member's name; the bytes from the member, else from
    // the file at path. With no image from the bytes and a path given, the file is read as one.
    void setFromFileWrapper(const FileWrapper* member, const QString& path);
    // Makes the image a linked one (empty: no longer linked; the remembered date stays).
    void setAliasPath(const QString& path);
    // Drops every derived image, takes image and its size as the natural size.
    void setImage(const Ref<Image>& image);
    void setUniqueID(qint32 uniqueID) { m_uniqueID = uniqueID; }
    void setLinkBackProperties(const QVariantMap& properties) { m_linkBackProperties = properties; }
    void setCachedImage(const Ref<Image>& image);
    void setStoredSize(const QSizeF& size) { m_storedSize = size; }
    // Reads an image dictionary. document (may be null) is given to a linked file's reference;
    // documentVersion is the format version of the document being read.
    void loadPropertyListRepresentation(const QVariantMap& dictionary, FileReferenceDocument* document = nullptr,
                                        qint32 documentVersion = kCurrentDocumentVersion);

    // ---- Reading ----------------------------------------------------------------------------
    // The colour-converted copy when one exists, else the image.
    Ref<Image> image() const;
    // The image itself, never the colour-converted copy.
    Ref<Image> unconvertedImage() const { return m_image; }
    QByteArray originalData() const { return m_fileContents; }
    QString originalExtension() const { return m_originalExtension; }
    QSizeF originalSize() const { return m_originalSize; }
    QSizeF storedSize() const { return m_storedSize; }
    qint32 uniqueID() const { return m_uniqueID; }
    QVariantMap linkBackProperties() const { return m_linkBackProperties; }
    QDateTime lastModifiedDate() const { return m_lastModifiedDate; }
    bool isAlias() const { return bool(m_fileReference); }
    FileReference* fileReference() const { return m_fileReference.get(); }
    FileReference* aliasFileReference() const { return m_fileReference.get(); }
    // Why the original data gave no image (null when it did, or when there is no data).
    KMError imageError() const { return m_imageError; }
    // "image<ID>.<extension>", the package member's name.
    QString filename() const;
    // True when the other reference holds this very image (not a colour-converted copy).
    bool isEqual(const ImageReference& other) const;
    // −1 when the other's ID is smaller, 0 when equal, +1 when larger: sorting with it puts the
    // highest ID first.
    int saveOrdering(const ImageReference& other) const;
    // Whether the original BMP bytes are consistent enough to be embedded as they are.
    bool isVisioFriendlyBMP() const;

    // ---- Derived images (safe to call while drawing on worker threads) ---------------------
    // A PDF image's copy that keeps a bitmap rendering, or the kept cached image, else image().
    Ref<Image> cachedImage() const;
    // A new quarter-size rendering (not kept).
    Ref<Image> downscaledImage() const;
    // The 96-point preview, made once.
    Ref<Image> chitImage() const;
    // The bitmap decoded from the original data, made once; null when the data is no bitmap.
    QImage cgImageRef() const;
    // Makes (or drops) the copy converted from profile to the display or printing profile.
    void generateAlternateImageForProfile(const KAColorProfile* profile, bool isPrinting);
    // Converts the image's pixels from one document profile to another (the document's colour
    // conversion); vector images keep their own colour spaces. The original bytes are kept.
    void convertImageFromColorProfile(const KAColorProfile* from, const KAColorProfile* to);

    // ---- Writing ----------------------------------------------------------------------------
    QVariantMap propertyListRepresentation() const;
    QVariantMap propertyListRepresentationWithoutAliases() const;
    QVariantMap propertyListRepresentationWithCachedImage() const;
    // The package member: the linked file as found, or the original data named filename().
    std::shared_ptr<FileWrapper> fileWrapper() const;
    // Adds the member (and "cached<ID>.tiff" when withCache and a cached image is kept).
    void writeToFileWrapper(FileWrapper* folder, bool withCache) const;

    // ---- Changes ----------------------------------------------------------------------------
    // True when the linked file changed since it was last read; the image is then read again.
    bool checkForExternalFileUpdates();
    // Posts KMImageReferenceChangedNotification with this reference as sender.
    void didChange();

    // The picture drawn into one PDF page sized by its frame and resolution; empty when the
    // data is not a picture that can be drawn.
    static QByteArray convertToPDFFromPict(const QByteArray& pict);
    // extension when it is 1 to kMaxExtensionLength ASCII letters or digits, else the type of
    // the image the bytes hold ("dat" when none is recognised; empty without bytes).
    static QString safeExtension(const QString& extension, const QByteArray& data);

private:
    void loadImageFromData();
    void loadStoredImage(const QVariantMap& dictionary);
    bool loadLinkedImage(const QVariantMap& dictionary, FileReferenceDocument* document, qint32 documentVersion);
    Ref<Image> drawnCopy(const QSizeF& size) const;

    Ref<FileReference> m_fileReference;
    QDateTime m_lastModifiedDate;
    QByteArray m_fileContents;
    QString m_originalExtension;
    QVariantMap m_linkBackProperties;
    Ref<Image> m_image;
    Ref<Image> m_alternateImage;
    qint32 m_uniqueID = 0;
    QSizeF m_originalSize;
    QSizeF m_storedSize;
    KMError m_imageError;

    // Made on first use, possibly from a drawing thread.
    mutable std::mutex m_derivedMutex;
    mutable Ref<Image> m_chitImage;
    mutable Ref<Image> m_cachedImage;
    mutable std::optional<QImage> m_cgImageRef;
};
