#include "AppKit/RTFReader.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/FontManager.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttributeNames.h"

#include <QList>
#include <QStringDecoder>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

const QString RTFErrorDomain = QStringLiteral("com.morvane.RTF");

namespace RTFReaderDetail {

constexpr qreal kTwipsPerPoint = 20.0;
constexpr qreal kHalfPointsPerPoint = 2.0;
constexpr int kDefaultHalfPoints = 24;           // RTF's default size, 12 points
constexpr int kMaximumHalfPoints = 32768;        // the font layer clamps sizes beyond this anyway
constexpr int kDefaultCodePage = 1252;
constexpr qreal kLineMultipleUnit = 240.0;       // \sl with \slmult1: 240 is single spacing
constexpr qreal kExpandedColorUnit = 100000.0;   // full scale of \c in the expanded colour table
constexpr int kMaximumControlWordLength = 32;    // letters; longer words are unknown
constexpr int kMaximumFallbackSkip = 16;         // characters a \uc may ask to skip
constexpr int kMaximumTabStops = 1024;           // per paragraph; later \tx are ignored
constexpr int kUsualTabStops = 12;               // the row of stops text editors write by default
constexpr int kMaximumTwips = 20 * 1'000'000;    // lengths beyond a million points are clamped
constexpr int kMaximumHalfPointLength = 2 * 1'000'000; // the same million points, in half points
constexpr int kStrokeWidthUnit = 20;             // \strokewidth: twentieths of a percent
constexpr qreal kSkewUnit = 1000.0;              // \obliqueness and \expansion: thousandths
const QString kFallbackFontName = QStringLiteral("Helvetica");
const quint64 kDefaultShadowColor = Shadow().shadowColor().rgba64();

enum class Destination : quint8 {
    Text,
    FontTable,
    ColorTable,
    ExpandedColorTable,
    FieldInstruction,
};

// Character formatting, as RTF states it; turned into attributes once per distinct state.
struct CharState {
    int font = -1; // font table number; -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    int foreground = 0; // colour table index; 0 (the automatic colour): no colour attribute
    int background = 0;
    int underline = NSUnderlineStyleNone;
    int underlineColor = 0;
    int strikethrough = NSUnderlineStyleNone;
    int strikethroughColor = 0;
    int superscript = 0;
    int baselineHalfPoints = 0;
    int kernTwips = 0;
    int strokeWidth = 0;   // twentieths of a percent of the font size; 0: none
    int strokeColor = 0;
    int obliqueness = 0;   // thousandths
    int expansion = 0;     // thousandths of the log scale
    bool shadow = false;
    int shadowX = 0;       // twips, y up
    int shadowY = 0;
    int shadowBlur = 0;
    quint64 shadowColor = kDefaultShadowColor; // QRgba64's value
    int link = -1; // index into the links of field instructions; -1: none
    friend auto operator<=>(const CharState&, const CharState&) = default;
};

// Paragraph formatting, lengths in twips.
struct ParaState {
    NSTextAlignment alignment = NSNaturalTextAlignment;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0; // relative to the left indent
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineRule = 0;          // \sl: > 0 at least, < 0 exactly, or a multiple with \slmult1
    bool lineMultiple = false; // \slmult1
    int leading = 0;           // \slleading
    int minimumHeight = -1;    // \slminimum; -1: not given
    int maximumHeight = -1;    // \slmaximum
    int defaultTab = -1;       // \pardeftab; -1: the document's \deftab
    QList<TextTab> tabs;
    NSTextTabType nextTabType = NSLeftTabStopType;
    NSWritingDirection direction = NSWritingDirectionNatural;
    friend bool operator==(const ParaState&, const ParaState&) = default;
};

struct Group {
    CharState chars;
    ParaState para;
    Destination destination = Destination::Text;
    int fallbackSkip = 1; // \uc: characters that stand in for each \u
};

enum class Word : quint8 {
    Ansi, Mac, Pc, Pca, AnsiCodePage, DefaultFont, DefaultTab, FallbackCount, Unicode, Binary,
    FontTable, ColorTable, ExpandedColorTable, FieldInstruction, FieldResult, SkippedDestination,
    Font, FontCharset, Red, Green, Blue, ColorSpaceGray, ColorSpaceRGB, ColorComponent,
    Plain, FontSize, Bold, Italic, Foreground, Background,
    Underline, UnderlineNone, UnderlineDotted, UnderlineDash, UnderlineDashDot,
    UnderlineDashDotDot, UnderlineDouble, UnderlineThick, UnderlineThickDotted,
    UnderlineThickDash, UnderlineThickDashDot, UnderlineThickDashDotDot, UnderlineWord,
    UnderlineColor, Strike, StrikeDouble, StrikeColor, Super, Sub, NoSuperSub, Up, Down,
    Expand, ExpandTwips, StrokeWidth, StrokeColor, Obliqueness, Expansion, ShadowOn, ShadowX,
    ShadowY, ShadowBlur, ShadowRed, ShadowGreen, ShadowBlue, ShadowAlpha,
    Pard, Par, Line, Tab, Cell, Row,
    AlignLeft, AlignRight, AlignCenter, AlignJustified, AlignNatural,
    LeftIndent, RightIndent, FirstIndent, SpaceLine, SpaceLineMultiple, SpaceLeading,
    SpaceMinimum, SpaceMaximum, SpaceAfter, SpaceBefore, TabPosition, TabRight, TabCenter,
    TabDecimal, ParagraphDefaultTab, RightToLeft, LeftToRight, DirectionNatural,
    Character, // a word that stands for one character (\emdash, \bullet…)
};

struct WordEntry {
    Word word;
    char16_t character = 0;
};

const std::unordered_map<std::string_view, WordEntry>& wordTable()
{
    static const std::unordered_map<std::string_view, WordEntry> table = [] {
        std::unordered_map<std::string_view, WordEntry> t = {
            {"ansi", {Word::Ansi}}, {"mac", {Word::Mac}}, {"pc", {Word::Pc}},
            {"pca", {Word::Pca}}, {"ansicpg", {Word::AnsiCodePage}},
            {"deff", {Word::DefaultFont}}, {"deftab", {Word::DefaultTab}},
            {"uc", {Word::FallbackCount}}, {"u", {Word::Unicode}}, {"bin", {Word::Binary}},
            {"fonttbl", {Word::FontTable}}, {"colortbl", {Word::ColorTable}},
            {"expandedcolortbl", {Word::ExpandedColorTable}},
            {"fldinst", {Word::FieldInstruction}}, {"fldrslt", {Word::FieldResult}},
            {"f", {Word::Font}}, {"fcharset", {Word::FontCharset}},
            {"red", {Word::Red}}, {"green", {Word::Green}}, {"blue", {Word::Blue}},
            {"csgray", {Word::ColorSpaceGray}}, {"csgenericrgb", {Word::ColorSpaceRGB}},
            {"cssrgb", {Word::ColorSpaceRGB}}, {"c", {Word::ColorComponent}},
            {"plain", {Word::Plain}}, {"fs", {Word::FontSize}}, {"b", {Word::Bold}},
            {"i", {Word::Italic}}, {"cf", {Word::Foreground}}, {"cb", {Word::Background}},
            {"highlight", {Word::Background}}, {"chcbpat", {Word::Background}},
            {"ul", {Word::Underline}}, {"ulnone", {Word::UnderlineNone}},
            {"uld", {Word::UnderlineDotted}}, {"uldash", {Word::UnderlineDash}},
            {"uldashd", {Word::UnderlineDashDot}}, {"uldashdd", {Word::UnderlineDashDotDot}},
            {"uldb", {Word::UnderlineDouble}}, {"ulth", {Word::UnderlineThick}},
            {"ulthd", {Word::UnderlineThickDotted}}, {"ulthdash", {Word::UnderlineThickDash}},
            {"ulthdashd", {Word::UnderlineThickDashDot}},
            {"ulthdashdd", {Word::UnderlineThickDashDotDot}}, {"ulw", {Word::UnderlineWord}},
            {"ulc", {Word::UnderlineColor}}, {"strike", {Word::Strike}},
            {"striked", {Word::StrikeDouble}}, {"strikec", {Word::StrikeColor}},
            {"super", {Word::Super}}, {"sub", {Word::Sub}}, {"nosupersub", {Word::NoSuperSub}},
            {"up", {Word::Up}}, {"dn", {Word::Down}}, {"expnd", {Word::Expand}},
            {"expndtw", {Word::ExpandTwips}}, {"strokewidth", {Word::StrokeWidth}},
            {"strokec", {Word::StrokeColor}}, {"obliqueness", {Word::Obliqueness}},
            {"expansion", {Word::Expansion}}, {"shad", {Word::ShadowOn}},
            {"shadx", {Word::ShadowX}}, {"shady", {Word::ShadowY}}, {"shadr", {Word::ShadowBlur}},
            {"shadcr", {Word::ShadowRed}}, {"shadcg", {Word::ShadowGreen}},
            {"shadcb", {Word::ShadowBlue}}, {"shadca", {Word::ShadowAlpha}},
            {"pard", {Word::Pard}}, {"par", {Word::Par}}, {"sect", {Word::Par}},
            {"page", {Word::Par}}, {"line", {Word::Line}}, {"tab", {Word::Tab}},
            {"cell", {Word::Cell}}, {"nestcell", {Word::Cell}}, {"row", {Word::Row}},
            {"nestrow", {Word::Row}},
            {"ql", {Word::AlignLeft}}, {"qr", {Word::AlignRight}}, {"qc", {Word::AlignCenter}},
            {"qj", {Word::AlignJustified}}, {"qnatural", {Word::AlignNatural}},
            {"li", {Word::LeftIndent}}, {"ri", {Word::RightIndent}}, {"fi", {Word::FirstIndent}},
            {"sl", {Word::SpaceLine}}, {"slmult", {Word::SpaceLineMultiple}},
            {"slleading", {Word::SpaceLeading}}, {"slminimum", {Word::SpaceMinimum}},
            {"slmaximum", {Word::SpaceMaximum}}, {"sa", {Word::SpaceAfter}},
            {"sb", {Word::SpaceBefore}}, {"tx", {Word::TabPosition}}, {"tqr", {Word::TabRight}},
            {"tqc", {Word::TabCenter}}, {"tqdec", {Word::TabDecimal}},
            {"pardeftab", {Word::ParagraphDefaultTab}}, {"rtlpar", {Word::RightToLeft}},
            {"ltrpar", {Word::LeftToRight}}, {"pardirnatural", {Word::DirectionNatural}},
            {"emdash", {Word::Character, 0x2014}}, {"endash", {Word::Character, 0x2013}},
            {"emspace", {Word::Character, 0x2003}}, {"enspace", {Word::Character, 0x2002}},
            {"qmspace", {Word::Character, 0x2005}}, {"bullet", {Word::Character, 0x2022}},
            {"lquote", {Word::Character, 0x2018}}, {"rquote", {Word::Character, 0x2019}},
            {"ldblquote", {Word::Character, 0x201C}}, {"rdblquote", {Word::Character, 0x201D}},
            {"zwj", {Word::Character, 0x200D}}, {"zwnj", {Word::Character, 0x200C}},
            {"ltrmark", {Word::Character, 0x200E}}, {"rtlmark", {Word::Character, 0x200F}},
        };
        // Destinations whose contents are not text of the document.
        for (const char* skipped :
             {"info", "stylesheet", "pict", "object", "header", "headerl", "headerr", "headerf",
              "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "xe", "tc",
              "txe", "rxe", "listtable", "listoverridetable", "revtbl", "rsidtbl", "filetbl",
              "generator", "themedata", "colorschememapping", "latentstyles", "datastore",
              "xmlnstbl", "pn", "nonshppict", "shp", "private", "template", "comment"})
            t.emplace(skipped, WordEntry{Word::SkippedDestination});
        return t;
    }();
    return table;
}

int clampInt(qint64 value, int low, int high)
{
    return int(std::clamp<qint64>(value, low, high));
}

// Windows code pages above 0x7F: 0x80..0x9F differ from Latin-1; the rest is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// The code page of a font's \fcharset; 0 for the document's own code page.
int codePageForCharset(int charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
    }
}

QByteArray decoderName(int codePage)
{
    switch (codePage) {
    case 10000: return "macintosh";
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 65001: return "UTF-8";
    default: return "windows-" + QByteArray::number(codePage);
    }
}

// The text of the first quoted string (or else the first word) after HYPERLINK.
QUrl hyperlinkTarget(const QString& instruction)
{
    const QString text = instruction.trimmed();
    static const QString kKeyword = QStringLiteral("HYPERLINK");
    if (!text.startsWith(kKeyword, Qt::CaseInsensitive))
        return {};
    QString rest = text.mid(kKeyword.size()).trimmed();
    QString target;
    if (rest.startsWith(QLatin1Char('"'))) {
        const qsizetype close = rest.indexOf(QLatin1Char('"'), 1);
        target = rest.mid(1, close < 0 ? -1 : close - 1);
    } else {
        target = rest.section(QLatin1Char(' '), 0, 0);
    }
    const QUrl url(target.trimmed());
    return url.isValid() && !url.isEmpty() ? url : QUrl();
}

class Parser {
public:
    Parser(const char* begin, const char* end) : m_p(begin), m_end(end) {}
    AttributedString parse();
    // Reads all the data without making the string.
    void consume();
    // Reads up to stop, which must fall where one token ends and the next begins; parse() then
    // goes on from there.
    void consumeTo(const char* stop);
    // Whether printable ASCII that came next would be text of the document, in the document's
    // own group, with no \\u fallback to skip, and in a code page where such bytes are themselves.
    bool readsPlainTextNext() const;

private:
    Group& current() { return m_groups.back(); }
    void openGroup();
    void closeGroup();
    void skipRestOfGroup();
    void controlSequence();
    void controlWord(std::string_view name, bool hasParameter, qint64 parameter);
    void destinationWord(const WordEntry& entry);
    void plainText();
    void addBytes(const char* begin, const char* end);
    void addCharacter(char16_t c);
    void flushText();
    void beginText();
    void paragraphBreak();
    void endFontName();
    void endColor();
    void endExpandedColor();
    void skipBinary(qint64 count);
    int codePageForState(const CharState& state) const;
    void decodeInto(QString& out, const QByteArray& bytes, int codePage);
    quint32 paragraphStyle(const ParaState& para);
    quint32 internState(const CharState& state);
    const TextAttributes& attributesFor(quint32 state);
    const TextAttributes& runAttributes(quint32 state, quint32 style);
    Font fontFor(const CharState& state);
    QVariant colorAt(int index) const;
    AttributedString result();

    const char* m_p;
    const char* m_end;
    std::vector<Group> m_groups;
    bool m_done = false;
    bool m_ignorableDestination = false; // a \* came before the next word
    int m_fallbackToSkip = 0;            // characters of a \u's fallback still to skip

    // Document settings.
    int m_defaultFont = 0;
    int m_codePage = kDefaultCodePage;
    int m_defaultTabTwips = -1;

    // Tables.
    struct FontEntry {
        QString name;
        int charset = 0;
        bool complete = false;
    };
    std::map<int, FontEntry> m_fonts;
    int m_fontEntry = -1;
    std::vector<std::optional<Color>> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorGiven = false;
    int m_expandedIndex = 0;
    Word m_expandedSpace = Word::Plain; // Plain: none given yet
    QList<qreal> m_expandedComponents;
    std::vector<QUrl> m_links;
    QString m_fieldInstruction;

    // Output: the characters, then runs of character states and the ends of paragraphs. A text
    // may hold a run for every character, so runs and paragraphs hold indexes into tables of the
    // distinct states and styles, and runs with the same state and style share one dictionary.
    QString m_text;
    QByteArray m_pendingBytes; // text bytes not yet decoded, all in the current state
    struct CharRun {
        qsizetype start;
        quint32 state; // into m_states
    };
    std::vector<CharRun> m_charRuns;
    std::vector<CharState> m_states;
    std::map<CharState, quint32> m_stateIndexes;
    std::vector<std::optional<TextAttributes>> m_stateAttributes; // by state, made when first used
    std::vector<std::pair<qsizetype, quint32>> m_paragraphEnds;   // end, index into m_styles
    qsizetype m_cellEnd = -1; // where the text stood after the last \cell
    ParaState m_finalParagraph; // the formatting in force when the document's group closed
    struct Style {
        ParaState para;
        ParagraphStyle style;
    };
    std::vector<Style> m_styles;
    std::map<std::pair<quint32, quint32>, TextAttributes> m_runAttributes; // by state and style
    std::map<std::tuple<int, int, bool, bool>, Font> m_fontCache;
    std::unordered_map<int, std::unique_ptr<QStringDecoder>> m_decoders;
};

AttributedString Parser::parse()
{
    consume();
    return result();
}

void Parser::consume()
{
    consumeTo(m_end);
}

void Parser::consumeTo(const char* stop)
{
    // The caller checked that the data begins with "{\rtf".
    while (m_p < stop && !m_done) {
        switch (*m_p) {
        case '{': ++m_p; openGroup(); break;
        case '}': ++m_p; closeGroup(); break;
        case '\\': ++m_p; controlSequence(); break;
        case '\r':
        case '\n': ++m_p; break;
        default: plainText(); break;
        }
    }
}

bool Parser::readsPlainTextNext() const
{
    if (m_done || m_groups.size() != 1 || m_fallbackToSkip != 0 || m_ignorableDestination
        || m_groups.back().destination != Destination::Text || !m_text.isEmpty() || !m_pendingBytes.isEmpty())
        return false;
    switch (codePageForState(m_groups.back().chars)) {
    case 437: case 850: case 874: case 932: case 936: case 949: case 950: case 1250: case 1251:
    case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258: case 10000:
    case 65001:
        return true;
    default:
        return false;
    }
}

void Parser::openGroup()
{
    flushText();
    m_fallbackToSkip = 0;
    if (int(m_groups.size()) >= RTFReader::kMaximumGroupDepth) {
        skipRestOfGroup(); // too deep to be real text: dropped whole
        return;
    }
    m_groups.push_back(m_groups.empty() ? Group{} : m_groups.back());
}

void Parser::closeGroup()
{
    flushText();
    m_fallbackToSkip = 0;
    m_ignorableDestination = false;
    if (m_groups.empty()) {
        m_done = true;
        return;
    }
    if (m_groups.back().destination == Destination::FontTable)
        endFontName(); // the last entry may lack its ';'
    if (m_groups.size() == 1) {
        m_finalParagraph = m_groups.back().para;
        m_done = true; // the document's group is closed; what follows is not part of it
    }
    m_groups.pop_back();
}

// Skips to the end of the group just opened (its '{' already read), honouring escaped braces
// and \bin data, and consumes the closing brace.
void Parser::skipRestOfGroup()
{
    int depth = 1;
    while (m_p < m_end) {
        const char c = *m_p++;
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return;
        } else if (c == '\\' && m_p < m_end) {
            if (!std::isalpha(uchar(*m_p))) {
                ++m_p;
                continue;
            }
            const char* word = m_p;
            while (m_p < m_end && std::isalpha(uchar(*m_p)))
                ++m_p;
            const bool isBinary = m_p - word == 3 && std::string_view(word, 3) == "bin";
            qint64 count = 0;
            const bool negative = m_p < m_end && *m_p == '-';
            if (negative)
                ++m_p;
            while (m_p < m_end && std::isdigit(uchar(*m_p))) {
                count = std::min<qint64>(count * 10 + (*m_p - '0'), RTFReader::kMaximumParameter);
                ++m_p;
            }
            if (m_p < m_end && *m_p == ' ')
                ++m_p;
            if (isBinary && !negative)
                skipBinary(count);
        }
    }
}

void Parser::skipBinary(qint64 count)
{
    m_p += std::min<qint64>(count, m_end - m_p);
}

void Parser::controlSequence()
{
    if (m_p >= m_end)
        return; // truncated after the backslash
    const char c = *m_p;
    if (!std::isalpha(uchar(c))) {
        ++m_p;
        if (c == '\'') {
            // \'hh: one byte of the current code page.
            if (m_end - m_p < 2 || !std::isxdigit(uchar(m_p[0])) || !std::isxdigit(uchar(m_p[1]))) {
                while (m_p < m_end && std::isxdigit(uchar(*m_p)))
                    ++m_p; // a malformed escape is dropped with its digits
                return;
            }
            const char byte = char(QByteArray::fromHex(QByteArray(m_p, 2)).at(0));
            m_p += 2;
            if (m_fallbackToSkip > 0) {
                --m_fallbackToSkip;
                return;
            }
            addBytes(&byte, &byte + 1);
            return;
        }
        if (m_fallbackToSkip > 0) {
            --m_fallbackToSkip;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}': addBytes(m_p - 1, m_p); break;
        case '~': addCharacter(0x00A0); break;
        case '-': addCharacter(0x00AD); break;
        case '_': addCharacter(0x2011); break;
        case '*': m_ignorableDestination = true; break;
        case '\n':
        case '\r': flushText(); paragraphBreak(); break;
        default: break; // \: \| and unknown symbols
        }
        return;
    }

    const char* word = m_p;
    while (m_p < m_end && std::isalpha(uchar(*m_p)))
        ++m_p;
    const std::string_view name(word, size_t(m_p - word));
    bool hasParameter = false;
    qint64 parameter = 0;
    const bool negative = m_end - m_p >= 2 && *m_p == '-' && std::isdigit(uchar(m_p[1]));
    if (negative)
        ++m_p;
    while (m_p < m_end && std::isdigit(uchar(*m_p))) {
        hasParameter = true;
        parameter = std::min<qint64>(parameter * 10 + (*m_p - '0'), RTFReader::kMaximumParameter);
        ++m_p;
    }
    if (negative)
        parameter = -parameter;
    if (m_p < m_end && *m_p == ' ')
        ++m_p; // the delimiter belongs to the word
    if (m_fallbackToSkip > 0) {
        --m_fallbackToSkip;
        if (name == "bin" && parameter > 0)
            skipBinary(parameter);
        return;
    }
    flushText();
    controlWord(name.size() > size_t(kMaximumControlWordLength) ? std::string_view() : name,
                hasParameter, parameter);
}

void Parser::controlWord(std::string_view name, bool hasParameter, qint64 parameter)
{
    const bool ignorable = std::exchange(m_ignorableDestination, false);
    const auto& table = wordTable();
    const auto found = table.find(name);
    if (found == table.end()) {
        // An unknown destination marked with \* is skipped whole; other unknown words are
        // ignored. The document's own group is never skipped.
        if (ignorable && m_groups.size() > 1) {
            m_groups.pop_back();
            skipRestOfGroup();
        }
        return;
    }
    const WordEntry& entry = found->second;
    if (m_groups.empty())
        return;
    Group& group = current();
    CharState& chars = group.chars;
    ParaState& para = group.para;
    const bool on = !hasParameter || parameter != 0;
    const int value = clampInt(parameter, -kMaximumTwips, kMaximumTwips);
    const int twips = value;

    switch (entry.word) {
    case Word::Ansi: m_codePage = kDefaultCodePage; break;
    case Word::Mac: m_codePage = 10000; break;
    case Word::Pc: m_codePage = 437; break;
    case Word::Pca: m_codePage = 850; break;
    case Word::AnsiCodePage:
        if (parameter > 0 && parameter < 100000)
            m_codePage = int(parameter);
        break;
    case Word::DefaultFont: m_defaultFont = value; break;
    case Word::DefaultTab:
        if (parameter >= 0)
            m_defaultTabTwips = twips;
        break;
    case Word::FallbackCount: group.fallbackSkip = clampInt(parameter, 0, kMaximumFallbackSkip); break;
    case Word::Unicode: {
        // A signed 16-bit value; characters beyond the BMP come as two surrogates. Values out
        // of range stand for a character that cannot be known; control characters are dropped.
        if (!hasParameter)
            break;
        const qint64 unit = parameter < 0 ? parameter + 65536 : parameter;
        if (unit < 0 || unit > 0xFFFF)
            addCharacter(QChar::ReplacementCharacter);
        else if (unit >= 0x20 || unit == '\t')
            addCharacter(char16_t(unit));
        m_fallbackToSkip = group.fallbackSkip;
        break;
    }
    case Word::Binary:
        if (parameter > 0)
            skipBinary(parameter);
        break;
    case Word::FontTable:
    case Word::ColorTable:
    case Word::ExpandedColorTable:
    case Word::FieldInstruction:
    case Word::FieldResult:
    case Word::SkippedDestination: destinationWord(entry); break;
    case Word::Font:
        if (group.destination == Destination::FontTable) {
            if (m_fonts.size() < size_t(RTFReader::kMaximumTableEntries) || m_fonts.count(value)) {
                m_fontEntry = value;
                m_fonts[value] = FontEntry{};
            } else {
                m_fontEntry = -1;
            }
        } else {
            chars.font = value;
        }
        break;
    case Word::FontCharset:
        if (group.destination == Destination::FontTable && m_fontEntry >= 0)
            m_fonts[m_fontEntry].charset = value;
        break;
    case Word::Red: m_red = clampInt(parameter, 0, 255); m_colorGiven = true; break;
    case Word::Green: m_green = clampInt(parameter, 0, 255); m_colorGiven = true; break;
    case Word::Blue: m_blue = clampInt(parameter, 0, 255); m_colorGiven = true; break;
    case Word::ColorSpaceGray:
    case Word::ColorSpaceRGB:
        m_expandedSpace = entry.word;
        m_expandedComponents.clear();
        break;
    case Word::ColorComponent:
        if (m_expandedComponents.size() < 4)
            m_expandedComponents.append(clampInt(parameter, 0, int(kExpandedColorUnit)) / kExpandedColorUnit);
        break;
    case Word::Plain: {
        const int link = chars.link;
        chars = CharState{};
        chars.link = link; // a field's result stays linked however it is formatted
        break;
    }
    case Word::FontSize:
        if (parameter > 0)
            chars.halfPoints = clampInt(parameter, 1, kMaximumHalfPoints);
        break;
    case Word::Bold: chars.bold = on; break;
    case Word::Italic: chars.italic = on; break;
    case Word::Foreground: chars.foreground = std::max(0, value); break;
    case Word::Background: chars.background = std::max(0, value); break;
    case Word::Underline: chars.underline = on ? NSUnderlineStyleSingle : NSUnderlineStyleNone; break;
    case Word::UnderlineNone: chars.underline = NSUnderlineStyleNone; break;
    case Word::UnderlineDotted: chars.underline = NSUnderlineStyleSingle | NSUnderlinePatternDot; break;
    case Word::UnderlineDash: chars.underline = NSUnderlineStyleSingle | NSUnderlinePatternDash; break;
    case Word::UnderlineDashDot: chars.underline = NSUnderlineStyleSingle | NSUnderlinePatternDashDot; break;
    case Word::UnderlineDashDotDot:
        chars.underline = NSUnderlineStyleSingle | NSUnderlinePatternDashDotDot;
        break;
    case Word::UnderlineDouble: chars.underline = on ? NSUnderlineStyleDouble : NSUnderlineStyleNone; break;
    case Word::UnderlineThick: chars.underline = on ? NSUnderlineStyleThick : NSUnderlineStyleNone; break;
    case Word::UnderlineThickDotted: chars.underline = NSUnderlineStyleThick | NSUnderlinePatternDot; break;
    case Word::UnderlineThickDash: chars.underline = NSUnderlineStyleThick | NSUnderlinePatternDash; break;
    case Word::UnderlineThickDashDot:
        chars.underline = NSUnderlineStyleThick | NSUnderlinePatternDashDot;
        break;
    case Word::UnderlineThickDashDotDot:
        chars.underline = NSUnderlineStyleThick | NSUnderlinePatternDashDotDot;
        break;
    case Word::UnderlineWord:
        chars.underline = on ? NSUnderlineStyleSingle | NSUnderlineByWordMask : NSUnderlineStyleNone;
        break;
    case Word::UnderlineColor: chars.underlineColor = std::max(0, value); break;
    case Word::Strike: chars.strikethrough = on ? NSUnderlineStyleSingle : NSUnderlineStyleNone; break;
    case Word::StrikeDouble: chars.strikethrough = on ? NSUnderlineStyleDouble : NSUnderlineStyleNone; break;
    case Word::StrikeColor: chars.strikethroughColor = std::max(0, value); break;
    case Word::Super: chars.superscript = 1; break;
    case Word::Sub: chars.superscript = -1; break;
    case Word::NoSuperSub: chars.superscript = 0; break;
    // Lengths in other units than twips are clamped to the same million points.
    case Word::Up:
        chars.baselineHalfPoints = hasParameter ? clampInt(parameter, -kMaximumHalfPointLength, kMaximumHalfPointLength) : 6;
        break;
    case Word::Down:
        chars.baselineHalfPoints = -(hasParameter ? clampInt(parameter, -kMaximumHalfPointLength, kMaximumHalfPointLength) : 6);
        break;
    case Word::Expand: chars.kernTwips = clampInt(parameter * 5, -kMaximumTwips, kMaximumTwips); break; // quarter points
    case Word::ExpandTwips: chars.kernTwips = value; break;
    case Word::StrokeWidth: chars.strokeWidth = value; break;
    case Word::StrokeColor: chars.strokeColor = std::max(0, value); break;
    case Word::Obliqueness: chars.obliqueness = value; break;
    case Word::Expansion: chars.expansion = value; break;
    case Word::ShadowOn: chars.shadow = on; break;
    case Word::ShadowX: chars.shadowX = value; break;
    case Word::ShadowY: chars.shadowY = value; break;
    case Word::ShadowBlur: chars.shadowBlur = std::max(0, value); break;
    case Word::ShadowRed:
    case Word::ShadowGreen:
    case Word::ShadowBlue:
    case Word::ShadowAlpha: {
        // Sixteen bits a channel, so that any colour of a shadow comes back exactly.
        QRgba64 color = QRgba64::fromRgba64(chars.shadowColor);
        const quint16 channel = quint16(clampInt(parameter, 0, 0xFFFF));
        if (entry.word == Word::ShadowRed)
            color.setRed(channel);
        else if (entry.word == Word::ShadowGreen)
            color.setGreen(channel);
        else if (entry.word == Word::ShadowBlue)
            color.setBlue(channel);
        else
            color.setAlpha(channel);
        chars.shadowColor = color;
        break;
    }
    case Word::Pard: para = ParaState{}; break;
    case Word::Par: paragraphBreak(); break;
    case Word::Line: addCharacter(0x2028); break;
    case Word::Tab: addCharacter(u'\t'); break;
    case Word::Cell:
        addCharacter(u'\t');
        if (group.destination == Destination::Text)
            m_cellEnd = m_text.size();
        break;
    case Word::Row:
        // A row reads as one paragraph whose cells are separated by tabs: the tab of its last
        // cell becomes the paragraph's end.
        if (group.destination == Destination::Text && m_cellEnd == m_text.size() && m_text.endsWith(u'\t'))
            m_text.chop(1);
        paragraphBreak();
        break;
    case Word::AlignLeft: para.alignment = NSLeftTextAlignment; break;
    case Word::AlignRight: para.alignment = NSRightTextAlignment; break;
    case Word::AlignCenter: para.alignment = NSCenterTextAlignment; break;
    case Word::AlignJustified: para.alignment = NSJustifiedTextAlignment; break;
    case Word::AlignNatural: para.alignment = NSNaturalTextAlignment; break;
    case Word::LeftIndent: para.leftIndent = twips; break;
    case Word::RightIndent: para.rightIndent = twips; break;
    case Word::FirstIndent: para.firstIndent = twips; break;
    case Word::SpaceLine: para.lineRule = twips; break;
    case Word::SpaceLineMultiple: para.lineMultiple = on; break;
    case Word::SpaceLeading: para.leading = twips; break;
    case Word::SpaceMinimum: para.minimumHeight = std::max(0, twips); break;
    case Word::SpaceMaximum: para.maximumHeight = std::max(0, twips); break;
    case Word::SpaceAfter: para.spaceAfter = twips; break;
    case Word::SpaceBefore: para.spaceBefore = twips; break;
    case Word::TabRight: para.nextTabType = NSRightTabStopType; break;
    case Word::TabCenter: para.nextTabType = NSCenterTabStopType; break;
    case Word::TabDecimal: para.nextTabType = NSDecimalTabStopType; break;
    case Word::TabPosition:
        if (para.tabs.isEmpty())
            para.tabs.reserve(kUsualTabStops);
        if (para.tabs.size() < kMaximumTabStops)
            para.tabs.append(TextTab(para.nextTabType, twips / kTwipsPerPoint));
        para.nextTabType = NSLeftTabStopType;
        break;
    case Word::ParagraphDefaultTab: para.defaultTab = std::max(0, twips); break;
    case Word::RightToLeft: para.direction = NSWritingDirectionRightToLeft; break;
    case Word::LeftToRight: para.direction = NSWritingDirectionLeftToRight; break;
    case Word::DirectionNatural: para.direction = NSWritingDirectionNatural; break;
    case Word::Character: addCharacter(entry.character); break;
    }
}

void Parser::destinationWord(const WordEntry& entry)
{
    // The document's own group is never a destination.
    if (m_groups.size() < 2)
        return;
    Group& group = current();
    switch (entry.word) {
    case Word::FontTable:
        group.destination = Destination::FontTable;
        m_fontEntry = -1;
        break;
    case Word::ColorTable:
        group.destination = Destination::ColorTable;
        m_colors.clear();
        m_colorGiven = false;
        break;
    case Word::ExpandedColorTable:
        group.destination = Destination::ExpandedColorTable;
        m_expandedIndex = 0;
        m_expandedSpace = Word::Plain;
        m_expandedComponents.clear();
        break;
    case Word::FieldInstruction:
        group.destination = Destination::FieldInstruction;
        m_fieldInstruction.clear();
        break;
    case Word::FieldResult: {
        group.destination = Destination::Text;
        const QUrl target = hyperlinkTarget(m_fieldInstruction);
        m_fieldInstruction.clear();
        if (!target.isEmpty()) {
            group.chars.link = int(m_links.size());
            m_links.push_back(target);
        }
        break;
    }
    default:
        m_groups.pop_back();
        skipRestOfGroup();
        break;
    }
}

void Parser::plainText()
{
    const char* start = m_p;
    while (m_p < m_end) {
        const char c = *m_p;
        if (c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n')
            break;
        ++m_p;
    }
    const qsizetype skipped = std::min<qsizetype>(m_fallbackToSkip, m_p - start);
    m_fallbackToSkip -= int(skipped);
    addBytes(start + skipped, m_p);
}

void Parser::addBytes(const char* begin, const char* end)
{
    if (begin == end || m_groups.empty())
        return;
    switch (current().destination) {
    case Destination::Text:
        for (const char* b = begin; b < end; ++b) {
            if (uchar(*b) >= 0x20 || *b == '\t')
                m_pendingBytes.append(*b);
        }
        break;
    case Destination::FontTable:
        for (const char* b = begin; b < end; ++b) {
            if (*b == ';') {
                endFontName();
            } else if (m_fontEntry >= 0 && !m_fonts[m_fontEntry].complete && uchar(*b) >= 0x20) {
                FontEntry& font = m_fonts[m_fontEntry];
                if (uchar(*b) < 0x80) {
                    font.name.append(QLatin1Char(*b));
                } else {
                    const int page = codePageForCharset(font.charset);
                    decodeInto(font.name, QByteArray(b, 1), page ? page : m_codePage);
                }
            }
        }
        break;
    case Destination::ColorTable:
        for (const char* b = begin; b < end; ++b)
            if (*b == ';')
                endColor();
        break;
    case Destination::ExpandedColorTable:
        for (const char* b = begin; b < end; ++b)
            if (*b == ';')
                endExpandedColor();
        break;
    case Destination::FieldInstruction:
        m_fieldInstruction.append(QLatin1String(begin, end - begin));
        break;
    }
}

void Parser::addCharacter(char16_t c)
{
    if (m_groups.empty())
        return;
    switch (current().destination) {
    case Destination::Text:
        flushText();
        beginText();
        m_text.append(QChar(c));
        break;
    case Destination::FontTable:
        if (m_fontEntry >= 0 && !m_fonts[m_fontEntry].complete)
            m_fonts[m_fontEntry].name.append(QChar(c));
        break;
    case Destination::FieldInstruction: m_fieldInstruction.append(QChar(c)); break;
    default: break;
    }
}

void Parser::endFontName()
{
    if (m_fontEntry < 0)
        return;
    FontEntry& font = m_fonts[m_fontEntry];
    font.name = font.name.trimmed();
    font.complete = true;
    m_fontEntry = -1;
}

void Parser::endColor()
{
    if (m_colors.size() < size_t(RTFReader::kMaximumTableEntries)) {
        if (m_colorGiven)
            m_colors.push_back(Color::colorWithCalibratedRed(m_red / 255.0, m_green / 255.0, m_blue / 255.0));
        else
            m_colors.push_back(std::nullopt); // the automatic colour
    }
    m_red = m_green = m_blue = 0;
    m_colorGiven = false;
}

// The expanded table restates the colour table entry by entry with exact components and the
// colour's space; entries it leaves empty keep the plain table's colour.
void Parser::endExpandedColor()
{
    const size_t index = size_t(m_expandedIndex++);
    const QList<qreal>& c = m_expandedComponents;
    if (index < m_colors.size() && m_colors[index]) {
        if (m_expandedSpace == Word::ColorSpaceGray && c.size() >= 1)
            m_colors[index] = Color::colorWithCalibratedWhite(c[0]);
        else if (m_expandedSpace == Word::ColorSpaceRGB && c.size() >= 3)
            m_colors[index] = Color::colorWithCalibratedRed(c[0], c[1], c[2]);
    }
    m_expandedSpace = Word::Plain;
    m_expandedComponents.clear();
}

int Parser::codePageForState(const CharState& state) const
{
    const auto font = m_fonts.find(state.font < 0 ? m_defaultFont : state.font);
    if (font != m_fonts.end()) {
        if (const int page = codePageForCharset(font->second.charset))
            return page;
    }
    return m_codePage;
}

void Parser::decodeInto(QString& out, const QByteArray& bytes, int codePage)
{
    if (codePage != kDefaultCodePage) {
        auto& decoder = m_decoders[codePage];
        if (!decoder)
            decoder = std::make_unique<QStringDecoder>(decoderName(codePage).constData());
        if (decoder->isValid()) {
            decoder->resetState();
            out.append(decoder->decode(bytes));
            return;
        }
        // An unknown code page reads as the common one.
    }
    out.reserve(out.size() + bytes.size());
    for (const char b : bytes) {
        const uchar u = uchar(b);
        out.append(QChar(u >= 0x80 && u < 0xA0 ? kCp1252High[u - 0x80] : char16_t(u)));
    }
}

void Parser::beginText()
{
    const CharState& chars = current().chars;
    if (!m_charRuns.empty() && m_states[m_charRuns.back().state] == chars)
        return;
    const quint32 state = internState(chars);
    if (!m_charRuns.empty() && m_charRuns.back().start == m_text.size())
        m_charRuns.back().state = state;
    else
        m_charRuns.push_back({m_text.size(), state});
}

quint32 Parser::internState(const CharState& state)
{
    const auto [at, added] = m_stateIndexes.try_emplace(state, quint32(m_states.size()));
    if (added) {
        m_states.push_back(state);
        m_stateAttributes.emplace_back();
    }
    return at->second;
}

void Parser::flushText()
{
    if (m_pendingBytes.isEmpty())
        return;
    beginText();
    decodeInto(m_text, m_pendingBytes, codePageForState(current().chars));
    m_pendingBytes.clear();
}

void Parser::paragraphBreak()
{
    if (m_groups.empty() || current().destination != Destination::Text)
        return;
    addCharacter(u'\n');
    m_paragraphEnds.emplace_back(m_text.size(), paragraphStyle(current().para));
}

quint32 Parser::paragraphStyle(const ParaState& para)
{
    // Documents mostly repeat the last few paragraph formats; only those are looked for.
    constexpr size_t kRecentStyles = 8;
    for (size_t i = m_styles.size(); i > 0 && i + kRecentStyles > m_styles.size(); --i) {
        if (m_styles[i - 1].para == para)
            return quint32(i - 1);
    }
    ParagraphStyle style;
    style.setAlignment(para.alignment);
    style.setHeadIndent(para.leftIndent / kTwipsPerPoint);
    style.setFirstLineHeadIndent((para.leftIndent + para.firstIndent) / kTwipsPerPoint);
    style.setTailIndent(para.rightIndent > 0 ? -para.rightIndent / kTwipsPerPoint : 0);
    style.setParagraphSpacingBefore(para.spaceBefore / kTwipsPerPoint);
    style.setParagraphSpacing(para.spaceAfter / kTwipsPerPoint);
    style.setLineSpacing(para.leading / kTwipsPerPoint);
    if (para.lineRule != 0) {
        if (para.lineMultiple) {
            style.setLineHeightMultiple(std::abs(para.lineRule) / kLineMultipleUnit);
        } else if (para.lineRule > 0) {
            style.setMinimumLineHeight(para.lineRule / kTwipsPerPoint);
        } else {
            style.setMinimumLineHeight(-para.lineRule / kTwipsPerPoint);
            style.setMaximumLineHeight(-para.lineRule / kTwipsPerPoint);
        }
    }
    if (para.minimumHeight >= 0)
        style.setMinimumLineHeight(para.minimumHeight / kTwipsPerPoint);
    if (para.maximumHeight >= 0)
        style.setMaximumLineHeight(para.maximumHeight / kTwipsPerPoint);
    style.setTabStops(para.tabs);
    const int defaultTab = para.defaultTab >= 0 ? para.defaultTab : m_defaultTabTwips;
    style.setDefaultTabInterval(std::max(0, defaultTab) / kTwipsPerPoint);
    style.setBaseWritingDirection(para.direction);
    m_styles.push_back({para, style});
    return quint32(m_styles.size() - 1);
}

Font Parser::fontFor(const CharState& state)
{
    const int number = state.font < 0 ? m_defaultFont : state.font;
    const auto key = std::make_tuple(number, state.halfPoints, state.bold, state.italic);
    const auto cached = m_fontCache.find(key);
    if (cached != m_fontCache.end())
        return cached->second;
    const auto entry = m_fonts.find(number);
    const QString name = entry != m_fonts.end() && !entry->second.name.isEmpty()
                             ? entry->second.name : kFallbackFontName;
    Font font = Font::fontWithName(name, state.halfPoints / kHalfPointsPerPoint);
    // The table names a face; \b and \i ask for the family's bold or italic member when the
    // face named is not one already.
    FontManager& manager = FontManager::sharedFontManager();
    const FontTraitMask wanted = (state.bold ? NSBoldFontMask : 0) | (state.italic ? NSItalicFontMask : 0);
    if (state.bold && !(font.traits() & NSBoldFontMask))
        font = manager.convertFontToHaveTrait(font, NSBoldFontMask);
    if (state.italic && !(font.traits() & NSItalicFontMask))
        font = manager.convertFontToHaveTrait(font, NSItalicFontMask);
    // Plain text asks for no trait: its face is not looked up here but when it is first drawn.
    if (wanted != 0 && (font.traits() & wanted) != wanted) {
        // Word processors name families ("Times New Roman") that the font manager may only know
        // through a substitute; the family's PostScript-style face name finds the member.
        QString base = name;
        base.remove(QLatin1Char(' '));
        const char* face = wanted == (NSBoldFontMask | NSItalicFontMask) ? "-BoldItalic"
                           : wanted == NSBoldFontMask                    ? "-Bold" : "-Italic";
        const Font member = Font::fontWithName(base + QLatin1String(face), font.pointSize());
        if ((member.traits() & wanted) == wanted)
            font = member;
    }
    m_fontCache.emplace(key, font);
    return font;
}

QVariant Parser::colorAt(int index) const
{
    if (index <= 0 || size_t(index) >= m_colors.size() || !m_colors[size_t(index)])
        return {};
    return QVariant::fromValue(*m_colors[size_t(index)]);
}

const TextAttributes& Parser::runAttributes(quint32 state, quint32 style)
{
    const auto cached = m_runAttributes.find({state, style});
    if (cached != m_runAttributes.end())
        return cached->second;
    TextAttributes attributes = attributesFor(state);
    attributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(m_styles[style].style));
    return m_runAttributes.emplace(std::make_pair(state, style), std::move(attributes)).first->second;
}

const TextAttributes& Parser::attributesFor(quint32 index)
{
    if (m_stateAttributes[index])
        return *m_stateAttributes[index];
    const CharState& state = m_states[index];
    TextAttributes attributes;
    attributes.insert(NSFontAttributeName, QVariant::fromValue(fontFor(state)));
    const auto addColor = [&](const QString& name, int index) {
        const QVariant color = colorAt(index);
        if (color.isValid())
            attributes.insert(name, color);
    };
    addColor(NSForegroundColorAttributeName, state.foreground);
    addColor(NSBackgroundColorAttributeName, state.background);
    if (state.underline != NSUnderlineStyleNone) {
        attributes.insert(NSUnderlineStyleAttributeName, state.underline);
        addColor(NSUnderlineColorAttributeName, state.underlineColor);
    }
    if (state.strikethrough != NSUnderlineStyleNone) {
        attributes.insert(NSStrikethroughStyleAttributeName, state.strikethrough);
        addColor(NSStrikethroughColorAttributeName, state.strikethroughColor);
    }
    if (state.superscript != 0)
        attributes.insert(NSSuperscriptAttributeName, state.superscript);
    if (state.baselineHalfPoints != 0)
        attributes.insert(NSBaselineOffsetAttributeName, state.baselineHalfPoints / kHalfPointsPerPoint);
    if (state.kernTwips != 0)
        attributes.insert(NSKernAttributeName, state.kernTwips / kTwipsPerPoint);
    // A stroke colour means nothing without a width (the platform states one for all text).
    if (state.strokeWidth != 0) {
        attributes.insert(NSStrokeWidthAttributeName, double(state.strokeWidth) / kStrokeWidthUnit);
        addColor(NSStrokeColorAttributeName, state.strokeColor);
    }
    if (state.obliqueness != 0)
        attributes.insert(NSObliquenessAttributeName, state.obliqueness / kSkewUnit);
    if (state.expansion != 0)
        attributes.insert(NSExpansionAttributeName, state.expansion / kSkewUnit);
    if (state.shadow) {
        const Shadow shadow(QSizeF(state.shadowX / kTwipsPerPoint, state.shadowY / kTwipsPerPoint),
                            state.shadowBlur / kTwipsPerPoint,
                            QColor::fromRgba64(QRgba64::fromRgba64(state.shadowColor)));
        attributes.insert(NSShadowAttributeName, QVariant::fromValue(shadow));
    }
    if (state.link >= 0 && size_t(state.link) < m_links.size())
        attributes.insert(NSLinkAttributeName, m_links[size_t(state.link)]);
    return m_stateAttributes[index].emplace(std::move(attributes));
}

AttributedString Parser::result()
{
    if (!m_groups.empty())
        flushText(); // a truncated document keeps the text read so far
    const qsizetype length = m_text.size();
    if (m_paragraphEnds.empty() || m_paragraphEnds.back().first < length) {
        const ParaState para = m_groups.empty() ? m_finalParagraph : current().para;
        m_paragraphEnds.emplace_back(length, paragraphStyle(para));
    }
    // \u may leave a surrogate without its partner.
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = m_text.at(i);
        if (c.isHighSurrogate() && i + 1 < length && m_text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            m_text[i] = QChar(QChar::ReplacementCharacter);
    }

    AttributedString out(m_text);
    qsizetype position = 0;
    size_t run = 0;
    size_t paragraph = 0;
    while (position < length) {
        while (run + 1 < m_charRuns.size() && m_charRuns[run + 1].start <= position)
            ++run;
        while (m_paragraphEnds[paragraph].first <= position)
            ++paragraph;
        const qsizetype runEnd = run + 1 < m_charRuns.size() ? m_charRuns[run + 1].start : length;
        const qsizetype end = std::min(runEnd, m_paragraphEnds[paragraph].first);
        const quint32 state = m_charRuns.empty() ? internState(CharState{}) : m_charRuns[run].state;
        out.setAttributes(runAttributes(state, m_paragraphEnds[paragraph].second),
                          NSMakeRange(position, end - position));
        position = end;
    }
    return out;
}

// Most texts of a document are one run of plain characters after the same header of tables and
// formatting, as this program writes them: "{\\rtf1…\\f0\\fs24 Node 12}". Such a text is read
// from the header's attributes, kept from a probe read through the whole reader, instead of
// reading the header again. A header is kept only when the reader, after it, takes printable
// ASCII as the document's text in one run, and a probe of every such character reads back as
// itself in one run.
namespace PlainTail {

constexpr size_t kKeptHeaders = 16;

bool isPlainByte(char c)
{
    return c >= 0x20 && c <= 0x7E && c != '\\' && c != '{' && c != '}';
}

// Where the plain characters before the closing brace begin, after the control word, group brace
// or escape that ends the header, as the reader splits them; 0 when the data does not end so.
size_t tailStart(std::string_view data)
{
    if (data.size() < 2 || data.back() != '}')
        return 0;
    const std::string_view body = data.substr(0, data.size() - 1);
    size_t start = body.size();
    while (start > 0 && isPlainByte(body[start - 1]))
        --start;
    if (start == 0 || start == body.size())
        return 0;
    if (body[start - 1] == '{' || body[start - 1] == '}')
        return start;
    if (body[start - 1] != '\\')
        return 0; // a line break or a byte beyond ASCII
    // A control word: letters, an optional signed number and one space that delimits it.
    size_t p = start;
    const auto letter = [&](size_t i) { return i < body.size() && std::isalpha(uchar(body[i])); };
    const auto digit = [&](size_t i) { return i < body.size() && std::isdigit(uchar(body[i])); };
    if (!letter(p))
        return 0; // a control symbol
    while (letter(p))
        ++p;
    if (body.substr(start, p - start) == "bin")
        return 0;
    if (p < body.size() && body[p] == '-' && digit(p + 1))
        ++p;
    while (digit(p))
        ++p;
    if (p < body.size() && body[p] == ' ')
        ++p;
    return p < body.size() ? p : 0;
}

// Every plain character once, beginning with one that cannot continue a control word.
const QByteArray& probeText()
{
    static const QByteArray probe = [] {
        QByteArray text("!");
        for (char c = 0x20; c <= 0x7E; ++c) {
            if (c != '!' && isPlainByte(c))
                text.append(c);
        }
        return text;
    }();
    return probe;
}

// The attributes of plain text after the header, or none when the header does not qualify. One
// reader goes through the header, is asked at the header's end whether plain text comes next, and
// reads the probe on from there, so a new header is read once. tailStart cut the header where a
// token ends, and the probe's first character cannot continue that token.
std::optional<TextAttributes> probeHeader(std::string_view header)
{
    const QByteArray probed = QByteArray(header.data(), qsizetype(header.size())) + probeText() + '}';
    Parser reader(probed.constData(), probed.constData() + probed.size());
    reader.consumeTo(probed.constData() + header.size());
    if (!reader.readsPlainTextNext())
        return std::nullopt;
    const AttributedString read = reader.parse();
    NSRange run{};
    const TextAttributes attributes = read.length() > 0 ? read.attributesAtIndex(0, &run) : TextAttributes();
    if (read.string() != QLatin1String(probeText()) || run.location != 0 || qsizetype(run.length) != read.length())
        return std::nullopt;
    return attributes;
}

class HeaderCache {
public:
    // The text read through a kept header; none when the data is not a plain tail after one.
    std::optional<AttributedString> read(std::string_view data)
    {
        const size_t start = tailStart(data);
        if (start == 0)
            return std::nullopt;
        const std::string_view header = data.substr(0, start);
        std::optional<TextAttributes> attributes = find(header);
        if (!attributes)
            return std::nullopt;
        const std::string_view tail = data.substr(start, data.size() - 1 - start);
        // The tail is not empty (tailStart answers 0 then): one run of the header's attributes.
        return AttributedString(QString::fromLatin1(tail.data(), qsizetype(tail.size())), *attributes);
    }

private:
    struct Entry {
        QByteArray header;
        std::optional<TextAttributes> attributes; // none: text after this header is read whole
    };

    std::optional<TextAttributes> find(std::string_view header)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (const Entry& entry : m_entries) {
                if (std::string_view(entry.header.constData(), size_t(entry.header.size())) == header)
                    return entry.attributes;
            }
        }
        Entry entry{QByteArray(header.data(), qsizetype(header.size())), probeHeader(header)};
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.size() < kKeptHeaders)
            m_entries.push_back(entry);
        else
            m_entries[m_next++ % kKeptHeaders] = entry;
        return entry.attributes;
    }

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    size_t m_next = 0;
};

} // namespace PlainTail

} // namespace RTFReaderDetail

std::optional<AttributedString> RTFReader::attributedStringFromRTFString(QStringView text, KMError* error)
{
    // RTF is ASCII nearly always, and then its UTF-8 is its characters narrowed: on the stack for
    // the short texts of labels, which a document holds one of for nearly every graphic.
    constexpr qsizetype kStackBytes = 1024;
    if (text.size() <= kMaximumInputSize) {
        // One plain loop, which the compiler turns into vector instructions, narrows the text
        // and notes whether any unit lay beyond ASCII, which the narrowing would not keep.
        const char16_t* units = text.utf16();
        const qsizetype length = text.size();
        QVarLengthArray<char, kStackBytes> ascii(length);
        char* bytes = ascii.data();
        char16_t seen = 0;
        for (qsizetype i = 0; i < length; ++i) {
            seen |= units[i];
            bytes[i] = char(units[i]);
        }
        if (seen < 0x80)
            return attributedStringFromRTF(QByteArrayView(bytes, length), error);
    }
    return attributedStringFromRTF(text.toUtf8(), error);
}

std::optional<AttributedString> RTFReader::attributedStringFromRTF(QByteArrayView data, KMError* error)
{
    if (data.size() > kMaximumInputSize) {
        setError(error, KMError(RTFErrorDomain, RTFTooLargeError,
                                QStringLiteral("The text could not be read."),
                                QStringLiteral("The RTF data is larger than %1 bytes.").arg(kMaximumInputSize)));
        return std::nullopt;
    }
    const char* begin = data.constData();
    const char* end = begin + data.size();
    while (begin < end && (std::isspace(uchar(*begin)) || *begin == '\0'))
        ++begin;
    static constexpr std::string_view kSignature = "{\\rtf";
    if (size_t(end - begin) < kSignature.size() || std::string_view(begin, kSignature.size()) != kSignature) {
        setError(error, KMError(RTFErrorDomain, RTFNotRTFError,
                                QStringLiteral("The text could not be read."),
                                QStringLiteral("The data is not in RTF format.")));
        return std::nullopt;
    }
    static RTFReaderDetail::PlainTail::HeaderCache headers;
    if (std::optional<AttributedString> plain = headers.read(std::string_view(begin, size_t(end - begin))))
        return plain;
    return RTFReaderDetail::Parser(begin, end).parse();
}
