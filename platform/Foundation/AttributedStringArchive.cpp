// What each archived class writes inside its object, group by group (a group is a type encoding
// and its values; "@" is one object, nil where the text says so). Strings are UTF-8 and lengths
// of text count UTF-16 code units, as the platform's strings do. Reals are 32-bit unless "d".
//
//   NSString (version 1; NSMutableString reads alike)   "+" the characters
//   NSAttributedString (0; NSMutableAttributedString and NSTextStorage, and the document
//   model's "KOTextStorage", read alike)
//       "@" the string; then, run after run until the runs cover the string:
//       "iI" the run's dictionary number (1 for the first dictionary of this string) and its
//       length; a number one past the dictionaries met so far is followed by "@" that new
//       attribute dictionary, a smaller number reuses an earlier one
//   NSDictionary (0; NSMutableDictionary)   "i" count, then "@" key and "@" value per entry;
//       keys are strings, values are never nil
//   NSArray (0; NSMutableArray)             "i" count, then "@" per element, never nil
//   NSNumber (0, below NSValue 0)           "*" the value's own type ("c" for booleans, "i",
//       "I", "s", "S", "C", "q", "Q", "f", "d"), then one group of that type with the value
//   NSData (0; NSMutableData)               "i" length, then "[<length>c]" the bytes
//   NSURL (0)                               "@" base URL or nil, "@" the string
//   NSColor (0)                             "c" colour space code, then
//       1 calibrated RGB, 2 device RGB      "ffff" red green blue alpha
//       3 calibrated white, 4 device white  "ff" white alpha
//       5 device CMYK                       "fffff" cyan magenta yellow black alpha
//       6 named                             "@" list name, "@" entry name, "ffff" its RGB and
//                                           alpha
//       7 pattern                           "@" data: the pattern image as PNG
//   NSFont (0)                              "%fcc" PostScript name, size in points and two
//       flag bytes (written 0, read past)
//   NSParagraphStyle (0; NSMutableParagraphStyle)
//       "c" alignment; "fffffffffff" line spacing, paragraph spacing after and before, head,
//       tail and first-line head indents, minimum and maximum line height, line height
//       multiple, default tab interval, hyphenation factor; "cc" line break mode and base
//       writing direction; "@" array of NSTextTab
//   NSTextTab (0)                           "cf" tab type, location in points
//   NSShadow (0)                            "{_NSSize=ff}" offset, "f" blur radius, "@" colour
//   NSTextAttachment (0)                    "@" file wrapper or nil
//   NSFileWrapper (0)                       "@" file name or nil, "@" contents (data) or nil
// Every class chain ends in NSObject (0).
#include "Foundation/AttributedStringArchive.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttachment.h"
#include "AppKit/TextStorage.h"
#include "Foundation/TypedStreamReader.h"
#include "Foundation/TypedStreamWriter.h"
#include "Graphics/BitmapImageRep.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <limits>

namespace AttributedStringArchiveDetail {

// A regular file as the archive keeps an attachment's file; only ever made inside an attachment.
struct FileWrapperValue {
    // Empty when the archive has no name for the file; decodeFileWrapper puts just the last path
    // component here.
    QString fileName;
    QByteArray contents;
};

// Pattern colours are decoded only up to this many pixels.
constexpr qint64 kMaxPatternPixels = 4096 * 4096;
constexpr qsizetype kMaxDisplayedClassName = 128; // characters of a refused class name shown

// Names that are read alike share one kind. TextStorage stands apart from AttributedString because
// its result is a storage object held by a Ref, not a plain value.
enum class ArchivedClass {
    String, AttributedString, TextStorage, Dictionary, Array, Number, Data, URL, Color, Font,
    ParagraphStyle, TextTab, Shadow, TextAttachment, FileWrapper,
};

// Ties a class name, as spelled in the archive, to the kind that chooses its decoding method.
struct ClassName {
    const char* name;
    ArchivedClass kind;
};

// Every class name that is read; nothing else is made from archive data.
constexpr ClassName kReadableClasses[] = {
    {"NSString", ArchivedClass::String},
    {"NSMutableString", ArchivedClass::String},
    {"NSAttributedString", ArchivedClass::AttributedString},
    {"NSMutableAttributedString", ArchivedClass::AttributedString},
    {"NSTextStorage", ArchivedClass::TextStorage},
    // The document model's text storage keeps its text as the platform's does.
    {"KOTextStorage", ArchivedClass::TextStorage},
    {"NSDictionary", ArchivedClass::Dictionary},
    {"NSMutableDictionary", ArchivedClass::Dictionary},
    {"NSArray", ArchivedClass::Array},
    {"NSMutableArray", ArchivedClass::Array},
    {"NSNumber", ArchivedClass::Number},
    {"NSData", ArchivedClass::Data},
    {"NSMutableData", ArchivedClass::Data},
    {"NSURL", ArchivedClass::URL},
    {"NSColor", ArchivedClass::Color},
    {"NSFont", ArchivedClass::Font},
    {"NSParagraphStyle", ArchivedClass::ParagraphStyle},
    {"NSMutableParagraphStyle", ArchivedClass::ParagraphStyle},
    {"NSTextTab", ArchivedClass::TextTab},
    {"NSShadow", ArchivedClass::Shadow},
    {"NSTextAttachment", ArchivedClass::TextAttachment},
    {"NSFileWrapper", ArchivedClass::FileWrapper},
};

// Colour space codes of NSColor.
enum ColorCode : qint64 {
    // These numbers are written into archives as they stand, so changing one would make existing
    // archives read as another colour space.
    kCalibratedRGBCode = 1,
    kDeviceRGBCode = 2,
    kCalibratedWhiteCode = 3,
    kDeviceWhiteCode = 4,
    kDeviceCMYKCode = 5,
    kNamedCode = 6,
    kPatternCode = 7,
};

// Must equal the number of "f" characters in the paragraph style's float group: readFloats fills
// one array element per character.
constexpr int kParagraphFloatCount = 11;

// Cuts the name before decoding it, so a very long one costs little, and turns what does not
// print, such as a line break, into "?" so that it fits in an error message.
QString displayedClassName(const QByteArray& name)
{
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
    // Takes what follows the last slash: "a/b.txt" gives "b.txt", and "a/" gives an empty name.
    QString last = name.section(QLatin1Char('/'), -1);
    if (last == QLatin1String(".") || last == QLatin1String(".."))
        return {};
    last.remove(QChar(0));
    return last;
}

QByteArray pngData(const QImage& image)
{
    return BitmapImageRep(image).representationUsingType(BitmapImageRep::FileType::PNG);
}

// ---------------------------------------------------------------------------------------------
// Reading

class Decoder {
public:
    explicit Decoder(const QByteArray& data) : m_reader(data) {}

    QVariant run(KMError* error);

private:
    // Says whether an attachment's file is due. The match is required both ways: a wrapper
    // anywhere else is refused, and so is another object in a wrapper's place. Nil passes in
    // either case and is judged by the caller.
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

    // Holds the position in the bytes, the objects read so far, for references to them, and the
    // error that run hands out.
    TypedStreamReader m_reader;
    // The number of objects open around the current position. Nil and references open none and are
    // not counted.
    int m_depth = 0;
};

QVariant Decoder::run(KMError* error)
{
    QVariant root;
    // The chain stops at the first failure, so that is the one reported. An archive whose root is
    // nil, or one with bytes after the root, is refused as a whole.
    const bool ok = m_reader.readHeader() && decodeObjectGroup(&root)
                    && (root.isValid() || fail(QStringLiteral("The archive holds no object")))
                    && (m_reader.atEnd() || fail(QStringLiteral("Data follows the archived object")));
    if (!ok) {
        setError(error, m_reader.error());
        return {};
    }
    return root;
}

bool Decoder::decodeObjectGroup(QVariant* out, Expect expect)
{
    return m_reader.expectEncoding("@") && decodeObject(out, expect);
}

// Reads one object, which is nil, a reference to an earlier object or a new one. For a new one the
// class name selects the method that reads its contents, and the result is registered under the
// slot number that came with the head. That method may call back here for the objects inside it.
bool Decoder::decodeObject(QVariant* out, Expect expect)
{
    TypedStreamReader::ObjectHead head{};
    qsizetype slot = 0;
    if (!m_reader.readObjectHead(&head, &slot))
        return false;
    // Nil is no error at this level: decodeObjectOf decides by its nilAllowed argument, and the
    // array and dictionary readers refuse it.
    if (head == TypedStreamReader::ObjectHead::Nil) {
        *out = QVariant();
        return true;
    }
    if (head == TypedStreamReader::ObjectHead::Reference) {
        if (!m_reader.objectForReference(slot, out))
            return false;
        // A file wrapper is only ever the contents of an attachment.
        const bool isWrapper = out->metaType() == QMetaType::fromType<FileWrapperValue>();
        // A reference must meet the same rule as a new object, or a wrapper read inside an
        // attachment could turn up later as an attribute value.
        if (isWrapper != (expect == Expect::FileWrapper))
            return fail(QStringLiteral("A reference names an object of the wrong kind"));
        return true;
    }
    // Each nested object is a further round of C++ calls, so the depth is limited before the
    // contents are read; arrays within arrays could otherwise use up the stack.
    if (m_depth >= kMaxArchiveNestingDepth)
        return m_reader.fail(KMError(TypedStreamErrorDomain, TypedStreamLimitError,
                                     QStringLiteral("The archived text could not be read."),
                                     QStringLiteral("Objects are nested more than %1 deep").arg(kMaxArchiveNestingDepth)));
    QList<TypedStreamReader::ClassInfo> chain;
    if (!m_reader.readClassChain(&chain))
        return false;
    // Only the first name, the object's own class, decides. A class missing from the table is
    // refused even if one of its superclasses is listed, and the versions in the chain are not
    // looked at here.
    const QByteArray& name = chain.first().name;
    const ClassName* known = nullptr;
    for (const ClassName& entry : kReadableClasses)
        if (name == entry.name)
            known = &entry;
    if (!known) {
        const QString shown = displayedClassName(name);
        return m_reader.fail(KMError(TypedStreamErrorDomain, TypedStreamUnsupportedClassError,
                                     QStringLiteral("The archived text could not be read."),
                                     QStringLiteral("The archive holds an object of class \"%1\", which is never read from archives.").arg(shown),
                                     {{TypedStreamClassNameKey, shown}}));
    }
    // Tested before the contents are read, so a misplaced object fails with its class name in the
    // message.
    if ((known->kind == ArchivedClass::FileWrapper) != (expect == Expect::FileWrapper))
        return fail(QStringLiteral("An object of class %1 stands where it cannot be").arg(QLatin1String(known->name)));
    ++m_depth;
    // The end mark is expected straight after the contents, so each decoding method must consume
    // exactly the groups of its class, including values it has no use for.
    const bool ok = decodeContents(known->kind, out) && m_reader.readEndOfObject();
    --m_depth;
    if (!ok)
        return false;
    // Only an object read completely is registered for later references.
    m_reader.finishObject(slot, *out);
    return true;
}

// Reads a group whose object must be of the C++ type T. The type has to match exactly, since
// QVariant's own conversion would quietly turn a number into a string where a string is due. An
// allowed nil becomes a default value, such as an empty QUrl; what names the object in the error
// text.
template <typename T>
bool Decoder::decodeObjectOf(T* out, const char* what, bool nilAllowed)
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
    if (value.metaType() != QMetaType::fromType<T>())
        return fail(QStringLiteral("The %1 is an object of the wrong kind").arg(QLatin1String(what)));
    *out = value.value<T>();
    return true;
}

bool Decoder::decodeContents(ArchivedClass kind, QVariant* out)
{
    // The switch has no default, which lets a compiler warn when a new kind is left out; the
    // failure after it covers a value outside the enumeration.
    switch (kind) {
    case ArchivedClass::String: return decodeString(out);
    case ArchivedClass::AttributedString: {
        AttributedString string;
        if (!decodeAttributedString(&string))
            return false;
        *out = QVariant::fromValue(string);
        return true;
    }
    // The storage is held by a Ref, so copies of this variant name one and the same object, unlike
    // the plain value made for an attributed string.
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
bool Decoder::readCount(qint64* count, int bytesPerItem)
{
    if (!m_reader.expectEncoding("i") || !m_reader.readSigned(32, count))
        return false;
    // Dividing the bytes left avoids the overflow a multiplication could have: with 100 bytes left
    // and 4 per item, 25 passes and 26 fails. Negative counts are refused as well, as callers use
    // the count as a length.
    if (*count < 0 || *count > m_reader.bytesLeft() / bytesPerItem)
        return fail(QStringLiteral("A count of %1 items does not fit in the archive").arg(*count));
    return true;
}

// Reads one float per character of encoding, so it suits groups of plain "f" only, and values must
// have room for that many: "ffff" fills values[0] to values[3]. With finiteOnly, an infinity or
// NaN fails the read; lengths ask for this, colour components do not.
bool Decoder::readFloats(QByteArrayView encoding, float* values, bool finiteOnly)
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

bool Decoder::decodeString(QVariant* out)
{
    std::optional<QByteArray> bytes;
    if (!m_reader.expectEncoding("+") || !m_reader.readUnsharedString(&bytes))
        return false;
    // No string at all is an error, while a string of no characters is accepted. Bytes that are
    // not valid UTF-8 do not fail here: fromUtf8 puts replacement characters in their place.
    if (!bytes)
        return fail(QStringLiteral("A string has no characters"));
    *out = QString::fromUtf8(*bytes);
    return true;
}

bool Decoder::decodeAttributedString(AttributedString* out)
{
    QString string;
    if (!decodeObjectOf(&string, "string of an attributed string"))
        return false;
    // Starts with the whole text under empty attributes, which the loop replaces run by run.
    AttributedString result(string);
    std::vector<TextAttributes> dictionaries;
    const qsizetype length = string.size();
    // No run count is stored, so the loop ends when the runs reach the end of the text. An empty
    // string has no runs and reads none.
    for (qsizetype position = 0; position < length;) {
        qint64 number = 0;
        quint64 runLength = 0;
        if (!m_reader.expectEncoding("iI") || !m_reader.readSigned(32, &number)
            || !m_reader.readUnsigned(32, &runLength))
            return false;
        // A run of no characters would leave position where it is, and the loop would not end. The
        // comparison with what remains also keeps the range given to setAttributes inside the
        // text.
        if (runLength == 0 || runLength > quint64(length - position))
            return fail(QStringLiteral("A run of %1 characters does not fit in the text").arg(runLength));
        // With two dictionaries known, 3 announces a new one that follows at once, 1 and 2 reuse a
        // known one, and 0 or 4 is refused.
        if (number == qint64(dictionaries.size()) + 1) {
            QVariantMap dictionary;
            if (!decodeObjectOf(&dictionary, "attribute dictionary"))
                return false;
            dictionaries.push_back(dictionary);
        } else if (number < 1 || number > qint64(dictionaries.size())) {
            return fail(QStringLiteral("A run names attribute dictionary %1 of %2").arg(number).arg(dictionaries.size()));
        }
        // Numbers count from 1, the vector from 0. setAttributes merges equal neighbours, so the
        // result may have fewer runs than the archive lists.
        result.setAttributes(dictionaries[std::size_t(number - 1)], {position, qsizetype(runLength)});
        position += qsizetype(runLength);
    }
    *out = std::move(result);
    return true;
}

bool Decoder::decodeDictionary(QVariant* out)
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
        // The map sorts by key, so the order in the archive is not kept, and a repeated key ends
        // with its last value.
        dictionary.insert(key, value);
    }
    *out = dictionary;
    return true;
}

bool Decoder::decodeArray(QVariant* out)
{
    qint64 count = 0;
    // An element takes at least one byte for its type encoding and one for the object, so 10 bytes
    // left allow at most 5 elements.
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

// Reads the type letter first, then a group that must carry that same letter as its encoding. The
// C++ type of the result follows the letter, so that encodeNumber can write it back alike; "l",
// "L" and chars other than 0 and 1 are the exceptions and go back as "i" or "I".
bool Decoder::decodeNumber(QVariant* out)
{
    std::optional<QByteArray> type;
    if (!m_reader.expectEncoding("*") || !m_reader.readCString(&type))
        return false;
    if (!type || type->size() != 1)
        return fail(QStringLiteral("A number has no simple type"));
    const char t = type->at(0);
    // Only letters the switch below handles get past this test, which is why its default case can
    // stand for "d" alone.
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
    // A "l" takes 32 bits in the archive whatever the size of long on this machine, so it is read
    // just as "i" is.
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

bool Decoder::decodeData(QVariant* out)
{
    qint64 length = 0;
    if (!readCount(&length, 1))
        return false;
    QByteArray bytes;
    // The length stands in the archive twice, as the count and inside the encoding: 5 bytes are
    // announced by 5 and then "[5c]". If the two disagree, the encoding does not match and the
    // read fails.
    if (!m_reader.expectEncoding(QByteArray("[") + QByteArray::number(length) + "c]")
        || !m_reader.readRawBytes(qsizetype(length), &bytes))
        return false;
    *out = bytes;
    return true;
}

bool Decoder::decodeURL(QVariant* out)
{
    QUrl base;
    QString string;
    if (!decodeObjectOf(&base, "base URL", true) || !decodeObjectOf(&string, "URL string"))
        return false;
    // A relative string is resolved against its base at once, because a QUrl keeps no separate
    // base. A nil base arrives as an empty QUrl and leaves the string as it is.
    const QUrl relative(string);
    *out = base.isEmpty() ? relative : base.resolved(relative);
    return true;
}

// A one-byte code comes first and decides which groups follow. An unknown code has to fail the
// whole archive, as there is no telling how many bytes belong to it.
bool Decoder::decodeColor(QVariant* out)
{
    qint64 code = 0;
    if (!m_reader.expectEncoding("c") || !m_reader.readSigned(8, &code))
        return false;
    // Sized for the longest case, the four CMYK components with alpha.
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
    // The archive gives RGB values beside the two names; they are passed on as a calibrated
    // colour, the space encodeColor takes them from.
    case kNamedCode: {
        QString list;
        QString name;
        if (!decodeObjectOf(&list, "colour list name") || !decodeObjectOf(&name, "colour name")
            || !readFloats("ffff", c, false))
            return false;
        *out = QVariant::fromValue(Color::namedColor(list, name, Color::colorWithCalibratedRed(c[0], c[1], c[2], c[3])));
        return true;
    }
    case kPatternCode: {
        QByteArray png;
        if (!decodeObjectOf(&png, "pattern image"))
            return false;
        QBuffer buffer(&png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        // Asks for the size before any pixels are decoded, so a small file that claims a huge
        // picture is refused before memory is set aside for it.
        const QSize size = reader.size();
        // The product is taken in 64 bits, as two large int sides would overflow. The limit is
        // 16777216 pixels: 4096 by 4096 passes, 4097 by 4096 does not.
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

bool Decoder::decodeFont(QVariant* out)
{
    std::optional<QByteArray> name;
    float size = 0;
    qint64 flag = 0;
    // Both flag bytes go into the same variable and are dropped; they are read only to move past
    // them to the end of the object.
    if (!m_reader.expectEncoding("%fcc") || !m_reader.readSharedString(&name) || !m_reader.readFloat(&size)
        || !m_reader.readSigned(8, &flag) || !m_reader.readSigned(8, &flag))
        return false;
    if (!std::isfinite(size))
        return fail(QStringLiteral("A font size is not a finite number"));
    // A missing name gives a null Font, so it meets the same refusal as a name from which no font
    // could be made.
    const Font font = name ? Font::fontWithName(QString::fromUtf8(*name), size) : Font();
    if (font.isNull())
        return fail(QStringLiteral("A font has no name"));
    *out = QVariant::fromValue(font);
    return true;
}

bool Decoder::decodeParagraphStyle(QVariant* out)
{
    qint64 alignment = 0;
    if (!m_reader.expectEncoding("c") || !m_reader.readSigned(8, &alignment))
        return false;
    // The number is checked against the first and last alignment before it is cast to the
    // enumeration further down.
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
    // decodeArray accepts any readable object as an element, so each one is checked here; a single
    // wrong element fails the style.
    for (const QVariant& tab : std::as_const(tabValues)) {
        if (tab.metaType() != QMetaType::fromType<TextTab>())
            return fail(QStringLiteral("A tab stop list holds something else"));
        tabs.append(tab.value<TextTab>());
    }
    // The style is built only when all its groups have been read and checked. The indices follow
    // the order of the values in the archive, which is also the order in which encodeContents
    // lists them.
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

bool Decoder::decodeTextTab(QVariant* out)
{
    qint64 type = 0;
    float location = 0;
    if (!m_reader.expectEncoding("cf") || !m_reader.readSigned(8, &type) || !m_reader.readFloat(&location))
        return false;
    // The type is checked before the cast to NSTextTabType, and a location that is infinite or NaN
    // is refused with it.
    if (type < NSLeftTabStopType || type > NSDecimalTabStopType || !std::isfinite(location))
        return fail(QStringLiteral("A tab stop is damaged"));
    *out = QVariant::fromValue(TextTab(NSTextTabType(type), location));
    return true;
}

bool Decoder::decodeShadow(QVariant* out)
{
    float offset[2] = {};
    float blur = 0;
    // readFloats cannot read the offset: it counts characters, and "{_NSSize=ff}" has 12 of them
    // for two floats. The finite check for the offset is therefore made by hand below.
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

bool Decoder::decodeTextAttachment(QVariant* out)
{
    QVariant wrapper;
    // The one place that asks for a file wrapper. Since decodeObject lets nothing but a wrapper or
    // nil through here, the value below needs no further type check.
    if (!m_reader.expectEncoding("@") || !decodeObject(&wrapper, Expect::FileWrapper))
        return false;
    auto attachment = makeRef<TextAttachment>();
    // A nil wrapper is allowed and leaves an attachment to which neither a name nor contents were
    // given.
    if (wrapper.isValid()) {
        const auto file = wrapper.value<FileWrapperValue>();
        attachment->setFileName(file.fileName);
        attachment->setContents(file.contents);
    }
    *out = QVariant::fromValue(Ref<TextAttachment>(attachment));
    return true;
}

bool Decoder::decodeFileWrapper(QVariant* out)
{
    QString name;
    QByteArray contents;
    // Either part may be nil and then becomes empty; on writing, an empty name or empty contents
    // turn into nil again.
    if (!decodeObjectOf(&name, "file name", true) || !decodeObjectOf(&contents, "file contents", true))
        return false;
    *out = QVariant::fromValue(FileWrapperValue{safeFileName(name), contents});
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

using Chain = QList<TypedStreamWriter::ClassInfo>;

// The root that ends each class chain: begin appends it, and the file wrapper, written without
// begin, lists it itself.
const TypedStreamWriter::ClassInfo kNSObject{"NSObject", 0};

// Equality for sharing: the same C++ type and the same value, compared strictly (an int 1 is
// not a true, a -0 is not a 0), so that what is read back is exactly what was written.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType())
        return false;
    const int id = a.metaType().id();
    // Maps and lists are compared element by element through this function, because QVariant's own
    // comparison of them would not be strict about the values inside.
    if (id == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.size() != y.size())
            return false;
        // Both maps iterate in key order, so equal maps agree at each step; the equal sizes
        // checked before keep j within bounds.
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
        // The bits are compared, not the values: 0.0 and -0.0 count as different, and a NaN
        // matches a NaN with the same bits, where == would say the opposite in both cases.
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (id == QMetaType::Float) {
        const float x = a.toFloat(), y = b.toFloat();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.metaType() == QMetaType::fromType<Ref<TextStorage>>())
        return a.value<Ref<TextStorage>>() == b.value<Ref<TextStorage>>();
    // The types are known to be equal here, so this comparison involves no conversion between
    // them.
    return a == b;
}

// A hash consistent with sameValue, spread over contents wherever that is cheap, so that
// looking up what was written stays near constant time on long texts with many runs.
size_t shareHash(const QVariant& v)
{
    const QMetaType type = v.metaType();
    // The type goes into the seed because sameValue tells types apart: an int 1 and a true hash
    // from different seeds.
    const size_t seed = size_t(type.id());
    switch (type.id()) {
    case QMetaType::QString: return qHash(v.toString(), seed);
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        size_t h = qHash(map.size(), seed);
        // Elements are hashed by this same function, so maps that are equal under sameValue also
        // get equal hashes.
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
    // All numbers are hashed as doubles. Large 64-bit integers may round to the same double, such
    // as 2^53 and 2^53 + 1, but that costs only an extra sameValue call.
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
    // The remaining types, such as paragraph styles, shadows and data, hash to their type alone.
    // Lookups stay correct, but sameValue has to tell the values of such a type apart one by one.
    return seed;
}

// Writes a tree of values depth first. encodeObject looks each value up among those already
// written and writes a reference when it finds an equal one; otherwise encodeContents writes the
// object and records it. An Encoder serves a single archive, as its writer and its tables keep
// what they have gathered.
class Encoder {
public:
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
    // Stays null until something fails, then keeps that first error for run.
    KMError m_error;
    int m_depth = 0;
    // The index is kept beside the value because values are recorded when they are finished, inner
    // ones before the object around them, so a position in this vector is not the object's index.
    std::vector<std::pair<QVariant, qsizetype>> m_shared; // values written, with their index
    QMultiHash<size_t, std::size_t> m_sharedByHash;       // shareHash -> index into m_shared
};

QByteArray Encoder::run(const QVariant& root, KMError* error)
{
    // An invalid root is refused, not written as nil, because Decoder::run would not accept an
    // archive holding nil.
    const bool ok = root.isValid() ? encodeObjectGroup(root) : fail(QStringLiteral("There is no object to archive"));
    // After a failure the writer may hold half an object; its bytes are dropped and an empty array
    // is returned.
    if (!ok) {
        setError(error, m_error);
        return {};
    }
    return m_writer.data();
}

// Only the first reason is kept, as it names the actual cause. The result is false, so a caller
// can return the call itself.
bool Encoder::fail(const QString& reason)
{
    if (m_error.isNull())
        m_error = KMError(TypedStreamErrorDomain, TypedStreamUnsupportedValueError,
                          QStringLiteral("The text could not be archived."), reason);
    return false;
}

bool Encoder::encodeObjectGroup(const QVariant& value)
{
    m_writer.writeEncoding("@");
    return encodeObject(value);
}

// Opens an object whose classes are given from its own up to the last below NSObject. The index
// returned is what later references to the object use.
qsizetype Encoder::begin(std::initializer_list<TypedStreamWriter::ClassInfo> classes)
{
    Chain chain(classes);
    chain.append(kNSObject);
    return m_writer.beginObject(chain);
}

bool Encoder::encodeObject(const QVariant& value)
{
    // Nil is written in place and is not recorded for sharing.
    if (!value.isValid()) {
        m_writer.writeNil();
        return true;
    }
    const size_t hash = shareHash(value);
    // QMultiHash keeps entries of equal key next to each other, so the walk ends where the key
    // changes. Each candidate still has to pass sameValue, since different values may share a
    // hash.
    for (auto it = m_sharedByHash.constFind(hash); it != m_sharedByHash.constEnd() && it.key() == hash; ++it) {
        const auto& [written, index] = m_shared[*it];
        if (sameValue(written, value)) {
            m_writer.writeObjectReference(index);
            return true;
        }
    }
    // Tested only after the search for an equal value, because a reference opens no further level.
    // The Decoder uses the same constant.
    if (m_depth >= kMaxArchiveNestingDepth)
        return fail(QStringLiteral("Objects are nested more than %1 deep").arg(kMaxArchiveNestingDepth));
    ++m_depth;
    const bool ok = encodeContents(value);
    --m_depth;
    return ok;
}

void Encoder::writeFloats(QByteArrayView encoding, std::initializer_list<qreal> values)
{
    m_writer.writeEncoding(encoding);
    for (qreal v : values)
        m_writer.writeFloat(float(v));
}

// Finds the branch for the value's exact type. A branch opens the object with begin, writes its
// groups in the order the Decoder's method for that class reads them, and ends with finish. Checks
// that need nothing written, such as that for a null font, come before begin.
bool Encoder::encodeContents(const QVariant& value)
{
    const QMetaType type = value.metaType();
    qsizetype index = -1;
    // Captures index by reference: it is still -1 here and holds the number from begin by the time
    // the lambda runs.
    auto share = [&] {
        m_sharedByHash.insert(shareHash(value), m_shared.size());
        m_shared.emplace_back(value, index);
        return true;
    };
    // The value is recorded only after its contents are complete, so nothing inside it can refer
    // to it, and a failed value is not offered for sharing.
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
        // The Decoder goes by the first name, so this is read back as a text storage and not as a
        // plain attributed string.
        index = begin({{"NSTextStorage", 0}, {"NSMutableAttributedString", 0}, {"NSAttributedString", 0}});
        return encodeAttributedString(storage->attributedString()) && finish();
    }
    if (type == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap map = value.toMap();
        index = begin({{"NSDictionary", 0}});
        m_writer.writeEncoding("i");
        m_writer.writeSigned(map.size());
        // The map iterates in key order, so equal maps produce their entries in the same order.
        for (auto it = map.begin(); it != map.end(); ++it) {
            // encodeObject would write nil without complaint, but decodeDictionary refuses a nil
            // value, so the failure is raised here, with the key in the message.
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
            // Refused for the same reason as a nil dictionary value: decodeArray does not accept
            // one.
            if (!element.isValid())
                return fail(QStringLiteral("An array holds a nil element"));
            if (!encodeObjectGroup(element))
                return false;
        }
        return finish();
    }
    if (type == QMetaType::fromType<QByteArray>()) {
        const QByteArray bytes = value.toByteArray();
        // The length is written as a 32-bit integer, so longer data has no valid form.
        if (bytes.size() > std::numeric_limits<qint32>::max())
            return fail(QStringLiteral("Data is too long to archive"));
        index = begin({{"NSData", 0}});
        m_writer.writeEncoding("i");
        m_writer.writeSigned(bytes.size());
        // The length is repeated in the encoding: 3 bytes are written as 3, then "[3c]", then the
        // bytes. decodeData expects both to agree.
        m_writer.writeEncoding(QByteArray("[") + QByteArray::number(bytes.size()) + "c]");
        m_writer.writeRawBytes(bytes);
        return finish();
    }
    if (type == QMetaType::fromType<QUrl>()) {
        index = begin({{"NSURL", 0}});
        m_writer.writeEncoding("@");
        // The base is written as nil because the string that follows holds the complete URL.
        m_writer.writeNil();
        return encodeObjectGroup(value.toUrl().toString(QUrl::FullyEncoded)) && finish();
    }
    // A QColor is converted and written as an NSColor, so it is read back as a Color. Equal
    // colours held as the two different types are not shared with each other, since sameValue
    // compares types first.
    if (type == QMetaType::fromType<Color>() || type == QMetaType::fromType<QColor>()) {
        const Color color = type == QMetaType::fromType<Color>() ? value.value<Color>()
                                                                 : Color::fromQColor(value.value<QColor>());
        index = begin({{"NSColor", 0}});
        return encodeColor(color) && finish();
    }
    if (type == QMetaType::fromType<Font>()) {
        const Font font = value.value<Font>();
        // Checked before the object is opened; decodeFont would not accept a font without a name.
        if (font.isNull())
            return fail(QStringLiteral("A font is null"));
        index = begin({{"NSFont", 0}});
        m_writer.writeEncoding("%fcc");
        m_writer.writeSharedString(font.fontName().toUtf8());
        m_writer.writeFloat(float(font.pointSize()));
        m_writer.writeSigned(0);
        m_writer.writeSigned(0);
        return finish();
    }
    if (type == QMetaType::fromType<ParagraphStyle>()) {
        const ParagraphStyle style = value.value<ParagraphStyle>();
        index = begin({{"NSParagraphStyle", 0}});
        m_writer.writeEncoding("c");
        m_writer.writeSigned(style.alignment());
        // The order must match f[0] to f[10] in decodeParagraphStyle. Two values swapped here
        // would go unnoticed when read, since all eleven are plain floats.
        writeFloats("fffffffffff",
                    {style.lineSpacing(), style.paragraphSpacing(), style.paragraphSpacingBefore(),
                     style.headIndent(), style.tailIndent(), style.firstLineHeadIndent(),
                     style.minimumLineHeight(), style.maximumLineHeight(), style.lineHeightMultiple(),
                     style.defaultTabInterval(), style.hyphenationFactor()});
        m_writer.writeEncoding("cc");
        m_writer.writeSigned(style.lineBreakMode());
        m_writer.writeSigned(style.baseWritingDirection());
        // The tab stops go out as an ordinary array, so lists and single stops that occur in
        // several styles are written once and then referred to. A style without tab stops writes
        // an empty array, as decodeParagraphStyle does not accept nil.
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
        // A structure's encoding works here because writeFloats writes it unchanged and takes the
        // number of values from the list.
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
        // Existing contents win over the picture, which is encoded only when there are none. On
        // reading, such an attachment gets its picture back as contents, not as an image.
        if (contents.isEmpty() && !attachment->image().isNull())
            contents = pngData(attachment->image());
        // With neither a name nor contents there is nothing to wrap, and decodeTextAttachment
        // accepts nil in the wrapper's place.
        if (attachment->fileName().isEmpty() && contents.isEmpty()) {
            m_writer.writeNil();
        } else {
            // The wrapper belongs to its attachment alone and is never shared.
            m_writer.beginObject({{"NSFileWrapper", 0}, kNSObject});
            // An empty name or empty contents are written as nil, which decodeFileWrapper reads
            // back as empty.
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
        // No finish here: encodeNumber opens, closes and records its object itself.
        return encodeNumber(value);
    }
    // A value of an unknown type fails the whole archive; an attribute is not silently left out.
    return fail(QStringLiteral("A value of type %1 has no archived form").arg(QLatin1String(type.name())));
}

bool Encoder::encodeString(const QString& string)
{
    m_writer.writeEncoding("+");
    // The characters are written in full each time this runs; repeated strings are saved one level
    // up, where encodeObject refers to the earlier string object.
    m_writer.writeUnsharedString(string.toUtf8());
    return true;
}

bool Encoder::encodeAttributedString(const AttributedString& string)
{
    // The text goes first because decodeAttributedString needs its length to know when the runs
    // are complete.
    if (!encodeObjectGroup(string.string()))
        return false;
    // Each distinct run dictionary is written once, numbered from 1 in order of appearance.
    std::vector<QVariant> dictionaries;
    QMultiHash<size_t, std::size_t> dictionariesByHash;
    bool ok = true;
    // An empty text has no runs, so nothing follows its string, just as the Decoder expects.
    string.enumerateAttributesInRange({0, string.length()}, [&](const TextAttributes& attributes, NSRange run, bool* stop) {
        const QVariant asVariant(attributes);
        const size_t hash = shareHash(asVariant);
        // The count of known dictionaries doubles as "not found", and a match replaces it with an
        // earlier position. For runs styled A, B, A the numbers written are 1, 2 and 1, with a
        // dictionary after each of the first two.
        std::size_t number = dictionaries.size();
        for (auto it = dictionariesByHash.constFind(hash); it != dictionariesByHash.constEnd() && it.key() == hash; ++it)
            if (sameValue(dictionaries[*it], asVariant))
                number = *it;
        const bool isNew = number == dictionaries.size();
        m_writer.writeEncoding("iI");
        m_writer.writeSigned(qint64(number) + 1);
        m_writer.writeUnsigned(quint64(run.length));
        if (isNew) {
            // The size is taken before push_back, when it is the position the new dictionary is
            // about to get.
            dictionariesByHash.insert(hash, dictionaries.size());
            dictionaries.push_back(asVariant);
            // The dictionary must come directly after its number and length, where the Decoder
            // looks for it. A failure cannot return from the outer method here, so it clears ok
            // and stops the walk.
            if (!encodeObjectGroup(asVariant)) {
                ok = false;
                *stop = true;
            }
        }
    });
    return ok;
}

// Picks the type letter from the C++ type, not from the size of the value, so that decodeNumber
// restores the same type. Integers of 64 bits must also fit 32 bits.
bool Encoder::encodeNumber(const QVariant& value)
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
        // Only the range is limited, the letter stays "q": 2147483647 is written and 2147483648 is
        // refused. This happens before begin, so no object is left half open.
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
    // The same one-letter string is written twice, first as the content of the "*" group and then
    // as the encoding of the value that follows.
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
    // Covers the signed letters "i", "s" and "q".
    default: m_writer.writeSigned(value.toLongLong()); break;
    }
    m_writer.endObject();
    // Does what finish does in encodeContents, whose lambdas are out of reach here, so that equal
    // numbers become references too.
    m_sharedByHash.insert(shareHash(value), m_shared.size());
    m_shared.emplace_back(value, index);
    return true;
}

bool Encoder::encodeColor(const Color& color)
{
    m_writer.writeEncoding("c");
    // Alpha is a component of its own in the colour groups, so it is fetched once; only a pattern
    // is written without it.
    const qreal alpha = color.alphaComponent();
    switch (color.colorSpace()) {
    case Color::ColorSpace::CalibratedRGB:
    case Color::ColorSpace::DeviceRGB:
        // The code must go out before the components, because decodeColor chooses the float group
        // by it.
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
        m_writer.writeSigned(kNamedCode);
        // A named colour without an RGB equivalent falls back to the components of a default
        // Color, as four floats must follow the names in any case.
        const Color rgb = color.calibratedRGBColor().value_or(Color());
        if (!encodeObjectGroup(color.catalogNameComponent()) || !encodeObjectGroup(color.colorNameComponent()))
            return false;
        writeFloats("ffff", {rgb.redComponent(), rgb.greenComponent(), rgb.blueComponent(), alpha});
        return true;
    }
    case Color::ColorSpace::Pattern:
        m_writer.writeSigned(kPatternCode);
        // The picture is written as a data object, so colours whose patterns give the same PNG
        // bytes share one copy of it.
        return encodeObjectGroup(pngData(color.patternImage()));
    }
    // Reached only by a colour space outside the cases above. The encoding is already written by
    // then, but run discards the bytes of a failed archive.
    return fail(QStringLiteral("A colour space has no archived form"));
}

} // namespace AttributedStringArchiveDetail

QByteArray archivedDataWithRootObject(const QVariant& rootObject, KMError* error)
{
    // Each call has its own Encoder, so nothing is shared between two archives.
    return AttributedStringArchiveDetail::Encoder().run(rootObject, error);
}

QByteArray archivedDataWithRootObject(const AttributedString& string, KMError* error)
{
    // The wrapping in a QVariant selects the overload above; the string becomes the root object of
    // the archive.
    return archivedDataWithRootObject(QVariant::fromValue(string), error);
}

QVariant unarchiveObjectWithData(const QByteArray& data, KMError* error)
{
    // An invalid result always means failure, since a nil root is itself reported as an error.
    return AttributedStringArchiveDetail::Decoder(data).run(error);
}

std::optional<AttributedString> unarchiveAttributedString(const QByteArray& data, KMError* error)
{
    const QVariant root = unarchiveObjectWithData(data, error);
    // The Decoder has set the error already, so it is passed on unchanged.
    if (!root.isValid())
        return std::nullopt;
    if (root.metaType() == QMetaType::fromType<AttributedString>())
        return root.value<AttributedString>();
    // The text is taken out of the storage, so callers get an attributed string whichever of the
    // two classes was archived.
    if (root.metaType() == QMetaType::fromType<Ref<TextStorage>>())
        return root.value<Ref<TextStorage>>()->attributedString();
    // The archive was read without error but holds something else, a dictionary for example, so
    // the error has to be set here.
    setError(error, KMError(TypedStreamErrorDomain, TypedStreamCorruptError,
                            QStringLiteral("The archived text could not be read."),
                            QStringLiteral("The archive holds no attributed string")));
    return std::nullopt;
}
