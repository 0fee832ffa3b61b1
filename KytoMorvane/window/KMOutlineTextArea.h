#pragma once
// The text area an outline row shows and edits its graphic's text with: it has no graphic of its
// own and shares the 12-point outline copy of the row's primary text, which repeats every edit
// into the graphic's own text. It opens its field editor (KMOutlineTextView) in the outline view.
#include "text/TextArea.h"

class KMOutlineCell;
class KMOutlineTextView;
class KMOutlineView;

class KMOutlineTextArea : public TextArea {
public:
    // The editor's container: in effect unlimited; lines wrap at the editor's width.
    static constexpr qreal kEditorContainerSide = 1000000; // points
    static constexpr qreal kEditorLinePadding = 5;         // points
    static constexpr QRectF kEditorInitialFrame{0, 0, 100, 100};

    explicit KMOutlineTextArea(KMOutlineCell* cell);
    ~KMOutlineTextArea() override;

    KMOutlineCell* outlineCell() const { return m_cell; }
    void forgetOutlineCell() { m_cell = nullptr; }
    // Shares storage (does not copy it).
    using TextArea::setContents;
    void setContents(KMTextStorage* storage);
    // Every edit of the shared storage is repeated into target (the graphic's own text), which is
    // held while linked; null unlinks.
    void linkToStorage(KMTextStorage* target);
    bool isEditable() const override { return true; }

    // A new field editor: plain text, undo allowed, no graphics.
    static KMOutlineTextView* newEditor();
    // Opens the editor over the row in the outline view (click: where the insertion point goes,
    // in view coordinates).
    void startEditingWithEvent(const QPointF* click, KMAbstractDrawingView* view) override;
    // Closes the editor (keeping the spelling settings) and tells the row.
    void endEditing();

    void textDidChange(TextView* editor) override;
    void textDidEndEditing(TextView* editor, int movement) override;

private:
    void storeSpellingPreferences(TextView* editor);

    KMOutlineCell* m_cell; // not retained: the row owns this text area
    Ref<KMTextStorage> m_linkedStorage;
};
