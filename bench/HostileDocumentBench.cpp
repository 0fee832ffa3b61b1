// What hostile documents cost to open or draw: many layers or canvases named alike, packages
// holding pipes or huge unused members, trees of more values than can be saved, decompression
// bombs, and a shadow of enormous bounds. Each reports its time and, in "peak_MB", the process's
// peak resident memory when it ends: run one at a time (--benchmark_filter) for a figure of its own.
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/OffscreenDrawingView.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/Shape.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include "Foundation/KMError.h"
#include "Foundation/PropertyList.h"
#include "KytoFoundation/KFDataCompression.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace HostileDocumentBench {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The dictionary of a saved one-canvas document with one shape.
QVariantMap savedDictionary()
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
    g->setShape(Shape::shapeWithShapeName(QStringLiteral("Rectangle")));
    g->setBounds(QRectF(10, 10, 50, 40));
    document->models().first()->insertGraphics({g}, 0, nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("one.morvane"));
    document->setPreferredFileType(GraphDocument::FlatFileType);
    KMError error;
    if (!document->writeToURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, &error))
        qFatal("could not save: %s", qPrintable(error.displayString()));
    QVariantMap saved = PropertyList::readFile(path).toMap();
    // A one-canvas document is written flat; the cases below multiply its canvas in "Sheets".
    if (!saved.contains(QStringLiteral("Sheets")))
        saved.insert(QStringLiteral("Sheets"), QVariantList{saved});
    return saved;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write %s", qPrintable(path));
}

// Opens path once per iteration; the error, when any, is reported as the benchmark's label.
void openRepeatedly(benchmark::State& state, const QString& path)
{
    QString outcome;
    for (auto _ : state) {
        Ref<GraphDocument> document = makeRef<GraphDocument>();
        KMError error;
        outcome = document->readFromURL(QUrl::fromLocalFile(path), GraphDocument::FormatTypeName, &error)
                      ? QStringLiteral("opened")
                      : QStringLiteral("refused: ") + error.localizedFailureReason().left(60);
    }
    state.SetLabel(outcome.toStdString());
    state.counters["peak_MB"] = peakMegabytes();
}

} // namespace HostileDocumentBench

using namespace HostileDocumentBench;

// One canvas of N layers, every one named "Layer".
static void BM_OpenLayersNamedAlike(benchmark::State& state)
{
    QVariantMap d = savedDictionary();
    QVariantList sheets = d.value(QStringLiteral("Sheets")).toList();
    QVariantMap sheet = sheets.first().toMap();
    QVariantMap layer = sheet.value(QStringLiteral("Layers")).toList().first().toMap();
    layer.insert(QStringLiteral("Name"), QStringLiteral("Layer"));
    sheet.insert(QStringLiteral("Layers"), QVariantList(state.range(0), layer));
    sheets[0] = sheet;
    d.insert(QStringLiteral("Sheets"), sheets);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("layers.morvane"));
    writeFile(path, PropertyList::writeXML(d));
    openRepeatedly(state, path);
}
BENCHMARK(BM_OpenLayersNamedAlike)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

// N canvases (argument 2: or N master canvases) all titled alike.
static void BM_OpenCanvasesTitledAlike(benchmark::State& state)
{
    QVariantMap d = savedDictionary();
    QVariantMap sheet = d.value(QStringLiteral("Sheets")).toList().first().toMap();
    sheet.insert(QStringLiteral("SheetTitle"), QStringLiteral("Canvas"));
    const QString key = state.range(1) ? QStringLiteral("MasterSheets") : QStringLiteral("Sheets");
    d.insert(key, QVariantList(state.range(0), sheet));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("canvases.morvane"));
    writeFile(path, PropertyList::writeXML(d));
    openRepeatedly(state, path);
}
BENCHMARK(BM_OpenCanvasesTitledAlike)->Args({2000, 0})->Args({2000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

// A package with its dictionary and a pipe among its members (state.range(0) 1), or eight unused
// sparse members of 500 MB each (0).
static void BM_OpenPackageWithOddMembers(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("odd.morvane"));
    QDir().mkpath(package);
    writeFile(package + QStringLiteral("/data.plist"), PropertyList::writeXML(savedDictionary()));
    if (state.range(0)) {
        mkfifo(QFile::encodeName(package + QStringLiteral("/pipe")).constData(), 0600);
    } else {
        for (int i = 0; i < 8; ++i) {
            QFile member(package + QStringLiteral("/unused%1.bin").arg(i));
            if (!member.open(QIODevice::WriteOnly) || !member.resize(qint64(500) * 1000 * 1000))
                qFatal("could not make a sparse member");
        }
    }
    openRepeatedly(state, package);
}
BENCHMARK(BM_OpenPackageWithOddMembers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A gzip document whose canvas carries 17 million values in its user data: more than can be saved.
static void BM_OpenMoreValuesThanCanBeSaved(benchmark::State& state)
{
    const QVariantMap d = savedDictionary();
    QByteArray xml = PropertyList::writeXML(d);
    const qsizetype end = xml.lastIndexOf("</dict>");
    QByteArray values;
    values.reserve(qsizetype(17) * 1000 * 1000 * 7 + 64);
    values += "<key>UserInfo</key><dict><key>v</key><array>";
    for (int i = 0; i < 17 * 1000 * 1000; ++i)
        values += "<true/>";
    values += "</array></dict>";
    xml.insert(end, values);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("values.morvane"));
    writeFile(path, KFDataCompression::compressedData(xml, KFDataCompression::Method::Gzip));
    openRepeatedly(state, path);
}
BENCHMARK(BM_OpenMoreValuesThanCanBeSaved)->Unit(benchmark::kMillisecond)->Iterations(1);

// Decompressing 1.125 GiB of zeros (eighteen 64 MiB members) against the 1 GiB limit: gzip (0)
// or bzip2 (1).
static void BM_DecompressionBomb(benchmark::State& state)
{
    const QByteArray zeros(64 * 1024 * 1024, '\0');
    const QByteArray member = KFDataCompression::compressedData(
        zeros, state.range(0) ? KFDataCompression::Method::Bzip2 : KFDataCompression::Method::Gzip);
    QByteArray bomb;
    for (int i = 0; i < 18; ++i)
        bomb += member;
    std::string outcome;
    for (auto _ : state) {
        KMError error;
        outcome = KFDataCompression::decompressedData(bomb, &error) ? "inflated" : "refused";
    }
    state.SetLabel(outcome);
    state.counters["input_KB"] = double(bomb.size()) / 1024;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_DecompressionBomb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// One shadowed shape of bounds near the float limit drawn into an 800 × 600 view.
static void BM_ShadowOfHugeBounds(benchmark::State& state)
{
    Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
    g->setShape(Shape::shapeWithShapeName(QStringLiteral("Rectangle")));
    g->reallySetBounds(QRectF(-1.7e38, -1.7e38, 3.4e38, 3.4e38));
    g->style()->shadowStyle()->setDraws(true);
    g->prepareToDraw();
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        OffscreenDrawingView view(&painter, 1.0);
        g->drawShadowInView(&view);
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ShadowOfHugeBounds)->Unit(benchmark::kMillisecond)->Iterations(1);
