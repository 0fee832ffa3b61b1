// The XML form, read with libxml2's streaming reader: one pass, no DOM, an explicit stack of open
// containers (so nesting never grows the C stack), and a named depth limit. A large text is parsed
// on a pool thread by libxml2's SAX2 parser, which hands what it meets over a pipe, while the
// calling thread builds the values (and allocates them, in its own heap).
#include "Foundation/PropertyList.h"
#include "Foundation/PropertyListContainerStack.h"
#include "Foundation/PropertyListEntryTap.h"
#include "Foundation/PropertyListReaders.h"
#include "Foundation/PoolHandOver.h"
#include "Foundation/XMLReaderLibrary.h"
#include "Foundation/XMLTokenPipe.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QThreadPool>

#include <bit>
#include <charconv>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace PropertyListXMLReaderDetail {

// libxml2 takes the length as an int.
constexpr qsizetype kMaxXMLInputBytes = std::numeric_limits<int>::max();
const QString kSubsetRefused = QStringLiteral("A document type with an internal subset (entity declarations) is not allowed.");
// From this size on, libxml2 parses on a pool thread while the calling thread builds the values:
// parsing is most of a read, and below this the hand-over would cost more than the overlap saves.
constexpr qsizetype kParseAlongsideBytes = qsizetype(1) << 20;
// The options of every parse: no network, no entity substitution, no DTD loading, and libxml2's
// own limits on text and expansion left in force (no XML_PARSE_HUGE).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

enum class Tag { Plist, Dict, Array, Key, String, Integer, Real, Date, Data, True, False, Unknown };

Tag classify(const xmlChar* name)
{
    const char* s = reinterpret_cast<const char*>(name);
    switch (std::strlen(s)) {
    case 3:
        if (!std::strcmp(s, "key"))
            return Tag::Key;
        break;
    case 4:
        if (!std::strcmp(s, "dict"))
            return Tag::Dict;
        if (!std::strcmp(s, "real"))
            return Tag::Real;
        if (!std::strcmp(s, "date"))
            return Tag::Date;
        if (!std::strcmp(s, "data"))
            return Tag::Data;
        if (!std::strcmp(s, "true"))
            return Tag::True;
        break;
    case 5:
        if (!std::strcmp(s, "array"))
            return Tag::Array;
        if (!std::strcmp(s, "plist"))
            return Tag::Plist;
        if (!std::strcmp(s, "false"))
            return Tag::False;
        break;
    case 6:
        if (!std::strcmp(s, "string"))
            return Tag::String;
        break;
    case 7:
        if (!std::strcmp(s, "integer"))
            return Tag::Integer;
        break;
    default:
        break;
    }
    return Tag::Unknown;
}

bool isBlank(const char* s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\n' && s[i] != '\r')
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s.data() + b, 1))
        ++b;
    while (e > b && isBlank(s.data() + e - 1, 1))
        --e;
    return std::string_view(s).substr(b, e - b);
}

// Decimal, optionally signed, or hexadecimal with "0x". Values up to 2^64-1 are accepted (the
// platform's unsigned range); those above qint64 come back as quint64.
QVariant parseInteger(std::string_view t)
{
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty())
        return {};
    quint64 magnitude = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    if (ec != std::errc() || end != t.data() + t.size())
        return {};
    if (negative) {
        if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
            return {};
        return QVariant::fromValue(qint64(0 - magnitude));
    }
    if (magnitude > quint64(std::numeric_limits<qint64>::max()))
        return QVariant::fromValue(magnitude);
    return QVariant::fromValue(qint64(magnitude));
}

bool equalsNoCase(std::string_view a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    }
    return true;
}

QVariant parseReal(std::string_view t)
{
    std::string_view u = t;
    bool negative = false;
    if (!u.empty() && (u.front() == '+' || u.front() == '-')) {
        negative = u.front() == '-';
        u.remove_prefix(1);
    }
    if (equalsNoCase(u, "inf") || equalsNoCase(u, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (equalsNoCase(u, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (u.empty() || !(std::isdigit(static_cast<unsigned char>(u.front())) || u.front() == '.'))
        return {};
    double value = 0;
    auto [end, ec] = std::from_chars(u.data(), u.data() + u.size(), value);
    if (end != u.data() + u.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return {};
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone: beyond the range is infinite, below it is zero.
        const size_t e = u.find_first_of("eE");
        value = e != std::string_view::npos && e + 1 < u.size() && u[e + 1] == '-'
                    ? 0.0
                    : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

// Base64 as the platform wraps it: white space anywhere is dropped, anything else must decode.
QVariant parseData(std::string_view text)
{
    QByteArray compact;
    compact.reserve(qsizetype(text.size()));
    for (char c : text) {
        if (!isBlank(&c, 1))
            compact.append(c);
    }
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::Base64Encoding |
                                                              QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return {};
    return result.decoded;
}

// libxml2 expands entities as it meets them and reports the declarations only afterwards, so a
// document type with an internal subset (where entities are declared) is refused before libxml2
// sees the text. The scan reads the text decoded; only UTF-8 and UTF-16 are accepted, told by the
// byte-order mark or a NUL beside the first '<', and named so (or not at all) in the declaration:
// in any other encoding the markup could be spelt in bytes this scan does not recognise.
enum class Prolog { Plain, HasInternalSubset, UnsupportedEncoding };

bool isAcceptedEncodingName(QByteArrayView name)
{
    for (const char* accepted : {"utf-8", "utf8", "utf-16", "utf-16le", "utf-16be"}) {
        if (name.compare(QByteArrayView(accepted), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The encoding="..." of an XML declaration at the start of `text`; empty when there is none.
std::optional<QByteArrayView> declaredEncoding(QByteArrayView text)
{
    if (!text.startsWith(QByteArrayView("<?xml")))
        return std::nullopt;
    const qsizetype close = text.indexOf(QByteArrayView("?>"));
    const QByteArrayView declaration = text.first(close < 0 ? text.size() : close);
    const qsizetype at = declaration.indexOf(QByteArrayView("encoding"));
    if (at < 0)
        return std::nullopt;
    qsizetype pos = at + 8;
    while (pos < declaration.size() && (declaration[pos] == ' ' || declaration[pos] == '=' ||
                                        declaration[pos] == '\t' || declaration[pos] == '\r' ||
                                        declaration[pos] == '\n'))
        ++pos;
    if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\''))
        return QByteArrayView();
    const qsizetype end = declaration.indexOf(declaration[pos], pos + 1);
    if (end < 0)
        return QByteArrayView();
    return declaration.sliced(pos + 1, end - pos - 1);
}

// Where the next "<!DOCTYPE" from `from` on starts, or -1. The scan looks for the '!', which is
// rare outside markup, instead of the '<' that opens every element.
qsizetype findDoctype(QByteArrayView text, qsizetype from)
{
    const QByteArrayView doctype("<!DOCTYPE");
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* bang = begin + from + 1; bang < end;) {
        bang = static_cast<const char*>(std::memchr(bang, '!', size_t(end - bang)));
        if (!bang)
            break;
        if (QByteArrayView(bang - 1, end - bang + 1).startsWith(doctype))
            return bang - 1 - begin;
        ++bang;
    }
    return -1;
}

Prolog scanProlog(const QByteArray& data)
{
    auto startsWith = [&data](const char* bytes, qsizetype n) { return data.startsWith(QByteArrayView(bytes, n)); };
    std::optional<QStringConverter::Encoding> wide;
    if (startsWith("\x00\x00\xFE\xFF", 4) || startsWith("\x00\x00\x00<", 4) || startsWith("\xFF\xFE\x00\x00", 4) ||
        startsWith("<\x00\x00\x00", 4))
        return Prolog::UnsupportedEncoding; // UTF-32
    if (startsWith("\xFE\xFF", 2) || startsWith("\x00<", 2))
        wide = QStringConverter::Utf16BE;
    else if (startsWith("\xFF\xFE", 2) || startsWith("<\x00", 2))
        wide = QStringConverter::Utf16LE;
    QByteArray converted;
    if (wide) {
        QStringDecoder decoder(*wide);
        converted = QString(decoder(data)).toUtf8();
    }
    QByteArrayView text = wide ? QByteArrayView(converted) : QByteArrayView(data);
    if (text.startsWith(QByteArrayView("\xEF\xBB\xBF")))
        text = text.sliced(3);
    if (const auto name = declaredEncoding(text); name && !isAcceptedEncodingName(*name))
        return Prolog::UnsupportedEncoding;
    // A DOCTYPE ends at the first '>' outside quotes; a '[' before it opens an internal subset.
    // Every "<!DOCTYPE" is followed, so one quoted in a comment hides nothing.
    for (qsizetype doctype, end = 0; (doctype = findDoctype(text, end)) >= 0;) {
        for (end = doctype + 9; end < text.size() && text[end] != '>'; ++end) {
            const char c = text[end];
            if (c == '[')
                return Prolog::HasInternalSubset;
            if (c == '"' || c == '\'') {
                const qsizetype close = text.indexOf(c, end + 1);
                end = close < 0 ? text.size() : close;
            }
        }
    }
    return Prolog::Plain;
}

// Text as it stands in the document. QString::fromUtf8 drops a leading U+FEFF as a byte-order
// mark, but inside an element it is a character of the value.
QString decodeText(const char* text, size_t length)
{
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                            QStringConverter::Flag::Stateless);
        return decoder(QByteArrayView(text, qsizetype(length)));
    }
    return QString::fromUtf8(text, qsizetype(length));
}

// Documents repeat the same keys and short values ("Class", "ShapedGraphic", "YES") thousands of
// times; handing out one shared QString for each saves an allocation per occurrence and the
// memory of the copies. A direct-mapped cache: a collision simply replaces the entry.
class StringCache {
public:
    static constexpr size_t kMinSlots = 64;        // powers of two
    static constexpr size_t kMaxSlots = 4096;
    static constexpr size_t kBytesPerSlot = 512;   // of input: small lists get a small table
    static constexpr size_t kMaxCachedBytes = 32;  // longer texts are rarely repeated

    explicit StringCache(qsizetype inputBytes)
    {
        size_t slotCount = kMinSlots;
        while (slotCount < kMaxSlots && slotCount * kBytesPerSlot < size_t(inputBytes))
            slotCount *= 2;
        m_slots.resize(slotCount);
    }

    QString get(const char* text, size_t length)
    {
        if (length > kMaxCachedBytes)
            return decodeText(text, length);
        return slotFor(text, length);
    }

    // The text as a value, made from the cached string itself: converting get()'s result would
    // count the string's references up twice and down once.
    QVariant variant(const char* text, size_t length)
    {
        if (length > kMaxCachedBytes)
            return QVariant(decodeText(text, length));
        return QVariant(slotFor(text, length));
    }

private:
    const QString& slotFor(const char* text, size_t length)
    {
        Slot& slot = m_slots[hashOf(text, length) & (m_slots.size() - 1)];
        if (slot.length != length || !sameBytes(slot.bytes, text, length)) {
            std::memcpy(slot.bytes, text, length);
            slot.length = quint8(length);
            slot.string = decodeText(text, length);
        }
        return slot.string;
    }

    template <typename Word>
    static Word wordAt(const char* bytes)
    {
        Word word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }
    // A word at a time (the last one overlapping the one before it where the length is not a
    // multiple of eight); shorter texts are read as two overlapping halves, or three bytes.
    static quint64 hashOf(const char* text, size_t length)
    {
        constexpr quint64 kMultiplier = 0x9E3779B97F4A7C15ull;
        quint64 hash = quint64(length) * kMultiplier;
        const auto mix = [&hash](quint64 word) {
            hash = (hash ^ word) * kMultiplier;
            hash ^= hash >> 29;
        };
        if (length >= sizeof(quint64)) {
            for (size_t i = 0; i + sizeof(quint64) < length; i += sizeof(quint64))
                mix(wordAt<quint64>(text + i));
            mix(wordAt<quint64>(text + length - sizeof(quint64)));
        } else if (length >= sizeof(quint32)) {
            mix(quint64(wordAt<quint32>(text)) | quint64(wordAt<quint32>(text + length - sizeof(quint32))) << 32);
        } else if (length > 0) {
            mix(quint64(quint8(text[0])) | quint64(quint8(text[length / 2])) << 8 | quint64(quint8(text[length - 1])) << 16);
        }
        return hash ^ (hash >> 32);
    }

    // Texts of at most kMaxCachedBytes, compared in place: a word at a time, the last word
    // overlapping the one before it.
    static bool sameBytes(const char* a, const char* b, size_t length)
    {
        if (length >= sizeof(quint64)) {
            for (size_t i = 0; i + sizeof(quint64) < length; i += sizeof(quint64))
                if (wordAt<quint64>(a + i) != wordAt<quint64>(b + i))
                    return false;
            return wordAt<quint64>(a + length - sizeof(quint64)) == wordAt<quint64>(b + length - sizeof(quint64));
        }
        if (length >= sizeof(quint32))
            return wordAt<quint32>(a) == wordAt<quint32>(b)
                   && wordAt<quint32>(a + length - sizeof(quint32)) == wordAt<quint32>(b + length - sizeof(quint32));
        for (size_t i = 0; i < length; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

    static constexpr quint8 kUnused = 0xFF; // a length no cached text has
    static_assert(kMaxCachedBytes < kUnused);
    // One cache line each: a lookup reads one line besides the string's own.
    struct alignas(64) Slot {
        char bytes[kMaxCachedBytes];
        QString string;
        quint8 length = kUnused;
    };
    std::vector<Slot> m_slots;
};

class Reader {
public:
    Reader(const QByteArray& data, KMError* error, quint64 maxValues, const PropertyList::EntryTap* tap)
        : m_data(data), m_error(error), m_maxValues(maxValues), m_tap(tap), m_strings(data.size())
    {
    }

    // Reads with libxml2 on a pool thread where the input is large and a pool thread is free, else
    // on this thread. forceHere reads on this thread whatever the size.
    QVariant run(bool forceHere = false);

private:
    enum class Alongside { Read, NotStarted, Failed };
    static void onError(void* self, xmlErrorPtr err);
    bool checkInput();
    QVariant readHere();
    Alongside readAlongside();
    Alongside buildAlongside(XMLTokenPipe& pipe);
    void forgetRead();
    QString elementName() const;
    bool failAt(const QString& reason);
    // What both reads do with an element's start, an element's end and text, as they meet them.
    bool meetStart(Tag tag, bool empty);
    bool meetEnd();
    bool meetText(const char* text, size_t length);
    bool startElement(Tag tag, bool empty);
    bool endLeaf() { return endLeaf(m_text); }
    bool endLeaf(std::string_view text);
    bool deliver(QVariant value);
    bool closeContainer();

    const QByteArray& m_data;
    KMError* m_error;
    quint64 m_maxValues;
    quint64 m_values = 0; // every element but <plist>, keys included, as writing counts them
    const PropertyList::EntryTap* m_tap;
    const XMLReaderFunctions* m_xml = nullptr;
    xmlTextReaderPtr m_reader = nullptr;
    QString m_libxmlMessage;

    PropertyListContainerStack m_stack;
    bool m_inPlist = false;
    bool m_plistDone = false;
    QVariant m_root;
    bool m_haveRoot = false;
    Tag m_leaf = Tag::Unknown; // the open leaf element, Unknown when none
    std::string m_text;
    StringCache m_strings;
};

void Reader::onError(void* self, xmlErrorPtr err)
{
    auto* reader = static_cast<Reader*>(self);
    if (err && reader->m_libxmlMessage.isEmpty()) {
        reader->m_libxmlMessage =
            QStringLiteral("line %1: %2").arg(err->line).arg(QString::fromUtf8(err->message).trimmed());
    }
}

// The current element's name, for messages; empty while libxml2 parses on another thread (a
// failure there is read again here, with its names).
QString Reader::elementName() const
{
    return m_reader ? QString::fromUtf8(reinterpret_cast<const char*>(m_xml->constLocalName(m_reader))) : QString();
}

bool Reader::failAt(const QString& reason)
{
    const int line = m_reader ? m_xml->parserLineNumber(m_reader) : 0;
    PropertyListDetail::fail(m_error, QStringLiteral("Line %1: %2").arg(line).arg(reason));
    return false;
}

bool Reader::deliver(QVariant value)
{
    if (m_stack.empty()) {
        if (m_haveRoot)
            return failAt(QStringLiteral("more than one value at the top level"));
        m_root = std::move(value);
        m_haveRoot = true;
        return true;
    }
    PropertyListContainerStack::Frame& top = m_stack.top();
    if (!top.isDict) {
        // An entry of an array that the root dictionary holds under the tapped key.
        if (m_tap && m_stack.depth() == 2 && m_stack.outermost().isDict && m_stack.outermost().hasKey
            && m_stack.outermost().key == m_tap->key)
            m_tap->entry(value);
        m_stack.append(std::move(value));
        return true;
    }
    if (!top.hasKey)
        return failAt(QStringLiteral("a dictionary value without a <key>"));
    m_stack.insertUnderKey(std::move(value));
    return true;
}

bool Reader::startElement(Tag tag, bool empty)
{
    if (m_leaf != Tag::Unknown)
        return failAt(QStringLiteral("an element <%1> inside a value").arg(
            elementName()));
    if (tag == Tag::Plist) {
        if (m_inPlist || m_haveRoot || !m_stack.empty())
            return failAt(QStringLiteral("<plist> nested inside the property list"));
        m_inPlist = true;
        if (empty)
            m_plistDone = true;
        return true;
    }
    if (m_plistDone)
        return failAt(QStringLiteral("content after the end of <plist>"));
    if (++m_values > m_maxValues) {
        setError(m_error, PropertyListDetail::tooManyValuesError(m_maxValues));
        return false;
    }
    if (tag == Tag::Unknown) {
        return failAt(QStringLiteral("unknown element <%1>").arg(
            elementName()));
    }
    const bool inDict = !m_stack.empty() && m_stack.top().isDict;
    if (tag == Tag::Key) {
        if (!inDict)
            return failAt(QStringLiteral("a <key> outside a dictionary"));
        if (m_stack.top().hasKey)
            return failAt(QStringLiteral("two <key> elements in a row"));
    } else if (inDict && !m_stack.top().hasKey) {
        return failAt(QStringLiteral("a dictionary value without a <key>"));
    }
    if (tag == Tag::Dict || tag == Tag::Array) {
        if (empty)
            return deliver(tag == Tag::Dict ? QVariant(QVariantMap()) : QVariant(QVariantList()));
        if (m_stack.depth() >= size_t(PropertyList::kMaxNestingDepth))
            return failAt(QStringLiteral("nesting deeper than %1 levels").arg(PropertyList::kMaxNestingDepth));
        m_stack.push(tag == Tag::Dict);
        return true;
    }
    m_leaf = tag;
    m_text.clear();
    if (empty)
        return endLeaf();
    return true;
}

bool Reader::endLeaf(std::string_view text)
{
    const Tag tag = m_leaf;
    m_leaf = Tag::Unknown;
    switch (tag) {
    case Tag::Key: {
        PropertyListContainerStack::Frame& top = m_stack.top();
        top.key = m_strings.get(text.data(), text.size());
        top.hasKey = true;
        return true;
    }
    case Tag::String:
        return deliver(m_strings.variant(text.data(), text.size()));
    case Tag::True:
    case Tag::False:
        if (!isBlank(text.data(), text.size()))
            return failAt(QStringLiteral("text inside <true/> or <false/>"));
        return deliver(tag == Tag::True);
    case Tag::Integer: {
        QVariant v = parseInteger(trimmed(text));
        if (!v.isValid())
            return failAt(QStringLiteral("\"%1\" is not an integer").arg(QString::fromUtf8(text.data(), qsizetype(std::min<size_t>(text.size(), 40)))));
        return deliver(std::move(v));
    }
    case Tag::Real: {
        QVariant v = parseReal(trimmed(text));
        if (!v.isValid())
            return failAt(QStringLiteral("\"%1\" is not a real number").arg(QString::fromUtf8(text.data(), qsizetype(std::min<size_t>(text.size(), 40)))));
        return deliver(std::move(v));
    }
    case Tag::Date: {
        const std::string_view t = trimmed(text);
        QDateTime date = PropertyList::dateFromXMLString(QString::fromLatin1(t.data(), qsizetype(t.size())));
        if (!date.isValid())
            return failAt(QStringLiteral("\"%1\" is not a date").arg(QString::fromUtf8(text.data(), qsizetype(std::min<size_t>(text.size(), 40)))));
        return deliver(date);
    }
    case Tag::Data: {
        QVariant v = parseData(text);
        if (!v.isValid())
            return failAt(QStringLiteral("<data> is not valid Base64"));
        return deliver(std::move(v));
    }
    default:
        return failAt(QStringLiteral("unexpected end of element"));
    }
}

bool Reader::closeContainer()
{
    if (m_stack.top().isDict && m_stack.top().hasKey)
        return failAt(QStringLiteral("a <key> without a value"));
    return deliver(m_stack.pop());
}

bool Reader::checkInput()
{
    if (m_data.size() > kMaxXMLInputBytes) {
        PropertyListDetail::fail(m_error, QStringLiteral("The XML is too large."));
        return false;
    }
    switch (scanProlog(m_data)) {
    case Prolog::HasInternalSubset:
        PropertyListDetail::fail(m_error, kSubsetRefused);
        return false;
    case Prolog::UnsupportedEncoding:
        PropertyListDetail::fail(m_error, QStringLiteral("The XML is in an unsupported encoding."));
        return false;
    case Prolog::Plain:
        break;
    }
    QString unavailable;
    m_xml = xmlReaderFunctions(&unavailable);
    if (!m_xml) {
        PropertyListDetail::fail(m_error, QStringLiteral("The XML reader could not start (%1).").arg(unavailable));
        return false;
    }
    return true;
}

QVariant Reader::run(bool forceHere)
{
    if (!checkInput())
        return {};
    if (!forceHere && m_data.size() >= kParseAlongsideBytes) {
        switch (readAlongside()) {
        case Alongside::Read:
            return std::move(m_root);
        case Alongside::NotStarted:
            break;
        case Alongside::Failed:
            // Read again here, where a failure is told with its line and names. The tap has heard
            // what it will; it hears nothing twice.
            forgetRead();
            m_tap = nullptr;
            break;
        }
    }
    return readHere();
}

void Reader::forgetRead()
{
    m_values = 0;
    m_libxmlMessage.clear();
    m_stack.clear();
    m_inPlist = false;
    m_plistDone = false;
    m_root = QVariant();
    m_haveRoot = false;
    m_leaf = Tag::Unknown;
    m_text.clear();
}

// What libxml2's SAX2 parser meets, written to the pipe; runs on the pool thread. The parser hands
// over each event as it reads it and builds no nodes, which the streaming reader would create and
// free for every element and text. The walk stays as strict as the reader's: anything libxml2
// reports, even a warning, and anything the reader would meet as a node no property list holds
// (an entity reference, a declaration) ends it as a failure, and the calling thread reads again.
class ParseToPipe {
public:
    ParseToPipe(const XMLReaderFunctions* xml, XMLTokenPipe& pipe) : m_xml(xml), m_pipe(pipe) {}

    bool parse(const QByteArray& data)
    {
        m_unread = QByteArrayView(data);
        m_context = m_xml->createParser(nullptr, nullptr, &ParseToPipe::onRead, nullptr, this, XML_CHAR_ENCODING_NONE);
        if (!m_context)
            return false;
        xmlSAXHandler handler{};
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = &ParseToPipe::onStart;
        handler.endElementNs = &ParseToPipe::onEnd;
        handler.characters = &ParseToPipe::onText;
        handler.ignorableWhitespace = &ParseToPipe::onText;
        handler.cdataBlock = &ParseToPipe::onText;
        handler.reference = &ParseToPipe::onReference;
        handler.entityDecl = &ParseToPipe::onEntityDeclaration;
        handler.unparsedEntityDecl = &ParseToPipe::onUnparsedEntityDeclaration;
        handler.notationDecl = &ParseToPipe::onNotationDeclaration;
        handler.attributeDecl = &ParseToPipe::onAttributeDeclaration;
        handler.elementDecl = &ParseToPipe::onElementDeclaration;
        handler.serror = &ParseToPipe::onError;
        *m_context->sax = handler;
        m_context->userData = this;
        m_xml->useOptions(m_context, kParseOptions);
        const int status = m_xml->parseDocument(m_context);
        const bool wellFormed = m_context->wellFormed != 0;
        if (m_context->myDoc) {
            m_xml->freeDoc(m_context->myDoc);
            m_context->myDoc = nullptr;
        }
        m_xml->freeParser(m_context);
        m_context = nullptr;
        return m_ok && status == 0 && wellFormed && !m_pipe.cancelled();
    }

private:
    // The parser takes the bytes a few kilobytes at a time into a buffer it reuses. libxml2's own
    // parser over memory first copies them all: for a large document a second copy, whose every
    // page faults in the first time a pool thread's heap holds it. (Its parser over bytes left in
    // place is no way out: the version here reads such input twice over.)
    static int onRead(void* self, char* buffer, int length)
    {
        ParseToPipe& p = of(self);
        const int count = int(std::min<qsizetype>(length, p.m_unread.size()));
        std::memcpy(buffer, p.m_unread.data(), size_t(count));
        p.m_unread = p.m_unread.sliced(count);
        return count;
    }

    static ParseToPipe& of(void* self) { return *static_cast<ParseToPipe*>(self); }
    // Whether to go on; stops the parser once the walk has failed or the reader has gone.
    bool going()
    {
        if (m_ok && !m_pipe.cancelled())
            return true;
        fail();
        return false;
    }
    void fail()
    {
        m_ok = false;
        m_xml->stopParser(m_context);
    }

    static void onStart(void* self, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                        const xmlChar**)
    {
        ParseToPipe& p = of(self);
        if (!p.going())
            return;
        // Every element arrives as a start and an end: "<true/>" is read as "<true></true>",
        // which the builder takes the same way.
        const Tag tag = classify(localName);
        p.m_inValue = tag != Tag::Plist && tag != Tag::Dict && tag != Tag::Array;
        p.m_pipe.start(quint8(tag));
    }
    static void onEnd(void* self, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        ParseToPipe& p = of(self);
        if (!p.going())
            return;
        p.m_inValue = false;
        p.m_pipe.end();
    }
    // Text counts only inside a value's element (not a container's): blank text elsewhere (the
    // indentation between elements, most of the text) is what the builder would pass over, so it
    // is not handed over at all.
    static void onText(void* self, const xmlChar* text, int length)
    {
        ParseToPipe& p = of(self);
        if (!p.going() || length <= 0)
            return;
        const char* bytes = reinterpret_cast<const char*>(text);
        if (p.m_inValue || !isBlank(bytes, size_t(length)))
            p.m_pipe.text(bytes, size_t(length));
    }
    static void onReference(void* self, const xmlChar*) { of(self).fail(); }
    static void onEntityDeclaration(void* self, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) { of(self).fail(); }
    static void onUnparsedEntityDeclaration(void* self, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        of(self).fail();
    }
    static void onNotationDeclaration(void* self, const xmlChar*, const xmlChar*, const xmlChar*) { of(self).fail(); }
    static void onAttributeDeclaration(void* self, const xmlChar*, const xmlChar*, int, int, const xmlChar*, xmlEnumerationPtr tree)
    {
        ParseToPipe& p = of(self);
        // The handler owns the enumeration it is given.
        if (tree)
            p.m_xml->freeEnumeration(tree);
        p.fail();
    }
    static void onElementDeclaration(void* self, const xmlChar*, int, xmlElementContentPtr) { of(self).fail(); }
    // Messages are not kept: a failure is read again on the calling thread, which keeps them.
    static void onError(void* self, xmlErrorPtr) { of(self).m_ok = false; }

    const XMLReaderFunctions* m_xml;
    XMLTokenPipe& m_pipe;
    xmlParserCtxtPtr m_context = nullptr;
    QByteArrayView m_unread;
    bool m_ok = true;
    bool m_inValue = false;
};

void parseInto(const XMLReaderFunctions* xml, const QByteArray& data, XMLTokenPipe& pipe)
{
    ParseToPipe parser(xml, pipe);
    pipe.finish(parser.parse(data));
}

Reader::Alongside Reader::readAlongside()
{
    auto pipe = std::make_shared<XMLTokenPipe>();
    std::function<void()> parse = [pipe, xml = m_xml, data = m_data] {
        PoolHandOver::takenOver();
        parseInto(xml, data, *pipe);
    };
    PoolHandOver::handedOver();
    if (!QThreadPool::globalInstance()->tryStart(std::move(parse)))
        return Alongside::NotStarted;
    // On every way out (a failure, an exception from the tap or an allocation) the parse is
    // stopped and waited for: nothing of this read outlives it.
    struct Closing {
        XMLTokenPipe& pipe;
        KMError*& error;
        KMError* const callerError;
        ~Closing()
        {
            pipe.close();
            error = callerError;
        }
    };
    // A failure here is only a reason to read again: what it would report is kept from the caller.
    KMError unreported;
    const Closing closing{*pipe, m_error, std::exchange(m_error, &unreported)};
    if (m_tap && m_tap->whileWaiting)
        pipe->setWorkWhileWaiting(&m_tap->whileWaiting);
    return buildAlongside(*pipe);
}

bool Reader::meetStart(Tag tag, bool empty)
{
    if (!m_inPlist && m_stack.empty() && !m_haveRoot && tag != Tag::Plist && tag != Tag::Dict && tag != Tag::Array)
        return failAt(QStringLiteral("the root element is not <plist>"));
    return startElement(tag, empty);
}

bool Reader::meetEnd()
{
    if (m_leaf != Tag::Unknown)
        return endLeaf();
    if (!m_stack.empty())
        return closeContainer();
    if (m_inPlist)
        m_plistDone = true;
    return true;
}

bool Reader::meetText(const char* text, size_t length)
{
    if (m_leaf != Tag::Unknown) {
        m_text.append(text, length);
        return true;
    }
    return isBlank(text, length) || failAt(QStringLiteral("text outside any value"));
}

Reader::Alongside Reader::buildAlongside(XMLTokenPipe& pipe)
{
    bool ok = true;
    bool sawElement = false;
    for (bool more = true; ok && more;) {
        const XMLTokenPipe::Token token = pipe.next();
        switch (token.kind) {
        case XMLTokenPipe::Kind::Start:
            sawElement = true;
            // An empty element comes as a start and an end, as the parser tells it.
            ok = meetStart(Tag(token.tag), false);
            break;
        case XMLTokenPipe::Kind::End:
            ok = meetEnd();
            break;
        case XMLTokenPipe::Kind::Text:
            // A value's whole text, ended right after: read in place, without gathering a copy.
            if (m_leaf != Tag::Unknown && m_text.empty() && pipe.nextIsEnd()) {
                pipe.next();
                ok = endLeaf(std::string_view(token.text, token.length));
            } else {
                ok = meetText(token.text, token.length);
            }
            break;
        case XMLTokenPipe::Kind::Finished:
            more = false;
            break;
        case XMLTokenPipe::Kind::Failed:
            ok = false;
            break;
        }
    }
    return ok && sawElement && m_haveRoot ? Alongside::Read : Alongside::Failed;
}

QVariant Reader::readHere()
{
    m_reader = m_xml->readerForMemory(m_data.constData(), int(m_data.size()), nullptr, nullptr, kParseOptions);
    if (!m_reader)
        return PropertyListDetail::fail(m_error, QStringLiteral("The XML reader could not start."));
    m_xml->setStructuredErrorHandler(m_reader, &Reader::onError, this);

    // Builds the values as the nodes come, failing with the line and what was wrong.
    bool ok = true;
    bool sawElement = false;
    int status = 0;
    while (ok && (status = m_xml->read(m_reader)) == 1) {
        const int type = m_xml->nodeType(m_reader);
        switch (type) {
        case XML_READER_TYPE_ELEMENT:
            sawElement = true;
            ok = meetStart(classify(m_xml->constLocalName(m_reader)), m_xml->isEmptyElement(m_reader) == 1);
            break;
        case XML_READER_TYPE_END_ELEMENT:
            ok = meetEnd();
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: {
            const char* value = reinterpret_cast<const char*>(m_xml->constValue(m_reader));
            ok = meetText(value, value ? std::strlen(value) : 0);
            break;
        }
        case XML_READER_TYPE_DOCUMENT_TYPE: {
            // A document type with declarations of its own, which the prolog scan missed.
            const xmlNodePtr node = m_xml->currentNode(m_reader);
            if (node && node->children) {
                PropertyListDetail::fail(m_error, kSubsetRefused);
                ok = false;
            }
            break;
        }
        case XML_READER_TYPE_COMMENT:
        case XML_READER_TYPE_PROCESSING_INSTRUCTION:
        case XML_READER_TYPE_XML_DECLARATION:
            break;
        default:
            ok = failAt(QStringLiteral("unexpected XML node (type %1)").arg(type));
            break;
        }
    }
    if (ok && status != 0) {
        ok = false;
        PropertyListDetail::fail(m_error, m_libxmlMessage.isEmpty()
                                              ? QStringLiteral("The XML is not well formed.")
                                              : QStringLiteral("The XML is not well formed (%1).").arg(m_libxmlMessage));
    }
    m_xml->freeTextReader(m_reader);
    m_reader = nullptr;
    if (!ok)
        return {};
    if (!sawElement || !m_haveRoot)
        return PropertyListDetail::fail(m_error, QStringLiteral("The property list holds no value."));
    return std::move(m_root);
}

} // namespace PropertyListXMLReaderDetail

namespace PropertyListDetail {

// The number of start tags in UTF-8 or ASCII text, stopping once it passes limit (it may then
// overshoot, by less than a block): every value of a property list is one element, and '<' cannot
// stand inside attribute values or text, so the count bounds the values from above. Comments,
// processing instructions, CDATA sections and the document type declaration are skipped whole. A
// tree of far more values than can be held is then refused after one pass over the bytes, before
// any of it is built.
static quint64 countStartTags(QByteArrayView text, quint64 limit)
{
    const auto skipPast = [&](qsizetype from, QByteArrayView end) {
        const qsizetype at = text.indexOf(end, from);
        return at < 0 ? text.size() : at + end.size();
    };
    quint64 count = 0;
    qsizetype i = 0;
    while (count <= limit) {
#if defined(__SSE2__)
        // Sixteen bytes at a time, with the byte after each: a '<' counts unless '/' follows it.
        // A block where '?' or '!' follows one is left to the exact steps below, from its first '<'.
        const __m128i open = _mm_set1_epi8('<');
        while (count <= limit && i + 17 <= text.size()) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const unsigned opens = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, open)));
            if (opens == 0) {
                i += 16;
                continue;
            }
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1));
            const unsigned closes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(next, _mm_set1_epi8('/'))));
            const unsigned markup = unsigned(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('?')), _mm_cmpeq_epi8(next, _mm_set1_epi8('!')))));
            if (opens & markup)
                break;
            count += quint64(std::popcount(opens & ~closes));
            i += 16;
        }
        if (count > limit)
            break;
#endif
        const char* next = static_cast<const char*>(std::memchr(text.data() + i, '<', size_t(text.size() - i)));
        if (!next)
            break;
        i = next - text.data() + 1;
        if (i >= text.size())
            break;
        const char c = text[i];
        if (c == '/')
            continue;
        // Nearly every '<' opens an element: it is counted before the comparisons that only
        // markup beginning "<!" needs.
        if (c == '?')
            i = skipPast(i, "?>");
        else if (c != '!')
            ++count;
        else if (text.sliced(i).startsWith("!--"))
            i = skipPast(i + 3, "-->");
        else if (text.sliced(i).startsWith("![CDATA["))
            i = skipPast(i + 8, "]]>");
        else
            i = skipPast(i, ">");
    }
    return count;
}

QVariant readXML(const QByteArray& data, KMError* error, quint64 maxValues, const PropertyList::EntryTap* tap, bool parseHere)
{
    // The root <plist> is the one element that is not a value. Text in a wider encoding (a NUL
    // among its first bytes) is left to the count the parse keeps, which refuses the same trees.
    if (!data.left(kSniffBytes).contains('\0') && maxValues < std::numeric_limits<quint64>::max() &&
        countStartTags(data, maxValues + 1) > maxValues + 1) {
        setError(error, tooManyValuesError(maxValues));
        return {};
    }
    PropertyListXMLReaderDetail::Reader reader(data, error, maxValues, tap);
    return reader.run(parseHere);
}

} // namespace PropertyListDetail
