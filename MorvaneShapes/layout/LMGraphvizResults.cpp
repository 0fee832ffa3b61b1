// Applying a Graphviz answer: centring, the animated moves, the final placement of shapes and
// lines, point connections held across the run, subgraph bounds.
#include "layout/LMGraphviz.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/PathMeasurement.h"
#include "graphics/Connection.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutChangeBatch.h"
#include "layout/LayoutDisplay.h"
#include "lines/LineGraphic.h"

#include "AppKit/BezierPath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPointsPerInch = 72.0;
// Curved lines get one point per this length of spline, at most kMaxCurvedSegments segments.
constexpr double kCurvedSegmentLength = 100.0; // points
constexpr int kMaxCurvedSegments = 10;
// Three segments give a loop two inner points.
constexpr int kLoopSegments = 3;
// Where a Bézier loop's two points sit along its spline, and how far their handles are pushed.
constexpr float kLoopFirstPosition = 0.333f;
constexpr float kLoopSecondPosition = 0.666f;
constexpr double kLoopHandleFactor = 2.0;
// However fast drawing is, an animation takes at most this many steps.
constexpr int kMaxAnimationSteps = 1000;
// First animation amounts by run size.
double firstAmount(qsizetype count)
{
    // Larger runs begin with a bigger jump. The limits belong to the smaller class: 25 graphics
    // give 0.1, 26 give 0.2 and 101 give 0.3334.
    if (count <= 25)
        return 0.1;
    if (count <= 100)
        return 0.2;
    return 0.3334;
}

bool isPinned(const Graphic* graphic)
{
    // A line label counts as pinned too: it took part in the graph as a node, but the place
    // computed for it is not applied.
    const KMLayer* layer = graphic->layer();
    return graphic->isLocked() || (layer && layer->isLocked()) || graphic->isLineLabel();
}

BezierPath splinePath(const QList<QPointF>& points)
{
    BezierPath path;
    if (points.isEmpty())
        return path;
    // The points are a start followed by triples of two handles and an end. Seven points give two
    // curves, ending at points 3 and 6; an incomplete triple at the end is dropped.
    path.moveToPoint(points[0]);
    for (qsizetype i = 1; i + 2 < points.size(); i += 3)
        path.curveToPoint(points[i + 2], points[i], points[i + 1]);
    return path;
}

} // namespace

bool LMGraphviz::processResults(KMError* error)
{
    // No output means nothing to apply, which counts as success. This is the direct way in,
    // parsing on the calling thread; a run started by customLayout arrives at processReadResults
    // with its answer already parsed.
    if (m_resultData.isEmpty())
        return true;
    QString reason;
    const std::optional<GraphvizPlainOutput> output = GraphvizPlainOutput::parse(m_resultData, &reason);
    return processReadResults(output, reason, error);
}

bool LMGraphviz::processReadResults(const std::optional<GraphvizPlainOutput>& output, const QString& reason, KMError* error)
{
    // Checked again because applyAnswer calls this without going through processResults.
    if (m_resultData.isEmpty())
        return true;
    if (!output)
        return setError(error, KMError(KMErrorDomain, 23, QStringLiteral("The layout could not be done."), reason));
    applyResults(*output);
    return true;
}

void LMGraphviz::applyResults(const GraphvizPlainOutput& output)
{
    const double width72 = output.width * kPointsPerInch;
    const double height72 = output.height * kPointsPerInch;
    // Returns before undo is recorded or a graphic touched.
    if (width72 < 0 || height72 < 0)
        return;
    m_height72 = height72;
    KMModel* canvas = model();
    LayoutDisplay* display = canvas ? LayoutDisplay::displayForModel(canvas) : nullptr;
    QList<Graphic*> runGraphics = rawGraphics(graphics());

    recordUndoForResults();
    // Declared before "held" and therefore destroyed after it, so the point connections are put
    // back while the batch is still open.
    const LayoutChangeBatch batch(canvas, runGraphics);

    // Point connections are held as path positions with undo off: put them back on points even
    // when applying the answer fails midway.
    struct HeldConnections {
        LMGraphviz* engine;
        ~HeldConnections()
        {
            // This may run while another exception is unwinding, when a second one leaving the
            // destructor would end the program. After a normal run the list is already empty and
            // the call does nothing.
            try {
                engine->fixPointConnections();
            } catch (const std::exception&) {
            }
        }
    } held{this};
    convertPointConnections();
    if (canvas && !usingGraphicBounds()) {
        // Each axis is centred on its own, and only when the graph is smaller than the canvas
        // there; otherwise the origin of the run's old bounds stays on that axis. A graph 400
        // points wide on a canvas of 600 starts at x = 100 before gridPoint adjusts it.
        const QSizeF size = canvas->autoAdjustCanvasSize() ? canvas->pageSize() : canvas->canvasSize();
        QPointF origin = graphBounds().topLeft();
        if (size.width() > width72) {
            origin.setX((size.width() - width72) / 2);
            origin = canvas->gridPoint(origin);
            setGraphBoundsOrigin(origin);
        }
        if (size.height() > height72) {
            origin.setY((size.height() - height72) / 2);
            origin = canvas->gridPoint(origin);
            setGraphBoundsOrigin(origin);
        }
    }
    if (display && graphics().size() < kAnimationGraphicLimit && display->isShowingModel(canvas)) {
        const double start = now();
        double amount = firstAmount(graphics().size());
        convertFromPlainData(output, amount, 0);
        display->displayNow();
        for (int step = 0; step < kMaxAnimationSteps; ++step) {
            const double t = now() - start;
            if (2 * t > 2 * kAnimationSeconds)
                break;
            // The remaining way is covered by the share t / (2T - t), with T the animation length:
            // 0 at the start and 1 at t = T. With T = 0.375 and t = 0.25 the share is 0.25 / 0.5,
            // so an amount of 0.2 goes to 0.6. The break above keeps the divisor from falling
            // below T.
            const double next = amount + (1 - amount) * t / (2 * kAnimationSeconds - t);
            if (next >= 1)
                break;
            convertFromPlainData(output, next, amount);
            display->displayNow();
            amount = next;
        }
    }
    // Runs whether or not the moves were animated: it puts shapes exactly in place and is the only
    // pass that reshapes lines.
    convertFromPlainData(output);
    if (display)
        display->layoutDidFinish();
}

void LMGraphviz::convertFromPlainData(const GraphvizPlainOutput& output, double amount, double lastAmount)
{
    // Shapes already stand at lastAmount, so the step is a share of the way still left: from 0.2
    // to 0.6 it is 0.4 / 0.8, or half. lastAmount must stay below 1, which the caller ensures by
    // stopping before it reaches 1.
    const double ratio = (std::min(amount, 1.0) - lastAmount) / (1 - lastAmount);
    const double height72 = output.height * kPointsPerInch;
    for (const GraphvizPlainOutput::Entry& entry : output.entries) {
        if (entry.kind != GraphvizPlainOutput::Kind::Node)
            continue;
        Graphic* graphic = graphicWithID(entry.uniqueID);
        if (!graphic || isPinned(graphic))
            continue;
        // Graphviz measures y from the bottom. In an answer 3 inches high, a centre at y = 1 lies
        // at 216 - 72 = 144 points from the top.
        moveGraphicCenter(graphic, QPointF(entry.center.x() * kPointsPerInch, height72 - entry.center.y() * kPointsPerInch), ratio);
    }
    forceSubgraphs(rawGraphics(m_nodes));
}

void LMGraphviz::convertFromPlainData(const GraphvizPlainOutput& output)
{
    const double height72 = output.height * kPointsPerInch;
    const QPointF area = graphBounds().topLeft();
    // Must precede the loop, since reshapeLine compares lines by the ends read here.
    readRunLineEnds();
    // One list for every line's spline: clearing keeps its storage.
    QList<QPointF> spline;
    for (const GraphvizPlainOutput::Entry& entry : output.entries) {
        Graphic* graphic = graphicWithID(entry.uniqueID);
        if (!graphic)
            continue;
        if (entry.kind == GraphvizPlainOutput::Kind::Edge) {
            auto* line = dynamic_cast<LineGraphic*>(graphic);
            if (!line)
                continue;
            spline.clear();
            // Spline points get the origin of the graph bounds added here, while node centres are
            // handed to moveGraphicCenter without it.
            for (const QPointF& p : entry.points)
                spline.append(QPointF(p.x() * kPointsPerInch + area.x(), height72 - p.y() * kPointsPerInch + area.y()));
            reshapeLine(line, spline);
        } else if (!isPinned(graphic)) {
            moveGraphicCenter(graphic, QPointF(entry.center.x() * kPointsPerInch, height72 - entry.center.y() * kPointsPerInch), 1.0);
        }
    }
    // The table holds bare pointers and is meant for this pass only.
    m_runLineEnds.clear();
    // Connections go back onto points once the lines have their final shape, because a point's
    // index depends on how many points the line now has. Subgraphs come last, to fit members that
    // no longer move.
    fixPointConnections();
    forceSubgraphs(rawGraphics(m_nodes));
}

namespace {

QPair<const Graphic*, const Graphic*> endPair(const LineGraphic* line)
{
    const Graphic* head = line->headGraphic();
    const Graphic* tail = line->tailGraphic();
    // Ordering by address makes a line from A to B equal to one from B to A. std::less is used
    // because a plain < between unrelated pointers has no guaranteed order.
    return std::less<const Graphic*>()(head, tail) ? qMakePair(head, tail) : qMakePair(tail, head);
}

} // namespace

void LMGraphviz::readRunLineEnds()
{
    m_runLineEnds.clear();
    for (const Ref<Graphic>& edge : m_edges)
        if (const auto* line = dynamic_cast<const LineGraphic*>(edge.get()); line && line->isConsideredALine())
            m_runLineEnds.insert(line, endPair(line));
}

bool LMGraphviz::isSharedLineOfRun(LineGraphic* line) const
{
    const Graphic* head = line->headGraphic();
    if (!head)
        return false;
    const QPair<const Graphic*, const Graphic*> ends = endPair(line);
    // Another line between the same two graphics must also hang on this head, so looking at the
    // head's connections is enough.
    for (const Ref<Connection>& connection : head->connections()) {
        const Graphic* other = connection->dependent();
        if (other == line)
            continue;
        const auto known = m_runLineEnds.constFind(other);
        if (known == m_runLineEnds.constEnd()) {
            // A line from outside the run: asked as it always was.
            if (other && other->isConsideredALine())
                return isSharedLine(line);
            continue;
        }
        if (*known == ends)
            return true;
    }
    return false;
}

void LMGraphviz::reshapeLine(LineGraphic* line, const QList<QPointF>& spline)
{
    const qsizetype n = spline.size();
    const qint32 type = line->lineType();
    // The line is rebuilt from its ends, so points left by an earlier layout do not pile up.
    line->removeExtraPoints(true);
    const bool loop = line->headGraphic() && line->headGraphic() == line->tailGraphic();
    // Inserting just before the last point keeps successive points in order from tail to head: T,
    // H becomes T, a, H and then T, a, b, H.
    const auto beforeHead = [line](QPointF point) { line->insertKnob(point, line->pointCount() - 1); };
    if (type == 3) {
        line->pathForStroke();
        if (loop) {
            const BezierPath path = splinePath(spline);
            if (path.elementCount() < 2 || line->pointCount() < 2)
                return;
            // On a line of two points these make points 0 to 3, and so three segments with handles
            // 0 to 5, two for each segment.
            line->insertKnob(path.getPointForPosition(kLoopFirstPosition, 0), 1);
            line->insertKnob(path.getPointForPosition(kLoopSecondPosition, 0), 2);
            line->resetPath();
            // Doubles a handle's distance from its centre, which widens the loop: a centre at 10
            // and a handle at 14 give 18.
            const auto pushed = [](QPointF control, QPointF centre) { return (control - centre) * kLoopHandleFactor + centre; };
            const QPointF k1 = line->pointAtIndex(1);
            const QPointF k2 = line->pointAtIndex(2);
            // The first and last handles are laid on the end points themselves; only the four
            // around the inner points are pushed out.
            line->setControlPoint(line->pointAtIndex(0), line->pointAtIndex(0), 0);
            line->setControlPoint(pushed(line->controlPointAtIndex(1, k1), k1), k1, 1);
            line->setControlPoint(pushed(line->controlPointAtIndex(2, k1), k1), k1, 2);
            line->setControlPoint(pushed(line->controlPointAtIndex(3, k2), k2), k2, 3);
            line->setControlPoint(pushed(line->controlPointAtIndex(4, k2), k2), k2, 4);
            line->setControlPoint(line->pointAtIndex(3), line->pointAtIndex(3), 5);
            line->resetPath();
            return;
        }
        if (n == 0)
            return;
        QPointF previous = spline[0];
        for (qsizetype i = 1; i + 2 < n; i += 3) {
            const QPointF c1 = spline[i];
            const QPointF c2 = spline[i + 1];
            const QPointF e = spline[i + 2];
            // The end of the last curve is the line's own head, so no point is added for it. With
            // 7 spline points, i = 1 inserts point 3 and sets handles 0 and 1, and i = 4 sets only
            // handles 2 and 3.
            if (i < n - 3)
                beforeHead(e);
            const int k = int((i - 1) / 3) * 2;
            // A line of g points has 2g - 2 handles; an index beyond them is not written.
            if (k + 1 < 2 * line->pointCount() - 2) {
                line->setControlPoint(c1, previous, k);
                line->setControlPoint(c2, e, k + 1);
            }
            previous = e;
        }
        line->resetPath();
        return;
    }
    const BezierPath path = splinePath(spline);
    if (loop || type == 1) {
        const double length = bezierLength(path);
        // A spline of 250 points in length gives 3 segments and so 2 inner points, and beyond 1000
        // the count stays at 10. A curved line of at most 100 needs no inner point and is left
        // with its ends, while a loop gets its three segments at any length.
        int segments = std::min(int(std::ceil(length / kCurvedSegmentLength)), kMaxCurvedSegments);
        if (loop)
            segments = kLoopSegments;
        else if (segments < 2)
            return;
        const float step = float(length / segments);
        float position = 0;
        for (int j = 1; j < segments; ++j) {
            // Walks on from the previous position, so the inner points lie at equal distances
            // along the path and not at equal curve parameters.
            position = positionAtDistanceAlongPath(path, step, position);
            beforeHead(path.getPointForPosition(position, 0));
        }
    } else if (type == 0 && n > 4 && isSharedLineOfRun(line)) {
        // Only a line that shares both its graphics with another gets bends here, as the two would
        // otherwise lie on top of each other. Spline points 4, 7, 10 and so on are used: with 7
        // points, just number 4.
        for (qsizetype i = 4; i < n; i += 3)
            beforeHead(spline[i]);
    }
}

bool LMGraphviz::isSharedLine(LineGraphic* line) const
{
    Graphic* head = line->headGraphic();
    Graphic* tail = line->tailGraphic();
    if (!head)
        return false;
    for (Graphic* other : head->connectedLines()) {
        if (other == line)
            continue;
        auto* ends = dynamic_cast<LineGraphic*>(other);
        if (!ends)
            continue;
        // The direction does not matter: a line running back between the same two graphics shares
        // them as well.
        if ((ends->headGraphic() == head && ends->tailGraphic() == tail) || (ends->headGraphic() == tail && ends->tailGraphic() == head))
            return true;
    }
    return false;
}

void LMGraphviz::convertPointConnections()
{
    for (Graphic* candidate : unlockedLines()) {
        auto* line = dynamic_cast<LineGraphic*>(candidate);
        // Fewer than two points would make the divisor below zero or less.
        if (!line || line->pointCount() < 2)
            continue;
        for (const Ref<Connection>& connection : line->connections()) {
            // Position 0 marks a connection held on a numbered point, with the number in
            // targetInfo. Others already hold a place along the path and are left alone.
            if (connection->position() != 0)
                continue;
            m_pointConnections.append(connection);
            // A point number loses its meaning when the line is reshaped, so it becomes a share of
            // the way: point 1 of 3 gives 1 / 2 = 0.5.
            const float place = float(connection->targetInfo()) / float(line->pointCount() - 1);
            const BezierPath* path = line->bezierPath();
            connection->setTargetInfo(0);
            connection->setPosition(path ? convertToNewPosition(*path, place) : place);
        }
    }
}

void LMGraphviz::fixPointConnections()
{
    // The list is emptied as it is taken, so the second call, made when applyResults ends, finds
    // nothing left to do.
    for (const Ref<Connection>& connection : std::exchange(m_pointConnections, {})) {
        auto* line = dynamic_cast<LineGraphic*>(connection->target());
        if (!line)
            continue;
        const BezierPath* path = line->bezierPath();
        if (!path)
            continue;
        const float q = convertToOldPosition(*path, connection->position());
        const QPointF point = path->getPointForPosition(q, 0);
        // A point already at that place is used again; a negative index means there is none and
        // one has to be inserted.
        int index = line->nearestKnobToPoint(point);
        if (index < 0) {
            // An interior point: between the first and the last, however far along the path.
            const int g = line->pointCount();
            // Finds the first i with i / g beyond q, kept between 1 and g - 1 so that the line's
            // ends stay its ends. With 4 points, q = 0.2 gives index 1, 0.4 gives 2 and 0.5 gives
            // 3.
            index = 1;
            if (g >= 2 && 1.0f / float(g) <= q) {
                index = g - 1;
                for (int i = 2; i < g - 1; ++i)
                    if (float(i) / float(g) > q) {
                        index = i;
                        break;
                    }
            }
            line->insertKnob(point, index);
        }
        // Back to the numbered form that convertPointConnections took apart: the index in
        // targetInfo and position 0.
        connection->setTargetInfo(index);
        connection->setPosition(0);
    }
}

void LMGraphviz::forceSubgraphs(const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics) {
        if (!KMOutlineNode::isSubgraphClass(graphic))
            continue;
        if (auto* group = dynamic_cast<Group*>(graphic)) {
            QList<Graphic*> members;
            for (const Ref<Graphic>& member : group->graphics())
                members.append(member.get());
            // Inner subgraphs are fitted first, because the bounds of the outer one are computed
            // from its members.
            forceSubgraphs(members);
        }
        graphic->forceRecomputeBounds();
        graphic->resetPath();
    }
}
