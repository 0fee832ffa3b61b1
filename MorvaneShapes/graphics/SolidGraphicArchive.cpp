// What a solid graphic writes into and reads from its archive, how style dictionaries are
// collected from it and applied to it, and the image it shows.
#include "graphics/SolidGraphic.h"

#include "MorvaneShapes.h"
#include "archiving/KMExportContext.h"
#include "archiving/KMImportContext.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "lines/KMLabelConnection.h"
#include "lines/LineGraphic.h"
#include "images/FileReference.h"
#include "text/FontStyleData.h"
#include "images/ImageReference.h"
#include "styles/MorvaneStyle.h"
#include "text/TextArea.h"
#include "styles/TextPositionStyleElement.h"

#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/Workspace.h"
#include "Foundation/UndoManager.h"
#include "Foundation/GeometryStrings.h"
#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"
#include "KytoFoundation/KFSameClassCast.h"

#include <limits>
#include <utility>

namespace SolidGraphicArchiveDetail {

// Keys of the graphic's own archive dictionary. The writer and the reader share them, so changing
// a string makes values in existing files unreadable.
const QString kFitTextKey = QStringLiteral("FitText");
const QString kWrapKey = QStringLiteral("Wrap");
const QString kFlowKey = QStringLiteral("Flow");
const QString kTextPlacementKey = QStringLiteral("TextPlacement");
const QString kAbsoluteRotationKey = QStringLiteral("AbsoluteRotation");
const QString kTextRotationKey = QStringLiteral("TextRotation");
const QString kTextRelativeAreaKey = QStringLiteral("TextRelativeArea");
const QString kTextKey = QStringLiteral("Text");
const QString kImageIDKey = QStringLiteral("ImageID");
const QString kLineKey = QStringLiteral("Line");

// Keys of the style dictionaries that applyStyle and addStyleToDictionary exchange. "Image" serves
// at two levels: it names the image entry of the style and, inside that entry, the archived image
// reference.
const QString kTextPositionStyleKey = QStringLiteral("TextPosition");
const QString kFontStyleKey = QStringLiteral("FontStyle");
const QString kImageStyleKey = QStringLiteral("Image");
const QString kStyleEntryKey = QStringLiteral("Style");
const QString kOffsetKey = QStringLiteral("Offset");
const QString kScaleKey = QStringLiteral("Scale");
const QString kOpacityKey = QStringLiteral("Opacity");
const QString kTiledImageKey = QStringLiteral("TiledImage");
const QString kManualSizeImageKey = QStringLiteral("ManualSizeImage");
const QString kAlignKey = QStringLiteral("Align");


// Image sizing codes of the image fill.
constexpr qint32 kManualImageSizing = 0;
// Also the sizing applyStyle falls back to when an image style carries neither the tiled nor the
// manual flag.
constexpr qint32 kStretchedImageSizing = 1;
constexpr qint32 kTiledImageSizing = 2;
// Text rotations read from archives are kept to finite values within this many degrees.
constexpr double kMaxTextRotation = 36000; // degrees

// Indexed by the flow code in both directions, so the order must match the codes: 0 overflows, 1
// clips, 2 resizes the graphic.
const QString kFlowNames[] = {QStringLiteral("Overflow"), QStringLiteral("Clip"), QStringLiteral("Resize")};

// "FontStyle" data holds a list of attribute dictionaries; the text area's summaries are the
// same dictionaries as a typed list.
QList<TextAttributes> paragraphSummaries(const QVariantList& paragraphs)
{
    QList<TextAttributes> summaries;
    summaries.reserve(paragraphs.size());
    // An entry that is not a dictionary turns into an empty set of attributes instead of being
    // left out, so later paragraphs keep their positions.
    for (const QVariant& paragraph : paragraphs)
        summaries.append(paragraph.toMap());
    return summaries;
}

QVariantList paragraphList(const QList<TextAttributes>& summaries)
{
    QVariantList paragraphs;
    paragraphs.reserve(summaries.size());
    for (const TextAttributes& summary : summaries)
        paragraphs.append(summary);
    return paragraphs;
}

} // namespace SolidGraphicArchiveDetail

using namespace SolidGraphicArchiveDetail;

// ---- Text position keys ------------------------------------------------------------------------

void SolidGraphic::addTextPositionAttributesToDictionary(QVariantMap& d) const
{
    // The text flow is written twice: as "FitText", and as "Flow" with "Wrap". The loader looks at
    // "FitText" only when "Flow" is absent. A shape whose height follows its text gets "Vertical"
    // and "Resize", plus "Wrap" only if wrapping is not the style's default.
    const qint32 code = autosizing();
    if (code == AutosizingFitOneLine)
        d.insert(kFitTextKey, ArchiveYes);
    else if (code == AutosizingFitVertically)
        d.insert(kFitTextKey, QStringLiteral("Vertical"));
    else if (code == AutosizingClip)
        d.insert(kFitTextKey, QStringLiteral("Clip"));
    // Wrapping is left out when it equals the style's default, so the loader must fall back to
    // that same default for a missing key.
    const TextPositionStyleElement* e = textPositionForReading();
    const bool defaultWrap = e ? e->defaultAutoWrap() : true;
    if (autoWrap() != defaultWrap)
        d.insert(kWrapKey, autoWrap() ? ArchiveYes : ArchiveNo);
    // Overflow is left out because the loader starts from it. The range test also keeps the index
    // inside the three names.
    const qint32 flow = textFlow();
    if (flow != TextArea::FlowOverflow && flow >= 0 && flow <= 2)
        d.insert(kFlowKey, kFlowNames[flow]);
    // Placement 1 is the value the loader assumes when the key is missing, so the two must change
    // together.
    if (textPlacement() != 1)
        d.insert(kTextPlacementKey, qint64(textPlacement()));
    if (!textUseRelativeRotation())
        d.insert(kAbsoluteRotationKey, ArchiveYes);
    if (textRotation() != 0)
        d.insert(kTextRotationKey, double(textRotation()));
    // The key's absence means that the text still follows the default scale, so the area is
    // written only once the graphic has one of its own.
    if (!m_textUseDefaultScale)
        d.insert(kTextRelativeAreaKey, stringFromRect(textScale()));
}

void SolidGraphic::loadTextPositionAttributesFromDictionary(const QVariantMap& dictionary)
{
    loadTextPositionAttributesFromReader(KFDictionaryReader(dictionary));
}

void SolidGraphic::loadTextPositionAttributesFromReader(const KFDictionaryReader& d)
{
    const TextPositionStyleElement* e = textPositionForReading();
    const bool wrap = boolForKey(d, kWrapKey, e ? e->defaultAutoWrap() : true);
    qint32 placement = 1;
    // The range is tested before narrowing, since a stored 4294967296 would otherwise turn into
    // placement 0. A value that does not fit leaves the placement at 1.
    if (const std::optional<qint64> value = integerForKey(d, kTextPlacementKey);
        value && *value >= std::numeric_limits<qint32>::min() && *value <= std::numeric_limits<qint32>::max())
        placement = qint32(*value);
    // The archive stores the opposite of the setting, so a missing key means rotation relative to
    // the shape.
    setTextUseRelativeRotation(!boolForKey(d, kAbsoluteRotationKey, false));
    setTextRotation(float(finiteRealForKey(d, kTextRotationKey, kMaxTextRotation).value_or(0)));
    if (const std::optional<QRectF> area = finiteRectForKey(d, kTextRelativeAreaKey))
        setTextScale(*area);
    qint32 flow = TextArea::FlowOverflow;
    bool flowWrap = wrap;
    // An unknown flow name leaves the text overflowing, with the wrapping read above.
    if (d.contains(kFlowKey)) {
        const QString name = stringForKey(d, kFlowKey);
        for (qint32 i = 0; i < 3; ++i)
            if (name == kFlowNames[i])
                flow = i;
    } else if (d.contains(kFitTextKey)) {
        // Files written before "Flow" existed: "Wrap" is not consulted.
        const QString fit = stringForKey(d, kFitTextKey);
        // Wrapping starts off in this branch and only "Vertical" turns it on, so "FitText" set to
        // yes gives a single line per paragraph. An unrecognised value ends as unwrapped overflow.
        flowWrap = false;
        if (fit == ArchiveYes) {
            flow = TextArea::FlowResizeGraphic;
        } else if (fit == QLatin1String("Vertical")) {
            flow = TextArea::FlowResizeGraphic;
            flowWrap = true;
        } else if (fit == QLatin1String("Clip")) {
            flow = TextArea::FlowClip;
        }
    }
    setTextFlow(flow);
    setAutoWrap(flowWrap);
    setTextPlacement(placement);
}

// ---- Archive -----------------------------------------------------------------------------------

QVariantMap SolidGraphic::propertyListRepresentation(KMExportContext* context) const
{
    QVariantMap d = KMMagneticGraphic::propertyListRepresentation(context);
    addTextPositionAttributesToDictionary(d);
    if (m_text)
        if (const QVariantMap text = m_text->propertyListRepresentation(); !text.isEmpty())
            d.insert(kTextKey, text);
    // The fill's own properties go straight into the graphic's dictionary, not a nested one, which
    // is why the loader hands the fill the whole map. Without a usable identifier none of them is
    // written, since the loader starts from "ImageID".
    if (m_imageFill && m_imageFill->imageReference() && context) {
        const QVariant identifier = context->identifierForImageReference(m_imageFill->imageReference());
        if (identifier.isValid() && !identifier.isNull()) {
            d.insert(kImageIDKey, identifier);
            const QVariantMap own = m_imageFill->propertyListRepresentation();
            for (auto it = own.cbegin(); it != own.cend(); ++it)
                d.insert(it.key(), it.value());
        }
    }
    // A connection with no target is left out, as the second pass of loading would have no line to
    // attach it to.
    if (m_labelConnection && m_labelConnection->target())
        d.insert(kLineKey, m_labelConnection->propertyListRepresentation(context));
    return d;
}

void SolidGraphic::loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context)
{
    loadPropertyListFromReader(KFDictionaryReader(dictionary), context);
}

// First pass of reading. The text area is marked as loading from the first statement until the
// text has been placed, so an early return added in between would leave it marked. Text placement
// comes after the base has read its part, and the path is dropped last so that it is rebuilt from
// the loaded state.
void SolidGraphic::loadPropertyListFromReader(const KFDictionaryReader& d, KMImportContext* context)
{
    if (m_text)
        m_text->setIsLoading(true);
    if (d.contains(kLineKey)) {
        // Kept unconnected: the second pass resolves and connects it once every graphic exists.
        Ref<KMLabelConnection> label = makeRef<KMLabelConnection>();
        label->loadPropertyListRepresentation(dictionaryForKey(d, kLineKey), context);
        m_labelConnection = label;
    }
    // The lookup is skipped when the graphic has no text area, and a null result means the archive
    // holds no text, in which case the text area is left as it is.
    if (const QVariant* text = m_text ? d.find(kTextKey) : nullptr) {
        // Read in place; a value of another type reads as an empty dictionary.
        const bool isMap = text->typeId() == QMetaType::QVariantMap;
        m_text->loadPropertyListRepresentation(isMap ? *static_cast<const QVariantMap*>(text->constData()) : QVariantMap(),
                                               context);
    }
    loadTextPositionAttributesFromReader(d);
    if (d.contains(kImageIDKey) && context)
        if (Ref<ImageReference> reference = context->imageReferenceFromIdentifier(d.value(kImageIDKey))) {
            // The fill is attached to the graphic before its properties are read, so it already
            // knows its host while they are being set.
            Ref<ImageFill> fill = makeRef<ImageFill>();
            fill->setImageReference(reference);
            setImageFillUndoable(fill);
            fill->loadPropertyListRepresentation(d.map());
        }
    KMMagneticGraphic::loadPropertyListFromReader(d, context);
    setTextBounds();
    if (m_text)
        m_text->setIsLoading(false);
    resetPath();
}

// Second pass, run when the line the label belongs to can be found. The connection is taken out of
// the member while it resolves, so the graphic does not count as a label meanwhile, and it is put
// back only if its target proves to be a line. A connection that already has a target is left
// untouched.
void SolidGraphic::restoreFromArchiveWithContext(KMImportContext* context)
{
    KMMagneticGraphic::restoreFromArchiveWithContext(context);
    if (!m_labelConnection || m_labelConnection->target())
        return;
    const Ref<KMLabelConnection> label = std::exchange(m_labelConnection, {});
    label->restoreFromArchiveWithContext(context);
    if (!dynamic_cast<LineGraphic*>(label->target()))
        return; // unresolved, or not a line: the graphic is no longer a label
    m_labelConnection = label;
    // Reported before connecting, with the centre the graphic has at this point. A zero offset
    // reads the same in either direction, so it needs no report.
    if (context && context->labelOffsetsMayBeReversed() && label->offset() != 0)
        context->labelOffsetMayBeReversed(label.get(), bounds().center());
    label->connect(this);
}

// ---- Styles ------------------------------------------------------------------------------------

bool SolidGraphic::canApplyStyle(const QVariantMap& styleDictionary) const
{
    // A locked graphic refuses every style. The three extra keys are the ones applyStyle handles
    // itself, so a new entry there needs a matching key here.
    if (isLocked())
        return false;
    if (KMMagneticGraphic::canApplyStyle(styleDictionary))
        return true;
    return styleDictionary.contains(kImageStyleKey) || styleDictionary.contains(kFontStyleKey)
        || styleDictionary.contains(kTextPositionStyleKey);
}

// The entries are applied in a fixed order: general style, text position, image, then fonts, with
// the text laid out once at the end. An entry missing from the dictionary leaves that side of the
// graphic as it was.
void SolidGraphic::applyStyle(const QVariantMap& styleDictionary)
{
    if (isLocked())
        return;
    const bool hasImage = styleDictionary.contains(kImageStyleKey);
    const QVariantMap imageStyle = dictionaryForKey(styleDictionary, kImageStyleKey);
    const bool hasFont = styleDictionary.contains(kFontStyleKey);
    const bool hasPosition = styleDictionary.contains(kTextPositionStyleKey);
    const QVariantMap position = dictionaryForKey(styleDictionary, kTextPositionStyleKey);

    if (styleDictionary.contains(kStyleEntryKey))
        KMMagneticGraphic::applyStyle(styleDictionary);

    if (hasPosition) {
        if (m_text)
            m_text->loadTextPositionAttributesFromDictionary(position, nullptr);
        loadTextPositionAttributesFromDictionary(position);
        const TextPositionStyleElement* e = textPositionForReading();
        // A missing or out-of-range alignment sets the style's default and does not keep the
        // current one, so the result does not depend on what the graphic had before.
        qint32 alignment = e ? e->defaultHorizontalAlignment() : TextArea::AlignCenter;
        if (const std::optional<qint64> align = integerForKey(position, kAlignKey);
            align && *align >= TextArea::AlignLeft && *align <= TextArea::AlignJustified)
            alignment = qint32(*align);
        if (m_text)
            m_text->_setHorizontalAlignment(alignment);
    }

    if (hasImage) {
        // An image entry without an archived reference leaves this null, and setImageReference
        // then removes an image the graphic shows. That is how the empty entry written for a
        // graphic without an image carries over "no image".
        Ref<ImageReference> reference;
        if (imageStyle.contains(kImageStyleKey)) {
            Ref<ImageReference> archived = makeRef<ImageReference>();
            archived->loadPropertyListRepresentation(dictionaryForKey(imageStyle, kImageStyleKey));
            GraphDocument* document = graphDocument();
            // On a canvas the document shares an equal image it already has.
            reference = document ? document->addImageFromReference(archived.get()) : archived;
        }
        setImageReference(reference);
        // Tested again because the call above may have removed the fill or, given no reference,
        // never made one.
        if (m_imageFill) {
            m_imageFill->setImageOffset(imageStyle.contains(kOffsetKey)
                                            ? pointFromString(stringForKey(imageStyle, kOffsetKey))
                                            : QPointF());
            m_imageFill->setImageScale(float(finiteRealForKey(imageStyle, kScaleKey, 1e6).value_or(1)));
            // Missing opacity means fully opaque. The clamp keeps the result between 0 and 1, so a
            // negative number ends as 0.
            m_imageFill->setImageOpacity(std::clamp(float(finiteRealForKey(imageStyle, kOpacityKey, 1).value_or(1)), 0.0f, 1.0f));
            qint32 sizing = kStretchedImageSizing;
            // Tiling wins when a dictionary carries both flags.
            if (boolForKey(imageStyle, kTiledImageKey, false))
                sizing = kTiledImageSizing;
            else if (boolForKey(imageStyle, kManualSizeImageKey, false))
                sizing = kManualImageSizing;
            m_imageFill->setImageSizing(sizing);
        }
    }

    if (hasFont) {
        const QVariantList paragraphs =
            FontStyleData::attributesFromData(styleDictionary.value(kFontStyleKey).toByteArray());
        // Data that yields no paragraphs changes nothing. Otherwise the first paragraph's
        // attributes also feed the default font info, while the text area receives the whole list.
        if (!paragraphs.isEmpty()) {
            FontStyleData::addToDefaultFontInfo(paragraphs.first().toMap(), defaultFontInfo(), true);
            if (m_text)
                m_text->applyParagraphFontAttributes(paragraphSummaries(paragraphs));
            didChange(GraphicChangedAll);
        }
    }

    // Done last because wrapping, flow, scale and fonts all affect the room the text needs. A
    // shape that fits its text is resized to it; any other keeps its size and only places the text
    // again.
    if (sizesToFitText())
        sizeToFitText();
    else
        setTextBounds();
}

// No value means there is nothing to copy, either because there is no text area or because it
// reports no paragraph fonts. addStyleToDictionary then leaves the font entry out altogether.
std::optional<QByteArray> SolidGraphic::fontStyleData() const
{
    const std::optional<QList<TextAttributes>> summaries = m_text ? m_text->paragraphFontAttributes() : std::nullopt;
    if (!summaries)
        return std::nullopt;
    return FontStyleData::dataFromAttributes(paragraphList(*summaries));
}

void SolidGraphic::addStyleToDictionary(quint32 mask, QVariantMap& dictionary) const
{
    // The line type and arrow bits are cleared before the base sees the mask, so a solid graphic
    // contributes neither to a copied style.
    KMMagneticGraphic::addStyleToDictionary(mask & ~quint32(StyleFilterLineType | StyleFilterArrows), dictionary);
    if (mask & StyleFilterTextFonts)
        if (const std::optional<QByteArray> fonts = fontStyleData())
            dictionary.insert(kFontStyleKey, *fonts);
    if (mask & StyleFilterTextPosition) {
        QVariantMap position;
        addTextPositionAttributesToDictionary(position);
        if (m_text)
            m_text->addTextPositionAttributesToDictionary(position);
        dictionary.insert(kTextPositionStyleKey, position);
    }
    // A graphic without an image still writes an empty entry, so that applying the style takes the
    // image off the target instead of leaving it there.
    if (mask & StyleFilterImageFill)
        dictionary.insert(kImageStyleKey, m_imageFill ? m_imageFill->propertyListRepresentationWithFullImage() : QVariantMap());
}

// Compares in stages, cheapest first: class and label state, image, presence of text, then text
// and style under the remaining mask. Bits are cleared for features that neither graphic has, so
// leftover settings of an unused feature do not make two graphics differ.
bool SolidGraphic::isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const
{
    const auto* o = sameClassCast<SolidGraphic>(this, other);
    if (!o || isLineLabel() != o->isLineLabel())
        return false;
    quint32 mask = quint32(filterStyles);
    if (mask & StyleFilterImageFill) {
        if (!m_imageFill && o->m_imageFill)
            return false;
        if (m_imageFill && (!o->m_imageFill || !m_imageFill->isSimilarToImageFill(o->m_imageFill.get())))
            return false;
        // With no image on either side, the image bit is dropped so that the style comparison
        // below is not asked about it.
        if (!m_imageFill && !o->m_imageFill)
            mask &= ~quint32(StyleFilterImageFill);
    }
    const bool empty = !m_text || m_text->contentsLength() == 0;
    const bool otherEmpty = !o->m_text || o->m_text->contentsLength() == 0;
    if (empty != otherEmpty)
        return false;
    // Both texts are empty here, so their fonts and placement cannot be seen and are not compared.
    if (empty)
        mask &= ~quint32(StyleFilterTextFonts | StyleFilterTextPosition);
    if (m_text && !m_text->isSimilarToTextArea(o->m_text.get(), mask))
        return false;
    return style() && style()->isSimilarToStyle(o->style(), mask);
}

bool SolidGraphic::hasEquivalentPrototypeAsGraphic(const Graphic* other) const
{
    if (!KMMagneticGraphic::hasEquivalentPrototypeAsGraphic(other))
        return false;
    const auto* o = dynamic_cast<const SolidGraphic*>(other);
    if (!o || bool(m_imageFill) != bool(o->m_imageFill))
        return false;
    // Compares the identity of the image references, not their pictures: two separate references
    // to equal images count as different.
    return !m_imageFill || m_imageFill->imageReference() == o->m_imageFill->imageReference();
}

// ---- Images ------------------------------------------------------------------------------------

Ref<Image> SolidGraphic::image() const
{
    return m_imageFill ? m_imageFill->image() : Ref<Image>();
}

// Setting the same reference does nothing, which avoids an empty undo step. With a fill present, a
// null reference or one without an image removes the fill, and another reference is swapped inside
// it so that its scale, offset and sizing survive. With no fill, a new one is made.
void SolidGraphic::setImageReference(const Ref<ImageReference>& reference)
{
    if (m_imageFill) {
        if (m_imageFill->imageReference() == reference.get())
            return;
        if (!reference || !reference->image()) {
            setImageFillUndoable({});
            return;
        }
        willChange();
        // The old reference is captured before the swap. Undoing calls this method again, which
        // registers the opposite step and so provides redo. The held Ref keeps the graphic alive
        // as long as the undo step exists.
        registerUndo([self = Ref<SolidGraphic>(this), old = Ref<ImageReference>(m_imageFill->imageReference())] {
            self->setImageReference(old);
        });
        m_imageFill->setImageReference(reference);
        didChange(GraphicChangedAll);
    } else if (reference) {
        Ref<ImageFill> fill = makeRef<ImageFill>();
        fill->setImageReference(reference);
        setImageFillUndoable(fill);
    }
}

// The old fill is captured for undo, then told it has no graphic before the new one is told of
// this one, so a fill kept only by the undo stack does not point back here. Passing null removes
// the image.
void SolidGraphic::setImageFillUndoable(const Ref<ImageFill>& fill)
{
    if (fill == m_imageFill)
        return;
    willChange();
    registerUndo([self = Ref<SolidGraphic>(this), old = m_imageFill] { self->setImageFillUndoable(old); });
    if (m_imageFill)
        m_imageFill->setSolidGraphic(nullptr);
    m_imageFill = fill;
    if (m_imageFill)
        m_imageFill->setSolidGraphic(this);
    didChange(GraphicChangedAll);
}

// The canvas alignment decides which edge or centre stays put. Going from width 100 at x 10 to
// width 60 gives a difference of 40: column alignment 1 moves x to 30 and keeps the centre at 60,
// and alignment 2 moves x to 50 and keeps the right edge at 110. Growing makes the difference
// negative and moves x left. Without a canvas the top left corner stays.
void SolidGraphic::setSizeKeepingAlignment(const QSizeF& size)
{
    QRectF r = bounds();
    if (const KMModel* canvas = model()) {
        const qreal dw = r.width() - size.width();
        const qreal dh = r.height() - size.height();
        if (canvas->columnAlignment() == 1)
            r.moveLeft(r.x() + dw / 2);
        else if (canvas->columnAlignment() == 2)
            r.moveLeft(r.x() + dw);
        if (canvas->rowAlignment() == 1)
            r.moveTop(r.y() + dh / 2);
        else if (canvas->rowAlignment() == 2)
            r.moveTop(r.y() + dh);
    }
    r.setSize(size);
    setBounds(r);
}

void SolidGraphic::sizeToFitImage()
{
    if (!m_imageFill || !m_imageFill->imageReference())
        return;
    const QSizeF original = m_imageFill->imageReference()->originalSize();
    // An image without a positive size in both directions is ignored, so the graphic cannot
    // collapse to nothing.
    if (original.width() > 0 && original.height() > 0)
        setSizeKeepingAlignment(original);
}

// The result never gets smaller than the given size. For 100 by 100 and an image of 200 by 100,
// the scales are 0.5 across and 1 down, so the width grows to 200. For 300 by 100 and the same
// image they are 1.5 and 1, so the height grows to 150. Without a usable image size the longer
// side gives a square.
QSizeF SolidGraphic::naturalSizeForImage(const QSizeF& size, const QSizeF& imageSize)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal iw = imageSize.width();
    const qreal ih = imageSize.height();
    if (iw <= 0 || ih <= 0) {
        const qreal side = std::max(w, h);
        return {side, side};
    }
    // The side with the smaller scale grows to the other's.
    if (h / ih > w / iw)
        return {iw * h / ih, h};
    return {w, ih * w / iw};
}

// A shape that fits its text is skipped because the text dictates its size. A default QSizeF is -1
// by -1, so a missing image reaches the square case of naturalSizeForImage.
void SolidGraphic::makeNaturalSize()
{
    if (sizesToFitText())
        return;
    const QSizeF imageSize = m_imageFill && m_imageFill->imageReference() ? m_imageFill->imageReference()->originalSize()
                                                                          : QSizeF();
    setSizeKeepingAlignment(naturalSizeForImage(bounds().size(), imageSize));
}

bool SolidGraphic::hasLinkBack() const
{
    const ImageReference* reference = m_imageFill ? m_imageFill->imageReference() : nullptr;
    return reference && !reference->linkBackProperties().isEmpty();
}

// A linked-back image is opened for editing through the document, whose answer is returned as it
// is. A graphic without a document falls through to the base behaviour.
bool SolidGraphic::doubleClick(QPointF point, KMAbstractDrawingView* view)
{
    if (hasLinkBack())
        if (GraphDocument* document = graphDocument())
            return document->editLinkBackForImageReference(m_imageFill->imageReference());
    return KMMagneticGraphic::doubleClick(point, view);
}

// ---- Linked images -----------------------------------------------------------------------------

namespace SolidGraphicArchiveDetail {

// An empty string stands for every case without a link: no reference, an embedded image, or an
// alias without a file reference. setLinkedImagePath reads an empty path the same way, so the
// result can be passed back to it for undo.
QString linkedImagePath(const ImageReference* reference)
{
    FileReference* file = reference && reference->isAlias() ? reference->aliasFileReference() : nullptr;
    return file ? file->fullPath() : QString();
}

QString linkedImagePath(const ImageFill* fill)
{
    return linkedImagePath(fill ? fill->imageReference() : nullptr);
}

} // namespace SolidGraphicArchiveDetail

using namespace SolidGraphicArchiveDetail;

bool SolidGraphic::contextAliasOpen()
{
    // The path comes from the document: only images and documents open without asking.
    return Workspace::sharedWorkspace().openFile(linkedImagePath(m_imageFill.get()));
}

void SolidGraphic::contextAliasReveal()
{
    Workspace::sharedWorkspace().selectFile(linkedImagePath(m_imageFill.get()));
}

void SolidGraphic::contextAliasEmbed()
{
    ImageReference* reference = m_imageFill ? m_imageFill->imageReference() : nullptr;
    // An image that is already embedded returns early, so no undo step or action name is recorded
    // for it.
    if (!reference || !reference->isAlias())
        return;
    setLinkedImagePath(reference, QString());
    if (UndoManager* undo = undoManager())
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Image Embed")));
}

// Undo links the image again and redo embeds it again, each announcing the change.
void SolidGraphic::setLinkedImagePath(ImageReference* reference, const QString& path)
{
    // The reference must not be null. The old path is captured before setAliasPath replaces it,
    // because afterwards the link could no longer be read back. The undo step holds both the
    // graphic and the reference, so it still works if the graphic has since been given another
    // image.
    willChange();
    if (UndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = Ref<SolidGraphic>(this), held = Ref<ImageReference>(reference),
                                            old = linkedImagePath(reference)] {
            self->setLinkedImagePath(held.get(), old);
        });
    reference->setAliasPath(path);
    // Linking or embedding changes where the image is kept and not how the graphic looks, so the
    // change is announced as one that needs no redrawing.
    didChange(GraphicChangedNothingDrawn);
}
