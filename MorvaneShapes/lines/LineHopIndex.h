#pragma once
// Where the lines of one canvas lie, kept between drawing passes for hopping: a hopping line finds
// the lines it may cross among those filed near its own path instead of intersecting every line of
// the canvas, and learns that its crossings must be found again only when a line filed near it
// changed. Lines are filed by the cells of a uniform grid that their drawn paths pass.
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <unordered_map>
#include <utility>
#include <vector>

class BezierPath;
class Graphic;
class Group;
class KMModel;
class LineGraphic;

class LineHopIndex {
public:
    // A line near another, with its place in the canvas's back-to-front scan.
    struct NearbyLine {
        int scanOrder;
        LineGraphic* line;
    };

    explicit LineHopIndex(KMModel* canvas);
    ~LineHopIndex();
    LineHopIndex(const LineHopIndex&) = delete;
    LineHopIndex& operator=(const LineHopIndex&) = delete;

    // A line of the canvas changed its path, its style or its attachments.
    void lineDidChange(const LineGraphic* line);
    // Brings the index up to date: rebuilt (and every line told its crossings are stale) when the
    // graphics, their grouping or the visibility of their layers changed; otherwise each changed
    // line is filed again and the lines filed where it was or now is are told.
    void refresh();
    // The place of line in the back-to-front scan of the canvas (groups entered where they lie);
    // -1 when it is not on the canvas.
    int scanOrder(const LineGraphic* line) const;
    // The lines on visible layers filed in a cell that line's drawn path passes, line excluded,
    // in scan order; false when line is not on the canvas.
    bool nearbyLines(const LineGraphic* line, std::vector<NearbyLine>& nearby);

    // Grid cell side, and how far outside a path the cells it is filed in reach.
    static constexpr qreal kCellSize = 64.0;     // points
    static constexpr qreal kFilingMargin = 1.0;  // points
    // Curves are cut until their control boxes span this many cells at most.
    static constexpr int kMaxCurveCells = 2;
    static constexpr int kMaxCurveDepth = 8;
    // A line whose path passes more cells than this is treated as near every line.
    static constexpr qint64 kMaxCellsPerLine = 1 << 16;

private:
    struct Entry {
        LineGraphic* line = nullptr; // kept alive by m_snapshot or m_groups
        bool visible = true;
        bool dirty = false;
        bool everywhere = false;    // too far-flung to file: near every line
        std::vector<quint64> cells; // sorted, unique
    };

    void rebuild();
    void addGraphics(const QList<Ref<Graphic>>& graphics, bool visible);
    void file(int slot);
    void unfile(int slot);
    // Tells the lines filed near the line in slot changed that their crossings are stale.
    void tellLinesNear(int changed);
    void processDirty();
    // The cells a path passes; false when they are more than kMaxCellsPerLine.
    bool cellsOfPath(const BezierPath& path, std::vector<quint64>& cells) const;
    bool cellsOfSegment(QPointF a, QPointF b, std::vector<quint64>& cells) const;
    bool cellsOfRect(const QRectF& rect, std::vector<quint64>& cells) const;
    bool cellsOfCurve(const QPointF curve[4], int depth, std::vector<quint64>& cells) const;

    KMModel* m_canvas; // the owner
    quint64 m_structureChangeCount = 0; // the canvas's count when the index was built
    // What was filed, held so that every filed line outlives its entry.
    QList<Ref<Graphic>> m_snapshot;
    std::vector<std::pair<Ref<Group>, QList<Ref<Graphic>>>> m_groups;
    std::vector<Entry> m_entries; // by scan order
    QHash<const LineGraphic*, int> m_slots;
    std::unordered_map<quint64, std::vector<int>> m_cells;
    std::vector<int> m_dirty;
    std::vector<int> m_everywhere;
    std::vector<quint32> m_stamp;
    quint32 m_query = 0;
    bool m_built = false;
    bool m_refreshing = false;
};
