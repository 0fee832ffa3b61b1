// Reading the PDF that exporting the 10,000-shape connected diagram writes, as opening it again
// to finish it does: every stream decoded through its filters beside bare zlib inflating the
// same bytes into buffers of the known size, and the page content tokenized and dispatched
// through an operator table beside qpdf normalizing the same file (--qdf, which tokenizes every
// content stream) in a child process. Also: opening a 1,000-page file and reading every page's
// boxes beside pdfinfo -box on it, finishing the diagram's export beside drawing it, and
// interpreting every page of a 500-page text file with a glyph-counting hook beside pdftotext
// extracting its text.
#include "BenchDocuments.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "drawing/KMGraphic2Image.h"
#include "export/KMPDFFixup.h"

#include "AppKit/Pasteboard.h"

#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFDisplay.h"
#include "PDFDrawer.h"
#include "PDFParser.h"
#include "PDFParserDispatchTable.h"
#include "PDFPage.h"
#include "PDFParserDrawer.h"
#include "PDFStorage.h"
#include "PDFStream.h"
#include "PDFView.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <zlib.h>

namespace PDFParserBenchDetail {

// One stream of the exported file in both forms. The dictionary and the raw bytes are enough to
// build a new PDFStream, which the decoding benchmark does for each measurement.
struct RawStream {
    Ref<PDFDictionary> dictionary;
    QByteArray bytes;
    QByteArray decoded; // for the baseline's buffer size
    // True when FlateDecode is the sole filter. Streams with another filter or a chain of them are
    // left out of both decoding benchmarks, as zlib alone could not reproduce their result.
    bool flate = false;
};

struct ExportedPDF {
    QByteArray pdf;
    QList<RawStream> streams;
    QList<QByteArray> contents; // decoded page content
};

const ExportedPDF& exported()
{
    // Built on the first call and kept until the process ends. Benchmarks fetch it before their
    // timed loop, so drawing and reading back the export stays out of their figures.
    static const ExportedPDF result = [] {
        ExportedPDF out;
        Ref<GraphDocument> document = BenchDocuments::makeConnectedShapesDocument(10000);
        KMModel* canvas = document->models().first().get();
        KMGraphic2Image renderer(canvas->allGraphics(), canvas);
        renderer.setAllowCaching(false);
        out.pdf = renderer.representationOfType(Pasteboard::PDFType);
        Ref<PDFStorage> storage = makeRef<PDFStorage>(out.pdf);
        // There is no benchmark state here to mark as skipped, so an unreadable export ends the
        // process.
        if (!storage->processData())
            qFatal("the exported PDF cannot be read: %s", qPrintable(storage->errorString()));
        // Numbering starts at 1 because object 0 is the head of the cross-reference table's free
        // list and never holds an object.
        for (uint32_t number = 1; number < storage->size(); ++number) {
            const Ref<PDFObject> object = storage->objectForNumber(number);
            // dynamic_cast gives null for a null pointer as well as for another type, so one test
            // passes over both unused numbers and objects that are not streams.
            auto* stream = dynamic_cast<PDFStream*>(object.get());
            if (!stream)
                continue;
            RawStream raw{Ref<PDFDictionary>(stream->dictionary()), stream->data(), {}, false};
            // The whole filter list must match: a stream filtered by ASCII85Decode and then
            // FlateDecode has a list of two and gives false.
            raw.flate = stream->filterArray() == QStringList{QStringLiteral("FlateDecode")};
            raw.decoded = stream->unpackedData();
            out.streams.append(raw);
        }
        // Content is found by elimination. Subtype occurs on images, forms and some font programs,
        // and Length1 on embedded TrueType programs; a stream with neither key is taken as page
        // content.
        for (const RawStream& raw : out.streams)
            if (!raw.dictionary->objectForKey(QStringLiteral("Subtype")) && !raw.dictionary->objectForKey(QStringLiteral("Length1")))
                out.contents.append(raw.decoded);
        return out;
    }();
    return result;
}

// A drawer with the operators a page's content uses, each counted.
class CountingDrawer : public PDFParserDrawer {
public:
    const PDFParserDispatchTable* parserDispatchTable() const override
    {
        using T = PDFParserDispatchTable;
        // The table is the same for every drawer, so it is built once. The static reference keeps
        // it alive, which is what makes returning a bare pointer valid.
        static const Ref<T> table = [] {
            // Operators reach their methods in two steps: this map ties the names c0 to c8 to
            // member functions, and the rows below tie each operator to one of those names.
            // Operators with the same operands can thus share a method.
            Ref<T> t = makeRef<T>(QHash<QString, T::Method>{
                {QStringLiteral("c0"), T::method(&CountingDrawer::count0)}, {QStringLiteral("c1"), T::method(&CountingDrawer::count1)},
                {QStringLiteral("c2"), T::method(&CountingDrawer::count2)}, {QStringLiteral("c3"), T::method(&CountingDrawer::count3)},
                {QStringLiteral("c4"), T::method(&CountingDrawer::count4)}, {QStringLiteral("c5"), T::method(&CountingDrawer::count5)},
                {QStringLiteral("c6"), T::method(&CountingDrawer::count6)}, {QStringLiteral("c7"), T::method(&CountingDrawer::count7)},
                {QStringLiteral("c8"), T::method(&CountingDrawer::count8)},
            });
            // In each row the code repeats the digit of the method name, and the digit stands for
            // one operand list: 4 is four floats, as re takes, and 8 is an object and a float, as
            // Tf takes. Name, code and the signature of the count method have to change together.
            const struct {
                const char* method;
                const char* op;
                int code;
            } operators[] = {
                {"c0", "q", 0}, {"c0", "Q", 0}, {"c0", "h", 0}, {"c0", "n", 0}, {"c0", "f", 0}, {"c0", "f*", 0}, {"c0", "S", 0},
                {"c0", "s", 0}, {"c0", "B", 0}, {"c0", "b", 0}, {"c0", "W", 0}, {"c0", "W*", 0}, {"c0", "BT", 0}, {"c0", "ET", 0},
                {"c1", "g", 1}, {"c1", "G", 1}, {"c1", "w", 1}, {"c1", "M", 1}, {"c1", "Tz", 1}, {"c1", "TL", 1}, {"c1", "Tc", 1},
                {"c1", "Tw", 1}, {"c2", "m", 2}, {"c2", "l", 2}, {"c2", "Td", 2}, {"c3", "rg", 3}, {"c3", "RG", 3},
                {"c4", "re", 4}, {"c4", "k", 4}, {"c4", "K", 4}, {"c5", "cm", 5}, {"c5", "c", 5}, {"c5", "Tm", 5},
                {"c6", "Tr", 6}, {"c6", "j", 6}, {"c6", "J", 6}, {"c7", "Tj", 7}, {"c7", "TJ", 7}, {"c7", "Do", 7},
                {"c7", "gs", 7}, {"c7", "cs", 7}, {"c7", "CS", 7}, {"c8", "Tf", 8},
            };
            for (const auto& o : operators)
                t->registerMethodName(QLatin1String(o.method), QLatin1String(o.op), o.code);
            return t;
        }();
        return table.get();
    }
    // The count methods ignore their operands, so the measured cost is that of tokenizing,
    // converting operands and dispatching, with next to nothing added by the drawing side.
    void count0() { ++calls; }
    void count1(float) { ++calls; }
    void count2(float, float) { ++calls; }
    void count3(float, float, float) { ++calls; }
    void count4(float, float, float, float) { ++calls; }
    void count5(float, float, float, float, float, float) { ++calls; }
    void count6(int32_t) { ++calls; }
    void count7(const Ref<PDFObject>&) { ++calls; }
    void count8(const Ref<PDFObject>&, float) { ++calls; }

    qint64 calls = 0;
};

} // namespace PDFParserBenchDetail

using namespace PDFParserBenchDetail;

// Times decode (the decoded byte count of one stream) over every Flate stream of the export.
template <typename Decode>
static void decodeEveryFlateStream(benchmark::State& state, Decode decode)
{
    const ExportedPDF& pdf = exported();
    qint64 bytes = 0;
    for (auto _ : state) {
        // Reset for each pass, so that the counter below tells the size of one pass and not a sum
        // that grows with the number of iterations.
        bytes = 0;
        for (const RawStream& raw : pdf.streams)
            if (raw.flate)
                bytes += decode(raw);
        // Marks the total as used, so the compiler cannot drop the decoding as work without
        // effect.
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["decoded_MB"] = double(bytes) / (1 << 20);
}

static void BM_PDFDecodeExportStreams(benchmark::State& state)
{
    decodeEveryFlateStream(state, [](const RawStream& raw) {
        // A new stream object each time means that unpacked bytes held by an earlier one cannot be
        // handed back in place of decoding. Constructing it is part of the measured time.
        Ref<PDFStream> stream = makeRef<PDFStream>(raw.dictionary, raw.bytes);
        return qint64(stream->unpackedData().size());
    });
}
BENCHMARK(BM_PDFDecodeExportStreams)->Unit(benchmark::kMillisecond);

// The floor: zlib alone, into buffers already of the decoded size.
static void BM_PDFDecodeExportStreamsBareZlib(benchmark::State& state)
{
    decodeEveryFlateStream(state, [](const RawStream& raw) {
        // Allocating the buffer is timed, but growing it is not, since the size is known from the
        // earlier decoding. Leaving it uninitialized avoids a pass over memory that zlib
        // overwrites anyway.
        QByteArray out(raw.decoded.size(), Qt::Uninitialized);
        // Goes in as the buffer's capacity and comes back as the number of bytes written, which is
        // what the lambda returns.
        uLongf length = uLongf(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(raw.bytes.constData()),
                   uLong(raw.bytes.size()));
        return qint64(length);
    });
}
BENCHMARK(BM_PDFDecodeExportStreamsBareZlib)->Unit(benchmark::kMillisecond);

static void BM_PDFTokenizeExportContent(benchmark::State& state)
{
    const ExportedPDF& pdf = exported();
    qint64 calls = 0;
    for (auto _ : state) {
        // One drawer serves all contents of a pass, so its count adds up across streams, and a new
        // one per iteration brings the count back to zero.
        CountingDrawer drawer;
        for (const QByteArray& content : pdf.contents) {
            // The content was decoded when the fixture was built, so no inflating enters this
            // figure.
            PDFParser parser(content);
            parser.parseUpToString("endstream", &drawer);
        }
        // Copied out because the drawer is gone at the end of the iteration, while the counter is
        // set after the loop.
        calls = drawer.calls;
        benchmark::DoNotOptimize(calls);
    }
    state.counters["operators"] = double(calls);
}
BENCHMARK(BM_PDFTokenizeExportContent)->Unit(benchmark::kMillisecond);

// qpdf reading, decoding, tokenizing and writing the same file; wall time of the child.
static void BM_PDFTokenizeExportContentQpdf(benchmark::State& state)
{
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty()) {
        state.SkipWithError("qpdf is not installed");
        return;
    }
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("diagram.pdf"));
    QFile file(input);
    // The export is built here if no earlier benchmark has done so, ahead of the timed loop.
    // Comparing the written count with the full size also catches a short write.
    if (!file.open(QIODevice::WriteOnly) || file.write(exported().pdf) != exported().pdf.size()) {
        state.SkipWithError("cannot write the PDF");
        return;
    }
    file.close();
    for (auto _ : state) {
        QElapsedTimer timer;
        // Started before the process is created, so launching qpdf, reading the input and writing
        // the output all count. That differs from the benchmarks that report a child's CPU time.
        timer.start();
        QProcess process;
        // With object streams disabled, qpdf writes each object on its own instead of packing
        // several into a compressed stream. Each run overwrites the same output file.
        process.start(qpdf, {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), input,
                             folder.filePath(QStringLiteral("out.pdf"))});
        process.waitForFinished(-1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_PDFTokenizeExportContentQpdf)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace PDFParserBenchDetail {

// Used both for writing the file and for the last page asked of pdfinfo, so the two sides stay on
// the same number of pages.
constexpr int kThousandPages = 1000;

// A 1,000-page file as printing writes them: page sizes vary, so every page has its own box.
const QByteArray& thousandPagePDF()
{
    static const QByteArray bytes = [] {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, and without margins the origin is the
        // corner of the page, so the text position below can be read directly in points.
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        for (int page = 0; page < kThousandPages; ++page) {
            // Widths run from 300 to 599 and heights from 400 to 599. Page index 250 gets 550 by
            // 450; the pairs repeat after 600 pages, the first length that both cycles divide.
            const QSizeF size(300 + page % 300, 400 + page % 200);
            // ExactMatch keeps Qt from replacing the size with a standard one that is close to it.
            // The size is set before newPage because a new page takes the layout in force when it
            // begins.
            writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
            // Starting the painter has already opened the first page; calling newPage for index 0
            // would leave a blank page in front.
            if (page > 0)
                writer.newPage();
            painter.drawText(QPointF(20, 40), QString::number(page + 1));
        }
        // Ending the painter writes the closing parts of the file, so it has to happen before the
        // bytes are returned and cannot be left to the destructor.
        painter.end();
        return out;
    }();
    return bytes;
}

// The lookup goes through inheritance, since a page may take its boxes from a parent node, and
// then resolves an indirect reference to the array behind it. A missing key, an unresolved object
// or a value that is not an array gives an empty rectangle, whose width adds 0 to the caller's
// sum.
QRectF boxOf(PDFPage& page, const char* key)
{
    PDFObject* box = page.inheritedObjectForKey(QLatin1String(key));
    PDFObject* real = box ? box->realObject() : nullptr;
    return real && real->array() ? real->array()->rect() : QRectF();
}

// CPU seconds the finished children of this process used.
double childCPUSeconds()
{
    // Covers children that have ended and been waited for, user and system time together. The
    // value is a running total for the process, so callers subtract a reading taken before their
    // child started.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace PDFParserBenchDetail

// Opening a 1,000-page file and reading every page's media and crop box.
static void BM_PDFOpenThousandPagesBoxes(benchmark::State& state)
{
    const QByteArray& pdf = thousandPagePDF();
    // The sum has no meaning of its own and keeps growing over the iterations; it gives the box
    // lookups a result that is used.
    double width = 0;
    for (auto _ : state) {
        Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
        if (!storage->processData()) {
            state.SkipWithError("the 1,000-page file cannot be read");
            return;
        }
        for (const Ref<PDFPage>& page : storage->pages())
            width += boxOf(*page, "MediaBox").width() + boxOf(*page, "CropBox").width();
    }
    benchmark::DoNotOptimize(width);
}
BENCHMARK(BM_PDFOpenThousandPagesBoxes)->Unit(benchmark::kMillisecond);

// pdfinfo -box over the same file's 1,000 pages; wall time of the child, its CPU time as a counter.
static void BM_PDFOpenThousandPagesBoxesPdfinfo(benchmark::State& state)
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty()) {
        state.SkipWithError("pdfinfo is not installed");
        return;
    }
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("pages.pdf"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(thousandPagePDF()) != thousandPagePDF().size()) {
        state.SkipWithError("cannot write the PDF");
        return;
    }
    file.close();
    double childCPU = 0;
    for (auto _ : state) {
        const double before = childCPUSeconds();
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        // The page range is spelled out because pdfinfo otherwise reports the boxes of the first
        // page alone.
        process.start(pdfinfo, {QStringLiteral("-box"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                QString::number(kThousandPages), input});
        process.waitForFinished(-1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Read after the wait, when the child's usage has been added to the total. A reading taken
        // while it still ran would miss it.
        childCPU += childCPUSeconds() - before;
    }
    // The sum is in seconds over all iterations; the factor turns it into milliseconds and
    // kAvgIterations divides by the iteration count. For example, 0.5 s over 10 runs is shown as
    // 50.
    state.counters["child_cpu_ms"] = benchmark::Counter(childCPU * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PDFOpenThousandPagesBoxesPdfinfo)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace PDFParserBenchDetail {

// The canvas is a bare pointer taken from the document, so the reference beside it must be held as
// long as the canvas is used.
struct DrawnDiagram {
    Ref<GraphDocument> document;
    KMModel* canvas = nullptr;
};

// Kept for the whole process, so building the diagram does not count towards exporting it. This is
// a separate document from the one behind the exported bytes, which is released once those are
// written.
const DrawnDiagram& diagram()
{
    static const DrawnDiagram result = [] {
        DrawnDiagram out;
        out.document = BenchDocuments::makeConnectedShapesDocument(10000);
        out.canvas = out.document->models().first().get();
        return out;
    }();
    return result;
}

} // namespace PDFParserBenchDetail

// Exporting the 10,000-shape diagram as PDF: drawing and finishing.
static void BM_PDFExportDiagram(benchmark::State& state)
{
    KMModel* canvas = diagram().canvas;
    for (auto _ : state) {
        // The renderer is made anew in each iteration, so collecting the canvas's graphics belongs
        // to the measured export.
        KMGraphic2Image renderer(canvas->allGraphics(), canvas);
        renderer.setAllowCaching(false);
        benchmark::DoNotOptimize(renderer.representationOfType(Pasteboard::PDFType));
    }
}
BENCHMARK(BM_PDFExportDiagram)->Unit(benchmark::kMillisecond);

// Finishing alone: reading the exported file back and writing its update.
static void BM_PDFFinishExportedDiagram(benchmark::State& state)
{
    const QByteArray& pdf = exported().pdf;
    // These bytes were drawn from another document made by the same call. The pairing therefore
    // relies on makeConnectedShapesDocument(10000) giving an equal diagram each time.
    QList<KMModel*> canvases{diagram().canvas};
    for (auto _ : state) {
        // A new object per iteration, because fixup() works on the object itself and finishedPDF()
        // then takes its result; the order of the two calls matters.
        Ref<KMPDFFixup> fixup = makeRef<KMPDFFixup>(pdf, canvases);
        fixup->fixup();
        benchmark::DoNotOptimize(fixup->finishedPDF(pdf));
    }
}
BENCHMARK(BM_PDFFinishExportedDiagram)->Unit(benchmark::kMillisecond);

namespace PDFParserBenchDetail {

constexpr int kTextPages = 500;
constexpr int kLinesPerPage = 50;

// 500 pages of text in two fonts, as Ghostscript writes it from PostScript a program generated:
// the path of the file, empty when Ghostscript is missing or fails.
const QString& textPDFPath()
{
    // Static so that the generated file stays on disk for both text benchmarks; the folder is
    // removed when the process ends. An empty path is kept as well, so a failed attempt is not
    // repeated.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
        if (gs.isEmpty() || !folder.isValid())
            return QString();
        QByteArray ps = "%!PS\n/body /Helvetica findfont 10 scalefont def /head /Times-Roman findfont 14 scalefont def\n";
        for (int page = 0; page < kTextPages; ++page) {
            ps += "head setfont 72 750 moveto (Page " + QByteArray::number(page + 1) + " of the generated report) show body setfont\n";
            // Lines go down from 730 in steps of 13 points, so the fiftieth sits at 730 - 49 * 13
            // = 93, still on the page. With the heading, each page shows 51 strings.
            for (int line = 0; line < kLinesPerPage; ++line)
                ps += "72 " + QByteArray::number(730 - line * 13) + " moveto (Line " + QByteArray::number(line + 1) +
                      ": the quick brown fox jumps over the lazy dog, again and again.) show\n";
            ps += "showpage\n";
        }
        const QString input = folder.filePath(QStringLiteral("text.ps")), output = folder.filePath(QStringLiteral("text.pdf"));
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(ps) != ps.size())
            return QString();
        file.close();
        QProcess process;
        // NOPAUSE and BATCH matter here: without them Ghostscript would stop for input between
        // pages or at the end, and the unlimited wait below might not return.
        process.start(gs, {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                           QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + output, input});
        process.waitForFinished(-1);
        // The check for the file also covers a process that failed to start, for which the exit
        // code alone says nothing.
        return process.exitCode() == 0 && QFile::exists(output) ? output : QString();
    }();
    return path;
}

// The owner of the view the pages are interpreted for.
class BenchDisplay : public PDFDisplay {
public:
    // The storage is borrowed, so it must outlive the display. The benchmark declares it first,
    // and locals are destroyed in reverse order.
    explicit BenchDisplay(PDFStorage* storage) : m_storage(storage) {}
    PDFStorage* storage() const override { return m_storage; }
    int pageIndex() const override { return 0; }
    void saveAsType(const QString&, const QString&) override {}

private:
    PDFStorage* m_storage;
};

// Global because the drawers are created through a factory function and the benchmark holds no
// pointer to them. It is a plain integer, so the count relies on characters being drawn on one
// thread.
qint64 glyphsShown = 0;

class GlyphCountingDrawer : public PDFDrawer {
public:
    using PDFDrawer::PDFDrawer;
    void drawCharacter(uchar, const QTransform&) override { ++glyphsShown; }
    // Has the signature that setDrawingClass takes, so that code asking for a drawer gets this
    // counting one.
    static Ref<PDFDrawer> create(PDFView* view, PDFPageLays* lays) { return makeRef<GlyphCountingDrawer>(view, lays); }
};

} // namespace PDFParserBenchDetail

// Opening the 500-page text file and interpreting every page's content for a view (fonts
// loaded, every character's text matrix handed to a counting hook).
static void BM_PDFInterpretTextPages(benchmark::State& state)
{
    if (textPDFPath().isEmpty()) {
        state.SkipWithError("Ghostscript cannot write the text PDF");
        return;
    }
    QFile file(textPDFPath());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot read the text PDF");
        return;
    }
    // The file is read into memory once, before the loop, so disk access stays out of the figure.
    const QByteArray pdf = file.readAll();
    // This setting outlives the function, so it is made only after the early returns above and has
    // to be undone on each way out from here.
    PDFDrawer::setDrawingClass(&GlyphCountingDrawer::create);
    for (auto _ : state) {
        glyphsShown = 0;
        Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
        if (!storage->processData()) {
            state.SkipWithError("the text PDF cannot be read");
            // Leaves the loop instead of the function, so that the reset of the drawing class
            // below still runs.
            break;
        }
        // Storage, display and view are declared in the order in which each depends on the one
        // before, so they are torn down in the opposite order at the end of the iteration.
        BenchDisplay display(storage.get());
        PDFView view(&display);
        for (const Ref<PDFPage>& page : storage->pages()) {
            view.drawPage(page.get());
            page->drawInPDFView(&view);
        }
    }
    PDFDrawer::setDrawingClass(nullptr);
    state.counters["glyphs"] = double(glyphsShown);
}
BENCHMARK(BM_PDFInterpretTextPages)->Unit(benchmark::kMillisecond);

// pdftotext extracting the same file's text; the child's CPU time per run as the time.
static void BM_PDFInterpretTextPagesPdftotext(benchmark::State& state)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Asking for the path runs Ghostscript if no earlier benchmark has done so, which keeps that
    // work ahead of the loop.
    if (pdftotext.isEmpty() || textPDFPath().isEmpty()) {
        state.SkipWithError("pdftotext or the text PDF is missing");
        return;
    }
    for (auto _ : state) {
        const double before = childCPUSeconds();
        QProcess process;
        // Sending the text to /dev/null leaves the cost of writing an output file to disk out of
        // the comparison.
        process.start(pdftotext, {textPDFPath(), QStringLiteral("/dev/null")});
        process.waitForFinished(-1);
        state.SetIterationTime(childCPUSeconds() - before);
    }
}
BENCHMARK(BM_PDFInterpretTextPagesPdftotext)->UseManualTime()->Unit(benchmark::kMillisecond);
