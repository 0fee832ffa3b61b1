/*
 * Handles two keys itself and passes the others to PaneTextView; both branches return early, so
 * the base class does not see those keys.
 */
#include "inspectors/KMActionTextView.h"

#include "AppKit/TextStorage.h"

KMActionTextView::KMActionTextView(QWidget* box) : PaneTextView(box) {}

void KMActionTextView::keyDown(const Event& event)
{
    // Zero stands in when the event carries no characters, since at(0) needs at least one.
    const char16_t c = event.characters.isEmpty() ? char16_t(0) : event.characters.at(0).unicode();
    if (c == EventKeys::Enter) {
        if (m_checkTarget)
            m_checkTarget->checkScript(this);
        return;
    }
    if (c == EventKeys::Return && event.has(ModifierFlag::Option)) {
        if (!isEditable())
            return;
        // Straight into the storage: the storage's delegate marks the edit as not yet compiled.
        const NSRange selected = selectedRange();
        const QString continuation = QString(QChar(kContinuationMark)) + QLatin1Char('\n');
        textStorage()->replaceCharactersInRange(selected, continuation);
        // The caret goes behind the inserted text: with 5 characters selected at 10, the
        // two-character continuation leaves it at 12.
        setSelectedRange({selected.location + continuation.size(), 0});
        didChangeText();
        update();
        return;
    }
    PaneTextView::keyDown(event);
}
