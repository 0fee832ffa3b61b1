/*
 * Converts a cell's span to and from a list of four line indices, and looks after the graphic held
 * by a cell taken out of the table.
 */
#include "graphics/TableGroupCellEntry.h"

#include "graphics/Graphic.h"

#include "KytoFoundation/KFDictionary.h"

#include <limits>

std::optional<TableGroupCellEntry> TableGroupCellEntry::fromPropertyList(const QVariant& list)
{
    if (list.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList items = list.toList();
    if (items.size() != 4)
        return std::nullopt;
    qint32 v[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<qint64> n = integerFromValue(items.at(i));
        // The range is tested before narrowing to 32 bits; -1 passes as an unset edge. Whether
        // begin lies before end is left to isComplete.
        if (!n || *n < -1 || *n > std::numeric_limits<qint32>::max())
            return std::nullopt;
        v[i] = qint32(*n);
    }
    TableGroupCellEntry entry;
    // Items alternate between axes: [0, 1, 2, 3] means rows 0 to 2 and columns 1 to 3.
    entry.edge[kRows] = {v[0], v[2]};
    entry.edge[kColumns] = {v[1], v[3]};
    return entry;
}

QVariantList TableGroupCellEntry::propertyListRepresentation() const
{
    return {qint64(edge[kRows].begin), qint64(edge[kColumns].begin), qint64(edge[kRows].end), qint64(edge[kColumns].end)};
}

TableGroupCellExpelled::TableGroupCellExpelled(const TableGroupCellEntry& entry, Ref<Graphic> graphic)
    : TableGroupCellEntry(entry), m_expelled(std::move(graphic))
{
    tmpDistance = 0;
}

TableGroupCellExpelled::TableGroupCellExpelled(const TableGroupCellExpelled& other) = default;
TableGroupCellExpelled& TableGroupCellExpelled::operator=(const TableGroupCellExpelled& other) = default;
TableGroupCellExpelled::~TableGroupCellExpelled() = default;

Ref<Graphic> TableGroupCellExpelled::takeGraphic()
{
    return std::move(m_expelled);
}

void TableGroupCellExpelled::deleteGraphic()
{
    // The local reference keeps the graphic alive until its deletion has returned.
    if (const Ref<Graphic> g = std::move(m_expelled))
        g->deleteGraphic();
}
