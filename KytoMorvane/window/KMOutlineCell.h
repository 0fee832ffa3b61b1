#pragma once
// One row of the outline editor: it stands for one item of the outline tree and the graphic the
// item shows, keeps its frame in the view, its parent and child rows, its selected and expanded
// state and the texts of its graphic; it draws itself, says which part of it a point falls on,
// and edits its graphic's text in place through a 12-point copy linked to the graphic's own text.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include "Foundation/AttributedString.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

struct Event;
class Graphic;
class KMOutlineNode;
class KMOutlineTextArea;
class KMOutlineView;
class KMTextStorage;
class QImage;
class QPainter;
class TextArea;
class TextView;

class KMOutlineCell : public KFObject {
public:
    // Where a point falls on a row.
    enum Target : int {
        NotInRow = 0,
        TextTarget = 1,
        DisclosureTarget = 2,
        ElsewhereTarget = 3,
        HandleTarget = 4,
        SubgraphStripTarget = 5,
        TextSwitcherTarget = 6,
    };
    static constexpr qreal kRowHeight = 17;         // points: a plain row, and each stacked text
    static constexpr qreal kIndentBase = 4;         // points: the root row's indent level
    static constexpr qreal kIndentStep = 15;        // points per ancestor
    static constexpr qreal kTextOffset = 22 - 5;    // points from the indent level to the text
    static constexpr qreal kTextPadding = 5;        // points before the first character
    static constexpr qreal kSubgraphIndent = 15;    // points more for a subgraph row's text
    static constexpr qreal kStripWidth = 12;        // points: right indent and each subgraph strip
    static constexpr qreal kHandleWidth = 18;       // points
    static constexpr qreal kCornerRadius = 7;       // points: selection shapes
    static constexpr qreal kSubgraphRadius = 8;     // points: subgraph boxes

    KMOutlineCell();
    ~KMOutlineCell() override;
    KMOutlineCell(const KMOutlineCell&) = delete;
    KMOutlineCell& operator=(const KMOutlineCell&) = delete;

    // --- Tree and state.
    KMOutlineNode* item() const { return m_item.get(); }
    void setItem(KMOutlineNode* item);
    Graphic* objectValue() const;
    void setObjectValue(Graphic* graphic);
    KMOutlineCell* parent() const { return m_parent; }
    void setParent(KMOutlineCell* parent) { m_parent = parent; }
    const QList<Ref<KMOutlineCell>>& children() const { return m_children; }
    void setChildren(const QList<Ref<KMOutlineCell>>& children) { m_children = children; }
    // Takes the row to parent (null: out of the tree) before index (-1: at the end).
    void moveToParent(KMOutlineCell* parent, qsizetype index);
    KMOutlineView* outlineView() const { return m_outlineView; }
    void setOutlineView(KMOutlineView* view) { m_outlineView = view; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    bool isExpanded() const { return m_expanded; }
    // Also stores the opposite in the graphic's collapsed flag.
    void setExpanded(bool expanded);
    bool groupExpanded() const { return m_groupExpanded; }
    bool isEditing() const { return m_editing; }
    // Depth first; empty without children.
    QList<KMOutlineCell*> descendentCells() const;
    QList<KMOutlineNode*> descendentItems() const;
    KMOutlineCell* lastVisibleChild();
    KMOutlineCell* parentSubgraphCell() const;

    // --- Texts.
    const QList<Ref<TextArea>>& textAreas() const { return m_textAreas; }
    TextArea* primaryTextArea() const;
    void setTextArea(TextArea* text);
    bool multipleText() const { return m_multipleText; }
    qint32 multipleTextIndex() const { return m_multipleTextIndex; }
    void setMultipleTextIndex(qint32 index);
    // The editing copy of the primary text (null without one).
    KMTextStorage* contents();
    QString stringValue();
    TextView* textEditor() const;
    Graphic* editingGraphic() const;
    KMOutlineTextArea* editingTextArea() const { return m_editingTextArea.get(); }

    // --- Geometry, in points (flipped view coordinates).
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);
    qreal indentLevel() const;
    qreal subgraphIndent() const;
    qreal rightIndent() const;
    qreal textIndent() const;
    QRectF textBounds() const;
    QRectF popUpBounds() const;
    qreal requiredHeight(bool editing);
    void resizePersonalEditor();

    // --- Mouse and drawing.
    int targetUnderPoint(QPointF point) const;
    // Collapses or expands the subgraph of the strip under point; answers its row.
    KMOutlineCell* toggleSubgraphUnderPoint(QPointF point);
    // The text switcher: all texts stacked, or a one-line summary.
    void handleMouseDown(const Event& event);
    // view null: the row draws into a drag image, without selection and subgraph decorations.
    void drawRect(QPainter& painter, const QRectF& dirty, KMOutlineView* view);
    // The one-line text a row with several texts shows.
    QString summaryText() const;

    // --- Editing.
    void startEditingWithEvent(const Event* event);
    void editTextArea(TextArea* text);
    void endEditing();
    void selectAll();
    void editNextCell(const std::optional<QPointF>& point);
    void editPreviousCell(const std::optional<QPointF>& point);
    // The editing text area forwards these.
    void textWillChange();
    void textDidChange();
    void textDidEndEditing();

    // The images the rows draw (made once).
    static const QImage& expandedImage();
    static const QImage& collapsedImage();
    static const QImage& leafRowHandleImage();
    static const QImage& groupExpandDownImage();
    static const QImage& groupExpandUpImage();
    static const QImage& popupArrowImage();

private:
    // The subgraph rows whose strips lie at the right of the row, innermost first.
    QList<KMOutlineCell*> subgraphStripCells() const;
    qsizetype numberOfTexts() const { return m_textAreas.size(); }
    bool stacked() const { return m_multipleText && m_groupExpanded; }
    void moveCaretToPoint(const std::optional<QPointF>& point);
    // Moves the edit one text or row down (step 1) or up (step -1).
    void moveEdit(int step, const std::optional<QPointF>& point);

    bool m_selected = false;
    bool m_expanded = true;
    bool m_editing = false;
    Ref<KMOutlineNode> m_item;
    QList<Ref<KMOutlineCell>> m_children;
    KMOutlineCell* m_parent = nullptr;
    KMOutlineView* m_outlineView = nullptr;
    Ref<KMOutlineTextArea> m_editingTextArea;
    bool m_reloadEditingTextArea = false;
    QRectF m_frame;
    KFWeakRef<Graphic> m_graphic;
    QList<Ref<TextArea>> m_textAreas;
    KFWeakRef<TextArea> m_primaryTextArea;
    bool m_multipleText = false;
    qint32 m_multipleTextIndex = 0;
    bool m_groupExpanded = false;
    // The text as it was before the first change of an edit: what undoing the edit puts back.
    std::optional<AttributedString> m_backupStorage;
    // The text when the edit began: the backup, once the first change is made.
    AttributedString m_textBeforeEdit;
};
