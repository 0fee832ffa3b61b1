/*
 * Has a separate helper process draw one PDF page and turns its answer into a QPicture or a
 * QImage. Both entry points go the same way: runHelper passes the PDF as input under time, memory
 * and output limits, reportFailure translates an unsuccessful run into a KMError, and the answer
 * is then checked against its leading magic bytes before anything is built from it. No state is
 * kept between calls.
 */
#include "Graphics/PageRenderer.h"

#include "Graphics/GraphicsDefaults.h"
#include "Graphics/HelperLocation.h"
#include "Graphics/ImageRep.h"
#include "Graphics/LimitedProcess.h"

#include <QtEndian>
#include <cstring>

namespace PageRendererDetail {

constexpr char kHelperName[] = "morvane-page-renderer";
// The answer's first four bytes, which tell a recording from raster pixels.
const QByteArray kPictureMagic = QByteArrayLiteral("MPRP");
const QByteArray kPixelsMagic = QByteArrayLiteral("MPRI");
// Four bytes of magic, then the width and the height as 32-bit little-endian numbers.
constexpr qsizetype kPixelsHeaderBytes = 12;

KMError renderError(ImageErrorCode code, const QString& reason)
{
    return imageError(code, QStringLiteral("The PDF page could not be drawn."), reason);
}

// Only what the helper needs: it draws off screen and must not inherit settings that change
// which libraries or plug-ins it loads.
QProcessEnvironment helperEnvironment()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A variable missing from the system's environment stays missing instead of being passed on
    // empty.
    for (const char* name : {"HOME", "LANG", "LC_ALL", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_DIRS"}) {
        const QString key = QString::fromLatin1(name);
        if (system.contains(key))
            environment.insert(key, system.value(key));
    }
    return environment;
}

// Builds the request that both kinds of drawing share. The time limit is also handed back through
// timeLimit, in milliseconds, because the text of a failure needs it.
LimitedProcess::Result runHelper(const QStringList& arguments, const QByteArray& pdf, qint64 maxOutput,
                                 const std::atomic<bool>* cancelled, KMError* error, int* timeLimit)
{
    LimitedProcess::Request request;
    request.program = PageRenderer::helperPath();
    request.arguments = arguments;
    request.environment = helperEnvironment();
    request.input = pdf;
    // The default is multiplied by 1000 since the request counts in milliseconds.
    request.timeLimitMilliseconds = GraphicsDefaults::pageRenderTimeLimit() * 1000;
    request.memoryLimitBytes = GraphicsDefaults::pageRenderMemoryLimitBytes();
    request.maxOutputBytes = maxOutput;
    request.cancelled = cancelled;
    *timeLimit = request.timeLimitMilliseconds;
    if (request.program.isEmpty()) {
        setError(error, renderError(ImageErrorConverterMissing, QStringLiteral("The page renderer is not installed.")));
        return {};
    }
    return LimitedProcess::run(request);
}

// Returns true when the run failed, with the error set, and false without touching the error when
// it succeeded.
bool reportFailure(const LimitedProcess::Result& result, int timeLimit, KMError* error)
{
    if (result.succeeded())
        return false;
    const ImageErrorCode code = result.outcome == LimitedProcess::Outcome::FailedToStart ? ImageErrorConverterMissing
                                                                                          : ImageErrorConverterFailed;
    QString reason = result.failureReason(QStringLiteral("The page renderer"), timeLimit);
    // Here the helper ran to its end and still did not succeed, so the message blames the page
    // rather than the process.
    if (result.outcome == LimitedProcess::Outcome::Finished)
        reason = QStringLiteral("The PDF page is damaged or cannot be drawn.");
    setError(error, renderError(code, reason));
    return true;
}

} // namespace PageRendererDetail

QString PageRenderer::helperPath()
{
    return HelperLocation::find(QStringLiteral(MORVANE_PAGE_RENDERER_FROM_LIBRARY),
                                QStringLiteral(MORVANE_PAGE_RENDERER_BUILD_PATH), true);
}

std::optional<QPicture> PageRenderer::recordPage(const QByteArray& pdf, int page, const std::atomic<bool>* cancelled,
                                                 KMError* error, bool* crashed)
{
    using namespace PageRendererDetail;
    int timeLimit = 0;
    // The magic is added to the limit so that a recording of exactly kMaxRecordingBytes still
    // fits.
    const LimitedProcess::Result result = runHelper({QStringLiteral("record"), QString::number(page)}, pdf,
                                                    kMaxRecordingBytes + kPictureMagic.size(), cancelled, error, &timeLimit);
    // Set before the failure return below, so the caller learns of a crash even though it gets no
    // picture. Other failures, such as a helper that did not start, set it to false.
    if (crashed)
        *crashed = result.outcome == LimitedProcess::Outcome::Crashed;
    if (timeLimit == 0 || reportFailure(result, timeLimit, error))
        return std::nullopt;
    // The magic with nothing after it counts as no drawing.
    if (!result.output.startsWith(kPictureMagic) || result.output.size() == kPictureMagic.size()) {
        setError(error, renderError(ImageErrorConverterFailed, QStringLiteral("The page renderer answered with no drawing.")));
        return std::nullopt;
    }
    QPicture picture;
    // The magic belongs to this exchange and not to QPicture's format, so it has to be cut off
    // first.
    const QByteArray body = result.output.mid(kPictureMagic.size());
    // Qt checks the recording's header and checksum before playing any of it.
    picture.setData(body.constData(), uint(body.size()));
    if (picture.isNull()) {
        setError(error, renderError(ImageErrorConverterFailed, QStringLiteral("The page renderer's drawing is damaged.")));
        return std::nullopt;
    }
    return picture;
}

QImage PageRenderer::rasterPage(const QByteArray& pdf, int page, const QSize& pixels, const std::atomic<bool>* cancelled,
                                KMError* error)
{
    using namespace PageRendererDetail;
    // Multiplied in 64 bits, because 65536 × 65536 would overflow an int. 4096 × 4096 is exactly
    // the limit and passes; 5000 × 4000 is 20,000,000 pixels and is refused before a helper is
    // started.
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > kMaxRasterPixels) {
        setError(error, renderError(ImageErrorTooLarge, QStringLiteral("%1 × %2 pixels").arg(pixels.width()).arg(pixels.height())));
        return {};
    }
    // Serves as the output limit and as the exact size the answer must have. A page of 612 × 792
    // pixels gives 12 + 484,704 × 4 = 1,938,828 bytes.
    const qint64 expected = kPixelsHeaderBytes + qint64(pixels.width()) * pixels.height() * 4;
    int timeLimit = 0;
    const LimitedProcess::Result result = runHelper({QStringLiteral("raster"), QString::number(page),
                                                     QString::number(pixels.width()), QString::number(pixels.height())},
                                                    pdf, expected, cancelled, error, &timeLimit);
    if (timeLimit == 0 || reportFailure(result, timeLimit, error))
        return {};
    const QByteArray& out = result.output;
    // The size is compared first, so the reads at offsets 4 and 8 and the row copies below stay
    // within the answer. The sides are compared too, since 200 × 100 and 100 × 200 have the same
    // byte count.
    if (out.size() != expected || !out.startsWith(kPixelsMagic)
        || qFromLittleEndian<quint32>(out.constData() + 4) != quint32(pixels.width())
        || qFromLittleEndian<quint32>(out.constData() + 8) != quint32(pixels.height())) {
        setError(error, renderError(ImageErrorConverterFailed, QStringLiteral("The page renderer's pixels are damaged.")));
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // QImage comes out null when its memory cannot be allocated.
    if (image.isNull()) {
        setError(error, renderError(ImageErrorTooLarge, QStringLiteral("Out of memory for the page's pixels.")));
        return {};
    }
    // The answer's rows lie end to end without padding, while scanLine finds each row by the
    // image's own stride. The pixels are copied unchanged, so they must already be in this
    // machine's QRgb layout.
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(image.scanLine(y), out.constData() + kPixelsHeaderBytes + y * rowBytes, size_t(rowBytes));
    // Premultiplied pixels whose colour exceeds their alpha would draw wrongly: clamp them.
    for (int y = 0; y < pixels.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // Alpha stays and the colours are cut down to it: red 180 at alpha 100 becomes 100,
            // and a pixel of alpha 0 becomes all zero.
            const int a = qAlpha(row[x]);
            row[x] = qRgba(std::min(qRed(row[x]), a), std::min(qGreen(row[x]), a), std::min(qBlue(row[x]), a), a);
        }
    }
    return image;
}
