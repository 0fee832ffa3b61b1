// The texts inside a graphic as the font commands and clicks reach them: the default font
// information for new text, and which text a click enters.
#include "graphics/Graphic.h"

#include "MorvaneShapes.h"
#include "text/FontChangeSender.h"
#include "styles/MorvaneStyle.h"
#include "text/TextArea.h"
#include "styles/TextPositionStyleElement.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "Foundation/UserDefaults.h"
#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFLocalizedString.h"

namespace {

const QString kFontKey = QStringLiteral("Font");
const QString kSizeKey = QStringLiteral("Size");
const QString kColorKey = QStringLiteral("Color");
const QString KMClickThroughUnfilledPreferenceKey = QStringLiteral("ClickThroughUnfilledObjects");
// How near the outline of an empty, unfilled shape a click enters its text.
constexpr float kEmptyOutlineHitPadding = 5.0f; // points

// Name and size are written as a pair because changeFont can rebuild the default font only when
// both are present; a stored colour is left as it was.
void storeFont(QVariantMap& info, const Font& font)
{
    info.insert(kFontKey, font.fontName());
    info.insert(kSizeKey, font.pointSize());
}

} // namespace

// The default font and the texts are changed separately: the sender converts the stored default,
// then each editable text handles the same sender itself, so a graphic without texts still gets a
// new default.
void Graphic::changeFont(FontChangeSender& sender)
{
    Font newFont;
    const QVariant name = m_defaultFontInfo.value(kFontKey);
    const QVariant size = m_defaultFontInfo.value(kSizeKey);
    Font current;
    // With a missing name or an unusable size, current stays null and the sender's selected font
    // is taken instead of a conversion.
    if (name.metaType().id() == QMetaType::QString && size.canConvert<double>())
        current = Font::fontWithName(name.toString(), size.toDouble());
    newFont = current.isNull() ? sender.selectedFont() : sender.convertFont(current);
    if (!newFont.isNull())
        storeFont(m_defaultFontInfo, newFont);
    willChange();
    QList<TextArea*> texts;
    addEditableText(texts);
    for (TextArea* text : texts)
        text->changeFont(sender);
    // Reached when the sender gave no font for the default. The loop above has already run, so the
    // first text's starting attributes are read after its change.
    if (newFont.isNull() && !texts.isEmpty()) {
        const Font first = fontAttribute(texts.first()->startingFontAttributes());
        if (!first.isNull())
            storeFont(m_defaultFontInfo, first);
    }
}

// Unlike changeFont, this converts no stored default: the texts change first, and the defaults are
// then read back from one of them.
void Graphic::changeAttributes(FontChangeSender& sender)
{
    willChange();
    QList<TextArea*> texts;
    addEditableText(texts);
    for (TextArea* text : texts)
        text->changeAttributes(sender);
    // The first text with both contents and a font attribute settles the defaults and ends the
    // search. If it has no usable colour, the earlier colour entry stays; later texts are not
    // consulted.
    for (TextArea* text : texts) {
        if (text->contentsLength() == 0)
            continue;
        const QVariantMap attributes = text->startingFontAttributes();
        if (!attributes.contains(NSFontAttributeName))
            continue;
        const Font font = fontAttribute(attributes);
        if (!font.isNull())
            storeFont(m_defaultFontInfo, font);
        if (const std::optional<Color> color = colorAttribute(attributes.value(NSForegroundColorAttributeName)))
            m_defaultFontInfo.insert(kColorKey, KAColor::propertyListRepresentation(*color));
        break;
    }
}

// The colour is stored in the same property list form that changeAttributes uses, and is stored
// even when there are no texts.
void Graphic::changeTextColor(const QColor& color)
{
    m_defaultFontInfo.insert(kColorKey, KAColor::propertyListRepresentation(Color::fromQColor(color)));
    QList<TextArea*> texts;
    addEditableText(texts);
    for (TextArea* text : texts)
        text->changeTextColor(color);
}

void Graphic::underline(FontChangeSender& sender)
{
    QList<TextArea*> texts;
    addEditableText(texts);
    for (TextArea* text : texts)
        text->underline(sender);
}

void Graphic::outline(FontChangeSender& sender)
{
    QList<TextArea*> texts;
    addEditableText(texts);
    for (TextArea* text : texts)
        text->outline(sender);
}

// The padding has no effect here: the plain frame decides.
bool Graphic::isHitByPoint(QPointF point, qreal padding) const
{
    Q_UNUSED(padding);
    return frame().contains(point);
}

// Tests run from the most specific to the least, each over all texts before the next begins, so a
// direct hit on a later text wins over the outline of an earlier one. Points outside the drawing
// bounds are rejected before any of them.
TextArea* Graphic::textAreaAtPoint(QPointF point)
{
    if (isLocked() || !drawingBounds().contains(point))
        return nullptr;
    QList<TextArea*> texts;
    addText(texts);
    for (TextArea* text : texts)
        if (text->textHitAtPoint(point))
            return text;
    // An empty, unfilled shape is entered by clicking its outline.
    for (TextArea* text : texts) {
        Graphic* owner = text->solidGraphic();
        if (!owner || owner->hasSolidFill() || text->containsVisibleCharacters())
            continue;
        const BezierPath* outline = owner->bezierPath();
        if (outline && outline->isStrokeHitByPoint(point, kEmptyOutlineHitPadding))
            return text;
    }
    // With several texts the choice would be ambiguous, so only a sole text can be entered by a
    // click elsewhere in the shape. An unfilled graphic refuses that click when the preference is
    // on; a filled one accepts it either way.
    if (texts.size() == 1) {
        const bool clickThrough =
            UserDefaults::standardUserDefaults().objectForKey(KMClickThroughUnfilledPreferenceKey).toBool();
        if ((hasSolidFill() || !clickThrough) && isHitByPoint(point, 0))
            return texts.first();
    }
    return nullptr;
}

TextPositionStyleElement* Graphic::textPositionStyle() const
{
    const MorvaneStyle* style = this->style();
    return style ? style->textPositionStyle() : nullptr;
}

const TextPositionStyleElement* Graphic::textPositionForReading() const
{
    const MorvaneStyle* style = styleForReading();
    return style ? style->textPositionStyle() : nullptr;
}

float Graphic::totalTextRotation() const
{
    const TextPositionStyleElement* element = textPositionForReading();
    if (!element)
        return 0;
    // With an element rotation of 30 and a graphic rotation of 45, the result is 30 when absolute
    // and 75 otherwise. The sum is not wrapped, so 300 and 90 give 390.
    return element->useAbsoluteRotation() ? element->rotation() : element->rotation() + rotation();
}

// On a miss neither output is written, so callers must initialise them or check the result first.
// The index counts within the owner's own texts, which may differ from this graphic's list, and is
// -1 if the text is not among them.
Graphic* Graphic::hitTextAtPoint(QPointF point, int* targetInfo, bool* wouldCreate)
{
    TextArea* text = textAreaAtPoint(point);
    if (!text)
        return nullptr;
    Graphic* owner = text->solidGraphic();
    if (owner && targetInfo) {
        QList<TextArea*> texts;
        owner->addText(texts);
        *targetInfo = int(texts.indexOf(text));
    }
    if (wouldCreate)
        *wouldCreate = false;
    return owner;
}

// Returns true once a text has been told to start editing. The position is passed as a pointer to
// this call's parameter, so it is valid only until the method returns.
bool Graphic::textClick(QPointF point, KMAbstractDrawingView* view)
{
    if (isLocked())
        return false;
    TextArea* text = textAreaAtPoint(point);
    if (!text)
        return false;
    // An empty text starts editing without placing the insertion point by the click.
    text->startEditingWithEvent(text->contentsLength() > 0 ? &point : nullptr, view);
    return true;
}

QString Graphic::shortHumanReadableDescription() const
{
    return KFLocalizedString(QStringLiteral("Object"), QString(), MorvaneShapesBundleIdentifier);
}
