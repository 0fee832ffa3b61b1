#pragma once
// What a StickyMatrix asks of the object it serves (the mode controller): the pop-up menu of a
// button, and what a drag of graphics or styles over the buttons may do.
class QMenu;
class QMimeData;
class QPointF;

enum class DragOperation { None, Copy };

class StickyMatrixDelegate {
public:
    virtual ~StickyMatrixDelegate() = default;
    // Fills the pop-up menu of the button at row and column.
    virtual void menuForCell(QMenu* menu, int row, int column) = 0;
    // A drag over the buttons, at location in matrix coordinates.
    virtual DragOperation draggingEntered(const QMimeData& data, QPointF location) = 0;
    virtual DragOperation draggingUpdated(const QMimeData& data, QPointF location) = 0;
    virtual void draggingExited() = 0;
    virtual void concludeDragOperation(const QMimeData& data, QPointF location) = 0;
};
