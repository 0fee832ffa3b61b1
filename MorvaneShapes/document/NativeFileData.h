#pragma once
// The bytes of a native document: the document dictionary as an XML property list, compressed
// as the user's "CompressionType" asks, and back (compression recognised by content, inflated
// size bounded).
#include "Foundation/KMError.h"
#include "KytoFoundation/KFDataCompression.h"

#include <QByteArray>
#include <QVariantMap>

#include <optional>

namespace PropertyList {
struct EntryTap;
}

namespace NativeFileData {

// The largest document dictionary a compressed file may inflate to. Documents of many thousands
// of graphics stay far below it; a small crafted file cannot make the reader allocate more.
constexpr qint64 kMaximumInflatedBytes = qint64(1) << 30;

// The compression the user's "CompressionType" asks for.
KFDataCompression::Method compressionOfPreference();

// data compressed by the preference: "none" (and unknown numbers) unchanged, "gzip" level 9,
// "bzip2", or "auto" for the smaller of the two (a tie goes to gzip); data under 128 bytes is
// never compressed.
QByteArray compressData(const QByteArray& data);
// data compressed by the method given (reads no preference, so any thread may call it).
QByteArray compressWith(const QByteArray& data, KFDataCompression::Method compression);

// The dictionary serialised, compressed when asked; null with *error when it cannot be written.
QByteArray serializedDictionary(const QVariantMap& dictionary, bool compressed, KMError* error);
QByteArray serializedDictionary(const QVariantMap& dictionary, KFDataCompression::Method compression, KMError* error);

// The document dictionary of a file's bytes. KMErrorDomain 4 "File is empty or unreadable" for
// no bytes, "Could not parse saved plist" (with the reason) for data that does not decompress,
// inflates past maximumBytes, or is no property-list dictionary. *wasCompressed is set only on
// success. tap, when given, hears of entries of the dictionary's array as the reader finishes them.
std::optional<QVariantMap> dictionaryFromData(const QByteArray& data, KMError* error, bool* wasCompressed = nullptr,
                               qint64 maximumBytes = kMaximumInflatedBytes, const PropertyList::EntryTap* tap = nullptr);

// Whether a document dictionary has the shape of a diagram: at least one entry that only documents
// and canvases write ("GraphDocumentVersion", "Sheets", "MasterSheets", "GraphicsList"), and the
// lists among them are lists. Any other property list (a settings file, a shopping list given the
// document's extension) would otherwise open as an empty document.
bool isDiagramDictionary(const QVariantMap& dictionary);
// KMErrorDomain 2 for a property list that is not a diagram; fileName (when known) is named.
KMError notADiagramError(const QString& fileName);

// KMErrorDomain 2 "Unknown format or corrupt file" with the reason: a file that raised while it
// was read.
KMError unknownFormatError(const QString& reason);
// KMErrorDomain 2 "Unknown file type": a type that is not one of the native document types.
KMError unknownFileTypeError();

} // namespace NativeFileData
