/*
 * Turns panel sizes and positions into a button grid, a panel size and a docking place, working
 * from its arguments alone. A proposed size yields a grid, and the extent of its buttons then
 * gives the content size around them. A dropped panel's frame yields an edge and offset, which
 * placement turns back into a frame, so both must measure the offset alike. With y growing
 * upwards, a rectangle's upper edge is y plus height, not QRectF's top().
 */
#include "tools/KMToolPaletteGeometry.h"

#include <algorithm>
#include <cmath>

namespace KMToolPaletteGeometry {

namespace {
// The thresholds lie halfway between whole lines: with 30-point cells, 45 still gives one line and
// 46 gives two.
int linesFor(qreal extent, qreal cell)
{
    if (extent > 2.5 * cell)
        return 3;
    if (extent > 1.5 * cell)
        return 2;
    return 1;
}

// 10 buttons in 3 lines take (10 + 2) / 3 = 4 the other way; no buttons still take 1.
int dividedRoundingUp(int count, int lines)
{
    return std::max(1, (count + lines - 1) / lines);
}
} // namespace

Grid gridForPanelSize(int count, QSizeF cell, QSizeF proposed)
{
    count = std::max(count, 0);
    Grid grid;
    if (proposed.width() > proposed.height()) {
        grid.rows = linesFor(proposed.height(), cell.height());
        grid.columns = dividedRoundingUp(count, grid.rows);
    } else {
        grid.columns = linesFor(proposed.width(), cell.width());
        grid.rows = dividedRoundingUp(count, grid.columns);
    }
    return grid;
}

QPointF gridOrigin(const Grid& grid)
{
    return grid.rows > grid.columns ? QPointF(4, 14) : QPointF(14, 4);
}

QSizeF contentSizeForGrid(const Grid& grid, QSizeF gridSize)
{
    // The title strip the panel is moved by runs along its longer side.
    if (grid.rows >= grid.columns)
        return QSizeF(gridSize.width() + 8, gridSize.height() - 1 + 28);
    return QSizeF(gridSize.width() + 28, gridSize.height() - 1 + 8);
}

std::optional<Docking> dockingForPanel(const QRectF& panel, const QRectF& window)
{
    const qreal top = window.y() + window.height();
    const bool besideVertically = window.y() - kDockingDistance <= panel.y() && panel.y() <= top;
    const bool besideHorizontally = window.x() - kDockingDistance <= panel.x() && panel.x() <= window.x() + window.width();
    const qreal sideOffset = top - (panel.y() + panel.height());
    // The sides are tested before top and bottom, so a panel near a corner that fits both docks to
    // the side.
    if (std::abs(panel.x() - (window.x() + window.width())) < kDockingDistance && besideVertically)
        return Docking{Right, sideOffset};
    if (std::abs(panel.x() + panel.width() - window.x()) < kDockingDistance && besideVertically)
        return Docking{Left, sideOffset};
    if (std::abs(panel.y() - top) < kDockingDistance && besideHorizontally)
        return Docking{Top, panel.x() - window.x()};
    if (std::abs(panel.y() + panel.height() - window.y()) < kDockingDistance && besideHorizontally)
        return Docking{Bottom, panel.x() - window.x()};
    return std::nullopt;
}

QRectF placement(const QRectF& panel, QSizeF size, const std::optional<QRectF>& parent, const std::optional<Docking>& docking)
{
    const qreal w = size.width();
    const qreal h = size.height();
    if (!parent || !docking)
        return QRectF(panel.x(), panel.y() + panel.height() - h, w, h);
    const QRectF& p = *parent;
    const qreal o = docking->offset;
    const qreal rightmost = p.x() + p.width() - kDockedInset;
    switch (docking->edge) {
    case Bottom:
        return QRectF(std::min(p.x() + o, rightmost), p.y() - h, w, h);
    case Top:
        return QRectF(std::min(p.x() + o, rightmost), p.y() + p.height(), w, h);
    case Right:
        // Undoes sideOffset: with the window's top at 800, a 200-high panel at y 500 has offset
        // 100 and returns to 800 - 100 - 200 = 500.
        return QRectF(p.x() + p.width(), p.y() + p.height() - o - h, w, h);
    case Left:
    default:
        return QRectF(p.x() - w, p.y() + p.height() - o - h, w, h);
    }
}

} // namespace KMToolPaletteGeometry
