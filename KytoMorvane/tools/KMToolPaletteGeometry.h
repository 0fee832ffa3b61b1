#pragma once
// The arithmetic of the floating tool palette: how many rows and columns its buttons take for a
// panel size, how large the panel is around them, whether a dropped panel docks to an edge of the
// main document window and where a docked panel sits. Frames are in screen coordinates growing
// upwards (origin at the bottom left), as the palette's preferences store them.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace KMToolPaletteGeometry {

// How close (points) an edge of the panel must come to an edge of the window to dock.
constexpr qreal kDockingDistance = 30;
// A docked top or bottom palette starts at most this far left of the window's right edge.
constexpr qreal kDockedInset = 30;

enum Edge { Left = 0, Bottom = 1, Right = 2, Top = 3 };

struct Grid {
    int rows = 1;
    int columns = 1;
    bool operator==(const Grid&) const = default;
};
// The grid of count buttons of size cell that a panel of the proposed size shows: 1 to 3 rows
// when it is wider than high, else 1 to 3 columns, the other way as many as needed.
Grid gridForPanelSize(int count, QSizeF cell, QSizeF proposed);
// Where the buttons start inside the panel.
QPointF gridOrigin(const Grid& grid);
// The panel's content size around buttons covering gridSize.
QSizeF contentSizeForGrid(const Grid& grid, QSizeF gridSize);

struct Docking {
    Edge edge = Left;
    qreal offset = 0;
    bool operator==(const Docking&) const = default;
};
// The edge of window that a panel dropped at panel docks to, with its offset; none when no edge
// of the panel came within the docking distance.
std::optional<Docking> dockingForPanel(const QRectF& panel, const QRectF& window);
// Where a panel of size goes: beside parent at the docking's edge and offset, or, undocked or
// without parent, where it is (keeping its top edge).
QRectF placement(const QRectF& panel, QSizeF size, const std::optional<QRectF>& parent, const std::optional<Docking>& docking);

} // namespace KMToolPaletteGeometry
