/*
 * Draws a table's eight handles and turns drags on them into changes of its grid or size. Drawing
 * picks a cached picture for each knob the table shows, by position, size, lock and press.
 * Tracking splits by knob: corners go through the group's own resizing and then have the fixed
 * grid lines corrected, while edges add or remove whole rows or columns. Both paths leave the
 * current knob in the tracking state, which each later step of the drag reads, so a handle dragged
 * across the table carries on from its new side.
 */
#include "canvas/TableGroupCanvasHandles.h"

#include "drawing/KMCanvasImages.h"
#include "inspectors/KMStyleChitIcons.h"

#include "geometry/KMGeometry.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/KMKnobTrackingState.h"
#include "shapes/ShapeHost.h"

#include "Foundation/UndoManager.h"
#include "Graphics/Image.h"

#include <QColor>
#include <QPainter>
#include <QTransform>

namespace TableGroupCanvasHandlesDetail {

constexpr qreal kHandleWhiteAlpha = 0.75;

enum class TableHandleLook { Resize, SmallResize, Pressed, SmallPressed };

// A handle square marked with the grid lines of a table (two each way), or with a cross when
// small, on the picture's own point grid.
Ref<Image> makeTableHandle(TableHandleLook look)
{
    const bool small = look == TableHandleLook::SmallResize || look == TableHandleLook::SmallPressed;
    const qreal side = small ? ShapeHost::kSmallResizeHandleSide : ShapeHost::kResizeHandleSide;
    QImage bitmap = Graphic::blankHandleBitmap(side);
    QPainter painter(&bitmap);
    painter.scale(Graphic::kHandlePixelsPerPoint, Graphic::kHandlePixelsPerPoint);
    QColor white(Qt::white);
    white.setAlphaF(kHandleWhiteAlpha);
    // The two pressed looks differ: the large one turns its lines cyan on the pale ground, while
    // the small one keeps black lines on solid blue.
    const QColor ink = look == TableHandleLook::Pressed ? QColor(Qt::cyan) : QColor(Qt::black);
    painter.fillRect(QRectF(0, 0, side, side), look == TableHandleLook::SmallPressed ? QColor(Qt::blue) : white);
    painter.setPen(QPen(ink, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-point inset makes the 1-point pen cover exactly the outermost point on each side;
    // at side 7 the rectangle runs from 0.5 to 6.5.
    painter.drawRect(QRectF(0.5, 0.5, side - 1, side - 1));
    if (side >= ShapeHost::kResizeHandleSide) {
        for (const QRectF& r : {QRectF(2, 0, 1, 7), QRectF(4, 0, 1, 7), QRectF(0, 2, 7, 1), QRectF(0, 4, 7, 1)})
            painter.fillRect(r, ink);
    } else {
        for (const QRectF& r : {QRectF(3, 0, 1, 5), QRectF(0, 3, 5, 1)})
            painter.fillRect(r, ink);
    }
    painter.end();
    return Image::imageWithBitmap(bitmap, QSizeF(side, side));
}

Ref<Image> sharedTableHandle(TableHandleLook look)
{
    // Indexed by the look's enum value, so the array needs as many slots as the enum has looks.
    static Ref<Image> cache[4];
    Ref<Image>& image = cache[int(look)];
    if (!image)
        image = makeTableHandle(look);
    return image;
}

} // namespace TableGroupCanvasHandlesDetail

using namespace TableGroupCanvasHandlesDetail;

void TableGroupCanvasHandles::install()
{
    static TableGroupCanvasHandles handles;
    TableGroup::setHandles(&handles);
}

Ref<Image> TableGroupCanvasHandles::resizeHandle()
{
    return sharedTableHandle(TableHandleLook::Resize);
}

Ref<Image> TableGroupCanvasHandles::smallResizeHandle()
{
    return sharedTableHandle(TableHandleLook::SmallResize);
}

Ref<Image> TableGroupCanvasHandles::pressedHandle()
{
    return sharedTableHandle(TableHandleLook::Pressed);
}

Ref<Image> TableGroupCanvasHandles::smallPressedHandle()
{
    return sharedTableHandle(TableHandleLook::SmallPressed);
}

void TableGroupCanvasHandles::drawHandlesInView(TableGroup& table, KMAbstractDrawingView* view)
{
    // The view may take over the drawing of the handles itself, in which case nothing more is
    // drawn here.
    if (!view || !view->painter() || view->drawHandlesForGraphic(&table))
        return;
    const bool small = table.areKnobsOverlapping(float(view->knobScale()));
    const bool locked = table.isLocked();
    const QTransform t = table.knobTransform();
    const quint32 mask = table.knobMask();
    for (int knob = 1; knob <= 8; ++knob) {
        // Bit k of the mask stands for knob k, so bit 0 is unused: a mask with only bit 2 set
        // shows knob 2 alone.
        if (!(mask & (1u << knob)))
            continue;
        const bool pressed = table.isKnobPressed(knob, view);
        Ref<Image> image;
        // A lock outweighs a press. Odd knobs are corners and take the ordinary graphic handles;
        // even ones are edge middles and take the table's pictures.
        if (locked)
            image = Graphic::lockedHandle(small);
        else if (knob % 2 == 1)
            image = pressed ? Graphic::pressedHandle(small) : Graphic::resizeHandle(small);
        else if (small)
            image = pressed ? smallPressedHandle() : smallResizeHandle();
        else
            image = pressed ? pressedHandle() : resizeHandle();
        table.drawHandle(*image, t.map(Graphic::pointForKnob(knob)), view);
    }
}

void TableGroupCanvasHandles::updateGraphicByTrackingKnob(TableGroup& table, KMKnobTrackingState* state, QPointF point,
                                                          KMAbstractDrawingView* view)
{
    // A missing state or a knob without a direction falls to the group's tracking. Otherwise x and
    // y are each -1, 0 or 1, and both are nonzero only at a corner.
    qint32 x = 0, y = 0;
    if (!state || !KMKnobToXY(state->knob, &x, &y)) {
        table.groupUpdateGraphicByTrackingKnob(state, point, view);
        return;
    }
    if (x != 0 && y != 0)
        trackCorner(table, state, point, view, x, y);
    else
        trackEdge(table, state, point, x, y);
}

void TableGroupCanvasHandles::trackCorner(TableGroup& table, KMKnobTrackingState* state, QPointF point,
                                          KMAbstractDrawingView* view, qint32 x, qint32 y)
{
    // Read before the group moves the table, since the old edges are needed to place a flipped
    // one.
    const QRectF old = table.bounds();
    table.groupUpdateGraphicByTrackingKnob(state, point, view);
    qint32 nx = x, ny = y;
    // The group's tracking may have changed the knob; the same direction on both axes means that
    // no edge was crossed and its result stands.
    KMKnobToXY(state->knob, &nx, &ny);
    if (nx == x && ny == y)
        return;
    QRectF placed = table.bounds();
    // Past the opposite corner the fixed line is the other outer line of that axis, and the
    // table lies on the far side of where the fixed edge was.
    const auto flipAxis = [&](int axis, qint32 was, qint32 now, qreal oldStart, qreal oldLength, qreal newLength) {
        if (was == now)
            return;
        const qint32 lastLine = axis == TableGroup::kColumnAxis ? table.numberOfColumns() : table.numberOfRows();
        const qreal start = was > 0 ? oldStart - newLength : oldStart + oldLength;
        if (axis == TableGroup::kColumnAxis)
            placed.moveLeft(start);
        else
            placed.moveTop(start);
        table.setFixedLineAt(axis, was > 0 ? lastLine : 0, was > 0 ? oldStart : oldStart + oldLength);
    };
    flipAxis(TableGroup::kColumnAxis, x, nx, old.x(), old.width(), placed.width());
    flipAxis(TableGroup::kRowAxis, y, ny, old.y(), old.height(), placed.height());
    table.setCenter(placed.center(), placed.size());
}

void TableGroupCanvasHandles::trackEdge(TableGroup& table, KMKnobTrackingState* state, QPointF point, qint32 x, qint32 y)
{
    const UndoCallSite site(table.undoManager(), QStringLiteral("updateGraphicByTrackingKnob:toPoint:inView:"));
    const QTransform toTable = table.unscaledTransform();
    // The pointer is taken into the table's own space, where the edges can be compared with its
    // bounds; the new centre is mapped back at the end.
    const QPointF p = toTable.map(point);
    QRectF b = table.bounds();
    table.beginAdjustingGrid();
    // Crossing the fixed edge mirrors the box over it. With bounds from 100 to 150 and the right
    // knob at 90, the box becomes 50 to 100 and the direction -1, so the fixed edge stays at 100.
    if (x == 1 && p.x() < b.left()) {
        x = -1;
        b.moveLeft(b.x() - b.width());
    } else if (x == -1 && p.x() > b.right()) {
        x = 1;
        b.moveLeft(b.x() + b.width());
    }
    if (y == 1 && p.y() < b.top()) {
        y = -1;
        b.moveTop(b.y() - b.height());
    } else if (y == -1 && p.y() > b.bottom()) {
        y = 1;
        b.moveTop(b.y() + b.height());
    }
    bool changed = false;
    // Whole spans added or removed so that the grid nears the span from the fixed edge to the
    // pointer on each axis the knob moves.
    const auto extend = [&](int axis, qint32 direction, qreal start, qreal length, qreal pointer) {
        if (direction == 0)
            return start;
        // Passed by address, so the table can report where the axis now starts; that value becomes
        // the new left or top.
        float origin = float(start);
        // The span runs from the fixed edge to the pointer. For bounds 100 to 150, a left knob at
        // 80 asks for 80 to 150, and a right knob at 180 asks for 100 to 180.
        const float from = direction == 1 ? float(start) : float(pointer);
        const float to = direction == 1 ? float(pointer) : float(start + length);
        changed |= table.extendAxisToApproximateBounds(axis, from, to, &origin);
        return qreal(origin);
    };
    b.moveLeft(extend(TableGroup::kColumnAxis, x, b.x(), b.width(), p.x()));
    b.moveTop(extend(TableGroup::kRowAxis, y, b.y(), b.height(), p.y()));
    // The size comes from the grid and not from the pointer, as whole spans seldom end exactly
    // under it. Both axes must be extended first.
    b.setSize(table.gridSize());
    const auto fix = [&](int axis, qint32 direction, qreal start, qreal length) {
        if (direction == 0)
            return;
        // Counted after the extension, so a fixed far edge gets the number of the new last line.
        const qint32 lastLine = axis == TableGroup::kColumnAxis ? table.numberOfColumns() : table.numberOfRows();
        table.setFixedLineAt(axis, direction < 0 ? lastLine : 0, direction < 0 ? start + length : start);
    };
    fix(TableGroup::kColumnAxis, x, b.x(), b.width());
    fix(TableGroup::kRowAxis, y, b.y(), b.height());
    // Cells are put right only when the grid changed, and before the adjustment is closed.
    if (changed)
        table.fixupAllCells();
    table.endAdjustingGrid();
    table.setCenter(toTable.inverted().map(b.center()), b.size());
    if (changed) {
        table.resetPath();
        table.resetConnections();
    }
    // Keeps a flipped direction for the next step of the drag, which would otherwise start from
    // the old side.
    state->knob = KMKnobFromXY(x, y);
}

QImage TableGroupCanvasHandles::outlineImageChit()
{
    static const QImage chit = [] {
        QImage image = KMCanvasImages::newChitImage();
        QPainter painter(&image);
        KMStyleChitIcons::drawIcon(QStringLiteral("OutlineTableChit"), painter);
        return image;
    }();
    return chit;
}
