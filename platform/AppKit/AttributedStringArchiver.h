#pragma once
// Writes one root object as an archive of attributed text (see ArchivedTextClasses.h), sharing
// equal values through back-references so that what is read back writes the same bytes again.
#include "AppKit/ArchivedTextClasses.h"
#include "Foundation/KMError.h"
#include "Foundation/TypedStreamWriter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QVariant>

#include <initializer_list>
#include <utility>
#include <vector>

class AttributedString;
class Color;

namespace ArchivedText {

class AttributedStringArchiver {
public:
    // The archive of root, or an empty result and *error.
    QByteArray run(const QVariant& root, KMError* error);

private:
    bool fail(const QString& reason);
    bool encodeObjectGroup(const QVariant& value);
    bool encodeObject(const QVariant& value);
    bool encodeContents(const QVariant& value);
    qsizetype begin(std::initializer_list<TypedStreamWriter::ClassInfo> classes);

    bool encodeString(const QString& string);
    bool encodeAttributedString(const AttributedString& string);
    bool encodeNumber(const QVariant& value);
    bool encodeColor(const Color& color);
    void writeFloats(QByteArrayView encoding, std::initializer_list<qreal> values);

    TypedStreamWriter m_writer;
    KMError m_error;
    int m_depth = 0;
    std::vector<std::pair<QVariant, qsizetype>> m_shared; // values written, with their index
    QMultiHash<size_t, std::size_t> m_sharedByHash;       // shareHash -> index into m_shared
};

} // namespace ArchivedText
