/*
 * Turns keys, mouse events and input method events into selection changes and edits of the text
 * storage held by a layout manager, and paints the result. Edits made by typing, deleting, pasting
 * and composing go through replaceRange, which changes the storage inside an editing bracket,
 * records undo if asked, moves the insertion point and schedules the redraw; the caller then tells
 * the delegate. Undo and redo write to the storage directly from recorded steps. Geometry is kept
 * in editor units, and editorToWidgetTransform maps them to widget pixels, turned or not, for
 * painting, hit testing and the input method.
 */
#include "AppKit/TextView.h"

#include "AppKit/SpellChecker.h"

#include "AppKit/TextLayoutManager.h"
#include "AppKit/QtEventSource.h"
#include "AppKit/RTFReader.h"
#include "AppKit/RTFWriter.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "KytoBase/KBAssert.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>
#include <QPalette>
#include <QPointer>

#include <algorithm>

namespace TextViewDetail {

const QString kPlainTextType = QStringLiteral("text/plain");
const QString kRTFType = QStringLiteral("text/rtf");
constexpr char16_t kLineSeparator = u'\n';
constexpr char16_t kTabCharacter = u'\t';
// Pixel measures like this one are multiplied by 1 / pixelsPerUnit where they are drawn, because
// the painter already scales editor units; without that the insertion point would thicken as the
// scale grows.
constexpr qreal kInsertionPointWidth = 1; // device pixels
constexpr qreal kTurnedMaskMargin = 2;  // widget pixels kept around a turned editor's outline
constexpr qreal kSpellingMarkWidth = 2;          // device pixels
constexpr QRgb kSpellingMarkColor = 0xFFE0301E;    // the red of a misspelling

// Where an editor draws its selection, or its insertion point (editor units).
QRectF selectionDisplayRect(TextView& view)
{
    // The drawn insertion point is one pixel wide and starts at the caret's left edge, so the
    // rectangle is widened to leave a spare pixel on both sides. At 2 pixels per unit a pixel is
    // 0.5 units: the rectangle gains 0.5 on the left and 1 on the right.
    const NSRange selected = view.selectedRange();
    if (selected.length == 0) {
        const qreal pixel = 1.0 / (view.pixelsPerUnit() > 0 ? view.pixelsPerUnit() : 1.0);
        return view.insertionPointRect().adjusted(-pixel, 0, (kInsertionPointWidth + 1) * pixel, 0);
    }
    QRectF shown;
    for (const QRectF& r : view.layoutManager()->rectsForCharacterRange(selected))
        shown = shown.united(r);
    return shown.translated(view.textContainerOrigin());
}

// The keys a text view takes before any menu's key equivalent sees them.
bool isEditorShortcut(const QKeyEvent* key)
{
    // Called for ShortcutOverride events, where accepting makes Qt deliver the key as an ordinary
    // press instead of triggering a shortcut. Besides the standard editing keys and the listed
    // navigation keys, whatever produces text counts, unless Control or Meta is held; those
    // combinations stay available to menus.
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Copy, QKeySequence::Cut,
        QKeySequence::Paste, QKeySequence::SelectAll,
    };
    for (QKeySequence::StandardKey standard : editing)
        if (key->matches(standard))
            return true;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return !key->text().isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    }
}

} // namespace TextViewDetail

using namespace TextViewDetail;

TextView::TextView(TextContainer* container, QWidget* parent)
    : QWidget(parent), m_layoutManager(container ? container->layoutManager() : nullptr), m_container(container)
{
    // The layout manager is taken from the container, so the container must already belong to one.
    // Later methods use m_layoutManager and m_container without testing them, which is why
    // construction raises here instead of continuing.
    if (!m_layoutManager)
        KBRaise(NSInvalidArgumentException, QStringLiteral("a text view needs a text container held by a layout manager"));
    m_container->setTextView(this);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setAutoFillBackground(false);
    // A font is present from the start, so text typed into an empty storage has one even if
    // setFont was never called.
    m_typingAttributes = {{NSFontAttributeName, QVariant::fromValue(defaultTextFont())}};
}

TextView::~TextView()
{
    // Another view may have taken over the container in the meantime; its registration must
    // survive, so the link is cleared only if it still points here.
    if (m_container && m_container->textView() == this)
        m_container->setTextView(nullptr);
}

TextStorage* TextView::textStorage() const
{
    // Looked up through the layout manager at each call and not cached, so a replaced storage is
    // picked up. The result can be null, and callers here check for that before they touch the
    // text.
    return m_layoutManager->textStorage();
}

// ---- Geometry ----------------------------------------------------------------------------------

void TextView::setFrame(const QRectF& frame)
{
    // A container dimension that tracks the view follows the frame less the inset on both sides: a
    // frame 200 wide with an inset of 5 gives 190, and the result never falls below 0. An
    // unchanged size is not set again. The widget geometry is recomputed even when the frame is
    // equal, since the mapping from frame to widget can change by itself.
    const bool moved = frame != m_frame;
    m_frame = frame;
    QSizeF size = m_container->containerSize();
    if (m_container->widthTracksTextView())
        size.setWidth(std::max<qreal>(0, frame.width() - 2 * m_inset.x()));
    if (m_container->heightTracksTextView())
        size.setHeight(std::max<qreal>(0, frame.height() - 2 * m_inset.y()));
    if (size != m_container->containerSize())
        m_container->setContainerSize(size);
    updateWidgetGeometry();
    if (moved)
        update();
}

void TextView::updateWidgetGeometry()
{
    // The geometry has to be set before the mask is built: editorToWidgetTransform subtracts the
    // widget's own top left corner when the editor is turned, so an outline computed earlier would
    // be offset by the move.
    const QRect rect = widgetRectForFrame(displayedFrame());
    if (rect != geometry())
        setGeometry(rect);
    if (m_rotation == 0) {
        clearMask();
        return;
    }
    // Clicks beside the turned editor, inside its upright box, reach the view below.
    const QRectF local(QPointF(0, 0), m_frame.size());
    const QPolygonF outline = editorToWidgetTransform().map(QPolygonF(local));
    QPainterPath shape;
    shape.addPolygon(outline);
    QPainterPathStroker border;
    // A stroke lies half inside and half outside its path, hence the doubled width: 4 pixels of
    // stroke leave 2 pixels of margin outside the outline.
    border.setWidth(2 * kTurnedMaskMargin);
    setMask(QRegion(shape.united(border.createStroke(shape)).toFillPolygon().toPolygon()));
}

void TextView::setFrameRotation(qreal degrees, QPointF centre)
{
    // Equal values return early, so callers may pass the rotation repeatedly without causing a
    // redraw. Both values are stored before the geometry is updated, because the displayed frame
    // and the mask are derived from them.
    if (degrees == m_rotation && centre == m_rotationCentre)
        return;
    m_rotation = degrees;
    m_rotationCentre = centre;
    updateWidgetGeometry();
    update();
}

QRectF TextView::displayedFrame() const
{
    // Gives the upright box around the turned frame, which is what a widget can occupy. QTransform
    // applies the last call first: the centre goes to the origin, the turn happens, and the centre
    // goes back. A frame at (0, 0) of 100 by 20, turned 90 degrees about (50, 10), yields the box
    // at (40, -40) of 20 by 100.
    if (m_rotation == 0)
        return m_frame;
    QTransform turn;
    turn.translate(m_rotationCentre.x(), m_rotationCentre.y());
    turn.rotate(m_rotation);
    turn.translate(-m_rotationCentre.x(), -m_rotationCentre.y());
    return turn.mapRect(m_frame);
}

QTransform TextView::editorToWidgetTransform() const
{
    // The fallback to 1 keeps the transform invertible when no scale is known yet; painting and
    // mouse handling both invert it.
    const qreal scale = pixelsPerUnit() > 0 ? pixelsPerUnit() : 1.0;
    if (m_rotation == 0)
        return QTransform::fromScale(scale, scale);
    // Editor → superview (placed, then turned) → parent widget → this widget.
    QTransform placed = QTransform::fromTranslate(m_frame.x(), m_frame.y());
    // The same turn as in displayedFrame; the two must agree, or the text would be drawn and hit
    // somewhere other than in the widget's box.
    QTransform turn;
    turn.translate(m_rotationCentre.x(), m_rotationCentre.y());
    turn.rotate(m_rotation);
    turn.translate(-m_rotationCentre.x(), -m_rotationCentre.y());
    // The superview's mapping to the parent widget is recovered by sampling three points: the
    // origin gives the translation, and the differences to (1, 0) and (0, 1) give the axes. This
    // carries over scale and a flipped axis alike, and holds as long as the mapping is affine.
    const QPointF origin = parentWidgetPointForSuperviewPoint(QPointF(0, 0));
    const QPointF xAxis = parentWidgetPointForSuperviewPoint(QPointF(1, 0)) - origin;
    const QPointF yAxis = parentWidgetPointForSuperviewPoint(QPointF(0, 1)) - origin;
    const QTransform toParent(xAxis.x(), xAxis.y(), yAxis.x(), yAxis.y(), origin.x(), origin.y());
    const QPointF widgetOrigin = geometry().topLeft();
    return placed * turn * toParent * QTransform::fromTranslate(-widgetOrigin.x(), -widgetOrigin.y());
}

// ---- Selection and attributes ------------------------------------------------------------------

NSRange TextView::clampedRange(NSRange range) const
{
    // Location is clamped first and length then fits into what remains: in a text of 10 characters
    // {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}. Without a storage the result is {0, 0}.
    const qsizetype length = textStorage() ? textStorage()->length() : 0;
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length);
    return {location, std::clamp<qsizetype>(range.length, 0, length - location)};
}

void TextView::setSelectedRange(NSRange range)
{
    // Ranges outside the text raise and are not quietly shortened; the clamped copy serves to
    // detect them. Callers that cannot be sure of their range must clamp it beforehand, as
    // moveInsertionPoint does.
    const NSRange clamped = clampedRange(range);
    if (range.location < 0 || range.length < 0 || range.location > clamped.location || range.length > clamped.length)
        KBRaise(NSRangeException, QStringLiteral("selected range {%1, %2} outside the text").arg(range.location).arg(range.length));
    m_selectedRange = withinWholeCharacters(clamped);
    TextStorage* text = textStorage();
    // Typing attributes are reloaded only for an insertion point in a text that has characters. In
    // an empty text the last font and colour therefore remain in force, and during a composition
    // they stay as they were, so the committed text does not inherit the composition's underline.
    if (text && text->length() > 0 && clamped.length == 0 && !hasMarkedText()) {
        // The insertion point types like the character before it (the first one at the start).
        m_typingAttributes = text->attributesAtIndex(std::max<qsizetype>(0, clamped.location - 1));
        // An attachment belongs to its own placeholder character; left in the typing attributes it
        // would be put on the text typed after it.
        m_typingAttributes.remove(NSAttachmentAttributeName);
    }
    updateFontPanel();
    update();
    // The input method places its window by the insertion point, so it is told of the move, though
    // only while this view has the focus and is the one it serves.
    if (QGuiApplication::inputMethod() && hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition);
}

NSRange TextView::withinWholeCharacters(NSRange range) const
{
    // Typing between the halves of a surrogate pair would leave both halves broken.
    const TextStorage* text = textStorage();
    if (!text)
        return range;
    const QString& string = text->string();
    // Both ends move outward, so a range never shrinks. With a pair at positions 2 and 3, the
    // range {3, 1} becomes {2, 2}, and so does the empty range {3, 0}: a position between the
    // halves turns into a selection of the whole pair.
    const auto splitsPair = [&](qsizetype at) {
        return at > 0 && at < string.size() && string.at(at).isLowSurrogate() && string.at(at - 1).isHighSurrogate();
    };
    qsizetype start = range.location;
    qsizetype end = range.end();
    if (splitsPair(start))
        --start;
    if (splitsPair(end))
        ++end;
    return {start, end - start};
}

qsizetype TextView::anchor() const
{
    // The end of the selection that stays put while it is extended. m_anchorAtEnd tells which one
    // that is, since a range by itself has no direction; for an empty selection both answers are
    // equal.
    return m_anchorAtEnd ? m_selectedRange.end() : m_selectedRange.location;
}

void TextView::setFont(const Font& font)
{
    if (font.isNull())
        return;
    // The typing attributes change even when the text is empty, so the font applies to what is
    // typed next. Existing text changes as a whole, whatever is selected, and no undo step is
    // recorded. A null font is ignored.
    m_typingAttributes.insert(NSFontAttributeName, QVariant::fromValue(font));
    if (TextStorage* text = textStorage(); text && text->length() > 0) {
        text->addAttribute(NSFontAttributeName, QVariant::fromValue(font), {0, text->length()});
        didChangeText();
    }
    update();
}

void TextView::setTextColor(const std::optional<Color>& color)
{
    TextStorage* text = textStorage();
    if (color)
        m_typingAttributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(*color));
    else
        m_typingAttributes.remove(NSForegroundColorAttributeName);
    // No colour means the attribute is removed, not set to black, which leaves the choice to
    // whoever draws the text. As with the font, the whole text is affected and undo is not
    // involved.
    if (text && text->length() > 0) {
        if (color)
            text->addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(*color), {0, text->length()});
        else
            text->removeAttribute(NSForegroundColorAttributeName, {0, text->length()});
        didChangeText();
    }
    update();
}

std::optional<Color> TextView::textColor() const
{
    // Reports the colour the next typed character would get, which need not be the colour of all
    // selected text.
    return colorAttribute(m_typingAttributes.value(NSForegroundColorAttributeName));
}

NSTextAlignment TextView::alignment() const
{
    return paragraphStyleAttribute(m_typingAttributes).alignment();
}

void TextView::setAlignmentOfSelection(NSTextAlignment alignment)
{
    ParagraphStyle typing = paragraphStyleAttribute(m_typingAttributes);
    typing.setAlignment(alignment);
    m_typingAttributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(typing));
    TextStorage* text = textStorage();
    if (!text || text->length() == 0) {
        update();
        return;
    }
    // Whole paragraphs of the selection.
    const QString& string = text->string();
    // Both ends grow to paragraph bounds, and the closing line break is included because it
    // carries the paragraph style too. In "ab\ncd\nef" with the insertion point at 4, start
    // becomes 3 and end 6. After a final line break the range is empty, so only the typing
    // attributes change.
    qsizetype start = m_selectedRange.location;
    while (start > 0 && string.at(start - 1) != kLineSeparator)
        --start;
    qsizetype end = m_selectedRange.end();
    while (end < string.size() && string.at(end) != kLineSeparator)
        ++end;
    if (end < string.size())
        ++end;
    if (end <= start)
        return;
    // One bracket around the loop makes the storage process the runs as a single edit.
    text->beginEditing();
    for (qsizetype index = start; index < end;) {
        NSRange run;
        ParagraphStyle style = paragraphStyleAttribute(text->attributesAtIndex(index, &run));
        // The reported run may begin before index or reach past end; it is cut to the paragraphs
        // concerned. Going run by run changes only the alignment and keeps other paragraph
        // settings that differ between runs. An empty run ends the loop, as index would no longer
        // advance.
        run = NSIntersectionRange(run, {index, end - index});
        if (run.length <= 0)
            break;
        style.setAlignment(alignment);
        text->addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(style), run);
        index = run.end();
    }
    text->endEditing();
    didChangeText();
    update();
}

// ---- Editing -----------------------------------------------------------------------------------

void TextView::replaceRange(NSRange range, const AttributedString& inserted, bool recordUndo, bool coalesce)
{
    // The common path for edits. It does not tell the delegate: callers that make a user-visible
    // change call didChangeText afterwards. The removed text and the area of the old selection
    // must be read before the storage changes, since neither can be obtained once the text and its
    // layout are different.
    TextStorage* text = textStorage();
    if (!text)
        return;
    range = clampedRange(range);
    const AttributedString removed = text->attributedSubstringFromRange(range);
    const NSRange selectionBefore = m_selectedRange;
    const QRectF selectionShownBefore = selectionDisplayRect(*this);
    text->beginEditing();
    text->replaceCharactersInRangeWithAttributedString(range, inserted);
    text->endEditing();
    const NSRange insertedRange{range.location, inserted.length()};
    if (recordUndo && m_allowsUndo) {
        // Steps below m_undoIndex can be undone, those from it upward redone. A new edit cuts off
        // the redoable ones, whose positions no longer fit the text.
        m_undoStack.resize(m_undoIndex);
        UndoStep* last = m_undoStack.empty() ? nullptr : &m_undoStack.back();
        // Typing joins the previous step if that step was typing too, nothing was removed and the
        // new text starts exactly where the step ends. After "a" at 5 the step covers {5, 1}; "b"
        // at 6 extends it to {5, 2}, and one undo removes both. Typing elsewhere starts a new
        // step.
        if (coalesce && m_coalescing && last && removed.length() == 0 && last->range.end() == range.location) {
            last->inserted.appendAttributedString(inserted);
            last->range.length += inserted.length();
        } else {
            m_undoStack.push_back({insertedRange, removed, inserted, selectionBefore});
        }
        m_undoIndex = m_undoStack.size();
        m_coalescing = coalesce;
    }
    // Set directly and not through setSelectedRange, so the typing attributes survive the edit:
    // text typed after a deletion keeps the style in use before it. The remembered column is
    // dropped because the insertion point moved sideways.
    m_selectedRange = {insertedRange.end(), 0};
    m_goalX = -1;
    updateFontPanel();
    // Only the lines the edit changed are drawn again, with the selection before and after it.
    const QRectF changed = m_layoutManager->takeChangedRect();
    // Without a known changed area, or with an empty frame, the whole widget is redrawn. The
    // layout's rectangle is in container coordinates and needs the container origin added; the
    // selection rectangles already include it.
    if (changed.isNull() || m_frame.isEmpty())
        update();
    else
        setNeedsDisplayInRect(changed.translated(textContainerOrigin()).united(selectionShownBefore).united(selectionDisplayRect(*this)));
}


void TextView::replaceCharactersInRange(NSRange range, const QString& string)
{
    // For changes made by the program: not undoable and not reported to the delegate. The
    // insertion point still ends up after the new text.
    replaceRange(range, AttributedString(string, m_typingAttributes), false, false);
}

void TextView::insertText(const QString& string)
{
    if (!m_editable || !textStorage())
        return;
    NSRange target = m_selectedRange;
    if (hasMarkedText()) {
        // The composition is replaced by what it produced; only that is an edit to undo.
        target = {m_markedRange.location, 0};
        // The marked range is copied and cleared before the text is removed, so from then on the
        // view no longer counts as composing. Target has already been set to the place where the
        // composition began, which is where the result goes.
        const NSRange marked = m_markedRange;
        m_markedRange = {NSNotFound, 0};
        replaceRange(marked, AttributedString(), false, false);
    }
    // Only a single UTF-16 unit typed at an insertion point may join the previous undo step. Line
    // breaks, replaced selections and longer strings, including a character made of a surrogate
    // pair, make steps of their own.
    const bool coalesce = string.size() == 1 && string.at(0) != kLineSeparator && target.length == 0;
    replaceRange(target, AttributedString(string, m_typingAttributes), true, coalesce);
    didChangeText();
}

void TextView::insertNewline()
{
    // In a field editor the key ends the editing and no character is inserted; the delegate learns
    // from the movement which key it was. insertTab works the same way, and keyDown reaches the
    // variants that ignore the field editor when Option is held.
    if (m_fieldEditor)
        return endEditingWithMovement(NSReturnTextMovement);
    insertNewlineIgnoringFieldEditor();
}

void TextView::insertNewlineIgnoringFieldEditor()
{
    breakUndoCoalescing();
    insertText(QString(kLineSeparator));
}

void TextView::insertTab()
{
    if (m_fieldEditor)
        return endEditingWithMovement(NSTabTextMovement);
    insertTabIgnoringFieldEditor();
}

void TextView::insertTabIgnoringFieldEditor()
{
    insertText(QString(kTabCharacter));
}

void TextView::insertBacktab()
{
    // Outside a field editor back-tab does nothing.
    if (m_fieldEditor)
        endEditingWithMovement(NSBacktabTextMovement);
}

void TextView::cancel()
{
    // Escape completes words in a plain text view; nothing to complete here.
}

void TextView::deleteBackward()
{
    if (!m_editable || !textStorage())
        return;
    NSRange range = m_selectedRange;
    if (range.length == 0) {
        if (range.location == 0)
            return;
        // The layout manager decides where the previous cursor position is, and the length follows
        // from its answer, because what the user sees as one character can span several UTF-16
        // units. deleteForward does the same in the other direction.
        const qsizetype from = m_layoutManager->cursorPositionFrom(range.location, TextLayoutManager::CursorMovement::Previous);
        range = {from, range.location - from};
    }
    breakUndoCoalescing();
    replaceRange(range, AttributedString(), true, false);
    didChangeText();
}

void TextView::deleteForward()
{
    if (!m_editable || !textStorage())
        return;
    NSRange range = m_selectedRange;
    if (range.length == 0) {
        if (range.location >= textStorage()->length())
            return;
        const qsizetype to = m_layoutManager->cursorPositionFrom(range.location, TextLayoutManager::CursorMovement::Next);
        range = {range.location, to - range.location};
    }
    breakUndoCoalescing();
    replaceRange(range, AttributedString(), true, false);
    didChangeText();
}

// ---- Moving the selection ----------------------------------------------------------------------

void TextView::moveInsertionPoint(qsizetype index, bool extend)
{
    const qsizetype length = textStorage() ? textStorage()->length() : 0;
    index = std::clamp<qsizetype>(index, 0, length);
    breakUndoCoalescing();
    if (!extend) {
        m_anchorAtEnd = false;
        setSelectedRange({index, 0});
        return;
    }
    // Extending keeps the anchor and spans from it to index. With the anchor at 4, index 7 gives
    // {4, 3}; going on to index 2 gives {2, 2} and sets m_anchorAtEnd, so the anchor is still read
    // as 4 next time. Index is clamped first, since setSelectedRange raises outside the text.
    const qsizetype fixed = anchor();
    m_anchorAtEnd = index < fixed;
    setSelectedRange({std::min(fixed, index), std::abs(index - fixed)});
}

void TextView::moveLeft(bool extend)
{
    m_goalX = -1;
    // A plain arrow key first collapses a selection to the side it points to, without moving
    // further. When extending, the end opposite the anchor is the one that moves.
    if (!extend && m_selectedRange.length > 0)
        return moveInsertionPoint(m_selectedRange.location, false);
    const qsizetype moving = extend && !m_anchorAtEnd && m_selectedRange.length > 0 ? m_selectedRange.end()
                                                                                    : m_selectedRange.location;
    moveInsertionPoint(m_layoutManager->cursorPositionFrom(moving, TextLayoutManager::CursorMovement::Left), extend);
}

void TextView::moveRight(bool extend)
{
    m_goalX = -1;
    if (!extend && m_selectedRange.length > 0)
        return moveInsertionPoint(m_selectedRange.end(), false);
    const qsizetype moving = extend && m_anchorAtEnd ? m_selectedRange.location : m_selectedRange.end();
    moveInsertionPoint(m_layoutManager->cursorPositionFrom(moving, TextLayoutManager::CursorMovement::Right), extend);
}

qsizetype TextView::verticalNeighbour(qsizetype index, int direction)
{
    const QRectF caret = m_layoutManager->insertionPointRectForCharacterIndex(index);
    // m_goalX is the column that vertical moves aim for, -1 when none is set. The first vertical
    // move takes it from the caret, and horizontal moves, edits and clicks reset it.
    if (m_goalX < 0)
        m_goalX = caret.x();
    // Aims half a caret height beyond the present line, which lands in the neighbouring one. A
    // caret from 20 to 36 gives 12 going up and 44 going down. Above the text the answer is its
    // start. Below it the answer is the end, provided the caret is already on the last line; half
    // a unit of tolerance absorbs rounding.
    const QPointF target(m_goalX, direction < 0 ? caret.top() - caret.height() / 2 : caret.bottom() + caret.height() / 2);
    const qsizetype length = textStorage() ? textStorage()->length() : 0;
    if (target.y() < 0)
        return 0;
    if (target.y() > m_layoutManager->usedRectForTextContainer(m_container).bottom()
        && caret.bottom() >= m_layoutManager->usedRectForTextContainer(m_container).bottom() - 0.5)
        return length;
    return m_layoutManager->characterIndexForInsertionAtPoint(target, m_container);
}

void TextView::moveUp(bool extend)
{
    const qsizetype from = extend && !m_anchorAtEnd ? m_selectedRange.end() : m_selectedRange.location;
    const qreal goal = m_goalX;
    const qsizetype to = verticalNeighbour(from, -1);
    // Keeps the column through a run of vertical moves: from x = 80 through a line only 30 wide,
    // the next longer line is again entered at 80.
    const qreal kept = goal >= 0 ? goal : m_goalX;
    moveInsertionPoint(to, extend);
    m_goalX = kept;
}

void TextView::moveDown(bool extend)
{
    const qsizetype from = extend && m_anchorAtEnd ? m_selectedRange.location : m_selectedRange.end();
    const qreal goal = m_goalX;
    const qsizetype to = verticalNeighbour(from, 1);
    const qreal kept = goal >= 0 ? goal : m_goalX;
    moveInsertionPoint(to, extend);
    m_goalX = kept;
}

qsizetype TextView::lineStartFor(qsizetype index)
{
    const qsizetype length = textStorage() ? textStorage()->length() : 0;
    if (length == 0)
        return 0;
    NSRange line;
    m_layoutManager->lineFragmentRectForGlyphAtIndex(std::min(index, length - 1), &line);
    // After a final line break the insertion point stands on an empty line of its own, although
    // the layout was asked about the last character. For "ab\n" and index 3 the line starts at 3,
    // not at 0.
    if (index == length && length > 0 && textStorage()->string().at(length - 1) == kLineSeparator)
        return length;
    return m_layoutManager->characterRangeForGlyphRange(line).location;
}

qsizetype TextView::lineEndFor(qsizetype index)
{
    const qsizetype length = textStorage() ? textStorage()->length() : 0;
    if (length == 0 || index >= length)
        return length;
    NSRange line;
    m_layoutManager->lineFragmentRectForGlyphAtIndex(index, &line);
    const NSRange characters = m_layoutManager->characterRangeForGlyphRange(line);
    qsizetype end = characters.end();
    // The insertion point stays before the line's own break.
    if (end > characters.location && end <= length && textStorage()->string().at(end - 1).isSpace())
        --end;
    return end;
}

void TextView::moveToBeginningOfLine(bool extend)
{
    m_goalX = -1;
    moveInsertionPoint(lineStartFor(m_anchorAtEnd ? m_selectedRange.location : m_selectedRange.location), extend);
}

void TextView::moveToEndOfLine(bool extend)
{
    m_goalX = -1;
    moveInsertionPoint(lineEndFor(m_selectedRange.end()), extend);
}

void TextView::moveToBeginningOfDocument(bool extend)
{
    m_goalX = -1;
    moveInsertionPoint(0, extend);
}

void TextView::moveToEndOfDocument(bool extend)
{
    m_goalX = -1;
    moveInsertionPoint(textStorage() ? textStorage()->length() : 0, extend);
}

void TextView::selectAll()
{
    m_anchorAtEnd = false;
    breakUndoCoalescing();
    setSelectedRange({0, textStorage() ? textStorage()->length() : 0});
}

void TextView::selectWordAt(qsizetype index)
{
    TextStorage* text = textStorage();
    if (!text)
        return;
    const QString& string = text->string();
    index = std::clamp<qsizetype>(index, 0, string.size());
    // Letters, digits and underscores form words. In "foo bar" index 5 selects {4, 3}, while index
    // 3, the space, selects just that character. At the end of the text the result is an empty
    // selection there.
    auto isWord = [&](qsizetype i) { return string.at(i).isLetterOrNumber() || string.at(i) == u'_'; };
    qsizetype start = index;
    qsizetype end = index;
    if (index < string.size() && isWord(index)) {
        while (start > 0 && isWord(start - 1))
            --start;
        while (end < string.size() && isWord(end))
            ++end;
    } else if (index < string.size()) {
        end = index + 1;
    }
    m_anchorAtEnd = false;
    setSelectedRange({start, end - start});
}

// ---- Clipboard ---------------------------------------------------------------------------------

void TextView::copy()
{
    TextStorage* text = textStorage();
    if (!text || m_selectedRange.length == 0)
        return;
    // Offers the selection as plain text and as RTF, so the receiver can choose and paste here can
    // restore attributes. The clipboard takes ownership of the mime data, which is why it is not
    // deleted.
    const AttributedString selected = text->attributedSubstringFromRange(m_selectedRange);
    auto* data = new QMimeData();
    data->setData(kPlainTextType, selected.string().toUtf8());
    data->setText(selected.string());
    data->setData(kRTFType, RTFFromRange(selected, {0, selected.length()}));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TextView::cut()
{
    if (!m_editable || m_selectedRange.length == 0)
        return;
    // The copy has to come before the removal, as it reads the selected text from the storage.
    copy();
    breakUndoCoalescing();
    replaceRange(m_selectedRange, AttributedString(), true, false);
    didChangeText();
}

void TextView::paste()
{
    if (!m_editable || !textStorage())
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    std::optional<AttributedString> pasted;
    // RTF is preferred because it brings its own attributes. If it is absent or cannot be read,
    // plain text is used and takes the typing attributes.
    if (data->hasFormat(kRTFType))
        pasted = attributedStringFromRTF(data->data(kRTFType));
    if (!pasted) {
        if (!data->hasText())
            return;
        // Line ends of other systems become this text's line separator.
        QString plain = data->text();
        // The pair is replaced before the single carriage return: the other way round, "a\r\nb"
        // would become two line breaks instead of one.
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        pasted = AttributedString(plain, m_typingAttributes);
    }
    breakUndoCoalescing();
    const NSRange target = hasMarkedText() ? m_markedRange : m_selectedRange;
    m_markedRange = {NSNotFound, 0};
    replaceRange(target, *pasted, true, false);
    breakUndoCoalescing();
    didChangeText();
}

// ---- Undo of the editor's own edits -------------------------------------------------------------

void TextView::applyUndoStep(const UndoStep& step, bool undoing)
{
    TextStorage* text = textStorage();
    if (!text)
        return;
    // Undo replaces the inserted range with the removed text, redo the reverse. If "cat" at 4
    // became "horse", the step holds {4, 5}: undo puts "cat" over {4, 5} and restores the old
    // selection, redo puts "horse" over {4, 3} and leaves the insertion point at 9.
    const NSRange current = undoing ? step.range : NSRange{step.range.location, step.removed.length()};
    const AttributedString& replacement = undoing ? step.removed : step.inserted;
    text->beginEditing();
    text->replaceCharactersInRangeWithAttributedString(clampedRange(current), replacement);
    text->endEditing();
    m_selectedRange = undoing ? clampedRange(step.selectionBefore)
                              : NSRange{step.range.location + replacement.length(), 0};
    // Typing after an undo or redo must not be merged into an older step.
    m_coalescing = false;
    update();
    didChangeText();
}

void TextView::undo()
{
    if (!canUndo())
        return;
    // The index is lowered before the step is used, since the step to undo lies just below it;
    // redo uses the step at the index and raises it afterwards.
    --m_undoIndex;
    applyUndoStep(m_undoStack[m_undoIndex], true);
}

void TextView::redo()
{
    if (!canRedo())
        return;
    applyUndoStep(m_undoStack[m_undoIndex], false);
    ++m_undoIndex;
}

void TextView::clearUndoStack()
{
    // Steps hold absolute positions and fit only the text they were recorded against, so undo and
    // redo steps are dropped together.
    m_undoStack.clear();
    m_undoIndex = 0;
    m_coalescing = false;
}

// ---- Marked text -------------------------------------------------------------------------------

void TextView::setMarkedText(const QString& string, NSRange selection)
{
    if (!m_editable || !textStorage())
        return;
    // The first call replaces the selection, later ones the previous state of the composition. The
    // underline goes into a copy of the typing attributes, so it marks the composition without
    // spreading to later text.
    const NSRange target = hasMarkedText() ? m_markedRange : m_selectedRange;
    TextAttributes attributes = m_typingAttributes;
    attributes.insert(NSUnderlineStyleAttributeName, 1);
    // The text being composed is not an edit of its own: only what is committed is undone.
    replaceRange(target, AttributedString(string, attributes), false, false);
    m_markedRange = string.isEmpty() ? NSRange{NSNotFound, 0} : NSRange{target.location, string.size()};
    // The selection arrives relative to the composed string and is clamped to it: {2, 0} in a
    // composition starting at 10 puts the insertion point at 12. It is set after replaceRange,
    // which would otherwise move it to the end.
    const qsizetype caret = std::clamp<qsizetype>(selection.location, 0, string.size());
    m_selectedRange = {target.location + caret, std::clamp<qsizetype>(selection.length, 0, string.size() - caret)};
    update();
}

void TextView::unmarkText()
{
    if (!hasMarkedText() || !textStorage())
        return;
    const NSRange marked = clampedRange(m_markedRange);
    m_markedRange = {NSNotFound, 0};
    // The composed text stays, as typed.
    const AttributedString composed = textStorage()->attributedSubstringFromRange(marked);
    // Inserting the bare string again with the typing attributes drops the underline, and this
    // time the edit is recorded for undo.
    replaceRange(marked, AttributedString(composed.string(), m_typingAttributes), true, false);
    didChangeText();
}

// ---- Ending the editing ------------------------------------------------------------------------

void TextView::didChangeText()
{
    if (m_delegate)
        m_delegate->textDidChange(this);
}

void TextView::endEditingWithMovement(int movement)
{
    // A pending composition is committed first, so the delegate sees the final text.
    if (hasMarkedText())
        unmarkText();
    if (m_delegate)
        m_delegate->textDidEndEditing(this, movement);
}

// ---- Events ------------------------------------------------------------------------------------

void TextView::keyDown(const Event& event)
{
    // Kept while the key is handled: an ending editor's delegate asks which key ended it.
    struct Current {
        std::optional<Event>& slot;
        std::optional<Event> previous;
        // The previous event is put back, not just cleared, so a key handled within another leaves
        // the outer one in place. Doing this in the destructor covers the many returns below.
        Current(std::optional<Event>& s, const Event& e) : slot(s), previous(std::exchange(s, e)) {}
        ~Current() { slot = std::move(previous); }
    } current(m_currentEvent, event);
    const QPointer<TextView> alive(this);
    const bool shift = event.has(ModifierFlag::Shift);
    const bool option = event.has(ModifierFlag::Option);
    if (event.has(ModifierFlag::Command)) {
        // Lower-casing lets Shift+Command+Z reach the same case as Command+Z, where shift then
        // selects redo. Command combinations that match neither switch are ignored and never typed
        // as text.
        switch (event.charactersIgnoringModifiers.isEmpty() ? 0 : event.charactersIgnoringModifiers.at(0).toLower().unicode()) {
        case u'a': return selectAll();
        case u'c': return copy();
        case u'x': return cut();
        case u'v': return paste();
        case u'z': return shift ? redo() : undo();
        case u'y': return redo();
        default: break;
        }
        switch (event.firstCharacter()) {
        case EventKeys::LeftArrow: return moveToBeginningOfLine(shift);
        case EventKeys::RightArrow: return moveToEndOfLine(shift);
        case EventKeys::UpArrow: return moveToBeginningOfDocument(shift);
        case EventKeys::DownArrow: return moveToEndOfDocument(shift);
        default: return;
        }
    }
    switch (event.firstCharacter()) {
    case EventKeys::Return:
    case EventKeys::Enter: return option ? insertNewlineIgnoringFieldEditor() : insertNewline();
    case EventKeys::Tab:
        if (shift)
            return insertBacktab();
        return option ? insertTabIgnoringFieldEditor() : insertTab();
    case EventKeys::BackTab: return insertBacktab();
    case EventKeys::Escape: return cancel();
    case EventKeys::Delete: return deleteBackward();
    case EventKeys::ForwardDelete: return deleteForward();
    case EventKeys::LeftArrow: return moveLeft(shift);
    case EventKeys::RightArrow: return moveRight(shift);
    case EventKeys::UpArrow: return moveUp(shift);
    case EventKeys::DownArrow: return moveDown(shift);
    case EventKeys::Home: return moveToBeginningOfLine(shift);
    case EventKeys::End: return moveToEndOfLine(shift);
    default: break;
    }
    // Typed text: characters outside the function-key area and the control characters.
    QString typed;
    // Both halves of a surrogate pair pass this filter, so a character outside the basic plane
    // arrives whole. A string left empty inserts nothing.
    for (QChar c : event.characters)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && !(c.unicode() >= 0xF700 && c.unicode() <= 0xF8FF))
            typed.append(c);
    if (!typed.isEmpty() && alive)
        insertText(typed);
}

qsizetype TextView::characterIndexForSuperviewPoint(QPointF point)
{
    if (m_rotation != 0) {
        // Undoes the turn about the same centre by the negative angle; after that the point can be
        // treated as if the frame were upright.
        QTransform unturn;
        unturn.translate(m_rotationCentre.x(), m_rotationCentre.y());
        unturn.rotate(-m_rotation);
        unturn.translate(-m_rotationCentre.x(), -m_rotationCentre.y());
        point = unturn.map(point);
    }
    const QPointF local = point - m_frame.topLeft() - textContainerOrigin();
    return m_layoutManager->characterIndexForInsertionAtPoint(local, m_container);
}

void TextView::mouseDownAt(QPointF parentWidgetPoint, int clickCount, bool extend)
{
    // The point goes from parent widget to this widget, through the inverted transform to editor
    // units, and finally into container coordinates, where the layout manager can find the
    // character.
    const QPointF inWidget = parentWidgetPoint - QPointF(geometry().topLeft());
    const QPointF local = editorToWidgetTransform().inverted().map(inWidget) - textContainerOrigin();
    const qsizetype index = m_layoutManager->characterIndexForInsertionAtPoint(local, m_container);
    if (TextStorage* text = textStorage(); text && m_delegate && index < text->length()) {
        const QVariant link = text->attributeAtIndex(NSLinkAttributeName, index);
        // The delegate is asked before the selection changes; if it handles the link, the click
        // has no further effect here.
        if (link.isValid() && m_delegate->textViewClickedOnLink(this, link, index))
            return;
    }
    m_goalX = -1;
    if (clickCount == 2)
        return selectWordAt(index);
    if (clickCount >= 3) {
        m_anchorAtEnd = false;
        const qsizetype start = lineStartFor(index);
        setSelectedRange({start, lineEndFor(index) - start});
        return;
    }
    moveInsertionPoint(index, extend);
    // Remembers the fixed end for a drag that follows: the anchor of an extended selection,
    // otherwise the clicked position.
    m_mouseAnchor = extend ? anchor() : index;
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const int clicks = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
    mouseDownAt(mapToParent(event->position()), clicks, event->modifiers() & Qt::ShiftModifier);
    // Dragging after a double click does not change the selection, so the selected word survives
    // small movements of the mouse.
    m_selectingWithMouse = clicks == 1;
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selectingWithMouse || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF local = editorToWidgetTransform().inverted().map(event->position()) - textContainerOrigin();
    const qsizetype index = m_layoutManager->characterIndexForInsertionAtPoint(local, m_container);
    // The mouse anchor stays fixed while the pointer crosses it: with the anchor at 10 and the
    // pointer at 6 the selection is {6, 4}, anchored at its end, so extending by keyboard
    // afterwards continues from the right side.
    m_anchorAtEnd = index < m_mouseAnchor;
    setSelectedRange({std::min(index, m_mouseAnchor), std::abs(index - m_mouseAnchor)});
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    m_selectingWithMouse = false;
}

bool TextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The editor's keys win over the menus' key equivalents while it has the focus.
        if (isEditorShortcut(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // Tab and back-tab would move the focus; the editor takes them as commands.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Routed to the press handler, which tells a double click from a single one by the event's
        // type.
        mousePressEvent(static_cast<QMouseEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    QtEventSource source(this);
    if (const std::optional<Event> converted = source.eventFromQtEvent(this, event))
        keyDown(*converted);
    // Accepted even if nothing came of the key, so it does not travel on to the parent widget.
    event->accept();
}

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_editable) {
        event->ignore();
        return;
    }
    // One event can carry committed text and the start of the next composition. The commit is
    // handled first, so the new composition is placed after it. An event without either string,
    // arriving while text is marked, means the composition was given up.
    if (!event->commitString().isEmpty() || (hasMarkedText() && event->preeditString().isEmpty())) {
        const QString commit = event->commitString();
        if (commit.isEmpty()) {
            // The composition was abandoned: its text goes.
            const NSRange marked = m_markedRange;
            m_markedRange = {NSNotFound, 0};
            replaceRange(marked, AttributedString(), false, false);
            didChangeText();
        } else {
            // Closing the undo step on both sides makes a committed composition separate from the
            // typing around it, even if it is a single character.
            breakUndoCoalescing();
            insertText(commit);
            breakUndoCoalescing();
        }
    }
    if (!event->preeditString().isEmpty()) {
        // The insertion point goes to the end of the composition unless the event names a cursor
        // position.
        qsizetype caret = event->preeditString().size();
        for (const QInputMethodEvent::Attribute& attribute : event->attributes())
            if (attribute.type == QInputMethodEvent::Cursor)
                caret = attribute.start;
        setMarkedText(event->preeditString(), {caret, 0});
    }
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    auto* self = const_cast<TextView*>(this);
    switch (query) {
    case Qt::ImEnabled: return m_editable;
    case Qt::ImCursorRectangle: {
        return editorToWidgetTransform().mapRect(self->insertionPointRect()).toAlignedRect();
    }
    case Qt::ImFont: return fontAttribute(m_typingAttributes).qFont();
    case Qt::ImCursorPosition: return int(m_selectedRange.end());
    case Qt::ImAnchorPosition: return int(m_selectedRange.location);
    // The whole text is handed over, so the cursor and anchor positions above, which count from
    // its start, are valid indexes into it.
    case Qt::ImSurroundingText: return textStorage() ? textStorage()->string() : QString();
    case Qt::ImCurrentSelection:
        return textStorage() ? textStorage()->string().mid(m_selectedRange.location, m_selectedRange.length) : QString();
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    default: return QWidget::inputMethodQuery(query);
    }
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The highlight colour and the sparing of the word being typed both depend on the focus, so
    // gaining or losing it needs a redraw.
    update();
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

// ---- Spelling ----------------------------------------------------------------------------------

void TextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    if (enabled == m_continuousSpellChecking)
        return;
    m_continuousSpellChecking = enabled;
    update();
}

QList<NSRange> TextView::misspelledWordRangesBetween(qreal top, qreal bottom)
{
    TextStorage* text = textStorage();
    if (!m_continuousSpellChecking || !text || text->length() == 0 || !SpellChecker::sharedSpellChecker().isAvailable())
        return {};
    const QPointF origin = textContainerOrigin();
    const qreal width = m_container->containerSize().width();
    const QString& string = text->string();
    // Only the text between the two heights is checked, which keeps the cost of a repaint bounded
    // by what it shows. The ends then grow to white space, as a word cut in half would be judged
    // misspelled.
    qsizetype from = m_layoutManager->characterIndexForInsertionAtPoint(QPointF(0, top) - origin, m_container);
    qsizetype to = m_layoutManager->characterIndexForInsertionAtPoint(QPointF(width, bottom) - origin, m_container);
    // Whole words at both ends.
    while (from > 0 && !string.at(from - 1).isSpace())
        --from;
    while (to < string.size() && !string.at(to).isSpace())
        ++to;
    QList<NSRange> words = SpellChecker::sharedSpellChecker().misspelledWordRanges(string, {from, to - from});
    // The word being typed is judged once the user leaves it.
    if (m_selectedRange.length == 0 && hasFocus())
        words.removeIf([&](const NSRange& word) { return word.end() == m_selectedRange.location; });
    return words;
}

void TextView::drawSpellingMarks(QPainter& painter, const QRectF& rect, QPointF origin)
{
    const QList<NSRange> words = misspelledWordRangesBetween(rect.top(), rect.bottom());
    if (words.isEmpty())
        return;
    const qreal pixel = 1.0 / (pixelsPerUnit() > 0 ? pixelsPerUnit() : 1.0);
    QPen pen(QColor(kSpellingMarkColor), kSpellingMarkWidth * pixel, Qt::DotLine, Qt::RoundCap);
    painter.save();
    painter.setPen(pen);
    for (const NSRange& word : words)
        for (const QRectF& r : m_layoutManager->rectsForCharacterRange(word)) {
            // The line is centred half its width above the bottom, which keeps it within the
            // rectangle. At 2 pixels per unit the pen is 1 unit wide and runs 0.5 above the bottom
            // edge.
            const qreal y = r.bottom() - kSpellingMarkWidth * pixel / 2;
            painter.drawLine(QPointF(r.left(), y) + origin, QPointF(r.right(), y) + origin);
        }
    painter.restore();
}

bool TextView::selectNextMisspelledWord()
{
    TextStorage* text = textStorage();
    if (!text)
        return false;
    // The search starts at the end of the selection, so repeated calls move on from the word found
    // last. It works whether or not continuous checking is on.
    const NSRange found = SpellChecker::sharedSpellChecker().checkSpellingOfString(text->string(), m_selectedRange.end());
    if (found.location == NSNotFound)
        return false;
    setSelectedRange(found);
    return true;
}

// ---- Display -----------------------------------------------------------------------------------

QRectF TextView::insertionPointRect()
{
    QRectF caret = m_layoutManager->insertionPointRectForCharacterIndex(m_selectedRange.end());
    // Where the layout gives a caret without height, the typing font's line height stands in, so
    // the insertion point stays visible.
    if (caret.height() <= 0)
        caret.setHeight(TextLayoutManager::defaultLineHeightForFont(fontAttribute(m_typingAttributes)));
    return caret.translated(textContainerOrigin());
}

void TextView::setNeedsDisplayInRect(const QRectF& rect)
{
    // Rounded outward to whole pixels, plus one more on each side for what antialiasing spreads
    // over the edge.
    update(editorToWidgetTransform().mapRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void TextView::scrollRangeToVisible(NSRange range)
{
    Q_UNUSED(range);
    // The editor grows with its text: what it shows is all of it.
}

void TextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QTransform transform = editorToWidgetTransform();
    painter.setTransform(transform);
    // The area to repaint is converted to editor units, since drawRect and the methods it calls
    // work in those.
    drawRect(painter, transform.inverted().mapRect(QRectF(event->rect())));
}

NSRange TextView::glyphRangeShownIn(const QRectF& rect)
{
    const NSRange all = m_layoutManager->glyphRangeForTextContainer(m_container);
    if (!rect.isValid())
        return all;
    // The lines whose fragments reach into the rectangle, with one line's height of margin
    // either side for glyphs that stand out of their line.
    qsizetype first = -1;
    qsizetype end = -1;
    m_layoutManager->enumerateLineFragmentsForGlyphRange(all, [&](const QRectF& fragment, const QRectF&, NSRange glyphs, bool* stop) {
        const qreal margin = fragment.height();
        if (fragment.bottom() + margin < rect.top())
            return;
        if (fragment.top() - margin > rect.bottom()) {
            *stop = true;
            return;
        }
        if (first < 0)
            first = glyphs.location;
        end = glyphs.end();
    });
    if (first < 0)
        return {all.location, 0};
    return {first, end - first};
}

void TextView::drawRect(QPainter& painter, const QRectF& rect)
{
    Q_UNUSED(rect);
    // The order of painting matters: background, selection, text backgrounds, glyphs, spelling
    // marks and finally the insertion point, so the highlight lies beneath the letters. Only the
    // glyphs and spelling marks are narrowed to the area asked for.
    const QRectF bounds(QPointF(0, 0), m_frame.size());
    if (m_drawsBackground)
        painter.fillRect(bounds, m_backgroundColor.toQColor());
    TextStorage* text = textStorage();
    const QPointF origin = textContainerOrigin();
    const qreal pixel = 1.0 / (pixelsPerUnit() > 0 ? pixelsPerUnit() : 1.0);
    if (text && m_selectedRange.length > 0) {
        const QColor highlight = palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        for (const QRectF& r : m_layoutManager->rectsForCharacterRange(m_selectedRange))
            painter.fillRect(r.translated(origin), highlight);
    }
    if (text && text->length() > 0) {
        const NSRange glyphs = glyphRangeShownIn(rect.translated(-origin));
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        m_layoutManager->drawBackgroundForGlyphRange(glyphs, origin, &painter);
        m_layoutManager->drawGlyphsForGlyphRange(glyphs, origin, &painter);
    }
    if (text && m_continuousSpellChecking)
        drawSpellingMarks(painter, rect, origin);
    // An insertion point is drawn only for an empty selection in an editable view, in the colour
    // the next character would have, or black if none is set.
    if (m_selectedRange.length == 0 && m_editable) {
        const QRectF caret = insertionPointRect();
        const Color colour = colorAttribute(m_typingAttributes.value(NSForegroundColorAttributeName)).value_or(Color::blackColor());
        painter.fillRect(QRectF(caret.x(), caret.y(), kInsertionPointWidth * pixel, caret.height()), colour.toQColor());
    }
}
