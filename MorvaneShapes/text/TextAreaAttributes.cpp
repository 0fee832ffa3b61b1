// The text area's alignment commands and undoable attribute edits: colour, font, attribute sets,
// kerning, line spacing, underline and outline, and the font panel's commands.
#include "text/TextArea.h"

#include "AppKit/TextView.h"

#include "graphics/Graphic.h"
#include "text/FontChangeSender.h"
#include "text/TextStorageEditing.h"

#include "AppKit/FontManager.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "KytoBase/KBAssert.h"

#include <functional>
#include <utility>

namespace TextAreaAttributesDetail {

// A location of NSNotFound stands for the whole text and any other range passes through untouched.
// With length 10, {NSNotFound, 0} becomes {0, 10} while {3, 2} stays {3, 2}.
NSRange wholeRangeFor(NSRange range, qsizetype length)
{
    return range.location == NSNotFound ? NSRange{0, length} : range;
}

void checkRange(NSRange range, qsizetype length, const char* operation)
{
    // An empty range at the very end passes: {10, 0} in a text of length 10 is in bounds, {10, 1}
    // raises.
    if (range.location < 0 || range.length < 0 || range.end() > length)
        KBRaise(NSRangeException, QStringLiteral("TextArea %1: range {%2, %3} out of bounds; length %4")
                                      .arg(QLatin1String(operation))
                                      .arg(range.location)
                                      .arg(range.length)
                                      .arg(length));
}

// A kern value in points; a missing or non-numeric one counts as 0.
qreal kernOf(const QVariant& value)
{
    // The value is wrapped in a one-entry attribute set so that numberAttribute can supply the
    // fallback of 0.
    return numberAttribute({{NSKernAttributeName, value}}, NSKernAttributeName, 0);
}

// The stretches of range over which one attribute's value stays the same (null where absent).
QList<std::pair<NSRange, QVariant>> stretchesOf(const TextStorage& text, const QString& name, NSRange range)
{
    // The stretches are gathered into a list first, so callers can change the same attribute while
    // looping over the result without disturbing an enumeration in progress.
    QList<std::pair<NSRange, QVariant>> stretches;
    text.enumerateAttribute(name, range, [&](const QVariant& value, NSRange stretch, bool*) {
        stretches.append({stretch, value});
    });
    return stretches;
}

void setOrRemove(TextStorage& text, const QString& name, const QVariant& value, NSRange range)
{
    // A null value means the attribute was absent, so undoing an edit that added it removes it
    // again instead of storing a null.
    if (value.isNull())
        text.removeAttribute(name, range);
    else
        text.addAttribute(name, value, range);
}

// Calls convert with the font of each font run from the start, up to the first run without one.
void forEachFontRun(const TextStorage& text, const std::function<void(const Font&, NSRange)>& convert)
{
    // The length is read once, so convert may change attributes but must not change the number of
    // characters.
    const qsizetype length = text.length();
    qsizetype index = 0;
    while (index < length) {
        NSRange run;
        const QVariant value = text.attributeAtIndexLongestEffectiveRange(NSFontAttributeName, index, &run,
                                                                         {index, length - index});
        // Clipping to what is left keeps the walk moving forwards. With one font on characters 0
        // to 3 and another on 4 to 9, convert gets {0, 4}, then {4, 6}, and the index reaches 10.
        run = NSIntersectionRange(run, {index, length - index});
        // The check for an empty run also prevents an endless loop, since index would not advance.
        if (run.length == 0 || value.metaType() != QMetaType::fromType<Font>() || value.value<Font>().isNull())
            return;
        convert(value.value<Font>(), run);
        // The next lookup starts behind the run just handed over, so convert may give that run a
        // new font.
        index = run.end();
    }
}

} // namespace TextAreaAttributesDetail

using namespace TextAreaAttributesDetail;

// ---- Alignment --------------------------------------------------------------------------------

qint32 TextArea::currentHorizontalAlignment()
{
    return horizontalAlignment();
}

void TextArea::setHorizontalAlignment(qint32 alignment)
{
    _setHorizontalAlignment(alignment);
    makeContentsUseHorizontalAlignment();
}

// ---- Undo machinery ---------------------------------------------------------------------------

void TextArea::_saveUndo(const TextStorage& text, const QString& name, NSRange range)
{
    // This has to run before the edit, because it reads the value that undo will bring back.
    range = wholeRangeFor(range, text.length());
    NSRange run;
    const QVariant old = text.attributeAtIndexLongestEffectiveRange(name, range.location, &run, range);
    // When one value covers the whole range, that value is enough for undo. For range {2, 6} a run
    // of {2, 6} stores just the value, while a run of {2, 3} means mixed values and leads to the
    // copy below.
    if (NSIntersectionRange(run, range) == range) {
        registerUndo([self = Ref<TextArea>(this), name, old, range] { self->_undoableSetAttribute(name, old, range); },
                     false);
    } else {
        // The copy holds the entire text, not only the range, because setContents replaces
        // everything.
        const AttributedString copy = text.attributedString();
        registerUndo([self = Ref<TextArea>(this), copy] { self->setContents(copy); }, false);
    }
}

// Undo calls this same method with the old value, and the _saveUndo call inside it then records
// the value being replaced, which is what makes redo work.
void TextArea::_undoableSetAttribute(const QString& name, const QVariant& value, NSRange range)
{
    range = wholeRangeFor(range, contentsLength());
    // This comes before the bounds check, so an empty range is ignored even when it lies outside
    // the text: {50, 0} in a text of 10 characters does not raise.
    if (range.length == 0)
        return; // an editor's typing attributes would take it
    checkRange(range, contentsLength(), "_undoableSetAttribute");
    const Ref<KMTextStorage> storage = m_contents;
    // Saving must precede the change below, or undo would record the new value as the old one.
    _saveUndo(*storage, name, range);
    withinEditing(*storage, [&] { setOrRemove(*storage, name, value, range); });
}

void TextArea::_undoableSetAttribute(const QString& name, const QVariant& value)
{
    const qsizetype length = contentsLength();
    if (length == 0)
        return;
    const Ref<KMTextStorage> storage = m_contents;
    const NSRange whole{0, length};
    NSRange run;
    const QVariant old = storage->attributeAtIndexLongestEffectiveRange(name, 0, &run, whole);
    // Only a run spanning the entire text proves that the value found at index 0 holds everywhere.
    if (run == whole) {
        // Setting the value the text already has throughout leaves no undo step. The form that
        // takes a range makes no such comparison.
        if (old == value)
            return;
        // No range is kept: undo applies the old value to the whole text as it is at that time.
        registerUndo([self = Ref<TextArea>(this), name, old] { self->_undoableSetAttribute(name, old); });
    } else {
        const AttributedString copy = storage->attributedString();
        registerUndo([self = Ref<TextArea>(this), copy] { self->setContents(copy); });
    }
    withinEditing(*storage, [&] { setOrRemove(*storage, name, value, whole); });
}

// The shared path of the colour, font and attribute set setters. It notes the old values run by
// run, lets set make the change, then registers _restoreRuns with those values. The set function
// must stay within range and, for a named attribute, change only that one, because nothing else is
// recorded.
void TextArea::setRunsUndoably(const QString& name, NSRange range, const std::function<void(TextStorage&)>& set)
{
    if (contentsLength() == 0 || range.length == 0)
        return;
    checkRange(range, contentsLength(), "attribute setter");
    const Ref<KMTextStorage> storage = m_contents;
    // Every run's own value, so that undo gives mixed formatting back as it was.
    QList<AttributeRun> old;
    // An empty name selects complete attribute sets instead of one attribute, and _restoreRuns
    // reads it the same way.
    if (name.isEmpty()) {
        storage->enumerateAttributesInRange(range, [&](const TextAttributes& attributes, NSRange run, bool*) {
            old.append({run, QVariant(attributes)});
        });
    } else {
        for (const auto& [stretch, value] : stretchesOf(*storage, name, range))
            old.append({stretch, value});
    }
    withinEditing(*storage, [&] { set(*storage); });
    // Registered after the change, so an exception thrown by set leaves no undo step behind. The
    // values in old were read before it.
    registerUndo([self = Ref<TextArea>(this), name, old] { self->_restoreRuns(name, old); });
}

void TextArea::_restoreRuns(const QString& name, const QList<AttributeRun>& runs)
{
    // Only what still lies inside the text: an edit that bypassed undo may have shortened it.
    QList<AttributeRun> inside;
    for (const AttributeRun& run : runs) {
        // If the text has shrunk to 7 characters, saved runs {0, 4} and {4, 6} are restored as {0,
        // 4} and {4, 3}. Without the clipping, setRunsUndoably would raise for the range.
        const NSRange range = NSIntersectionRange(run.range, {0, contentsLength()});
        if (range.length > 0)
            inside.append({range, run.value});
    }
    if (inside.isEmpty())
        return;
    // The span runs from the start of the first run to the end of the last, which relies on the
    // runs being in text order, as the enumeration delivered them. It must cover every run
    // restored, since setRunsUndoably records only what lies inside it.
    const NSRange span{inside.first().range.location, inside.last().range.end() - inside.first().range.location};
    // Restoring goes through the same setter path, so it registers its own reversal and undo can
    // be followed by redo.
    setRunsUndoably(name, span, [&](TextStorage& text) {
        for (const AttributeRun& run : inside) {
            if (name.isEmpty())
                text.setAttributes(run.value.toMap(), run.range);
            else
                setOrRemove(text, name, run.value, run.range);
        }
    });
}

// ---- The setter family ------------------------------------------------------------------------

void TextArea::setColor(const std::optional<Color>& color, NSRange range)
{
    // No colour means explicit black here; the attribute is not removed.
    const QVariant value = QVariant::fromValue(color.value_or(Color::blackColor()));
    setRunsUndoably(NSForegroundColorAttributeName, range,
                    [&](TextStorage& text) { text.addAttribute(NSForegroundColorAttributeName, value, range); });
}

void TextArea::_setFont(const Font& font, NSRange range)
{
    // A null font takes the font attribute away.
    const QVariant value = font.isNull() ? QVariant() : QVariant::fromValue(font);
    setRunsUndoably(NSFontAttributeName, range,
                    [&](TextStorage& text) { setOrRemove(text, NSFontAttributeName, value, range); });
}

void TextArea::_setAttributes(const TextAttributes& attributes, NSRange range)
{
    // The empty name makes undo keep each run's complete attribute set, since setAttributes
    // replaces all of them and not just those it is given.
    setRunsUndoably(QString(), range, [&](TextStorage& text) { text.setAttributes(attributes, range); });
}

void TextArea::setFont(const Font& font, NSRange range)
{
    // The same test is made in setRunsUndoably, but here it also spares the resize when there is
    // nothing to change.
    if (contentsLength() == 0 || range.length == 0)
        return;
    // _setFont does not resize, which lets changeFont and scaleFont set many runs and resize once
    // at the end.
    _setFont(font, range);
    resizeIfNeeded();
}

void TextArea::setAttributes(const TextAttributes& attributes, NSRange range)
{
    if (contentsLength() == 0 || range.length == 0)
        return;
    _setAttributes(attributes, range);
    resizeIfNeeded();
}

// ---- Kerning ----------------------------------------------------------------------------------

NSRange TextArea::trackingAndKerningRange() const
{
    // While the text is edited, the editor's selection; else the whole text.
    if (const TextView* editor = m_personalEditor.data()) {
        const NSRange selected = editor->selectedRange();
        // A selection reaching past the contents is passed over in favour of the whole text. A
        // bare insertion point does count as a selection, so the range can be empty and callers
        // must expect that.
        if (selected.location != NSNotFound && selected.end() <= contentsLength())
            return selected;
    }
    return {0, contentsLength()};
}

void TextArea::_modifyKerning(float delta)
{
    const NSRange range = trackingAndKerningRange();
    if (range.length == 0)
        return;
    const Ref<KMTextStorage> storage = m_contents;
    _saveUndo(*storage, NSKernAttributeName, range);
    withinEditing(*storage, [&] {
        // Each stretch keeps its own base value, so differences in kerning survive. With a delta
        // of 0.5, a stretch without kerning goes to 0.5 and one at 1.5 goes to 2.
        for (const auto& [stretch, value] : stretchesOf(*storage, NSKernAttributeName, range))
            storage->addAttribute(NSKernAttributeName, kernOf(value) + qreal(delta), stretch);
    });
    resizeIfNeeded();
}

void TextArea::useStandardKerning()
{
    // The null value removes the attribute from the whole text, whatever the editor's selection
    // is.
    _undoableSetAttribute(NSKernAttributeName, QVariant());
}

void TextArea::setTracking(float points)
{
    // This replaces the kerning in the range with one value, where _modifyKerning adds to what
    // each stretch has.
    _undoableSetAttribute(NSKernAttributeName, qreal(points), trackingAndKerningRange());
}

void TextArea::setTrackingForKernedSpans(qreal kern)
{
    const NSRange range = trackingAndKerningRange();
    if (range.length == 0)
        return;
    const Ref<KMTextStorage> storage = m_contents;
    QList<NSRange> standard;
    // Only stretches with no kern attribute at all are collected. One with an explicit 0 has a
    // value and keeps it.
    for (const auto& [stretch, value] : stretchesOf(*storage, NSKernAttributeName, range))
        if (value.isNull())
            standard.append(stretch);
    if (standard.isEmpty())
        return;
    _saveUndo(*storage, NSKernAttributeName, range);
    withinEditing(*storage, [&] {
        for (const NSRange& stretch : standard)
            storage->addAttribute(NSKernAttributeName, kern, stretch);
    });
}

std::optional<qreal> TextArea::kerning() const
{
    const qsizetype length = contentsLength();
    if (length == 0)
        return std::nullopt;
    NSRange run;
    const QVariant value = m_contents->attributeAtIndexLongestEffectiveRange(NSKernAttributeName, 0, &run, {0, length});
    // Mixed kerning has no single answer and gives nullopt, as empty text does. Text without any
    // kern attribute gives 0.
    if (run != NSRange{0, length})
        return std::nullopt;
    return kernOf(value);
}

// ---- Line spacing -----------------------------------------------------------------------------

void TextArea::setInterLineSpacing(float spacing, NSRange range, bool relative)
{
    const qsizetype length = contentsLength();
    if (length == 0)
        return;
    // The default range is a marker and must be exchanged for the real one before the bounds
    // check.
    if (range == kDefaultSpacingRange)
        range = {0, length};
    checkRange(range, length, "setInterLineSpacing");
    if (range.length == 0)
        return;
    const Ref<KMTextStorage> storage = m_contents;
    _saveUndo(*storage, NSParagraphStyleAttributeName, range);
    withinEditing(*storage, [&] {
        for (const auto& [stretch, value] : stretchesOf(*storage, NSParagraphStyleAttributeName, range)) {
            // Each stretch's own style is changed and put back, so its other paragraph settings
            // stay as they were.
            ParagraphStyle style = paragraphStyleAttribute({{NSParagraphStyleAttributeName, value}});
            // A relative change stops at 0: spacing 2 with -5 gives 0, and with 3 gives 5. An
            // absolute spacing is stored as given.
            style.setLineSpacing(relative ? std::max<qreal>(0, style.lineSpacing() + spacing) : spacing);
            storage->addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(style), stretch);
        }
    });
    resizeInBoundsManipulation();
}

std::optional<qreal> TextArea::interLineSpacing() const
{
    const qsizetype length = contentsLength();
    if (length == 0)
        return std::nullopt;
    NSRange run;
    const QVariant value =
        m_contents->attributeAtIndexLongestEffectiveRange(NSParagraphStyleAttributeName, 0, &run, {0, length});
    if (run != NSRange{0, length})
        return std::nullopt;
    // Text that has no paragraph style anywhere reports 0, whereas interLineSpacingAtIndex reports
    // nullopt for a character without one.
    return value.isNull() ? 0 : paragraphStyleAttribute({{NSParagraphStyleAttributeName, value}}).lineSpacing();
}

std::optional<qreal> TextArea::interLineSpacingAtIndex(qint32 index) const
{
    if (contentsLength() == 0)
        return std::nullopt;
    const TextAttributes attributes = m_contents->attributesAtIndex(index);
    if (!attributes.contains(NSParagraphStyleAttributeName))
        return std::nullopt;
    return paragraphStyleAttribute(attributes).lineSpacing();
}

void TextArea::resizeInBoundsManipulation()
{
    Graphic* graphic = solidGraphic();
    // Start and stop are called only when no bounds manipulation is under way. If one is, whoever
    // started it also ends it, and the resize simply takes part in it.
    if (graphic && textFlow() == FlowResizeGraphic && !graphic->isManipulatingBounds()) {
        graphic->startBoundsManipulation();
        resizeIfNeeded();
        graphic->stopBoundsManipulation();
    } else {
        resizeIfNeeded();
    }
}

// ---- Underline and outline --------------------------------------------------------------------

void TextArea::underline(FontChangeSender& sender)
{
    if (contentsLength() == 0)
        return;
    // The sender's state is the one before the command: Off turns the underline on for the whole
    // text, and any other state removes it.
    _undoableSetAttribute(NSUnderlineStyleAttributeName,
                          sender.state() == FontChangeSender::State::Off ? QVariant(int(NSUnderlineStyleSingle)) : QVariant());
}

void TextArea::outline(FontChangeSender& sender)
{
    if (contentsLength() == 0)
        return;
    // This toggles like underline, with the stroke width as the attribute that is set or removed.
    _undoableSetAttribute(NSStrokeWidthAttributeName,
                          sender.state() == FontChangeSender::State::Off ? QVariant(kOutlineStrokeWidth) : QVariant());
}

// ---- Font panel -------------------------------------------------------------------------------

void TextArea::changeTextColor(const QColor& color)
{
    if (contentsLength() == 0)
        return;
    const Color newColor = Color::fromQColor(color);
    const Ref<KMTextStorage> storage = m_contents;
    withinEditing(*storage, [&] {
        for (const auto& [stretch, value] : stretchesOf(*storage, NSForegroundColorAttributeName, {0, storage->length()}))
            if (colorAttribute(value) != newColor)
                setColor(newColor, stretch);
    });
}

void TextArea::changeFont(FontChangeSender& sender)
{
    if (contentsLength() == 0)
        return;
    // Holds the text area until the method ends, since it is still used after the sender and the
    // setters have run.
    const Ref<TextArea> self(this);
    const Ref<KMTextStorage> storage = m_contents;
    withinEditing(*storage, [&] {
        forEachFontRun(*storage, [&](const Font& font, NSRange run) {
            const Font converted = sender.convertFont(font);
            // Runs the sender leaves alone are not set again, so they add no undo steps.
            if (converted != font)
                _setFont(converted, run);
        });
    });
    resizeInBoundsManipulation();
    if (Graphic* graphic = solidGraphic())
        graphic->didChange(0x1);
}

void TextArea::scaleFont(float factor)
{
    if (contentsLength() == 0)
        return;
    const Ref<TextArea> self(this);
    const Ref<KMTextStorage> storage = m_contents;
    const FontManager& fonts = FontManager::sharedFontManager();
    withinEditing(*storage, [&] {
        forEachFontRun(*storage, [&](const Font& font, NSRange run) {
            // The factor applies to each run's own size, so proportions hold: with 1.5, sizes 12
            // and 24 become 18 and 36.
            const Font scaled = fonts.convertFontToSize(font, font.pointSize() * qreal(factor));
            if (scaled != font)
                _setFont(scaled, run);
        });
    });
    resizeIfNeededAndKeepOrigin(true);
    if (Graphic* graphic = solidGraphic())
        graphic->didChange(0x1);
}

void TextArea::changeAttributes(FontChangeSender& sender)
{
    if (contentsLength() == 0)
        return;
    const Ref<TextArea> self(this);
    // The conversion is made on a separate copy, so the contents stay unchanged until
    // undoableSetContents receives the finished text.
    AttributedString converted = m_contents->realTextStorage();
    QList<std::pair<NSRange, TextAttributes>> runs;
    converted.enumerateAttributesInRange({0, converted.length()}, [&](const TextAttributes& attributes, NSRange run, bool*) {
        runs.append({run, sender.convertAttributes(attributes)});
    });
    // The new sets are applied only after the enumeration is over, because changing attributes
    // during it could shift the runs it is walking.
    for (const auto& [run, attributes] : runs)
        converted.setAttributes(attributes, run);
    undoableSetContents(converted);
    resizeIfNeeded();
    if (Graphic* graphic = solidGraphic())
        graphic->didChange(0x1);
}
