#pragma once
// Where one member of a table lies on its grid: the rows and the columns it covers as indices
// of boundary lines, and the cell taken out of the table with its graphic while a knob drag may
// still bring it back.
#include "KytoFoundation/Ref.h"

#include <QVariant>
#include <QtGlobal>

#include <optional>

class Graphic;

// A run of spans between two boundary lines of one axis; begin < end in a valid cell, -1 unset.
struct CellDimensionInfo {
    qint32 begin = -1;
    qint32 end = -1;
    bool operator==(const CellDimensionInfo&) const = default;
};

// The span of a cell in the order callers pass it: columns, then rows.
struct TableGroupCellBounds {
    qint32 columnBegin = -1;
    qint32 columnEnd = -1;
    qint32 rowBegin = -1;
    qint32 rowEnd = -1;
    bool operator==(const TableGroupCellBounds&) const = default;
};

class TableGroupCellEntry {
public:
    static constexpr int kRows = 0;
    static constexpr int kColumns = 1;

    // edge[kRows] the rows covered, edge[kColumns] the columns.
    CellDimensionInfo edge[2];
    float tmpDistance = 0; // scratch of minimum-size enforcement

    bool operator==(const TableGroupCellEntry& other) const
    {
        return edge[0] == other.edge[0] && edge[1] == other.edge[1];
    }
    size_t hash() const
    {
        return size_t(edge[0].begin * 3 + edge[0].end * 2 + edge[1].begin * 60 + edge[1].end * 80);
    }
    bool isComplete() const
    {
        return edge[0].begin >= 0 && edge[0].begin < edge[0].end && edge[1].begin >= 0 && edge[1].begin < edge[1].end;
    }
    TableGroupCellBounds cellBounds() const { return {edge[1].begin, edge[1].end, edge[0].begin, edge[0].end}; }
    void setCellBounds(const TableGroupCellBounds& b)
    {
        edge[1] = {b.columnBegin, b.columnEnd};
        edge[0] = {b.rowBegin, b.rowEnd};
    }

    // [row begin, column begin, row end, column end]; nothing for anything else.
    static std::optional<TableGroupCellEntry> fromPropertyList(const QVariant& list);
    QVariantList propertyListRepresentation() const;
};

inline size_t qHash(const TableGroupCellEntry& entry, size_t seed = 0)
{
    return entry.hash() ^ seed;
}

// A cell pushed out of the table with its graphic (retained): parked while a drag of the table's
// own knob may bring it back.
class TableGroupCellExpelled : public TableGroupCellEntry {
public:
    TableGroupCellExpelled(const TableGroupCellEntry& entry, Ref<Graphic> graphic);
    TableGroupCellExpelled(const TableGroupCellExpelled& other);
    TableGroupCellExpelled& operator=(const TableGroupCellExpelled& other);
    ~TableGroupCellExpelled();
    Graphic* graphic() const { return m_expelled.get(); }
    Ref<Graphic> takeGraphic();
    // Deletes the graphic and lets it go.
    void deleteGraphic();

private:
    Ref<Graphic> m_expelled;
};
