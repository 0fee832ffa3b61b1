// The text area's object, storages, change propagation and settings.
#include "text/TextArea.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "styles/TextPositionStyleElement.h"

#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFDelayedEvent.h"
#include "KytoFoundation/QueuedCalls.h"

namespace TextAreaDetail {

// Turns undo registration off for a scope (nothing without an undo manager).
class UndoRegistrationOff {
public:
    explicit UndoRegistrationOff(UndoManager* manager) : m_manager(manager)
    {
        if (m_manager)
            m_manager->disableUndoRegistration();
    }
    ~UndoRegistrationOff()
    {
        if (m_manager)
            m_manager->enableUndoRegistration();
    }
    UndoRegistrationOff(const UndoRegistrationOff&) = delete;
    UndoRegistrationOff& operator=(const UndoRegistrationOff&) = delete;

private:
    UndoManager* m_manager;
};

UndoManager* undoManagerOf(const Graphic* graphic)
{
    return graphic ? graphic->undoManager() : nullptr;
}

// What a plain string carries when it becomes a text: what a fresh platform text storage gives
// its characters.
const TextAttributes& defaultTextAttributes()
{
    static const TextAttributes attributes = [] {
        const TextStorage sample(QStringLiteral("TEMP"));
        return sample.attributesAtIndex(0);
    }();
    return attributes;
}

// Gives every paragraph-style run of text the alignment (only the runs without a style when
// unstyledOnly); record (may be empty) is told each run's range and previous style before the
// new one is set.
template <typename Text>
void alignParagraphs(Text& text, NSTextAlignment alignment,
                     const std::function<void(const QVariant& old, NSRange run)>& record, bool unstyledOnly = false)
{
    const qsizetype length = text.length();
    qsizetype index = 0;
    while (index < length) {
        NSRange run;
        const QVariant value = text.attributeAtIndexLongestEffectiveRange(NSParagraphStyleAttributeName, index, &run,
                                                                          {index, length - index});
        run = NSIntersectionRange(run, {index, length - index});
        if (run.length <= 0)
            break;
        const bool styled = value.metaType() == QMetaType::fromType<ParagraphStyle>();
        const ParagraphStyle old = styled ? value.value<ParagraphStyle>() : ParagraphStyle::defaultParagraphStyle();
        if (old.alignment() != alignment && !(unstyledOnly && styled)) {
            ParagraphStyle aligned = old;
            aligned.setAlignment(alignment);
            if (record)
                record(value, run); // null for a run without style: undo leaves it without
            text.addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(aligned), run);
        }
        index = run.end();
    }
}

} // namespace TextAreaDetail

using namespace TextAreaDetail;

TextArea::TextArea(Graphic* graphic) : m_graphic(graphic) {}

Graphic* TextArea::solidGraphic() const
{
    return m_graphic.get();
}

TextArea::~TextArea()
{
    cancelQueuedCalls(this);
    if (TextView* editor = m_personalEditor) {
        editor->setDelegate(nullptr);
        if (m_contents)
            m_contents->removeLayoutManager(editor->layoutManager());
        delete editor;
    }
    if (m_removeOldEditor)
        m_removeOldEditor->invokeIfPending();
    delete m_oldPersonalEditor.data();
    if (m_contents)
        m_contents->setFastDelegate(nullptr);
}

void TextArea::registerUndo(std::function<void()> inverse, bool displayHook)
{
    Graphic* graphic = solidGraphic();
    if (!graphic)
        return;
    if (displayHook)
        if (GraphDocument* document = graphic->graphDocument())
            document->prepareUndoToDisplayTheActiveDocument();
    if (UndoManager* undo = graphic->undoManager())
        undo->registerUndoWithTarget(this, std::move(inverse));
}

// ---- Storages ---------------------------------------------------------------------------------

KMTextStorage* TextArea::contents()
{
    if (!m_contents) {
        const UndoRegistrationOff off(undoManagerOf(solidGraphic()));
        setContents(QString());
    }
    return m_contents.get();
}

void TextArea::setContents(const Contents& contents)
{
    const bool reportChange = m_contents || !contents.plain() || !contents.plain()->isEmpty();
    if (contents.storage() && contents.storage() == m_contents.get())
        return;
    if (reportChange)
        prepareForContentsChanges();

    // The attributed form of the argument, when it has one.
    std::optional<AttributedString> attributed;
    if (contents.movable())
        attributed = std::move(*contents.movable());
    else if (contents.attributed())
        attributed = *contents.attributed();
    else if (contents.storage())
        attributed = contents.storage()->attributedString();

    if (m_contents) {
        m_contents->setFastDelegate(nullptr);
        struct Reattach {
            TextArea* area;
            ~Reattach() { area->m_contents->setFastDelegate(area); }
        } reattach{this};
        if (attributed) {
            m_contents->setAttributedString(*attributed);
            m_contents->invalidateAttributesInRange({0, m_contents->length()});
        } else {
            m_contents->setString(*contents.plain());
            m_contents->invalidateAttributesInRange({0, m_contents->length()});
            makeContentsUseHorizontalAlignment();
        }
    } else {
        AttributedString text;
        if (attributed) {
            text = std::move(*attributed);
        } else {
            text = AttributedString(*contents.plain(), defaultTextAttributes());
            adjustAlignment(text);
        }
        m_contents = makeRef<KMTextStorage>(std::move(text));
        m_contents->invalidateAttributesInRange({0, m_contents->length()});
        m_contents->setFastDelegate(this);
    }
    // The storage told no one while it was being set.
    charactersDidChange(m_contents.get());
    if (reportChange)
        _contentsChanged();
}

void TextArea::undoableSetContents(const AttributedString& contents)
{
    const AttributedString current = m_contents ? m_contents->realTextStorage() : AttributedString();
    registerUndo([self = Ref<TextArea>(this), current] { self->undoableSetContents(current); });
    setContents(contents);
}

void TextArea::prepareForContentsChanges()
{
    // Off a canvas there is nothing to register with (reading fills every text so): the old
    // contents are not even copied.
    const Graphic* graphic = solidGraphic();
    if (!graphic || !graphic->model())
        return;
    if (m_contents) {
        const AttributedString current = m_contents->realTextStorage();
        registerUndo([self = Ref<TextArea>(this), current] { self->setContents(current); });
    } else {
        registerUndo([self = Ref<TextArea>(this)] { self->setContents(QString()); });
    }
}

TextStorage* TextArea::displayContents() const
{
    return m_displayContents ? m_displayContents.get() : m_contents.get();
}

TextStorage* TextArea::activeContents() const
{
    if (isEditing())
        return m_contents.get();
    return displayContents();
}

KMTextStorage* TextArea::outlineContents()
{
    if (!m_outlineContents)
        m_outlineContents = makeRef<KMTextStorage>();
    AttributedString copy(m_contents ? m_contents->string() : QString());
    if (m_contents) {
        m_contents->enumerateAttributesInRange({0, m_contents->length()}, [&](const TextAttributes& attributes, NSRange run, bool*) {
            const QVariant font = attributes.value(NSFontAttributeName);
            if (font.metaType() != QMetaType::fromType<Font>() || font.value<Font>().isNull())
                return;
            const Font outlineFont = Font::fontWithName(font.value<Font>().fontName(), kOutlineFontSize);
            copy.setAttributes({{NSFontAttributeName, QVariant::fromValue(outlineFont)}}, run);
        });
    }
    // Through the storage's edits, so that the outline editor showing it lays it out again.
    static_cast<TextStorage&>(*m_outlineContents).setAttributedString(copy);
    return m_outlineContents.get();
}

void TextArea::updateDisplayContents()
{
    // Without a display copy, a text that is empty or holds no tag keeps none, on whatever canvas:
    // placing thousands of graphics then looks for none of their canvases. (An empty string holds
    // no tag: the answer kept for it is read alone, not its length beside it.)
    if (!m_displayContents && (!m_contents || !m_contents->mayHoldTags()))
        return;
    Graphic* graphic = solidGraphic();
    updateDisplayContentsForModel(graphic ? graphic->model() : nullptr);
}

const AttributedString& TextArea::defaultContents()
{
    static const AttributedString empty;
    return empty;
}

// ---- Change propagation -----------------------------------------------------------------------

void TextArea::textStorageDidProcessEditing(KMTextStorage*)
{
    if (m_ignoreDidProcessEditing)
        return;
    if (isEditing()) {
        // The editor follows its own edits; others' (the font panel's, undo's) resize it once.
        queueSelectorOnce(static_cast<const void*>(this), QStringLiteral("_resizePersonalEditor"),
                          [this] { _resizePersonalEditor(); });
        return;
    }
    const UndoManager* undo = undoManagerOf(solidGraphic());
    if (undo && (undo->isUndoing() || undo->isRedoing()))
        _contentsChangedWhileUndoingOrRedoing();
    else
        _contentsChanged();
}

void TextArea::adjustAlignment(KMTextStorage* storage)
{
    if (storage)
        adjustAlignment(static_cast<TextStorage&>(*storage));
}

void TextArea::textStorageDidEdit(KMTextStorage*)
{
    // Edits made while the text is edited in place, or outside any editing group, reach the
    // graphic's change announcements late or never; its kept archive and its kept close reach
    // hold the text before them.
    if (Graphic* graphic = solidGraphic()) {
        graphic->forgetKeptArchive();
        graphic->forgetCloseDrawingReach();
    }
}

void TextArea::charactersDidChange(KMTextStorage*)
{
    if (Graphic* graphic = solidGraphic()) {
        // Set whole, the text may not announce its change (a reading sets every text so).
        graphic->forgetCloseDrawingReach();
        graphic->textCharactersDidChange();
    }
}

void TextArea::_contentsChanged()
{
    if (isEditing()) {
        _updateGroupBounds();
        return;
    }
    // Held for the length of the change: the graphic may let go of its text while it reacts.
    const Ref<TextArea> self(this);
    Graphic* graphic = solidGraphic();
    if (graphic)
        graphic->willChange();
    const QRectF bounds = m_bounds;
    updateDisplayContents();
    resizeIfNeeded();
    // The reach bounds what the text may draw in its bounds whatever it says: known still (the
    // graphic was not moved or resized meanwhile) and the text still owing its measure, it holds
    // after the change as before.
    QRectF reach;
    const bool keepsReach = graphic && graphic->knownDrawingReach(&reach) && m_bounds == bounds
        && isMeasureStale() && contentsLength() > 0;
    if (Graphic* still = solidGraphic()) {
        still->didChange(0x1);
        if (keepsReach && still == graphic)
            still->keepDrawingReach(reach);
        else if (still == graphic && graphic->model() && graphic->model()->isAccumlatingGraphicChanges())
            // A batch asks every changed graphic its reach when it ends, by then from memory
            // long gone cold for thousands of texts; worked out here, from the bounds, flow and
            // style this change has just read, it stands until the graphic changes again.
            graphic->drawingReach();
    }
}

void TextArea::_contentsChangedWhileUndoingOrRedoing()
{
    const UndoRegistrationOff off(undoManagerOf(solidGraphic()));
    _contentsChanged();
}

void TextArea::_updateGroupBounds()
{
    Graphic* graphic = solidGraphic();
    if (!graphic || textFlow() != FlowResizeGraphic)
        return;
    for (Graphic* group = graphic->group(); group; group = group->group())
        group->forceRecomputeBounds();
}

// ---- Queries ----------------------------------------------------------------------------------

bool TextArea::containsVisibleCharacters() const
{
    if (!m_contents)
        return false;
    const QString& text = m_contents->string();
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

bool TextArea::isWorthSaving() const
{
    return contentsLength() > 0 && !(m_contents->realTextStorage() == defaultContents());
}

bool TextArea::isEditable() const
{
    const Graphic* graphic = solidGraphic();
    if (!graphic || !graphic->isEditable())
        return false;
    const KMLayer* layer = graphic->layer();
    return !layer || layer->isEditable();
}

// ---- Settings ---------------------------------------------------------------------------------

TextPositionStyleElement* TextArea::textPositionElement() const
{
    const Graphic* graphic = solidGraphic();
    return graphic ? graphic->textPositionStyle() : nullptr;
}

const TextPositionStyleElement* TextArea::textPositionForReading() const
{
    const Graphic* graphic = solidGraphic();
    return graphic ? graphic->textPositionForReading() : nullptr;
}

qint32 TextArea::textFlow() const
{
    const TextPositionStyleElement* element = textPositionForReading();
    return element ? element->textFlow() : kNoGraphicTextFlow;
}

bool TextArea::autoWrap() const
{
    const TextPositionStyleElement* element = textPositionForReading();
    return element ? element->autoWrap() : true;
}

qint32 TextArea::textPlacement() const
{
    const TextPositionStyleElement* element = textPositionForReading();
    return element ? element->verticalPlacement() : 1;
}

quint32 TextArea::paddingAroundTextInPixels() const
{
    const TextPositionStyleElement* element = textPositionForReading();
    return element ? quint32(std::max(0, element->paddingAroundTextInPixels())) : kNoGraphicPadding;
}

quint32 TextArea::verticalPadding() const
{
    const TextPositionStyleElement* element = textPositionForReading();
    return element ? quint32(std::max(0, element->verticalPadding())) : kNoGraphicVerticalPadding;
}

void TextArea::setPaddingAroundTextInPixels(quint32 padding)
{
    const quint32 old = paddingAroundTextInPixels();
    registerUndo([self = Ref<TextArea>(this), old] { self->setPaddingAroundTextInPixels(old); });
    if (TextPositionStyleElement* element = textPositionElement())
        element->setPaddingAroundTextInPixels(qint32(std::min<quint32>(padding, TextPositionStyleElement::kMaxPadding)));
    paddingChanged();
}

void TextArea::setVerticalPadding(quint32 padding)
{
    const quint32 old = verticalPadding();
    registerUndo([self = Ref<TextArea>(this), old] { self->setVerticalPadding(old); });
    if (TextPositionStyleElement* element = textPositionElement())
        element->setVerticalPadding(qint32(std::min<quint32>(padding, TextPositionStyleElement::kMaxPadding)));
    paddingChanged();
}

void TextArea::paddingChanged()
{
    Graphic* graphic = solidGraphic();
    if (textFlow() != FlowResizeGraphic || (graphic && graphic->isManipulatingBounds())) {
        resizeIfNeeded();
        if (graphic)
            graphic->textAreaDidChangeSize(this);
    } else if (graphic) {
        graphic->startBoundsManipulation();
        resizeIfNeeded();
        graphic->stopBoundsManipulation();
    } else {
        resizeIfNeeded();
    }
    if (Graphic* still = solidGraphic())
        still->didChange(0x1);
}

void TextArea::setHyphenationFactor(float factor)
{
    const float old = m_hyphenationFactor;
    registerUndo([self = Ref<TextArea>(this), old] { self->setHyphenationFactor(old); });
    m_hyphenationFactor = factor;
    if (contentsLength() > 0)
        if (Graphic* graphic = solidGraphic())
            graphic->didChange(0x1);
}

void TextArea::setAllowsHyphenation(bool allows)
{
    if (allows != allowsHyphenation())
        setHyphenationFactor(allows ? 1.0f : 0.0f);
}

// ---- Alignment --------------------------------------------------------------------------------

NSTextAlignment TextArea::textAlignment(qint32 horizontalAlignment)
{
    switch (horizontalAlignment) {
    case AlignCenter: return NSCenterTextAlignment;
    case AlignRight: return NSRightTextAlignment;
    case AlignJustified: return NSJustifiedTextAlignment;
    default: return NSLeftTextAlignment;
    }
}

qint32 TextArea::horizontalAlignmentFromTextAlignment(NSTextAlignment textAlignment)
{
    switch (textAlignment) {
    case NSCenterTextAlignment: return AlignCenter;
    case NSRightTextAlignment: return AlignRight;
    case NSJustifiedTextAlignment: return AlignJustified;
    default: return AlignLeft;
    }
}

qint32 TextArea::horizontalAlignment()
{
    if (contentsLength() == 0)
        return m_horizontalAlignment;
    const QVariant style = m_contents->attributeAtIndex(NSParagraphStyleAttributeName, 0);
    if (style.metaType() == QMetaType::fromType<ParagraphStyle>())
        m_horizontalAlignment = horizontalAlignmentFromTextAlignment(style.value<ParagraphStyle>().alignment());
    return m_horizontalAlignment;
}

void TextArea::_setHorizontalAlignment(qint32 alignment)
{
    storeHorizontalAlignment(alignment, horizontalAlignment());
}

// Undo and redo swap the two values they were given: the paragraphs, which horizontalAlignment()
// reads, are restored by their own undo before or after this one, so reading them here again
// would record the alignment being put back as the one to redo.
void TextArea::storeHorizontalAlignment(qint32 alignment, qint32 old)
{
    if (const Graphic* graphic = solidGraphic(); graphic && graphic->model())
        registerUndo([self = Ref<TextArea>(this), old, alignment] { self->storeHorizontalAlignment(old, alignment); });
    // A graphic still on its default style keeps it unmade when the default already says so.
    const Graphic* graphic = solidGraphic();
    const TextPositionStyleElement* current = textPositionForReading();
    const bool asDefault = graphic && !graphic->hasOwnStyle() && current && current->horizontalAlignment() == alignment;
    if (!asDefault)
        if (TextPositionStyleElement* element = textPositionElement())
            element->setHorizontalAlignment(alignment);
    m_horizontalAlignment = alignment;
}

void TextArea::makeContentsUseHorizontalAlignment()
{
    if (contentsLength() > 0)
        adjustAlignment();
}

void TextArea::adjustAlignment()
{
    if (contentsLength() == 0)
        return;
    const Ref<KMTextStorage> storage = m_contents;
    storage->beginEditing();
    try {
        adjustAlignment(static_cast<TextStorage&>(*storage));
    } catch (...) {
        storage->endEditing();
        throw;
    }
    storage->endEditing();
}

void TextArea::adjustAlignment(TextStorage& text)
{
    UndoManager* undo = undoManagerOf(solidGraphic());
    if (undo && &text == m_contents.get()) {
        // The own text's runs are put back through the restore that records its redo.
        QList<AttributeRun> old;
        alignParagraphs(text, textAlignment(m_horizontalAlignment),
                        [&](const QVariant& style, NSRange run) { old.append({run, style}); });
        if (!old.isEmpty())
            registerUndo([self = Ref<TextArea>(this), old] { self->_restoreRuns(NSParagraphStyleAttributeName, old); },
                         false);
        return;
    }
    const Ref<TextStorage> held(&text);
    // Undo replays in reverse: it begins the text's editing, puts back each run's old style and
    // ends the editing.
    if (undo)
        undo->registerUndoWithTarget(&text, [held] { held->endEditing(); });
    alignParagraphs(text, textAlignment(m_horizontalAlignment), [&](const QVariant& old, NSRange run) {
        if (undo)
            undo->registerUndoWithTarget(&text, [held, old, run] {
                if (old.isValid())
                    held->addAttribute(NSParagraphStyleAttributeName, old, run);
                else
                    held->removeAttribute(NSParagraphStyleAttributeName, run);
            });
    });
    if (undo)
        undo->registerUndoWithTarget(&text, [held] { held->beginEditing(); });
}

void TextArea::adjustAlignment(AttributedString& text) const
{
    alignParagraphs(text, textAlignment(m_horizontalAlignment), {});
}

void TextArea::alignUnstyledParagraphs(AttributedString& text)
{
    alignParagraphs(text, textAlignment(horizontalAlignment()), {}, true);
}
