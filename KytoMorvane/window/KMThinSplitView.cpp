/*
 * Paints the divider of a two-way split view. createHandle() supplies the handle widget, and its
 * paint event does no drawing of its own: it shifts the painter into the split view's coordinates
 * and calls drawDividerInRect() with the handle's geometry. One layout, written for stacked panes,
 * serves both orientations by swapping x with y and width with height.
 */
#include "window/KMThinSplitView.h"

#include "KytoAppKit/KADrawingAdditions.h"

#include <QPainter>

#include <QSplitterHandle>

namespace {

constexpr qreal kGripLength = 8; // points


class ThinHandle : public KASplitViewHandle {
public:
    ThinHandle(Qt::Orientation orientation, KMThinSplitView* parent) : KASplitViewHandle(orientation, parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        auto* split = static_cast<KMThinSplitView*>(splitter());
        QPainter painter(this);
        // The divider draws in the split view's coordinates: lines run across the whole view.
        painter.translate(-pos());
        split->drawDividerInRect(painter, QRectF(geometry()));
    }
};

} // namespace

KMThinSplitView::KMThinSplitView(Qt::Orientation orientation, QWidget* parent) : KASplitView(orientation, parent)
{
    setHandleWidth(kDividerThickness);
    // Dragging a handle stops at a pane's minimum size instead of folding the pane away.
    setChildrenCollapsible(false);
}

QSplitterHandle* KMThinSplitView::createHandle()
{
    return new ThinHandle(orientation(), this);
}

void KMThinSplitView::drawDividerInRect(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const bool stacked = orientation() == Qt::Vertical;
    // Laid out for panes stacked top to bottom; side-by-side panes draw the same turned a quarter.
    const QRectF r = stacked ? rect : QRectF(rect.y(), rect.x(), rect.height(), rect.width());
    const qreal across = stacked ? width() : height();
    // A handle at y 100 and 5 high gets its lines at y 104 and y 100. Painting on the handle is
    // clipped to it, so the excess length is harmless.
    QList<QRectF> lines{QRectF(0, r.y() + r.height() - 1, across, 1), QRectF(0, r.y(), across, 1)};
    QRectF grip(r.x() + r.width() * 0.5 - kGripLength / 2, r.y() + r.height() * 0.5 - 1, kGripLength, 1);
    if (!stacked) {
        for (QRectF& line : lines)
            line = QRectF(line.y(), line.x(), line.height(), line.width());
        grip = QRectF(grip.y(), grip.x(), grip.height(), grip.width());
    }
    for (const QRectF& line : lines)
        painter.fillRect(centerScanRect(line), QColor(Qt::lightGray));
    painter.fillRect(centerScanRect(grip), QColor(Qt::gray));
    painter.restore();
}
