#pragma once
// The notes pane's text view: while it is empty and not being edited, or while nothing may be
// edited, it shows a grey invitation to click and add a note.
#include "inspectors/PaneTextView.h"

class KMNotesTextView : public PaneTextView {
public:
    static constexpr qreal kPlaceholderFontSize = 12; // points

    explicit KMNotesTextView(QWidget* box);

    // The invitation is shown now.
    bool isShowingClickString() const { return m_isShowingClickString; }
    // Whether the invitation is due: not editable, or empty and without the keyboard focus.
    bool shouldShowClickString() const;
    static QString clickString();

    void setEditable(bool editable);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_isShowingClickString = false;
};
