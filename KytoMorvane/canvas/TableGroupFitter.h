#pragma once
// Decides the grid of a table made from graphics that lie roughly in rows and columns: per axis
// a series of groupings of the graphics into strips (bins), from every graphic reduced to its
// middle to one strip; every row grouping paired with every column grouping that puts at most
// one graphic in each cell is scored, and the pairing with the least badness becomes the table.
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QtGlobal>

#include <cmath>
#include <limits>

class Graphic;
class TableGroup;

// One extent of a graphic on an axis: begin and end in canvas points.
struct TableGroupFitExtent {
    float begin = 0;
    float end = 0;
    float length() const { return end - begin; }
    float middle() const { return (begin + end) / 2; }
};

// One strip of graphics: a future row or column.
class TableGroupFitBin {
public:
    // 0: refused; 1: taken; 3: taken, and the range sticks out of the span.
    int addGraphic(qint32 index, float rangeBegin, float rangeEnd, float width);
    void add(const TableGroupFitBin& other);
    qsizetype count() const { return contents.size(); }
    bool isEmpty() const { return std::isnan(begin); }

    float begin = std::numeric_limits<float>::quiet_NaN();
    float end = std::numeric_limits<float>::quiet_NaN();
    float maxWidth = 0;
    float slidToPosition = 0;
    float slideBadness = 0;
    float stretchBadness = 0;
    QList<qint32> contents; // graphic indices
};

// One grouping of the graphics along one axis.
class TableGroupFitTrial {
public:
    float minInset = 0;
    float maxInset = 0;
    qsizetype maxDepth = 0;
    QList<TableGroupFitBin> bins; // by begin
    float slideBadness = 0;
    float stretchBadness = 0;

    qsizetype binCount() const { return bins.size(); }
    QList<float> binWidths() const;
};

// One admissible pairing of a row grouping with a column grouping.
class TableGroupFit {
public:
    static constexpr qint32 kNotFound = std::numeric_limits<qint32>::max();
    qsizetype hTrial = 0; // index among the row trials
    qsizetype vTrial = 0; // index among the column trials
    float stretchBadness = 0;
    float slideBadness = 0;
    qsizetype rows = 0;
    qsizetype columns = 0;
    QList<qint32> assignments; // rows × columns, row-major: a graphic index or kNotFound
};

class TableGroupFitter {
public:
    static constexpr int kRowAxis = 0;    // vertical extents (top, bottom)
    static constexpr int kColumnAxis = 1; // horizontal extents (left, right)
    // Bounds on the search. Ever finer insets can come in steps of a hundredth of a point from
    // half the longest extent down, so the trials per axis are capped, and so is the total of
    // grid positions the pairings may lay out.
    static constexpr qsizetype kMaxTrialsPerAxis = 256;
    static constexpr qint64 kMaxPairingCells = 20000000;
    static constexpr float kInsetStep = 0.01f; // points below the last trial's lower inset
    static constexpr float kTooThinPenalty = 100;
    static constexpr float kTooThinFraction = 0.01f;

    explicit TableGroupFitter(const QList<Graphic*>& graphics);

    // Whether at least one admissible pairing was found.
    bool fit();
    // The table of the least-badness fit, made through the table model; null when there is none.
    Ref<TableGroup> bestFit();

    const QList<Graphic*>& graphics() const { return m_graphics; }
    const QList<TableGroupFitTrial>& trials(int axis) const { return m_axisTrials[axis]; }
    const QList<TableGroupFit>& fits() const { return m_fits; }
    qint64 cellsLaidOut() const { return m_cellsLaidOut; }
    // The least-badness fit; null when there is none.
    const TableGroupFit* best() const;

    QList<TableGroupFitTrial> trialsOnAxis(int axis) const;
    QList<TableGroupFitBin> binsOnAxis(int axis, float inset, qsizetype* maxDepth) const;
    TableGroupFitTrial fitTrial(float inset, int axis) const;
    float stretchBadnessOfBin(const TableGroupFitBin& bin, int axis) const;
    float slideBadnessOfBin(TableGroupFitBin& bin, int axis) const;

private:
    void fitWithTrials(qsizetype h, qsizetype v);
    Ref<TableGroup> makeTableWithFit(const TableGroupFit& fit);

    QList<Graphic*> m_graphics;
    QList<TableGroupFitExtent> m_bounds[2];
    QList<TableGroupFitTrial> m_axisTrials[2];
    QList<TableGroupFit> m_fits;
    float m_leastStretchBadnessSoFar = std::numeric_limits<float>::max();
    float m_leastSlideBadnessSoFar = std::numeric_limits<float>::max();
    qint64 m_cellsLaidOut = 0;
};
