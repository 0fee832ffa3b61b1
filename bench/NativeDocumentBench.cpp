// Saving and opening native documents of 1,000 and 10,000 shaped graphics with text, half as many
// lines attached between them: the whole save (dictionary, XML, file) and the whole open (file,
// property list, canvases, graphics), in MB/s of the file. The open benchmark also times, in the
// same run and on the same file, the Foundation reader alone, and reports how many times that
// bare read the open costs.
#include "BenchDocuments.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"

#include "Foundation/AttributedString.h"
#include "Foundation/KMError.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <map>

namespace NativeDocumentBenchDetail {

struct SavedDocument {
    Ref<GraphDocument> document;
    QString path;
    qint64 bytes = 0;
};

// Each size is built and saved once (flat, uncompressed) for the open benchmarks.
const SavedDocument& savedDocument(int shapeCount)
{
    static QTemporaryDir folder;
    static std::map<int, SavedDocument> saved;
    auto it = saved.find(shapeCount);
    if (it == saved.end()) {
        SavedDocument s{BenchDocuments::makeConnectedShapesDocument(shapeCount), folder.filePath(QStringLiteral("%1.morvane").arg(shapeCount))};
        s.document->setPreferredFileType(GraphDocument::FlatFileType);
        KMError error;
        if (!s.document->writeToURL(QUrl::fromLocalFile(s.path), GraphDocument::FormatTypeName, &error))
            qFatal("could not save the benchmark document: %s", qPrintable(error.displayString()));
        s.bytes = QFileInfo(s.path).size();
        it = saved.emplace(shapeCount, s).first;
    }
    return it->second;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace NativeDocumentBenchDetail

static void BM_NativeDocumentSave(benchmark::State& state)
{
    using namespace NativeDocumentBenchDetail;
    const SavedDocument& source = savedDocument(int(state.range(0)));
    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("save.morvane")));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        KMError error;
        if (!source.document->writeToURL(url, GraphDocument::FormatTypeName, &error))
            state.SkipWithError(qPrintable(error.displayString()));
        state.SetIterationTime(seconds(timer));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source.bytes);
    state.counters["MB"] = double(source.bytes) / 1e6;
}
BENCHMARK(BM_NativeDocumentSave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

static void BM_NativeDocumentOpen(benchmark::State& state)
{
    using namespace NativeDocumentBenchDetail;
    const SavedDocument& source = savedDocument(int(state.range(0)));
    const QUrl url = QUrl::fromLocalFile(source.path);
    // The bare read: the same file's property list by the Foundation reader, best of a few.
    double bareRead = 1e300;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QVariant tree = PropertyList::readFile(source.path);
        bareRead = std::min(bareRead, seconds(timer));
        if (!tree.isValid())
            state.SkipWithError("the saved property list did not read");
    }
    double bestOpen = 1e300;
    for (auto _ : state) {
        Ref<GraphDocument> document = makeRef<GraphDocument>();
        QElapsedTimer timer;
        timer.start();
        KMError error;
        if (!document->readFromURL(url, GraphDocument::FormatTypeName, &error))
            state.SkipWithError(qPrintable(error.displayString()));
        const double opened = seconds(timer);
        state.SetIterationTime(opened); // freeing the document is not part of opening
        bestOpen = std::min(bestOpen, opened);
        if (document->models().first()->graphicCount() != source.document->models().first()->graphicCount())
            state.SkipWithError("the document did not open whole");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source.bytes);
    state.counters["MB"] = double(source.bytes) / 1e6;
    state.counters["bare_read_s"] = bareRead;
    state.counters["open_best_s"] = bestOpen;
    state.counters["x_of_bare_read"] = bestOpen / bareRead;
}
BENCHMARK(BM_NativeDocumentOpen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
