// The layered engine's own run: the graph of the run's graphics placed by KMGraph::layItOut, then
// shapes moved onto their nodes and lines given their edges' points, animated when the canvas is
// on screen, inside one change batch with undo off.
#include "layout/LMHierarchical.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "layout/Edge.h"
#include "layout/KMGraph.h"
#include "layout/LayeredLayoutResults.h"
#include "layout/LayoutChangeBatch.h"
#include "layout/LayoutDisplay.h"
#include "layout/LayoutInfo.h"
#include "layout/Node.h"
#include "lines/LineGraphic.h"
#include "styles/LineStyleElement.h"

#include <algorithm>
#include <exception>

namespace {

// Bezier lines count as curved here too, so both kinds get evenly spread points in place of the
// edge's own.
bool isCurved(const LineGraphic* line)
{
    const qint32 type = line->lineType();
    return type == LineStyleElement::CurvedLine || type == LineStyleElement::BezierLine;
}

// Lines and edges are matched by unique ID. An ID of zero or below is not looked up, and an
// element that is not an Edge counts as none, so callers get null for a line the graph does not
// know.
const Edge* edgeOfLine(const KMGraph& graph, const Graphic* line)
{
    return line->uniqueID() > 0 ? dynamic_cast<const Edge*>(graph.edgeWithID(line->uniqueID())) : nullptr;
}

} // namespace

// Returns true once the results are applied, or setError's value when an exception ends the run.
// The model may be null: then there is no centring, no display and no animation, but the graphics
// are still placed.
bool LMHierarchical::customLayout(KMError* error)
{
    KMModel* canvas = model();
    LayoutDisplay* display = canvas ? LayoutDisplay::displayForModel(canvas) : nullptr;
    // Cleared first, so that a run that throws does not leave the message of an earlier one.
    m_partialResultMessage.clear();
    try {
        const Ref<KMGraph> graph = makeRef<KMGraph>();
        graph->limits() = m_layoutLimits;
        convertToGraph(*graph, 2);
        graph->layItOut();
        m_partialResultMessage = graph->limits().partialResultMessage();
        if (canvas && !usingGraphicBounds())
            graph->centerOnPage(canvas->canvasSize());

        // Opened only once the graph is laid out, so an exception from layItOut reaches the
        // handler before any batch exists. It closes with the try block, before layoutDidFinish is
        // called.
        const LayoutChangeBatch batch(canvas, rawGraphics(graphics()));
        if (display && display->isShowingModel(canvas)) {
            const LayeredLayoutResults::AnimationSteps steps =
                LayeredLayoutResults::animationStepsForGraphicCount(int(graphics().size()));
            // Amounts come from i rather than from a running sum. A step of 0.1 with an end of 0.9
            // draws the amounts 0.1 to 0.8, eight redraws; the call after the loop makes the rest
            // of the move in full.
            for (int i = 1; i * steps.step < steps.end; ++i) {
                const double amount = i * steps.step;
                convertFromGraph(*graph, amount, amount - steps.step);
                display->displayNow();
            }
        }
        convertFromGraph(*graph);
    } catch (const std::exception& e) {
        return setError(error, KMError(KMErrorDomain, 24, QStringLiteral("The layout could not be done."),
                                       QString::fromUtf8(e.what())));
    }
    // After the final placement, so that the view scrolls to where the selection ended.
    if (display) {
        display->layoutDidFinish();
        if (!m_partialResultMessage.isEmpty())
            display->layoutWasCutShort(m_partialResultMessage);
    }
    return true;
}

void LMHierarchical::moveGraphicInGraph(Graphic* graphic, const KMGraph& graph, double ratio)
{
    if (const Node* node = graph.nodeWithID(graphic->uniqueID()))
        moveGraphicFrame(graphic, node->bounds(), ratio);
}

void LMHierarchical::convertFromGraph(const KMGraph& graph)
{
    for (Graphic* shape : unlockedShapes())
        moveGraphicInGraph(shape, graph, 1.0);
    const bool vertical = model() && model()->layoutInfo()->isVertical();
    const QPointF area = graphBounds().topLeft();
    for (Graphic* candidate : unlockedLines()) {
        auto* line = dynamic_cast<LineGraphic*>(candidate);
        if (!line)
            continue;
        line->removeExtraPoints(true);
        const Edge* edge = edgeOfLine(graph, line);
        // Counted after the extra points are gone and before the inserts below, which make
        // pointCount grow; it limits the walk to one edge per pair of kept points.
        const int kept = line->pointCount();
        // Each edge of the chain runs between two kept points: its interior points are inserted
        // after the first, its last point moves the second.
        int done = 0;
        // With three kept points and edges of 4 and 3 points, the first edge inserts at 1 and 2
        // and moves the point now at 3; done becomes 3, so the second edge inserts at 4 and moves
        // 5. Point 0 is left alone.
        for (int j = 1; j < kept && edge; ++j, edge = edge->nextEdge()) {
            const Ref<KMPointArray> points = LayeredLayoutResults::pointsForSingleEdge(*edge, graph, vertical);
            if (isCurved(line))
                LayeredLayoutResults::curvedLineForPoints(*points);
            const int count = int(points->count());
            int index = 1 + done;
            for (int k = 1; k < count && index < line->pointCount(); ++k, ++index) {
                const QPointF point = snappedPoint(points->pointAtIndex(quint32(k)) + area);
                if (k < count - 1)
                    line->insertKnob(point, index);
                else
                    line->movePointAtIndex(index, point);
            }
            done += std::max(count - 1, 0);
        }
    }
}

// One animation step. It inserts and removes no points: only those a line already has, and that
// have a counterpart in the edge's points, move here. The full set of points comes with the final
// placement.
void LMHierarchical::convertFromGraph(const KMGraph& graph, double amount, double lastAmount)
{
    const double ratio = LayeredLayoutResults::moveRatio(amount, lastAmount);
    for (Graphic* shape : unlockedShapes())
        moveGraphicInGraph(shape, graph, ratio);
    const bool vertical = model() && model()->layoutInfo()->isVertical();
    const QPointF area = graphBounds().topLeft();
    for (Graphic* candidate : unlockedLines()) {
        auto* line = dynamic_cast<LineGraphic*>(candidate);
        const Edge* edge = line ? edgeOfLine(graph, line) : nullptr;
        if (!edge)
            continue;
        const Ref<KMPointArray> points = LayeredLayoutResults::pointsForEdge(*edge, graph, vertical);
        if (isCurved(line))
            LayeredLayoutResults::curvedLineForPoints(*points);
        const int count = std::min(int(points->count()), line->pointCount());
        for (int j = 1; j < count; ++j) {
            // Read anew at each step, since the ratio applies to the distance left from where the
            // previous step put the point.
            const QPointF from = line->pointAtIndex(j);
            const QPointF to = points->pointAtIndex(quint32(j)) + area;
            line->movePointAtIndex(j, from + (to - from) * ratio);
        }
    }
}
