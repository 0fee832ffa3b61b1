// The benchmarks' document of many connected shapes, shared by the open and save benchmarks and
// the first-open program so that they measure the same file.
#pragma once

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"

#include "Foundation/AttributedString.h"
#include "Foundation/UndoManager.h"

namespace BenchDocuments {

inline constexpr int kColumns = 100;
inline constexpr qreal kCell = 60; // points between shape origins

// Where shape i of the connected-shapes document lies, in points.
inline QRectF connectedShapeBounds(int i)
{
    return QRectF((i % kColumns) * kCell, (i / kColumns) * kCell, kCell * 0.6, kCell * 0.5);
}

// The same drawing as SVG for other renderers: the shapes (white fill, black stroke, centred
// label) and the joining lines, one SVG unit a point.
inline QByteArray connectedShapesSVG(int shapeCount)
{
    const int rows = (shapeCount + kColumns - 1) / kColumns;
    QByteArray svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                     QByteArray::number(kColumns * kCell) + "pt\" height=\"" + QByteArray::number(rows * kCell) +
                     "pt\" viewBox=\"0 0 " + QByteArray::number(kColumns * kCell) + ' ' + QByteArray::number(rows * kCell) +
                     "\">\n<g fill=\"white\" stroke=\"black\" stroke-width=\"1\">\n";
    const auto n = [](qreal v) { return QByteArray::number(v, 'f', 2); };
    for (int i = 0; i < shapeCount; ++i) {
        const QRectF r = connectedShapeBounds(i);
        switch (i % 4) {
        case 0:
            svg += "<rect x=\"" + n(r.x()) + "\" y=\"" + n(r.y()) + "\" width=\"" + n(r.width()) + "\" height=\"" +
                   n(r.height()) + "\"/>\n";
            break;
        case 1:
            svg += "<ellipse cx=\"" + n(r.center().x()) + "\" cy=\"" + n(r.center().y()) + "\" rx=\"" + n(r.width() / 2) +
                   "\" ry=\"" + n(r.height() / 2) + "\"/>\n";
            break;
        case 2:
            svg += "<polygon points=\"" + n(r.center().x()) + ',' + n(r.top()) + ' ' + n(r.right()) + ',' + n(r.center().y()) +
                   ' ' + n(r.center().x()) + ',' + n(r.bottom()) + ' ' + n(r.left()) + ',' + n(r.center().y()) + "\"/>\n";
            break;
        default: {
            const qreal q = r.width() / 4;
            svg += "<polygon points=\"" + n(r.left() + q) + ',' + n(r.top()) + ' ' + n(r.right() - q) + ',' + n(r.top()) + ' ' +
                   n(r.right()) + ',' + n(r.center().y()) + ' ' + n(r.right() - q) + ',' + n(r.bottom()) + ' ' +
                   n(r.left() + q) + ',' + n(r.bottom()) + ' ' + n(r.left()) + ',' + n(r.center().y()) + "\"/>\n";
        }
        }
    }
    for (int i = 0; i + 1 < shapeCount; i += 2) {
        const QPointF a = connectedShapeBounds(i).center(), b = connectedShapeBounds(i + 1).center();
        svg += "<line x1=\"" + n(a.x()) + "\" y1=\"" + n(a.y()) + "\" x2=\"" + n(b.x()) + "\" y2=\"" + n(b.y()) + "\"/>\n";
    }
    svg += "</g>\n<g font-family=\"Helvetica\" font-size=\"12\" text-anchor=\"middle\" fill=\"black\">\n";
    for (int i = 0; i < shapeCount; ++i) {
        const QRectF r = connectedShapeBounds(i);
        svg += "<text x=\"" + n(r.center().x()) + "\" y=\"" + n(r.center().y() + 4) + "\">Node " + QByteArray::number(i) +
               "</text>\n";
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

// Inserts count labelled shapes of four outlines at their places of the connected-shapes grid.
inline QList<ShapedGraphic*> insertConnectedShapes(KMModel* canvas, int count)
{
    const QStringList names = {"Rectangle", "Circle", "Diamond", "Hexagon"};
    QList<Ref<Graphic>> graphics;
    QList<ShapedGraphic*> shapes;
    for (int i = 0; i < count; ++i) {
        Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
        g->setShape(Shape::shapeWithShapeName(names[i % names.size()]));
        g->setBounds(connectedShapeBounds(i));
        g->setTextContents(AttributedString(QStringLiteral("Node %1").arg(i)));
        shapes.append(g.get());
        graphics.append(g);
    }
    canvas->insertGraphics(graphics, 0, nullptr);
    return shapes;
}

// A document of shapeCount shapes in rows, each even one joined to its right neighbour by a line.
template <class Document = GraphDocument>
inline Ref<Document> makeConnectedShapesDocument(int shapeCount, Ref<Document> document = makeRef<Document>())
{
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    const QList<ShapedGraphic*> shapes = insertConnectedShapes(canvas, shapeCount);
    QList<Ref<Graphic>> lines;
    for (int i = 0; i + 1 < shapeCount; i += 2) {
        Ref<LineGraphic> line = Graphic::create<LineGraphic>();
        line->addPoint(shapes[i]->bounds().center());
        line->addPoint(shapes[i + 1]->bounds().center());
        line->setTail(shapes[i]->newConnectionAtPoint(QPointF(), 0));
        line->setHead(shapes[i + 1]->newConnectionAtPoint(QPointF(), 0));
        lines.append(line);
    }
    canvas->insertGraphics(lines, 0, nullptr);
    return document;
}

// The large diagram: rows × kColumns shapes, each joined by a line to its right neighbour, and
// those of every tenth column (and the last) to the shape below: at 100 rows, 10,000 shapes and
// 10,989 lines. Undo registration is left off; the caller turns it on where it measures undo.
inline Ref<GraphDocument> makeLargeDiagram(int rows)
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    canvas->setCanvasSize(QSizeF(kColumns * kCell, rows * kCell));
    const QList<ShapedGraphic*> shapes = insertConnectedShapes(canvas, rows * kColumns);
    QList<Ref<Graphic>> lines;
    const auto join = [&](int tail, int head) {
        Ref<LineGraphic> line = Graphic::create<LineGraphic>();
        line->addPoint(shapes[tail]->bounds().center());
        line->addPoint(shapes[head]->bounds().center());
        line->setTail(shapes[tail]->newConnectionAtPoint(QPointF(), 0));
        line->setHead(shapes[head]->newConnectionAtPoint(QPointF(), 0));
        lines.append(line);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const int i = r * kColumns + c;
            if (c + 1 < kColumns)
                join(i, i + 1);
            if (r + 1 < rows && (c % 10 == 0 || c == kColumns - 1))
                join(i, i + kColumns);
        }
    canvas->insertGraphics(lines, 0, nullptr);
    return document;
}

} // namespace BenchDocuments
