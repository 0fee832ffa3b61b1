/*
 * Carries font, colour, underline, outline and kerning commands to the text of a set of graphics,
 * and reports that text's state back to the shared font manager. The commands run inside
 * namedChange, which decides whether the undo step gets a name. Within it a command goes either to
 * the graphics themselves or straight to the text areas that _textArrayForGraphics collects from
 * them. updateFontManagerForGraphics works the other way: it reads the graphics and pushes one
 * summary to the manager. Copy and paste pass a font through the font pasteboard.
 */
#include "tools/FontHelper.h"

#include "shell/KMDocumentController.h"
#include "tools/KMFontManager.h"
#include "tools/KMModeController.h"
#include "tools/KMToolPalette.h"
#include "window/MorvaneWindowController.h"

#include "MorvaneShapes.h"
#include "graphics/Graphic.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/FontPasteboard.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAColor.h"

#include <algorithm>
#include <functional>

namespace FontHelperDetail {

// These two stand for "none met yet" in updateFontManagerForGraphics, so they must lie outside the
// values a text can report.
constexpr qreal kUnsetSpacing = -10000;
constexpr int kUnsetAlignment = -1;
const QString kInfoColorKey = QStringLiteral("Color");
const QString kInfoFontKey = QStringLiteral("Font");
const QString kInfoSizeKey = QStringLiteral("Size");

// Runs a command's change and names its undo step only when something changed: the graphics
// have text with characters for it, or a graphic's default font information moved (the
// graphic-level commands keep it in step). A command that changes nothing must not relabel the
// user's last step.
void namedChange(UndoManager* undo, const QString& name, const QList<Graphic*>& graphics,
                 const std::function<void()>& change)
{
    // Looked up before the change runs. With characters present the step is named without
    // comparing any values, so the snapshot below is skipped.
    const QList<TextArea*> texts = FontHelper::_textArrayForGraphics(graphics);
    const bool hasText = std::any_of(texts.begin(), texts.end(), [](TextArea* text) { return text->contentsLength() > 0; });
    QList<QVariantMap> defaults;
    // One entry for each graphic, an empty map for a null one, so that defaults[i] still belongs
    // to graphics[i] after the change.
    if (!hasText)
        for (Graphic* graphic : graphics)
            defaults.append(graphic ? graphic->defaultFontInfo() : QVariantMap());
    change();
    bool changed = hasText;
    // When there is text, changed is already true, which also keeps this loop from indexing the
    // defaults that were left empty.
    for (qsizetype i = 0; !changed && i < graphics.size(); ++i)
        changed = graphics[i] && graphics[i]->defaultFontInfo() != defaults[i];
    if (undo && changed)
        undo->setActionName(MorvaneUndoActionName(name));
}

void forEachGraphic(const QList<Graphic*>& graphics, const std::function<void(Graphic&)>& body)
{
    for (Graphic* graphic : graphics)
        if (graphic)
            body(*graphic);
}

// Reaches the text areas directly, empty ones included, without calling the graphics' own command
// methods.
void forEachText(const QList<Graphic*>& graphics, const std::function<void(TextArea&)>& body)
{
    for (TextArea* text : FontHelper::_textArrayForGraphics(graphics))
        body(*text);
}

// The attributes at the first character of the first text with characters; none without one.
std::optional<TextAttributes> firstTextAttributes(const QList<Graphic*>& graphics)
{
    // The length is tested first because index 0 exists only in a text with characters.
    for (TextArea* text : FontHelper::_textArrayForGraphics(graphics))
        if (text->contentsLength() > 0)
            return text->contents()->attributesAtIndex(0);
    return std::nullopt;
}

// The text tool's font of the front document window, when it has one.
Font textToolFont()
{
    // With no main window, or one of another class, the cast gives null and the result is a null
    // font.
    auto* controller = qobject_cast<MorvaneWindowController*>(KMDocumentController::mainWindowController());
    KMModeController* modes = controller ? KMToolPalette::servingModeController(controller->modeController()) : nullptr;
    return modes ? modes->defaultFontFromTextToolPrototype() : Font();
}

} // namespace FontHelperDetail

using namespace FontHelperDetail;

// Asks the shared manager at each call and stores nothing, so a change uses the manager's settings
// of that moment.
Font FontHelper::CommandSender::convertFont(const Font& font) const
{
    return KMFontManager::sharedFontManager().convertFont(font);
}

Font FontHelper::CommandSender::selectedFont() const
{
    return KMFontManager::sharedFontManager().selectedFont();
}

FontHelper& FontHelper::fontHelper()
{
    // Built on the first call and shared from then on.
    static FontHelper helper;
    return helper;
}

// The texts follow the order of the graphics, which is what "first text" means to the copy command
// and to the outline and underline checks. Null graphics are skipped, but a text may be empty, so
// a caller must look at contentsLength before reading index 0.
QList<TextArea*> FontHelper::_textArrayForGraphics(const QList<Graphic*>& graphics)
{
    QList<TextArea*> texts;
    for (Graphic* graphic : graphics)
        if (graphic)
            graphic->addEditableText(texts);
    return texts;
}

// ---- Copy and paste --------------------------------------------------------------------------

void FontHelper::copyFontFromGraphics(const QList<Graphic*>& graphics)
{
    // Passes over empty texts and those with no font at their first character. The pasteboard is
    // written only once a font is found and otherwise keeps its content.
    for (TextArea* text : _textArrayForGraphics(graphics)) {
        if (text->contentsLength() == 0)
            continue;
        const Font font = fontAttribute(text->contents()->attributesAtIndex(0));
        if (font.isNull())
            continue;
        Pasteboard pasteboard = FontPasteboard::fontPasteboard();
        FontPasteboard::writeFont(pasteboard, font);
        return;
    }
}

bool FontHelper::pasteFontToGraphics(const QList<Graphic*>& graphics, UndoManager* undo)
{
    const Font font = FontPasteboard::readFont(FontPasteboard::fontPasteboard());
    // Leaves before any change when there is no font to paste. The true below says only that there
    // was one, even if no graphic has text.
    if (font.isNull())
        return false;
    namedChange(undo, QStringLiteral("Paste Font"), graphics,
                [&] { forEachText(graphics, [&](TextArea& text) { text.setFont(font, {0, text.contentsLength()}); }); });
    return true;
}

// ---- Attribute changes -----------------------------------------------------------------------

void FontHelper::changeColor(const QColor& color, const QList<Graphic*>& graphics, UndoManager* undo)
{
    // Goes through the graphic and not its texts, so that one without characters can take the
    // colour into its default font information, which namedChange compares.
    namedChange(undo, QStringLiteral("Set Text Color"), graphics,
                [&] { forEachGraphic(graphics, [&](Graphic& graphic) { graphic.changeTextColor(color); }); });
}

void FontHelper::underline(FontChangeSender& sender, const QList<Graphic*>& graphics, UndoManager* undo)
{
    // The lambda holds the sender and the list by reference. namedChange runs it before returning,
    // and it must not be kept for later.
    namedChange(undo, QStringLiteral("Set Underline"), graphics,
                [&] { forEachGraphic(graphics, [&](Graphic& graphic) { graphic.underline(sender); }); });
}

void FontHelper::outline(FontChangeSender& sender, const QList<Graphic*>& graphics, UndoManager* undo)
{
    namedChange(undo, QStringLiteral("Set Outline"), graphics,
                [&] { forEachGraphic(graphics, [&](Graphic& graphic) { graphic.outline(sender); }); });
}

void FontHelper::changeFont(FontChangeSender& sender, const QList<Graphic*>& graphics, UndoManager* undo)
{
    namedChange(undo, QStringLiteral("Set Font"), graphics,
                [&] { forEachGraphic(graphics, [&](Graphic& graphic) { graphic.changeFont(sender); }); });
}

void FontHelper::changeAttributes(FontChangeSender& sender, const QList<Graphic*>& graphics, UndoManager* undo)
{
    // Shares its step name with changeFont, so the Undo menu shows the two alike.
    namedChange(undo, QStringLiteral("Set Font"), graphics,
                [&] { forEachGraphic(graphics, [&](Graphic& graphic) { graphic.changeAttributes(sender); }); });
}

void FontHelper::turnOffKerning(const QList<Graphic*>& graphics, UndoManager* undo)
{
    // This and the three kerning commands below act on texts only. For graphics that have none
    // nothing runs, the defaults compare equal and no step is named.
    namedChange(undo, QStringLiteral("Turn Off Kerning"), graphics,
                [&] { forEachText(graphics, [](TextArea& text) { text.setTrackingForKernedSpans(0.0); }); });
}

void FontHelper::useStandardKerning(const QList<Graphic*>& graphics, UndoManager* undo)
{
    namedChange(undo, QStringLiteral("Use Standard Kerning"), graphics,
                [&] { forEachText(graphics, [](TextArea& text) { text.useStandardKerning(); }); });
}

void FontHelper::tightenKerning(const QList<Graphic*>& graphics, UndoManager* undo)
{
    namedChange(undo, QStringLiteral("Tighten Kerning"), graphics,
                [&] { forEachText(graphics, [](TextArea& text) { text.tightenKerning(); }); });
}

void FontHelper::loosenKerning(const QList<Graphic*>& graphics, UndoManager* undo)
{
    namedChange(undo, QStringLiteral("Loosen Kerning"), graphics,
                [&] { forEachText(graphics, [](TextArea& text) { text.loosenKerning(); }); });
}

// ---- The font manager's state ----------------------------------------------------------------

void FontHelper::updateFontManagerForGraphics(const QList<Graphic*>& graphics)
{
    // Reduces the graphics to one value for each property: the first one met is kept, and for
    // font, spacing and alignment a flag tells whether a later one differed.
    KMFontManager& manager = KMFontManager::sharedFontManager();
    std::optional<Font> firstFont; // set once a font (or a graphic's lack of one) was met
    bool fontsDiffer = false;
    std::optional<Color> colour;
    bool colourFound = false;
    qreal spacing = kUnsetSpacing;
    bool spacingMixed = false;
    int alignment = kUnsetAlignment;
    bool alignmentMixed = false;
    KMFontManager::KerningStates kerning;

    const auto meetFont = [&](const Font& font) {
        if (!firstFont) {
            // A null font is passed over while none is set, so a later graphic can still supply
            // the first font.
            if (!font.isNull())
                firstFont = font;
        } else if (!(font == *firstFont)) {
            fontsDiffer = true;
        }
    };
    const auto meetAlignment = [&](int value) {
        // Values 0, 0 and 2 leave the alignment at 0 with the mixed flag set.
        if (alignment == kUnsetAlignment)
            alignment = value;
        else if (alignment != value)
            alignmentMixed = true;
    };

    for (Graphic* graphic : graphics) {
        if (!graphic)
            continue;
        bool hadText = false;
        for (TextArea* text : _textArrayForGraphics({graphic})) {
            if (text->contentsLength() == 0) {
                // An empty text has no character to read and counts for alignment alone. hadText
                // is not set by it, so the graphic's default font information can stand in below.
                meetAlignment(int(TextArea::textAlignment(text->currentHorizontalAlignment())));
                continue;
            }
            KMTextStorage* storage = text->contents();
            // The first character speaks for the whole text's font and colour. Two different fonts
            // settle the matter, and neither is read any further.
            if (!fontsDiffer) {
                const TextAttributes first = storage->attributesAtIndex(0);
                hadText = true;
                meetFont(fontAttribute(first));
                if (!colourFound) {
                    // A text without a colour leaves the colour to a later one.
                    colour = colorAttribute(first.value(NSForegroundColorAttributeName));
                    colourFound = colour.has_value();
                }
            }
            // The scan goes on until both are known to be mixed; while one is still uniform, later
            // texts can change it.
            if (!(spacingMixed && alignmentMixed)) {
                storage->enumerateAttribute(NSParagraphStyleAttributeName, {0, storage->length()},
                                            [&](const QVariant& value, NSRange, bool*) {
                                                // Stretches without a paragraph style count neither
                                                // for spacing nor for alignment.
                                                if (!value.isValid())
                                                    return;
                                                const ParagraphStyle style = value.value<ParagraphStyle>();
                                                if (spacing == kUnsetSpacing)
                                                    spacing = style.lineSpacing();
                                                else if (spacing != style.lineSpacing())
                                                    spacingMixed = true;
                                                meetAlignment(int(style.alignment()));
                                            });
            }
            // Stands outside the conditions above, so kerning is still gathered after the other
            // answers are settled.
            KMFontManager::addKerningStates(*storage, text->trackingAndKerningRange(), kerning);
        }
        if (!fontsDiffer && !hadText) {
            const QVariantMap& info = graphic->defaultFontInfo();
            if (!colourFound) {
                colour = KAColor::colorFromPropertyListRepresentation(info.value(kInfoColorKey));
                colourFound = colour.has_value();
            }
            Font font;
            // Name and size are both needed; with either one absent the font stays null.
            if (info.contains(kInfoFontKey) && info.contains(kInfoSizeKey))
                font = Font::fontWithName(info.value(kInfoFontKey).toString(), info.value(kInfoSizeKey).toDouble());
            meetFont(font);
        }
    }
    // Graphics with no font of their own borrow the text tool's; an empty list does not, and gives
    // the manager a null font.
    if (!firstFont && !graphics.isEmpty()) {
        const Font tool = textToolFont();
        if (!tool.isNull())
            firstFont = tool;
    }
    manager.setSelectedFont(firstFont.value_or(Font()), fontsDiffer);
    // When no paragraph style was met the spacing is not sent at all, whereas the alignment is
    // sent in either case, as 0 when there was none.
    if (spacing != kUnsetSpacing)
        manager.setInterLineSpacing(spacing, spacingMixed);
    manager.setAlignment(alignment == kUnsetAlignment ? 0u : unsigned(alignment), alignmentMixed);
    manager.setKerningStates(kerning);
    manager.setFontColor(colour);
}

bool FontHelper::isTextOutlinedForGraphics(const QList<Graphic*>& graphics) const
{
    const std::optional<TextAttributes> first = firstTextAttributes(graphics);
    if (!first || !first->contains(NSStrokeWidthAttributeName))
        return false;
    // Any width other than zero counts as an outline, a negative one too.
    return first->value(NSStrokeWidthAttributeName).toDouble() != 0;
}

bool FontHelper::isTextUnderlinedForGraphics(const QList<Graphic*>& graphics) const
{
    // Only the first character decides, so an underline that starts further on does not count.
    const std::optional<TextAttributes> first = firstTextAttributes(graphics);
    return first && first->value(NSUnderlineStyleAttributeName).toInt() != 0;
}
