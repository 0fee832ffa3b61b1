// SVG export of the 10,000-shape connected diagram, as Save To ▸ SVG writes it, beside a bare
// libxml2 xmlTextWriter pass that writes the very same elements, attributes and texts (taken from
// one export made beforehand, untimed) into memory: the floor any writer of this output stands on.
#include "BenchDocuments.h"

#include "export/KMSVGExportWrapper.h"

#include "Foundation/FileWrapper.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <optional>
#include <vector>

namespace SVGExportBenchDetail {

constexpr int kShapes = 10000;

// Exports the first canvas over its full size, measured from the origin. The models must be
// written before the file wrapper is asked for. The result is empty when there is no wrapper or it
// is not a regular file.
QByteArray exportSVG(GraphDocument* document)
{
    KMModel* canvas = document->models().first().get();
    KMSVGExportWrapper wrapper;
    wrapper.addModel(canvas, std::optional<QRectF>(QRectF(QPointF(), canvas->canvasSize())));
    wrapper.writeEntireModels();
    const std::shared_ptr<FileWrapper> file = wrapper.fileWrapper();
    return file && file->isRegularFile() ? file->regularFileContents() : QByteArray();
}

// One event of the document: an element's start with its attributes, its end, a text or a comment.
struct RecordedXMLEvent {
    // The kind decides what name holds: the qualified element name for Start, the content for Text
    // and Comment, and nothing for End, since the writer itself tracks which element is open.
    enum Kind { Start, End, Text, Comment } kind;
    QByteArray name;
    std::vector<std::pair<QByteArray, QByteArray>> attributes;
};

// Flattens a node, its following siblings and all their descendants into document order. Siblings
// are walked by the loop and children by recursion, so the call depth follows the nesting of the
// elements. For example, <g><path/></g> becomes Start g, Start path, End, End. Every Start must
// get its End, or the replay would nest later elements wrongly.
void collect(xmlNode* node, std::vector<RecordedXMLEvent>& events)
{
    for (; node; node = node->next) {
        switch (node->type) {
        case XML_ELEMENT_NODE: {
            RecordedXMLEvent start{RecordedXMLEvent::Start, {}, {}};
            // libxml2 keeps prefix and local name apart; they are joined again so that the writer
            // puts out the name as it stood in the export.
            start.name = node->ns && node->ns->prefix
                ? QByteArray(reinterpret_cast<const char*>(node->ns->prefix)) + ':' + reinterpret_cast<const char*>(node->name)
                : QByteArray(reinterpret_cast<const char*>(node->name));
            // Namespace declarations are not among the node's properties, so they are gathered
            // separately and replayed as plain attributes. One without a prefix is the default
            // namespace, written as xmlns.
            for (xmlNs* ns = node->nsDef; ns; ns = ns->next)
                start.attributes.emplace_back(ns->prefix ? QByteArray("xmlns:") + reinterpret_cast<const char*>(ns->prefix)
                                                         : QByteArray("xmlns"),
                                              QByteArray(reinterpret_cast<const char*>(ns->href)));
            for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
                // The returned string belongs to the caller. The QByteArray below copies it, which
                // is why it can be freed straight after.
                xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
                QByteArray name(reinterpret_cast<const char*>(attribute->name));
                if (attribute->ns && attribute->ns->prefix)
                    name.prepend(QByteArray(reinterpret_cast<const char*>(attribute->ns->prefix)) + ':');
                start.attributes.emplace_back(name, QByteArray(reinterpret_cast<const char*>(value)));
                xmlFree(value);
            }
            events.push_back(std::move(start));
            collect(node->children, events);
            events.push_back(RecordedXMLEvent{RecordedXMLEvent::End, {}, {}});
            break;
        }
        case XML_TEXT_NODE:
            events.push_back(RecordedXMLEvent{RecordedXMLEvent::Text, QByteArray(reinterpret_cast<const char*>(node->content)), {}});
            break;
        case XML_COMMENT_NODE:
            events.push_back(RecordedXMLEvent{RecordedXMLEvent::Comment, QByteArray(reinterpret_cast<const char*>(node->content)), {}});
            break;
        // Other node types add no event, so the replay knows just elements, texts and comments.
        default:
            break;
        }
    }
}

// The pointer is into the array's own buffer and holds only while that array lives unchanged. A
// temporary, as in x("svg"), lasts until the end of the full call it is passed to. An empty array
// gives an empty string, not a null pointer.
const xmlChar* x(const QByteArray& bytes)
{
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

} // namespace SVGExportBenchDetail

static void BM_SVGExportLargeDiagram(benchmark::State& state)
{
    using namespace SVGExportBenchDetail;
    Ref<GraphDocument> document = BenchDocuments::makeConnectedShapesDocument(kShapes);
    // Declared outside the loop so that the last export is still there for the byte counter and
    // the optional file.
    QByteArray svg;
    for (auto _ : state) {
        svg = exportSVG(document.get());
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["bytes"] = double(svg.size());
    // Names a folder that receives the last export as diagram.svg, outside the timing. When the
    // variable is unset or empty, nothing is written.
    const QString output = qEnvironmentVariable("MORVANE_EXPORT_BENCH_OUTPUT");
    if (!output.isEmpty()) {
        QFile file(output + QStringLiteral("/diagram.svg"));
        if (file.open(QIODevice::WriteOnly))
            file.write(svg);
    }
}
BENCHMARK(BM_SVGExportLargeDiagram)->Unit(benchmark::kMillisecond);

static void BM_SVGBareTextWriterPass(benchmark::State& state)
{
    using namespace SVGExportBenchDetail;
    Ref<GraphDocument> document = BenchDocuments::makeConnectedShapesDocument(kShapes);
    const QByteArray svg = exportSVG(document.get());
    // XML_PARSE_NONET keeps the parser from fetching anything over the network. Blank texts are
    // kept, as no option asks to drop them, so they are replayed too. An empty export fails to
    // parse and skips the benchmark.
    xmlDoc* parsed = xmlReadMemory(svg.constData(), int(svg.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!parsed) {
        state.SkipWithError("the export did not parse");
        return;
    }
    std::vector<RecordedXMLEvent> events;
    collect(xmlDocGetRootElement(parsed), events);
    // The events hold copies of every string, so the tree can go before the loop starts.
    xmlFreeDoc(parsed);
    size_t bytes = 0;
    for (auto _ : state) {
        // A new buffer for each pass, so that its allocation and growth count as part of the
        // floor.
        xmlBuffer* buffer = xmlBufferCreate();
        xmlTextWriter* writer = xmlNewTextWriterMemory(buffer, 0);
        xmlTextWriterStartDocument(writer, "1.0", nullptr, nullptr);
        // Written by hand because collect() starts at the root element and so records no document
        // type.
        xmlTextWriterWriteDTD(writer, x("svg"), x("-//W3C//DTD SVG 1.1//EN"),
                              x("http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd"), nullptr);
        for (const RecordedXMLEvent& event : events) {
            switch (event.kind) {
            case RecordedXMLEvent::Start:
                xmlTextWriterStartElement(writer, x(event.name));
                for (const auto& [name, value] : event.attributes)
                    xmlTextWriterWriteAttribute(writer, x(name), x(value));
                break;
            case RecordedXMLEvent::End:
                // The full form writes a separate closing tag even for an element without content,
                // <path></path>, where the plain form would shorten it to <path/>.
                xmlTextWriterFullEndElement(writer);
                break;
            case RecordedXMLEvent::Text:
                xmlTextWriterWriteString(writer, x(event.name));
                break;
            case RecordedXMLEvent::Comment:
                xmlTextWriterWriteComment(writer, x(event.name));
                break;
            }
        }
        xmlTextWriterEndDocument(writer);
        // Freed before the buffer is measured, so that whatever the writer still holds has been
        // flushed into it. The writer does not own the buffer, which is freed separately below.
        xmlFreeTextWriter(writer);
        bytes = size_t(xmlBufferLength(buffer));
        benchmark::DoNotOptimize(xmlBufferContent(buffer));
        xmlBufferFree(buffer);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["events"] = double(events.size());
}
BENCHMARK(BM_SVGBareTextWriterPass)->Unit(benchmark::kMillisecond);
