/*
 * Picks a decoder for image bytes and runs it. A process-wide list of kinds, guarded by a
 * read-write lock, starts with the bitmap, PDF, EPS and WMF kinds and can be extended or
 * overridden by name; lookups walk a copy of it in order, so the first match wins. Loading from a
 * file reads the bytes under a size limit and passes them on with the file's suffix as a hint.
 * Decoding weighs that hint against what the kinds' sniffers say of the bytes, and a failure gives
 * an empty list and an error.
 */
#include "Graphics/ImageRep.h"

#include "Graphics/BitmapImageRep.h"
#include "Graphics/EPSImageRep.h"
#include "Graphics/MetafileImageKinds.h"
#include "Graphics/PDFImageRep.h"

#include "Foundation/RegularFileRead.h"

#include <QFileInfo>
#include <QReadWriteLock>

namespace ImageRepDetail {

// Image files larger than this are refused before they are read.
constexpr qint64 kMaxImageFileBytes = qint64(512) * 1024 * 1024;

// The order of m_kinds is the order of lookup. Replacing a kind keeps its priority, whereas
// removing it and adding it again moves it to the end.
class Registry {
public:
    static Registry& shared()
    {
        // Made on the first call, with the language guarding against two threads making it at
        // once. The constructor must not call shared() itself, as re-entering a static's
        // initialisation is undefined.
        static Registry registry;
        return registry;
    }

    void add(const ImageRepKind& kind)
    {
        QWriteLocker locker(&m_lock);
        // Names match without regard to case: adding "PNG" over "png" overwrites that entry where
        // it stands.
        for (ImageRepKind& existing : m_kinds) {
            if (existing.name.compare(kind.name, Qt::CaseInsensitive) == 0) {
                existing = kind;
                return;
            }
        }
        m_kinds.append(kind);
    }

    void remove(const QString& name)
    {
        QWriteLocker locker(&m_lock);
        m_kinds.removeIf([&](const ImageRepKind& k) { return k.name.compare(name, Qt::CaseInsensitive) == 0; });
    }

    QList<ImageRepKind> kinds() const
    {
        // The copy lets callers run sniffers and decoders with the lock released, so such a
        // callback may itself register or remove kinds without a deadlock. The change shows only
        // in later lookups.
        QReadLocker locker(&m_lock);
        return m_kinds;
    }

private:
    Registry()
    {
        m_kinds += BitmapImageRep::imageRepKinds();
        m_kinds += PDFImageRep::imageRepKind();
        m_kinds += EPSImageRep::imageRepKind();
        // The outside WMF library's place; EMF's is registered by the image fill on first use.
        m_kinds += MetafileImageKinds::wmfImageRepKind();
    }

    mutable QReadWriteLock m_lock;
    QList<ImageRepKind> m_kinds;
};

bool kindClaims(const ImageRepKind& kind, const QString& type)
{
    return kind.name.compare(type, Qt::CaseInsensitive) == 0 || kind.fileTypes.contains(type, Qt::CaseInsensitive)
        || kind.mimeTypes.contains(type, Qt::CaseInsensitive);
}

QList<Ref<ImageRep>> decodeWith(const ImageRepKind& kind, const QByteArray& data, KMError* error)
{
    KMError err;
    // A kind without a decoder is treated as one that decoded nothing.
    QList<Ref<ImageRep>> reps = kind.imageRepsWithData ? kind.imageRepsWithData(data, &err) : QList<Ref<ImageRep>>();
    // The list alone decides success: an error set beside at least one representation is dropped.
    // The decoder's own error is preferred, and the general one fills in when it gave none.
    if (reps.isEmpty()) {
        if (err.isNull())
            err = imageError(ImageErrorCorrupt, QStringLiteral("The image could not be read."),
                             QStringLiteral("The %1 data holds no image.").arg(kind.name));
        setError(error, err);
    }
    return reps;
}

} // namespace ImageRepDetail

KMError imageError(ImageErrorCode code, const QString& description, const QString& reason)
{
    return KMError(KMErrorDomain, code, description, reason);
}

const QString ImageRep::RenderingDidFinishNotification = QStringLiteral("ImageRepRenderingDidFinish");

ImageRep::~ImageRep() = default;

void ImageRep::registerImageRepClass(const ImageRepKind& kind)
{
    ImageRepDetail::Registry::shared().add(kind);
}

void ImageRep::unregisterImageRepClass(const QString& name)
{
    ImageRepDetail::Registry::shared().remove(name);
}

QList<ImageRepKind> ImageRep::registeredImageRepClasses()
{
    return ImageRepDetail::Registry::shared().kinds();
}

std::optional<ImageRepKind> ImageRep::imageRepClassForFileType(const QString& type)
{
    // One leading dot is dropped, so ".PNG" is looked up as "PNG". An empty type, the default
    // hint, claims no kind.
    const QString trimmed = type.startsWith(QLatin1Char('.')) ? type.mid(1) : type;
    if (trimmed.isEmpty())
        return std::nullopt;
    for (const ImageRepKind& kind : registeredImageRepClasses()) {
        if (ImageRepDetail::kindClaims(kind, trimmed))
            return kind;
    }
    return std::nullopt;
}

std::optional<ImageRepKind> ImageRep::imageRepClassForData(const QByteArray& data)
{
    for (const ImageRepKind& kind : registeredImageRepClasses()) {
        // A kind without a sniffer is passed over here and can be reached only through a type
        // hint.
        if (kind.canInitWithData && kind.canInitWithData(data))
            return kind;
    }
    return std::nullopt;
}

QStringList ImageRep::imageFileTypes()
{
    QStringList types;
    for (const ImageRepKind& kind : registeredImageRepClasses())
        types += kind.fileTypes;
    return types;
}

QList<Ref<ImageRep>> ImageRep::imageRepsWithData(const QByteArray& data, const QString& typeHint, KMError* error)
{
    if (data.isEmpty()) {
        setError(error, imageError(ImageErrorCorrupt, QStringLiteral("The image could not be read."),
                                   QStringLiteral("The image data is empty.")));
        return {};
    }
    const std::optional<ImageRepKind> hinted = imageRepClassForFileType(typeHint);
    // The hint is tried first, so where several kinds accept the same bytes the file's name
    // decides. A hinted kind that refuses the bytes, as under a wrong suffix, gives way to the
    // sniffed one. Once a kind is chosen its failure is final, and no other is tried.
    if (hinted && hinted->canInitWithData && hinted->canInitWithData(data))
        return ImageRepDetail::decodeWith(*hinted, data, error);
    if (const std::optional<ImageRepKind> sniffed = imageRepClassForData(data))
        return ImageRepDetail::decodeWith(*sniffed, data, error);
    // Some formats have no reliable signature; their reader decides.
    if (hinted)
        return ImageRepDetail::decodeWith(*hinted, data, error);
    setError(error, imageError(ImageErrorUnknownFormat, QStringLiteral("The image is in a format that cannot be read."),
                               typeHint.isEmpty() ? QString() : QStringLiteral("Unknown image type \"%1\".").arg(typeHint)));
    return {};
}

// Only a regular file is read, opened without waiting: a pipe, a device, a socket or a folder
// named as an image is refused with what it is.
QList<Ref<ImageRep>> ImageRep::imageRepsWithContentsOfFile(const QString& path, KMError* error)
{
    const RegularFileRead::Result file = RegularFileRead::read(path, ImageRepDetail::kMaxImageFileBytes);
    if (!file.bytes) {
        switch (file.refusal) {
        case RegularFileRead::Refusal::TooLarge:
            setError(error, imageError(ImageErrorTooLarge, QStringLiteral("The image file is too large."), file.reason));
            break;
        case RegularFileRead::Refusal::ReadFailed:
            setError(error, imageError(ImageErrorFileUnreadable, QStringLiteral("The image file could not be read."), file.reason));
            break;
        default:
            setError(error, imageError(ImageErrorFileUnreadable, QStringLiteral("The image file could not be opened."), file.reason));
            break;
        }
        return {};
    }
    // The suffix is what follows the last dot, "png" for "scan.v2.png". A name without one gives
    // an empty hint and leaves the choice to the sniffers.
    return imageRepsWithData(*file.bytes, QFileInfo(path).suffix(), error);
}
