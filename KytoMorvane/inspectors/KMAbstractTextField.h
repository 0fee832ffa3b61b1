#pragma once
// The base of the panes' number fields: it knows whether the text was edited since editing
// began, how the field was left (Return, Tab, Backtab or a click elsewhere), lets a subclass
// refuse to end editing and handle the arrow keys, and can be told to apply only edits left by
// a key, so that clicking away from a half-typed value puts the old value back.
#include <QLineEdit>

class KMAbstractTextField : public QLineEdit {
    Q_OBJECT
public:
    // The editing commands of keys a field may take over.
    enum class Command { MoveUp, MoveDown, MoveUpAndModifySelection, MoveDownAndModifySelection };

    explicit KMAbstractTextField(QWidget* parent = nullptr);

    // From now on, leaving the field sends the action only for a changed text left by a key.
    void setDontSendActionAfterResigningFirstResponder() { m_dontSendActionAfterResigning = true; }
    bool dontSendActionAfterResigningFirstResponder() const { return m_dontSendActionAfterResigning; }
    // The text was edited since editing began.
    bool didChange() const { return m_didChange; }

    // Shows text as the field's value: what cancelling an edit comes back to.
    void setStringValue(const QString& text);
    // Abandons editing: the value shown before it comes back.
    void cancel();

    // Whether the text may stand; a field that refuses beeps, and stays in editing.
    virtual bool textShouldEndEditing() { return true; }
    // A key's editing command; true when the field handled it.
    virtual bool textViewDoCommandBySelector(Command command);

    // Sends the field's action.
    void sendAction() { emit action(); }

signals:
    // The field's action: its value was entered.
    void action();

protected:
    // Editing ended with movement (one of NSTextMovement; NSIllegalTextMovement for a click
    // elsewhere).
    virtual void textDidEndEditing(int movement);
    static void beep();

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Ends editing for a key that leaves or enters the text; false when refused.
    bool endEditingByKey(int movement);

    QString m_valueBeforeEditing;
    bool m_dontSendActionAfterResigning = false;
    bool m_didChange = false;
    bool m_endedByKey = false; // the focus leaves after a Tab that already ended editing
};
