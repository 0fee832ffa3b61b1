/*
 * Turns the keys typed in a row's field editor into outline actions, with the plain text behaviour
 * as the fallback. Keys that end the edit go to the outline view found through the parent widget,
 * while Up and Down go to the row found through the delegate, and both lookups can give null.
 * Losing the focus closes the edit through the same delegate.
 */
#include "window/KMOutlineTextView.h"

#include "window/KMOutlineCell.h"
#include "window/KMOutlineTextArea.h"
#include "window/KMOutlineView.h"

#include <QFocusEvent>
#include <QPointer>

KMOutlineTextView::KMOutlineTextView(TextContainer* container) : TextView(container) {}

KMOutlineView* KMOutlineTextView::outlineView() const
{
    return dynamic_cast<KMOutlineView*>(parentWidget());
}

KMOutlineCell* KMOutlineTextView::outlineCell() const
{
    auto* text = dynamic_cast<KMOutlineTextArea*>(delegate());
    return text ? text->outlineCell() : nullptr;
}

bool KMOutlineTextView::isEnterTheCurrentEvent() const
{
    const Event* event = currentEvent();
    return event && event->type == EventType::KeyDown && !event->characters.isEmpty()
        && event->characters.at(0).unicode() == EventKeys::Enter;
}

// At the end of the text the character before the caret is the reference. Empty text gives -1 and
// a caret at 0 gives 0, so both answer (0, 11) without asking for a caret rectangle.
QPointF KMOutlineTextView::insertionPoint()
{
    const NSRange selected = selectedRange();
    const qsizetype length = textStorage() ? textStorage()->length() : 0;
    const qsizetype reference = selected.location == length ? qsizetype(selected.location) - 1 : qsizetype(selected.location);
    if (reference <= 0)
        return QPointF(0, kBaseline);
    const QRectF caret = insertionPointRect();
    return QPointF(caret.x(), caret.y() + kBaseline);
}

void KMOutlineTextView::keyDown(const Event& event)
{
    // Arrows with a modifier, such as Shift-Up, stay with the text view.
    const bool plain = !(event.modifierFlags & (ModifierFlag::Shift | ModifierFlag::Option | ModifierFlag::Command
                                                | ModifierFlag::Control));
    if (plain && event.type == EventType::KeyDown && !event.characters.isEmpty()) {
        const char16_t key = event.characters.at(0).unicode();
        if (key == EventKeys::UpArrow)
            return moveUpThroughOutline();
        if (key == EventKeys::DownArrow)
            return moveDownThroughOutline();
    }
    TextView::keyDown(event);
}

void KMOutlineTextView::insertNewline()
{
    // The call names the base class because the override below would take Enter as the end of the
    // edit.
    if (isEnterTheCurrentEvent())
        return TextView::insertNewlineIgnoringFieldEditor();
    KMOutlineView* view = outlineView();
    if (!view)
        return;
    // Shift is read before the edit closes; afterwards nothing of this editor is used.
    const Event* event = currentEvent();
    const bool shift = event && event->has(ModifierFlag::Shift);
    view->endEditing();
    if (shift)
        view->newItemBeforeSelection();
    else
        view->newItem();
}

void KMOutlineTextView::insertNewlineIgnoringFieldEditor()
{
    if (!isEnterTheCurrentEvent())
        return TextView::insertNewlineIgnoringFieldEditor();
    if (KMOutlineView* view = outlineView()) {
        view->endEditing();
        view->newItem();
    }
}

void KMOutlineTextView::insertTab()
{
    if (KMOutlineView* view = outlineView())
        view->insertTab();
}

void KMOutlineTextView::insertBacktab()
{
    if (KMOutlineView* view = outlineView())
        view->insertBacktab();
}

void KMOutlineTextView::cancel()
{
    if (KMOutlineView* view = outlineView())
        view->endEditing();
}

void KMOutlineTextView::moveUpThroughOutline()
{
    KMOutlineCell* cell = outlineCell();
    if (!cell)
        return TextView::moveUp();
    if (!outlineView())
        return cell->editPreviousCell(std::nullopt);
    const QPointF caret = insertionPoint();
    // On the first line the caret's y is 0 + 11 = 11, below the limit of 14, so the edit leaves
    // for the row above. A line further down, or a selected range, moves within the text.
    if (selectedRange().length == 0 && caret.y() < kFirstLineLimit)
        return cell->editPreviousCell(frame().topLeft() + QPointF(caret.x(), kRowAboveReach));
    TextView::moveUp();
}

void KMOutlineTextView::moveDownThroughOutline()
{
    KMOutlineCell* cell = outlineCell();
    if (!cell)
        return TextView::moveDown();
    if (!outlineView())
        return cell->editNextCell(std::nullopt);
    const QPointF caret = insertionPoint();
    // In an editor 28 points high the limit is 16: a caret at 11 stays, one at 25 goes to the next
    // row.
    if (selectedRange().length == 0 && caret.y() > frame().height() - kLastLineMargin)
        return cell->editNextCell(frame().topLeft() + caret + QPointF(0, kRowReach));
    TextView::moveDown();
}

void KMOutlineTextView::focusOutEvent(QFocusEvent* event)
{
    TextView::focusOutEvent(event);
    // Another window or a menu taking the focus for a while leaves the edit open.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (auto* text = dynamic_cast<KMOutlineTextArea*>(delegate())) {
        // Held so that the text area outlives its own endEditing.
        const Ref<KMOutlineTextArea> held(text);
        text->endEditing();
    }
}
