// Where line ends meet a magnetic graphic: constrained magnet locations, the magnet an end on
// the whole outline uses, the crossing with the outline and the attachment test.
#include "graphics/KMMagneticGraphic.h"

#include "graphics/Connection.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/BezierPath.h"

#include <QLineF>

#include <cmath>
#include <numbers>

namespace {

// How far the way from the aim point out to the magnet turns from the way on to the outside
// point, in radians [0, π]: 0 when the outside point lies straight beyond the magnet.
qreal magnetAngle(QPointF magnet, QPointF aim, QPointF outside)
{
    // Both directions lie between -π and π, so their difference can reach 2π and is folded back to
    // the shorter turn: directions of 3 and -3 radians differ by 6, which becomes about 0.28.
    qreal angle = std::abs(std::atan2(magnet.y() - aim.y(), magnet.x() - aim.x())
                           - std::atan2(outside.y() - magnet.y(), outside.x() - magnet.x()));
    if (angle > std::numbers::pi)
        angle = 2 * std::numbers::pi - angle;
    return angle;
}

// A line with neither end attached has two null graphics, which are equal but make no loop; hence
// the separate test of the head.
bool isSelfLoop(const Connection* connection)
{
    const auto* ends = connection ? dynamic_cast<const LinelikeConnectingGraphic*>(connection->dependent()) : nullptr;
    return ends && ends->headGraphic() && ends->headGraphic() == ends->tailGraphic();
}

} // namespace

// Tries the outline first, then the bounds, and takes the first answer found. A point already
// inside is kept as it is, so only magnets proposed outside are pulled.
QPointF KMMagneticGraphic::constrainedLocationForPossibleMagnetLocation(QPointF point)
{
    const QPointF aim = aimPoint();
    QPointF crossing;
    if (const BezierPath* outline = solidPath()) {
        if (outline->containsPoint(point))
            return point;
        if (outline->intersectionWithLine(&crossing, point, aim))
            return crossing;
        // The mirror image of the point through the aim point ends this second segment: with the
        // aim at (50, 50) and the point at (90, 50) it runs from (50, 50) to (10, 50). It helps
        // where the aim point itself lies outside the outline.
        if (outline->intersectionWithLine(&crossing, aim, 2 * aim - point))
            return crossing;
    }
    const QTransform t = transform();
    BezierPath square;
    square.appendBezierPathWithPoints({t.map(QPointF(-0.5, -0.5)), t.map(QPointF(0.5, -0.5)),
                                       t.map(QPointF(0.5, 0.5)), t.map(QPointF(-0.5, 0.5))});
    square.closePath();
    if (square.containsPoint(point))
        return point;
    if (square.intersectionWithLine(&crossing, point, aim))
        return crossing;
    // Neither shape was met, so the magnet stays where it was proposed.
    return point;
}

// Reads the stored canvas positions, so updateMagnets must have run first; both callers see to
// that. Without magnets the answer is the aim point, not at the edge, with the score
// kNoMagnetScore. With the aim at (0, 0), magnets at (50, 0) and (0, -50) and the outside point at
// (200, 0), the first scores 0 and the second about 1.82, so the first is chosen.
KMMagneticGraphic::Aim KMMagneticGraphic::chooseMagnet(QPointF outsidePoint, bool nearAimCountsAsZero,
                                                       qreal* score) const
{
    const QPointF aim = aimPoint();
    Aim best{aim, false};
    qreal bestAngle = kNoMagnetScore;
    // From the last magnet to the first, and only a strictly better angle takes over: of equals,
    // the later magnet wins.
    for (auto it = m_magnets.crbegin(); it != m_magnets.crend(); ++it) {
        const QPointF location = (*it)->actualLocation();
        const bool atAim = std::abs(location.x() - aim.x()) <= kMagnetAtAimTolerance
                           && std::abs(location.y() - aim.y()) <= kMagnetAtAimTolerance;
        // So close to the aim point the direction out to the magnet says little. When asked to,
        // such a magnet scores 0, which no other can beat.
        const qreal angle = nearAimCountsAsZero && atAim ? 0 : magnetAngle(location, aim, outsidePoint);
        if (angle < bestAngle) {
            bestAngle = angle;
            best = {location, (*it)->atEdge()};
        }
    }
    if (score)
        *score = bestAngle;
    return best;
}

QPointF KMMagneticGraphic::connectionPointForOutsidePoint(QPointF outsidePoint, Connection* connection)
{
    updateMagnets();
    if (m_magnets.isEmpty())
        return Graphic::connectionPointForOutsidePoint(outsidePoint, connection);
    const qint32 number = connection ? connection->targetInfo() : 0;
    // Number 0 and numbers above the count both fall through to the choice by angle.
    if (number >= 1 && number <= m_magnets.size())
        return m_magnets.at(number - 1)->actualLocation();
    return chooseMagnet(outsidePoint, false, nullptr).location;
}

// Moves the crossing half the line width towards the reference: from (100, 50) with the reference
// at (200, 50) and a width of 4 it becomes (102, 50).
QPointF KMMagneticGraphic::adjustedForStroke(QPointF crossing, QPointF reference) const
{
    const StrokeStyleElement* stroke = style() ? style()->strokeStyle() : nullptr;
    if (!stroke || !stroke->draws())
        return crossing;
    const QPointF toReference = reference - crossing;
    const qreal length = std::hypot(toReference.x(), toReference.y());
    // The reference lies on the crossing, so there is no direction to move in and the division
    // below would be by zero.
    if (length == 0)
        return crossing;
    // The end stops on the outer edge of the stroke rather than on the outline under it.
    return crossing + 0.5 * stroke->lineWidth() * toReference / length;
}

// First settles which magnet to aim at, then looks for the outline on the way to it. Whenever the
// outline gives no crossing, the magnet's own position is the answer.
bool KMMagneticGraphic::findCrossingFromPoint(QPointF* crossing, QPointF point, Connection* connection,
                                              bool orthogonally, qreal* score)
{
    updateMagnets();
    const qint32 number = connection ? connection->targetInfo() : 0;
    Aim magnet;
    qreal magnetScore = 0;
    if (number >= 1 && number <= m_magnets.size()) {
        const ConnectionMagnet* chosen = m_magnets.at(number - 1).get();
        magnet = {chosen->actualLocation(), chosen->atEdge()};
    } else {
        magnet = chooseMagnet(point, true, &magnetScore);
    }
    if (score)
        *score = magnetScore;
    const auto answer = [crossing](QPointF location) {
        if (crossing)
            *crossing = location;
        return true;
    };
    // A numbered magnet is the answer itself unless it sits at the edge of an ordinary,
    // non-orthogonal line; only then is the outline searched for it as well.
    if (number >= 1 && number <= m_magnets.size() && (!magnet.atEdge || isSelfLoop(connection) || orthogonally))
        return answer(magnet.location);

    const BezierPath* outline = solidPath();
    QPointF hit;
    bool found = outline && outline->intersectionWithLine(&hit, point, magnet.location);
    QPointF reference = point;
    // Only for a magnet away from the edge: with the point at (20, 50) and the magnet at (50, 50)
    // the search continues to (80, 50). The magnet becomes the reference, so the stroke adjustment
    // moves the end back towards it.
    if (!found && !magnet.atEdge) {
        // The way from the outside point to the magnet stays inside: look beyond the magnet.
        reference = magnet.location;
        if (!outline || !outline->intersectionWithLine(&hit, magnet.location, 2 * magnet.location - point))
            return answer(magnet.location);
    } else if (orthogonally) {
        // The first hit lay on the slanted way and is replaced. With the magnet at (50, 0) and the
        // point at (80, -100), a vertical approach starts from (50, -100), so the final stretch is
        // parallel to an axis.
        QPointF from = point;
        switch (orthogonalBiasAtCrossing(magnet.location, point, connection)) {
        case 1:
        case 2:
            from.setX(magnet.location.x()); // approached along the vertical
            break;
        case 3:
        case 4:
            from.setY(magnet.location.y()); // approached along the horizontal
            break;
        default:
            break;
        }
        reference = from;
        if (!outline || !outline->intersectionWithLine(&hit, from, magnet.location))
            return answer(magnet.location);
    } else if (!found) {
        return answer(magnet.location);
    }
    return answer(adjustedForStroke(hit, reference));
}

// A refusal at the first test leaves targetInfo as the caller had it. Magnets are asked before the
// body, so a point within reach of a handle attaches to that magnet even where the body itself is
// not hit, provided it lies in the drawing bounds.
Graphic* KMMagneticGraphic::canConnectAtPoint(QPointF point, qint32* targetInfo, float knobScale, qreal padding)
{
    if (!canConnect() || !drawingBounds().contains(point))
        return nullptr;
    if (targetInfo)
        *targetInfo = 0;
    const int magnet = magnetUnderPoint(point, knobScale);
    if (magnet >= 0) {
        if (targetInfo)
            *targetInfo = magnet + 1;
        return this;
    }
    return isHitByPoint(point, padding) ? this : nullptr;
}

Ref<Connection> KMMagneticGraphic::newConnectionAtPoint(QPointF point, qint32 targetInfo)
{
    Q_UNUSED(point);
    // The end is described by graphic and number alone, so the point plays no part.
    return makeRef<Connection>(this, targetInfo);
}
