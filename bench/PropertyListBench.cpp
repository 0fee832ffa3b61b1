// Reading and writing a large XML property list shaped like a diagram document: many graphic
// dictionaries of short strings and numbers. The read benchmark also reports, on the same bytes,
// the time of a reference reader in a child process (python3's plistlib, timed inside that
// process, so start-up is excluded) and of libxml2's raw streaming parse (all nodes, nothing
// built), as counters in seconds per read.
#include "Foundation/GeometryStrings.h"
#include "Foundation/PropertyList.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <sys/resource.h>

namespace PropertyListBenchDetail {

constexpr qsizetype kTargetBytes = 50 * 1024 * 1024; // the document size measured

QVariantMap graphic(int id)
{
    auto colour = [](double r, double g, double b) {
        return QVariantMap{{QStringLiteral("r"), QString::number(r)},
                           {QStringLiteral("g"), QString::number(g)},
                           {QStringLiteral("b"), QString::number(b)}};
    };
    const double x = (id % 97) * 13.5, y = (id % 89) * 7.25;
    return QVariantMap{
        {QStringLiteral("Bounds"), stringFromRect(QRectF(x, y, 120, 48.5))},
        {QStringLiteral("Class"), id % 3 ? QStringLiteral("ShapedGraphic") : QStringLiteral("LineGraphic")},
        {QStringLiteral("ID"), qint64(id)},
        {QStringLiteral("Shape"), QStringLiteral("Rectangle")},
        {QStringLiteral("Magnets"), QVariantList{QStringLiteral("{0, 1}"), QStringLiteral("{0, -1}"),
                                                 QStringLiteral("{1, 0}"), QStringLiteral("{-1, 0}")}},
        {QStringLiteral("Rotation"), double(id % 360) + 0.5},
        {QStringLiteral("Style"),
         QVariantMap{{QStringLiteral("fill"), QVariantMap{{QStringLiteral("Color"), colour(0.5, 0.75, 1)},
                                                          {QStringLiteral("Draws"), QStringLiteral("YES")}}},
                     {QStringLiteral("shadow"), QVariantMap{{QStringLiteral("Draws"), QStringLiteral("NO")}}},
                     {QStringLiteral("stroke"), QVariantMap{{QStringLiteral("Color"), colour(0, 0, 0)},
                                                            {QStringLiteral("Width"), 1.5},
                                                            {QStringLiteral("CornerRadius"), qint64(5)}}}}},
        {QStringLiteral("Text"), QVariantMap{{QStringLiteral("Text"), QStringLiteral("Node %1 & <label>").arg(id)},
                                             {QStringLiteral("VerticalPad"), qint64(0)}}},
        {QStringLiteral("FitText"), true},
    };
}

struct Document {
    QVariant tree;
    QByteArray xml;
};

// Built once: as many graphics as it takes to pass the target size.
const Document& document()
{
    static const Document doc = [] {
        // The size of one graphic at its depth in the document: two lists less one.
        const QString key = QStringLiteral("GraphicsList");
        const qsizetype two = PropertyList::writeXML(QVariantMap{{key, QVariantList{graphic(1), graphic(2)}}}).size();
        const qsizetype one = PropertyList::writeXML(QVariantMap{{key, QVariantList{graphic(1)}}}).size();
        const int count = int(kTargetBytes / (two - one)) + 1;
        QVariantList graphics;
        graphics.reserve(count);
        for (int i = 0; i < count; ++i)
            graphics.append(graphic(i));
        QVariantMap root{{QStringLiteral("GraphicsList"), graphics},
                         {QStringLiteral("CanvasSize"), QStringLiteral("{1000, 1000}")},
                         {QStringLiteral("Creator"), QStringLiteral("bench")}};
        Document d{root, PropertyList::writeXML(root)};
        return d;
    }();
    return doc;
}

// Seconds libxml2's streaming reader takes to visit every node of the bytes.
double libxml2RawParseSeconds(const QByteArray& xml)
{
    QElapsedTimer timer;
    timer.start();
    xmlTextReaderPtr reader = xmlReaderForMemory(xml.constData(), int(xml.size()), nullptr, nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_HUGE);
    long nodes = 0;
    while (xmlTextReaderRead(reader) == 1)
        ++nodes;
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(nodes);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Seconds python3's plistlib takes to parse the same bytes, timed inside the child process;
// -1 when python3 could not run.
double plistlibSeconds(const QByteArray& xml)
{
    QTemporaryFile file;
    if (!file.open() || file.write(xml) != xml.size() || !file.flush())
        return -1;
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import plistlib, sys, time\n"
                                 "data = open(sys.argv[1], 'rb').read()\n"
                                 "start = time.perf_counter()\n"
                                 "plistlib.loads(data)\n"
                                 "print(time.perf_counter() - start)\n"),
                  file.fileName()});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = python.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

} // namespace PropertyListBenchDetail

static void BM_PropertyListReadXML(benchmark::State& state)
{
    const PropertyListBenchDetail::Document& doc = PropertyListBenchDetail::document();
    const double plistlib = PropertyListBenchDetail::plistlibSeconds(doc.xml);
    double raw = 1e300;
    for (int i = 0; i < 3; ++i)
        raw = std::min(raw, PropertyListBenchDetail::libxml2RawParseSeconds(doc.xml));
    double best = 1e300;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QVariant tree = PropertyList::read(doc.xml);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds); // freeing the tree is not part of reading
        best = std::min(best, seconds);
        if (!tree.isValid())
            state.SkipWithError("the document did not read back");
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * doc.xml.size());
    state.counters["MB"] = double(doc.xml.size()) / 1e6;
    state.counters["read_best_s"] = best;
    state.counters["plistlib_s"] = plistlib;
    state.counters["libxml2_raw_s"] = raw;
    state.counters["x_faster_than_plistlib"] = plistlib > 0 ? plistlib / best : 0;
    state.counters["x_of_libxml2_raw"] = best / raw;
}
BENCHMARK(BM_PropertyListReadXML)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

static void BM_PropertyListWriteXML(benchmark::State& state)
{
    const PropertyListBenchDetail::Document& doc = PropertyListBenchDetail::document();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QByteArray xml = PropertyList::writeXML(doc.tree);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(xml);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * doc.xml.size());
}
BENCHMARK(BM_PropertyListWriteXML)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

namespace PropertyListBenchDetail {

// Input built to cost far more than its size. 0: a binary list of 2,000 references to one
// 1 MiB string; 1: entities in a document declared UTF-7, where "<!ENTITY" is spelt
// "+ADw-!ENTITY".
QByteArray hostileInput(int which)
{
    if (which == 0) {
        constexpr int kReferences = 2000;
        QByteArray out = "bplist00";
        QDataStream stream(&out, QIODevice::Append); // big-endian
        stream.writeRawData("\xAF\x11", 2);
        stream << quint16(kReferences);
        for (int i = 0; i < kReferences; ++i)
            stream << quint8(1);
        const quint32 stringAt = quint32(out.size());
        stream.writeRawData("\x5F\x12", 2);
        stream << quint32(1 << 20);
        stream.writeRawData(QByteArray(1 << 20, 'A').constData(), 1 << 20);
        const quint64 table = quint64(out.size());
        stream << quint32(8) << stringAt;                            // the offset table
        stream << quint32(0) << quint16(0) << quint8(4) << quint8(1); // widths: offsets, refs
        stream << quint64(2) << quint64(0) << table;                  // objects, top, table
        return out;
    }
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-!DOCTYPE plist [+ADw-!ENTITY e0 \"lollollollol\">";
    for (int level = 1; level <= 7; ++level) {
        xml += "+ADw-!ENTITY e" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            xml += "&e" + QByteArray::number(level - 1) + ";";
        xml += "\">";
    }
    // Attribute values are expanded even when entity references in text are not.
    return xml + "]>+ADw-plist version=\"&e7;\">+ADw-string>x+ADw-/string>+ADw-/plist>";
}

} // namespace PropertyListBenchDetail

// Run one case alone (--benchmark_filter=BM_PropertyListHostile/0) for a peak that is its own.
static void BM_PropertyListHostile(benchmark::State& state)
{
    const QByteArray input = PropertyListBenchDetail::hostileInput(int(state.range(0)));
    bool refused = false;
    for (auto _ : state) {
        KMError error;
        QVariant tree = PropertyList::read(input, &error);
        refused = !tree.isValid();
        benchmark::DoNotOptimize(tree);
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["input_bytes"] = double(input.size());
    state.counters["refused"] = refused;
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PropertyListHostile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
