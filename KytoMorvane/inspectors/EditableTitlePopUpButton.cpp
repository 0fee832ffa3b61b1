/*
 * Lays a frameless line editor over a combo box's title and puts the typed text into the selected
 * item when editing finishes. beginEditingTitle makes the editor a child of the button's parent,
 * so it can be wider than the button; m_editor, set while it is open, keeps a second one from
 * opening. When the editor moves or resizes, the parent redraws the area it covered.
 * textDidEndEditing closes it, refits the button and emits popUpDidChangeTitle.
 */
#include "inspectors/EditableTitlePopUpButton.h"

#include <QEvent>
#include <functional>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

constexpr int kTitleEditorLeftShift = 2; // points: the editor's text lines up with the title's

// Follows the editor's geometry, so the area it leaves is redrawn.
class TitleEditorFrameWatcher : public QObject {
public:
    TitleEditorFrameWatcher(QObject* parent, std::function<void()> changed) : QObject(parent), m_changed(std::move(changed)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            m_changed();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

} // namespace

EditableTitlePopUpButton::EditableTitlePopUpButton(QWidget* parent) : QComboBox(parent) {}

void EditableTitlePopUpButton::mousePressEvent(QMouseEvent* event)
{
    // Returning before the base class sees the press keeps the item list from opening.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        beginEditingTitle();
        return;
    }
    QComboBox::mousePressEvent(event);
}

void EditableTitlePopUpButton::beginEditingTitle()
{
    QWidget* host = parentWidget();
    if (!host || m_editor)
        return;
    // Editing elsewhere in the window ends first.
    if (QWidget* focus = window()->focusWidget())
        focus->clearFocus();
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect title = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    auto* editor = new QLineEdit(host);
    editor->setFont(font());
    editor->setFrame(false);
    editor->setText(currentText());
    QRect frame(mapTo(host, title.topLeft()) - QPoint(kTitleEditorLeftShift, 0), title.size());
    editor->setGeometry(frame);
    // It may grow to the right edge of the host, not in height.
    editor->setMaximumSize(host->width() - frame.x(), frame.height());
    editor->setMinimumHeight(frame.height());
    editor->raise();
    m_editor = editor;
    m_lastFieldEditorFrame = frame;
    editor->installEventFilter(new TitleEditorFrameWatcher(editor, [this] { fieldEditorFrameChanged(); }));
    connect(editor, &QLineEdit::editingFinished, this, &EditableTitlePopUpButton::textDidEndEditing);
    connect(editor, &QLineEdit::textChanged, editor, [editor] {
        // The editor widens with its text but doesn't narrow: text 100 wide asks for 108, taken
        // only if that is more than the present width, and cut off at the maximum set above.
        const int wanted = editor->fontMetrics().horizontalAdvance(editor->text()) + 2 * kTitleEditorLeftShift + 4;
        editor->resize(std::min(std::max(wanted, editor->width()), editor->maximumWidth()), editor->height());
    });
    editor->show();
    editor->setFocus(Qt::MouseFocusReason);
}

void EditableTitlePopUpButton::fieldEditorFrameChanged()
{
    if (!m_editor)
        return;
    const QRect frame = m_editor->geometry();
    if (QWidget* host = parentWidget())
        host->update(m_lastFieldEditorFrame.united(frame).adjusted(-3, -3, 3, 3)); // with the focus ring
    m_lastFieldEditorFrame = frame;
}

void EditableTitlePopUpButton::textDidEndEditing()
{
    QLineEdit* editor = m_editor;
    if (!editor)
        return;
    // Cleared and disconnected before hide, because hiding a focused editor takes its focus, which
    // can emit editingFinished again and lead back here.
    m_editor = nullptr;
    editor->disconnect(this);
    if (currentIndex() >= 0)
        setItemText(currentIndex(), editor->text());
    editor->hide();
    // Deleted later, since this runs inside the editor's own signal.
    editor->deleteLater();
    resetSizeBasedOnTitle();
    emit popUpDidChangeTitle(this);
}

void EditableTitlePopUpButton::resetSizeBasedOnTitle()
{
    const int width = fontMetrics().horizontalAdvance(currentText()) + kTitleMargin;
    // The last setFixedWidth left a minimum that would stop resize from narrowing the button.
    setMinimumWidth(0);
    resize(width, height());
    setFixedWidth(width);
}

void EditableTitlePopUpButton::synchronizeTitleAndSelectedItem()
{
    update();
    resetSizeBasedOnTitle();
}

void EditableTitlePopUpButton::selectItemAtIndex(int index)
{
    setCurrentIndex(index);
    resetSizeBasedOnTitle();
}
