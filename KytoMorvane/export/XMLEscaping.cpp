#include "export/XMLEscaping.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// What a byte of UTF-8 text is to the escaping.
enum ByteClass : quint8 {
    Plain,
    Ampersand,
    LessThan,
    GreaterThan,
    DoubleQuote,
    Apostrophe,
    Dash,
    // A control character XML 1.0 cannot carry: all below space but tab, line feed and return.
    Control,
    // The first byte of a three-byte sequence that may be a non-character (U+FFFE, U+FFFF) or an
    // encoded surrogate, which XML 1.0 cannot carry either.
    MaybeForbidden,
};

constexpr std::array<quint8, 256> kByteClasses = [] {
    std::array<quint8, 256> classes{};
    for (int byte = 0; byte < 0x20; ++byte)
        classes[size_t(byte)] = (byte == '\t' || byte == '\n' || byte == '\r') ? Plain : Control;
    classes['&'] = Ampersand;
    classes['<'] = LessThan;
    classes['>'] = GreaterThan;
    classes['"'] = DoubleQuote;
    classes['\''] = Apostrophe;
    classes['-'] = Dash;
    classes[0xED] = MaybeForbidden;
    classes[0xEF] = MaybeForbidden;
    return classes;
}();

constexpr quint32 classMask(std::initializer_list<ByteClass> classes)
{
    quint32 mask = 0;
    for (const ByteClass c : classes)
        mask |= quint32(1) << c;
    return mask;
}

// The classes each kind of content writes otherwise than as they stand. In attribute values "<"
// is escaped as well: a parser rejects it there.
constexpr quint32 kAttributeSpecials = classMask({Ampersand, LessThan, DoubleQuote, Apostrophe, Control, MaybeForbidden});
constexpr quint32 kTextSpecials = classMask({Ampersand, LessThan, GreaterThan, Control, MaybeForbidden});
constexpr quint32 kCommentSpecials = kTextSpecials | classMask({Dash});

quint8 classOf(char byte)
{
    return kByteClasses[uchar(byte)];
}

bool isAttributeSpecial(char byte)
{
    return kAttributeSpecials >> classOf(byte) & 1;
}

// How many bytes at i XML 1.0 cannot carry (0 when the character there is allowed).
size_t forbiddenLength(std::string_view text, size_t i)
{
    const quint8 c = classOf(text[i]);
    if (c == Control)
        return 1;
    if (c != MaybeForbidden || i + 2 >= text.size())
        return 0;
    const auto second = uchar(text[i + 1]), third = uchar(text[i + 2]);
    if (uchar(text[i]) == 0xED)
        return second >= 0xA0 ? 3 : 0;
    return second == 0xBF && (third == 0xBE || third == 0xBF) ? 3 : 0;
}

// The entity of one character of the escaped classes.
const char* simpleXMLEscape(quint8 kind)
{
    switch (kind) {
    case Ampersand: return "&amp;";
    case LessThan: return "&lt;";
    case GreaterThan: return "&gt;";
    default: return "&quot;";
    }
}

// Copies text to out, writing each byte of a special class through write(out, class, index);
// write returns how many bytes it used up.
template <typename Write>
void copyEscaping(std::string& out, std::string_view text, quint32 specials, Write&& write)
{
    size_t run = 0;
    for (size_t i = 0; i < text.size();) {
        if (!(specials >> classOf(text[i]) & 1)) {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        i += write(out, classOf(text[i]), i);
        run = i;
    }
    out.append(text.data() + run, text.size() - run);
}

} // namespace

namespace XMLEscaping {

bool attributeValueNeedsEscaping(std::string_view value)
{
    return std::any_of(value.begin(), value.end(), isAttributeSpecial);
}

void appendAttributeValue(std::string& out, std::string_view value)
{
    // A value holding both kinds of quote has its double quotes written as entities; one holding
    // only double quotes is enclosed in apostrophes.
    if (!attributeValueNeedsEscaping(value)) {
        out += '"';
        out.append(value);
        out += '"';
        return;
    }
    const bool doubleQuotes = value.find('"') != std::string_view::npos;
    const bool quotesAsEntities = doubleQuotes && value.find('\'') != std::string_view::npos;
    const char quote = doubleQuotes && !quotesAsEntities ? '\'' : '"';
    out += quote;
    copyEscaping(out, value, kAttributeSpecials, [&](std::string& to, quint8 kind, size_t i) -> size_t {
        switch (kind) {
        case Ampersand:
        case LessThan: to += simpleXMLEscape(kind); return 1;
        case DoubleQuote: to += quotesAsEntities ? simpleXMLEscape(kind) : "\""; return 1;
        case Apostrophe: to += '\''; return 1;
        default: {
            const size_t forbidden = forbiddenLength(value, i);
            if (!forbidden)
                to += value[i];
            return std::max<size_t>(forbidden, 1);
        }
        }
    });
    out += quote;
}

void appendAttribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out.append(name);
    out += '=';
    appendAttributeValue(out, value);
}

bool appendASCIIText(std::string& out, QStringView text)
{
    constexpr size_t kPiece = 128;         // bytes
    constexpr size_t kLongestEntity = 5;   // "&amp;"
    const size_t start = out.size();
    char piece[kPiece];
    size_t length = 0;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit >= 0x80) {
            out.resize(start);
            return false;
        }
        const quint8 kind = classOf(char(unit));
        if (!(kTextSpecials >> kind & 1)) {
            piece[length++] = char(unit);
        } else if (kind != Control) {
            const char* entity = simpleXMLEscape(kind);
            while (*entity)
                piece[length++] = *entity++;
        }
        if (length > kPiece - kLongestEntity) {
            out.append(piece, length);
            length = 0;
        }
    }
    out.append(piece, length);
    return true;
}

void appendText(std::string& out, std::string_view text, bool asComment)
{
    copyEscaping(out, text, asComment ? kCommentSpecials : kTextSpecials, [&](std::string& to, quint8 kind, size_t i) -> size_t {
        switch (kind) {
        case Ampersand:
        case LessThan:
        case GreaterThan: to += simpleXMLEscape(kind); return 1;
        case Dash: {
            // A comment may hold neither "--" nor end in "-" (the characters left out count for
            // nothing).
            size_t next = i + 1;
            while (next < text.size() && forbiddenLength(text, next))
                next += forbiddenLength(text, next);
            to += next == text.size() || text[next] == '-' ? "- " : "-";
            return 1;
        }
        default: {
            const size_t forbidden = forbiddenLength(text, i);
            if (!forbidden)
                to += text[i];
            return std::max<size_t>(forbidden, 1);
        }
        }
    });
}

} // namespace XMLEscaping
