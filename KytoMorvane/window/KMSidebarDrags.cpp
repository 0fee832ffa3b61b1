/*
 * Carries sidebar rows through a drag as random numbers and turns them back into objects at the
 * drop. writeItems fills a process-wide table and puts its keys on the pasteboard; readItems
 * resolves them through the same table, which runDrag empties once the drag has ended. During the
 * drag, answerDrag and performDrop hand the same handler the event's contents and point, differing
 * only in the perform flag. The remaining helpers place a drop in a tree, group its edits for
 * undo, read a style and order graphics.
 */
#include "window/KMSidebarDrags.h"

#include "MorvaneShapes.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/NSRange.h"
#include "Foundation/PropertyListOpenStepWriter.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFWeakRef.h"

#include <QDrag>
#include <QDropEvent>
#include <QHash>
#include <QTreeView>
#include <QRandomGenerator>

#include <algorithm>

const QString KMPageOrderPboardType = QStringLiteral("KMPageOrderPboardType");
const QString KMLayerOrderPboardType = QStringLiteral("KMLayerOrderPboardType");
const QString KMGraphicOrderPboardType = QStringLiteral("KMGraphicOrderPboardType");
const QString KMSidebarDrags::StyleFormatType = QStringLiteral("KytoMorvane Style Format");

namespace {

// The current drag's tokens: one drag at a time leaves the program.
QHash<quint64, KFWeakRef<KFObject>>& currentItems()
{
    static QHash<quint64, KFWeakRef<KFObject>> items;
    return items;
}

// Tokens stay below 2^53 so that any reader of the text keeps them exact.
constexpr quint64 kTokenMask = (quint64(1) << 53) - 1;

// Accepts a string of digits or a non-negative integer. The digit test comes first because
// toULongLong alone would also take surrounding spaces or a plus sign; a number too large for 64
// bits leaves ok false.
std::optional<quint64> tokenFromEntry(const QVariant& entry)
{
    bool ok = false;
    quint64 token = 0;
    switch (entry.typeId()) {
    case QMetaType::QString: {
        const QString text = entry.toString();
        if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
            return std::nullopt;
        token = text.toULongLong(&ok);
        break;
    }
    case QMetaType::LongLong:
        ok = entry.toLongLong() >= 0;
        token = quint64(entry.toLongLong());
        break;
    default:
        return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    return token;
}

} // namespace

void KMSidebarDrags::writeItems(const QList<KFObject*>& items, const QString& type, Pasteboard& pasteboard)
{
    auto& table = currentItems();
    // Only one drag's numbers are valid at a time, so those of an earlier drag stop resolving
    // here.
    table.clear();
    QVariantList tokens;
    tokens.reserve(items.size());
    for (KFObject* item : items) {
        quint64 token = 0;
        // Draws again on 0 or on a number already in the table, so each entry keeps its own key,
        // even when an object is listed twice.
        do
            token = QRandomGenerator::system()->generate64() & kTokenMask;
        while (token == 0 || table.contains(token));
        table.insert(token, KFWeakRef<KFObject>(item));
        tokens.append(QString::number(token));
    }
    pasteboard.declareTypes({type});
    // OpenStep text has no number type, so the tokens travel as decimal strings and come back
    // through the string case of tokenFromEntry.
    pasteboard.setString(PropertyList::openStepText(tokens), type);
}

QList<KFObject*> KMSidebarDrags::readItems(const Pasteboard& pasteboard, const QString& type)
{
    if (pasteboard.availableTypeFromArray({type}) != type)
        return {};
    const QVariant list = pasteboard.propertyListForType(type);
    if (list.typeId() != QMetaType::QVariantList)
        return {};
    const auto& table = currentItems();
    QList<KFObject*> items;
    for (const QVariant& entry : list.toList()) {
        const std::optional<quint64> token = tokenFromEntry(entry);
        // An unreadable entry and an unknown number both end at constEnd, and a vanished object
        // gives null, so the one test below covers all three.
        const auto found = token ? table.constFind(*token) : table.constEnd();
        KFObject* item = found != table.constEnd() ? found->get() : nullptr;
        if (!item)
            return {};
        items.append(item);
    }
    return items;
}

Qt::DropAction KMSidebarDrags::runDrag(QWidget* source, const Pasteboard& pasteboard)
{
    auto* drag = new QDrag(source);
    drag->setMimeData(pasteboard.mimeDataCopy());
    // exec returns only when the drag is over, so a drop inside this program has already read the
    // table by then. Forgetting the items any earlier would make that drop read an empty list.
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    forgetItems();
    return done;
}

KMSidebarDrop KMSidebarDrags::dropForEvent(const QDropEvent& event)
{
    return {Pasteboard::pasteboardForMimeData(event.mimeData()), event.possibleActions(), event.modifiers()};
}

KMSidebarDrags::ProposedDrop KMSidebarDrags::proposedDrop(const QTreeView& view, QPoint point)
{
    const QModelIndex at = view.indexAt(point);
    if (!at.isValid()) {
        // Below the last row: after the last root row; anywhere else, onto nothing.
        const int rows = view.model() ? view.model()->rowCount() : 0;
        const QModelIndex last = rows > 0 ? view.model()->index(rows - 1, 0) : QModelIndex();
        if (last.isValid() && point.y() > view.visualRect(last).bottom())
            return {QModelIndex(), rows};
        return {};
    }
    const QRect row = view.visualRect(at);
    // For a row 20 pixels high with its top at 100, the margin is 5 and bottom() is 119: y below
    // 105 lands before the row, y above 114 after it, and 105 to 114 onto it. The minimum of 2
    // keeps the edges reachable on very low rows.
    const int margin = std::max(2, row.height() / 4);
    if (point.y() < row.top() + margin)
        return {at.parent(), at.row()};
    if (point.y() > row.bottom() - margin) {
        // Under an open row the next line on screen is its first child, so the drop goes before
        // that child, not after the whole branch.
        if (view.isExpanded(at) && view.model()->rowCount(at) > 0)
            return {at, 0};
        return {at.parent(), at.row() + 1};
    }
    return {at, -1};
}

void KMSidebarDrags::answerDrag(QDragMoveEvent& event, const DropHandler& handler)
{
    const Qt::DropAction operation = handler(dropForEvent(event), event.position().toPoint(), false);
    if (operation == Qt::IgnoreAction) {
        event.ignore();
        return;
    }
    event.setDropAction(operation);
    event.accept();
}

void KMSidebarDrags::performDrop(QDropEvent& event, const DropHandler& handler)
{
    const Qt::DropAction operation = handler(dropForEvent(event), event.position().toPoint(), true);
    if (operation == Qt::IgnoreAction) {
        event.ignore();
        return;
    }
    event.setDropAction(operation);
    event.accept();
}

// The group stays open for the object's lifetime, so early returns close it too. The undo manager
// is not owned and must outlive the step; with null, every method does nothing.
KMSidebarDrags::UndoStep::UndoStep(UndoManager* undo) : m_undo(undo)
{
    if (m_undo)
        m_undo->beginUndoGrouping();
}

KMSidebarDrags::UndoStep::~UndoStep()
{
    if (m_undo)
        m_undo->endUndoGrouping();
}

void KMSidebarDrags::UndoStep::name(const char* action)
{
    if (m_undo)
        m_undo->setActionName(MorvaneUndoActionName(QString::fromLatin1(action)));
}

void KMSidebarDrags::forgetItems() { currentItems().clear(); }

std::optional<QVariantMap> KMSidebarDrags::styleDictionary(const Pasteboard& pasteboard)
{
    if (pasteboard.availableTypeFromArray({StyleFormatType}) != StyleFormatType)
        return std::nullopt;
    const QVariant style = pasteboard.propertyListForType(StyleFormatType);
    if (style.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // A keyed archive of objects is a dictionary too, but no style: nothing of it is applied.
    const QVariantMap dictionary = style.toMap();
    if (dictionary.contains(QStringLiteral("$archiver")) || dictionary.contains(QStringLiteral("$objects")))
        return std::nullopt;
    return dictionary;
}

QList<Graphic*> KMSidebarDrags::sortedInCanvasOrder(const QList<Graphic*>& graphics)
{
    QList<std::pair<qsizetype, Graphic*>> keyed;
    keyed.reserve(graphics.size());
    for (Graphic* graphic : graphics) {
        KMModel* canvas = graphic->model();
        const qsizetype index = canvas ? canvas->indexOfGraphic(graphic) : -1;
        // A graphic its canvas does not find joins those without a canvas at -1, ahead of index 0.
        keyed.append({index == NSNotFound ? -1 : index, graphic});
    }
    // Equal keys keep their incoming order, which matters for graphics of different canvases:
    // indexes 4, -1, 4, 0 become -1, 0, 4, 4 with the two 4s as they came.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Graphic*> sorted;
    sorted.reserve(keyed.size());
    for (const auto& [index, graphic] : keyed)
        sorted.append(graphic);
    return sorted;
}

