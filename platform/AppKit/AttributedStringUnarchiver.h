#pragma once
// Reads the root object of an archive of attributed text (see ArchivedTextClasses.h) on a
// bounds-checked cursor, with the nesting of objects limited; every failure is a KMError.
#include "AppKit/ArchivedTextClasses.h"
#include "Foundation/KMError.h"
#include "Foundation/TypedStreamReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>

class AttributedString;

namespace ArchivedText {

class AttributedStringUnarchiver {
public:
    explicit AttributedStringUnarchiver(const QByteArray& data) : m_reader(data) {}

    // The root object, or a null QVariant and *error.
    QVariant run(KMError* error);

private:
    enum class Expect { Any, FileWrapper };

    bool fail(const QString& reason) { return m_reader.fail(reason); }
    bool decodeObjectGroup(QVariant* out, Expect expect = Expect::Any);
    bool decodeObject(QVariant* out, Expect expect);
    bool decodeContents(ArchivedClass kind, QVariant* out);
    template <typename T> bool decodeObjectOf(T* out, const char* what, bool nilAllowed = false);

    bool decodeString(QVariant* out);
    bool decodeAttributedString(AttributedString* out);
    bool decodeDictionary(QVariant* out);
    bool decodeArray(QVariant* out);
    bool decodeNumber(QVariant* out);
    bool decodeData(QVariant* out);
    bool decodeURL(QVariant* out);
    bool decodeColor(QVariant* out);
    bool decodeFont(QVariant* out);
    bool decodeParagraphStyle(QVariant* out);
    bool decodeTextTab(QVariant* out);
    bool decodeShadow(QVariant* out);
    bool decodeTextAttachment(QVariant* out);
    bool decodeFileWrapper(QVariant* out);

    bool readCount(qint64* count, int bytesPerItem);
    bool readFloats(QByteArrayView encoding, float* values, bool finiteOnly);

    TypedStreamReader m_reader;
    int m_depth = 0;
};

} // namespace ArchivedText
