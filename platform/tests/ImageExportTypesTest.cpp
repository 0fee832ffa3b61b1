// Image encoders by name: the names and extensions offered, export at a resolution the file
// records (read back by ImageMagick), CMYK and alpha layouts, and the picture-file header rule.
#include "TestSupport.h"

#include "Graphics/Image.h"
#include "Graphics/ImageQuickTimeExport.h"

#include <QImage>
#include <QRandomGenerator>

#include <cmath>

#include <gtest/gtest.h>

using namespace ImageQuickTimeExport;

namespace {

// Opaque noise from a fixed seed, so two calls with the same format give equal images. The random
// part fills the 24 colour bits and the top byte stays 0xFF; with no transparency, straight and
// premultiplied formats hold the same values, and only the format tells them apart.
QImage imageExportNoise(QImage::Format format)
{
    QImage image(23, 17, format);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xFF000000u | random.bounded(0x1000000u));
    return image;
}

// Interleaved samples without row padding: 16 bytes a row for CMYK and 20 with alpha, so 48 or 60
// in all. The multiplier 37 is odd, so no value repeats within 256 samples; sample 7, for example,
// is 259 % 256 = 3.
ExportBitmap cmykBitmap(bool alpha)
{
    ExportBitmap bitmap;
    bitmap.width = 4;
    bitmap.height = 3;
    bitmap.samplesPerPixel = alpha ? 5 : 4;
    bitmap.hasAlpha = alpha;
    bitmap.bytesPerRow = bitmap.width * bitmap.samplesPerPixel;
    for (int i = 0; i < bitmap.bytesPerRow * bitmap.height; ++i)
        bitmap.samples.append(char(i * 37 % 256));
    return bitmap;
}

} // namespace

TEST(ImageQuickTimeExport, TypesNameTheirLowerCaseExtensions)
{
    const QMap<QString, QString>& types = availableExportTypes();
    EXPECT_EQ(types.value(QStringLiteral("Photoshop")), QStringLiteral("psd"));
    EXPECT_EQ(types.value(QStringLiteral("PICT")), QStringLiteral("pict"));
    EXPECT_EQ(types.value(QStringLiteral("PNG")), QStringLiteral("png"));
    EXPECT_EQ(types.value(QStringLiteral("JPEG")), QStringLiteral("jpg"));
    // The rule covers the whole table, so a newly added type is checked here without being listed
    // above.
    for (auto it = types.cbegin(); it != types.cend(); ++it)
        EXPECT_TRUE(!it.value().isEmpty() && it.value() == it.value().toLower() && !it.value().contains(QLatin1Char(' ')))
            << it.key().toStdString() << " → " << it.value().toStdString();
}

TEST(ImageQuickTimeExport, AnUnknownNameOrAnEmptyBitmapIsAnErrorWithItsReason)
{
    const ExportBitmap pixels = ExportBitmap::fromQImage(imageExportNoise(QImage::Format_RGB32));
    const struct {
        const char* name;
        ExportBitmap bitmap;
        const char* encoder;
    } cases[] = {
        {"unknown encoder", pixels, "Lantern Slide"},
        {"no pixels", ExportBitmap{}, "PNG"},
        {"rows longer than the samples", [&] {
             // Dropping one byte leaves the last row incomplete, while the width, height and row
             // length still describe the full bitmap.
             ExportBitmap shortened = pixels;
             shortened.samples.chop(1);
             return shortened;
         }(), "PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KMError error;
        EXPECT_TRUE(quickTimeExportAsType(c.bitmap, QString::fromUtf8(c.encoder), 72, &error).isEmpty());
        EXPECT_FALSE(error.isNull());
        EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    }
    KMError error;
    // The overload that takes an Image must give a reason as well, and the reason must quote the
    // unknown name.
    EXPECT_TRUE(quickTimeExportAsType(*Image::imageWithBitmap(imageExportNoise(QImage::Format_RGB32)), QStringLiteral("Nope"), 72, &error).isEmpty());
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("Nope")));
}

TEST(ImageQuickTimeExport, APictureFileLosesItsHeader)
{
    QByteArray file;
    // The pattern repeats after 251 bytes, which does not divide 512, so the byte at 512 is 10 and
    // not the 0 that starts the file. A header cut at the wrong length would therefore show in the
    // comparison.
    for (int i = 0; i < 600; ++i)
        file.append(char(i % 251));
    const QByteArray picture = pictureWithoutFileHeader(file);
    EXPECT_EQ(picture.size(), 88);
    EXPECT_EQ(picture, file.mid(512));
    // A file of exactly the header length has no picture after it, and a shorter one has not even
    // a full header; both give empty data.
    EXPECT_TRUE(pictureWithoutFileHeader(file.left(512)).isEmpty());
    EXPECT_TRUE(pictureWithoutFileHeader(file.left(100)).isEmpty());

    const QByteArray exported = quickTimeExportAsType(ExportBitmap::fromQImage(imageExportNoise(QImage::Format_RGB32)), QStringLiteral("PICT"), 72);
    ASSERT_GT(exported.size(), kPICTFileHeaderSize);
    EXPECT_EQ(exported.left(kPICTFileHeaderSize), QByteArray(kPICTFileHeaderSize, '\0'));
}

TEST(ImageQuickTimeExport, PhotoshopAt300DPIReadsBackWithItsPixelsAndResolution)
{
    const QImage noise = imageExportNoise(QImage::Format_RGB32);
    // As the renderer passes it: the pixels-per-point preference (a 32-bit float) times 72.
    const double dotsPerInch = double(float(300.0 / 72.0)) * 72.0;
    // Going through a float turns 300 into about 299.99999, so an export that cut the value to a
    // whole number would record 299.
    const QByteArray psd = quickTimeExportAsType(*Image::imageWithBitmap(noise), QStringLiteral("Photoshop"), dotsPerInch);
    ASSERT_TRUE(psd.startsWith("8BPS"));
    MORVANE_RUN_TOOL(identify, QStringLiteral("identify"),
                     {QStringLiteral("-format"), QStringLiteral("%m %w %h %x %y %[colorspace]"), QStringLiteral("psd:-")}, psd);
    EXPECT_EQ(identify->output.trimmed(), QByteArray("PSD 23 17 300 300 sRGB")) << identify->errors.toStdString();
    MORVANE_RUN_TOOL(convert, QStringLiteral("convert"), {QStringLiteral("psd:-"), QStringLiteral("png:-")}, psd);
    // QImage equality also compares the pixel format, so the decoded PNG is brought to the format
    // of the source first.
    const QImage back = QImage::fromData(convert->output, "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(back, noise) << convert->errors.toStdString();
}

TEST(ImageQuickTimeExport, CMYKStaysCMYKAndAlphaLayoutsAreKept)
{
    const struct {
        const char* name;
        ExportBitmap bitmap;
        // The two numbers in each layout are bits per sample and bits per pixel: four 8-bit
        // samples make 32, five make 40 and three make 24.
        ExportBitmapLayout layout;
    } cases[] = {
        {"CMYK", cmykBitmap(false), {ExportBitmapLayout::ColorSpace::DeviceCMYK, ExportBitmapLayout::Alpha::None, 8, 32}},
        {"CMYK with alpha", cmykBitmap(true), {ExportBitmapLayout::ColorSpace::DeviceCMYK, ExportBitmapLayout::Alpha::Last, 8, 40}},
        {"RGBA alpha first, straight", [] {
             ExportBitmap b = ExportBitmap::fromQImage(imageExportNoise(QImage::Format_ARGB32));
             // Only the flag changes; the samples are not moved, as just the reported layout is
             // compared.
             b.alphaFirst = true;
             return b;
         }(), {ExportBitmapLayout::ColorSpace::DeviceRGB, ExportBitmapLayout::Alpha::First, 8, 32}},
        {"premultiplied", ExportBitmap::fromQImage(imageExportNoise(QImage::Format_ARGB32_Premultiplied)),
         {ExportBitmapLayout::ColorSpace::DeviceRGB, ExportBitmapLayout::Alpha::PremultipliedLast, 8, 32}},
        {"a bitmap that cannot say", [] {
             ExportBitmap b = ExportBitmap::fromQImage(imageExportNoise(QImage::Format_ARGB32));
             b.alphaFirst = true;
             // Without a reported format, the flag set above and the straight alpha are
             // disregarded, and premultiplied alpha last is expected.
             b.reportsFormat = false;
             return b;
         }(), {ExportBitmapLayout::ColorSpace::DeviceRGB, ExportBitmapLayout::Alpha::PremultipliedLast, 8, 32}},
        {"RGB", ExportBitmap::fromQImage(imageExportNoise(QImage::Format_RGB32)),
         {ExportBitmapLayout::ColorSpace::DeviceRGB, ExportBitmapLayout::Alpha::None, 8, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ExportBitmapLayout> layout = layoutOfBitmap(c.bitmap);
        ASSERT_TRUE(layout);
        EXPECT_EQ(*layout, c.layout);
    }

    const QByteArray psd = quickTimeExportAsType(cmykBitmap(false), QStringLiteral("Photoshop"), 72);
    MORVANE_RUN_TOOL(identify, QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[colorspace] %[channels]"), QStringLiteral("psd:-")}, psd);
    EXPECT_TRUE(identify->output.startsWith("CMYK")) << identify->output.toStdString() << identify->errors.toStdString();
    // Encoders without CMYK take the colours as RGB: no ink is white, full black is black.
    ExportBitmap paper = cmykBitmap(false);
    paper.samples.fill('\0');
    // Sample 3 is the black ink of the first pixel, so that pixel turns black; the second pixel,
    // samples 4 to 7, has no ink and turns white.
    paper.samples[3] = char(255);
    const QImage png = QImage::fromData(quickTimeExportAsType(paper, QStringLiteral("PNG"), 72), "PNG");
    EXPECT_EQ(png.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(png.pixel(1, 0), qRgb(255, 255, 255));
}

TEST(ImageQuickTimeExport, QtEncodersRecordTheResolution)
{
    const QByteArray png = quickTimeExportAsType(ExportBitmap::fromQImage(imageExportNoise(QImage::Format_RGB32)), QStringLiteral("PNG"), 150);
    const QImage back = QImage::fromData(png, "PNG");
    ASSERT_FALSE(back.isNull());
    // PNG stores whole pixels per metre: 150 dpi is 5905.5, which reads back as about 149.99 or
    // 150.01, hence the tolerance.
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 150, 0.5);
    EXPECT_NEAR(back.dotsPerMeterY() * 0.0254, 150, 0.5);
}
