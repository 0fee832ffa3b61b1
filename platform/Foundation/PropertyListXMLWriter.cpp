// The XML form as the platform writes it: declaration, DOCTYPE, <plist version="1.0">, one tab per
// level, dictionary keys sorted, empty containers as <dict/> and <array/>.
#include "Foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace PropertyListXMLWriterDetail {

constexpr char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr char kFooter[] = "</plist>\n";

// Base64 wrapping: lines sit at the <data> element's own indentation and hold at most
// 76 characters less 8 per tab of that indentation (never fewer than 16), a whole number of
// 4-character groups each; this is the wrapping the common writers of this form use.
constexpr int kBase64LineLength = 76;      // characters, at indentation 0
constexpr int kBase64MinLineLength = 16;   // characters
constexpr int kTabWidth = 8;               // columns a tab counts for in the line length

// The text grows by many short pieces; appending through QByteArray costs more per call than the
// copying itself, so the writer fills its own geometrically grown buffer.
class OutputBuffer {
public:
    char* grow(qsizetype n)
    {
        if (m_used + n > m_bytes.size())
            m_bytes.resize(std::max<qsizetype>(m_used + n, m_bytes.size() * 2 + kInitialBytes));
        char* at = m_bytes.data() + m_used;
        m_used += n;
        return at;
    }
    void append(const char* text, qsizetype n) { std::memcpy(grow(n), text, size_t(n)); }
    void append(const char* text) { append(text, qsizetype(std::strlen(text))); }
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    void append(char c) { *grow(1) = c; }
    qsizetype size() const { return m_used; }
    QByteArray take()
    {
        m_bytes.truncate(m_used);
        return std::move(m_bytes);
    }

private:
    static constexpr qsizetype kInitialBytes = 4096;
    QByteArray m_bytes;
    qsizetype m_used = 0;
};

// An unpaired surrogate has no UTF-8 form (the conversion would put '?' in its place): it becomes
// U+FFFD, like the other characters XML cannot carry.
QString withoutUnpairedSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

// U+FFFD stands in for characters XML 1.0 cannot carry at all (controls other than tab, line
// feed and carriage return, and the non-characters U+FFFE and U+FFFF); a carriage return is written as a reference so it survives the
// line-end normalisation of every XML reader.
void appendEscaped(OutputBuffer& out, const QString& text)
{
    // Most keys and values are plain ASCII with nothing to escape: copy them across directly,
    // without an intermediate UTF-8 array.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData()); // utf16() would copy literals
    const qsizetype length = text.size();
    bool plain = true;
    for (qsizetype i = 0; i < length && plain; ++i) {
        const char16_t c = units[i];
        plain = c < 0x80 && c != u'&' && c != u'<' && c != u'>' && (c >= 0x20 || c == u'\t' || c == u'\n');
    }
    if (plain) {
        char* d = out.grow(length);
        for (qsizetype i = 0; i < length; ++i)
            d[i] = char(units[i]);
        return;
    }
    const QByteArray utf8 = withoutUnpairedSurrogates(text).toUtf8();
    const char* p = utf8.constData();
    const qsizetype n = utf8.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        const char* replacement = nullptr;
        switch (c) {
        case '&': replacement = "&amp;"; break;
        case '<': replacement = "&lt;"; break;
        case '>': replacement = "&gt;"; break;
        case '\r': replacement = "&#13;"; break;
        case '\t':
        case '\n': break;
        default:
            if (c < 0x20)
                replacement = "\xEF\xBF\xBD";
            break;
        }
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        const bool nonCharacter = c == 0xEF && i + 2 < n && static_cast<unsigned char>(p[i + 1]) == 0xBF &&
                                  (static_cast<unsigned char>(p[i + 2]) & 0xFE) == 0xBE;
        if (nonCharacter)
            replacement = "\xEF\xBF\xBD";
        if (replacement) {
            out.append(p + run, i - run);
            out.append(replacement);
            i += nonCharacter ? 2 : 0;
            run = i + 1;
        }
    }
    out.append(p + run, n - run);
}

// The shortest text that reads back to the same double; the platform's spellings for the
// non-finite values.
void appendReal(OutputBuffer& out, double value)
{
    if (std::isnan(value)) {
        out.append("nan");
        return;
    }
    if (std::isinf(value)) {
        out.append(value > 0 ? "+infinity" : "-infinity");
        return;
    }
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end - buffer);
}

template <typename Int>
void appendInteger(OutputBuffer& out, Int value)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end - buffer);
}

class Writer {
public:
    Writer(KMError* error, const PropertyList::WriteLimits& limits) : m_error(error), m_limits(limits) {}
    bool write(const QVariant& value, int level);
    OutputBuffer out;

private:
    // From a run of tabs: QByteArray::append(count, char) goes through insert(), which copies
    // the whole buffer each time in Qt 6.4. A constant array, not a static QByteArray: writers run
    // from destructors at exit (unsaved preferences), after such an object would be gone.
    void indent(int level)
    {
        static constexpr auto tabs = [] {
            std::array<char, kTabRun> run{};
            run.fill('\t');
            return run;
        }();
        for (; level > kTabRun; level -= kTabRun)
            out.append(tabs.data(), kTabRun);
        out.append(tabs.data(), level);
    }
    static constexpr int kTabRun = 64;
    // What one value can add to the text beyond its own characters: tags and indentation.
    static constexpr qsizetype kMarkupBytes = 64;
    // The longest spelling of one UTF-16 unit ("&amp;").
    static constexpr qsizetype kMaxEscapedBytesPerUnit = 5;
    static qsizetype dataTextBytes(qsizetype size, int level)
    {
        const qsizetype encoded = (size + 2) / 3 * 4;
        const qsizetype lines = encoded / base64LineLength(level) + 1;
        return encoded + lines * (level + 1);
    }
    static int base64LineLength(int level)
    {
        return std::max(kBase64MinLineLength, kBase64LineLength - kTabWidth * level) / 4 * 4;
    }
    bool unsupported(const QVariant& value);
    bool tooLarge(const QString& reason);
    // Counts one more value about to be written, which adds at most `bytes` to the text.
    bool visit(qsizetype bytes);
    void writeData(const QByteArray& data, int level);
    bool writeDict(const QVariantMap& dict, int level);

    KMError* m_error;
    PropertyList::WriteLimits m_limits;
    quint64 m_visited = 0;
};

bool Writer::tooLarge(const QString& reason)
{
    return setError(m_error, KMError(PropertyList::PropertyListErrorDomain, PropertyList::TooLargeError,
                                     QCoreApplication::translate("PropertyList",
                                                                 "The data is too large to be written as a property list."),
                                     reason));
}

bool Writer::visit(qsizetype bytes)
{
    if (++m_visited > m_limits.maxValues)
        return tooLarge(QStringLiteral("The tree holds more than %1 values, counting a shared value at each place.")
                            .arg(m_limits.maxValues));
    if (bytes > m_limits.maxBytes - out.size())
        return tooLarge(QStringLiteral("The text would pass %1 bytes.").arg(m_limits.maxBytes));
    return true;
}

bool Writer::unsupported(const QVariant& value)
{
    return setError(m_error,
                    KMError(PropertyList::PropertyListErrorDomain, PropertyList::UnsupportedValueError,
                            QCoreApplication::translate("PropertyList",
                                                        "The data couldn't be written as a property list."),
                            value.isValid() ? QStringLiteral("A value of type %1 has no property-list form.")
                                                  .arg(QString::fromLatin1(value.typeName()))
                                            : QStringLiteral("A property list cannot hold a null value.")));
}

void Writer::writeData(const QByteArray& data, int level)
{
    indent(level);
    out.append("<data>\n");
    const int lineLength = base64LineLength(level);
    const QByteArray encoded = data.toBase64();
    for (qsizetype pos = 0; pos < encoded.size(); pos += lineLength) {
        indent(level);
        out.append(encoded.constData() + pos, std::min<qsizetype>(lineLength, encoded.size() - pos));
        out.append('\n');
    }
    indent(level);
    out.append("</data>\n");
}

bool Writer::writeDict(const QVariantMap& dict, int level)
{
    indent(level);
    if (dict.isEmpty()) {
        out.append("<dict/>\n");
        return true;
    }
    out.append("<dict>\n");
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
        if (!visit(kMarkupBytes + level + kMaxEscapedBytesPerUnit * it.key().size()))
            return false;
        indent(level + 1);
        out.append("<key>");
        appendEscaped(out, it.key());
        out.append("</key>\n");
        if (!write(it.value(), level + 1))
            return false;
    }
    indent(level);
    out.append("</dict>\n");
    return true;
}

bool Writer::write(const QVariant& value, int level)
{
    qsizetype bytes = kMarkupBytes + level;
    if (value.typeId() == QMetaType::QString)
        bytes += kMaxEscapedBytesPerUnit * static_cast<const QString*>(value.constData())->size();
    else if (value.typeId() == QMetaType::QByteArray)
        bytes += dataTextBytes(static_cast<const QByteArray*>(value.constData())->size(), level);
    if (!visit(bytes))
        return false;
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return writeDict(*static_cast<const QVariantMap*>(value.constData()), level);
    case QMetaType::QVariantHash: {
        const QVariantHash& hash = *static_cast<const QVariantHash*>(value.constData());
        QVariantMap sorted;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            sorted.insert(it.key(), it.value());
        return writeDict(sorted, level);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        indent(level);
        if (list.isEmpty()) {
            out.append("<array/>\n");
            return true;
        }
        out.append("<array>\n");
        for (const QVariant& item : list) {
            if (!write(item, level + 1))
                return false;
        }
        indent(level);
        out.append("</array>\n");
        return true;
    }
    case QMetaType::QString:
        indent(level);
        out.append("<string>");
        appendEscaped(out, *static_cast<const QString*>(value.constData()));
        out.append("</string>\n");
        return true;
    case QMetaType::Bool:
        indent(level);
        out.append(value.toBool() ? "<true/>\n" : "<false/>\n");
        return true;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        indent(level);
        out.append("<integer>");
        appendInteger(out, value.toLongLong());
        out.append("</integer>\n");
        return true;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        indent(level);
        out.append("<integer>");
        appendInteger(out, value.toULongLong());
        out.append("</integer>\n");
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        indent(level);
        out.append("<real>");
        appendReal(out, value.typeId() == QMetaType::Float ? double(value.toFloat()) : value.toDouble());
        out.append("</real>\n");
        return true;
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return unsupported(value);
        indent(level);
        out.append("<date>");
        out.append(PropertyList::xmlDateString(date).toLatin1());
        out.append("</date>\n");
        return true;
    }
    case QMetaType::QByteArray:
        writeData(*static_cast<const QByteArray*>(value.constData()), level);
        return true;
    default:
        return unsupported(value);
    }
}

} // namespace PropertyListXMLWriterDetail

namespace PropertyList {

QByteArray writeXML(const QVariant& plist, KMError* error, const WriteLimits& limits)
{
    PropertyListXMLWriterDetail::Writer writer(error, limits);
    writer.out.append(PropertyListXMLWriterDetail::kHeader);
    if (!writer.write(plist, 0))
        return {};
    writer.out.append(PropertyListXMLWriterDetail::kFooter);
    return writer.out.take();
}

} // namespace PropertyList
