#pragma once
// KMGuideCache: finds the smart guides of one drag (moving, nudging, dropping, resizing,
// creating, dragging a line point or the canvas origin) among the graphics the dragged ones may
// snap to. It keeps the graphics sorted by each edge, centre and size of their frames, built on
// the first query that needs them and reused for the rest of the drag, so that each query is a
// binary search and a walk over the few neighbours that can still beat the threshold.
// Every answer is a new guide the caller keeps or drops; the cache never changes the graphics.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <utility>
#include <vector>

class Graphic;
class KMAbutmentGuide;
class KMDistanceGuide;
class KMDynamicPositionGuide;
class KMModel;
class KMSizeGuide;

class KMGuideCache : public KFObject {
public:
    // One measure of a graphic's frame.
    using FramePart = qreal (*)(const Graphic*);
    static qreal graphicFrameMinX(const Graphic* graphic);
    static qreal graphicFrameMidX(const Graphic* graphic);
    static qreal graphicFrameMaxX(const Graphic* graphic);
    static qreal graphicFrameMinY(const Graphic* graphic);
    static qreal graphicFrameMidY(const Graphic* graphic);
    static qreal graphicFrameMaxY(const Graphic* graphic);
    static qreal graphicFrameWidth(const Graphic* graphic);
    static qreal graphicFrameHeight(const Graphic* graphic);
    // Size matches catch sizes within this distance; the callers give no threshold.
    static constexpr qreal kSizeMatchThreshold = 4; // points

    KMGuideCache(const QList<Graphic*>& graphics, KMModel* model);
    ~KMGuideCache() override;

    KMModel* model() const { return m_model.get(); }
    const QList<Ref<Graphic>>& unsortedGraphics() const { return m_unsortedGraphics; }
    // The modifier key that inverts the document's guide settings is held.
    void setReverseModifier(bool reverse) { m_reverseModifier = reverse; }
    bool reverseModifier() const { return m_reverseModifier; }
    bool useSmartGuides() const;
    bool useDistanceGuides() const;

    // Alignment of the frame's centre, left and right edges with the same edge of a graphic
    // (vertical guides), or of its middle, top and bottom (horizontal guides); strictly closer
    // than threshold, earlier tries winning ties.
    Ref<KMDynamicPositionGuide> findXPositionMatchForProposedFrame(const QRectF& frame, qreal threshold);
    Ref<KMDynamicPositionGuide> findYPositionMatchForProposedFrame(const QRectF& frame, qreal threshold);
    // Graphics of nearly the same width (height), within kSizeMatchThreshold.
    Ref<KMSizeGuide> findSizeMatchForProposedWidth(qreal width);
    Ref<KMSizeGuide> findSizeMatchForProposedHeight(qreal height);
    // Graphics whose edge meets the frame's opposite edge and that face it.
    Ref<KMAbutmentGuide> findXAbutmentForProposedFrame(const QRectF& frame, qreal threshold);
    Ref<KMAbutmentGuide> findYAbutmentForProposedFrame(const QRectF& frame, qreal threshold);
    // The frame's point named by the canvas's column and row alignment.
    QPointF alignmentPointWithProposedFrame(const QRectF& frame) const;
    // Equal spacing: midway between a neighbour on each side, or as far from a neighbour as that
    // one from the next, on each of the four sides.
    Ref<KMDistanceGuide> findDistanceMatchBetweenVerticallyForProposedFrame(const QRectF& frame, qreal limit);
    Ref<KMDistanceGuide> findDistanceMatchBetweenHorizontallyForProposedFrame(const QRectF& frame, qreal limit);
    Ref<KMDistanceGuide> findDistanceMatchRightForProposedFrame(const QRectF& frame, qreal limit);
    Ref<KMDistanceGuide> findDistanceMatchLeftForProposedFrame(const QRectF& frame, qreal limit);
    Ref<KMDistanceGuide> findDistanceMatchBelowForProposedFrame(const QRectF& frame, qreal limit);
    Ref<KMDistanceGuide> findDistanceMatchAboveForProposedFrame(const QRectF& frame, qreal limit);

    // The building blocks, over a list sorted by part.
    struct FrameTry {
        const QList<Graphic*>& list;
        qreal at;
        FramePart part;
    };
    Ref<KMDynamicPositionGuide> closestOfFrameMatches(const FrameTry (&tries)[3], bool vertical, qreal threshold) const;
    Ref<KMDynamicPositionGuide> positionMatchInArray(const QList<Graphic*>& list, qreal position, bool vertical,
                                                     FramePart part, qreal threshold) const;
    // Every graphic sharing the part value nearest position, when strictly within threshold.
    static QList<Graphic*> nearestGraphicsInArray(const QList<Graphic*>& list, qreal position, FramePart part,
                                                  qreal threshold);
    // The number of graphics whose part is less than position.
    static qsizetype indexOfArray(const QList<Graphic*>& list, qreal position, FramePart part);
    void sortByPositions();
    void sortBySizes();
    // The edge lists, empty until sortByPositions.
    const QList<Graphic*>& graphicsByMinX() const { return m_graphicsByMinX; }
    const QList<Graphic*>& graphicsByMaxX() const { return m_graphicsByMaxX; }
    const QList<Graphic*>& graphicsByMinY() const { return m_graphicsByMinY; }
    const QList<Graphic*>& graphicsByMaxY() const { return m_graphicsByMaxY; }

private:
    struct DistanceAxis;
    // The four edge lists, by the index their ranks are kept under.
    enum EdgeList { ByMinX, ByMaxX, ByMinY, ByMaxY, EdgeListCount };
    static DistanceAxis distanceAxis(bool alongY);
    // An equal-spacing guide moving the frame by offset along its axis, without its graphics.
    Ref<KMDistanceGuide> distanceGuide(const QRectF& frame, qreal offset, bool vertical) const;
    // The graphics that overlap the frame across the axis, each with its place in the edge list
    // named, in that list's order. Only a slice of the graphics sorted by their near edge across
    // the axis is read, and the few graphics too large across for that slice.
    std::vector<std::pair<qsizetype, Graphic*>> overlappingAcross(const QRectF& frame, const DistanceAxis& axis,
                                                                  EdgeList order) const;
    Ref<KMDistanceGuide> distanceMatchBetween(const QRectF& frame, qreal limit, const DistanceAxis& axis);
    // side +1: the two graphics after the frame along the axis (right, below); -1: before it.
    Ref<KMDistanceGuide> distanceMatchBeside(const QRectF& frame, qreal limit, const DistanceAxis& axis, int side);
    Ref<KMAbutmentGuide> abutment(const QRectF& frame, qreal threshold, bool alongX);

    bool m_reverseModifier = false;
    Ref<KMModel> m_model;
    QList<Ref<Graphic>> m_unsortedGraphics;
    bool m_positionsSorted = false;
    bool m_sizesSorted = false;
    QList<Graphic*> m_graphicsByMinX;
    QList<Graphic*> m_graphicsByMaxX;
    QList<Graphic*> m_graphicsByMinY;
    QList<Graphic*> m_graphicsByMaxY;
    QList<Graphic*> m_graphicsByMidX;
    QList<Graphic*> m_graphicsByMidY;
    QList<Graphic*> m_graphicsByWidth;
    QList<Graphic*> m_graphicsByHeight;
    // Built with the position lists: where each graphic (by its index in m_unsortedGraphics)
    // stands in each edge list.
    QHash<const Graphic*, qsizetype> m_indexOfGraphic;
    std::vector<qsizetype> m_edgeRanks[EdgeListCount];
    // Across each axis (0: heights, for searches along x; 1: widths, along y): most graphics are
    // no larger than the cap; the larger ones are kept apart, in m_largeAcross, and marked by their
    // place in the list sorted by the near edge across.
    qreal m_acrossCap[2] = {0, 0};
    QList<Graphic*> m_largeAcross[2];
    std::vector<bool> m_isLargeAcross[2];
    // The graphics overlapping the last frame asked about, across one axis: the searches of one
    // proposed frame along one axis share them.
    struct AcrossBand {
        QRectF frame;
        int across = -1;
        std::vector<Graphic*> graphics;
    };
    mutable AcrossBand m_lastBand;
};
