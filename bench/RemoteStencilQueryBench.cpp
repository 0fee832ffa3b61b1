// A search answer of the stencil-sharing site with 10,000 entries, arriving in 1 KiB chunks: read
// by the query (items made as they complete) beside a bare libxml2 push parse of the same chunks,
// which is the floor the query's own work adds to.
#include "stencils/MorvanetopiaQuery.h"
#include "stencils/MorvanetopiaSite.h"

#include "Foundation/UserDefaults.h"

#include <libxml/parser.h>

#include <benchmark/benchmark.h>

namespace RemoteStencilQueryBenchDetail {

// Sets both the size of the generated answer and the item count the query must return.
constexpr int kItems = 10000;
constexpr int kChunkBytes = 1024;

// Built on the first call and then kept. Both benchmarks call it ahead of their loops, so they
// parse identical bytes and neither times the building.
const QList<QByteArray>& chunks()
{
    static const QList<QByteArray> split = [] {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<stencils type=\"array\">\n";
        for (int i = 0; i < kItems; ++i) {
            const QByteArray n = QByteArray::number(i);
            // The description's markup is escaped, so the parser has entity references to decode
            // and sees text there, not nested elements.
            xml += "  <stencil>\n    <id>" + n + "</id>\n    <name>Stencil " + n + "</name>\n"
                   "    <description>&lt;p&gt;Shapes for diagrams, set " + n + ".&lt;/p&gt;</description>\n"
                   "    <download-link>/files/" + n + "/Stencil%20" + n + ".mvstencil</download-link>\n"
                   "    <filetype>png</filetype>\n"
                   "    <created-at type=\"timestamp\">2024-02-03 04:05:06</created-at>\n"
                   "    <updated-at type=\"timestamp\">2024-05-06 07:08:09</updated-at>\n  </stencil>\n";
        }
        xml += "</stencils>\n";
        QList<QByteArray> chunked;
        // Cuts fall at fixed byte offsets, so a tag or an entity reference may straddle two chunks
        // and the parser must carry its state across. The last chunk may be shorter.
        for (qsizetype at = 0; at < xml.size(); at += kChunkBytes)
            chunked.append(xml.mid(at, kChunkBytes));
        return chunked;
    }();
    return split;
}

void BM_RemoteQueryAnswer(benchmark::State& state)
{
    // Set before any query exists. The host lies under the reserved "invalid" domain, which never
    // resolves, and the setting stays in the shared defaults after the benchmark.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("https://stencils.invalid"), MorvanetopiaSite::SiteRootKey);
    const QList<QByteArray>& chunked = chunks();
    for (auto _ : state) {
        // Each round uses a new query, so its creation, parser set-up and teardown are all part of
        // the time.
        auto query = makeRef<MorvanetopiaQuery>(QStringLiteral("flow"));
        query->createParser();
        for (const QByteArray& chunk : chunked)
            query->progressiveLoad(chunk, false);
        // The empty chunk with the flag set marks the end of the answer; the items are counted
        // only after it.
        query->progressiveLoad(QByteArray(), true);
        if (query->responseItems().size() != kItems)
            state.SkipWithError("the answer's items were not all read");
        query->destroyParser();
    }
}
BENCHMARK(BM_RemoteQueryAnswer)->Unit(benchmark::kMillisecond);

void BM_RemoteQueryBarePushParse(benchmark::State& state)
{
    const QList<QByteArray>& chunked = chunks();
    for (auto _ : state) {
        // With no SAX handler given, libxml2 uses its default one and builds a document tree, so
        // this time includes allocating and freeing that tree.
        xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
        // The options have to be in place before the first chunk is parsed.
        xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        for (const QByteArray& chunk : chunked)
            xmlParseChunk(parser, chunk.constData(), int(chunk.size()), 0);
        xmlParseChunk(parser, nullptr, 0, 0);
        benchmark::DoNotOptimize(parser->myDoc);
        // Freeing the context does not free the tree, and the tree is reached through the context,
        // so it must go first.
        xmlFreeDoc(parser->myDoc);
        xmlFreeParserCtxt(parser);
    }
}
BENCHMARK(BM_RemoteQueryBarePushParse)->Unit(benchmark::kMillisecond);

} // namespace RemoteStencilQueryBenchDetail
