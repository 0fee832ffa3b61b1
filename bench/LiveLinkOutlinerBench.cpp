// A live-link edit request of 1,000 shapes beside pasting the same graphic data (read and
// inserted), and the outliner export of 5,000 topics beside a bare libxml2 text-writer pass that
// writes the same elements and texts.
#include "export/KMKytoOutlinerExportFilter.h"
#include "export/LinkBackHelper.h"
#include "tools/PasteboardHelper.h"

#include "Foundation/UndoManager.h"
#include "KytoFoundation/RefList.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "layout/KMOutlineNode.h"
#include "text/TextArea.h"

#include <benchmark/benchmark.h>
#include <libxml/xmlwriter.h>

namespace LiveLinkOutlinerBenchDetail {

constexpr int kRequestShapes = 1000;
constexpr int kTopics = 5000;
constexpr int kChildrenPerTopic = 4; // topics form a tree of this fan-out

// The graphic data of shapes with text, as a copy puts it on the clipboard.
QVariantMap shapesData(int count)
{
    const Ref<GraphDocument> source = makeRef<GraphDocument>();
    KMModel* canvas = source->models().first().get();
    source->undoManager()->disableUndoRegistration();
    QList<Graphic*> graphics;
    for (int i = 0; i < count; ++i) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(QRectF((i % 40) * 70, (i / 40) * 50, 60, 40));
        shape->textArea()->setContents(QStringLiteral("Shape %1").arg(i));
        canvas->addGraphicToLayerIndex(shape, 0);
        graphics.append(shape.get());
    }
    return PasteboardHelper::propertyListDictionaryForGraphics(graphics, canvas, std::nullopt, 1.0f, nullptr);
}

// Topics with a text each, every graphic on one canvas, laid out as a tree.
struct Topics {
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    QList<Ref<KMOutlineNode>> roots;

    Topics()
    {
        KMModel* canvas = document->models().first().get();
        document->undoManager()->disableUndoRegistration();
        QList<Ref<KMOutlineNode>> nodes;
        for (int i = 0; i < kTopics; ++i) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            shape->reallySetBounds(QRectF((i % 100) * 70, (i / 100) * 50, 60, 40));
            shape->textArea()->setContents(QStringLiteral("Topic %1 & its <details>").arg(i));
            canvas->addGraphicToLayerIndex(shape, 0);
            nodes.append(makeRef<KMOutlineNode>(shape.get()));
        }
        QList<QList<Ref<KMOutlineNode>>> children(nodes.size());
        for (qsizetype i = 1; i < nodes.size(); ++i)
            children[(i - 1) / kChildrenPerTopic].append(nodes[i]);
        for (qsizetype i = 0; i < nodes.size(); ++i)
            nodes[i]->setChildren(children[i]);
        roots = {nodes.first()};
    }
};

void writeTopicBare(xmlTextWriterPtr writer, KMOutlineNode* node)
{
    xmlTextWriterStartElement(writer, BAD_CAST "item");
    xmlTextWriterWriteAttribute(writer, BAD_CAST "children-are-sections", BAD_CAST "no");
    xmlTextWriterWriteAttribute(writer, BAD_CAST "expanded", BAD_CAST "yes");
    xmlTextWriterWriteAttribute(writer, BAD_CAST "state", BAD_CAST "unchecked");
    xmlTextWriterStartElement(writer, BAD_CAST "style");
    xmlTextWriterStartElement(writer, BAD_CAST "value");
    xmlTextWriterWriteAttribute(writer, BAD_CAST "key", BAD_CAST "text-background-color");
    xmlTextWriterStartElement(writer, BAD_CAST "color");
    for (const char* component : {"space", "r", "g", "b", "a"})
        xmlTextWriterWriteAttribute(writer, BAD_CAST component, BAD_CAST "1");
    xmlTextWriterEndElement(writer);
    xmlTextWriterEndElement(writer);
    xmlTextWriterEndElement(writer);
    xmlTextWriterStartElement(writer, BAD_CAST "values");
    for (const char* name : {"text", "p", "run", "lit"})
        xmlTextWriterStartElement(writer, BAD_CAST name);
    xmlTextWriterWriteString(writer, BAD_CAST node->string().toUtf8().constData());
    for (int i = 0; i < 5; ++i)
        xmlTextWriterEndElement(writer);
    for (const Ref<KMOutlineNode>& child : node->children()) {
        xmlTextWriterStartElement(writer, BAD_CAST "children");
        writeTopicBare(writer, child.get());
        xmlTextWriterEndElement(writer);
    }
    xmlTextWriterEndElement(writer);
}

// data pasted onto the first layer of document's first canvas, as the program pastes it.
KMModel* pasted(const QVariantMap& data, GraphDocument& document)
{
    KMModel* canvas = document.models().first().get();
    document.undoManager()->disableUndoRegistration();
    PasteboardHelper helper;
    helper.unloadFromPropertyList(data, &document, canvas, false);
    KMLayer* layer = canvas->layers().first().get();
    canvas->insertGraphics(helper.graphics(), layer->graphicIndex(), layer);
    return canvas;
}

} // namespace LiveLinkOutlinerBenchDetail

using namespace LiveLinkOutlinerBenchDetail;

static void BM_LinkBackEditRequestOf1000Shapes(benchmark::State& state)
{
    const QVariantMap data = shapesData(kRequestShapes);
    for (auto _ : state) {
        const Ref<GraphDocument> document = makeRef<GraphDocument>();
        LinkBackHelper::loadLinkBackData(data, document->models().first().get());
        benchmark::DoNotOptimize(document->models().first()->graphicCount());
    }
}
BENCHMARK(BM_LinkBackEditRequestOf1000Shapes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_PasteOf1000Shapes(benchmark::State& state)
{
    const QVariantMap data = shapesData(kRequestShapes);
    for (auto _ : state) {
        const Ref<GraphDocument> document = makeRef<GraphDocument>();
        KMModel* canvas = pasted(data, *document);
        benchmark::DoNotOptimize(canvas->graphicCount());
    }
}
BENCHMARK(BM_PasteOf1000Shapes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same two, each followed by the first repaint of a window showing the whole drawing: the
// canvas view asks the canvas for the graphics in the area it draws, which measures every text
// not yet measured. A paste leaves its texts to that moment; an edit request, which centres the
// drawing, has measured those that may reach past the rest of it (here its outer rows).
static void BM_LinkBackEditRequestOf1000ShapesShown(benchmark::State& state)
{
    const QVariantMap data = shapesData(kRequestShapes);
    for (auto _ : state) {
        const Ref<GraphDocument> document = makeRef<GraphDocument>();
        KMModel* canvas = document->models().first().get();
        LinkBackHelper::loadLinkBackData(data, canvas);
        benchmark::DoNotOptimize(canvas->graphicIndexesInRect(KMModel::boundsForGraphics(rawPointers(canvas->graphics()))).size());
    }
}
BENCHMARK(BM_LinkBackEditRequestOf1000ShapesShown)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_PasteOf1000ShapesShown(benchmark::State& state)
{
    const QVariantMap data = shapesData(kRequestShapes);
    for (auto _ : state) {
        const Ref<GraphDocument> document = makeRef<GraphDocument>();
        KMModel* canvas = pasted(data, *document);
        benchmark::DoNotOptimize(canvas->graphicIndexesInRect(KMModel::boundsForGraphics(rawPointers(canvas->graphics()))).size());
    }
}
BENCHMARK(BM_PasteOf1000ShapesShown)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_OutlinerExportOf5000Topics(benchmark::State& state)
{
    Topics topics;
    KMKytoOutlinerExportFilter filter;
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.dataForNodes(topics.roots).size());
}
BENCHMARK(BM_OutlinerExportOf5000Topics)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_BareXmlTextWriterOf5000Topics(benchmark::State& state)
{
    Topics topics;
    for (auto _ : state) {
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
        xmlTextWriterStartDocument(writer, nullptr, "UTF-8", nullptr);
        xmlTextWriterStartElement(writer, BAD_CAST "outline");
        xmlTextWriterStartElement(writer, BAD_CAST "root");
        for (const Ref<KMOutlineNode>& root : topics.roots)
            writeTopicBare(writer, root.get());
        xmlTextWriterEndDocument(writer);
        xmlFreeTextWriter(writer);
        benchmark::DoNotOptimize(xmlBufferLength(buffer));
        xmlBufferFree(buffer);
    }
}
BENCHMARK(BM_BareXmlTextWriterOf5000Topics)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
