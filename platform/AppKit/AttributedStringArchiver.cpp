/*
 * Turns a tree of C++ values into a typed stream by walking it depth first. run starts at the
 * root; encodeObject writes nil, a back-reference or a new object, and encodeContents writes a new
 * object's contents by type, calling back through encodeObjectGroup for nested values. Values
 * already written sit in m_shared and are found through m_sharedByHash, so shareHash and sameValue
 * must agree. Failures are recorded by fail, and run then drops the partial stream. Nothing is
 * reset between runs, so one archiver serves one root.
 */
#include "AppKit/AttributedStringArchiver.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttachment.h"
#include "AppKit/TextStorage.h"
#include "AppKit/AttributedStringArchive.h"
#include "Foundation/TypedStreamFormat.h"

#include <QBuffer>
#include <QImageWriter>
#include <QUrl>

#include <cstring>
#include <limits>

namespace AttributedStringArchiverDetail {

using Chain = QList<TypedStreamWriter::ClassInfo>;

const TypedStreamWriter::ClassInfo kNSObject{"NSObject", 0};

// Equality for sharing: the same C++ type and the same value, compared strictly (an int 1 is
// not a true, a -0 is not a 0), so that what is read back is exactly what was written.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType())
        return false;
    const int id = a.metaType().id();
    if (id == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.size() != y.size())
            return false;
        // Both maps are ordered by key, so one parallel walk compares them; the sizes match by
        // now, so j cannot run past its end.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i.key() != j.key() || !sameValue(i.value(), j.value()))
                return false;
        return true;
    }
    if (id == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i]))
                return false;
        return true;
    }
    if (id == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        // Comparing bits also lets a NaN match itself, which == would refuse, so a repeated NaN
        // becomes a reference.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (id == QMetaType::Float) {
        const float x = a.toFloat(), y = b.toFloat();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.metaType() == QMetaType::fromType<Ref<TextStorage>>())
        return a.value<Ref<TextStorage>>() == b.value<Ref<TextStorage>>();
    return a == b;
}

// A hash consistent with sameValue, spread over contents wherever that is cheap, so that
// looking up what was written stays near constant time on long texts with many runs.
size_t shareHash(const QVariant& v)
{
    const QMetaType type = v.metaType();
    const size_t seed = size_t(type.id());
    switch (type.id()) {
    case QMetaType::QString: return qHash(v.toString(), seed);
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        size_t h = qHash(map.size(), seed);
        for (auto it = map.begin(); it != map.end(); ++it)
            h = qHash(it.key(), h) ^ shareHash(it.value());
        return h;
    }
    case QMetaType::QVariantList: {
        size_t h = seed;
        for (const QVariant& element : v.toList())
            h = qHash(h, shareHash(element));
        return h;
    }
    // Numbers hash by their double value. Two large 64-bit integers can round to the same double,
    // which costs only an extra sameValue call. The type id in the seed gives an int 1 and a true
    // different starting points.
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double: return qHash(v.toDouble(), seed);
    default: break;
    }
    if (type == QMetaType::fromType<Font>())
        return qHash(v.value<Font>(), seed);
    if (type == QMetaType::fromType<Color>()) {
        const Color c = v.value<Color>();
        size_t h = qHash(int(c.colorSpace()), seed);
        for (int i = 0; i <= c.numberOfComponents(); ++i)
            h = qHash(c.component(i), h);
        return h;
    }
    // The remaining types, such as paragraph styles, shadows and attachments, hash to their type
    // alone, so sameValue goes through the values of one such type one by one.
    return seed;
}

// PNG through Qt's writer directly: the text system sits below the image layer.
QByteArray pngData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (image.isNull() || !writer.write(image))
        return {};
    return bytes;
}

} // namespace AttributedStringArchiverDetail

namespace ArchivedText {

QByteArray AttributedStringArchiver::run(const QVariant& root, KMError* error)
{
    // An invalid root is refused here, because encodeObject would write it as nil and report
    // success.
    const bool ok = root.isValid() ? encodeObjectGroup(root) : fail(QStringLiteral("There is no object to archive"));
    if (!ok) {
        setError(error, m_error);
        return {};
    }
    return m_writer.data();
}

bool AttributedStringArchiver::fail(const QString& reason)
{
    // Keeps the first reason while false travels up through the callers; the fixed result lets
    // them write return fail(...).
    if (m_error.isNull())
        m_error = KMError(TypedStreamErrorDomain, TypedStreamUnsupportedValueError,
                          QStringLiteral("The text could not be archived."), reason);
    return false;
}

// Writes a group of one object. A group of several objects, like the "@@@" of a named colour,
// writes its encoding once and calls encodeObject directly.
bool AttributedStringArchiver::encodeObjectGroup(const QVariant& value)
{
    m_writer.writeEncoding("@");
    return encodeObject(value);
}

// Opens an object whose classes are given from the most derived upwards, and returns the index
// later references use. An endObject must follow the contents; finish in encodeContents, or
// encodeNumber itself, supplies it.
qsizetype AttributedStringArchiver::begin(std::initializer_list<TypedStreamWriter::ClassInfo> classes)
{
    AttributedStringArchiverDetail::Chain chain(classes);
    chain.append(AttributedStringArchiverDetail::kNSObject);
    return m_writer.beginObject(chain);
}

// Nil is settled first and never enters the table. A value equal to one already finished becomes a
// reference, and only a new one goes on to encodeContents. For the list ["a", "a"] the first
// string is written in full and the second as a reference to its index.
bool AttributedStringArchiver::encodeObject(const QVariant& value)
{
    if (!value.isValid()) {
        m_writer.writeNil();
        return true;
    }
    const size_t hash = AttributedStringArchiverDetail::shareHash(value);
    for (auto it = m_sharedByHash.constFind(hash); it != m_sharedByHash.constEnd() && it.key() == hash; ++it) {
        const auto& [written, index] = m_shared[*it];
        if (AttributedStringArchiverDetail::sameValue(written, value)) {
            m_writer.writeObjectReference(index);
            return true;
        }
    }
    // m_depth counts the encodeContents calls in progress: the root sees 0, the 64th level 63, and
    // the 65th is refused. The test comes after the lookup because a reference opens no object.
    if (m_depth >= kMaxArchiveNestingDepth)
        return fail(QStringLiteral("Objects are nested more than %1 deep").arg(kMaxArchiveNestingDepth));
    ++m_depth;
    const bool ok = encodeContents(value);
    --m_depth;
    return ok;
}

// The encoding must hold one f per value, since nothing here compares the two. Values are narrowed
// to 32 bits, so 0.1 is stored as the nearest float.
void AttributedStringArchiver::writeFloats(QByteArrayView encoding, std::initializer_list<qreal> values)
{
    m_writer.writeEncoding(encoding);
    for (qreal v : values)
        m_writer.writeFloat(float(v));
}

bool AttributedStringArchiver::encodeContents(const QVariant& value)
{
    const QMetaType type = value.metaType();
    qsizetype index = -1;
    // Records the value after its contents are written, so children enter m_shared before their
    // parent although the parent's index was taken first. That is why the index is stored beside
    // the value. It is captured by reference, so begin must have set it by then.
    auto share = [&] {
        m_sharedByHash.insert(AttributedStringArchiverDetail::shareHash(value), m_shared.size());
        m_shared.emplace_back(value, index);
        return true;
    };
    auto finish = [&] {
        m_writer.endObject();
        return share();
    };

    if (type == QMetaType::fromType<QString>()) {
        index = begin({{"NSString", 1}});
        return encodeString(value.toString()) && finish();
    }
    if (type == QMetaType::fromType<AttributedString>()) {
        index = begin({{"NSAttributedString", 0}});
        return encodeAttributedString(value.value<AttributedString>()) && finish();
    }
    if (type == QMetaType::fromType<Ref<TextStorage>>()) {
        const Ref<TextStorage> storage = value.value<Ref<TextStorage>>();
        if (!storage)
            return fail(QStringLiteral("A text storage is nil"));
        index = begin({{"NSTextStorage", 0}, {"NSMutableAttributedString", 0}, {"NSAttributedString", 0}});
        return encodeAttributedString(storage->attributedString()) && finish();
    }
    if (type == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap map = value.toMap();
        index = begin({{"NSDictionary", 0}});
        m_writer.writeEncoding("i");
        m_writer.writeSigned(map.size());
        for (auto it = map.begin(); it != map.end(); ++it) {
            // The reader refuses nil values, so one is refused here too, before its key is
            // written.
            if (!it.value().isValid())
                return fail(QStringLiteral("The dictionary value for \"%1\" is nil").arg(it.key()));
            if (!encodeObjectGroup(it.key()) || !encodeObjectGroup(it.value()))
                return false;
        }
        return finish();
    }
    if (type == QMetaType::fromType<QVariantList>()) {
        const QVariantList list = value.toList();
        index = begin({{"NSArray", 0}});
        m_writer.writeEncoding("i");
        m_writer.writeSigned(list.size());
        for (const QVariant& element : list) {
            if (!element.isValid())
                return fail(QStringLiteral("An array holds a nil element"));
            if (!encodeObjectGroup(element))
                return false;
        }
        return finish();
    }
    if (type == QMetaType::fromType<QByteArray>()) {
        const QByteArray bytes = value.toByteArray();
        // The length travels as a signed 32-bit "i", which sets the limit of 2147483647 bytes.
        if (bytes.size() > std::numeric_limits<qint32>::max())
            return fail(QStringLiteral("Data is too long to archive"));
        index = begin({{"NSData", 0}});
        m_writer.writeEncoding("i");
        m_writer.writeSigned(bytes.size());
        // The byte count is part of the encoding: 5 bytes give "i" 5, then "[5c]" and the 5 raw
        // bytes. The reader rebuilds the same text from the length and compares.
        m_writer.writeEncoding(QByteArray("[") + QByteArray::number(bytes.size()) + "c]");
        m_writer.writeRawBytes(bytes);
        return finish();
    }
    if (type == QMetaType::fromType<QUrl>()) {
        index = begin({{"NSURL", 0}});
        m_writer.writeEncoding("@");
        // The base is written as nil, so the string has to carry the whole URL; the reader has
        // already resolved a URL that came with a base.
        m_writer.writeNil();
        return encodeObjectGroup(value.toUrl().toString(QUrl::FullyEncoded)) && finish();
    }
    if (type == QMetaType::fromType<Color>() || type == QMetaType::fromType<QColor>()) {
        const Color color = type == QMetaType::fromType<Color>() ? value.value<Color>()
                                                                 : Color::fromQColor(value.value<QColor>());
        index = begin({{"NSColor", 0}});
        return encodeColor(color) && finish();
    }
    if (type == QMetaType::fromType<Font>()) {
        const Font font = value.value<Font>();
        if (font.isNull())
            return fail(QStringLiteral("A font is null"));
        index = begin({{"NSFont", kFontVersion}});
        const QByteArray name = fontNameBlob(font.fontName());
        m_writer.writeEncoding("i");
        // This is the length of the whole blob, header and padding included, not of the name.
        m_writer.writeSigned(name.size());
        m_writer.writeEncoding(QByteArray("[") + QByteArray::number(name.size()) + "c]");
        m_writer.writeRawBytes(name);
        m_writer.writeEncoding("f");
        m_writer.writeFloat(float(font.pointSize()));
        // Each flag is a group of its own, so "c" is repeated four times instead of one "cccc";
        // decodeFont reads them the same way.
        for (const qint64 flag : kFontFlags) {
            m_writer.writeEncoding("c");
            m_writer.writeSigned(flag);
        }
        return finish();
    }
    if (type == QMetaType::fromType<ParagraphStyle>()) {
        const ParagraphStyle style = value.value<ParagraphStyle>();
        index = begin({{"NSParagraphStyle", 0}});
        m_writer.writeEncoding("c");
        m_writer.writeSigned(style.alignment());
        // The order is fixed: decodeParagraphStyle takes these eleven floats by position, f[0]
        // line spacing up to f[10] hyphenation factor, so a change here must be made there too.
        writeFloats("fffffffffff",
                    {style.lineSpacing(), style.paragraphSpacing(), style.paragraphSpacingBefore(),
                     style.headIndent(), style.tailIndent(), style.firstLineHeadIndent(),
                     style.minimumLineHeight(), style.maximumLineHeight(), style.lineHeightMultiple(),
                     style.defaultTabInterval(), style.hyphenationFactor()});
        m_writer.writeEncoding("cc");
        m_writer.writeSigned(style.lineBreakMode());
        m_writer.writeSigned(style.baseWritingDirection());
        // The tabs take the general array path, so equal tab stops are shared. With no tabs an
        // empty array is written, because the reader refuses a missing list.
        QVariantList tabs;
        for (const TextTab& tab : style.tabStops())
            tabs.append(QVariant::fromValue(tab));
        return encodeObjectGroup(tabs) && finish();
    }
    if (type == QMetaType::fromType<TextTab>()) {
        const TextTab tab = value.value<TextTab>();
        index = begin({{"NSTextTab", 0}});
        m_writer.writeEncoding("cf");
        m_writer.writeSigned(tab.tabStopType());
        m_writer.writeFloat(float(tab.location()));
        return finish();
    }
    if (type == QMetaType::fromType<Shadow>()) {
        const Shadow shadow = value.value<Shadow>();
        index = begin({{"NSShadow", 0}});
        writeFloats("{_NSSize=ff}", {shadow.shadowOffset().width(), shadow.shadowOffset().height()});
        writeFloats("f", {shadow.shadowBlurRadius()});
        return encodeObjectGroup(QVariant::fromValue(Color::fromQColor(shadow.shadowColor()))) && finish();
    }
    if (type == QMetaType::fromType<Ref<TextAttachment>>()) {
        const Ref<TextAttachment> attachment = value.value<Ref<TextAttachment>>();
        if (!attachment)
            return fail(QStringLiteral("An attachment is nil"));
        index = begin({{"NSTextAttachment", 0}});
        m_writer.writeEncoding("@");
        // An attachment made from a picture alone keeps the picture as PNG contents.
        QByteArray contents = attachment->contents();
        if (contents.isEmpty() && !attachment->image().isNull())
            contents = AttributedStringArchiverDetail::pngData(attachment->image());
        // With neither a name nor contents there is nothing to wrap, and nil reads back as an
        // attachment with neither set.
        if (attachment->fileName().isEmpty() && contents.isEmpty()) {
            m_writer.writeNil();
        } else {
            // The wrapper belongs to its attachment alone and is never shared.
            m_writer.beginObject({{"NSFileWrapper", 0}, AttributedStringArchiverDetail::kNSObject});
            // An empty name or empty contents is written as nil, which decodeFileWrapper turns
            // back into an empty value. A named file of zero bytes therefore keeps its name and
            // gets nil contents.
            const bool ok = encodeObjectGroup(attachment->fileName().isEmpty() ? QVariant() : QVariant(attachment->fileName()))
                            && encodeObjectGroup(contents.isEmpty() ? QVariant() : QVariant(contents));
            if (!ok)
                return false;
            m_writer.endObject();
        }
        return finish();
    }
    if (type.id() == QMetaType::Bool || type.id() == QMetaType::Int || type.id() == QMetaType::UInt
        || type.id() == QMetaType::LongLong || type.id() == QMetaType::ULongLong || type.id() == QMetaType::Float
        || type.id() == QMetaType::Double || type.id() == QMetaType::Short || type.id() == QMetaType::UShort
        || type.id() == QMetaType::UChar) {
        // encodeNumber opens, closes and records its object itself, so finish must not follow.
        return encodeNumber(value);
    }
    return fail(QStringLiteral("A value of type %1 has no archived form").arg(QLatin1String(type.name())));
}

bool AttributedStringArchiver::encodeString(const QString& string)
{
    m_writer.writeEncoding("+");
    m_writer.writeUnsharedString(string.toUtf8());
    return true;
}

// Writes the string, then one "iI" group per run. For five characters, bold on the first three and
// plain on the rest, the runs are (1, 3) with a dictionary and (2, 2) with another; a later bold
// run would be number 1 again, with no dictionary after it.
bool AttributedStringArchiver::encodeAttributedString(const AttributedString& string)
{
    if (!encodeObjectGroup(string.string()))
        return false;
    // Each distinct run dictionary is written once, numbered from 1 in order of appearance.
    std::vector<QVariant> dictionaries;
    // These tables belong to this one string, as its numbering starts at 1. The dictionaries still
    // go through encodeObject, so one already written for another string becomes a reference.
    QMultiHash<size_t, std::size_t> dictionariesByHash;
    bool ok = true;
    string.enumerateAttributesInRange({0, string.length()}, [&](const TextAttributes& attributes, NSRange run, bool* stop) {
        const QVariant asVariant(attributes);
        const size_t hash = AttributedStringArchiverDetail::shareHash(asVariant);
        // Starts one past the known dictionaries, meaning new, and is lowered to the index of a
        // match. With two known dictionaries, no match writes number 3 and a match with the first
        // writes 1.
        std::size_t number = dictionaries.size();
        for (auto it = dictionariesByHash.constFind(hash); it != dictionariesByHash.constEnd() && it.key() == hash; ++it)
            if (AttributedStringArchiverDetail::sameValue(dictionaries[*it], asVariant))
                number = *it;
        const bool isNew = number == dictionaries.size();
        m_writer.writeEncoding("iI");
        m_writer.writeSigned(qint64(number) + 1);
        m_writer.writeUnsigned(quint64(run.length));
        if (isNew) {
            dictionariesByHash.insert(hash, dictionaries.size());
            dictionaries.push_back(asVariant);
            if (!encodeObjectGroup(asVariant)) {
                // The callback cannot return the result, so the failure is carried out in ok and
                // stop ends the walk over the runs.
                ok = false;
                *stop = true;
            }
        }
    });
    return ok;
}

// Writes the type letter as a C string and then the value in a group of that type: an int 7 gives
// "*" with "i", then "i" with 7, and true gives "c" with 1. Range failures come before begin, so
// they leave no open object.
bool AttributedStringArchiver::encodeNumber(const QVariant& value)
{
    const int id = value.metaType().id();
    char type = 'i';
    switch (id) {
    case QMetaType::Bool: type = 'c'; break;
    case QMetaType::Int: type = 'i'; break;
    case QMetaType::UInt: type = 'I'; break;
    case QMetaType::Short: type = 's'; break;
    case QMetaType::UShort: type = 'S'; break;
    case QMetaType::UChar: type = 'C'; break;
    case QMetaType::LongLong: {
        const qint64 v = value.toLongLong();
        // The type stays 64-bit but the value must fit 32 bits: 2147483647 passes and 2147483648
        // fails. The unsigned case below ends at 4294967295.
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            return fail(QStringLiteral("The integer %1 is too large to archive").arg(v));
        type = 'q';
        break;
    }
    case QMetaType::ULongLong:
        if (value.toULongLong() > std::numeric_limits<quint32>::max())
            return fail(QStringLiteral("The integer %1 is too large to archive").arg(value.toULongLong()));
        type = 'Q';
        break;
    case QMetaType::Float: type = 'f'; break;
    default: type = 'd'; break;
    }
    const qsizetype index = begin({{"NSNumber", 0}, {"NSValue", 0}});
    const QByteArray encoding(1, type);
    m_writer.writeEncoding("*");
    m_writer.writeCString(encoding);
    m_writer.writeEncoding(encoding);
    switch (type) {
    case 'c': m_writer.writeSigned(value.toBool() ? 1 : 0); break;
    case 'I':
    case 'S':
    case 'C':
    case 'Q': m_writer.writeUnsigned(value.toULongLong()); break;
    case 'f': m_writer.writeFloat(value.toFloat()); break;
    case 'd': m_writer.writeDouble(value.toDouble()); break;
    default: m_writer.writeSigned(value.toLongLong()); break;
    }
    m_writer.endObject();
    // Does what share does in encodeContents, whose lambdas cannot be reached from here.
    m_sharedByHash.insert(AttributedStringArchiverDetail::shareHash(value), m_shared.size());
    m_shared.emplace_back(value, index);
    return true;
}

bool AttributedStringArchiver::encodeColor(const Color& color)
{
    m_writer.writeEncoding("c");
    const qreal alpha = color.alphaComponent();
    switch (color.colorSpace()) {
    case Color::ColorSpace::CalibratedRGB:
    case Color::ColorSpace::DeviceRGB:
        m_writer.writeSigned(color.colorSpace() == Color::ColorSpace::CalibratedRGB ? kCalibratedRGBCode : kDeviceRGBCode);
        writeFloats("ffff", {color.redComponent(), color.greenComponent(), color.blueComponent(), alpha});
        return true;
    case Color::ColorSpace::CalibratedWhite:
    case Color::ColorSpace::DeviceWhite:
        m_writer.writeSigned(color.colorSpace() == Color::ColorSpace::CalibratedWhite ? kCalibratedWhiteCode : kDeviceWhiteCode);
        writeFloats("ff", {color.whiteComponent(), alpha});
        return true;
    case Color::ColorSpace::DeviceCMYK:
        m_writer.writeSigned(kDeviceCMYKCode);
        writeFloats("fffff", {color.cyanComponent(), color.magentaComponent(), color.yellowComponent(),
                              color.blackComponent(), alpha});
        return true;
    case Color::ColorSpace::Named: {
        // The list, the entry, and the colour the entry stands for, in one group.
        m_writer.writeSigned(kNamedCode);
        // The RGB form is given the named colour's own alpha; where there is no RGB form, a
        // default Color takes its place.
        const Color rgb = color.calibratedRGBColor().value_or(Color()).colorWithAlphaComponent(alpha);
        m_writer.writeEncoding("@@@");
        // encodeObject is called directly because the encoding above already announces all three
        // objects; encodeObjectGroup would add an "@" before each and break the group.
        return encodeObject(color.catalogNameComponent()) && encodeObject(color.colorNameComponent())
            && encodeObject(QVariant::fromValue(rgb));
    }
    case Color::ColorSpace::Pattern:
        m_writer.writeSigned(kPatternCode);
        return encodeObjectGroup(AttributedStringArchiverDetail::pngData(color.patternImage()));
    }
    return fail(QStringLiteral("A colour space has no archived form"));
}

} // namespace ArchivedText
