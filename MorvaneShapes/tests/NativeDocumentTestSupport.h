#pragma once
// A document with a little of everything a file holds, for the tests that save and open whole
// documents: canvases with layers, shapes of several kinds with text, lines attached at both ends
// (one with a label), a group, a master canvas in use, a stored and a linked image that graphics
// show, and the document's own settings.
#include "LineTestSupport.h"
#include "NativeFileTestSupport.h"

#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "lines/KMLabelConnection.h"
#include "shapes/Shape.h"
#include "text/TextArea.h"

#include "Foundation/UndoManager.h"

namespace NativeDocumentTest {

inline Ref<ShapedGraphic> shapeAt(KMModel* canvas, const QRectF& bounds, const QString& text = {}, const QString& shapeName = {})
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    if (!shapeName.isEmpty())
        shape->setShape(Shape::shapeWithShapeName(shapeName));
    shape->reallySetBounds(bounds);
    // Typed text: the plain string takes the default attributes and the area's alignment.
    if (!text.isEmpty())
        shape->textArea()->setContents(text);
    canvas->addGraphicToLayerIndex(shape, 0);
    return shape;
}

// How many canvases the sample has, and whether a master canvas is shown on them.
enum class SampleCanvases { One, OneWithMaster, Two };

inline const char* sampleCanvasesName(SampleCanvases canvases)
{
    switch (canvases) {
    case SampleCanvases::One: return "one canvas";
    case SampleCanvases::OneWithMaster: return "one canvas with a master";
    case SampleCanvases::Two: return "two canvases with a master";
    }
    return "";
}

// With a master, it is shown on the first canvas above its two layers and on the second canvas.
inline Ref<GraphDocument> sampleDocument(SampleCanvases canvases = SampleCanvases::Two)
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    document->setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC); });
    document->undoManager()->disableUndoRegistration();
    KMModel* first = document->models().first().get();
    first->addLayerAtIndex(1);
    const Ref<ShapedGraphic> a = shapeAt(first, QRectF(10, 10, 60, 30), QStringLiteral("Start"));
    const Ref<ShapedGraphic> b = shapeAt(first, QRectF(200, 120, 60, 60), QStringLiteral("End\nof the line"), QStringLiteral("Circle"));
    Ref<LineGraphic> routed = LineTest::line({{40, 25}, {230, 150}}, LineStyleElement::OrthogonalLine);
    first->addGraphicToLayerIndex(routed, 1);
    LineTest::attachTail(routed.get(), a.get());
    LineTest::attachHead(routed.get(), b.get());
    const Ref<ShapedGraphic> label = shapeAt(first, QRectF(0, 0, 30, 12), QStringLiteral("yes"));
    const Ref<KMLabelConnection> connection = routed->newLabelConnectionAtPosition(0.3f);
    label->setLabelConnection(connection);
    connection->setOffset(6);
    Ref<LineGraphic> bent = LineTest::line({a->bounds().center(), {150, 80}, b->bounds().center()});
    first->addGraphicToLayerIndex(bent, 0);
    LineTest::attachTail(bent.get(), a.get());
    LineTest::attachHead(bent.get(), b.get());
    const Ref<ShapedGraphic> c = shapeAt(first, QRectF(300, 10, 20, 20));
    const Ref<ShapedGraphic> d = shapeAt(first, QRectF(330, 10, 20, 20), QStringLiteral("grouped"), QStringLiteral("Diamond"));
    Group::groupGraphics({c.get(), d.get()});
    shapeAt(first, QRectF(10, 200, 40, 40), QStringLiteral("stored"))->setImageReference(NativeFileTest::storedImage(document.get()));
    shapeAt(first, QRectF(60, 200, 40, 40))->setImageReference(NativeFileTest::linkedImage(document.get()));
    document->setUserData({{"kMDItemKeywords", QVariantList{"plan"}}});
    document->setCreator(QStringLiteral("Ada"));
    document->setCreationDate(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    document->setSmartGuidesEnabled(false);
    if (canvases == SampleCanvases::One)
        return document;
    const Ref<KMModel> master = document->addMasterModel();
    shapeAt(master.get(), QRectF(0, 0, 500, 20), QStringLiteral("Header"));
    first->addMasterModel(master.get(), 2);
    if (canvases == SampleCanvases::OneWithMaster)
        return document;
    const Ref<KMModel> second = document->addModel();
    shapeAt(second.get(), QRectF(50, 50, 100, 100), QStringLiteral("Second"));
    second->addMasterModel(master.get());
    return document;
}

} // namespace NativeDocumentTest
