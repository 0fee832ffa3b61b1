#pragma once
// The notes pane's table of keys and values: the row under the pointer shows a delete square at
// the right end of its value, which removes the row's key when pressed and released inside it;
// the last row is a ghost row that adds a key when clicked; Delete removes the selected row's
// key and Return (also after editing a cell) adds a new one. The table follows the pointer
// through the inspector windows' mouse-moved announcements, whichever widget has the focus.
#include <QTableView>

class EventSource;
struct Event;
struct Notification;

// What the table asks of the pane.
class KMNotesTableDelegate {
public:
    virtual ~KMNotesTableDelegate() = default;
    virtual bool hasGhostRow() const = 0;
    // Removes the key of the row; true when one was removed.
    virtual bool removeRow(int row) = 0;
    virtual void addButtonAction(QObject* sender) = 0;
    virtual void removeButtonAction(QObject* sender) = 0;
};

class KMNotesTable : public QTableView {
public:
    static constexpr int kKeyColumn = 0;
    static constexpr int kValueColumn = 1;

    explicit KMNotesTable(QWidget* parent = nullptr);
    ~KMNotesTable() override;

    KMNotesTableDelegate* notesDelegate() const { return m_notesDelegate; }
    void setNotesDelegate(KMNotesTableDelegate* delegate) { m_notesDelegate = delegate; }

    // The row whose delete square shows; -1 for none.
    int lastRowUnderMouse() const { return m_lastRowUnderMouse; }
    bool insideRemoveRect() const { return m_insideRemoveRect; }
    // The delete square of the hovered row, in the viewport's coordinates; empty for none.
    QRect removalRect() const;
    int rowCount() const;
    bool isGhostRow(int row) const;
    // A cell is being edited.
    bool isEditingCell() const { return state() == EditingState; }

    // The pointer moved to a location in the table's window.
    void mouseDidMove(QPointF locationInWindow);
    // A press in the viewport, with the rest of the gesture read from source.
    void mouseDown(const Event& press, EventSource& source);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void updateRowStrip(int row);
    QRect removalRectForRow(int row) const;

    KMNotesTableDelegate* m_notesDelegate = nullptr; // not owned: the pane
    int m_lastRowUnderMouse = -1;
    bool m_insideRemoveRect = false;
    QMouseEvent* m_pressBeingHandled = nullptr; // the Qt press behind mouseDown, when there is one
};
