#pragma once
// Finds the graphics of a canvas whose drawing bounds meet a rectangle without visiting every
// graphic: a uniform grid of cells, each listing the positions (in the canvas's front-to-back
// array) of the graphics whose drawing bounds reach into it. A canvas view repaints a small
// area of a canvas of many thousand graphics on every key typed and every step of a drag; a
// scan of the whole array would cost more than drawing what lies there.
//
// The index is rebuilt, at the next query, after any edit of the array (insert, remove,
// reorder), and a graphic whose drawing bounds are dropped (Graphic::invalidateDrawingBounds) is
// placed again at the next query. Queries are for the main thread; bounds dropped on another
// thread (a cache being rendered) have the whole index rebuilt.
//
// A graphic whose drawing bounds would cost a measure (a changed text) is kept loose, with its
// drawing reach (which holds the bounds), outside the grid: a query measures and places the
// loose graphics whose reach meets its rectangle. After a Replace All over thousands of texts,
// a repaint lays out the texts it may show, not all of them.
#include "KytoFoundation/KFWeakRef.h"

#include <QHash>
#include <QRectF>

#include <atomic>
#include <limits>
#include <vector>

class Graphic;
class KMGraphicList;

class KMGraphicBoundsIndex {
public:
    // Past this many graphics noted and not yet placed again, rebuilding is cheaper.
    static constexpr std::size_t kLeastPendingLimit = 1024;
    // Side of a grid cell; about one or two shapes of a diagram.
    static constexpr qreal kCellSide = 128; // points
    // A graphic reaching into more cells than this is kept apart and tested on every query.
    static constexpr qsizetype kMostCellsPerGraphic = 256;

    // The positions in list, front to back (ascending), of the graphics whose drawing bounds
    // intersect rect: what a scan testing drawingBounds().intersects(rect) finds.
    std::vector<qsizetype> indexesIntersecting(const KMGraphicList& list, const QRectF& rect);
    // graphic (a graphic of list, or a member of one) dropped its drawing bounds.
    void graphicBoundsInvalidated(Graphic* graphic, const KMGraphicList& list);

private:
    struct Cell {
        int x = 0;
        int y = 0;
        friend bool operator==(const Cell& a, const Cell& b) { return a.x == b.x && a.y == b.y; }
        friend size_t qHash(const Cell& cell, size_t seed = 0) { return qHashMulti(seed, cell.x, cell.y); }
    };
    struct CellSpan {
        int left = 0;
        int top = 0;
        int right = -1; // inclusive; right < left: no cell
        int bottom = -1;
        bool unbounded = false; // reaches past the cells the grid numbers
        qsizetype count() const
        {
            if (unbounded)
                return std::numeric_limits<qsizetype>::max();
            return right < left ? 0 : qsizetype(right - left + 1) * (bottom - top + 1);
        }
    };
    static CellSpan spanOf(const QRectF& rect);
    bool isCurrentFor(const KMGraphicList& list) const;
    void rebuild(const KMGraphicList& list);
    void placePending(const KMGraphicList& list);
    void place(qsizetype position);
    void unplace(qsizetype position);
    void reachOf(Graphic* graphic, qsizetype position);
    // Measures the loose graphics whose reach meets rect; true when there were none.
    bool settleLooseMeeting(const KMGraphicList& list, const QRectF& rect);

    struct Entry {
        QRectF bounds; // the drawing reach while loose
        bool oversized = false;
        bool loose = false; // the drawing bounds are not measured yet: listed in m_loose
    };
    // Positions of loose entries; one no longer loose, or listed twice, is dropped when walked.
    std::vector<qsizetype> m_loose;
    std::vector<Entry> m_entries; // by position in the list
    QHash<Cell, std::vector<qsizetype>> m_cells;
    std::vector<qsizetype> m_oversized;
    std::vector<KFWeakRef<Graphic>> m_pending;
    // A drawing pass asks for the same rectangle several times (what it draws, what it caches,
    // the badges over it): the last answer is given again while no entry has moved since.
    quint64 m_layout = 0; // bumped whenever an entry is placed or the index rebuilt
    quint64 m_lastLayout = 0;
    QRectF m_lastRect;
    bool m_hasLast = false;
    std::vector<qsizetype> m_lastFound;
    std::vector<quint32> m_seen; // by position: the query that last collected it
    quint32 m_query = 0;
    quint64 m_generation = 0; // the list's edit generation the index describes
    bool m_built = false;
    std::atomic<Qt::HANDLE> m_owner{nullptr}; // the thread that queries
    std::atomic<bool> m_droppedElsewhere{false};
};
