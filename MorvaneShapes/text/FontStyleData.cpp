/*
 * Stores the text attributes of paragraphs as an XML property list and reads them back. Writing
 * reduces each paragraph to plain values with plainFromAttributes(). Reading accepts that form or
 * an older archive; archived attributes are first reduced to the same plain values, so both forms
 * end in attributesFromPlain(), where the limits are applied. addToDefaultFontInfo() stands apart
 * and merges font, color and kern into a dictionary the caller owns.
 */
#include "text/FontStyleData.h"

#include "AppKit/AttributedStringArchive.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/PropertyList.h"
#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"

#include <QVariantMap>

namespace FontStyleDataDetail {

const QString kFontKey = QStringLiteral("Font");
const QString kSizeKey = QStringLiteral("Size");
const QString kColorKey = QStringLiteral("Color");
const QString kKernKey = QStringLiteral("Kern");
const QString kParagraphKey = QStringLiteral("Paragraph");
const QString kAlignmentKey = QStringLiteral("Alignment");
const QString kLineSpacingKey = QStringLiteral("LineSpacing");
const QString kSpacingAfterKey = QStringLiteral("ParagraphSpacing");
const QString kSpacingBeforeKey = QStringLiteral("ParagraphSpacingBefore");
const QString kHeadIndentKey = QStringLiteral("HeadIndent");
const QString kTailIndentKey = QStringLiteral("TailIndent");
const QString kFirstLineHeadIndentKey = QStringLiteral("FirstLineHeadIndent");
const QString kMinimumLineHeightKey = QStringLiteral("MinimumLineHeight");
const QString kMaximumLineHeightKey = QStringLiteral("MaximumLineHeight");
const QString kLineHeightMultipleKey = QStringLiteral("LineHeightMultiple");
const QString kTabIntervalKey = QStringLiteral("DefaultTabInterval");
// Lengths from style data beyond this are damaged and ignored.
constexpr double kMaxLength = 100000; // points
// Checked on reading only: a 12000 point font is written as it is, but comes back without a font.
constexpr double kMaxFontSize = 10000; // points

QVariantMap plainParagraph(const ParagraphStyle& p)
{
    // The alignment is stored as a plain integer, since the property list has no notion of the
    // enum; paragraphFromPlain() reads it with integerForKey().
    return {{kAlignmentKey, qint64(p.alignment())},       {kLineSpacingKey, p.lineSpacing()},
            {kSpacingAfterKey, p.paragraphSpacing()},     {kSpacingBeforeKey, p.paragraphSpacingBefore()},
            {kHeadIndentKey, p.headIndent()},             {kTailIndentKey, p.tailIndent()},
            {kFirstLineHeadIndentKey, p.firstLineHeadIndent()}, {kMinimumLineHeightKey, p.minimumLineHeight()},
            {kMaximumLineHeightKey, p.maximumLineHeight()}, {kLineHeightMultipleKey, p.lineHeightMultiple()},
            {kTabIntervalKey, p.defaultTabInterval()}};
}

// Starts from a default style and changes just what the data holds in usable form, so a missing or
// damaged key costs that one setting and not the whole paragraph.
ParagraphStyle paragraphFromPlain(const QVariantMap& d)
{
    ParagraphStyle p;
    // The range is checked before the cast, so a number such as 7 leaves the default alignment
    // instead of becoming an enum value that doesn't exist.
    if (const std::optional<qint64> a = integerForKey(d, kAlignmentKey); a && *a >= 0 && *a <= 4)
        p.setAlignment(NSTextAlignment(*a));
    // Pairs a key with its setter and skips the setter when no usable number is found. The line
    // height multiple passes through the same limit although it is a factor and not a length.
    const auto apply = [&](const QString& key, void (ParagraphStyle::*set)(qreal)) {
        if (const std::optional<double> v = finiteRealForKey(d, key, kMaxLength))
            (p.*set)(*v);
    };
    apply(kLineSpacingKey, &ParagraphStyle::setLineSpacing);
    apply(kSpacingAfterKey, &ParagraphStyle::setParagraphSpacing);
    apply(kSpacingBeforeKey, &ParagraphStyle::setParagraphSpacingBefore);
    apply(kHeadIndentKey, &ParagraphStyle::setHeadIndent);
    apply(kTailIndentKey, &ParagraphStyle::setTailIndent);
    apply(kFirstLineHeadIndentKey, &ParagraphStyle::setFirstLineHeadIndent);
    apply(kMinimumLineHeightKey, &ParagraphStyle::setMinimumLineHeight);
    apply(kMaximumLineHeightKey, &ParagraphStyle::setMaximumLineHeight);
    apply(kLineHeightMultipleKey, &ParagraphStyle::setLineHeightMultiple);
    apply(kTabIntervalKey, &ParagraphStyle::setDefaultTabInterval);
    return p;
}

// An attribute that is absent or of another type leaves its key out, so no default is written in
// its place and reading can tell unset from set.
QVariantMap plainFromAttributes(const QVariantMap& attributes)
{
    QVariantMap plain;
    const QVariant font = attributes.value(NSFontAttributeName);
    if (font.canConvert<Font>()) {
        const Font f = font.value<Font>();
        plain.insert(kFontKey, f.fontName());
        plain.insert(kSizeKey, f.pointSize());
    }
    const QVariant color = attributes.value(NSForegroundColorAttributeName);
    if (color.canConvert<Color>())
        plain.insert(kColorKey, KAColor::propertyListRepresentation(color.value<Color>()));
    const QVariant kern = attributes.value(NSKernAttributeName);
    if (kern.isValid() && kern.canConvert<double>())
        plain.insert(kKernKey, kern.toDouble());
    const QVariant paragraph = attributes.value(NSParagraphStyleAttributeName);
    if (paragraph.canConvert<ParagraphStyle>())
        plain.insert(kParagraphKey, plainParagraph(paragraph.value<ParagraphStyle>()));
    return plain;
}

QVariantMap attributesFromPlain(const QVariantMap& plain)
{
    QVariantMap attributes;
    const QString name = stringForKey(plain, kFontKey);
    const std::optional<double> size = finiteRealForKey(plain, kSizeKey, kMaxFontSize);
    // A font needs both a name and a size above 0. A name with size 0 gives no font attribute at
    // all, and the other attributes are still read.
    if (!name.isEmpty() && size && *size > 0)
        attributes.insert(NSFontAttributeName, QVariant::fromValue(Font::fontWithName(name, *size)));
    if (plain.contains(kColorKey))
        if (const std::optional<Color> color = KAColor::colorFromPropertyListRepresentation(plain.value(kColorKey)))
            attributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(*color));
    if (const std::optional<double> kern = finiteRealForKey(plain, kKernKey, kMaxLength))
        attributes.insert(NSKernAttributeName, *kern);
    // An empty dictionary here still gives a paragraph attribute, holding the default style;
    // without the key there is none.
    if (plain.contains(kParagraphKey))
        attributes.insert(NSParagraphStyleAttributeName,
                          QVariant::fromValue(paragraphFromPlain(dictionaryForKey(plain, kParagraphKey))));
    return attributes;
}

// Only the attributes a font summary carries are taken from the older archive form.
QVariantMap summaryAttributes(const QVariantMap& archived)
{
    // The trip through the plain form drops attributes that have no key above, such as an
    // underline, and puts archived values under the same limits as plain ones.
    return attributesFromPlain(plainFromAttributes(archived));
}

} // namespace FontStyleDataDetail

using namespace FontStyleDataDetail;

namespace FontStyleData {

QByteArray dataFromAttributes(const QVariantList& paragraphs)
{
    QVariantList plain;
    // A paragraph without known attributes still adds an empty dictionary, so the entries keep
    // their positions.
    for (const QVariant& paragraph : paragraphs)
        plain.append(plainFromAttributes(paragraph.toMap()));
    return PropertyList::writeXML(plain);
}

QVariantList attributesFromData(const QByteArray& data)
{
    QVariant root = PropertyList::read(data);
    // Remembered because root may be replaced by the unarchived object below, also a list, whose
    // entries use attribute names instead of the plain keys.
    const bool plainForm = root.metaType().id() == QMetaType::QVariantList;
    if (!plainForm)
        root = unarchiveObjectWithData(data);
    // Data that is a list in neither form gives no paragraphs.
    if (root.metaType().id() != QMetaType::QVariantList)
        return {};
    QVariantList paragraphs;
    for (const QVariant& entry : root.toList()) {
        // Counts the paragraphs kept, so entries skipped below don't use up the limit.
        if (paragraphs.size() >= kMaxParagraphs)
            break;
        // A skipped entry leaves no gap: the paragraphs after it move up by one.
        if (entry.metaType().id() != QMetaType::QVariantMap)
            continue;
        paragraphs.append(plainForm ? attributesFromPlain(entry.toMap()) : summaryAttributes(entry.toMap()));
    }
    return paragraphs;
}

// Overwrites the entries it has values for and leaves the rest of info as it was, so a dictionary
// filled earlier keeps its color when attributes has none.
void addToDefaultFontInfo(const QVariantMap& attributes, QVariantMap& info, bool withKern)
{
    if (const QVariant font = attributes.value(NSFontAttributeName); font.canConvert<Font>()) {
        info.insert(kFontKey, font.value<Font>().fontName());
        info.insert(kSizeKey, font.value<Font>().pointSize());
    }
    if (const QVariant color = attributes.value(NSForegroundColorAttributeName); color.canConvert<Color>())
        info.insert(kColorKey, KAColor::propertyListRepresentation(color.value<Color>()));
    // Kern goes in unconverted and under the attribute's own name, unlike in the style data, where
    // its key is kKernKey.
    if (withKern && attributes.contains(NSKernAttributeName))
        info.insert(NSKernAttributeName, attributes.value(NSKernAttributeName));
}

} // namespace FontStyleData
