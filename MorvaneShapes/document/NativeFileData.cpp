/*
 * Turns a document dictionary into file bytes and back. Writing makes an XML property list and
 * then compresses it as the preference or the caller asks; reading detects compression from the
 * bytes themselves, so it does not depend on the preference. Failures are reported through KMError
 * values with localized descriptions, and isDiagramDictionary() lets a caller tell a diagram from
 * another property list.
 */
#include "document/NativeFileData.h"

#include "document/GraphDocumentKeys.h"
#include "document/NativeFileEnumerations.h"

#include "MorvaneShapes.h"

#include "Foundation/PropertyList.h"
#include "Foundation/PropertyListEntryTap.h"
#include "KytoFoundation/KFDataCompression.h"

#include <QDebug>

namespace NativeFileDataDetail {

constexpr int kUnknownFormatCode = 2;
constexpr int kUnreadableFileCode = 4;


KMError unparsable(const QString& reason)
{
    return KMError(KMErrorDomain, kUnreadableFileCode, MorvaneLocalizedString(QStringLiteral("Could not parse saved plist")), reason);
}

} // namespace NativeFileDataDetail

// A preference value other than 1, 2 or 3 means no compression.
KFDataCompression::Method NativeFileData::compressionOfPreference()
{
    switch (KMFileCompressionTypeEnumeration().enumeratedValueForPreference(KMCompressionTypePreferenceKey)) {
    case 1: return KFDataCompression::Method::Gzip;
    case 2: return KFDataCompression::Method::Bzip2;
    case 3: return KFDataCompression::Method::Smallest;
    default: return KFDataCompression::Method::None;
    }
}

// Needs at least one known key, and each list key that is present must hold a list. An empty
// "GraphicsList" is enough to pass, an empty dictionary is not.
bool NativeFileData::isDiagramDictionary(const QVariantMap& dictionary)
{
    static const QString graphicsList = QStringLiteral("GraphicsList");
    bool marked = dictionary.contains(GraphDocumentKeys::Version);
    for (const QString& key : {GraphDocumentKeys::Sheets, GraphDocumentKeys::MasterSheets, graphicsList}) {
        const auto found = dictionary.constFind(key);
        if (found == dictionary.cend())
            continue;
        // One key of the wrong type rejects the whole dictionary, even when a version or another
        // valid list was found before.
        if (found->typeId() != QMetaType::QVariantList)
            return false;
        marked = true;
    }
    return marked;
}

KMError NativeFileData::notADiagramError(const QString& fileName)
{
    const QString description = fileName.isEmpty()
                                    ? MorvaneLocalizedString(QStringLiteral("The file is not a diagram."))
                                    : MorvaneLocalizedString(QStringLiteral("\u201c%1\u201d is not a diagram.")).arg(fileName);
    return KMError(KMErrorDomain, NativeFileDataDetail::kUnknownFormatCode, description,
                   MorvaneLocalizedString(QStringLiteral("It is a property list, but it holds no canvases or graphics of a document.")));
}

KMError NativeFileData::unknownFormatError(const QString& reason)
{
    return KMError(KMErrorDomain, NativeFileDataDetail::kUnknownFormatCode,
                   MorvaneLocalizedString(QStringLiteral("Unknown format or corrupt file")), reason);
}

KMError NativeFileData::unknownFileTypeError()
{
    const QString text = MorvaneLocalizedString(QStringLiteral("Unknown file type"));
    // The same text serves as description and reason, since nothing more specific is known.
    return KMError(KMErrorDomain, NativeFileDataDetail::kUnknownFormatCode, text, text);
}

QByteArray NativeFileData::compressData(const QByteArray& data)
{
    return compressWith(data, compressionOfPreference());
}

QByteArray NativeFileData::compressWith(const QByteArray& data, KFDataCompression::Method compression)
{
    const QByteArray compressed = KFDataCompression::compressedData(data, compression);
    // Only a failing library gives nothing back; the plain bytes are then still a valid file.
    return compressed.isNull() ? data : compressed;
}

QByteArray NativeFileData::serializedDictionary(const QVariantMap& dictionary, bool compressed, KMError* error)
{
    // True only permits compression: the bytes stay plain when the preference asks for none.
    return serializedDictionary(dictionary, compressed ? compressionOfPreference() : KFDataCompression::Method::None, error);
}

QByteArray NativeFileData::serializedDictionary(const QVariantMap& dictionary, KFDataCompression::Method compression, KMError* error)
{
    const QByteArray xml = PropertyList::writeXML(dictionary, error);
    // Stops before compression, so that a failed write reaches the caller as an empty array and
    // not as a compressed form of nothing.
    if (xml.isEmpty())
        return {};
    return compressWith(xml, compression);
}

// Works in stages: refuse empty input, inflate if needed, parse, then check the type at the top
// level. Each failure sets the error and returns no value, so an empty dictionary in the result is
// a real, parsed one.
std::optional<QVariantMap> NativeFileData::dictionaryFromData(const QByteArray& data, KMError* error, bool* wasCompressed, qint64 maximumBytes,
                                                              const PropertyList::EntryTap* tap)
{
    using namespace NativeFileDataDetail;
    if (data.isEmpty()) {
        const QString text = MorvaneLocalizedString(QStringLiteral("File is empty or unreadable"));
        setError(error, KMError(KMErrorDomain, kUnreadableFileCode, text, text));
        return std::nullopt;
    }
    // Kept in its own variable because the bytes parsed below no longer show whether the file was
    // compressed.
    const bool compressed = KFDataCompression::compressionOf(data) != KFDataCompression::Method::None;
    QByteArray plain = data;
    if (compressed) {
        KMError failure;
        // The size limit is passed to the decompressor, and a failure there is reported as an
        // unparsable file with the decompressor's message as the reason.
        std::optional<QByteArray> inflated = KFDataCompression::decompressedData(data, &failure, maximumBytes);
        if (!inflated) {
            qWarning().noquote() << "Unable to decompress data that looked compressed for document (" << failure.displayString() << ")";
            setError(error, unparsable(failure.displayString()));
            return std::nullopt;
        }
        plain = std::move(*inflated);
    }
    KMError parseError;
    // Both ways yield a property list that is checked alike; the tap only selects the reader that
    // takes it.
    const QVariant plist = tap ? PropertyList::readTapped(plain, *tap, &parseError) : PropertyList::read(plain, &parseError);
    if (plist.isNull()) {
        setError(error, unparsable(parseError.displayString()));
        return std::nullopt;
    }
    // A property list may also be an array or a single value at the top, which parses well but
    // cannot be a document.
    if (plist.typeId() != QMetaType::QVariantMap) {
        setError(error, unparsable(QStringLiteral("The property list is not a dictionary.")));
        return std::nullopt;
    }
    // Written only on success and only if asked for, so a caller should give the variable a value
    // of its own before the call.
    if (wasCompressed)
        *wasCompressed = compressed;
    return plist.toMap();
}
