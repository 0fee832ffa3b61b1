#pragma once
// A text view of its own text in a pane: it owns its storage, layout manager and container, fills
// the box widget it is placed in (the box takes the pane's layout), and wraps at the box's width.
#include "AppKit/TextView.h"

#include "KytoFoundation/Ref.h"

#include <functional>

class TextContainer;
class TextLayoutManager;
class TextStorage;

struct PaneTextSystem {
    PaneTextSystem();
    ~PaneTextSystem();
    PaneTextSystem(const PaneTextSystem&) = delete;
    PaneTextSystem& operator=(const PaneTextSystem&) = delete;
    Ref<TextStorage> storage;
    Ref<TextLayoutManager> manager;
    TextContainer* container = nullptr; // owned by manager
};

class PaneTextView : private PaneTextSystem, public TextView {
public:
    // box: a plain widget the pane lays out; the view becomes its only child.
    explicit PaneTextView(QWidget* box);
    ~PaneTextView() override;

    QWidget* box() const { return parentWidget(); }
    // Replaces the whole text without an undo step or a change notice, and puts the insertion
    // point at its end.
    void setText(const AttributedString& text);

    // Editing begins when the view takes the keyboard focus and ends when it gives it to another
    // control; a menu opening or the window going to the background ends nothing.
    void setEditingCallbacks(std::function<void()> didBegin, std::function<void()> didEnd);
    bool isEditing() const { return m_editing; }
    // Called after every change the user makes to the text (the view's delegate is then its own).
    void setTextDidChange(std::function<void()> didChange);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct ChangeRelay : TextViewDelegate {
        void textDidChange(TextView*) override
        {
            if (didChange)
                didChange();
        }
        std::function<void()> didChange;
    };

    ChangeRelay m_changeRelay;
    std::function<void()> m_didBeginEditing;
    std::function<void()> m_didEndEditing;
    bool m_editing = false;
};
