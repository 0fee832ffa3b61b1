#pragma once
// A document with a little of everything a file holds, for the tests that save and open whole
// documents: canvases with layers, shapes with text, an attached line with a label, a group, a
// master canvas in use, and a stored and a linked image that graphics show.
#include "LineTestSupport.h"
#include "NativeFileTestSupport.h"

#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "lines/KMLabelConnection.h"
#include "shapes/TextArea.h"

namespace NativeDocumentTest {

inline Ref<ShapedGraphic> shapeAt(KMModel* canvas, const QRectF& bounds, const QString& text = {})
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->reallySetBounds(bounds);
    // Typed text: the plain string takes the default attributes and the area's alignment.
    if (!text.isEmpty())
        shape->textArea()->setContents(text);
    canvas->addGraphicToLayerIndex(shape, 0);
    return shape;
}

// twoCanvases adds a second canvas that shows a master canvas.
inline Ref<GraphDocument> sampleDocument(bool twoCanvases = true)
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    document->setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC); });
    KMModel* first = document->models().first().get();
    first->addLayerAtIndex(1);
    const Ref<ShapedGraphic> a = shapeAt(first, QRectF(10, 10, 60, 30), QStringLiteral("Start"));
    const Ref<ShapedGraphic> b = shapeAt(first, QRectF(200, 120, 60, 30), QStringLiteral("End\nof the line"));
    Ref<LineGraphic> line = LineTest::line({{40, 25}, {230, 135}}, LineStyleElement::OrthogonalLine);
    first->addGraphicToLayerIndex(line, 1);
    LineTest::attachTail(line.get(), a.get());
    LineTest::attachHead(line.get(), b.get());
    const Ref<ShapedGraphic> label = shapeAt(first, QRectF(0, 0, 30, 12), QStringLiteral("yes"));
    const Ref<KMLabelConnection> connection = line->newLabelConnectionAtPosition(0.3f);
    label->setLabelConnection(connection);
    connection->setOffset(6);
    const Ref<ShapedGraphic> c = shapeAt(first, QRectF(300, 10, 20, 20));
    const Ref<ShapedGraphic> d = shapeAt(first, QRectF(330, 10, 20, 20), QStringLiteral("grouped"));
    Group::groupGraphics({c.get(), d.get()});
    shapeAt(first, QRectF(10, 200, 40, 40))->setImageReference(NativeFileTest::storedImage(document.get()));
    shapeAt(first, QRectF(60, 200, 40, 40))->setImageReference(NativeFileTest::linkedImage(document.get()));
    if (!twoCanvases)
        return document;
    const Ref<KMModel> master = document->addMasterModel();
    shapeAt(master.get(), QRectF(0, 0, 500, 20), QStringLiteral("Header"));
    const Ref<KMModel> second = document->addModel();
    shapeAt(second.get(), QRectF(50, 50, 100, 100), QStringLiteral("Second"));
    second->addMasterModel(master.get());
    return document;
}

} // namespace NativeDocumentTest
