/*
 * Turns a range of an attributed string into the bytes of one RTF document. The text is walked
 * paragraph by paragraph and, inside a paragraph, run by run: a run's attributes are reduced to a
 * small record of integers, and the words that differ from the record in force are written before
 * the run's characters. Reducing a run also registers its font and colours in tables shared by the
 * whole document. The tables are therefore complete only when the body is, so the header is put
 * together last, although it comes first in the output.
 */
#include "AppKit/RTFWriter.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttributeValues.h"
#include "AppKit/TextAttributeNames.h"
#include "KytoFoundation/KFRTFGenerator.h"

#include <QHash>
#include <QUrl>

#include <cmath>
#include <optional>
#include <vector>

namespace RTFWriterDetail {

constexpr qreal kTwipsPerPoint = 20.0;
constexpr qreal kHalfPointsPerPoint = 2.0;
constexpr qreal kLineMultipleUnit = 240.0;     // \sl with \slmult1: 240 is single spacing
constexpr qreal kExpandedColorUnit = 100000.0; // full scale of \c in the expanded colour table
constexpr qreal kStrokeWidthUnit = 20.0;       // \strokewidth: twentieths of a percent
constexpr qreal kSkewUnit = 1000.0;            // \obliqueness and \expansion: thousandths

// A value in whole units of 1/unitsPerOne, which is what reads back.
int wholeUnits(qreal value, qreal unitsPerOne)
{
    constexpr qreal kLimit = 1e9; // the reader clamps larger parameters anyway
    // Rounds to the nearest unit: 12.34 points in twips is 246.8, so 247.
    const qreal t = std::round(value * unitsPerOne);
    // Converting NaN or an infinity to int is undefined, so those become 0; the clamp keeps finite
    // values inside int's range.
    return std::isfinite(t) ? int(std::clamp<qreal>(t, -kLimit, kLimit)) : 0;
}

int twips(qreal points) { return wholeUnits(points, kTwipsPerPoint); }

QByteArray number(qint64 n) { return QByteArray::number(n); }

// Character formatting as RTF states it; colour and font fields are table indices.
struct CharFormat {
    // No table index or size is -1, so comparing the first run with a default record always finds
    // a difference and writes \f and \fs. The other fields start at the values that need no word,
    // so a plain run writes nothing for them.
    int font = -1;
    int halfPoints = -1;
    bool bold = false;
    bool italic = false;
    // Colour fields hold 0 when no colour is stated; real entries start at 1.
    int foreground = 0;
    int background = 0;
    int underline = 0;
    int underlineColor = 0;
    int strikethrough = 0;
    int strikethroughColor = 0;
    // Holds just the direction: 1 raised, -1 lowered, 0 neither.
    int superscript = 0;
    int baselineHalfPoints = 0;
    int kernTwips = 0;
    int strokeWidth = 0;
    int strokeColor = 0;
    int obliqueness = 0;
    int expansion = 0;
    std::optional<Shadow> shadow;
    friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

// Takes the link either as a URL or as a string. An attribute that is missing or of another type
// gives an empty URL, which write() treats as no link.
QUrl linkOf(const TextAttributes& attributes)
{
    const QVariant v = attributes.value(NSLinkAttributeName);
    if (v.metaType() == QMetaType::fromType<QUrl>())
        return v.value<QUrl>();
    if (v.metaType() == QMetaType::fromType<QString>())
        return QUrl(v.toString());
    return {};
}

// A colour's two table forms: 8-bit components for every reader, and the exact components
// with the colour's space for readers of the expanded table. Calibrated white stays white;
// every other space goes as calibrated RGB (alpha has no place in RTF).
struct ColorEntry {
    // The two forms go into separate tables at the same position, so one index serves both.
    QByteArray plain;
    QByteArray expanded;
};

ColorEntry colorEntry(const Color& color)
{
    // Components outside 0 to 1 are clamped first. A component of 0.5 gives 127.5, rounded to 128,
    // here and 50000 in the exact form.
    const auto byte = [](qreal c) { return number(qRound(std::clamp<qreal>(c, 0, 1) * 255)); };
    const auto exact = [](qreal c) { return number(qRound(std::clamp<qreal>(c, 0, 1) * kExpandedColorUnit)); };
    if (color.colorSpace() == Color::ColorSpace::CalibratedWhite) {
        const qreal w = color.whiteComponent();
        return {"\\red" + byte(w) + "\\green" + byte(w) + "\\blue" + byte(w), "\\csgray\\c" + exact(w)};
    }
    // The conversion can yield nothing; the colour then goes through QColor, so that an entry is
    // still produced.
    const std::optional<Color> converted = color.calibratedRGBColor();
    const Color rgb = converted ? *converted : Color::fromQColor(color.toQColor());
    const qreal r = rgb.redComponent(), g = rgb.greenComponent(), b = rgb.blueComponent();
    return {"\\red" + byte(r) + "\\green" + byte(g) + "\\blue" + byte(b),
            "\\csgenericrgb\\c" + exact(r) + "\\c" + exact(g) + "\\c" + exact(b)};
}

// Maps the style, pattern and by-word bits to a single RTF word, so combinations RTF cannot state
// lose a part: the by-word bit survives only on a single, solid line.
QByteArray underlineWord(int value)
{
    const int style = value & kUnderlineStyleMask;
    const int pattern = value & kUnderlinePatternMask;
    if (style == NSUnderlineStyleNone)
        return "\\ulnone";
    // Tested before the pattern, so a double underline with dashes is written as a plain double
    // one.
    if (style == NSUnderlineStyleDouble)
        return "\\uldb";
    const bool thick = style == NSUnderlineStyleThick;
    switch (pattern) {
    case NSUnderlinePatternDot: return thick ? "\\ulthd" : "\\uld";
    case NSUnderlinePatternDash: return thick ? "\\ulthdash" : "\\uldash";
    case NSUnderlinePatternDashDot: return thick ? "\\ulthdashd" : "\\uldashd";
    case NSUnderlinePatternDashDotDot: return thick ? "\\ulthdashdd" : "\\uldashdd";
    default: break;
    }
    if (thick)
        return "\\ulth";
    return (value & NSUnderlineByWordMask) ? "\\ulw" : "\\ul";
}

// States the whole paragraph style rather than a difference: \pard first resets the paragraph
// properties, so values left at zero or natural need no word.
QByteArray paragraphControls(const ParagraphStyle& style)
{
    QByteArray out = "\\pard";
    for (const TextTab& tab : style.tabStops()) {
        // The kind of a tab stop is written before its \tx, because it applies to the next stop
        // position. Left is RTF's default kind and has no word.
        switch (tab.tabStopType()) {
        case NSRightTabStopType: out += "\\tqr"; break;
        case NSCenterTabStopType: out += "\\tqc"; break;
        case NSDecimalTabStopType: out += "\\tqdec"; break;
        case NSLeftTabStopType: break;
        }
        out += "\\tx" + number(twips(tab.location()));
    }
    // With a head indent of 36 points and a first line at 18, this gives \li720 and then 360 -
    // 720, \fi-360. Equal indents write no \fi.
    const int head = twips(style.headIndent());
    if (head != 0)
        out += "\\li" + number(head);
    // RTF's first-line indent is relative to the left indent.
    if (const int first = twips(style.firstLineHeadIndent()) - head)
        out += "\\fi" + number(first);
    // A tail indent from the trailing edge is RTF's right indent; one measured from the leading
    // margin has no RTF form.
    if (style.tailIndent() < 0)
        out += "\\ri" + number(twips(-style.tailIndent()));
    const int minimum = twips(style.minimumLineHeight());
    const int maximum = twips(style.maximumLineHeight());
    // Here \sl carries the multiple, 1.5 giving \sl360, so the minimum and maximum heights need
    // words of their own.
    if (style.lineHeightMultiple() > 0) {
        out += "\\sl" + number(qRound(style.lineHeightMultiple() * kLineMultipleUnit)) + "\\slmult1";
        if (minimum > 0)
            out += "\\slminimum" + number(minimum);
        if (maximum > 0)
            out += "\\slmaximum" + number(maximum);
    } else if (minimum > 0 && minimum == maximum) {
        // Equal limits mean a fixed line height, which RTF states as a negative \sl: 18 points
        // become \sl-360.
        out += "\\sl-" + number(minimum) + "\\slmult0";
    } else {
        // A positive \sl without a multiple means "at least this high", so it can hold the
        // minimum.
        if (minimum > 0)
            out += "\\sl" + number(minimum) + "\\slmult0";
        if (maximum > 0)
            out += "\\slmaximum" + number(maximum);
    }
    if (const int leading = twips(style.lineSpacing()))
        out += "\\slleading" + number(leading);
    if (const int before = twips(style.paragraphSpacingBefore()))
        out += "\\sb" + number(before);
    if (const int after = twips(style.paragraphSpacing()))
        out += "\\sa" + number(after);
    if (const int interval = twips(style.defaultTabInterval()))
        out += "\\pardeftab" + number(interval);
    switch (style.alignment()) {
    case NSLeftTextAlignment: out += "\\ql"; break;
    case NSRightTextAlignment: out += "\\qr"; break;
    case NSCenterTextAlignment: out += "\\qc"; break;
    case NSJustifiedTextAlignment: out += "\\qj"; break;
    case NSNaturalTextAlignment: break;
    }
    if (style.baseWritingDirection() == NSWritingDirectionRightToLeft)
        out += "\\rtlpar";
    else if (style.baseWritingDirection() == NSWritingDirectionLeftToRight)
        out += "\\ltrpar";
    return out;
}

// Writes words only for fields that differ, since RTF character formatting stays in force until
// changed. The from record must therefore match what a reader has in effect at this point of the
// body; otherwise a needed word is left out.
QByteArray characterControls(const CharFormat& from, const CharFormat& to)
{
    QByteArray out;
    if (to.font != from.font)
        out += "\\f" + number(to.font);
    if (to.halfPoints != from.halfPoints)
        out += "\\fs" + number(to.halfPoints);
    if (to.bold != from.bold)
        out += to.bold ? "\\b" : "\\b0";
    if (to.italic != from.italic)
        out += to.italic ? "\\i" : "\\i0";
    if (to.foreground != from.foreground)
        out += "\\cf" + number(to.foreground);
    if (to.background != from.background)
        out += "\\cb" + number(to.background);
    if (to.underline != from.underline)
        out += underlineWord(to.underline);
    if (to.underlineColor != from.underlineColor)
        out += "\\ulc" + number(to.underlineColor);
    if (to.strikethrough != from.strikethrough) {
        // Just none, double and single are told apart; a thick or patterned strikethrough comes
        // out as \strike.
        const int style = to.strikethrough & kUnderlineStyleMask;
        out += style == NSUnderlineStyleNone ? "\\strike0"
               : style == NSUnderlineStyleDouble ? "\\striked1" : "\\strike";
    }
    if (to.strikethroughColor != from.strikethroughColor)
        out += "\\strikec" + number(to.strikethroughColor);
    if (to.superscript != from.superscript)
        out += to.superscript > 0 ? "\\super" : to.superscript < 0 ? "\\sub" : "\\nosupersub";
    if (to.baselineHalfPoints != from.baselineHalfPoints)
        out += to.baselineHalfPoints < 0 ? "\\dn" + number(-to.baselineHalfPoints)
                                         : "\\up" + number(to.baselineHalfPoints);
    // \expnd counts quarter points and \expndtw twips, hence the division by 5: a kern of 1 point
    // gives \expnd4\expndtw20.
    if (to.kernTwips != from.kernTwips)
        out += "\\expnd" + number(qRound(to.kernTwips / 5.0)) + "\\expndtw" + number(to.kernTwips);
    if (to.strokeWidth != from.strokeWidth)
        out += (to.strokeWidth ? "\\outl0\\strokewidth" : "\\strokewidth") + number(to.strokeWidth);
    if (to.strokeColor != from.strokeColor)
        out += "\\strokec" + number(to.strokeColor);
    if (to.obliqueness != from.obliqueness)
        out += "\\obliqueness" + number(to.obliqueness);
    if (to.expansion != from.expansion)
        out += "\\expansion" + number(to.expansion);
    if (to.shadow != from.shadow) {
        // The shadow's colour is written inline with 16-bit components, 0 to 65535, and takes no
        // colour table entry. Unlike table colours it keeps its alpha.
        if (const auto& shadow = to.shadow) {
            const QRgba64 c = shadow->shadowColor().rgba64();
            out += "\\shad\\shadx" + number(twips(shadow->shadowOffset().width())) + "\\shady"
                   + number(twips(shadow->shadowOffset().height())) + "\\shadr"
                   + number(twips(shadow->shadowBlurRadius())) + "\\shadcr" + number(c.red())
                   + "\\shadcg" + number(c.green()) + "\\shadcb" + number(c.blue()) + "\\shadca"
                   + number(c.alpha());
        } else {
            out += "\\shad0";
        }
    }
    // The space ends the last control word, so that \b before "old" is not read as \bold; readers
    // swallow it. With no words written, a space would show up as text.
    if (!out.isEmpty())
        out += ' ';
    return out;
}

// Good for one write(): the body and tables grow as it runs, so a second call would append the
// text again.
class Writer {
public:
    // Keeps a reference, so the text must outlive the writer.
    explicit Writer(const AttributedString& text) : m_text(text) {}
    QByteArray write();

private:
    int fontIndex(const Font& font);
    int colorIndex(const QVariant& value);
    CharFormat formatOf(const TextAttributes& attributes);
    void writeText(NSRange range);

    const AttributedString& m_text;
    KFRTFGenerator m_body;
    QByteArray m_fontTable;
    QHash<QString, int> m_fonts;
    QByteArray m_colorTable;
    QByteArray m_expandedColorTable;
    QHash<QByteArray, int> m_colors; // keyed by the exact form
};

// Returns the font's table index, adding an entry on first use. The key is the name alone, so one
// face at several sizes shares an entry and the size goes in \fs.
int Writer::fontIndex(const Font& font)
{
    const QString name = font.fontName();
    const auto found = m_fonts.constFind(name);
    if (found != m_fonts.constEnd())
        return *found;
    // Taken before the insertion, so indices run from 0 without gaps, and the first font met is
    // the one \deff0 names.
    const int index = int(m_fonts.size());
    m_fonts.insert(name, index);
    // The family word only guides readers that lack the face.
    KFRTFGenerator escapedName;
    // A semicolon would end the table entry early, so it is dropped from the name, as are control
    // characters.
    for (const QChar c : name)
        if (c != QLatin1Char(';') && c.unicode() >= 0x20)
            escapedName.appendCharacter(c.unicode());
    m_fontTable += "\\f" + number(index) + (font.isFixedPitch() ? "\\fmodern" : "\\fnil")
                   + "\\fcharset0 " + escapedName.rtfBody() + ';';
    return index;
}

// Returns the colour's table index, adding an entry on first use; a value that is no colour, such
// as a missing attribute, gives 0.
int Writer::colorIndex(const QVariant& value)
{
    const std::optional<Color> color = colorAttribute(value);
    if (!color)
        return 0;
    const ColorEntry entry = colorEntry(*color);
    // Colours that round to the same exact form share one entry.
    const auto found = m_colors.constFind(entry.expanded);
    if (found != m_colors.constEnd())
        return *found;
    const int index = int(m_colors.size()) + 1; // 0 is the automatic colour
    m_colors.insert(entry.expanded, index);
    // Both tables must grow together, or the same index would name different colours in them.
    m_colorTable += entry.plain + ';';
    m_expandedColorTable += entry.expanded + ';';
    return index;
}

// Besides reading the attributes this fills the font and colour tables, so it has to run for a run
// before write() joins the tables into the header.
CharFormat Writer::formatOf(const TextAttributes& attributes)
{
    CharFormat format;
    const Font font = fontAttribute(attributes);
    format.font = fontIndex(font);
    // 12.5 points become 25 half points. The lower bound of 1 keeps \fs positive even for a tiny
    // or zero size.
    format.halfPoints = std::max(1, int(std::round(font.pointSize() * kHalfPointsPerPoint)));
    format.bold = font.traits() & NSBoldFontMask;
    format.italic = font.traits() & NSItalicFontMask;
    format.foreground = colorIndex(attributes.value(NSForegroundColorAttributeName));
    format.background = colorIndex(attributes.value(NSBackgroundColorAttributeName));
    format.underline = int(numberAttribute(attributes, NSUnderlineStyleAttributeName));
    // Without a line style, leftover pattern bits are cleared and the colour is not looked up, so
    // an invisible underline causes neither a format change nor a table entry.
    if ((format.underline & kUnderlineStyleMask) != NSUnderlineStyleNone)
        format.underlineColor = colorIndex(attributes.value(NSUnderlineColorAttributeName));
    else
        format.underline = NSUnderlineStyleNone;
    format.strikethrough = int(numberAttribute(attributes, NSStrikethroughStyleAttributeName));
    if ((format.strikethrough & kUnderlineStyleMask) != NSUnderlineStyleNone)
        format.strikethroughColor = colorIndex(attributes.value(NSStrikethroughColorAttributeName));
    else
        format.strikethrough = NSUnderlineStyleNone;
    const double superscript = numberAttribute(attributes, NSSuperscriptAttributeName);
    // RTF's \super and \sub have no levels, so a superscript of 2 is written like 1.
    format.superscript = superscript > 0 ? 1 : superscript < 0 ? -1 : 0;
    format.baselineHalfPoints = wholeUnits(numberAttribute(attributes, NSBaselineOffsetAttributeName), kHalfPointsPerPoint);
    format.kernTwips = twips(numberAttribute(attributes, NSKernAttributeName));
    // A width of 3 becomes 60; a negative width keeps its sign.
    format.strokeWidth = wholeUnits(numberAttribute(attributes, NSStrokeWidthAttributeName), kStrokeWidthUnit);
    if (format.strokeWidth != 0)
        format.strokeColor = colorIndex(attributes.value(NSStrokeColorAttributeName));
    format.obliqueness = wholeUnits(numberAttribute(attributes, NSObliquenessAttributeName), kSkewUnit);
    format.expansion = wholeUnits(numberAttribute(attributes, NSExpansionAttributeName), kSkewUnit);
    const QVariant shadow = attributes.value(NSShadowAttributeName);
    if (shadow.metaType() == QMetaType::fromType<Shadow>())
        format.shadow = shadow.value<Shadow>();
    return format;
}

// The characters of range, escaped; paragraph ends become \par so that every RTF paragraph is
// one paragraph of the text.
void Writer::writeText(NSRange range)
{
    const QString& s = m_text.string();
    for (qsizetype i = range.location; i < range.end(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c == u'\r' || c == 0x2029) {
            // The "\n" that follows is handled by the next pass and ends the paragraph once.
            if (c == u'\r' && i + 1 < range.end() && s.at(i + 1) == QLatin1Char('\n'))
                continue; // "\r\n" ends one paragraph
            // A lone "\r" or U+2029 is passed on as "\n", so the different separators give the
            // same output.
            m_body.appendCharacter(U'\n');
        } else if (c == 0x2028) {
            // U+2028 breaks the line without ending the paragraph; the space after \line is its
            // delimiter, not text.
            m_body.appendRTFData("\\line ");
        } else if (c == NSAttachmentCharacter) {
            continue; // attachments have no RTF form
        } else if (QChar::isHighSurrogate(c) && i + 1 < range.end() && s.at(i + 1).isLowSurrogate()) {
            // The two halves are joined into one code point and the second is skipped. An unpaired
            // half goes through the last branch as it stands.
            m_body.appendCharacter(QChar::surrogateToUcs4(c, s.at(i + 1).unicode()));
            ++i;
        } else {
            m_body.appendCharacter(c);
        }
    }
}

// Empty text skips the loop and still gives a complete document, with no fonts and no body.
QByteArray Writer::write()
{
    const QString& s = m_text.string();
    const qsizetype length = s.size();
    CharFormat current; // nothing stated yet: the first run states its font and size
    std::optional<ParagraphStyle> paragraph;
    qsizetype start = 0;
    while (start < length) {
        qsizetype end = start;
        while (end < length && !isParagraphSeparatorAt(s, end))
            ++end;
        // Takes the separator into its paragraph; the bound covers a last paragraph without one.
        // For "ab\ncd" the ranges are 0 to 3 and 3 to 5.
        end = std::min(length, end + 1);
        // The style at the first character stands for the whole paragraph, as RTF has one set of
        // paragraph properties per paragraph.
        const ParagraphStyle style = paragraphStyleAttribute(m_text.attributesAtIndex(start));
        if (!paragraph || *paragraph != style) {
            // Paragraph properties carry over \par, so they are restated only on a change. The
            // newline ends the last control word and is not read as text.
            m_body.appendRTFData(paragraphControls(style) + '\n');
            paragraph = style;
        }
        m_text.enumerateAttributesInRange(NSMakeRange(start, end - start),
                                          [&](const TextAttributes& attributes, NSRange run, bool*) {
            const CharFormat format = formatOf(attributes);
            const QUrl link = linkOf(attributes);
            if (link.isEmpty()) {
                m_body.appendRTFData(characterControls(current, format));
                // Updated only for runs outside a link. A link's formatting ends with its group,
                // after which readers are back at the formatting before it, so current must stay
                // as it was.
                current = format;
                writeText(run);
                return;
            }
            // A link is a field whose result is the run's text; its formatting stays inside.
            QByteArray target = link.toEncoded();
            // A quote would end the quoted HYPERLINK argument early; %22 is its encoded form in a
            // URL.
            target.replace('"', "%22");
            KFRTFGenerator escapedTarget;
            escapedTarget.appendASCII(target);
            m_body.appendRTFData("{\\field{\\*\\fldinst{HYPERLINK \"" + escapedTarget.rtfBody()
                                 + "\"}}{\\fldrslt " + characterControls(current, format));
            writeText(run);
            // Closes the result group and then the field.
            m_body.appendRTFData("}}");
        });
        start = end;
    }
    return "{\\rtf1\\ansi\\ansicpg1252\\cocoartf949\\uc1\\deff0\n{\\fonttbl" + m_fontTable
           + "}\n{\\colortbl;" + m_colorTable + "}\n{\\*\\expandedcolortbl;" + m_expandedColorTable
           + "}\n" + m_body.rtfBody() + "}";
}

} // namespace RTFWriterDetail

QByteArray RTFWriter::RTFFromRange(const AttributedString& text, NSRange range)
{
    // Cutting out the range first keeps fonts and colours used only outside it out of the tables.
    // The copy is a local that lives until write() returns, as Writer refers to it.
    const AttributedString part = text.attributedSubstringFromRange(range);
    return RTFWriterDetail::Writer(part).write();
}
