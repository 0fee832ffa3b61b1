#pragma once
// Archived attributed text: the platform archiver's "typedstream" form of attributed strings and
// text storages and of the values their attributes hold, written and read without the platform.
// Documents keep a graphic's text in this form when RTF cannot carry it (attachments, colours
// outside RGB and grey, transparency). Only the classes listed in ArchivedTextClasses.h
// are ever made from archive data; any other class is refused with an error naming it.
#include "Foundation/AttributedString.h"
#include "Foundation/KMError.h"
#include "Foundation/TypedStreamFormat.h"

#include <QByteArray>
#include <QVariant>

#include <optional>

// Deepest nesting of objects inside objects that is written or read; deeper is an error.
constexpr int kMaxArchiveNestingDepth = 64;

// The archive of one root object. The root (and every value inside it) may be an
// AttributedString, a Ref<TextStorage>, a QString, a number (bool, int, unsigned, 64-bit
// integers within 32 bits, float, double), a QByteArray, a QUrl, a QVariantList, a QVariantMap
// with string keys, a Color or QColor, a Font, a ParagraphStyle, a TextTab, a Shadow or a
// Ref<TextAttachment>. Anything else gives an empty result and TypedStreamUnsupportedValueError.
// Equal values (the same attachment object, for attachments) are written once and referred to
// afterwards, so writing what was read gives the same bytes again.
QByteArray archivedDataWithRootObject(const QVariant& rootObject, KMError* error = nullptr);
QByteArray archivedDataWithRootObject(const AttributedString& string, KMError* error = nullptr);

// The root object of an archive, as the C++ value the list above names (a QColor comes back as
// the Color it was written as; mutable and immutable classes read alike). The archived class
// name "KOTextStorage" reads as a text storage. Damaged or hostile data gives a null QVariant
// and an error, never a crash.
QVariant unarchiveObjectWithData(const QByteArray& data, KMError* error = nullptr);

// The attributed string an archive holds (an attributed string or a text storage); anything
// else is an error.
std::optional<AttributedString> unarchiveAttributedString(const QByteArray& data, KMError* error = nullptr);
