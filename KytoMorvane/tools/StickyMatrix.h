#pragma once
// The tool buttons of a document window's tool row or of the floating palette: one
// StickyButtonCell per tool. A selected button is sticky (its tool stays current) or one-shot;
// a second click on it makes it sticky, a button held down opens its tool's pop-up menu, and a
// divider button folds away the tools after it.
#include "AppKit/Event.h"
#include "tools/StickyButtonCell.h"

#include <QAction>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EventSource;
class QMenu;
class StickyMatrixDelegate;

class StickyMatrix : public QWidget {
public:
    static constexpr QSizeF kRegularCellSize{28, 32}; // points
    static constexpr QSizeF kSmallCellSize{28, 30};   // points
    static constexpr double kPopupHoldTime = 0.2;     // seconds a press waits before the pop-up
    static constexpr qreal kCollapsedTrailing = 4;    // points after the divider when folded
    static constexpr qreal kDividerVisiblePart = 2;   // points left of a divider in last place

    explicit StickyMatrix(QWidget* parent = nullptr);
    ~StickyMatrix() override;

    // --- Cells: index = row * columns + column.
    void setCellCount(int count);
    int cellCount() const { return int(m_cells.size()); }
    StickyButtonCell* cellAt(int index) const;
    StickyButtonCell* cellAtRowColumn(int row, int column) const;
    int indexOfCell(const StickyButtonCell* cell) const;
    // Columns per row; 0 (the default) puts every cell in one row.
    void setColumns(int columns);
    int columns() const;
    int rows() const;
    bool rowColumnOfCell(const StickyButtonCell* cell, int* row, int* column) const;
    QSizeF cellSize() const { return m_cellSize; }
    void setCellSize(QSizeF size) { m_cellSize = size; }
    QSizeF intercellSpacing() const { return m_spacing; }
    void setIntercellSpacing(QSizeF spacing) { m_spacing = spacing; }
    QRectF cellFrameAt(int index) const;
    // The cell under a point of the matrix; -1 for none.
    int indexOfCellAtPoint(QPointF point) const;

    // --- Control size: the toolbar's small mode gives 28 x 30 point cells.
    void setControlSize(bool small);
    bool isSmall() const { return m_isSmall; }
    QSizeF cellSizeForControlSize() const { return m_isSmall ? kSmallCellSize : kRegularCellSize; }
    // Called after every size change with the new size (the toolbar item follows it).
    void setSizeChangedHandler(std::function<void(QSizeF)> handler) { m_sizeChanged = std::move(handler); }

    // --- Selection.
    StickyButtonCell* selectedCell() const { return cellAt(m_selected); }
    int selectedIndex() const { return m_selected; }
    // The selected cell's sticky state.
    bool isSticky() const;
    // Plain selection: the cell becomes the selected one and the only one on; no action.
    void selectCellAt(int index);
    void selectCellAtRowColumn(int row, int column);
    void deselectAllCells();
    void stickySelectCell(StickyButtonCell* cell, bool sendAction);
    void stickySelectCellAtRowColumn(int row, int column, bool sendAction = true);
    void nonstickySelectCellAtRowColumn(int row, int column);
    void selectCell(StickyButtonCell* cell, bool makeSticky, bool sendAction);
    StickyButtonCell* dividerCell() const;
    // Fits the matrix to its cells, folding the tools after the divider unless "ExpandedTools".
    void sizeToCells();
    // The palette's matrix keeps its whole size without a divider.
    void setIsInPalette(bool palette) { m_isInPalette = palette; }
    QSizeF matrixSize() const { return m_size; }

    // --- Target, delegate and events.
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    void sendAction();
    void setDelegate(StickyMatrixDelegate* delegate) { m_delegate = delegate; }
    StickyMatrixDelegate* delegate() const { return m_delegate; }
    // Where a click waits for its mouse-up (made for the widget when none is set).
    void setEventSource(EventSource* source) { m_eventSource = source; }
    // The event being handled: the action reads the modifiers of the click that sent it.
    const std::optional<Event>& currentEvent() const { return m_currentEvent; }
    void setCurrentEvent(const std::optional<Event>& event) { m_currentEvent = event; }

    // A click on the buttons (location in matrix coordinates).
    void mouseDownEvent(const Event& event);
    void rightMouseDownEvent(const Event& event);
    // Opens the pop-up of the cell: asks the delegate to fill the menu, shows it, sends the action.
    void popupAtRowColumn(int row, int column, const Event& event);
    // How a pop-up menu is shown (replaced by tests); by default it pops up under the cell.
    void setMenuPresenter(std::function<void(QMenu*, QRectF cellFrame)> presenter);

    // Draws the buttons: the platform's look for the palette, the tool row's own look otherwise.
    void drawCells(QPainter& painter, bool windowActive) const;

    // The toolbar item showing the matrix; null while it is in no toolbar.
    void setToolbarItem(QAction* item) { m_toolbarItem = item; }
    QAction* toolbarItem() const { return m_toolbarItem; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QPointer<QAction> m_toolbarItem;
    void resizeTo(QSizeF size);
    void drawCell(QPainter& painter, const StickyButtonCell& cell, const QRectF& frame, bool windowActive) const;
    void drawFace(QPainter& painter, const StickyButtonCell& cell, const QRectF& frame, bool firstRow) const;
    EventSource* eventSource();

    std::vector<std::unique_ptr<StickyButtonCell>> m_cells;
    int m_columns = 0;
    int m_selected = -1;
    QSizeF m_cellSize = kRegularCellSize;
    QSizeF m_spacing{0, 0};
    QSizeF m_size;
    bool m_isSmall = false;
    bool m_isInPalette = false;
    std::function<void()> m_action;
    std::function<void(QSizeF)> m_sizeChanged;
    std::function<void(QMenu*, QRectF)> m_menuPresenter;
    StickyMatrixDelegate* m_delegate = nullptr;
    EventSource* m_eventSource = nullptr;
    std::unique_ptr<EventSource> m_ownEventSource;
    std::unique_ptr<QMenu> m_popup;
    std::optional<Event> m_currentEvent;
};
