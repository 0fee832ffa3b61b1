#pragma once
// The outlines of several filled paths cut into pieces at every place where they meet, each piece
// knowing the winding number of every path on both of its sides, and linked at the places they
// share: what the union, intersection and difference of paths choose their outlines from.
// Curves are cut at parameters, never flattened.
#include "KytoAppKit/BezierSegmentIntersection.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class BezierPath;
class BoundsGrid;

class PathArrangement {
public:
    // Whether a point belongs to the result, from the winding number of each operand there.
    using Membership = std::function<bool(const std::vector<int>& windings)>;

    // Subpaths narrower than kDegenerateLoopSize both ways take no part. Coordinates must be
    // finite.
    explicit PathArrangement(const QList<BezierPath>& operands);
    ~PathArrangement();
    PathArrangement(const PathArrangement&) = delete;
    PathArrangement& operator=(const PathArrangement&) = delete;

    // The outlines between what inside accepts and what it rejects, the accepted side on their
    // right: outer outlines clockwise (BezierPath::isClockwise), holes counter-clockwise.
    QList<BezierPath> outlines(const Membership& inside);

    // Subpaths narrower than this (points) in both width and height vanish.
    static constexpr double kDegenerateLoopSize = 0.0001;

private:
    struct Element {
        BezierSegment curve;
        QRectF box; // of its control points
        int operand = 0;
        int next = -1;        // the element after it in its subpath
        int startVertex = -1; // the place where it starts
        int firstMonotone = 0, monotoneCount = 0;
    };
    // A stretch of an element along which both coordinates are monotone.
    struct Monotone {
        double t0, t1;
        QPointF a, b;
    };
    struct Cut {
        double t;
        int vertex;
    };
    // A stretch of one element between two consecutive places where something meets it.
    struct Piece {
        int element;
        double t0, t1;
        int from, to; // vertices
        // Its copies (m_copies[firstCopy…]): coincident pieces dropped in its favour.
        int firstCopy = 0, copyCount = 0;
    };
    // A piece that runs along a kept piece all the way, between the same two places.
    struct Copy {
        int element;
        double t0, t1;
        int operand;
        bool reversed; // runs against the piece that stands for it
    };
    // Where a ray cast across a piece meets one of its copies.
    struct CopyCrossing {
        int copy; // among the piece's copies
        double u; // along the ray's line
        int operand, sign;
    };
    struct Edge {
        int element;
        double t0, t1; // t1 < t0 when the edge runs against its element
        int from, to;  // representatives
        QPointF startDirection, endDirection;
        bool used = false;
    };

    void addOperand(const BezierPath& path, int operand);
    void splitMonotone(Element& element);
    void fileElements();
    void findCuts();
    void mergeNearbyVertices();
    void cutIntoPieces();
    void dropCoincidentPieces();
    // Whether every point of `piece` lies within distance of `other`.
    bool runsAlong(const Piece& piece, const Piece& other, double distance) const;
    int newVertex(const QPointF& point);
    int find(int vertex);
    void merge(int a, int b);
    // Winding numbers of every operand just left and just right of the piece's middle and its
    // copies, which count as one outline there.
    void windingsBeside(const Piece& piece, std::vector<int>& left, std::vector<int>& right);
    // Whether the windings beside `after` follow from those beside `before`, the piece before it
    // on its outline: unchanged, or with *change added for *operand (-1 for none).
    bool windingsCarryOver(const Piece& before, const Piece& after, const std::vector<int>& incidenceStart,
                           const std::vector<int>& incidence, int* operand, int* change) const;
    void traceEdges(std::vector<Edge>& edges, QList<BezierPath>& result) const;

    int m_operandCount = 0;
    std::vector<Element> m_elements;
    std::vector<Monotone> m_monotone;
    std::vector<std::vector<Cut>> m_cuts; // per element
    std::vector<QPointF> m_vertexPoint;
    std::vector<int> m_parent;
    std::vector<Piece> m_pieces;
    std::vector<Copy> m_copies;
    QRectF m_bounds;
    double m_tolerance = 0.0; // points: intersection tolerance
    double m_snap = 0.0;      // points: places closer than this are one
    std::unique_ptr<BoundsGrid> m_grid;
    // windingsBeside's, kept between calls
    std::vector<int> m_rayItems, m_rayBeyond, m_rayAt;
    std::vector<CopyCrossing> m_rayCopyCrossings;
};
