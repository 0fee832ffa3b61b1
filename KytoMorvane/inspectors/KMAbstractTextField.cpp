#include "inspectors/KMAbstractTextField.h"

#include "AppKit/TextView.h"
#include "AppKit/Workspace.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

KMAbstractTextField::KMAbstractTextField(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this] { m_didChange = true; });
}

void KMAbstractTextField::setStringValue(const QString& text)
{
    m_valueBeforeEditing = text;
    if (this->text() != text)
        setText(text);
    setModified(false);
}

void KMAbstractTextField::cancel()
{
    setText(m_valueBeforeEditing);
    setModified(false);
    m_didChange = false;
}

bool KMAbstractTextField::textViewDoCommandBySelector(Command)
{
    return false;
}

void KMAbstractTextField::beep()
{
    Workspace::sharedWorkspace().beep();
}

void KMAbstractTextField::textDidEndEditing(int movement)
{
    const bool leftByKey = movement != NSIllegalTextMovement;
    if (!m_dontSendActionAfterResigning || (m_didChange && leftByKey)) {
        // Return always enters the value; leaving in another way enters only a changed text.
        if (movement == NSReturnTextMovement || text() != m_valueBeforeEditing)
            sendAction();
        m_valueBeforeEditing = text();
    } else {
        cancel();
    }
    m_didChange = false;
}

bool KMAbstractTextField::endEditingByKey(int movement)
{
    // A refusal has beeped already.
    if (!textShouldEndEditing())
        return false;
    textDidEndEditing(movement);
    return true;
}

bool KMAbstractTextField::event(QEvent* event)
{
    // Tab and Backtab move the focus before the key reaches keyPressEvent: the text is checked
    // and entered first, and a refused text keeps the focus here.
    if (event->type() == QEvent::KeyPress && hasFocus()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        const bool backtab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (plain && (backtab || key->key() == Qt::Key_Tab)) {
            if (!endEditingByKey(backtab ? NSBacktabTextMovement : NSTabTextMovement))
                return true;
            m_endedByKey = true;
            const bool handled = QLineEdit::event(event);
            m_endedByKey = hasFocus() ? false : m_endedByKey;
            return handled;
        }
    }
    return QLineEdit::event(event);
}

void KMAbstractTextField::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!endEditingByKey(NSReturnTextMovement))
            return;
        selectAll();
        break; // Qt's own Return handling then tells editingFinished's listeners

    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_Up:
        if (textViewDoCommandBySelector(shift ? Command::MoveUpAndModifySelection : Command::MoveUp))
            return;
        break;
    case Qt::Key_Down:
        if (textViewDoCommandBySelector(shift ? Command::MoveDownAndModifySelection : Command::MoveDown))
            return;
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void KMAbstractTextField::focusInEvent(QFocusEvent* event)
{
    m_valueBeforeEditing = text();
    m_didChange = false;
    m_endedByKey = false;
    QLineEdit::focusInEvent(event);
}

void KMAbstractTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A menu opening or the window going to the background does not end editing.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (std::exchange(m_endedByKey, false))
        return;
    if (!textShouldEndEditing()) {
        // A refused text keeps the keyboard focus: it comes back once Qt has moved it.
        QTimer::singleShot(0, this, [field = QPointer<KMAbstractTextField>(this)] {
            if (field)
                field->setFocus(Qt::OtherFocusReason);
        });
        return;
    }
    textDidEndEditing(NSIllegalTextMovement);
}
