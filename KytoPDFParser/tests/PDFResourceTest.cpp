// Page resources loaded through the cache by object number, external objects by subtype, forms'
// data, and images: their parameters, decoding of samples and of encoded data, and the limits
// hostile images meet.
#include "PDFColorSpace.h"
#include "PDFColorSpaceIndexed.h"
#include "PDFDictionary.h"
#include "PDFFont.h"
#include "PDFForm.h"
#include "PDFImage.h"
#include "PDFPage.h"
#include "PDFStream.h"
#include "PDFTestFiles.h"

#include "Graphics/GraphicsContext.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using PDFTestFiles::handMadePDF;
using PDFTestFiles::opened;
using PDFTestFiles::parsedObject;
using PDFTestFiles::streamObject;

// An image object of the dictionary entries and samples, made as a file holds it.
Ref<PDFImage> imageOf(const QByteArray& entries, const QByteArray& samples)
{
    // Objects are numbered from 1 in list order, so the catalog is 1 and the image stream is 2,
    // the number looked up below.
    const QByteArray pdf = handMadePDF({"<< /Type /Catalog >>", streamObject("/Type /XObject /Subtype /Image " + entries, samples)});
    const Ref<PDFStorage> storage = opened(pdf); // no pages: its objects still resolve
    const Ref<PDFXObject> object = PDFXObject::resourceName(QStringLiteral("Im1"), storage->objectForNumber(2).get());
    // The cast gives a null Ref if the entries produced no object or one of another kind. Callers
    // that go on to use the image check for this first where the parameters vary.
    return Ref<PDFImage>(dynamic_cast<PDFImage*>(object.get()));
}

// Compresses into zlib's format, which is what FlateDecode reads. compressBound gives the largest
// size the result can need; compress then writes the real size back into length, and the buffer is
// cut to it.
QByteArray flated(const QByteArray& bytes)
{
    uLongf length = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()));
    out.resize(qsizetype(length));
    return out;
}

TEST(PDFResource, PagesShareResourcesByObjectNumberAndMakeDirectOnesEachTime)
{
    // Object 5 is a font that page one calls F1 and page two calls R7; object 6 is a form called
    // Im and Im2. Both pages also have a font D1 written directly in the dictionary, with equal
    // contents but no object number. Page one names the font and a PostScript object as external
    // objects as well.
    const QByteArray pdf = handMadePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F1 5 0 R /D1 << /Subtype /Type1 /BaseFont /Courier >> >> "
        "/XObject << /X5 5 0 R /Im 6 0 R /PS 7 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /R7 5 0 R /D1 << /Subtype /Type1 /BaseFont /Courier >> >> "
        "/XObject << /Im2 6 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        streamObject("/Subtype /Form /BBox [0 0 10 10]", "0 0 m"),
        streamObject("/Subtype /PS", ""),
    });
    const Ref<PDFStorage> storage = opened(pdf);
    ASSERT_TRUE(storage->isValid());
    // This is the cache shared by all four loads, keyed by object number as text. The four tables
    // below are keyed by the name a page uses, so one cached resource can appear under different
    // names.
    PDFResourceTable context;
    PDFResourceTable fonts1, fonts2, objects1, objects2;
    PDFDictionary* resources1 = storage->pages()[0]->resourceDictionary();
    PDFDictionary* resources2 = storage->pages()[1]->resourceDictionary();
    PDFFont::loadFromPDFResourcesDictionary(resources1, fonts1, context);
    PDFXObject::loadFromPDFResourcesDictionary(resources1, objects1, context);
    PDFFont::loadFromPDFResourcesDictionary(resources2, fonts2, context);
    PDFXObject::loadFromPDFResourcesDictionary(resources2, objects2, context);

    ASSERT_TRUE(fonts1.value(QStringLiteral("F1")));
    // Both pages must get the very same font object, because both names lead to object 5.
    EXPECT_EQ(fonts1.value(QStringLiteral("F1")), fonts2.value(QStringLiteral("R7")));
    EXPECT_EQ(fonts1.value(QStringLiteral("F1"))->resourceName(), QStringLiteral("KytoPDFResource5"));
    // A direct dictionary has no number to be found by, so each load makes a new font; its
    // resource name ends in -1 instead of an object number.
    EXPECT_NE(fonts1.value(QStringLiteral("D1")), fonts2.value(QStringLiteral("D1")));
    EXPECT_EQ(fonts1.value(QStringLiteral("D1"))->resourceName(), QStringLiteral("KytoPDFResource-1"));
    // The font object named as an external object is none (not a stream); the PostScript
    // object is left out; the form is shared.
    EXPECT_EQ(QStringList(objects1.keys()), QStringList{QStringLiteral("Im")});
    EXPECT_EQ(objects1.value(QStringLiteral("Im")), objects2.value(QStringLiteral("Im2")));
    // The two entries are font 5 and form 6. The direct fonts are not cached, and the PostScript
    // object adds nothing. Entry 5 must still be a font although page one also asked for it as an
    // external object.
    EXPECT_EQ(context.size(), 2);
    EXPECT_EQ(context.value(QStringLiteral("5"))->resourceKind(), PDFResource::Kind::Font);

    // Loading again empties the table first.
    PDFFont::loadFromPDFResourcesDictionary(nullptr, fonts1, context);
    EXPECT_TRUE(fonts1.isEmpty());
}

TEST(PDFResource, OneObjectNamedAsTwoKindsGivesEachTableItsOwnKind)
{
    // Object 2 is the name /DeviceRGB, which is valid as a colour space and not as a font. The
    // fonts are loaded first on purpose: the failed attempt must leave nothing in the shared
    // context that would keep the colour space from being made under the same number.
    const QByteArray pdf = handMadePDF({"<< /Type /Catalog >>", "/DeviceRGB",
                                        "<< /Font << /F 2 0 R >> /ColorSpace << /C 2 0 R >> >>"});
    const Ref<PDFStorage> storage = opened(pdf);
    PDFResourceTable context, fonts, spaces;
    PDFDictionary* resources = storage->objectForNumber(3)->dictionary();
    PDFFont::loadFromPDFResourcesDictionary(resources, fonts, context);
    EXPECT_TRUE(fonts.isEmpty()); // a name is no font dictionary
    PDFColorSpace::loadFromPDFResourcesDictionary(resources, spaces, context);
    ASSERT_TRUE(spaces.value(QStringLiteral("C")));
    EXPECT_EQ(spaces.value(QStringLiteral("C"))->resourceKind(), PDFResource::Kind::ColorSpace);
}

TEST(PDFForm, HoldsItsBoxMatrixResourcesAndContent)
{
    // The content is compressed so that the test also covers decoding. The matrix [2 0 0 2 5 6]
    // doubles both axes and then moves by 5 and 6, which is the QTransform expected below, with
    // its six values in the same order.
    const QByteArray pdf = handMadePDF({"<< /Type /Catalog >>",
                                        streamObject("/Subtype /Form /BBox [0 0 20 10] /Matrix [2 0 0 2 5 6] /Resources << /Font << >> >> "
                                                     "/Filter /FlateDecode",
                                                     flated("0 0 m 10 10 l S"))});
    const Ref<PDFStorage> storage = opened(pdf);
    const Ref<PDFXObject> object = PDFXObject::resourceName(QStringLiteral("Fm"), storage->objectForNumber(2).get());
    auto* form = dynamic_cast<PDFForm*>(object.get());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->boundingBox(), QRectF(0, 0, 20, 10));
    ASSERT_TRUE(form->matrix());
    EXPECT_EQ(*form->matrix(), QTransform(2, 0, 0, 2, 5, 6));
    ASSERT_TRUE(form->resources());
    EXPECT_TRUE(form->resources()->objectForKey(QStringLiteral("Font")));
    // content() returns the decoded bytes with the end marker appended, the same marker that page
    // data ends with.
    EXPECT_EQ(form->content(), "0 0 m 10 10 l S" + PDFPage::kEndMarker);
    EXPECT_EQ(form->description(), QStringLiteral("{ XObject:Fm }"));

    // The subtype alone does not make a form: a dictionary without a stream gives a null Ref.
    const Ref<PDFObject> bare = parsedObject("<< /Subtype /Form >>");
    EXPECT_FALSE(PDFXObject::resourceName(QStringLiteral("Fm"), bare.get())); // no stream
}

TEST(PDFImage, ReadsItsParametersAndDecodeLengths)
{
    // decode1 is the second number of the decode array, the upper end of the first component. For
    // a bad image the two decode columns are not compared, since the loop goes on to the next case
    // before reaching them.
    struct Case {
        const char* entries;
        bool good;
        int decodeLength;
        float decode1;
    };
    // Without a Decode entry there are two numbers per component: RGB gives 3 x 2 = 6 with an
    // upper end of 1. An indexed image has one component whose upper end is the highest sample,
    // 2^4 - 1 = 15 for four bits. A Decode entry is taken with its own length, so the CMYK case
    // keeps ten numbers although four components need eight.
    const Case cases[] = {
        {"/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", true, 6, 1},
        {"/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 1 <FF0000 0000FF>]", true, 2, 15},
        {"/Width 2 /Height 1 /ImageMask true", true, 2, 1},
        {"/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0]", true, 2, 0},
        {"/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK /Decode [0 1 0 1 0 1 0 1 0 9]", true, 10, 1},
        {"/Width 2 /Height 1 /BitsPerComponent 8", false, 0, 1},                       // no colour space
        {"/Width 0 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", false, 0, 1},
        {"/Width 2 /Height 1 /ColorSpace /DeviceGray", false, 0, 1},                   // no bits
        {"/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceN", false, 0, 1},  // unknown space
        {"/Width -2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const Ref<PDFImage> image = imageOf(c.entries, "\x01\x02\x03\x04\x05\x06");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->isGood(), c.good);
        // A bad image must still answer safely to a caller that skips isGood: image() is null, and
        // a reason is there to show.
        if (!c.good) {
            EXPECT_TRUE(image->image().isNull());
            EXPECT_FALSE(image->failureReason().isEmpty());
            continue;
        }
        EXPECT_EQ(image->decodeLength(), c.decodeLength);
        EXPECT_EQ(image->decodeFloatArray()[1], c.decode1);
        EXPECT_EQ(image->size(), QSizeF(2, 1));
    }
}

TEST(PDFImage, FillsBitmapsFromSamplesOfEveryDepth)
{
    struct Case {
        QByteArray entries;
        QByteArray samples;
        QList<QRgb> pixels; // row by row
    };
    // First case: A0 40 is 10100000 01000000; the first ten bits give white, black, white, six
    // blacks and a last... white at bit ten, and the other six bits are padding. In the two-bit
    // case 1B is 00 01 10 11, so the greys are 00, 55 and AA, with the fourth sample unused at
    // width 3. Sixteen-bit samples keep their high byte: 1234 gives 12. The mask byte 40 starts
    // 010, and a 0 bit comes out black.
    const Case cases[] = {
        // Rows start on byte boundaries: ten 1-bit pixels take two bytes a row.
        {"/Width 10 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray",
         QByteArray("\xA0\x40\xFF\xC0", 4),
         {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
          0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"/Width 3 /Height 1 /BitsPerComponent 2 /ColorSpace /DeviceGray", QByteArray("\x1B", 1), {0xFF000000, 0xFF555555, 0xFFAAAAAA}},
        {"/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", QByteArray("\xFF\x00\x00\x10\x20\x30", 6), {0xFFFF0000, 0xFF102030}},
        {"/Width 1 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceRGB", QByteArray("\x12\x34\x56\x78\x9A\xBC", 6), {0xFF12569A}},
        {"/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", QByteArray("\x00\x00\x00\x00\x00\xFF\xFF\x00", 8), {0xFFFFFFFF, 0xFFFF0000}},
        {"/Width 3 /Height 1 /BitsPerComponent 1 /ImageMask true", QByteArray("\x40", 1), {0xFF000000, 0xFFFFFFFF, 0xFF000000}},
        // Indexed, 8 bits with the highest index 255: each byte is its own entry.
        {"/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 255 <" + QByteArray(256 * 2, 'F').replace(0, 6, "001122") + ">]",
         QByteArray("\x00\x01\x02", 3), {0xFF000000, 0xFF111111, 0xFF222222}},
        // Highest index 3 in 8 bits: a sample is its own entry; one past the table (255, 128)
        // takes the highest entry.
        {"/Width 5 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF FFFFFF>]",
         QByteArray("\xFF\x80\x00\x01\x02", 5), {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
        // Two bits per index over the same table.
        {"/Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace [/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF FFFFFF>]",
         QByteArray("\x1B", 1), {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
        // A table shorter than its highest index: the entries it lacks are black.
        {"/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 255 <FF0000>]",
         QByteArray("\x00\x05", 2), {0xFFFF0000, 0xFF000000}},
        // Data shorter than the image: the rest is black.
        {"/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", QByteArray("\xFF\xFF\xFF\x80", 4),
         {0xFFFFFFFF, 0xFF800000, 0xFF000000, 0xFF000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.constData());
        const Ref<PDFImage> image = imageOf(c.entries, c.samples);
        ASSERT_TRUE(image && image->isGood());
        // The conversion brings images of different internal formats to one, so that pixels
        // compare with the 0xAARRGGBB literals above.
        const QImage decoded = image->image().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(decoded.isNull());
        QList<QRgb> pixels;
        // Rows form the outer loop because the expected lists are written row by row.
        for (int y = 0; y < decoded.height(); ++y)
            for (int x = 0; x < decoded.width(); ++x)
                pixels.append(decoded.pixel(x, y));
        EXPECT_EQ(pixels, c.pixels);
    }
    // Ten bits round up to two bytes. The value follows from the parameters, so an image without
    // samples can answer it.
    EXPECT_EQ(imageOf("/Width 10 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray", "")->bytesPerRow(), 2);
}

TEST(PDFImage, DecodesEncodedDataAndPredictedRows)
{
    // A single flat colour is used so that the compressed picture can be compared by one pixel.
    QImage source(16, 8, QImage::Format_RGB32);
    source.fill(QColor(200, 40, 40));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "JPEG", 95));
    const Ref<PDFImage> photo = imageOf("/Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode", jpeg);
    const QImage decoded = photo->image();
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(16, 8));
    // JPEG is lossy, so the red value may differ a little from 200; a tolerance of 4 still tells a
    // decoded photo from a black one.
    EXPECT_NEAR(qRed(decoded.pixel(3, 3)), 200, 4);

    const Ref<PDFImage> garbage = imageOf("/Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode", "not a jpeg");
    // image() is asked before isBadImage because these parameters are acceptable by themselves; it
    // is the decoding that shows the data to be unusable.
    EXPECT_TRUE(garbage->image().isNull());
    EXPECT_TRUE(garbage->isBadImage());
    const Ref<PDFImage> fax = imageOf("/Width 16 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode", "xx");
    EXPECT_TRUE(fax->image().isNull());
    // An unsupported filter is a failure of its own, and the reason names the filter so that a
    // user can tell it from damaged data.
    EXPECT_EQ(fax->failureReason(), QStringLiteral("The filter CCITTFaxDecode is not decoded."));

    // PNG rows: Sub, Up and Paeth over two RGB pixels a row.
    const QByteArray predicted("\x01\x10\x20\x30\x01\x01\x01"
                               "\x02\x01\x01\x01\x00\x00\x00"
                               "\x04\x00\x00\x00\x00\x00\x00",
                               21);
    // Each row is a filter byte and 2 x 3 colour bytes, so three rows make 21; the length is
    // passed because the literal contains zero bytes. Sub adds the pixel to the left: 10 20 30
    // plus 01 01 01 gives 11 21 31. Up adds the row above: 10 20 30 plus 01 01 01 gives 11 21 31
    // at the left. Paeth with zero differences then repeats the row above, as its prediction is 11
    // 21 31 for both pixels.
    const Ref<PDFImage> png = imageOf("/Width 2 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode "
                                      "/DecodeParms << /Predictor 15 /Colors 3 /Columns 2 >>",
                                      flated(predicted));
    const QImage rows = png->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(rows.isNull());
    EXPECT_EQ(rows.pixel(1, 0), qRgb(0x11, 0x21, 0x31));
    EXPECT_EQ(rows.pixel(0, 1), qRgb(0x11, 0x21, 0x31));
    EXPECT_EQ(rows.pixel(1, 2), qRgb(0x11, 0x21, 0x31));
}

TEST(PDFImage, HostileSizesAreRefusedWithoutAllocating)
{
    // The size claims 10,000,000,000 pixels, about 30 GB of samples, against four bytes of data.
    // The refusal has to come from the claimed dimensions, before a bitmap is made.
    const Ref<PDFImage> huge = imageOf("/Width 100000 /Height 100000 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "tiny");
    ASSERT_TRUE(huge->isGood()); // the parameters are sound; the size is refused when decoding
    EXPECT_TRUE(huge->image().isNull());
    EXPECT_TRUE(huge->isBadImage());
    EXPECT_TRUE(huge->failureReason().contains(QStringLiteral("larger than")));
    // Three bits per component is not a depth the decoder handles, and the next image combines
    // sixteen bits with an indexed space. Both are expected to give a null image.
    const Ref<PDFImage> odd = imageOf("/Width 4 /Height 4 /BitsPerComponent 3 /ColorSpace /DeviceRGB", "tiny");
    EXPECT_TRUE(odd->image().isNull());
    const Ref<PDFImage> deep = imageOf("/Width 4 /Height 4 /BitsPerComponent 16 /ColorSpace [/Indexed /DeviceRGB 1 <000000>]", "tiny");
    EXPECT_TRUE(deep->image().isNull());

    // A bad image is marked with the bad-image rectangle when drawn.
    QImage canvas(10, 10, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // An image is drawn into the unit square of its coordinate system, so scaling by 10 spreads it
    // over the whole canvas.
    painter.scale(10, 10);
    GraphicsContext context(&painter);
    huge->executeInState(context, false);
    // Painting has to be finished before the canvas pixels are read.
    painter.end();
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(0, 102, 128));
    // The corner stays white, so the rectangle for a bad image leaves a margin inside the image's
    // area.
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 255));
}

} // namespace
