#pragma once
// The outline editor of the sidebar's outline tab: the current canvas as a tree of topic rows
// (KMOutlineCell), one per graphic, indented under their parents, drawn row by row in a flipped
// view inside a scroll area. Rows are selected by click, Shift, Command and rubber band, opened
// and closed, and typed into in place. The tree comes from the data source; every structural edit
// goes to it, and the view reloads.
#include "window/KMOutlineDataSource.h"

#include "graphics/KMAbstractDrawingView.h"

#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/Responder.h"
#include "KytoFoundation/Ref.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class EventSource;
class KMOutlineCell;
class KMOutlineTextView;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class TextView;

class KMOutlineView : public QWidget, public KMAbstractDrawingView, public Responder {
public:
    static constexpr qreal kRowGap = 2;             // points between rows
    static constexpr qreal kMinimumTextWidth = 80;  // points right of the deepest indent level
    static constexpr qreal kHintX = 10;             // points: where the empty outline's hint starts
    static constexpr qreal kLabelFontSize = 12;     // points
    static constexpr qreal kInactiveWhite = 0.92;   // background of an inactive window
    static constexpr double kRubberBandDelay = 0.1; // seconds before and between periodic events
    static constexpr qreal kAutoscrollSide = 20;    // points: the square kept visible while banding
    static constexpr qreal kDropCircle = 6;         // points
    static constexpr qreal kLineScroll = 17;        // points per scroll line

    explicit KMOutlineView(QWidget* parent = nullptr);
    ~KMOutlineView() override;

    // The scroll area the view is the widget of (set up as loading from the interface does).
    void setScrollArea(QScrollArea* scrollArea);
    QScrollArea* scrollArea() const { return m_scrollArea; }
    void setDataSource(KMOutlineDataSource* dataSource) { m_dataSource = dataSource; }
    KMOutlineDataSource* dataSource() const { return m_dataSource; }
    void setDelegate(KMOutlineDelegate* delegate) { m_delegate = delegate; }
    KMOutlineDelegate* delegate() const { return m_delegate; }
    // Tests script the rubber band's events; null: the view's own input while the band runs.
    void setEventSource(EventSource* source) { m_scriptedEventSource = source; }

    // --- Rows.
    const QList<Ref<KMOutlineCell>>& allCells() const { return m_allCells; }
    const QList<Ref<KMOutlineCell>>& visibleCells() const { return m_visibleCells; }
    const QList<Ref<KMOutlineCell>>& selectedCells() const { return m_selectedCells; }
    KMOutlineCell* rootCell() const { return m_rootCell.get(); }
    void reloadData();
    void reloadNodes(const QList<KMOutlineNode*>& items);
    void updateVisibleCells();
    void updateOutlineSize();
    // Lays the rows out; answers (width, height) of the laid-out rows.
    QSizeF _updateOutlineSize();
    qreal outlineHeight() const { return m_outlineHeight; }
    KMOutlineCell* cellForRow(qsizetype row) const;
    qsizetype rowForItem(const KMOutlineNode* item) const;
    qsizetype rowForCell(const KMOutlineCell* cell) const;
    qsizetype rowForGraphic(const Graphic* graphic) const;
    KMOutlineCell* visibleCellForGraphic(const Graphic* graphic) const;
    KMOutlineNode* parentItemForRow(qsizetype row) const;
    KMOutlineCell* hitCell(QPointF point) const;
    QList<KMOutlineCell*> cellsIntersectingRect(const QRectF& rect) const;
    KMOutlineCell* lastVisibleDescendent(KMOutlineCell* cell) const;
    QList<KMOutlineCell*> filterChildren(const QList<KMOutlineCell*>& cells) const;

    // --- Selection.
    KMOutlineCell* selectedCell() const;
    QList<KMOutlineNode*> selectedItems() const;
    KMOutlineNode* selectedItem() const;
    void setSelectedItems(const QList<KMOutlineNode*>& items);
    void selectAll();
    void addCellToSelection(KMOutlineCell* cell);
    void removeCellFromSelection(KMOutlineCell* cell);
    void selectToCell(KMOutlineCell* cell);
    void sortSelectedCells();
    void scrollSelectionToVisible();
    void expandItem(KMOutlineNode* item);
    void expandAll();
    // Makes the row the only selected one (no notice).
    void selectOnly(KMOutlineCell* cell);

    // --- Editing.
    void editRow(qsizetype row, const Event* event);
    void editNextCell(const std::optional<QPointF>& point);
    void editPreviousCell(const std::optional<QPointF>& point);
    TextView* textEditor() const;
    KMOutlineCell* editingCell() const { return m_editingCell; }
    void endEditing();
    void cellTextChanged(KMOutlineCell* cell) { Q_UNUSED(cell); }
    // The label font the rows show their texts in.
    Font defaultTextFont() const;
    QColor defaultTextColor() const { return Qt::black; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isIndenting() const { return m_isIndenting; }
    bool preferSubgraph() const { return m_preferSubgraph; }
    // Whether the canvas behind the outline has a document that may be edited.
    bool documentIsEditable() const;
    void checkForChitChanges();

    // --- Structural edits (KMOutlineViewStructure.cpp): carried out through the data source,
    // then the rows are read again or adjusted.
    virtual void newItem();
    virtual void newItemBeforeSelection();
    virtual void insertTab();
    virtual void insertBacktab();
    virtual void deleteSelection();
    void newItemAsChild(qsizetype index, KMOutlineNode* item);
    void contextAddItem();
    void addChild();
    void addSibling();
    void addAunt();
    void addSpouse();
    void addParent();
    // Each answers the new items, one call of the data source per given item, in order.
    QList<KMOutlineNode*> addChildrenToItems(const QList<KMOutlineNode*>& items);
    QList<KMOutlineNode*> addSiblingsToItems(const QList<KMOutlineNode*>& items);
    QList<KMOutlineNode*> addAuntsToItems(const QList<KMOutlineNode*>& items);
    QList<KMOutlineNode*> addSpousesToItems(const QList<KMOutlineNode*>& items);
    QList<KMOutlineNode*> addParentsToItems(const QList<KMOutlineNode*>& items);
    void updateSelectionAndEdit(const QList<KMOutlineNode*>& items);
    void insertTableRow();
    void insertTableColumn();
    // The selected topics' graphics and outliner items onto the general pasteboard; outliner
    // items from it after the last selected topic.
    void copy();
    void paste();
    // A press on a row's triangle or handle waits for what follows it, without holding up the
    // press: moving past the drag distance drags the selected rows out, the button coming up
    // first flips the triangle. This starts that drag from the press; false when none began.
    virtual bool dragSelectedCells(const Event& event);

    // --- Drops on the outline.
    enum DragOperation { DragOperationNone = 0, DragOperationCopy = 1, DragOperationMove = 16 };
    struct DraggingInfo {
        Pasteboard pasteboard;
        QPointF location;           // view units
        QPointF imageLocation;      // the dragged image's top-left corner, view units
        QSizeF imageSize;           // empty without a dragged image
        const void* source = nullptr; // the dragging source in this process; null from another program
        ModifierFlags modifiers;
    };
    int dragOperationForDraggingInfo(const DraggingInfo& info) const;
    void updateDragTarget(const DraggingInfo& info);
    void concludeDragOperation(const DraggingInfo& info);
    bool isCellValidTarget(const KMOutlineCell* cell) const;
    qsizetype dragChildIndex() const { return m_dragChildIndex; }
    float draggingIndent() const { return m_draggingIndent; }
    // The drag of rows out of the view; tests replace the platform's drag.
    using DragRunner = std::function<void(const Pasteboard&)>;
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }

    // --- Appearance.
    // The header above the outline and the toggle in it, redisplayed as the outline gains or
    // loses the focus; the toggle's width is the header's minimum width.
    void setListHeader(QWidget* header) { m_listHeader = header; }
    void setListToggle(QWidget* toggle) { m_listToggle = toggle; }
    qreal minimumHeaderWidth() const;
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QColor backgroundColor() const;
    bool drawAsKey() const;
    // The drop indicator: the row the drop would go under (the root row for the top level) and
    // the child index before which it goes (-1: none).
    void setDropTarget(KMOutlineCell* target, qsizetype childIndex);
    KMOutlineCell* dragTargetCell() const { return m_dragTargetCell; }
    // The hint shown in an empty outline.
    static QString emptyHint();
    // Draws the outline's area rect into painter (the drawing pass).
    void drawRect(QPainter& painter, const QRectF& rect);

    // --- Events in the program's own form.
    void mouseDown(const Event& event);
    void rightMouseDown(const Event& event);
    void keyDown(const Event& event);
    void dragSelect(const Event& event, const QList<Ref<KMOutlineCell>>& originalSelection);
    void moveUp();
    void moveDown();
    void moveRight();
    // The context menu, built afresh (the caller owns it).
    QMenu* menuForContextControl();

    // --- Commands.
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    // What the outline does not answer (Undo, the window's and the document's commands) goes on
    // to the widgets around it.
    Responder* nextResponder() const override;
    bool validateMenuItem(MenuItem& item) override;
    bool validateToolbarItem(ToolbarItem& item) override;
    bool validateAction(const QString& action) const;

    // --- What the text areas ask of a view they edit in.
    QPainter* painter() const override { return m_painter; }
    double pixelsPerPoint() const override { return 1.0; }
    QRectF visibleRect() const override;
    QWidget* textEditorHost() override { return this; }
    Graphic* editingGraphic() const override;
    QWidget* editorView() const override;
    void setEditingGraphic(Graphic* graphic, QWidget* editor) override;
    KMModel* graphModel() const override;
    void scrollRectToVisible(const QRectF& rect) override;

protected:
    void setNeedsDisplayInRect(const QRectF& rect) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void loadCell(KMOutlineCell* parent, bool visible);
    void makeFirstResponder();
    void notifySelectionChanged();
    Event eventFromMouse(QMouseEvent* event, int clickCount) const;
    QSizeF contentSize() const;
    void drawDropIndicator(QPainter& painter);
    void moveEdit(int step, const std::optional<QPointF>& point);
    void redisplayWithHeader();
    void trackRowPress(EventSource& source);
    bool rowPressMoved(QPointF location);
    void rowPressReleased();

    QList<Ref<KMOutlineCell>> m_allCells;
    QList<Ref<KMOutlineCell>> m_visibleCells;
    QList<Ref<KMOutlineCell>> m_selectedCells;
    Ref<KMOutlineCell> m_rootCell;
    KMOutlineDataSource* m_dataSource = nullptr;
    KMOutlineDelegate* m_delegate = nullptr;
    KMOutlineCell* m_dragTargetCell = nullptr;
    qsizetype m_dragChildIndex = -1;
    float m_draggingIndent = 0;
    bool m_editable = false;
    KMOutlineCell* m_editingCell = nullptr;
    QPointer<TextView> m_currentEditor;
    float m_outlineHeight = 0;
    bool m_isIndenting = false;
    bool m_preferSubgraph = false;
    QColor m_backgroundColor = Qt::white;
    QPointer<QScrollArea> m_scrollArea;
    QPointer<QWidget> m_listHeader;
    QPointer<QWidget> m_listToggle;
    // Its viewport, compared by identity only: the filter still hears it while the area goes.
    QPointer<QObject> m_viewport;
    EventSource* m_scriptedEventSource = nullptr;
    // The press on a triangle or handle until a move or the release decides it.
    struct RowPress {
        Ref<KMOutlineCell> cell;
        int target = 0;
        Event press;
    };
    std::optional<RowPress> m_rowPress;
    DragRunner m_dragRunner;
    DraggingInfo draggingInfoForEvent(const QDropEvent* event) const;
    QPainter* m_painter = nullptr;
};
