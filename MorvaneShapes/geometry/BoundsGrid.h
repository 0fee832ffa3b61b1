#pragma once
// A uniform grid over a rectangle that files items by the boxes they cover: it finds the items
// that lie near one another, and the items a horizontal or vertical ray from a point passes, in
// time that grows with what lies there rather than with the number of items. A straight segment
// that crosses a cell from side to side is paired there with other segments only when their lines
// cross inside it (their ends interleave round the cell), so that many long segments side by side
// cost what their crossings cost.
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <functional>
#include <vector>

class BoundsGrid {
public:
    enum class Ray { PlusX, MinusX, PlusY, MinusY };

    // About cellTarget cells of equal size over bounds (at least one, at most kMaxCellsPerSide a
    // side).
    BoundsGrid(const QRectF& bounds, qsizetype cellTarget);

    double cellSize() const { return m_cell; }
    // Files item in every cell that box meets; items are numbered 0 .. itemCount - 1.
    void insert(int item, const QRectF& box);
    // Files item in every cell that comes within margin of the straight segment from a to b.
    // An item filed by one segment and nothing else is known as that segment.
    void insertSegment(int item, const QPointF& a, const QPointF& b, double margin);
    // Ends filing; queries need it.
    void finish(int itemCount);

    // Every pair of items filed in a common cell, each pair once, smaller item first; except that
    // a segment crossing a cell from side to side is paired there with another segment only when
    // their lines cross inside the cell. Segments that meet, or come within a thousandth of their
    // margin of each other at an angle whose sine is a thousandth or more, or run along each
    // other that close, are always paired.
    void forEachPair(const std::function<void(int, int)>& visit);
    // How many filings a ray from point passes: what following it costs.
    qsizetype rayCost(const QPointF& point, Ray ray) const;
    // The items filed in the cells a ray from point passes, each once.
    void itemsOnRay(const QPointF& point, Ray ray, std::vector<int>& items);

    static constexpr int kMaxCellsPerSide = 2048;

private:
    // How an item lies in a cell: anyhow; as a segment ending inside it; as a segment through it
    // from side to side; or not there at all (a segment filed in a cell its margin only nearly
    // reaches).
    enum class Presence : quint8 { Any, Ended, Through, Absent };
    static constexpr int kPresences = 4;
    struct Segment {
        QPointF a, b;
        double margin = 0.0;
        enum : quint8 { Unfiled, One, Other } kind = Unfiled;
    };

    int column(double x) const;
    QRectF cellRect(int cell) const;
    // Sorts out how each item lies in cell (m_presence) and files the pairs of segments through
    // it whose ends interleave round it.
    void sortOutCell(int cell, std::vector<std::pair<int, int>>& crossingPairs);
    // Where a group of items (by Presence; kPresences for the end) of cell begins in m_cellItems.
    int groupStart(int cell, int group) const;
    int row(double y) const;
    int cellIndex(int column, int row) const { return row * m_columns + column; }
    // Marks item seen in the current query; false when it already was.
    bool firstSight(int item);

    QRectF m_bounds;
    double m_cell = 1.0;
    int m_columns = 1, m_rows = 1;
    std::vector<std::pair<int, int>> m_filings; // (cell, item) while filing
    std::vector<int> m_cellStart, m_cellItems;  // items by cell
    std::vector<int> m_itemStart, m_itemCells;  // cells by item
    std::vector<Presence> m_presence;           // beside m_cellItems
    std::vector<Presence> m_itemPresence;       // beside m_itemCells
    std::vector<int> m_groupStart; // per cell, in m_cellItems: where Ended, Through, Absent begin
    std::vector<int> m_partnerStart, m_partners; // segments through a common cell that cross there
    std::vector<Segment> m_segments;            // by item, while filing
    struct Place {
        double at;   // round the border
        int through; // index into Scratch::through (the segments with a chord)
    };
    struct Scratch {
        std::vector<int> through, next, previous;
        std::vector<Place> places;
        std::vector<double> margins;
        std::vector<quint8> open;
        std::vector<std::pair<int, Presence>> sorted;
    } m_scratch; // sortOutCell's, kept between cells
    std::vector<qsizetype> m_rowPrefix;         // filings in the cells left of each cell of a row
    std::vector<qsizetype> m_columnPrefix;      // filings in the cells below each cell of a column
    std::vector<int> m_stamp;
    int m_query = 0;
};
