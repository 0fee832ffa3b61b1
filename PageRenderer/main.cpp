// morvane-page-renderer record|raster PAGE [WIDTH HEIGHT]
//
// Reads a PDF from standard input and writes one page to standard output:
//   record  the page's drawing commands as a QPicture, one unit per point: "MPRP", then the
//           picture's bytes;
//   raster  the page drawn by the raster renderer into WIDTH × HEIGHT pixels: "MPRI", width
//           and height as 32-bit little-endian numbers, then premultiplied ARGB32 rows.
// Exit status 0 on success, 2 for bad arguments, 3 for a PDF that cannot be read or drawn.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QtEndian>
#include <poppler-qt6.h>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 kMaxInputBytes = qint64(512) * 1024 * 1024;
constexpr int kMaxRasterSide = 1 << 15;           // pixels
constexpr qint64 kMaxRasterPixels = qint64(64) << 20;
constexpr qreal kPointsPerInch = 72.0;

enum Status { Drawn = 0, BadArguments = 2, Unreadable = 3 };

bool writeAll(const QByteArray& bytes)
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return false;
    return out.write(bytes) == bytes.size() && out.flush();
}

QByteArray readInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    // A pipe gives what has arrived so far: read until its end.
    QByteArray data;
    char chunk[64 * 1024];
    for (qint64 n; (n = in.read(chunk, sizeof chunk)) > 0;) {
        data.append(chunk, qsizetype(n));
        if (data.size() > kMaxInputBytes)
            return {};
    }
    return data;
}

int record(Poppler::Page& page)
{
    QPicture picture;
    QPainter recorder(&picture);
    // At 72 dpi one unit of the page is one point.
    const bool rendered = page.renderToPainter(&recorder, kPointsPerInch, kPointsPerInch);
    recorder.end();
    if (!rendered)
        return Unreadable;
    QByteArray bytes("MPRP");
    bytes.append(picture.data(), qsizetype(picture.size()));
    return writeAll(bytes) ? Drawn : Unreadable;
}

int raster(Poppler::Page& page, int width, int height)
{
    const QSizeF points = page.pageSizeF();
    if (points.isEmpty())
        return Unreadable;
    const QImage drawn = page.renderToImage(kPointsPerInch * width / points.width(), kPointsPerInch * height / points.height(),
                                            0, 0, width, height);
    if (drawn.isNull())
        return Unreadable;
    const QImage pixels = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray bytes("MPRI");
    bytes.resize(12);
    qToLittleEndian(quint32(pixels.width()), bytes.data() + 4);
    qToLittleEndian(quint32(pixels.height()), bytes.data() + 8);
    bytes.reserve(12 + qsizetype(pixels.width()) * pixels.height() * 4);
    for (int y = 0; y < pixels.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), qsizetype(pixels.width()) * 4);
    return writeAll(bytes) ? Drawn : Unreadable;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return BadArguments;
    const QString mode = args[1];
    bool ok = false;
    const int pageIndex = args[2].toInt(&ok);
    if (!ok || pageIndex < 0 || (mode != QLatin1String("record") && mode != QLatin1String("raster")))
        return BadArguments;
    int width = 0, height = 0;
    if (mode == QLatin1String("raster")) {
        bool okW = false, okH = false;
        width = args.value(3).toInt(&okW);
        height = args.value(4).toInt(&okH);
        if (!okW || !okH || width <= 0 || height <= 0 || width > kMaxRasterSide || height > kMaxRasterSide
            || qint64(width) * height > kMaxRasterPixels)
            return BadArguments;
    }
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    const QByteArray data = readInput();
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(data);
    if (!document || document->isLocked() || pageIndex >= document->numPages())
        return Unreadable;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    document->setRenderHint(Poppler::Document::IgnorePaperColor);
    document->setRenderBackend(mode == QLatin1String("record") ? Poppler::Document::QPainterBackend
                                                               : Poppler::Document::SplashBackend);
    const std::unique_ptr<Poppler::Page> page = document->page(pageIndex);
    if (!page)
        return Unreadable;
    return mode == QLatin1String("record") ? record(*page) : raster(*page, width, height);
}
