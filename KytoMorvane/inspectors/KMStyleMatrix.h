#pragma once
// A matrix of style swatches: swatches are selected by clicks and drags (Shift extends, Command
// toggles one), dragged out as a style dictionary that canvases, the shelf and the selection
// pane accept, and double-clicked to open the panes of their kinds.
#include "inspectors/KMStyleCell.h"

#include "KytoInspector/KIMatrix.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

class EventSource;
class QDropEvent;
struct Event;

class KMStyleMatrix : public KIMatrix {
    Q_OBJECT
public:
    // The pasteboard type of a dragged style.
    static const QString StylePboardType; // "KytoMorvane Style Format"
    static constexpr int kCellSide = 26;  // points

    explicit KMStyleMatrix(QWidget* parent = nullptr);
    ~KMStyleMatrix() override;

    void setIsHorizontal(bool flag) { m_isHorizontal = flag; }
    bool isHorizontal() const { return m_isHorizontal; }

    // Empties the matrix and makes it rows × columns new cells, sized to them.
    void renewStyleRows(int rows, int columns);
    // Grows the matrix to rows × columns keeping the cells it has at their places.
    KMStyleCell* cellAtRow(int row, int column) const;
    int numberOfCells() const { return int(m_cells.size()); }
    KMStyleCell* cellAtIndex(int index) const;
    // The cells that are on, row by row; the first of them, or null.
    QList<KMStyleCell*> selectedCells() const;
    KMStyleCell* selectedCell() const;
    void deselectAllStyleCells();

    // ---- Mouse ----
    // The row and column of a point, floor of the position over the cell size, clamped into the
    // matrix when clamp is set; false for a point outside when it is not.
    bool rowColumnForPoint(QPointF point, int* row, int* column, bool clamp) const;
    // A press at event (view coordinates) with the following events taken from source.
    virtual void mouseDown(const Event& event, EventSource& source);
    // The dictionary a drag of the cell carries: every selected cell's style when the cell is
    // selected, else the cell's alone.
    QVariantMap styleDictionaryForDragOfCell(int row, int column) const;
    // Drags the cell's style out; true when a drop took it.
    virtual bool dragCellAtRow(int row, int column, const Event& event, QPointF offset, EventSource& source);
    // The identifiers of the panes that edit kinds.
    static QStringList preferredInspectorIdentifiers(quint32 kinds);
    void showPreferredInspectors(const KMStyleCell* cell);
    // Tests and the event loop hand the matrix their own source.
    void setEventSource(EventSource* source) { m_eventSource = source; }

    // Answers a drag or drop over a view that takes styles: copy when accepted, else refused.
    static void answerStyleDrag(QDropEvent& event, bool accepted);

    // The tooltip for the cell under a point: its title lines; empty over no swatch.
    QString toolTipAtPoint(QPoint point) const;

protected:
    virtual std::unique_ptr<KMStyleCell> makeCell() const;
    void drawCell(QPainter& painter, int row, int column, const QRect& frame, bool selected) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The picture a drag shows: the matrix with its selected cells, or the one cell.
    QImage dragImageForCells(const QList<KMStyleCell*>& cells) const;
    // Delivers a Qt press to mouseDown through the matrix's event source.
    void deliverPress(QMouseEvent* event, int clickCount);

    std::vector<std::unique_ptr<KMStyleCell>> m_cells; // row by row
    EventSource* m_eventSource = nullptr;
    bool m_isHorizontal = true;

private:
    void selectRun(const QList<int>& previous, int anchor, int current, bool extending, int anchorRow, int anchorColumn,
                   int row, int column);
};
