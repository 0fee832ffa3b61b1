/*
 * Turns clicks, Return and typed characters in the tool table into hot-key edits, and row drags
 * into reorder requests, both carried out by the pane. Clicks and Return lead to editHotKey, which
 * opens the delegate's line editor; each typed change then goes through textDidChange to the
 * pane's setHotKey. A drop is reduced to a source row and a drop row for acceptDrop. The table
 * relies on the current row staying the edited one while an editor is open.
 */
#include "shell/KMModeTableView.h"

#include "shell/KMModePreferences.h"
#include "shell/KytoMorvaneBundle.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace KMModeTableViewDetail {

// Every hot-key editor reports its changes to the table as they are typed.
class HotKeyDelegate : public QStyledItemDelegate {
public:
    explicit HotKeyDelegate(KMModeTableView* table) : QStyledItemDelegate(table), m_table(table) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("hotKeyEditor"));
        // The editor is the context object, so the connection ends when the view destroys it.
        // textEdited fires for user input but not for setText, so the view filling the editor with
        // the current key stores nothing.
        QObject::connect(editor, &QLineEdit::textEdited, editor, [table = m_table, editor] { table->textDidChange(editor); });
        return editor;
    }
    // The pane stores as the user types; committing again would store the shown word.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    KMModeTableView* m_table;
};

} // namespace KMModeTableViewDetail

KMModeTableView::KMModeTableView(KMModePreferences* pane, QWidget* parent) : QTableWidget(parent), m_pane(pane)
{
    // The view does not take ownership of a column delegate; the table is its QObject parent and
    // deletes it.
    setItemDelegateForColumn(kHotKeyColumn, new KMModeTableViewDetail::HotKeyDelegate(this));
    // No built-in gesture opens an editor; editHotKey calls editItem itself, which does not depend
    // on these triggers.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(true);
}

QString KMModeTableView::typedHotKeyText(const QString& text)
{
    // Typing "b" after "a" gives "ab", which becomes "b". Empty text stays empty, which the pane
    // takes as no hot key.
    const QString last = text.size() > 1 ? text.right(1) : text;
    return last == QLatin1String(" ") ? KMLocalizedString(QStringLiteral("Space")) : last;
}

void KMModeTableView::editHotKey(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    selectRow(row);
    QTableWidgetItem* cell = item(row, kHotKeyColumn);
    if (!cell)
        return;
    // textDidChange finds its row through currentRow, so the cell must be current before editing
    // starts.
    setCurrentItem(cell);
    editItem(cell);
    if (QLineEdit* editor = hotKeyEditor())
        editor->selectAll();
}

QLineEdit* KMModeTableView::hotKeyEditor() const
{
    return findChild<QLineEdit*>(QStringLiteral("hotKeyEditor"));
}

void KMModeTableView::textDidChange(QLineEdit* editor)
{
    if (m_adjusting)
        return;
    const QString shown = typedHotKeyText(editor->text());
    m_adjusting = true;
    editor->setText(shown);
    m_adjusting = false;
    const int row = currentRow();
    // Store first: the conflict test below looks at the tool's stored key, not at the editor's
    // text.
    m_pane->setHotKey(row, shown);
    // With everything selected, the next keystroke replaces the shown word, so "Space" is never
    // extended letter by letter.
    editor->selectAll();
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, m_pane->isRowInConflict(row) ? Qt::red : Qt::black);
    editor->setPalette(palette);
    // The new key can start or end a conflict in another row, so all visible rows are repainted.
    viewport()->update();
}

void KMModeTableView::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    activateWindow();
    const QModelIndex index = indexAt(event->position().toPoint());
    // The press is not passed to the base class here, so a row drag has to begin in another
    // column.
    if (index.isValid() && index.column() >= kHotKeyColumn && event->button() == Qt::LeftButton) {
        editHotKey(index.row());
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void KMModeTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.column() == 1) {
        editHotKey(index.row());
        return;
    }
    QTableWidget::mouseDoubleClickEvent(event);
}

void KMModeTableView::keyPressEvent(QKeyEvent* event)
{
    // While an editor is open, Return goes to the base class instead of starting the edit again.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !selectedItems().isEmpty() && state() != EditingState) {
        editHotKey(currentRow());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void KMModeTableView::dropEvent(QDropEvent* event)
{
    // The pane moves the tool in the tool manager's list and rebuilds the rows; the table's own
    // row moving would only shuffle cells.
    const int source = currentRow();
    const QModelIndex target = indexAt(event->position().toPoint());
    // With five rows, a drop on empty space gives 5, the end. Over row 2, a drop above gives 2,
    // while one on it or below it gives 3.
    int dropRow = target.isValid() ? target.row() : rowCount();
    if (target.isValid() && dropIndicatorPosition() == QAbstractItemView::OnItem)
        dropRow = KMModePreferences::validatedDropRow(dropRow, true);
    else if (target.isValid() && dropIndicatorPosition() == QAbstractItemView::BelowItem)
        ++dropRow;
    // After a drag that ends as a move, the view removes the dragged row itself; reporting no
    // action prevents that, since the pane rebuilds the rows.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (source >= 0)
        m_pane->acceptDrop(source, dropRow);
}
