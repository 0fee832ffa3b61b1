/*
 * Encodes one small image as TIFF and as PNG, then decodes both under several settings of the
 * pixel limit. Both formats must obey the same setting, and a refusal must name it in the message.
 */
#include "Graphics/GraphicsDefaults.h"
#include "Graphics/Image.h"
#include "Graphics/TIFFImageCodec.h"
#include "ImageTestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

TEST(GraphicsDefaults, TheLargestImageDecodedIsASetting)
{
    EXPECT_EQ(GraphicsDefaults::maximumImagePixels(), qint64(256) * 1024 * 1024);
    const QImage pixels = ImageTestSupport::quadrantImage(40, 30); // 1200 pixels
    const QByteArray tiff = TIFFImageCodec::encode({pixels}, TIFFCompression::LZW);
    const QByteArray png = [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        pixels.save(&buffer, "png");
        return bytes;
    }();
    ImageTestSupport::ScopedGraphicsDefaults defaults;
    struct Case {
        // A QVariant, because the setting is tried with text as well as with numbers.
        QVariant limit;
        bool accepted;
    };
    // Values that are not a positive integer leave the default in force.
    const Case cases[] = {{qint64(1200), true}, {qint64(1199), false}, {QStringLiteral("many"), true}, {qint64(-5), true}};
    // The limit is inclusive: 40 × 30 is 1200 pixels, which passes at 1200 and is refused at 1199.
    // The text and the negative number fall back to the default of 268,435,456 pixels, so they
    // pass too.
    for (const Case& c : cases) {
        defaults.set(GraphicsDefaults::MaximumImagePixelsKey, c.limit);
        for (const QByteArray& data : {tiff, png}) {
            KMError error;
            const bool loaded = bool(Image::imageWithData(data, {}, &error));
            EXPECT_EQ(loaded, c.accepted) << c.limit.toString().toStdString();
            if (!c.accepted) {
                EXPECT_EQ(error.code(), ImageErrorTooLarge);
                EXPECT_TRUE(error.displayString().contains(QStringLiteral("MaximumImagePixels")))
                    << error.displayString().toStdString();
            }
        }
    }
}
