// Decoding every image of an image-heavy PDF (Flate-compressed RGB and grey samples, indexed
// images and JPEG photographs) as a page's resources are loaded, beside pdfimages -png on the
// same file in a child process. Both figures are CPU time: ours of this process, pdfimages' of
// the child.
#include "PDFImage.h"
#include "PDFPage.h"
#include "PDFStorage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <zlib.h>

namespace PDFImageBenchDetail {

// Every picture, whatever its encoding, has these dimensions, and the decoding benchmark relies on
// that when it checks its pixel total: 640 * 480 is 307,200 pixels an image.
constexpr int kImageWidth = 640;
constexpr int kImageHeight = 480;
// A multiple of three keeps the turns even: 24 images give eight RGB, eight grey and eight
// indexed. The generator picks the kind by i % 3 and treats indexes from 24 on as photographs.
constexpr int kSampleImages = 24;  // RGB, grey and indexed by turns
constexpr int kPhotographs = 8;    // JPEG

// Returns a complete zlib stream, header and checksum included, which is the form FlateDecode
// expects.
QByteArray flated(const QByteArray& bytes)
{
    // compressBound gives the worst-case size, so the output buffer cannot be too short. compress2
    // takes length as the capacity and replaces it with the bytes written, and the resize below
    // cuts off the unused tail.
    uLongf length = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()), 6);
    out.resize(qsizetype(length));
    return out;
}

// A picture with gradients and a little noise, so that neither Flate nor JPEG makes it trivial.
QImage picture(int seed)
{
    QImage image(kImageWidth, kImageHeight, QImage::Format_RGB888);
    // The noise starts from the image's index, so pictures differ from one another while each run
    // produces the same pixels. The unsigned arithmetic wraps by design.
    uint32_t noise = uint32_t(seed) * 2654435761u + 1;
    for (int y = 0; y < kImageHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kImageWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top three bits give 0 to 7. The low bits of a generator that wraps at a power of
            // two repeat after short periods, so they would make poor noise.
            const int n = int(noise >> 29);
            // Values wrap at 256 instead of clamping: x = 250 with seed 0 and n = 7 gives 257,
            // stored as 1.
            row[3 * x] = uchar((x + seed * 17 + n) & 0xFF);
            row[3 * x + 1] = uchar((y * 2 + n) & 0xFF);
            row[3 * x + 2] = uchar(((x ^ y) + seed) & 0xFF);
        }
    }
    return image;
}

// One page drawing every image; a classic cross-reference table.
const QByteArray& imageHeavyPDF()
{
    static const QByteArray bytes = [] {
        // An object's number is its index here plus one. The page (3) and its content (4) start as
        // empty slots because their text depends on the images, and are filled in after the loop.
        QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", {}, {}};
        QByteArray xobjects;
        QByteArray content;
        // Image i is appended at index 4 + i and so becomes object 5 + i. Adding another fixed
        // object above means raising this number too, or the page's references point at the wrong
        // objects.
        const int first = 5;
        for (int i = 0; i < kSampleImages + kPhotographs; ++i) {
            const QImage rgb = picture(i);
            QByteArray entries = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(kImageWidth) + " /Height " +
                                 QByteArray::number(kImageHeight) + " /BitsPerComponent 8";
            QByteArray data;
            if (i >= kSampleImages) {
                QBuffer buffer(&data);
                buffer.open(QIODevice::WriteOnly);
                rgb.save(&buffer, "JPEG", 85);
                entries += " /ColorSpace /DeviceRGB /Filter /DCTDecode";
            } else if (i % 3 == 0) {
                // Rows are copied one at a time because QImage aligns scan lines to four bytes,
                // while PDF sample rows end at the next whole byte. A width of 641 would otherwise
                // bring padding into the samples.
                for (int y = 0; y < kImageHeight; ++y)
                    data.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), kImageWidth * 3);
                data = flated(data);
                entries += " /ColorSpace /DeviceRGB /Filter /FlateDecode";
            } else if (i % 3 == 1) {
                const QImage grey = rgb.convertToFormat(QImage::Format_Grayscale8);
                for (int y = 0; y < kImageHeight; ++y)
                    data.append(reinterpret_cast<const char*>(grey.constScanLine(y)), kImageWidth);
                data = flated(data);
                entries += " /ColorSpace /DeviceGray /Filter /FlateDecode";
            } else {
                const QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
                QByteArray table;
                // The colour space declares 255 as its highest index, so the table needs 256
                // entries, 768 bytes, even when the conversion yields fewer colours. The rest are
                // filled with black.
                for (int c = 0; c < 256; ++c) {
                    const QRgb colour = c < indexed.colorCount() ? indexed.color(c) : 0;
                    table.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
                }
                for (int y = 0; y < kImageHeight; ++y)
                    data.append(reinterpret_cast<const char*>(indexed.constScanLine(y)), kImageWidth);
                data = flated(data);
                entries += " /ColorSpace [/Indexed /DeviceRGB 255 <" + table.toHex() + ">] /Filter /FlateDecode";
            }
            // Length counts the data alone; the newline before endstream is not part of it.
            objects.append("<< " + entries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream");
            const QByteArray name = "/Im" + QByteArray::number(i);
            xobjects += name + " " + QByteArray::number(first + i) + " 0 R ";
            // Images sit eight to a row at 64 by 48 points. The last one, i = 31, lands at x =
            // 490, y = 180, still inside the 612 by 792 page.
            content += "q 64 0 0 48 " + QByteArray::number((i % 8) * 70) + " " + QByteArray::number((i / 8) * 60) + " cm " + name + " Do Q\n";
        }
        objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << " + xobjects + ">> >> /Contents 4 0 R >>";
        objects[3] = "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
        QByteArray pdf = "%PDF-1.4\n";
        QList<qsizetype> offsets;
        for (int i = 0; i < objects.size(); ++i) {
            // The offset is taken before the object is appended, since a cross-reference entry
            // points at the object's first byte. Object 1 starts at 9, right after the header
            // line.
            offsets.append(pdf.size());
            pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        const qsizetype xref = pdf.size();
        pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
        // Each entry must be exactly 20 bytes, so that a reader can seek to one by its number:
        // offset 9 is written as 0000000009, and the space before the newline belongs to the
        // count.
        for (const qsizetype offset : offsets)
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) +
               "\n%%EOF\n";
        return pdf;
    }();
    return bytes;
}

double processCPUSeconds()
{
    // This clock adds up the CPU time of every thread of the process, so work handed to other
    // threads counts, while time spent waiting does not.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double finishedChildrenCPUSeconds()
{
    // The totals cover children that have ended and been waited for, and they only grow, so a
    // caller must take the difference around a run that it has waited for.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace PDFImageBenchDetail

using namespace PDFImageBenchDetail;

// Opening the file, loading the page's external objects and decoding every image.
static void BM_PDFDecodeEveryImage(benchmark::State& state)
{
    const QByteArray& pdf = imageHeavyPDF();
    qint64 pixels = 0;
    for (auto _ : state) {
        const double before = processCPUSeconds();
        Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
        if (!storage->processData()) {
            state.SkipWithError("the image-heavy file cannot be read");
            return;
        }
        // Both tables are new in each iteration, so no image loaded by an earlier run can be found
        // in them.
        PDFResourceTable context, objects;
        PDFXObject::loadFromPDFResourcesDictionary(storage->pages().first()->resourceDictionary(), objects, context);
        pixels = 0;
        for (const Ref<PDFResource>& resource : objects)
            if (auto* image = dynamic_cast<PDFImage*>(resource.get()))
                pixels += qint64(image->image().width()) * image->image().height();
        // The total must be 9,830,400 pixels, 32 images of 307,200. A missing or empty image
        // lowers it, so a run that skipped work is not reported as a fast one. Sizes are compared
        // here, not colours.
        if (pixels != qint64(kImageWidth) * kImageHeight * (kSampleImages + kPhotographs)) {
            state.SkipWithError("an image did not decode");
            return;
        }
        // The time is taken before the storage and the tables go out of scope, so releasing them
        // is not measured.
        state.SetIterationTime(processCPUSeconds() - before);
    }
    state.counters["images"] = kSampleImages + kPhotographs;
}
BENCHMARK(BM_PDFDecodeEveryImage)->UseManualTime()->Unit(benchmark::kMillisecond);

// pdfimages -png over the same file: CPU time of the child.
static void BM_PDFDecodeEveryImagePdfimages(benchmark::State& state)
{
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    if (pdfimages.isEmpty()) {
        state.SkipWithError("pdfimages is not installed");
        return;
    }
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("images.pdf"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(imageHeavyPDF()) != imageHeavyPDF().size()) {
        state.SkipWithError("cannot write the PDF");
        return;
    }
    // Closing flushes what QFile still buffers; the child could otherwise read a truncated file.
    file.close();
    for (auto _ : state) {
        const double before = finishedChildrenCPUSeconds();
        QProcess process;
        process.start(pdfimages, {QStringLiteral("-png"), input, folder.filePath(QStringLiteral("img"))});
        // Waiting without a limit also collects the child, and its CPU time appears in the
        // children's totals only after that. The figure includes encoding and writing the PNG
        // files, not just decoding.
        process.waitForFinished(-1);
        state.SetIterationTime(finishedChildrenCPUSeconds() - before);
    }
}
BENCHMARK(BM_PDFDecodeEveryImagePdfimages)->UseManualTime()->Unit(benchmark::kMillisecond);
