/*
 * Turns one native stencil into a single folded string that a search can look through.
 * foldedContentsOfStencil reads the file and parses it into a property list. collect then walks
 * that list, sending notes and texts through plainTextOfRTF and fold, and handing user data to
 * appendStrings. Each piece ends with a line break, so two neighbouring texts never join into a
 * false match. No state is kept between calls, and a failed read or parse gives an empty string.
 */
#include "stencils/KMStencilSearchText.h"

#include "document/NativeFileData.h"
#include "document/NativePackage.h"

#include "Foundation/RegularFileRead.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

namespace KMStencilSearchText {

namespace {

// Nesting of the property list walked: documents hold groups of groups, never this deep.
constexpr int kMaxWalkDepth = 64;

const QString kTextKey = QStringLiteral("Text");
const QString kNotesKey = QStringLiteral("Notes");
const QString kUserInfoKey = QStringLiteral("UserInfo");

// Destinations whose contents are not shown text.
bool isHiddenDestination(QStringView word)
{
    // Control words are compared whole and case-sensitively. One listed here hides the rest of its
    // group, groups nested inside it included.
    static const QStringView hidden[] = {u"fonttbl", u"colortbl", u"stylesheet", u"info",     u"pict",
                                         u"header",  u"footer",   u"listtable",  u"expandedcolortbl",
                                         u"listoverridetable", u"generator", u"object", u"themedata"};
    for (QStringView each : hidden)
        if (word == each)
            return true;
    return false;
}

// Takes 0 to 255. Byte 0x93 reads entry 19 of the table, U+201C, a left curly quote; a zero entry
// stands for a byte with no character and becomes a space.
QChar windows1252(int byte)
{
    // The bytes 0x80 to 0x9F differ from Latin-1 in Windows-1252: the ones that matter for words.
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (byte >= 0x80 && byte <= 0x9F)
        return high[byte - 0x80] ? QChar(high[byte - 0x80]) : QChar(u' ');
    return QChar(char16_t(byte)); // the rest is Latin-1
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    // Not a hex digit; callers test for a negative value before combining two digits.
    return -1;
}

// Gathers the keys and string values of user data at every level. Values that are neither strings,
// lists nor maps add nothing, though the key above them is still kept.
void appendStrings(const QVariant& value, QString& out, int depth)
{
    if (depth > kMaxWalkDepth)
        return;
    switch (value.typeId()) {
    case QMetaType::QString:
        out += fold(value.toString());
        out += QLatin1Char('\n');
        break;
    case QMetaType::QVariantList:
        for (const QVariant& each : value.toList())
            appendStrings(each, out, depth + 1);
        break;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out += fold(it.key());
            out += QLatin1Char('\n');
            appendStrings(it.value(), out, depth + 1);
        }
        break;
    }
    default:
        break;
    }
}

// Texts, notes and user data wherever graphics keep them: canvases, groups, tables, lines.
void collect(const QVariant& value, QString& out, int depth)
{
    // Bounds the recursion, so a deeply nested document cannot exhaust the worker's stack;
    // whatever lies deeper is left out of the search.
    if (depth > kMaxWalkDepth)
        return;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& each : value.toList())
            collect(each, out, depth + 1);
        return;
    }
    if (value.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = value.toMap();
    // Both special keys count only when they hold a string. A "Text" key that holds a map falls
    // through to the last branch and is walked like any other container, so strings nested in it
    // are still found.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key() == kNotesKey && it.value().typeId() == QMetaType::QString) {
            out += fold(plainTextOfRTF(it.value().toString()));
            out += QLatin1Char('\n');
        } else if (it.key() == kTextKey && it.value().typeId() == QMetaType::QString) {
            out += fold(plainTextOfRTF(it.value().toString()));
            out += QLatin1Char('\n');
        } else if (it.key() == kUserInfoKey) {
            appendStrings(it.value(), out, depth + 1);
        } else {
            collect(it.value(), out, depth + 1);
        }
    }
}

} // namespace

QString fold(const QString& text)
{
    // Most names and texts are plain ASCII: nothing to decompose.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // For ASCII, lower case and case folding agree, so this short way gives the same result as the
    // long one below.
    if (ascii)
        return text.toLower();
    // Decomposition has to come first: "é" as one character is a letter, and only once split into
    // "e" and U+0301 is there a mark to drop.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            kept.append(c);
    return kept.toCaseFolded();
}

QString plainTextOfRTF(const QString& rtf)
{
    // A plain string is passed through untouched, backslashes and braces included.
    if (!rtf.startsWith(QLatin1String("{\\rtf")))
        return rtf;
    QString out;
    // For each open group: whether its text is hidden.
    QList<bool> hidden{false};
    const qsizetype n = rtf.size();
    qsizetype i = 0;
    int skipAfterUnicode = 0;
    const auto put = [&](QChar c) {
        if (skipAfterUnicode > 0) {
            --skipAfterUnicode;
            return;
        }
        if (!hidden.last())
            out.append(c);
    };
    while (i < n) {
        const QChar c = rtf.at(i);
        if (c == u'{') {
            // A group starts with its parent's visibility, and closing it brings the parent's
            // back.
            hidden.append(hidden.last());
            ++i;
            continue;
        }
        if (c == u'}') {
            // The bottom entry is never removed, so hidden.last() stays valid when the input has
            // more closing than opening braces.
            if (hidden.size() > 1)
                hidden.removeLast();
            ++i;
            continue;
        }
        // Bare line breaks only wrap the RTF source; shown ones come from control words or an
        // escaped newline.
        if (c == u'\r' || c == u'\n') {
            ++i;
            continue;
        }
        if (c != u'\\') {
            put(c);
            ++i;
            continue;
        }
        // A control sequence.
        if (i + 1 >= n)
            break;
        const QChar next = rtf.at(i + 1);
        if (next == u'\'') {
            // "\'e9" gives 14 * 16 + 9 = 233, "é". With a bad or missing digit only the backslash
            // and quote are skipped, and what follows is read as ordinary text.
            const int hi = i + 2 < n ? hexValue(rtf.at(i + 2)) : -1;
            const int lo = i + 3 < n ? hexValue(rtf.at(i + 3)) : -1;
            if (hi >= 0 && lo >= 0)
                put(windows1252(hi * 16 + lo));
            i += hi >= 0 && lo >= 0 ? 4 : 2;
            continue;
        }
        if (next == u'*') {
            hidden.last() = true;
            i += 2;
            continue;
        }
        if (!next.isLetter()) {
            // A control symbol: an escaped character, or a line break for "\" before a newline.
            if (next == u'\\' || next == u'{' || next == u'}')
                put(next);
            else if (next == u'\n' || next == u'\r')
                put(QLatin1Char('\n'));
            else if (next == u'~')
                put(QChar(0x00A0));
            i += 2;
            continue;
        }
        // Only ASCII letters form the word. Before another letter the word is empty and just the
        // backslash is dropped; i still moves on, so the loop ends.
        qsizetype end = i + 1;
        while (end < n && rtf.at(end).isLetter() && rtf.at(end).unicode() < 128)
            ++end;
        const QStringView word = QStringView(rtf).mid(i + 1, end - i - 1);
        qsizetype numberEnd = end;
        if (numberEnd < n && rtf.at(numberEnd) == u'-')
            ++numberEnd;
        // The length cap keeps a long run of digits from being taken as one number.
        while (numberEnd < n && rtf.at(numberEnd).isDigit() && numberEnd - end < 12)
            ++numberEnd;
        const QStringView number = QStringView(rtf).mid(end, numberEnd - end);
        i = numberEnd;
        if (i < n && rtf.at(i) == u' ')
            ++i; // the delimiter belongs to the control word
        if (isHiddenDestination(word)) {
            hidden.last() = true;
        } else if (word == u"par" || word == u"line" || word == u"cell" || word == u"row") {
            put(QLatin1Char('\n'));
        } else if (word == u"tab") {
            put(QLatin1Char('\t'));
        } else if (word == u"u") {
            bool ok = false;
            int code = number.toInt(&ok);
            if (ok) {
                // RTF writes N as a signed 16-bit number: -4064 stands for 65536 - 4064 = 61472.
                if (code < 0)
                    code += 65536;
                if (code > 0 && code < 65536)
                    put(QChar(char16_t(code)));
                skipAfterUnicode = 1;
            }
        }
    }
    return out;
}

QString foldedContentsOfStencil(const QString& path)
{
    const QFileInfo info(path);
    // A package folder keeps its property list in a data file inside it; a flat stencil is that
    // file itself.
    const QString dataPath = info.isDir() ? QDir(path).filePath(NativePackage::kDataFilename) : path;
    const RegularFileRead::Result read = RegularFileRead::read(dataPath, kMaxStencilFileBytes, false);
    if (!read.bytes)
        return {};
    KMError error;
    const std::optional<QVariantMap> dictionary = NativeFileData::dictionaryFromData(*read.bytes, &error, nullptr,
                                                                                     kMaxStencilFileBytes * 4);
    if (!dictionary)
        return {};
    QString out;
    collect(QVariant(*dictionary), out, 0);
    return out;
}

} // namespace KMStencilSearchText
