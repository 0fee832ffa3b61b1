#include "stencils/KMResourceOutlineView.h"

#include "stencils/KMResourceOutlineViewDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {

QColor white(qreal level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

} // namespace

KMResourceOutlineView::KMResourceOutlineView(QWidget* parent) : QTreeWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(false);
    setIndentation(10);
    setFrameShape(QFrame::NoFrame);
    header()->hide();
    // The bands are drawn whole for every change, never by the row.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QList<QTreeWidgetItem*> KMResourceOutlineView::visibleItems() const
{
    QList<QTreeWidgetItem*> items;
    for (QModelIndex index = model()->index(0, 0); index.isValid(); index = indexBelow(index))
        items.append(itemFromIndex(index));
    return items;
}

QTreeWidgetItem* KMResourceOutlineView::itemAtRow(int row) const
{
    const QList<QTreeWidgetItem*> items = visibleItems();
    return row >= 0 && row < items.size() ? items.at(row) : nullptr;
}

int KMResourceOutlineView::rowForItem(const QTreeWidgetItem* item) const
{
    return int(visibleItems().indexOf(const_cast<QTreeWidgetItem*>(item)));
}

int KMResourceOutlineView::numberOfRows() const
{
    return int(visibleItems().size());
}

QList<int> KMResourceOutlineView::selectedRows() const
{
    QList<int> rows;
    const QList<QTreeWidgetItem*> items = visibleItems();
    for (int row = 0; row < items.size(); ++row)
        if (items.at(row)->isSelected())
            rows.append(row);
    return rows;
}

void KMResourceOutlineView::selectRowIndexes(const QList<int>& rows, bool extend)
{
    const QList<QTreeWidgetItem*> items = visibleItems();
    QItemSelection selection;
    for (int row : rows)
        if (row >= 0 && row < items.size()) {
            const QModelIndex index = indexFromItem(items.at(row));
            selection.select(index, index.siblingAtColumn(columnCount() - 1));
        }
    selectionModel()->select(selection, (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                                            QItemSelectionModel::Rows);
    viewport()->update();
}

QList<KMResourceOutlineView::SelectionBand> KMResourceOutlineView::selectionBands() const
{
    QList<SelectionBand> bands;
    const QList<QTreeWidgetItem*> items = visibleItems();
    const int offset = verticalScrollBar()->value();
    for (int row = 0; row < items.size(); ++row) {
        if (!items.at(row)->isSelected())
            continue;
        const QRect rect = visualItemRect(items.at(row));
        const QRectF rowRect(0, rect.y() + offset, viewport()->width(), rect.height());
        if (!bands.isEmpty() && bands.last().lastRow == row - 1) {
            bands.last().band = bands.last().band.united(rowRect);
            bands.last().lastRow = row;
        } else {
            bands.append({rowRect, rowRect.y() > 0, row, row});
        }
    }
    return bands;
}

bool KMResourceOutlineView::isActive() const
{
    const QWidget* focus = QApplication::focusWidget();
    return window()->isActiveWindow() && focus && (focus == this || isAncestorOf(focus));
}

void KMResourceOutlineView::highlightSelectionInClipRect(QPainter& painter) const
{
    const bool active = isActive();
    const QColor top = active ? palette().color(QPalette::Active, QPalette::Highlight).lighter(130) : white(0.9);
    const QColor bottom = active ? palette().color(QPalette::Active, QPalette::Highlight) : white(0.8);
    const QColor line = active ? bottom : white(0.7);
    const int offset = verticalScrollBar()->value();
    painter.save();
    for (const SelectionBand& run : selectionBands()) {
        QRectF band = run.band.translated(0, -offset);
        if (run.hasTopLine) {
            painter.fillRect(QRectF(band.x(), band.y(), band.width(), 1), line);
            band.setTop(band.top() + 1);
        }
        QLinearGradient gradient(band.topLeft(), band.bottomLeft());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.fillRect(band, gradient);
        painter.fillRect(QRectF(band.x(), band.bottom() - 1, band.width(), 1), line);
    }
    painter.restore();
}

void KMResourceOutlineView::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
        highlightSelectionInClipRect(painter);
    }
    QTreeWidget::paintEvent(event);
}

void KMResourceOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The bands are the highlight: rows draw over them as if unselected, in the highlighted
    // text colour.
    QStyleOptionViewItem plain = option;
    if (plain.state & QStyle::State_Selected) {
        plain.state &= ~QStyle::State_Selected;
        plain.palette.setColor(QPalette::Text, isActive() ? palette().color(QPalette::HighlightedText) : Qt::black);
    }
    QTreeWidget::drawRow(painter, plain, index);
}

void KMResourceOutlineView::keyPressEvent(QKeyEvent* event)
{
    // Backspace is the keyboard's delete; Delete its forward delete.
    if (m_delegate && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete))
        m_delegate->keyDown(event);
    QTreeWidget::keyPressEvent(event);
}

QList<int> KMResourceOutlineView::rowsForMenuAt(QPoint pos) const
{
    QTreeWidgetItem* item = itemAt(pos);
    if (!item)
        return {};
    if (item->isSelected())
        return selectedRows();
    return {rowForItem(item)};
}

QMenu* KMResourceOutlineView::menuForEvent(QPoint pos)
{
    if (!m_delegate)
        return nullptr;
    return m_delegate->menuForResourceOutline(this, rowsForMenuAt(pos));
}

void KMResourceOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    // Delivered through the viewport: the position is the viewport's.
    QMenu* menu = menuForEvent(event->pos());
    if (!menu)
        return;
    menu->exec(event->globalPos());
    delete menu;
}

void KMResourceOutlineView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeWidget::selectionChanged(selected, deselected);
    viewport()->update();
}

void KMResourceOutlineView::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    viewport()->update();
}

void KMResourceOutlineView::focusOutEvent(QFocusEvent* event)
{
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

void KMResourceOutlineView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        viewport()->update();
    QTreeWidget::changeEvent(event);
}
