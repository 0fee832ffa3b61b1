/*
 * Recognises two image formats by their leading bytes and answers with an error instead of a
 * picture. Both kind functions go through slot(), which fills an ImageRepKind with the names,
 * types and sniffer given. Its decoding function ignores the bytes, sets unsupportedImageError()
 * and returns an empty list.
 */
#include "Graphics/MetafileImageKinds.h"

namespace MetafileImageKindsDetail {

constexpr qsizetype kEMFSignatureOffset = 40;

ImageRepKind slot(const QString& name, const QString& displayName, const QStringList& fileTypes,
                  const QStringList& mimeTypes, bool (*sniffer)(const QByteArray&))
{
    ImageRepKind kind;
    kind.name = name;
    kind.fileTypes = fileTypes;
    kind.mimeTypes = mimeTypes;
    kind.canInitWithData = sniffer;
    // The display name is captured by value because the kind is used long after this call's
    // arguments are gone.
    kind.imageRepsWithData = [displayName](const QByteArray&, KMError* error) {
        setError(error, MetafileImageKinds::unsupportedImageError(displayName));
        return QList<Ref<ImageRep>>();
    };
    return kind;
}

} // namespace MetafileImageKindsDetail

namespace MetafileImageKinds {

bool isEMFData(const QByteArray& data)
{
    // The signature takes bytes 40 to 43, so anything under 44 bytes is refused. The literal with
    // zero bytes needs QByteArrayLiteral: as a plain C string it would end at the first zero and
    // match any data starting with 1.
    return data.size() >= MetafileImageKindsDetail::kEMFSignatureOffset + 4 && data.startsWith(QByteArrayLiteral("\x01\0\0\0"))
        && data.mid(MetafileImageKindsDetail::kEMFSignatureOffset, 4) == " EMF";
}

bool isWMFData(const QByteArray& data)
{
    return data.startsWith("\xd7\xcd\xc6\x9a") || data.startsWith(QByteArrayLiteral("\x01\0\x09\0"))
        || data.startsWith(QByteArrayLiteral("\x02\0\x09\0"));
}

ImageRepKind emfImageRepKind()
{
    return MetafileImageKindsDetail::slot(QStringLiteral("emf"), QStringLiteral("EMF"), {QStringLiteral("emf")},
                                          {QStringLiteral("image/emf")}, isEMFData);
}

ImageRepKind wmfImageRepKind()
{
    return MetafileImageKindsDetail::slot(QStringLiteral("wmf"), QStringLiteral("WMF"), {QStringLiteral("wmf")},
                                          {QStringLiteral("image/wmf")}, isWMFData);
}

KMError unsupportedImageError(const QString& formatName)
{
    return imageError(ImageErrorUnsupported, QStringLiteral("The image is in a format that is not supported."),
                      QStringLiteral("%1 images cannot be drawn yet.").arg(formatName));
}

} // namespace MetafileImageKinds
