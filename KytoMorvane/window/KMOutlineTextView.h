#pragma once
// The field editor of an outline row: a plain-text view whose Return, Enter, Tab, Back-tab,
// Escape, Up and Down keys move the edit through the outline instead of acting on the text alone.
// Its superview is the outline view and its delegate the row's editing text area.
#include "AppKit/TextView.h"

class KMOutlineCell;
class KMOutlineView;

class KMOutlineTextView : public TextView {
public:
    explicit KMOutlineTextView(TextContainer* container);

    // The baseline of a line of 12-point text below the line's top, and the y an insertion point
    // on the first line stays above.
    static constexpr qreal kBaseline = 11;       // points
    static constexpr qreal kFirstLineLimit = 14; // points
    static constexpr qreal kLastLineMargin = 12; // points
    static constexpr qreal kRowReach = 14;       // points below the caret: inside the next row
    static constexpr qreal kRowAboveReach = -10; // points above the editor: inside the row above

    KMOutlineView* outlineView() const;
    KMOutlineCell* outlineCell() const;

    bool isEnterTheCurrentEvent() const;
    // The caret's position in editor units: x at the caret, y at the line's baseline.
    QPointF insertionPoint();

    void keyDown(const Event& event) override;
    void insertNewline() override;
    void insertNewlineIgnoringFieldEditor() override;
    void insertTab() override;
    void insertBacktab() override;
    void cancel() override;
    void moveUpThroughOutline();
    void moveDownThroughOutline();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
