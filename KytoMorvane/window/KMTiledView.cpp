/*
 * Stacks the direct child widgets in the order Qt lists them and sizes the view to hold them.
 * tile() sets only y and height and keeps each child's x and width; refreshSubView() is what gives
 * a child the view's width, after which it tiles the whole stack again.
 */
#include "window/KMTiledView.h"

#include <QAbstractScrollArea>
#include <QScrollArea>

#include <algorithm>

KMTiledView::KMTiledView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize KMTiledView::contentSize() const
{
    // Inside a scroll view the view sits in its viewport: the viewport is the content area.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up))
            return scroll->viewport()->size();
    return size();
}

namespace {

QList<QWidget*> tiledSubviews(const QWidget* view)
{
    return view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

} // namespace

void KMTiledView::tile()
{
    const QSize content = contentSize();
    const int width = std::max(content.width(), kMinimumWidth);
    int y = 0;
    for (QWidget* subview : tiledSubviews(this)) {
        // Dialogs and other top-level children are in the list too but take no room in the stack.
        if (subview->isWindow())
            continue;
        // A widget without a height-for-width answers -1, which becomes a height of 0.
        const int height = std::max(0, subview->heightForWidth(subview->width()));
        subview->setGeometry(subview->x(), y, subview->width(), height);
        y += height;
    }
    m_tiling = true;
    resize(width, std::max(y, content.height()));
    m_tiling = false;
}

void KMTiledView::refreshSubView(QWidget* subview)
{
    if (!subview || subview->parentWidget() != this)
        return;
    const int width = this->width();
    // The position 0, 0 is provisional: tile() moves the child to its place.
    subview->setGeometry(0, 0, width, std::max(0, subview->heightForWidth(width)));
    tile();
}

void KMTiledView::refreshSubviews()
{
    for (QWidget* subview : tiledSubviews(this))
        refreshSubView(subview);
}

void KMTiledView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_tiling)
        tile();
}
