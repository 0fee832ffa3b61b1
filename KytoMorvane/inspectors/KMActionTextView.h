#pragma once
// The action pane's script editor: the Enter key (the one of the numeric keypad) compiles the
// script instead of typing, and Option-Return types the script language's line continuation.
#include "inspectors/PaneTextView.h"

class QObject;

// What the Enter key asks to compile the script.
class KMActionTextViewTarget {
public:
    virtual ~KMActionTextViewTarget() = default;
    virtual void checkScript(QObject* sender) = 0;
};

class KMActionTextView : public PaneTextView {
public:
    // The script language's mark that a line goes on in the next.
    static constexpr char16_t kContinuationMark = 0x00AC;

    explicit KMActionTextView(QWidget* box);

    KMActionTextViewTarget* checkTarget() const { return m_checkTarget; }
    void setCheckTarget(KMActionTextViewTarget* target) { m_checkTarget = target; }

    void keyDown(const Event& event) override;

private:
    KMActionTextViewTarget* m_checkTarget = nullptr; // not owned: the pane
};
