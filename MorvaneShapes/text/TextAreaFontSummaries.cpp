// The font style summaries a text area gives out and takes back line by line, the comparison of
// two texts' starting styles, and the conversion and repair of foreground colours.
#include "text/TextArea.h"

#include "styles/StyleElement.h"
#include "text/TextStorageEditing.h"

#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "KytoAppKit/KAColor.h"
#include "KytoBase/KBAssert.h"

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace TextAreaSummariesDetail {

// Gives none when the attribute is missing, is of another type, or holds a null font, so callers
// can use the result without a further check. The type has to match exactly; nothing is converted.
std::optional<Font> fontIn(const TextAttributes& attributes)
{
    const QVariant value = attributes.value(NSFontAttributeName);
    if (value.metaType() != QMetaType::fromType<Font>() || value.value<Font>().isNull())
        return std::nullopt;
    return value.value<Font>();
}

std::optional<qreal> kernIn(const TextAttributes& attributes)
{
    if (!attributes.contains(NSKernAttributeName))
        return std::nullopt;
    // NaN is passed as the fallback because 0 is a valid kern; a kern set to 0 thus stays distinct
    // from one that is not there.
    const qreal missing = std::numeric_limits<qreal>::quiet_NaN();
    const qreal kern = numberAttribute(attributes, NSKernAttributeName, missing);
    return std::isnan(kern) ? std::nullopt : std::optional<qreal>(kern);
}

// The summary of the attributes at one position; empty when none of the three is there.
TextAttributes fontSummary(const TextAttributes& attributes)
{
    const std::optional<Font> font = fontIn(attributes);
    const std::optional<Color> color = colorAttribute(attributes.value(NSForegroundColorAttributeName));
    const std::optional<qreal> kern = kernIn(attributes);
    if (!font && !color && !kern)
        return {};
    // Once one of the three is present, colour and kern are filled in as black and 0, while a
    // missing font stays missing. A position with just a font gives that font, black and 0, and
    // applying this summary later writes all three.
    TextAttributes summary{{NSForegroundColorAttributeName, QVariant::fromValue(color.value_or(Color::blackColor()))},
                           {NSKernAttributeName, kern.value_or(0)}};
    if (font)
        summary.insert(NSFontAttributeName, QVariant::fromValue(*font));
    return summary;
}

// Calls body with every stretch of the text's foreground colour (null where none).
void forEachColorStretch(TextStorage& text, const std::function<void(const QVariant&, NSRange)>& body)
{
    // The stretches are collected first and handed out afterwards, because body changes the same
    // attribute that is being enumerated. The collected ranges hold as long as body changes
    // attributes and not the length of the text.
    QList<std::pair<NSRange, QVariant>> stretches;
    text.enumerateAttribute(NSForegroundColorAttributeName, {0, text.length()},
                            [&](const QVariant& value, NSRange stretch, bool*) { stretches.append({stretch, value}); });
    withinEditing(text, [&] {
        for (const auto& [stretch, value] : stretches)
            body(value, stretch);
    });
}

// Tested by type, since QVariant would also turn a string such as "0.5" or a boolean into a
// number.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

// A colour given as red, green, blue and optional alpha (0 to 1); none for anything else.
std::optional<Color> colorFromNumbers(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList numbers = value.toList();
    constexpr qsizetype kComponents = 3; // red, green, blue; alpha follows when present
    if (numbers.size() < kComponents)
        return std::nullopt;
    // Looks at four entries at most. A list of 1, 0.5 and 0 gives an opaque orange, a fourth
    // number sets the alpha, and further entries are ignored. One entry in use that is not a
    // number rejects the whole list.
    const qsizetype used = std::min<qsizetype>(numbers.size(), kComponents + 1);
    for (qsizetype i = 0; i < used; ++i)
        if (!isNumber(numbers[i]))
            return std::nullopt;
    const qreal alpha = numbers.size() > kComponents ? numbers[kComponents].toDouble() : 1.0;
    return Color::colorWithCalibratedRed(numbers[0].toDouble(), numbers[1].toDouble(), numbers[2].toDouble(), alpha);
}

} // namespace TextAreaSummariesDetail

using namespace TextAreaSummariesDetail;

QVariantMap TextArea::startingFontAttributes() const
{
    // An empty text gives an empty map, and so does an exception raised while reading the
    // attributes.
    if (contentsLength() == 0)
        return {};
    try {
        return fontSummary(m_contents->attributesAtIndex(0));
    } catch (const KBException&) {
        return {};
    }
}

std::optional<QList<TextAttributes>> TextArea::paragraphFontAttributes() const
{
    const qsizetype length = contentsLength();
    if (length == 0)
        return std::nullopt;
    try {
        const QString& text = m_contents->string();
        QList<TextAttributes> summaries;
        qsizetype start = 0;
        // Each line is summed up by its first character. "ab\ncd\n" gives starts 0 and 3 and then
        // stops, because a newline at the very end begins no further line. A line whose first
        // character has none of the three attributes adds no entry.
        while (true) {
            const TextAttributes summary = fontSummary(m_contents->attributesAtIndex(start));
            if (!summary.isEmpty())
                summaries.append(summary);
            const qsizetype newline = text.indexOf(QLatin1Char('\n'), start);
            if (newline < 0 || newline + 1 >= length)
                break;
            start = newline + 1;
        }
        return summaries;
    } catch (const KBException&) {
        return std::nullopt;
    }
}

void TextArea::applyParagraphFontAttributes(const QList<TextAttributes>& summaries)
{
    const qsizetype length = contentsLength();
    if (length == 0 || summaries.isEmpty())
        return;
    const Ref<TextArea> self(this);
    const Ref<KMTextStorage> storage = m_contents;
    // The line boundaries come from this copy, which stays the same while the storage is being
    // edited; the changes below touch attributes and not characters.
    const QString text = storage->string();
    withinEditing(*storage, [&] {
        qsizetype start = 0;
        for (qsizetype line = 0; start < length; ++line) {
            const qsizetype newline = text.indexOf(QLatin1Char('\n'), start);
            // The range takes in the newline, so "ab\ncd" is split into 0 to 3 and 3 to 5 without
            // a gap.
            const qsizetype end = newline < 0 ? length : newline + 1;
            const NSRange range{start, end - start};
            // The last summary serves all lines beyond the list: with two summaries and four
            // lines, the third and fourth lines take the second one. Attributes a summary lacks
            // are left as they are in the text.
            const TextAttributes& summary = summaries[std::min(line, summaries.size() - 1)];
            if (const std::optional<Font> font = fontIn(summary))
                _setFont(*font, range);
            if (const std::optional<Color> color = colorAttribute(summary.value(NSForegroundColorAttributeName)))
                setColor(*color, range);
            if (const std::optional<qreal> kern = kernIn(summary))
                _undoableSetAttribute(NSKernAttributeName, *kern, range);
            start = end;
        }
    });
    // Done once after all lines are set, since new fonts and kerns change the measure of the text.
    resizeIfNeeded();
}

bool TextArea::isSimilarToTextArea(const TextArea* other) const
{
    return isSimilarToTextArea(other, StyleFilterAll);
}

// Compares the style at the first character and not the wording or later styles. Two empty texts
// are similar, a null other counts as empty, and an empty text differs from one with content
// whatever the mask.
bool TextArea::isSimilarToTextArea(const TextArea* other, quint32 mask) const
{
    const bool empty = contentsLength() == 0;
    const bool otherEmpty = !other || other->contentsLength() == 0;
    if (empty != otherEmpty)
        return false;
    if (empty || !(mask & StyleFilterTextFonts))
        return true;
    const TextAttributes mine = m_contents->attributesAtIndex(0);
    const TextAttributes theirs = other->m_contents->attributesAtIndex(0);
    const std::optional<Color> color = colorAttribute(mine.value(NSForegroundColorAttributeName));
    const std::optional<Color> otherColor = colorAttribute(theirs.value(NSForegroundColorAttributeName));
    // A colour missing on one side counts as black, so unset and black compare as similar; in the
    // same way a missing kern equals 0 below. A missing font equals just another missing font.
    if ((color || otherColor)
        && !KAColor::isSimilarToColor(color.value_or(Color::blackColor()), otherColor.value_or(Color::blackColor())))
        return false;
    return fontIn(mine) == fontIn(theirs) && kernIn(mine).value_or(0) == kernIn(theirs).value_or(0);
}

void TextArea::convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to)
{
    if (contentsLength() == 0)
        return;
    const Ref<TextArea> self(this);
    const Ref<KMTextStorage> storage = m_contents;
    forEachColorStretch(*storage, [&](const QVariant& value, NSRange stretch) {
        // Stretches without a colour are converted as black, so afterwards the whole text carries
        // an explicit colour.
        const Color color = colorAttribute(value).value_or(Color::blackColor());
        storage->addAttribute(NSForegroundColorAttributeName,
                              QVariant::fromValue(KAColor::convertFromProfile(color, from, to)), stretch);
    });
}

void TextArea::validateTextStorageColors(TextStorage& text)
{
    if (text.length() == 0)
        return;
    forEachColorStretch(text, [&](const QVariant& value, NSRange stretch) {
        // Stretches without a colour are left without one here. Other values that are not colours
        // are replaced: a list of 1, 0, 0 becomes opaque red, and a string becomes black.
        if (value.isNull() || value.metaType() == QMetaType::fromType<Color>()
            || value.metaType() == QMetaType::fromType<QColor>())
            return;
        const Color repaired = colorFromNumbers(value).value_or(Color::blackColor());
        text.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(repaired), stretch);
    });
}
