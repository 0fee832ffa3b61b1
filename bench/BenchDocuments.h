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

// A document of shapeCount shapes in rows, each even one joined to its right neighbour by a line.
inline Ref<GraphDocument> makeConnectedShapesDocument(int shapeCount)
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    const QStringList names = {"Rectangle", "Circle", "Diamond", "Hexagon"};
    QList<Ref<Graphic>> graphics;
    QList<ShapedGraphic*> shapes;
    for (int i = 0; i < shapeCount; ++i) {
        Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
        g->setShape(Shape::shapeWithShapeName(names[i % names.size()]));
        g->setBounds(QRectF((i % kColumns) * kCell, (i / kColumns) * kCell, kCell * 0.6, kCell * 0.5));
        g->setTextContents(AttributedString(QStringLiteral("Node %1").arg(i)));
        shapes.append(g.get());
        graphics.append(g);
    }
    canvas->insertGraphics(graphics, 0, nullptr);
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

} // namespace BenchDocuments
