/*
 * Thin entry points that build a fresh archiver or unarchiver for each call, so no sharing table
 * or error outlives it. The attributed-string forms go through the QVariant forms and differ in
 * the root type they take or accept.
 */
#include "AppKit/AttributedStringArchive.h"

#include "AppKit/TextStorage.h"
#include "AppKit/AttributedStringArchiver.h"
#include "AppKit/AttributedStringUnarchiver.h"
#include "KytoFoundation/Ref.h"

QByteArray archivedDataWithRootObject(const QVariant& rootObject, KMError* error)
{
    return ArchivedText::AttributedStringArchiver().run(rootObject, error);
}

QByteArray archivedDataWithRootObject(const AttributedString& string, KMError* error)
{
    return archivedDataWithRootObject(QVariant::fromValue(string), error);
}

QVariant unarchiveObjectWithData(const QByteArray& data, KMError* error)
{
    return ArchivedText::AttributedStringUnarchiver(data).run(error);
}

std::optional<AttributedString> unarchiveAttributedString(const QByteArray& data, KMError* error)
{
    const QVariant root = unarchiveObjectWithData(data, error);
    // run has already set the error when the root is invalid, so it is passed on untouched.
    if (!root.isValid())
        return std::nullopt;
    if (root.metaType() == QMetaType::fromType<AttributedString>())
        return root.value<AttributedString>();
    // A text storage yields its text; other roots, such as a plain string, fall through to the
    // error.
    if (root.metaType() == QMetaType::fromType<Ref<TextStorage>>())
        return root.value<Ref<TextStorage>>()->attributedString();
    setError(error, KMError(TypedStreamErrorDomain, TypedStreamCorruptError,
                            QStringLiteral("The archived text could not be read."),
                            QStringLiteral("The archive holds no attributed string")));
    return std::nullopt;
}
