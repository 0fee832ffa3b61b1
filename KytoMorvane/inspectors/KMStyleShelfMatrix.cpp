/*
 * Links a row of style swatches to one list in the preferences. The constructor builds the cells
 * first and then fills them from the list, position by position. A drop runs from mime data
 * through a Pasteboard to the cell under the pointer, after which the whole row is written back; a
 * drag runs the other way, from a cell's property list to a fresh pasteboard. An empty dictionary
 * stands for an empty cell in storage, so it is refused as dropped data.
 */
#include "inspectors/KMStyleShelfMatrix.h"

#include "AppKit/Event.h"
#include "AppKit/EventSource.h"
#include "AppKit/Pasteboard.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QPalette>

const QString KMStyleShelfMatrix::StyleShelfKey = QStringLiteral("Style Shelf");

void KMStyleShelfCell::drawWithFrame(QPainter& painter, const QRect& frame, const QPalette& palette)
{
    painter.save();
    painter.setPen(QPen(QColor(Qt::gray), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-unit pen is centred on its path, so the half-unit inset keeps the line inside the
    // frame: a frame 10 wide is stroked from 0.5 to 9.5 and covers exactly 0 to 10.
    painter.drawRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
    KMStyleCell::drawInteriorWithFrame(painter, frame, palette);
}

KMStyleShelfMatrix::KMStyleShelfMatrix(KFPreferenceWrapper* preferences, int cells, QWidget* parent)
    : KMStyleMatrix(parent), m_preferences(preferences ? *preferences : KFPreferenceWrapper::sharedPreferenceWrapper())
{
    setAcceptDrops(true);
    // At least one cell is made even for a count of zero or less. This must come before
    // loadDefaults, which fills existing cells and makes none.
    renewStyleRows(1, std::max(cells, 1));
    loadDefaults();
    fixTooltips();
}

std::unique_ptr<KMStyleCell> KMStyleShelfMatrix::makeCell() const
{
    auto cell = std::make_unique<KMStyleShelfCell>();
    cell->setTitleAsTooltip(true);
    return cell;
}

void KMStyleShelfMatrix::loadDefaults()
{
    const QVariant stored = m_preferences.objectForKey(StyleShelfKey);
    // A key that was never stored yields an invalid variant, which also ends here and leaves the
    // cells as they are.
    if (stored.typeId() != QMetaType::QVariantList)
        return;
    const QVariantList entries = stored.toList();
    for (int i = 0; i < numberOfCells() && i < entries.size(); ++i) {
        // A stored entry that is no style dictionary leaves its cell empty, as an empty one does.
        if (entries.at(i).typeId() == QMetaType::QVariantMap && !entries.at(i).toMap().isEmpty())
            cellAtIndex(i)->setPropertyListRepresentation(entries.at(i).toMap());
    }
}

void KMStyleShelfMatrix::storeDefaults()
{
    QVariantList entries;
    for (int i = 0; i < numberOfCells(); ++i) {
        // An empty cell still adds its entry, because loadDefaults matches entries to cells by
        // position alone.
        QVariantMap entry;
        cellAtIndex(i)->addPropertyListRepresentation(entry);
        entries.append(entry);
    }
    m_preferences.setObject(entries, StyleShelfKey);
    m_preferences.autoSynchronize();
}

void KMStyleShelfMatrix::fixTooltips()
{
    // The tooltip is asked for where the pointer rests (toolTipAtPoint): each cell's title lines.
    for (int i = 0; i < numberOfCells(); ++i)
        cellAtIndex(i)->setTitleAsTooltip(true);
}

void KMStyleShelfMatrix::mouseDown(const Event& event, EventSource& source)
{
    int row = 0;
    int column = 0;
    // The hit test comes first, so row and column are used only when the point lies in a cell. A
    // cell without a graphic has nothing to drag.
    if (!rowColumnForPoint(event.locationInView, &row, &column, false) || !cellAtRow(row, column)->graphic())
        return;
    const std::optional<Event> next =
        source.nextEventMatchingMask(EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged, EventSource::distantFuture, false);
    // A release before any movement ends the click here, with no call to the base class.
    if (next && next->type == EventType::LeftMouseDragged)
        dragCellAtRow(row, column, event, QPointF(), source);
}

bool KMStyleShelfMatrix::dragCellAtRow(int row, int column, const Event& event, QPointF offset, EventSource& source)
{
    KMStyleCell* cell = cellAtRow(row, column);
    if (!cell || !cell->graphic())
        return false;
    QVariantMap style;
    cell->addPropertyListRepresentation(style);
    const QImage image = dragImageForCells({cell});
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard.declareTypes({StylePboardType});
    pasteboard.setPropertyList(style, StylePboardType);
    // The pointer's place inside the cell, scaled to the image's pixels: pointer (50, 20), cell
    // corner (40, 10), no offset and a ratio of 2 give (20, 20).
    const QPointF hotSpot = (event.locationInView - QPointF(cellFrameAtRow(row, column).topLeft()) - offset) * image.devicePixelRatio();
    return source.dragImage(image, hotSpot.toPoint(), pasteboard);
}

bool KMStyleShelfMatrix::acceptsDrag(const Pasteboard& pasteboard)
{
    return pasteboard.availableTypeFromArray({StylePboardType}) == StylePboardType;
}

bool KMStyleShelfMatrix::concludeDragOperation(const Pasteboard& pasteboard, QPointF point)
{
    if (!acceptsDrag(pasteboard))
        return false;
    // Styles travel as plain property lists, never as archived objects.
    const QVariant style = pasteboard.propertyListForType(StylePboardType);
    if (style.typeId() != QMetaType::QVariantMap || style.toMap().isEmpty())
        return false;
    int row = 0;
    int column = 0;
    if (!rowColumnForPoint(point, &row, &column, false))
        return false;
    // The cell has the last word on the dictionary; when it declines, the stored row is left
    // untouched.
    if (!cellAtRow(row, column)->setPropertyListRepresentation(style.toMap()))
        return false;
    update();
    storeDefaults();
    fixTooltips();
    return true;
}

void KMStyleShelfMatrix::dragEnterEvent(QDragEnterEvent* event)
{
    answerStyleDrag(*event, acceptsDrag(Pasteboard::pasteboardForMimeData(event->mimeData())));
}

void KMStyleShelfMatrix::dragMoveEvent(QDragMoveEvent* event)
{
    // Moves are judged by the data type alone, not by position, so a point over no cell is refused
    // only at the drop.
    answerStyleDrag(*event, acceptsDrag(Pasteboard::pasteboardForMimeData(event->mimeData())));
}

void KMStyleShelfMatrix::dropEvent(QDropEvent* event)
{
    answerStyleDrag(*event, concludeDragOperation(Pasteboard::pasteboardForMimeData(event->mimeData()), event->position()));
}
