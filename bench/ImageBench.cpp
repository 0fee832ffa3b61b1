// Image work users wait for: decoding stored bitmaps on open, compressing them on save, and
// drawing a PDF image on the canvas (every redraw).
#include "Graphics/BitmapImageRep.h"
#include "Graphics/Image.h"
#include "Graphics/PDFDataFromDrawing.h"
#include "Graphics/TIFFImageCodec.h"

#include <QBuffer>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace ImageBenchDetail {

// A 2000 × 1500 image with gradients and detail, so codecs have real work.
QImage photoLike()
{
    QImage image(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // The cast holds because RGB32 keeps each pixel as one 32-bit QRgb; another format would
        // need other row code. Red and green stay below 256: x = 1999 gives 1999 * 255 / 2000 =
        // 254. The XOR can pass 255, so it is masked to eight bits.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(x * 255 / 2000, y * 255 / 1500, ((x / 7) ^ (y / 5)) & 0xff);
    }
    return image;
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

} // namespace ImageBenchDetail

static void BM_ImageDecodePNG(benchmark::State& state)
{
    // Encoded before the loop, so the time covers only imageWithData.
    const QByteArray png = ImageBenchDetail::pngOf(ImageBenchDetail::photoLike());
    for (auto _ : state)
        benchmark::DoNotOptimize(Image::imageWithData(png));
}
BENCHMARK(BM_ImageDecodePNG)->Unit(benchmark::kMillisecond);

static void BM_ImageEncodeTIFFLZW(benchmark::State& state)
{
    const QImage image = ImageBenchDetail::photoLike();
    for (auto _ : state)
        benchmark::DoNotOptimize(TIFFImageCodec::encode({image}, TIFFCompression::LZW));
}
BENCHMARK(BM_ImageEncodeTIFFLZW)->Unit(benchmark::kMillisecond);

static void BM_ImageDrawPDF(benchmark::State& state)
{
    const QByteArray pdf = PDFDataFromDrawing(QRectF(0, 0, 600, 400), [](QPainter& p) {
        for (int i = 0; i < 500; ++i) {
            p.setBrush(QColor::fromHsv(i % 360, 200, 220));
            // The remainders keep each 40-point circle on the 600 × 400 page: x is at most 559 and
            // y at most 359. For i = 16, 592 % 560 puts it at x = 32.
            p.drawEllipse(QRectF((i * 37) % 560, (i * 53) % 360, 40, 40));
        }
    });
    // Made once, so the loop times redraws of one image, not its loading.
    Ref<Image> image = Image::imageWithData(pdf);
    QImage canvas(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter ends with each iteration, so its setup and finish are timed too.
        QPainter painter(&canvas);
        image->drawFlippedInRect(painter, QRectF(0, 0, 1200, 800));
    }
}
BENCHMARK(BM_ImageDrawPDF)->Unit(benchmark::kMillisecond);
