// The outlines of shapes and lines as Visio geometry sections: MoveTo, LineTo and NURBSTo rows
// in the shape's own frame, each length with a formula relative to the shape's width or height.
#include "export/KMVisioXMLExportFilter.h"

#include "AppKit/BezierPath.h"

#include <QDebug>

namespace KMVisioXMLGeometryDetail {

// Stands for "no point yet": far outside any drawing.
constexpr QPointF kNoPoint{-1.0e30, -1.0e30};

} // namespace KMVisioXMLGeometryDetail

// Writes the path as Geom sections, one for each stretch up to a close; a move in the middle of a
// stretch stays in the same section. The path must already be in the shape's local frame.
// geomIndex belongs to the caller and is advanced for every section, so a second path of the same
// shape continues the numbering.
void KMVisioXMLExportFilter::_writeGeometryForPath(const BezierPath* path, int* geomIndex, bool stroke, bool fill)
{
    using KMVisioXMLGeometryDetail::kNoPoint;
    if (!path || path->isEmpty())
        return;
    // Counts rows over the whole path, not per section. A move, three lines and a close that adds
    // a line use rows 1 to 5, and the next section starts at 6.
    int row = 0;
    QPointF subpathStart = kNoPoint;
    QPointF lastPoint = kNoPoint;
    bool sectionOpen = false;
    // Sections open on demand and opening twice does nothing, so every element can ask for one and
    // a path that ends with a close leaves no empty section behind.
    const auto openSection = [&] {
        if (sectionOpen)
            return;
        _pushTree(_addChildElementNamed("Geom", {{"IX", QByteArray::number((*geomIndex)++)}}));
        _addChildElementNamedWithInt("NoFill", fill ? 0 : 1);
        _addChildElementNamedWithInt("NoLine", stroke ? 0 : 1);
        sectionOpen = true;
    };
    // Also harmless when nothing is open, which lets the final call after the loop run whether or
    // not the path ended with a close.
    const auto closeSection = [&] {
        if (!sectionOpen)
            return;
        _popTree();
        sectionOpen = false;
    };
    // Returns the row element so that a curve can add its further cells to it.
    const auto pointRow = [&](const char* name, QPointF point) {
        const Node element = _addChildElementNamed(name, {{"IX", QByteArray::number(++row)}});
        _addChildElementNamedWithInchesFromPointsPercentageOfEdge("X", point.x(), kWidthEdge, element);
        _addChildElementNamedWithInchesFromPointsPercentageOfEdge("Y", point.y(), kHeightEdge, element);
        return element;
    };

    const int count = path->elementCount();
    for (int i = 0; i < count; ++i) {
        QPointF points[3];
        const NSBezierPathElement kind = path->elementAtIndex(i, points);
        // A move at the very end draws nothing, and paths often carry one after a close. Leaving
        // before openSection keeps it from producing an empty section.
        if (kind == NSMoveToBezierPathElement && i == count - 1)
            break;
        openSection();
        switch (kind) {
        case NSMoveToBezierPathElement:
            if (KMVisioExportLogLevel)
                qDebug().noquote() << "moveto, first point" << subpathStart << ", points[0]" << points[0];
            pointRow("MoveTo", points[0]);
            subpathStart = lastPoint = points[0];
            break;
        case NSLineToBezierPathElement:
            if (KMVisioExportLogLevel)
                qDebug().noquote() << "lineto,  point" << points[0];
            pointRow("LineTo", points[0]);
            lastPoint = points[0];
            break;
        // points[0] and points[1] are the control points and points[2] is the end, which supplies
        // the row's X and Y. In a shape 100 points wide, a control point at x = 25 enters the
        // formula as 0.25.
        case NSCurveToBezierPathElement: {
            if (KMVisioExportLogLevel)
                qDebug().noquote() << "curveto,  point" << points[2];
            const Node element = pointRow("NURBSTo", points[2]);
            _addChildElementNamedWithInt("A", 0, element);
            _addChildElementNamedWithInt("B", 1, element);
            _addChildElementNamedWithInt("C", 0, element);
            _addChildElementNamedWithInt("D", 1, element);
            // The control points as fractions of the shape's size; a zero size gives 0, as the
            // edge-relative cells do, so that no formula holds a NaN.
            const QByteArray formula = "NURBS(1, 3, 0, 0, " + stringForFormulaNumber(edgeFactor(points[0].x(), kWidthEdge))
                                       + ',' + stringForFormulaNumber(edgeFactor(points[0].y(), kHeightEdge)) + ",0,1, "
                                       + stringForFormulaNumber(edgeFactor(points[1].x(), kWidthEdge)) + ','
                                       + stringForFormulaNumber(edgeFactor(points[1].y(), kHeightEdge)) + ",0,1)";
            // The formula goes in both as the value and as the F attribute.
            addChildElementWithRawValue("E", formula, {{"Unit", "NURBS"}, {"F", formula}}, element);
            lastPoint = points[2];
            break;
        }
        case NSClosePathBezierPathElement:
            if (KMVisioExportLogLevel)
                qDebug().noquote() << "close path, first point" << subpathStart << ", last point" << lastPoint;
            // A close has no row of its own, so the edge back to the start is written as a line.
            // It is skipped when the path has already returned there, which avoids an edge of zero
            // length.
            if (lastPoint != subpathStart) {
                if (KMVisioExportLogLevel)
                    qDebug().noquote() << "falling through";
                pointRow("LineTo", subpathStart);
                lastPoint = subpathStart;
            }
            closeSection();
            break;
        }
    }
    closeSection();
}
