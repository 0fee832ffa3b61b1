#pragma once
// A uniform grid over a rectangle that files items by the boxes they cover: it finds the items
// that lie near one another, and the items a horizontal or vertical ray from a point passes, in
// time that grows with what lies there rather than with the number of items.
#include <QPointF>
#include <QRectF>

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
    void insertSegment(int item, const QPointF& a, const QPointF& b, double margin);
    // Ends filing; queries need it.
    void finish(int itemCount);

    // Every pair of items filed in a common cell, each pair once, smaller item first.
    void forEachPair(const std::function<void(int, int)>& visit);
    // How many filings a ray from point passes: what following it costs.
    qsizetype rayCost(const QPointF& point, Ray ray) const;
    // The items filed in the cells a ray from point passes, each once.
    void itemsOnRay(const QPointF& point, Ray ray, std::vector<int>& items);

    static constexpr int kMaxCellsPerSide = 2048;

private:
    int column(double x) const;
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
    std::vector<qsizetype> m_rowPrefix;         // filings in the cells left of each cell of a row
    std::vector<qsizetype> m_columnPrefix;      // filings in the cells below each cell of a column
    std::vector<int> m_stamp;
    int m_query = 0;
};
