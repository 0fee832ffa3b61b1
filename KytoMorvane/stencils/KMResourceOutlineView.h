#pragma once
// The stencil browser's source-list outline: it paints its own selection, one gradient band for
// each run of consecutive selected rows (active colours while the focus is inside it and its
// window is key), lets its delegate see Delete keys before handling them itself, and asks its
// delegate for context menus without changing the selection.
#include <QTreeWidget>

class KMResourceOutlineViewDelegate;

class KMResourceOutlineView : public QTreeWidget {
public:
    // One band of the selection highlight, in content coordinates (the first row starts at 0).
    struct SelectionBand {
        QRectF band;
        bool hasTopLine = false; // false for a run that starts at the top of the outline
        int firstRow = 0;
        int lastRow = 0;
    };

    explicit KMResourceOutlineView(QWidget* parent = nullptr);

    void setDelegate(KMResourceOutlineViewDelegate* delegate) { m_delegate = delegate; }
    KMResourceOutlineViewDelegate* delegate() const { return m_delegate; }

    // Rows as they show: the visible items top to bottom.
    QTreeWidgetItem* itemAtRow(int row) const;
    int rowForItem(const QTreeWidgetItem* item) const;
    int numberOfRows() const;
    QList<int> selectedRows() const;
    void selectRowIndexes(const QList<int>& rows, bool extend = false);

    QList<SelectionBand> selectionBands() const;
    // Whether the active colours apply: the window is key and the focus is inside the outline.
    bool isActive() const;
    // Paints the bands over the viewport (at the current scroll position).
    void highlightSelectionInClipRect(QPainter& painter) const;

    // The rows a context menu at pos (viewport coordinates) is for, and the delegate's menu.
    QList<int> rowsForMenuAt(QPoint pos) const;
    QMenu* menuForEvent(QPoint pos);

    // Where a drop at pos (viewport coordinates) would go: the row to drop into (null for the top
    // level) and the place among its children (-1: onto the row itself); false outside any row.
    bool dropTargetAt(QPoint pos, QTreeWidgetItem** row, int* childIndex) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Drags carry what the delegate makes of the selected rows; drops go to the delegate whole.
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QList<QTreeWidgetItem*> visibleItems() const;
    // The operation the delegate allows for the drag event at pos, 0 for none.
    int dropOperation(const QDropEvent* event, QTreeWidgetItem** row = nullptr, int* childIndex = nullptr) const;

    KMResourceOutlineViewDelegate* m_delegate = nullptr;
};
