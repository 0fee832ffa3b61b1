#pragma once
// A pop-up button whose title the user can rename in place: pressed with Option, a one-line
// editor opens over the title; ending the edit renames the selected item, fits the button to the
// new title and tells whoever listens (popUpDidChangeTitle).
#include <QComboBox>
#include <QPointer>

class QLineEdit;

class EditableTitlePopUpButton : public QComboBox {
    Q_OBJECT
public:
    // Room beside the title for the bezel and the arrows.
    static constexpr int kTitleMargin = 55; // points

    explicit EditableTitlePopUpButton(QWidget* parent = nullptr);

    // The title editor while one is open.
    QLineEdit* fieldEditor() const { return m_editor; }
    QRect lastFieldEditorFrame() const { return m_lastFieldEditorFrame; }

    // Opens the title editor over the title (the Option-press).
    void beginEditingTitle();
    // The button as wide as its title plus the margin; origin and height stay.
    void resetSizeBasedOnTitle();
    void synchronizeTitleAndSelectedItem();
    void selectItemAtIndex(int index);

signals:
    void popUpDidChangeTitle(EditableTitlePopUpButton* button);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void textDidEndEditing();
    void fieldEditorFrameChanged();

    QPointer<QLineEdit> m_editor;
    QRect m_lastFieldEditorFrame;
};
