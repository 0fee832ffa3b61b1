#pragma once
// An independent reference for path combinations: paths flattened finely into polygons, and the
// exact area of any combination of polygon regions (each by its own winding rule) from a sweep
// over horizontal slabs, in which every region's extent is linear. Also winding numbers at points.
#include "AppKit/BezierPath.h"

#include <QList>
#include <QPointF>

#include <functional>
#include <vector>

class PathWindingReference {
public:
    // Straight pieces per curve element: the polygon then misses the curve by less than
    // flatteningBound().
    static constexpr int kPiecesPerCurve = 1024;

    struct Operand {
        std::vector<std::pair<QPointF, QPointF>> edges;
        bool evenOdd = false;
    };

    // Operands of a combination drop their outlines narrower than 0.0001 both ways, as the
    // combinations do; a result keeps every outline.
    enum class Role { Operands, Result };
    explicit PathWindingReference(const QList<BezierPath>& operands, Role role = Role::Operands);

    using Combination = std::function<bool(const std::vector<bool>& inOperands)>;
    // Area of the points whose membership of each operand (by its rule) `combine` accepts.
    double area(const Combination& combine) const;
    // The same for several combinations in one sweep.
    std::vector<double> areas(const std::vector<Combination>& combinations) const;
    // Winding number of operand k at point.
    int winding(int operand, const QPointF& point) const;
    bool contains(int operand, const QPointF& point) const;
    // Distance from point to the nearest outline of any operand.
    double distanceToOutlines(const QPointF& point) const;
    // Bound on how much the area of any combination of the polygons can differ from that of the
    // curves: the area swept between every curve piece and its chord.
    double flatteningBound() const { return m_bound; }

    // Every subpath of path ends with a close-path.
    static bool allSubpathsClosed(const BezierPath& path);

    static Operand flatten(const BezierPath& path, bool dropTiny, double* bound);

private:
    std::vector<Operand> m_operands;
    double m_bound = 0.0;
};
