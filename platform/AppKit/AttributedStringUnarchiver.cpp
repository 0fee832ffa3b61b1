/*
 * Rebuilds a tree of C++ values from a typed stream. run reads the header and one root object;
 * decodeObject handles nil, back-references and new objects, and looks a new object's class up in
 * kReadableClasses before decodeContents picks the decoder for its kind. The decoders read groups
 * in the order the archiver writes them and call back through decodeObjectGroup or decodeObjectOf
 * for nested values. A finished object is stored in the reader under its slot, where later
 * references find it. A false result at any step ends the whole decoding.
 */
#include "AppKit/AttributedStringUnarchiver.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttachment.h"
#include "AppKit/TextStorage.h"
#include "AppKit/AttributedStringArchive.h"
#include "Foundation/TypedStreamFormat.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

#include <cmath>

namespace AttributedStringUnarchiverDetail {

constexpr qsizetype kMaxDisplayedClassName = 128; // characters of a refused class name shown

QString displayedClassName(const QByteArray& name)
{
    // The cut is made in bytes before decoding, so a character split at the end shows as a
    // replacement character. A character outside the basic plane is two QChars, neither printable,
    // and becomes two question marks.
    QString text = QString::fromUtf8(name.left(kMaxDisplayedClassName));
    for (QChar& c : text)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return text;
}

// The file name an attachment may keep: its last path component, never "." or "..", so that a
// name from a damaged or hostile archive cannot lead outside the folder it is written into.
QString safeFileName(const QString& name)
{
    QString last = name.section(QLatin1Char('/'), -1);
    if (last == QLatin1String(".") || last == QLatin1String(".."))
        return {};
    last.remove(QChar(0));
    return last;
}

} // namespace AttributedStringUnarchiverDetail

namespace ArchivedText {

QVariant AttributedStringUnarchiver::run(KMError* error)
{
    QVariant root;
    // The steps depend on their order: the header, one object group, then the checks that the
    // object is not nil and that the stream ends with it. The first failure stops the chain, and
    // the error is taken from the reader.
    const bool ok = m_reader.readHeader() && decodeObjectGroup(&root)
                    && (root.isValid() || fail(QStringLiteral("The archive holds no object")))
                    && (m_reader.atEnd() || fail(QStringLiteral("Data follows the archived object")));
    if (!ok) {
        setError(error, m_reader.error());
        return {};
    }
    return root;
}

bool AttributedStringUnarchiver::decodeObjectGroup(QVariant* out, Expect expect)
{
    return m_reader.expectEncoding("@") && decodeObject(out, expect);
}

// The slot read with the head has two uses: for a reference it names the earlier object, and for a
// new object it is the place finishObject fills.
bool AttributedStringUnarchiver::decodeObject(QVariant* out, Expect expect)
{
    TypedStreamReader::ObjectHead head{};
    qsizetype slot = 0;
    if (!m_reader.readObjectHead(&head, &slot))
        return false;
    // Nil passes whatever was expected, so an attachment may lack a wrapper; a caller that needs
    // an object checks for an invalid value itself.
    if (head == TypedStreamReader::ObjectHead::Nil) {
        *out = QVariant();
        return true;
    }
    if (head == TypedStreamReader::ObjectHead::Reference) {
        if (!m_reader.objectForReference(slot, out))
            return false;
        // A file wrapper is only ever the contents of an attachment.
        const bool isWrapper = out->metaType() == QMetaType::fromType<FileWrapperValue>();
        if (isWrapper != (expect == Expect::FileWrapper))
            return fail(QStringLiteral("A reference names an object of the wrong kind"));
        return true;
    }
    // Nil and references have returned by now, so only new objects count. The root enters with
    // m_depth 0 and the 64th level with 63; the 65th is refused, which bounds the recursion and
    // with it the stack used.
    if (m_depth >= kMaxArchiveNestingDepth)
        return m_reader.fail(KMError(TypedStreamErrorDomain, TypedStreamLimitError,
                                     QStringLiteral("The archived text could not be read."),
                                     QStringLiteral("Objects are nested more than %1 deep").arg(kMaxArchiveNestingDepth)));
    QList<TypedStreamReader::ClassInfo> chain;
    if (!m_reader.readClassChain(&chain))
        return false;
    // The first entry is the object's own class and alone decides how the contents are read; the
    // rest of the chain is consumed but not looked at here.
    const QByteArray& name = chain.first().name;
    const ClassName* known = nullptr;
    for (const ClassName& entry : kReadableClasses)
        if (name == entry.name)
            known = &entry;
    // An unknown class ends the read rather than being skipped, and the error carries the name
    // both in its text and under TypedStreamClassNameKey.
    if (!known) {
        const QString shown = AttributedStringUnarchiverDetail::displayedClassName(name);
        return m_reader.fail(KMError(TypedStreamErrorDomain, TypedStreamUnsupportedClassError,
                                     QStringLiteral("The archived text could not be read."),
                                     QStringLiteral("The archive holds an object of class \"%1\", which is never read from archives.").arg(shown),
                                     {{TypedStreamClassNameKey, shown}}));
    }
    // Tested before the contents are read, so a wrapper standing as, say, an array element does
    // not reach its decoder.
    if ((known->kind == ArchivedClass::FileWrapper) != (expect == Expect::FileWrapper))
        return fail(QStringLiteral("An object of class %1 stands where it cannot be").arg(QLatin1String(known->name)));
    ++m_depth;
    // The end of the object must follow directly on what the decoder consumed, so each decoder has
    // to read all of its groups, even those it ignores.
    const bool ok = decodeContents(known->kind, out) && m_reader.readEndOfObject();
    --m_depth;
    if (!ok)
        return false;
    // The value is stored under its slot only after the end was read, for references further on.
    m_reader.finishObject(slot, *out);
    return true;
}

// Reads an object that must have exactly the C++ type T. Nil gives a default T where nilAllowed is
// set and is an error otherwise; what names the missing or wrong value in the message.
template <typename T>
bool AttributedStringUnarchiver::decodeObjectOf(T* out, const char* what, bool nilAllowed)
{
    QVariant value;
    if (!decodeObjectGroup(&value))
        return false;
    if (!value.isValid()) {
        if (nilAllowed) {
            *out = T();
            return true;
        }
        return fail(QStringLiteral("The %1 is missing").arg(QLatin1String(what)));
    }
    // An exact match is asked for because value<T>() converts: a number 5 in place of a dictionary
    // key would otherwise turn into the string "5".
    if (value.metaType() != QMetaType::fromType<T>())
        return fail(QStringLiteral("The %1 is an object of the wrong kind").arg(QLatin1String(what)));
    *out = value.value<T>();
    return true;
}

bool AttributedStringUnarchiver::decodeContents(ArchivedClass kind, QVariant* out)
{
    switch (kind) {
    case ArchivedClass::String: return decodeString(out);
    case ArchivedClass::AttributedString: {
        AttributedString string;
        if (!decodeAttributedString(&string))
            return false;
        *out = QVariant::fromValue(string);
        return true;
    }
    case ArchivedClass::TextStorage: {
        AttributedString string;
        if (!decodeAttributedString(&string))
            return false;
        *out = QVariant::fromValue(Ref<TextStorage>(new TextStorage(string)));
        return true;
    }
    case ArchivedClass::Dictionary: return decodeDictionary(out);
    case ArchivedClass::Array: return decodeArray(out);
    case ArchivedClass::Number: return decodeNumber(out);
    case ArchivedClass::Data: return decodeData(out);
    case ArchivedClass::URL: return decodeURL(out);
    case ArchivedClass::Color: return decodeColor(out);
    case ArchivedClass::Font: return decodeFont(out);
    case ArchivedClass::ParagraphStyle: return decodeParagraphStyle(out);
    case ArchivedClass::TextTab: return decodeTextTab(out);
    case ArchivedClass::Shadow: return decodeShadow(out);
    case ArchivedClass::TextAttachment: return decodeTextAttachment(out);
    case ArchivedClass::FileWrapper: return decodeFileWrapper(out);
    }
    return fail(QStringLiteral("Unknown class"));
}

// A count of items that each take at least bytesPerItem bytes: more than the bytes left can
// hold is damage, caught before anything is allocated for them.
bool AttributedStringUnarchiver::readCount(qint64* count, int bytesPerItem)
{
    if (!m_reader.expectEncoding("i") || !m_reader.readSigned(32, count))
        return false;
    // The division rounds down: with 10 bytes left and 4 per item, 2 items pass and 3 do not. Zero
    // passes, so empty collections are read.
    if (*count < 0 || *count > m_reader.bytesLeft() / bytesPerItem)
        return fail(QStringLiteral("A count of %1 items does not fit in the archive").arg(*count));
    return true;
}

// Reads one float for each character of encoding, so it suits only plain runs of f, and values
// needs room for that many: "ffff" fills four.
bool AttributedStringUnarchiver::readFloats(QByteArrayView encoding, float* values, bool finiteOnly)
{
    if (!m_reader.expectEncoding(encoding))
        return false;
    for (qsizetype i = 0; i < encoding.size(); ++i) {
        if (!m_reader.readFloat(&values[i]))
            return false;
        if (finiteOnly && !std::isfinite(values[i]))
            return fail(QStringLiteral("A length is not a finite number"));
    }
    return true;
}

bool AttributedStringUnarchiver::decodeString(QVariant* out)
{
    std::optional<QByteArray> bytes;
    if (!m_reader.expectEncoding("+") || !m_reader.readUnsharedString(&bytes))
        return false;
    // Missing bytes differ from an empty string: zero bytes give an empty QString and succeed.
    if (!bytes)
        return fail(QStringLiteral("A string has no characters"));
    *out = QString::fromUtf8(*bytes);
    return true;
}

// Undoes encodeAttributedString. For a text of 5 units the groups (1, 3) with a dictionary, then
// (2, 2) with another, move position from 0 to 3 to 5, which ends the loop. An empty text has no
// runs, so nothing is read after it.
bool AttributedStringUnarchiver::decodeAttributedString(AttributedString* out)
{
    QString string;
    if (!decodeObjectOf(&string, "string of an attributed string"))
        return false;
    AttributedString result(string);
    std::vector<TextAttributes> dictionaries;
    // Counted in UTF-16 units, as run lengths are; a character outside the basic plane counts as
    // two.
    const qsizetype length = string.size();
    for (qsizetype position = 0; position < length;) {
        qint64 number = 0;
        quint64 runLength = 0;
        if (!m_reader.expectEncoding("iI") || !m_reader.readSigned(32, &number)
            || !m_reader.readUnsigned(32, &runLength))
            return false;
        // A zero run would never move position, and a longer one could pass the end: at position 3
        // of 5, a length of 2 passes and 3 fails.
        if (runLength == 0 || runLength > quint64(length - position))
            return fail(QStringLiteral("A run of %1 characters does not fit in the text").arg(runLength));
        // A number one past the known dictionaries announces a new one right behind this group.
        // The numbering is per string, so the list starts empty each time.
        if (number == qint64(dictionaries.size()) + 1) {
            QVariantMap dictionary;
            if (!decodeObjectOf(&dictionary, "attribute dictionary"))
                return false;
            dictionaries.push_back(dictionary);
        } else if (number < 1 || number > qint64(dictionaries.size())) {
            return fail(QStringLiteral("A run names attribute dictionary %1 of %2").arg(number).arg(dictionaries.size()));
        }
        // The number lies between 1 and the size of dictionaries by now, so subtracting 1 gives a
        // valid index.
        result.setAttributes(dictionaries[std::size_t(number - 1)], {position, qsizetype(runLength)});
        position += qsizetype(runLength);
    }
    *out = std::move(result);
    return true;
}

bool AttributedStringUnarchiver::decodeDictionary(QVariant* out)
{
    qint64 count = 0;
    // A key and a value take at least two bytes each: a type encoding and an object.
    if (!readCount(&count, 4))
        return false;
    QVariantMap dictionary;
    for (qint64 i = 0; i < count; ++i) {
        QString key;
        QVariant value;
        if (!decodeObjectOf(&key, "dictionary key") || !decodeObjectGroup(&value))
            return false;
        if (!value.isValid())
            return fail(QStringLiteral("A dictionary value is nil"));
        // A repeated key replaces the earlier value, so the map can end up with fewer entries than
        // count.
        dictionary.insert(key, value);
    }
    *out = dictionary;
    return true;
}

bool AttributedStringUnarchiver::decodeArray(QVariant* out)
{
    qint64 count = 0;
    // An element takes at least two bytes, its encoding and its object, so 100 bytes left allow at
    // most 50 elements.
    if (!readCount(&count, 2))
        return false;
    QVariantList array; // not reserved: the count is only checked against the bytes left
    for (qint64 i = 0; i < count; ++i) {
        QVariant value;
        if (!decodeObjectGroup(&value))
            return false;
        if (!value.isValid())
            return fail(QStringLiteral("An array element is nil"));
        array.append(value);
    }
    *out = array;
    return true;
}

// The letter decides the C++ type of the result: C gives a uchar, s a short, f a float.
// encodeNumber maps those types back to the same letters, so such values are written again as they
// were read.
bool AttributedStringUnarchiver::decodeNumber(QVariant* out)
{
    std::optional<QByteArray> type;
    if (!m_reader.expectEncoding("*") || !m_reader.readCString(&type))
        return false;
    if (!type || type->size() != 1)
        return fail(QStringLiteral("A number has no simple type"));
    const char t = type->at(0);
    // Checked before it is used as an encoding, so the switch sees only these letters and default
    // is left to d.
    if (!QByteArrayView("cCsSiIlLqQfd").contains(t))
        return fail(QStringLiteral("A number of type \"%1\" cannot be read").arg(QLatin1Char(t)));
    if (!m_reader.expectEncoding(*type))
        return false;
    qint64 s = 0;
    quint64 u = 0;
    switch (t) {
    case 'c':
        if (!m_reader.readSigned(8, &s))
            return false;
        // Booleans are archived as chars; other chars are small integers.
        *out = s == 0 || s == 1 ? QVariant(s == 1) : QVariant(int(s));
        return true;
    case 'C':
        if (!m_reader.readUnsigned(8, &u))
            return false;
        *out = QVariant::fromValue(uchar(u));
        return true;
    case 's':
        if (!m_reader.readSigned(16, &s))
            return false;
        *out = QVariant::fromValue(short(s));
        return true;
    case 'S':
        if (!m_reader.readUnsigned(16, &u))
            return false;
        *out = QVariant::fromValue(ushort(u));
        return true;
    case 'i':
    case 'l':
        if (!m_reader.readSigned(32, &s))
            return false;
        *out = int(s);
        return true;
    case 'I':
    case 'L':
        if (!m_reader.readUnsigned(32, &u))
            return false;
        *out = uint(u);
        return true;
    case 'q':
        if (!m_reader.readSigned(64, &s))
            return false;
        *out = QVariant::fromValue(qint64(s));
        return true;
    case 'Q':
        if (!m_reader.readUnsigned(64, &u))
            return false;
        *out = QVariant::fromValue(quint64(u));
        return true;
    case 'f': {
        float f = 0;
        if (!m_reader.readFloat(&f))
            return false;
        *out = f;
        return true;
    }
    default: {
        double d = 0;
        if (!m_reader.readDouble(&d))
            return false;
        *out = d;
        return true;
    }
    }
}

bool AttributedStringUnarchiver::decodeData(QVariant* out)
{
    qint64 length = 0;
    if (!readCount(&length, 1))
        return false;
    QByteArray bytes;
    // The length appears twice, as the count and inside the encoding, and both must agree: a count
    // of 5 is followed by "[5c]" and 5 bytes. readCount has already refused lengths beyond the
    // bytes left.
    if (!m_reader.expectEncoding(QByteArray("[") + QByteArray::number(length) + "c]")
        || !m_reader.readRawBytes(qsizetype(length), &bytes))
        return false;
    *out = bytes;
    return true;
}

bool AttributedStringUnarchiver::decodeURL(QVariant* out)
{
    QUrl base;
    QString string;
    if (!decodeObjectOf(&base, "base URL", true) || !decodeObjectOf(&string, "URL string"))
        return false;
    // With a base, the string is resolved against it: base path /a/b and string c give /a/c. A nil
    // base comes back as an empty QUrl, and the string then stands alone.
    const QUrl relative(string);
    *out = base.isEmpty() ? relative : base.resolved(relative);
    return true;
}

bool AttributedStringUnarchiver::decodeColor(QVariant* out)
{
    qint64 code = 0;
    if (!m_reader.expectEncoding("c") || !m_reader.readSigned(8, &code))
        return false;
    float c[5] = {};
    switch (code) {
    case kCalibratedRGBCode:
    case kDeviceRGBCode:
        if (!readFloats("ffff", c, false))
            return false;
        *out = QVariant::fromValue(code == kCalibratedRGBCode ? Color::colorWithCalibratedRed(c[0], c[1], c[2], c[3])
                                                              : Color::colorWithDeviceRed(c[0], c[1], c[2], c[3]));
        return true;
    case kCalibratedWhiteCode:
    case kDeviceWhiteCode:
        if (!readFloats("ff", c, false))
            return false;
        *out = QVariant::fromValue(code == kCalibratedWhiteCode ? Color::colorWithCalibratedWhite(c[0], c[1])
                                                                : Color::colorWithDeviceWhite(c[0], c[1]));
        return true;
    case kDeviceCMYKCode:
        if (!readFloats("fffff", c, false))
            return false;
        *out = QVariant::fromValue(Color::colorWithDeviceCyan(c[0], c[1], c[2], c[3], c[4]));
        return true;
    case kNamedCode: {
        // The list, the entry, and the colour the entry stands for, in one group.
        QVariant list, name, color;
        // One encoding covers three objects, so each is read with decodeObject; decodeObjectGroup
        // would look for an "@" that is not there.
        if (!m_reader.expectEncoding("@@@") || !decodeObject(&list, Expect::Any) || !decodeObject(&name, Expect::Any)
            || !decodeObject(&color, Expect::Any))
            return false;
        // The types are tested once all three are read. A nil has no type and fails here as well.
        if (list.metaType() != QMetaType::fromType<QString>() || name.metaType() != QMetaType::fromType<QString>()
            || color.metaType() != QMetaType::fromType<Color>())
            return fail(QStringLiteral("A named colour is damaged"));
        *out = QVariant::fromValue(Color::namedColor(list.toString(), name.toString(), color.value<Color>()));
        return true;
    }
    case kPatternCode: {
        QByteArray png;
        if (!decodeObjectOf(&png, "pattern image"))
            return false;
        QBuffer buffer(&png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        // The size is asked for before the pixels are decoded, so an image with huge dimensions is
        // refused without the memory for it: 5000 by 3000 passes with 15000000 pixels, 5000 by
        // 4000 fails against the limit of 16777216. The cast keeps the product in 64 bits.
        const QSize size = reader.size();
        if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPatternPixels)
            return fail(QStringLiteral("A pattern image is unreadable or too large"));
        const QImage image = reader.read();
        if (image.isNull())
            return fail(QStringLiteral("A pattern image is unreadable"));
        *out = QVariant::fromValue(Color::colorWithPatternImage(image));
        return true;
    }
    default:
        return fail(QStringLiteral("Unknown colour space code %1").arg(code));
    }
}

bool AttributedStringUnarchiver::decodeFont(QVariant* out)
{
    qint64 length = 0;
    QByteArray blob;
    float size = 0;
    if (!readCount(&length, 1) || !m_reader.expectEncoding(QByteArray("[") + QByteArray::number(length) + "c]")
        || !m_reader.readRawBytes(qsizetype(length), &blob) || !m_reader.expectEncoding("f")
        || !m_reader.readFloat(&size))
        return false;
    // The flag bytes that follow carry nothing a font here keeps.
    for (int i = 0; i < kFontFlagCount; ++i) {
        // The values are dropped, but the groups must be consumed or readEndOfObject would meet
        // them instead of the end.
        qint64 flag = 0;
        if (!m_reader.expectEncoding("c") || !m_reader.readSigned(8, &flag))
            return false;
    }
    if (!std::isfinite(size))
        return fail(QStringLiteral("A font size is not a finite number"));
    const std::optional<QString> name = fontNameFromBlob(blob);
    if (!name)
        return fail(QStringLiteral("A font name is damaged"));
    const Font font = Font::fontWithName(*name, size);
    if (font.isNull())
        return fail(QStringLiteral("A font has no name"));
    *out = QVariant::fromValue(font);
    return true;
}

bool AttributedStringUnarchiver::decodeParagraphStyle(QVariant* out)
{
    qint64 alignment = 0;
    if (!m_reader.expectEncoding("c") || !m_reader.readSigned(8, &alignment))
        return false;
    // The range is tested while the value is still an integer, because the cast to the enumeration
    // further down checks nothing.
    if (alignment < NSLeftTextAlignment || alignment > NSNaturalTextAlignment)
        return fail(QStringLiteral("Unknown text alignment %1").arg(alignment));
    float f[kParagraphFloatCount] = {};
    if (!readFloats("fffffffffff", f, true))
        return false;
    qint64 lineBreak = 0;
    qint64 direction = 0;
    if (!m_reader.expectEncoding("cc") || !m_reader.readSigned(8, &lineBreak) || !m_reader.readSigned(8, &direction))
        return false;
    if (lineBreak < NSLineBreakByWordWrapping || lineBreak > NSLineBreakByTruncatingMiddle
        || direction < NSWritingDirectionNatural || direction > NSWritingDirectionRightToLeft)
        return fail(QStringLiteral("Unknown line break mode or writing direction"));
    QVariantList tabValues;
    if (!decodeObjectOf(&tabValues, "tab stop list"))
        return false;
    QList<TextTab> tabs;
    // decodeArray accepts elements of mixed kinds, so each one is tested here before it counts as
    // a tab stop.
    for (const QVariant& tab : std::as_const(tabValues)) {
        if (tab.metaType() != QMetaType::fromType<TextTab>())
            return fail(QStringLiteral("A tab stop list holds something else"));
        tabs.append(tab.value<TextTab>());
    }
    // Filled only after the reads and tests above have passed. f is taken in the order the
    // archiver writes it, from line spacing at 0 to hyphenation factor at 10.
    ParagraphStyle style;
    style.setAlignment(NSTextAlignment(alignment));
    style.setLineSpacing(f[0]);
    style.setParagraphSpacing(f[1]);
    style.setParagraphSpacingBefore(f[2]);
    style.setHeadIndent(f[3]);
    style.setTailIndent(f[4]);
    style.setFirstLineHeadIndent(f[5]);
    style.setMinimumLineHeight(f[6]);
    style.setMaximumLineHeight(f[7]);
    style.setLineHeightMultiple(f[8]);
    style.setDefaultTabInterval(f[9]);
    style.setHyphenationFactor(f[10]);
    style.setLineBreakMode(NSLineBreakMode(lineBreak));
    style.setBaseWritingDirection(NSWritingDirection(direction));
    style.setTabStops(tabs);
    *out = QVariant::fromValue(style);
    return true;
}

bool AttributedStringUnarchiver::decodeTextTab(QVariant* out)
{
    qint64 type = 0;
    float location = 0;
    if (!m_reader.expectEncoding("cf") || !m_reader.readSigned(8, &type) || !m_reader.readFloat(&location))
        return false;
    if (type < NSLeftTabStopType || type > NSDecimalTabStopType || !std::isfinite(location))
        return fail(QStringLiteral("A tab stop is damaged"));
    *out = QVariant::fromValue(TextTab(NSTextTabType(type), location));
    return true;
}

bool AttributedStringUnarchiver::decodeShadow(QVariant* out)
{
    float offset[2] = {};
    float blur = 0;
    // The offset is read by hand because readFloats counts characters, and this encoding has
    // twelve for two floats. Its finite test is therefore repeated below.
    if (!m_reader.expectEncoding("{_NSSize=ff}") || !m_reader.readFloat(&offset[0]) || !m_reader.readFloat(&offset[1])
        || !readFloats("f", &blur, true))
        return false;
    if (!std::isfinite(offset[0]) || !std::isfinite(offset[1]))
        return fail(QStringLiteral("A shadow offset is not finite"));
    Color color;
    if (!decodeObjectOf(&color, "shadow colour"))
        return false;
    *out = QVariant::fromValue(Shadow(QSizeF(offset[0], offset[1]), blur, color.toQColor()));
    return true;
}

bool AttributedStringUnarchiver::decodeTextAttachment(QVariant* out)
{
    QVariant wrapper;
    // Asking for a wrapper makes decodeObject refuse any other class here, while nil is let
    // through.
    if (!m_reader.expectEncoding("@") || !decodeObject(&wrapper, Expect::FileWrapper))
        return false;
    auto attachment = makeRef<TextAttachment>();
    // Without a wrapper the attachment keeps the name and contents it was made with.
    if (wrapper.isValid()) {
        const auto file = wrapper.value<FileWrapperValue>();
        attachment->setFileName(file.fileName);
        attachment->setContents(file.contents);
    }
    *out = QVariant::fromValue(Ref<TextAttachment>(attachment));
    return true;
}

bool AttributedStringUnarchiver::decodeFileWrapper(QVariant* out)
{
    QString name;
    QByteArray contents;
    // Either may be nil and then becomes empty, which matches how the archiver writes an empty
    // name or empty contents.
    if (!decodeObjectOf(&name, "file name", true) || !decodeObjectOf(&contents, "file contents", true))
        return false;
    *out = QVariant::fromValue(FileWrapperValue{AttributedStringUnarchiverDetail::safeFileName(name), contents});
    return true;
}

} // namespace ArchivedText
