// Saving the 10,000-shape diagram as a Visio XML drawing, beside a bare pass of libxml2's text
// writer that writes the very elements, attributes and texts of that drawing from a list made
// beforehand: the writer's cost over writing XML at all. Both run alternately in one run; wall
// and CPU times are reported for each, and their ratio.
#include "BenchDocuments.h"

#include "export/KMVisioXMLExportFilter.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <ctime>
#include <string>
#include <vector>

namespace VisioXMLExportBenchDetail {

constexpr int kRows = 100; // 10,000 shapes

// One event of the drawing, as the reader gave it.
struct XMLEvent {
    enum Kind { Start, End, Text } kind;
    std::string name; // element name, or the text
    std::vector<std::pair<std::string, std::string>> attributes;
    bool empty = false;
};

std::vector<XMLEvent> eventsOf(const QByteArray& xml)
{
    std::vector<XMLEvent> events;
    xmlTextReaderPtr reader = xmlReaderForMemory(xml.constData(), int(xml.size()), nullptr, "utf-8", 0);
    while (reader && xmlTextReaderRead(reader) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        if (type == XML_READER_TYPE_ELEMENT) {
            XMLEvent event{XMLEvent::Start, reinterpret_cast<const char*>(xmlTextReaderConstName(reader)), {}, false};
            event.empty = xmlTextReaderIsEmptyElement(reader);
            while (xmlTextReaderMoveToNextAttribute(reader) == 1)
                event.attributes.emplace_back(reinterpret_cast<const char*>(xmlTextReaderConstName(reader)),
                                              reinterpret_cast<const char*>(xmlTextReaderConstValue(reader)));
            const bool empty = event.empty;
            events.push_back(std::move(event));
            if (empty)
                events.push_back(XMLEvent{XMLEvent::End, {}, {}, false});
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            events.push_back(XMLEvent{XMLEvent::End, {}, {}, false});
        } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE
                   || type == XML_READER_TYPE_WHITESPACE) {
            events.push_back(XMLEvent{XMLEvent::Text, reinterpret_cast<const char*>(xmlTextReaderConstValue(reader)), {}, false});
        }
    }
    xmlFreeTextReader(reader);
    return events;
}

// Writes the events as a document in memory; answers its size.
size_t writeBare(const std::vector<XMLEvent>& events)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterStartDocument(writer, "1.0", "utf-8", nullptr);
    for (const XMLEvent& event : events) {
        switch (event.kind) {
        case XMLEvent::Start:
            xmlTextWriterStartElement(writer, BAD_CAST event.name.c_str());
            for (const auto& [name, value] : event.attributes)
                xmlTextWriterWriteAttribute(writer, BAD_CAST name.c_str(), BAD_CAST value.c_str());
            break;
        case XMLEvent::End:
            xmlTextWriterEndElement(writer);
            break;
        case XMLEvent::Text:
            xmlTextWriterWriteString(writer, BAD_CAST event.name.c_str());
            break;
        }
    }
    xmlTextWriterEndDocument(writer);
    xmlFreeTextWriter(writer);
    const size_t size = size_t(xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return size;
}

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace VisioXMLExportBenchDetail

static void BM_ExportLargeDiagramVisioXML(benchmark::State& state)
{
    using namespace VisioXMLExportBenchDetail;
    Ref<GraphDocument> document = BenchDocuments::makeLargeDiagram(kRows);
    // The first export lays out what drawing would (routes, magnets); both passes then find it done.
    const QByteArray first = KMVisioXMLExportFilter::visioXMLExportFilter()->dataForMorvaneDocument(*document);
    const std::vector<XMLEvent> events = eventsOf(first);
    double exportWall = 0, exportCPU = 0, bareWall = 0, bareCPU = 0;
    qint64 rounds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        double cpu = cpuSeconds();
        timer.start();
        const QByteArray data = KMVisioXMLExportFilter::visioXMLExportFilter()->dataForMorvaneDocument(*document);
        benchmark::DoNotOptimize(data.size());
        exportWall += double(timer.nsecsElapsed()) / 1e9;
        exportCPU += cpuSeconds() - cpu;

        cpu = cpuSeconds();
        timer.restart();
        benchmark::DoNotOptimize(writeBare(events));
        bareWall += double(timer.nsecsElapsed()) / 1e9;
        bareCPU += cpuSeconds() - cpu;
        ++rounds;
    }
    state.counters["export_ms"] = 1000 * exportWall / double(rounds);
    state.counters["export_cpu_ms"] = 1000 * exportCPU / double(rounds);
    state.counters["bare_ms"] = 1000 * bareWall / double(rounds);
    state.counters["bare_cpu_ms"] = 1000 * bareCPU / double(rounds);
    state.counters["ratio_cpu"] = exportCPU / bareCPU;
    state.counters["megabytes"] = double(first.size()) / (1 << 20);
    state.counters["elements"] = double(events.size());
}
BENCHMARK(BM_ExportLargeDiagramVisioXML)->Iterations(5)->Unit(benchmark::kMillisecond);
