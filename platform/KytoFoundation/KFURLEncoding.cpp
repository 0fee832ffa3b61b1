/*
 * Percent-encodes text byte by byte after converting it to UTF-8, so one non-ASCII character
 * yields several escapes. encodeURI treats its input as a whole address and keeps escapes already
 * in it; encodeURLString treats its input as raw text for one piece and escapes each "%" again, so
 * it must run only once on a value.
 */
#include "KytoFoundation/KFURLEncoding.h"

#include <QByteArray>
#include <cstring>

namespace KFURLEncodingDetail {

bool isUnreserved(char c)
{
    // strchr also matches the terminating zero of its list, so a zero byte has to be excluded
    // first.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
           || (c != '\0' && std::strchr("-._~", c));
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void escape(QByteArray& out, uchar c)
{
    static const char kDigits[] = "0123456789ABCDEF";
    out += '%';
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
}

QString encodeURI(const QString& text, bool allowFragment)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    bool fragmentSeen = false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        const uchar u = uchar(c);
        // "%41" passes unchanged, but the "%" in "100%" has no two hex digits after it and becomes
        // "%25".
        if (c == '%' && i + 2 < utf8.size() && isHex(utf8.at(i + 1)) && isHex(utf8.at(i + 2))) {
            out += c; // already escaped
        } else if (c == '#' && allowFragment && !fragmentSeen) {
            // Only the first "#" starts a fragment: "a#b#c" becomes "a#b%23c".
            fragmentSeen = true;
            out += c;
        } else if (u > 0x20 && u < 0x7F && !std::strchr("<>\"{}|\\^`#%", c)) {
            out += c;
        } else {
            escape(out, u);
        }
    }
    return QString::fromLatin1(out);
}

} // namespace KFURLEncodingDetail

QString fullyEncodeAsIURI(const QString& text)
{
    return KFURLEncodingDetail::encodeURI(text, false);
}

QString fullyEncodeAsIURIReference(const QString& text)
{
    return KFURLEncodingDetail::encodeURI(text, true);
}

QString encodeURLString(const QString& text, bool asQuery, bool leaveSlashes, bool leaveColons)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    for (const char c : utf8) {
        // "a b&c" becomes "a+b%26c" as a query value and "a%20b&c" otherwise.
        const bool kept = KFURLEncodingDetail::isUnreserved(c)
                          || (c == '/' && leaveSlashes) || (c == ':' && leaveColons)
                          || (std::strchr("!$&'()*+,;=@", c) && c != '\0'
                              && !(asQuery && std::strchr("&=+", c)));
        if (kept)
            out += c;
        else if (c == ' ' && asQuery)
            out += '+';
        else
            KFURLEncodingDetail::escape(out, uchar(c));
    }
    return QString::fromLatin1(out);
}
