#pragma once
// The layout benchmarks' graph: 1,000 shapes joined as a random tree (fixed seed) plus 300 lines
// between random pairs, placed in rows on a 4000-point canvas.
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"

#include <QList>

#include <random>

namespace ThousandNodeGraph {

constexpr int kShapes = 1000;
constexpr int kExtraLines = 300;

// Fills canvas; answers every graphic of it, front first.
inline QList<Graphic*> insertInto(KMModel* canvas)
{
    canvas->setCanvasSize(QSizeF(4000, 4000));
    std::mt19937 random(1000);
    QList<Graphic*> shapes;
    for (int i = 0; i < kShapes; ++i) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(QRectF((i % 40) * 90, (i / 40) * 60, 72, 36));
        canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
        shapes.append(shape.get());
    }
    const auto connect = [canvas](Graphic* tail, Graphic* head) {
        Ref<LineGraphic> line = Graphic::create<LineGraphic>();
        line->addPoint(tail->bounds().center());
        line->addPoint(head->bounds().center());
        canvas->addGraphicToFirstVisibleUnlockedLayer(line);
        line->setTail(tail->newConnectionAtPoint(tail->bounds().center(), 0));
        line->setHead(head->newConnectionAtPoint(head->bounds().center(), 0));
    };
    for (int i = 1; i < kShapes; ++i)
        connect(shapes[std::uniform_int_distribution<int>(0, i - 1)(random)], shapes[i]);
    for (int e = 0; e < kExtraLines; ++e)
        connect(shapes[std::uniform_int_distribution<int>(0, kShapes - 1)(random)],
                shapes[std::uniform_int_distribution<int>(0, kShapes - 1)(random)]);
    QList<Graphic*> all;
    for (const Ref<Graphic>& g : canvas->graphics())
        all.append(g.get());
    return all;
}

} // namespace ThousandNodeGraph
