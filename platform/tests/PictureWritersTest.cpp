// The writers of formats Qt cannot write: GIF (palette, transparency, LZW with table resets)
// and Photoshop, read back by Qt and by ImageMagick; JPEG row by row, as Qt's writer writes a
// whole image; and EPS by drawing, rendered by Ghostscript.
#include "TestSupport.h"

#include "Graphics/EPSDataFromDrawing.h"
#include "Graphics/GIFImageWriter.h"
#include "Graphics/ImageRowSource.h"
#include "Graphics/JPEGImageWriter.h"
#include "Graphics/PNGImageWriter.h"
#include "Graphics/PhotoshopImageWriter.h"

#include <QColorSpace>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Stripes of a few colours with a transparent band, and noise of thousands of colours (long
// enough that the LZW table fills and restarts many times).
QImage pictureWritersFewColours()
{
    // Stripes are 5 pixels wide and move on by one colour every 4 rows. On row 0, x = 0 is red, x
    // = 6 gives 6 / 5 = 1, the green of 128, and x = 15 to 19 is transparent. The Photoshop test
    // relies on the first two.
    QImage image(37, 21, QImage::Format_ARGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(10, 20, 250), qRgba(0, 0, 0, 0)};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colours[(x / 5 + y / 4) % 4]);
    return image;
}

QImage pictureWritersNoise()
{
    QImage image(300, 200, QImage::Format_RGB32);
    // A fixed seed makes the same noise on every run, so a failure can be repeated. Each pixel
    // gets 24 random bits under a full alpha byte.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xFF000000u | random.bounded(0x1000000u));
    return image;
}

} // namespace

TEST(GIFImageWriter, FewColoursComeBackExactlyAndManyColoursComeBackNear)
{
    const QImage few = pictureWritersFewColours();
    const QImage decodedFew = QImage::fromData(GIFImageWriter::encode(few), "GIF").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(decodedFew.size(), few.size());
    for (int y = 0; y < few.height(); ++y)
        for (int x = 0; x < few.width(); ++x) {
            const QRgb want = few.pixel(x, y), got = decodedFew.pixel(x, y);
            // Where the source is transparent only the alpha is compared, since a GIF keeps no
            // meaningful colour there. Elsewhere the whole pixel, alpha included, must match
            // exactly.
            ASSERT_EQ(qAlpha(want) == 0 ? QRgb(qAlpha(got)) : got, qAlpha(want) == 0 ? 0u : want) << x << "," << y;
        }

    const QImage noise = pictureWritersNoise();
    const QByteArray gif = GIFImageWriter::encode(noise);
    const QImage decodedNoise = QImage::fromData(gif, "GIF").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(decodedNoise.size(), noise.size());
    // The fixed cube has 6 levels a primary: every channel lands within half a step (26).
    EXPECT_DOUBLE_EQ(TestSupport::imageDifference(decodedNoise, noise, 26), 0.0);
    // A second decoder reads the same bytes from standard input, so that a mistake Qt's reader
    // tolerates can still show up.
    MORVANE_RUN_TOOL(identify, QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), QStringLiteral("-")}, gif);
    EXPECT_EQ(identify->output.trimmed(), QByteArray("GIF 300 200")) << identify->errors.toStdString();

    EXPECT_TRUE(GIFImageWriter::encode(QImage()).isEmpty());
}

// The banded writer against what went in: every pixel exact (premultiplied ones within the
// rounding of taking the alpha back out), over several bands and a short last one, with
// resolution and profile.
TEST(PNGImageWriter, DecodesToTheSamePixelsResolutionAndProfile)
{
    QImage opaque = pictureWritersNoise();
    // 5669 dots per metre is about 144 dpi (5669 × 0.0254).
    opaque.setDotsPerMeterX(5669);
    opaque.setDotsPerMeterY(5669);
    opaque.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    // Two full bands and a last one of 5 rows, whatever the band size is; a fixed height could
    // stop covering the short band if the constant changed.
    QImage translucent(150, 2 * PNGImageWriter::kRowsPerBand + 5, QImage::Format_ARGB32);
    QRandomGenerator random(11);
    // All 32 bits are random, so alpha takes values over its whole range.
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y, random.generate());
    const QImage premultiplied = translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The alpha field says whether the decoded file should have an alpha channel, which is not the
    // same as the input format having one.
    struct Case {
        const char* name;
        QImage image;
        QImage expected;
        bool alpha;
        int tolerance;
    };
    // Premultiplied pixels are measured against Qt's own conversion back to straight alpha, one
    // level apart at most, because low alpha has already lost colour detail. The last case has an
    // alpha format but only opaque pixels, and must come out without an alpha channel.
    const Case cases[] = {
        {"opaque", opaque, opaque, false, 0},
        {"straight alpha", translucent, translucent, true, 0},
        {"premultiplied", premultiplied, premultiplied.convertToFormat(QImage::Format_ARGB32), true, 1},
        {"opaque with an alpha channel", opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied), opaque, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = PNGImageWriter::encode(c.image);
        const QImage decoded = QImage::fromData(png, "PNG");
        ASSERT_EQ(decoded.size(), c.image.size());
        EXPECT_EQ(decoded.hasAlphaChannel(), c.alpha);
        EXPECT_EQ(TestSupport::imageDifference(decoded.convertToFormat(QImage::Format_ARGB32),
                                               c.expected.convertToFormat(QImage::Format_ARGB32), c.tolerance),
                  0.0);
        // The translucent images were given no profile, so the pair of checks also shows that none
        // is added. Only the presence of a profile is compared here, not which one it is.
        EXPECT_EQ(decoded.dotsPerMeterX(), c.image.dotsPerMeterX());
        EXPECT_EQ(decoded.colorSpace().isValid(), c.image.colorSpace().isValid());
        MORVANE_RUN_TOOL(identify, QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), QStringLiteral("-")}, png);
        EXPECT_EQ(identify->output.trimmed(), QStringLiteral("PNG %1 %2").arg(c.image.width()).arg(c.image.height()).toUtf8())
            << identify->errors.toStdString();
    }
    EXPECT_TRUE(PNGImageWriter::encode(QImage()).isEmpty());
}

// Strips of an uneven count (a short last one) come out as Qt's writer writes the whole picture at
// the same quality: the same pixels after decoding, resolution and profile. A strip that cannot
// be drawn, a size past libjpeg's limit and nothing to write fail, saying why.
TEST(JPEGImageWriter, RowsWrittenStripByStripDecodeAsQtsWholePicture)
{
    // 250 rows in strips of 64 make three full strips and one of 58. The odd width of 333 also
    // leaves the last block of each row partly filled.
    QImage picture(333, 250, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the gradient has to cover all of it. The temporary
    // painter ends with this statement, before another one opens on the same image.
    QPainter(&picture).fillRect(picture.rect(), QLinearGradient(0, 0, 333, 250));
    {
        // The enclosing block ends this painter before the picture is changed further or copied.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(200, 30, 40));
        painter.drawEllipse(QRectF(40, 30, 200, 150));
        painter.fillRect(QRect(250, 0, 60, 250), QColor(20, 160, 60));
    }
    picture.setDotsPerMeterX(11811); // 300 dpi
    picture.setDotsPerMeterY(11811);
    picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    ImageRowSource source;
    source.size = picture.size();
    source.opaque = true;
    source.dotsPerMeter = picture.dotsPerMeterX();
    source.colorSpace = picture.colorSpace();
    source.stripRows = 64;
    int asked = 0;
    // Strips must be asked for from the top down, each starting where the one before ended. With
    // the total checked after encoding, this shows that no row is skipped or asked for twice.
    source.rows = [&](int first, int count) {
        EXPECT_EQ(first, asked);
        asked += count;
        return picture.copy(0, first, picture.width(), count);
    };
    KMError error;
    const QByteArray jpeg = JPEGImageWriter::encode(source, 85, &error);
    ASSERT_FALSE(jpeg.isEmpty()) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(asked, picture.height());

    QByteArray whole;
    QBuffer buffer(&whole);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    ASSERT_TRUE(writer.write(picture));
    const QImage decoded = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    const QImage decodedWhole = QImage::fromData(whole, "JPEG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(decoded.size(), picture.size());
    // Against Qt's file the tolerance is 2 levels, as both went through the same loss. Against the
    // original it is 64, with a small remainder allowed, because JPEG blurs hard edges such as the
    // ellipse's.
    EXPECT_EQ(TestSupport::imageDifference(decoded, decodedWhole, 2), 0.0);
    EXPECT_LT(TestSupport::imageDifference(decoded, picture, 64), 0.01);
    // Compared with Qt's decoded file rather than with 11811, because JPEG stores its density in
    // whole numbers and the value may shift in conversion.
    EXPECT_EQ(decoded.dotsPerMeterX(), decodedWhole.dotsPerMeterX());
    EXPECT_EQ(decoded.colorSpace(), picture.colorSpace());
    MORVANE_RUN_TOOL(identify, QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h %x"), QStringLiteral("-")}, jpeg);
    EXPECT_EQ(identify->output.trimmed(), QByteArray("JPEG 333 250 300")) << identify->errors.toStdString();

    ImageRowSource failing = source;
    // The strips at 0 and 64 succeed and the one at 128 is null, so the failure comes after output
    // has begun, and still no partial file may be returned.
    failing.rows = [&](int first, int count) { return first < 128 ? picture.copy(0, first, picture.width(), count) : QImage(); };
    // This one and the empty one keep the counting callback, whose counter already stands at 250.
    // They must be refused before any strip is asked for, or its check on the first row fails.
    ImageRowSource tooLarge = source;
    tooLarge.size = QSize(JPEGImageWriter::kMaxSide + 1, 10);
    ImageRowSource empty = source;
    empty.size = QSize();
    for (const ImageRowSource* refused : {&failing, &tooLarge, &empty}) {
        KMError refusal;
        EXPECT_TRUE(JPEGImageWriter::encode(*refused, 85, &refusal).isEmpty());
        EXPECT_FALSE(refusal.localizedFailureReason().isEmpty());
    }
}

TEST(PhotoshopImageWriter, ReadsBackWithItsSizeColoursAndResolution)
{
    const QImage few = pictureWritersFewColours();
    const QByteArray psd = PhotoshopImageWriter::encode(few, 144);
    ASSERT_TRUE(psd.startsWith("8BPS"));
    MORVANE_RUN_TOOL(identify, QStringLiteral("identify"),
                     {QStringLiteral("-format"), QStringLiteral("%m %w %h %x %[fx:p{0,0}.r*255] %[fx:p{6,0}.g*255]"), QStringLiteral("-")}, psd);
    EXPECT_EQ(identify->exitCode, 0) << identify->errors.toStdString();
    EXPECT_EQ(identify->output.trimmed(), QByteArray("PSD 37 21 144 255 128")) << identify->errors.toStdString();
    EXPECT_TRUE(PhotoshopImageWriter::encode(QImage(), 72).isEmpty());
}

TEST(EPSDataFromDrawing, GhostscriptRendersWhatQPainterDraws)
{
    // The origin is deliberately not zero: the drawing uses these coordinates, while the file's
    // bounding box has to start at 0 0.
    const QRectF bounds(10, 20, 120, 80);
    const auto draw = [](QPainter& painter) {
        painter.fillRect(QRectF(10, 20, 120, 80), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(200, 30, 30));
        painter.setPen(QPen(Qt::black, 3));
        painter.drawEllipse(QRectF(20, 30, 60, 50));
        painter.setBrush(QColor(0, 0, 255, 128)); // translucent over the white page
        painter.setPen(Qt::NoPen);
        painter.drawRect(QRectF(90, 40, 30, 30));
        painter.setBrush(QColor(0, 200, 0, 128)); // translucent over the ellipse and its outline
        painter.drawRect(QRectF(30, 45, 50, 25));
        // Stretched from 4 × 2 to 20 × 10, so placing and scaling an image is covered too.
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(QColor(0, 160, 0));
        painter.drawImage(QRectF(100, 80, 20, 10), image);
    };
    const QByteArray eps = EPSDataFromDrawing(bounds, draw);
    ASSERT_TRUE(eps.startsWith("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 80\n"));
    QImage expected(120, 80, QImage::Format_RGB32);
    {
        QPainter painter(&expected);
        // Moves the same drawing to the corner of the reference image, as the EPS does. Its first
        // fill covers every pixel, which matters because the image starts undefined.
        painter.translate(-bounds.topLeft());
        draw(painter);
    }
    // At 72 dpi one point is one pixel, and cropping to the bounding box makes the page 120 × 80,
    // the size of the reference.
    MORVANE_RUN_TOOL(gs, QStringLiteral("gs"),
                     {QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dQUIET"),
                      QStringLiteral("-dEPSCrop"), QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-r72"),
                      QStringLiteral("-dGraphicsAlphaBits=4"), QStringLiteral("-sOutputFile=-"), QStringLiteral("-")},
                     eps);
    ASSERT_EQ(gs->exitCode, 0) << gs->errors.toStdString();
    const QImage rendered = QImage::fromData(gs->output).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(rendered.size(), expected.size());
    // Two renderers smooth edges differently, so a small part of the picture may be further off
    // than 48 levels.
    EXPECT_LT(TestSupport::imageDifference(rendered, expected, 48), 0.03);
    EXPECT_TRUE(EPSDataFromDrawing(QRectF(), draw).isEmpty());
}
