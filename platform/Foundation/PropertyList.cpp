/*
 * Reads a property list from bytes or from a file: the leading bytes decide the form, the matching
 * reader builds the tree, and failures come back as a null QVariant with a KMError. The public
 * reads all end in one dispatcher, so form detection and limits are the same for plain and tapped
 * reads. Binary trees get a second pass that counts their values, while the text readers are
 * handed the limit themselves. The error builders also serve the binary reader, which reports
 * through them. Nothing is kept between calls.
 */
#include "Foundation/PropertyList.h"

#include "Foundation/PropertyListEntryTap.h"
#include "Foundation/PropertyListReaders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringDecoder>

#include <cctype>
#include <optional>

namespace PropertyList {

// A namespace-scope const would normally be private to its source file; the extern declaration in
// the header gives this one external linkage, so that include has to stay.
const QString PropertyListErrorDomain = QStringLiteral("com.morvane.PropertyList");

} // namespace PropertyList

namespace PropertyListDetail {

KMError corruptError(const QString& reason)
{
    return KMError(PropertyList::PropertyListErrorDomain, PropertyList::ReadCorruptError,
                   QCoreApplication::translate("PropertyList",
                                               "The data couldn't be read because it isn't in the "
                                               "correct format."),
                   reason);
}

// The null QVariant it returns is what readAnyForm recognises as a failed read, so a reader can
// stop with a single return statement.
QVariant fail(KMError* error, const QString& reason)
{
    setError(error, corruptError(reason));
    return {};
}

KMError tooManyValuesError(quint64 maxValues)
{
    return KMError(PropertyList::PropertyListErrorDomain, PropertyList::TooLargeError,
                   QCoreApplication::translate("PropertyList", "The property list is too large to be read."),
                   QStringLiteral("The tree holds more than %1 values, counting every key and a shared value at each place.")
                       .arg(maxValues));
}

// Counts the values of a tree as writing it would, stopping once there are more than limit.
static quint64 countValues(const QVariant& value, quint64 limit, quint64 counted = 0)
{
    // The running count goes down by value and comes back as the result. {"a": [1, 2]} gives 5:
    // the map, its key, the list and two integers. Passing the limit unwinds every level at once,
    // so a huge shared tree costs about limit steps, not its full size.
    if (++counted > limit)
        return counted;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : *static_cast<const QVariantList*>(value.constData()))
            if ((counted = countValues(item, limit, counted)) > limit)
                return counted;
    } else if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (++counted > limit || (counted = countValues(it.value(), limit, counted)) > limit)
                return counted;
    }
    return counted;
}

// Tells UTF-16 by its byte order mark or, without one, by a first character '<' spread over two
// bytes. The explicit length 2 is needed because a plain literal would end at its NUL.
std::optional<QStringConverter::Encoding> utf16Encoding(const QByteArray& data)
{
    if (data.startsWith("\xFE\xFF") || data.startsWith(QByteArrayView("\0<", 2)))
        return QStringConverter::Utf16BE;
    if (data.startsWith("\xFF\xFE") || data.startsWith(QByteArrayView("<\0", 2)))
        return QStringConverter::Utf16LE;
    return std::nullopt;
}

// The form is told by content: the binary magic, else the first significant character ('<'
// followed by '?', '!' or a tag name starts XML; anything else, including "<hex data>", is
// OpenStep). UTF-32 text can only be XML.
static PropertyList::Format sniffFormat(const QByteArray& data)
{
    if (data.startsWith("bplist"))
        return PropertyList::Format::Binary;
    // This has to come before utf16Encoding: the little-endian UTF-32 mark FF FE 00 00 begins with
    // the UTF-16 mark FF FE, and '<' in four bytes begins like '<' in two.
    if (data.startsWith(QByteArrayView("\0\0", 2)) || data.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)) ||
        data.startsWith(QByteArrayView("<\0\0\0", 4)))
        return PropertyList::Format::XML;
    const QByteArray prefix = data.left(kSniffBytes);
    QString head;
    if (const auto encoding = utf16Encoding(data)) {
        QStringDecoder decoder(*encoding);
        head = decoder(prefix);
    } else {
        // The characters that decide are ASCII, so Latin-1 is enough for any ASCII-compatible
        // encoding. A UTF-8 mark is cut off first, or its three bytes would stand before the '<'
        // as non-space characters.
        head = QString::fromLatin1(prefix.startsWith("\xEF\xBB\xBF") ? prefix.mid(3) : prefix);
    }
    qsizetype i = 0;
    while (i < head.size() && head[i].isSpace())
        ++i;
    if (i + 1 < head.size() && head[i] == u'<') {
        if (head[i + 1] == u'?' || head[i + 1] == u'!')
            return PropertyList::Format::XML;
        // A tag name holds some letter beyond a-f ("<dict>", "<plist"); hex data does not.
        for (qsizetype j = i + 1; j < head.size() && head[j].unicode() < 0x80 && head[j].isLetter(); ++j) {
            // "<data>" passes 'd' and 'a' and is settled as XML by 't'; "<fade 01>" reaches the
            // space with hex letters only and stays OpenStep.
            if (!std::isxdigit(static_cast<unsigned char>(head[j].unicode())))
                return PropertyList::Format::XML;
        }
    }
    return PropertyList::Format::OpenStep;
}

// The reading of every form, with tap told of the entries it covers (XML only).
QVariant readAnyForm(const QByteArray& data, KMError* error, PropertyList::Format* formatOut,
                     const PropertyList::ReadLimits& limits, const PropertyList::EntryTap* tap)
{
    using namespace PropertyList;
    if (data.isEmpty())
        return PropertyListDetail::fail(error, QStringLiteral("The data is empty."));
    const Format format = PropertyListDetail::sniffFormat(data);
    // Set before the reader runs, so the caller learns the form even when the read then fails; for
    // empty data it is left untouched.
    if (formatOut)
        *formatOut = format;
    switch (format) {
    case Format::Binary: {
        // Shared objects are counted at each place only once the tree is built (which the
        // expansion budget keeps small).
        QVariant tree = PropertyListDetail::readBinary(data, error, limits.maxValues);
        // An invalid tree already has its error set by the reader. The reader's budget weighs
        // bytes and ignores maxValues, so this count is what enforces the caller's limit.
        if (tree.isValid() && PropertyListDetail::countValues(tree, limits.maxValues) > limits.maxValues) {
            setError(error, PropertyListDetail::tooManyValuesError(limits.maxValues));
            return {};
        }
        return tree;
    }
    case Format::XML:
        return PropertyListDetail::readXML(data, error, limits.maxValues, tap);
    // OpenStep is also the answer for content that sniffFormat did not recognise, so it gets one
    // more test below before the text reader sees it.
    case Format::OpenStep:
        break;
    }
    // Text never holds NUL bytes near its start; other binary archives do.
    if (!PropertyListDetail::utf16Encoding(data) && data.left(PropertyListDetail::kSniffBytes).contains('\0'))
        return PropertyListDetail::fail(error, QStringLiteral("The data is not a property list in any known form."));
    return PropertyListDetail::readOpenStep(data, error, limits.maxValues);
}

} // namespace PropertyListDetail

namespace PropertyList {

QVariant read(const QByteArray& data, KMError* error, Format* formatOut, const ReadLimits& limits)
{
    return PropertyListDetail::readAnyForm(data, error, formatOut, limits, nullptr);
}

QVariant readTapped(const QByteArray& data, const EntryTap& tap, KMError* error)
{
    return PropertyListDetail::readAnyForm(data, error, nullptr, {}, &tap);
}

QVariant readFile(const QString& path, KMError* error)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    // readAll returns whatever it got without reporting a failure, so the file's error state is
    // checked as well. An empty file passes here and then fails in read with ReadCorruptError, not
    // FileReadError.
    if (!opened || file.error() != QFileDevice::NoError) {
        setError(error, KMError(PropertyListErrorDomain, FileReadError,
                                QCoreApplication::translate("PropertyList",
                                                            "The file \"%1\" couldn't be read.")
                                    .arg(path),
                                file.errorString()));
        return {};
    }
    return read(bytes, error);
}

} // namespace PropertyList
