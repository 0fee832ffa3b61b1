// The text area's dictionary inside its graphic's archive: the text as RTF, as the archived
// attributed text where RTF cannot carry it, and the text-position settings that go with it.
#include "text/TextArea.h"

#include "archiving/KMImportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "graphics/Graphic.h"
#include "styles/TextPositionStyleElement.h"

#include "AppKit/AttributedStringArchive.h"
#include "AppKit/Color.h"
#include "AppKit/RTFReader.h"
#include "AppKit/RTFWriter.h"
#include "AppKit/TextAttachment.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

#include <QDebug>

#include <algorithm>
#include <exception>

const QString TextAreaContentsKey = QStringLiteral("Text");
const QString RTFDContentsKey = QStringLiteral("RTFD");
const QString HyphenationKey = QStringLiteral("Hyphenation");

namespace TextAreaArchiveDetail {

// The last format version whose texts had no vertical padding.
constexpr qint32 kLastUnpaddedTextVersion = 5;

// What RTF writes exactly: opaque calibrated RGB and calibrated white.
bool rtfCarries(const Color& color)
{
    return color.alphaComponent() == 1
        && (color.colorSpace() == Color::ColorSpace::CalibratedRGB
            || color.colorSpace() == Color::ColorSpace::CalibratedWhite);
}

bool holdsAttachments(const AttributedString& text)
{
    bool found = false;
    text.enumerateAttribute(NSAttachmentAttributeName, {0, text.length()}, [&](const QVariant& value, NSRange, bool* stop) {
        if (value.metaType() == QMetaType::fromType<Ref<TextAttachment>>() && value.value<Ref<TextAttachment>>()) {
            found = true;
            *stop = true;
        }
    });
    return found;
}

// The defaults the dictionary is written against: those of the graphic's own text-position
// element, else of the plain element.
const TextPositionStyleElement& positionDefaults(const TextPositionStyleElement* own)
{
    static const Ref<TextPositionStyleElement> plain = makeRef<TextPositionStyleElement>();
    return own ? *own : *plain;
}

// Paddings are lengths: a negative one from a file would become a huge unsigned inset.
quint32 clampedPadding(qint64 value)
{
    return quint32(std::clamp<qint64>(value, 0, TextPositionStyleElement::kMaxPadding));
}

} // namespace TextAreaArchiveDetail

using namespace TextAreaArchiveDetail;

bool TextArea::containsTransparentText() const
{
    if (contentsLength() == 0)
        return false;
    bool found = false;
    m_contents->enumerateAttribute(NSForegroundColorAttributeName, {0, m_contents->length()},
                                   [&](const QVariant& value, NSRange, bool* stop) {
                                       const std::optional<Color> color = colorAttribute(value);
                                       if (color && !rtfCarries(*color)) {
                                           found = true;
                                           *stop = true;
                                       }
                                   });
    return found;
}

QVariantMap TextArea::propertyListRepresentation()
{
    QVariantMap dictionary;
    if (isWorthSaving()) {
        const AttributedString text = m_contents->attributedString();
        bool attachments = holdsAttachments(text);
        if (attachments || containsTransparentText()) {
            QByteArray archive;
            try {
                archive = archivedDataWithRootObject(text);
            } catch (const std::exception&) {
                archive.clear();
            }
            // An archive that could not be made leaves the text to RTF.
            if (archive.isEmpty())
                attachments = false;
            else
                dictionary.insert(RTFDContentsKey, archive);
        }
        if (!attachments)
            dictionary.insert(TextAreaContentsKey, QString::fromUtf8(RTFFromRange(text, {0, text.length()})));
    }
    addTextPositionAttributesToDictionary(dictionary);
    if (allowsHyphenation())
        dictionary.insert(HyphenationKey, double(m_hyphenationFactor));
    return dictionary;
}

void TextArea::addTextPositionAttributesToDictionary(QVariantMap& dictionary)
{
    const TextPositionStyleElement& defaults = positionDefaults(textPositionForReading());
    if (qint64(verticalPadding()) != defaults.defaultVerticalPadding())
        dictionary.insert(VerticalPaddingKey, qint64(verticalPadding()));
    if (qint64(paddingAroundTextInPixels()) != defaults.defaultPaddingAroundTextInPixels())
        dictionary.insert(PaddingAroundTextInPixelsKey, qint64(paddingAroundTextInPixels()));
    const qint32 alignment = horizontalAlignment();
    const Graphic* graphic = solidGraphic();
    if (alignment != defaults.defaultHorizontalAlignment() || !graphic || !graphic->undoManager())
        dictionary.insert(TextAlignmentKey, qint64(alignment));
}

void TextArea::loadTextPositionAttributesFromDictionary(const QVariantMap& map, KMImportContext* context)
{
    loadTextPositionAttributesFromReader(KFDictionaryReader(map), context);
}

void TextArea::loadTextPositionAttributesFromReader(const KFDictionaryReader& dictionary, KMImportContext* context)
{
    if (const std::optional<qint32> alignment = clampedIntForKey(dictionary, TextAlignmentKey)) {
        // No editor is open while a graphic loads: the paragraphs take the alignment directly.
        _setHorizontalAlignment(*alignment);
        makeContentsUseHorizontalAlignment();
    }
    if (const std::optional<qint64> padding = integerForKey(dictionary, PaddingAroundTextInPixelsKey))
        setPaddingAroundTextInPixels(clampedPadding(*padding));
    if (const std::optional<qint64> padding = integerForKey(dictionary, VerticalPaddingKey)) {
        setVerticalPadding(clampedPadding(*padding));
    } else if (!dictionary.contains(VerticalPaddingKey)) {
        // The version is asked first: the class is worth asking only for old files.
        const auto* file = context && context->loadingVersion() <= kLastUnpaddedTextVersion
                               ? dynamic_cast<const PropertyListImportContext*>(context)
                               : nullptr;
        if (file)
            setVerticalPadding(quint32(positionDefaults(textPositionForReading()).defaultOldVerticalPadding()));
    }
}

void TextArea::loadPropertyListRepresentation(const QVariantMap& map, KMImportContext* context)
{
    const KFDictionaryReader dictionary(map);
    loadTextPositionAttributesFromReader(dictionary, context);

    // The values are read in place, never copied.
    std::optional<AttributedString> rtf;
    if (const QString* rtfValue = stringInPlaceForKey(dictionary, TextAreaContentsKey))
        rtf = RTFReader::attributedStringFromRTFString(*rtfValue);
    // Only an attributed string is taken from the archive (its attachments as file data); an
    // archive of anything else, or of a class not known to the text archive, counts as absent.
    std::optional<AttributedString> archived;
    const QVariant* archiveValue = dictionary.find(RTFDContentsKey);
    if (archiveValue && archiveValue->metaType() == QMetaType::fromType<QByteArray>()) {
        KMError error;
        archived = unarchiveAttributedString(*static_cast<const QByteArray*>(archiveValue->constData()), &error);
        if (!archived)
            qWarning().noquote() << "The archived text of a graphic was not read:" << error.displayString();
    }

    if (rtf && archived && rtf->length() == archived->length()) {
        // RTF gives the characters, fonts and paragraphs; the archive the exact colours.
        AttributedString merged = *rtf;
        archived->enumerateAttribute(NSForegroundColorAttributeName, {0, archived->length()},
                                     [&](const QVariant& value, NSRange range, bool*) {
                                         if (value.isValid())
                                             merged.addAttribute(NSForegroundColorAttributeName, value, range);
                                     });
        setContents(std::move(merged));
    } else if (rtf) {
        setContents(std::move(*rtf));
    } else if (archived) {
        setContents(std::move(*archived));
    }

    if (const std::optional<double> factor = finiteRealForKey(dictionary, HyphenationKey))
        m_hyphenationFactor = float(*factor);
}
