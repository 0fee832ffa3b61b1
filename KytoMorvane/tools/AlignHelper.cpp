/*
 * Moves a set of graphics into a row or a column and spaces them on request. Both public commands
 * end in arrange, where one flag swaps the axes so that rows and columns share the same
 * arithmetic. It picks and sorts the graphics, settles the reference frame and the gap, then walks
 * the list placing graphics one after another. The gap is measured from the frames as they stood
 * before the first move, while each step needs the previous graphic's frame after its move.
 */
#include "tools/AlignHelper.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "layout/GraphicOrdering.h"

#include "MorvaneShapes.h"
#include "Foundation/UndoManager.h"

#include <algorithm>
#include <cmath>

namespace AlignHelperDetail {

// One axis of a rectangle: the row arranges along x and aligns y, the column the other way.
qreal start(const QRectF& r, bool x) { return x ? r.x() : r.y(); }
qreal extent(const QRectF& r, bool x) { return x ? r.width() : r.height(); }

} // namespace AlignHelperDetail

// Dereferences each entry, as the two filters below do, so the list must hold no null pointer.
QList<Graphic*> AlignHelper::lockedGraphics(const QList<Graphic*>& graphics)
{
    QList<Graphic*> locked;
    for (Graphic* graphic : graphics)
        if (graphic->isLocked())
            locked.append(graphic);
    return locked;
}

QList<Graphic*> AlignHelper::alignableGraphics(const QList<Graphic*>& graphics)
{
    QList<Graphic*> alignable;
    for (Graphic* graphic : graphics)
        if (graphic->isMovable() && !graphic->isLineLabel())
            alignable.append(graphic);
    return alignable;
}

QList<Graphic*> AlignHelper::moveableGraphics(const QList<Graphic*>& graphics)
{
    QList<Graphic*> movable;
    for (Graphic* graphic : graphics)
        if (graphic->isMovable())
            movable.append(graphic);
    return movable;
}

void AlignHelper::makeRow(int alignment, int spacing, const QList<Graphic*>& graphics, KMModel* model, bool toPage) const
{
    arrange(true, alignment, spacing, graphics, model, toPage);
}

void AlignHelper::makeColumn(int alignment, int spacing, const QList<Graphic*>& graphics, KMModel* model, bool toPage) const
{
    // A column's moves reach observers as one change.
    if (model)
        model->accumulateGraphicChanges();
    arrange(false, alignment, spacing, graphics, model, toPage);
    // arrange can return early with nothing to do; flushing out here closes the batch on those
    // paths too.
    if (model)
        model->flushGraphicChanges();
}

void AlignHelper::arrange(bool row, int alignment, int spacing, const QList<Graphic*>& graphics, KMModel* model,
                          bool toPage) const
{
    using namespace AlignHelperDetail;
    if (!model)
        return;
    // Along: the axis the graphics follow one another on; across: the one they align on.
    const bool alongX = row;
    const bool acrossX = !row;
    QList<Graphic*> list = alignableGraphics(graphics);
    if (spacing != KeepPositions) {
        const int context = 1; // unrotated frames
        // The comparators answer with a sign, negative for the one that goes first. The stable
        // sort keeps the caller's order for ties.
        std::stable_sort(list.begin(), list.end(), [row, &context](const Graphic* a, const Graphic* b) {
            return (row ? orderGraphicsLeftToRight(a, b, &context) : orderGraphicsTopToBottom(a, b, &context)) < 0;
        });
    }
    if (!toPage) {
        // A single locked graphic is the anchor the others align to; it never moves.
        const QList<Graphic*> locked = lockedGraphics(graphics);
        // Prepended after the sort, so its frame becomes the reference wherever it stands. Two or
        // more locked graphics give no anchor.
        if (locked.size() == 1)
            list.prepend(locked.first());
    }
    const qsizetype n = list.size();
    // A single graphic can still be placed on the canvas. Otherwise it takes two, which also keeps
    // n - 1 below from being zero.
    if (n == 0 || (n < 2 && !toPage))
        return;

    const QSizeF canvas = model->canvasSize();
    const qreal canvasAlong = alongX ? canvas.width() : canvas.height();
    QRectF reference = list.first()->trueFrame();
    if (toPage)
        reference = row ? QRectF(0, 0, 0, canvas.height()) : QRectF(0, 0, canvas.width(), 0);

    qreal gap = row ? model->columnSpacing() : model->rowSpacing();
    if (spacing == Distribute) {
        qreal total = 0;
        for (Graphic* graphic : list)
            total += extent(graphic->trueFrame(), alongX);
        if (toPage) {
            // One gap more than graphics, as both canvas edges get one: three of 100 on a canvas
            // of 800 give (800 - 300) / 4 = 125.
            gap = (canvasAlong - total) / qreal(n + 1);
        } else {
            const QRectF first = list.first()->trueFrame();
            const QRectF last = list.last()->trueFrame();
            // The outer two stay put: a span from 0 to 500 with three graphics of 100 gives (500 -
            // 0 - 300) / 2 = 100. Crowded graphics make the gap negative and overlap evenly.
            gap = (start(last, alongX) + extent(last, alongX) - start(first, alongX) - total) / qreal(n - 1);
        }
    }
    const auto keepsPosition = [&](qsizetype index) {
        switch (spacing) {
        case KeepPositions:
            return true;
        case CanvasSpacing:
            return index == 0;
        default:
            return !toPage && (index == 0 || index == n - 1);
        }
    };

    bool moved = false;
    // An empty frame at 0 stands for the canvas edge, so the first graphic distributed over the
    // canvas lands one gap in.
    QRectF previous = toPage ? QRectF() : reference;
    for (qsizetype index = 0; index < n; ++index) {
        Graphic* graphic = list.at(index);
        const QRectF frame = graphic->trueFrame();
        const qreal frameAcross = start(frame, acrossX);
        const qreal frameExtent = extent(frame, acrossX);
        const qreal refAcross = start(reference, acrossX);
        const qreal refExtent = extent(reference, acrossX);
        qreal across = 0;
        switch (alignment) {
        case 0:
            across = refAcross - frameAcross;
            break;
        case 1:
            // A reference from 0 to 100 and a frame at 20 of extent 40 give 0 + 50 - 20 - 20 = 10,
            // which puts both centres at 50.
            across = refAcross + refExtent / 2 - frameExtent / 2 - frameAcross;
            break;
        case 2:
            across = refAcross + refExtent - frameExtent - frameAcross;
            break;
        default:
            break;
        }
        const qreal along = keepsPosition(index)
            ? 0
            : start(previous, alongX) + extent(previous, alongX) + gap - start(frame, alongX);
        // The anchor and graphics already in place are left alone: no empty moves in the undo.
        if ((across != 0 || along != 0) && !graphic->isLocked()) {
            graphic->moveBy(alongX ? along : across, alongX ? across : along);
            moved = true;
        }
        previous = graphic->trueFrame();
    }

    if (spacing == CanvasSpacing) {
        const QRectF last = list.last()->trueFrame();
        const qreal end = start(last, alongX) + extent(last, alongX);
        const qreal referenceStart = start(reference, alongX);
        if (end > canvasAlong && referenceStart > 0) {
            // Rounded down so that the end does not stay past the edge: 500 - 530.4 gives -31.
            qreal shift = std::floor(canvasAlong - end);
            // With the reference at 20, a shift of -31 is cut to -20: the start stops at 0 and the
            // end may still overhang.
            if (referenceStart + shift < 0)
                shift = -referenceStart;
            for (Graphic* graphic : list) {
                if (shift == 0 || graphic->isLocked())
                    continue;
                graphic->moveBy(alongX ? shift : 0, alongX ? 0 : shift);
                moved = true;
            }
        }
    }

    // Naming a step that changed nothing would relabel the previous one in the Undo menu.
    if (!moved)
        return;
    // An alignment names the step even when the spacing changed too; the spacing gives the name
    // only for alignment -1.
    const char* name = alignment != -1 ? (row ? "Align Row" : "Align Column") : spacing == Distribute ? "Distribute" : "Spacing";
    if (UndoManager* undo = model->undoManager())
        undo->setActionName(MorvaneUndoActionName(QString::fromLatin1(name)));
}
