// Exporting a large diagram, as users wait for it: the 10,000-shape connected document as PDF and
// as a PNG at 96 dpi and at 240 dpi (past 16,384 pixels a side, drawn and written strip by strip),
// beside rsvg-convert drawing the same drawing from SVG at the same resolution. Each runs once;
// peak memory is the process's (or the child's) largest resident size.
#include "BenchDocuments.h"

#include "drawing/KMGraphic2Image.h"

#include "AppKit/Pasteboard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include <sys/resource.h>

namespace ExportBenchDetail {

constexpr int kShapes = 10000;
constexpr double kPointsPerInch = 72;

double peakMegabytes(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

std::unique_ptr<KMGraphic2Image> rendererOf(GraphDocument* document)
{
    KMModel* canvas = document->models().first().get();
    auto renderer = std::make_unique<KMGraphic2Image>(canvas->allGraphics(), canvas);
    renderer->setAllowCaching(false);
    return renderer;
}

// MORVANE_EXPORT_BENCH_OUTPUT names a folder to keep what was exported, to look at it and to
// check it with other tools; writing it is not timed.
void writeOutputForInspection(const QString& name, const QByteArray& data)
{
    const QString folder = qEnvironmentVariable("MORVANE_EXPORT_BENCH_OUTPUT");
    if (folder.isEmpty())
        return;
    QFile file(folder + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

} // namespace ExportBenchDetail

static void BM_ExportLargeDiagramPDF(benchmark::State& state)
{
    using namespace ExportBenchDetail;
    Ref<GraphDocument> document = BenchDocuments::makeConnectedShapesDocument(kShapes);
    QByteArray pdf;
    for (auto _ : state) {
        const std::unique_ptr<KMGraphic2Image> renderer = rendererOf(document.get());
        pdf = renderer->representationOfType(Pasteboard::PDFType);
        benchmark::DoNotOptimize(pdf.data());
    }
    writeOutputForInspection(QStringLiteral("diagram.pdf"), pdf);
    state.counters["bytes"] = double(pdf.size());
    state.counters["peak_MB"] = peakMegabytes(RUSAGE_SELF);
}
BENCHMARK(BM_ExportLargeDiagramPDF)->Iterations(1)->Unit(benchmark::kMillisecond);

// Arg: dots per inch.
static void BM_ExportLargeDiagramPNG(benchmark::State& state)
{
    using namespace ExportBenchDetail;
    Ref<GraphDocument> document = BenchDocuments::makeConnectedShapesDocument(kShapes);
    QSize size;
    QByteArray png;
    for (auto _ : state) {
        const std::unique_ptr<KMGraphic2Image> renderer = rendererOf(document.get());
        renderer->setScale(double(state.range(0)) / kPointsPerInch);
        png = renderer->representationOfType(Pasteboard::PNGType);
        size = (renderer->bounds().size() * renderer->scale()).toSize();
        benchmark::DoNotOptimize(png.data());
        if (png.isEmpty())
            state.SkipWithError("no PNG was made");
    }
    writeOutputForInspection(QStringLiteral("diagram-%1.png").arg(state.range(0)), png);
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
    state.counters["peak_MB"] = peakMegabytes(RUSAGE_SELF);
}
BENCHMARK(BM_ExportLargeDiagramPNG)->Arg(96)->Arg(240)->Iterations(1)->Unit(benchmark::kMillisecond);

// rsvg-convert on the same drawing, as PDF (first arg 0) and as a PNG (1) at the second arg's dots
// per inch. The time is the
// child's wall time; writing the SVG file is not counted. Its peak memory comes from GNU time,
// which starts it from a small process: the children's figure that getrusage gives would be this
// process's own size, which a child forked from it carries up to its exec.
static void BM_ExportLargeDiagramRsvgConvert(benchmark::State& state)
{
    using namespace ExportBenchDetail;
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty()) {
        state.SkipWithError("rsvg-convert is not installed (librsvg2-bin)");
        return;
    }
    QTemporaryDir folder;
    const QString svgPath = folder.filePath(QStringLiteral("diagram.svg"));
    QFile svg(svgPath);
    svg.open(QIODevice::WriteOnly);
    svg.write(BenchDocuments::connectedShapesSVG(kShapes));
    svg.close();
    const bool pdf = state.range(0) == 0;
    const QStringList rsvgArguments = {QStringLiteral("-f"), pdf ? QStringLiteral("pdf") : QStringLiteral("png"),
                                       QStringLiteral("-d"), QString::number(state.range(1)),
                                       QStringLiteral("-p"), QString::number(state.range(1)),
                                       QStringLiteral("-o"), folder.filePath(pdf ? QStringLiteral("out.pdf") : QStringLiteral("out.png")),
                                       svgPath};
    const QString timeProgram = QStandardPaths::findExecutable(QStringLiteral("time"));
    const QString peakPath = folder.filePath(QStringLiteral("peak.txt"));
    double childPeakMegabytes = -1;
    for (auto _ : state) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        if (timeProgram.isEmpty())
            process.start(rsvg, rsvgArguments);
        else
            process.start(timeProgram, QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), peakPath, rsvg} + rsvgArguments);
        process.waitForFinished(-1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (process.exitCode() != 0)
            state.SkipWithError(process.readAllStandardError().constData());
        QFile peak(peakPath);
        bool read = false;
        const double kilobytes = peak.open(QIODevice::ReadOnly) ? peak.readAll().trimmed().toDouble(&read) : 0;
        if (read)
            childPeakMegabytes = kilobytes / 1024.0;
    }
    // -1 where GNU time is missing: no figure rather than a wrong one.
    state.counters["child_peak_MB"] = childPeakMegabytes;
}
BENCHMARK(BM_ExportLargeDiagramRsvgConvert)
    ->Args({0, 96})->Args({1, 96})->Args({1, 240})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
