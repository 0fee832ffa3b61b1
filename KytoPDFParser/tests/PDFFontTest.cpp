// Fonts of a page: their encodings with differences, advances from Widths or from the metrics
// of the installed standard fonts, the resident font each is drawn with, and Type 3 fonts.
#include "PDFDictionary.h"
#include "PDFFont.h"
#include "PDFFontType1.h"
#include "PDFFontType3.h"
#include "PDFTestFiles.h"

#include "Graphics/GraphicsContext.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using PDFTestFiles::handMadePDF;
using PDFTestFiles::opened;
using PDFTestFiles::parsedObject;

// Every font made here has the resource name F1, which is why it turns up in the description()
// strings below.
Ref<PDFFont> fontOf(const QByteArray& dictionary)
{
    return PDFFont::resourceName(QStringLiteral("F1"), parsedObject(dictionary).get());
}

// TrueType dictionaries come back as this class too, so the tests use it for them as well. The
// reference points into the object that the Ref owns, so the caller keeps that Ref for as long as
// it uses the result.
PDFFontType1& type1(const Ref<PDFFont>& font)
{
    auto* t1 = dynamic_cast<PDFFontType1*>(font.get());
    EXPECT_TRUE(t1);
    return *t1;
}

TEST(PDFFont, EncodingsAreTheStandardTablesWithMacOSRomanEquivalents)
{
    // Character codes are single bytes and index these tables directly, so each table needs all
    // 256 entries. Codes without a glyph hold ".notdef" instead of being left out.
    for (const QString& name : PDFFont::kEncodingNames) {
        SCOPED_TRACE(qPrintable(name));
        const QStringList* encoding = PDFFont::encodingWithName(name);
        ASSERT_TRUE(encoding);
        EXPECT_EQ(encoding->size(), 256);
    }
    // An unknown name gives a null pointer, not an empty table.
    EXPECT_FALSE(PDFFont::encodingWithName(QStringLiteral("Identity-H")));
    struct Case {
        const char* encoding;
        int code;
        const char* glyph;
    };
    // The same code can mean different glyphs: 0x80 is the Euro in WinAnsiEncoding but the bullet
    // in PDFDocEncoding, where the Euro is at 0xA0.
    const Case cases[] = {
        {"StandardEncoding", 32, "space"},     {"StandardEncoding", 0x27, "quoteright"}, {"StandardEncoding", 0xE1, "AE"},
        {"MacRomanEncoding", 0x8E, "eacute"},  {"MacRomanEncoding", 0xDB, "currency"},   {"WinAnsiEncoding", 0x80, "Euro"},
        {"WinAnsiEncoding", 0xE9, "eacute"},   {"SymbolEncoding", 0x61, "alpha"},         {"PDFDocEncoding", 0x80, "bullet"},
        {"PDFDocEncoding", 0xA0, "Euro"},      {"MacExpertEncoding", 0x31, "oneoldstyle"}, {"StandardEncoding", 0x7F, ".notdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(PDFFont::encodingWithName(QLatin1String(c.encoding))->at(c.code), QLatin1String(c.glyph));
    }
    EXPECT_EQ(PDFFont::macOSRomanCodeForGlyphName(QStringLiteral("eacute")), 0x8E);
    EXPECT_EQ(PDFFont::macOSRomanCodeForGlyphName(QStringLiteral("7")), '7'); // through "seven"
    // 0 stands for no equivalent: this Mac OS Roman table has the currency sign at 0xDB, where a
    // later one has the Euro.
    EXPECT_EQ(PDFFont::macOSRomanCodeForGlyphName(QStringLiteral("Euro")), 0);
    EXPECT_EQ(PDFFont::pdfToMacOSRomanConversionArray()[0x80], 0xA5); // bullet
    EXPECT_EQ(PDFFont::pdfToMacOSRomanConversionArray()['A'], 'A');
}

TEST(PDFFont, HelveticaIsNativeWithTheMetricsOfTheInstalledFont)
{
    // With neither Widths nor Encoding in the dictionary, the advances come from the installed
    // font and the codes from the standard encoding.
    const Ref<PDFFont> font = fontOf("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    PDFFontType1& helvetica = type1(font);
    EXPECT_TRUE(helvetica.isNative());
    EXPECT_FALSE(helvetica.isDownloaded());
    EXPECT_EQ(helvetica.residentFontName(), QStringLiteral("Helvetica"));
    EXPECT_TRUE(helvetica.fontRef().isValid());
    // Widths are fractions of the font size: 278 thousandths give 0.278, so a space at size 10
    // advances by 2.78.
    EXPECT_NEAR(helvetica.width(' '), 0.278, 1e-9);
    EXPECT_NEAR(helvetica.width('A'), 0.667, 1e-9);
    EXPECT_EQ(helvetica.width(0x7F), 0.0); // no glyph in the standard encoding
    EXPECT_EQ(helvetica.spaceCharacterInFontEncoding(), 32);
    // In the standard encoding 0x27 is the curly quoteright, not the straight quote of ASCII, so
    // it has to map to 0xD5 and not to itself.
    EXPECT_EQ(helvetica.nativeToMacOSRomanEncoding()[0x27], 0xD5); // quoteright
    EXPECT_TRUE(helvetica.fontMatrix().has_value());
    EXPECT_GT(helvetica.boundingBox().height(), 0.5);
    EXPECT_EQ(helvetica.description(), QStringLiteral("{ PDF:Helvetica, Base:Helvetica, Name:F1 }"));

    const Ref<PDFFont> dingbats = fontOf("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    EXPECT_EQ(type1(dingbats).residentFontName(), QStringLiteral("ZapfDingbats"));
    EXPECT_NEAR(dingbats->width(' '), 0.278, 1e-9);
}

// The family and style are judged from words in the name, and from the descriptor's flags when the
// name says too little. "Black" counts as bold. Flags 2 marks a serif font; 65 is 64 + 1, italic
// and fixed pitch, hence Courier-Italic. An empty name without a descriptor ends at Helvetica.
TEST(PDFFont, UninstalledNamesResolveToTheClosestResidentFont)
{
    struct Case {
        const char* pdfName;
        const char* descriptor; // null: none
        const char* resident;
    };
    const Case cases[] = {
        {"Univers-Bold", nullptr, "Arial-Bold"},
        {"FooSans-BlackItalic", nullptr, "Helvetica-BoldOblique"},
        {"Palatino-Roman", nullptr, "Times-Roman"},
        {"Monaco", nullptr, "Courier"},
        {"Symbol-Foo", nullptr, "Symbol"},
        {"FooSerif", "<< /Flags 2 >>", "Times-Roman"},
        {"FooMono", "<< /Flags 65 >>", "Courier-Italic"},
        {"", nullptr, "Helvetica"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdfName);
        // Held in a variable because the call gets a bare pointer to the dictionary inside it.
        const Ref<PDFObject> descriptor = c.descriptor ? parsedObject(c.descriptor) : Ref<PDFObject>();
        EXPECT_EQ(PDFFontType1::closestResidentFontName(QLatin1String(c.pdfName), descriptor ? descriptor->dictionary() : nullptr),
                  QLatin1String(c.resident));
    }
    const Ref<PDFFont> font = fontOf("<< /Type /Font /Subtype /Type1 /BaseFont /FooSans-BlackItalic >>");
    // Not native means that another font stands in for the one named, and both the drawing and the
    // missing widths then use that one.
    EXPECT_FALSE(type1(font).isNative());
    EXPECT_EQ(type1(font).residentFontName(), QStringLiteral("Helvetica-BoldOblique"));
    EXPECT_NEAR(font->width('A'), 0.722, 1e-9); // Helvetica-BoldOblique's A
    // Flag 65536 marks a font whose letters are all capitals.
    const Ref<PDFFont> caps = fontOf("<< /Subtype /Type1 /BaseFont /FooCaps /FontDescriptor << /Flags 65536 >> >>");
    EXPECT_TRUE(caps->allCaps());
}

TEST(PDFFont, DifferencesReplaceGlyphsAndWidthsComeFromTheFile)
{
    // A number in Differences sets the code for the names after it, and each name moves on by one:
    // 65 /B changes only 65, and 254.7 is cut to 254, so a and b fill 254 and 255. Widths covers
    // the codes 32 to 34.
    const Ref<PDFFont> font = fontOf(
        "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding "
        "/Differences [32 /space /exclam 65 /B 254.7 /a /b /c] >> /FirstChar 32 /LastChar 34 /Widths [250 333 500] "
        "/FontDescriptor << /FontName /Helvetica /MissingWidth 100 >> >>");
    const QStringList& encoding = font->nativeEncoding();
    EXPECT_EQ(encoding[32], QStringLiteral("space"));
    EXPECT_EQ(encoding[33], QStringLiteral("exclam"));
    EXPECT_EQ(encoding[65], QStringLiteral("B"));
    EXPECT_EQ(encoding[66], QStringLiteral("B")); // WinAnsi's own
    EXPECT_EQ(encoding[254], QStringLiteral("a"));
    EXPECT_EQ(encoding[255], QStringLiteral("b")); // c would be 256: dropped
    // The Mac OS Roman table is built after the differences are applied: code 65 now shows B, so
    // it maps to 'B'.
    EXPECT_EQ(font->nativeToMacOSRomanEncoding()[65], 'B');
    EXPECT_NEAR(font->width(33), 0.333, 1e-6);
    // 31 lies just before FirstChar and 35 just after LastChar. Both take MissingWidth, 100 / 1000
    // = 0.1, and not a width from the installed Helvetica.
    EXPECT_NEAR(font->width(31), 0.1, 1e-6);
    EXPECT_NEAR(font->width(35), 0.1, 1e-6);

    // A Widths array shorter than its range: the codes it lacks take the missing width.
    const Ref<PDFFont> shortWidths = fontOf("<< /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 200 /Widths [600 (x)] >>");
    // There is no descriptor here, so the missing width is 0. Once the file has a Widths array,
    // the installed font's metrics don't fill its gaps.
    EXPECT_NEAR(shortWidths->width(32), 0.6, 1e-6);
    EXPECT_EQ(shortWidths->width(33), 0.0); // not a number
    EXPECT_EQ(shortWidths->width(34), 0.0);

    // No space glyph in the encoding: the space code is 32; one elsewhere is found.
    EXPECT_EQ(fontOf("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /NoSuchEncoding >>")->spaceCharacterInFontEncoding(), 32);
    // Code 32 now holds the glyph a, so the space code must be found by its glyph name and can't
    // be taken as 32.
    EXPECT_EQ(fontOf("<< /Subtype /Type1 /Encoding << /Differences [32 /a 40 /space] >> >>")->spaceCharacterInFontEncoding(), 40);
    // An encoding that is neither name nor dictionary is none: the standard one applies.
    EXPECT_EQ(fontOf("<< /Subtype /Type1 /BaseFont /Symbol /Encoding [1 2] >>")->nativeEncoding()[0x61], QStringLiteral("alpha"));
}

TEST(PDFFont, AFontWithoutWidthsIsMeasuredOnTheFontItIsDrawnWith)
{
    // There is no Widths array, so the advances have to be measured on the installed font.
    const Ref<PDFFont> font = fontOf("<< /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding >>");
    PDFFontType1& dejaVu = type1(font);
    ASSERT_TRUE(dejaVu.isNative());
    // A range and not an exact value, as the measured width may differ slightly between releases
    // of the font. The comparison of W with i rules out one default width for every code.
    EXPECT_GT(font->width('A'), 0.5);
    EXPECT_LT(font->width('A'), 0.9);
    EXPECT_GT(font->width('W'), font->width('i'));
}

TEST(PDFFont, ResidentGlyphsStretchToThePDFAdvanceUnlessTheirWidthIsZero)
{
    const Ref<PDFFont> font = fontOf("<< /Subtype /Type1 /BaseFont /FooSans /FirstChar 65 /LastChar 66 /Widths [1334 500] "
                                     "/Encoding << /Differences [66 /nosuchglyph] >> >>");
    ASSERT_FALSE(type1(font).isNative());
    // The image only gives the painter something to draw on; the test reads matrices, not pixels.
    // It is declared before the painter so that it outlives it.
    QImage image(8, 8, QImage::Format_ARGB32);
    QPainter painter(&image);
    GraphicsContext context(&painter);
    QTransform matrix(12, 0, 0, 12, 5, 6);
    // The matrix is changed in place: the x scale becomes 12 × 1.334 / 0.667 = 24, while the
    // translation stays, so the glyph grows from its origin.
    font->drawCharacter('A', matrix, context);
    EXPECT_NEAR(matrix.m11(), 24.0, 1e-6); // 1.334 / 0.667
    EXPECT_NEAR(matrix.dx(), 5.0, 1e-6);
    // The painter must be left with the stretched matrix, or the glyph would be drawn at its
    // resident width.
    EXPECT_EQ(painter.worldTransform(), matrix);
    QTransform unscaled(12, 0, 0, 12, 0, 0);
    font->drawCharacter('B', unscaled, context); // resident width 0: as given
    EXPECT_EQ(unscaled, QTransform(12, 0, 0, 12, 0, 0));
}

TEST(PDFFont, EmbeddedProgramsAreLoadedAndType3FontsAdvanceByNothing)
{
    QFile program(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // Skipping leaves the whole test, so the checks further down that don't need this file are not
    // run either.
    if (!program.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "fonts-dejavu is not installed";
    const QByteArray bytes = program.readAll();
    // The list makes object 1 the catalog, 2 the font, 3 its descriptor and 4 the font program.
    // The descriptor's "4 0 R" and the lookup of object 2 below depend on that order.
    const QByteArray pdf = handMadePDF({"<< /Type /Catalog >>",
                                        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Embedded /FirstChar 65 /LastChar 65 "
                                        "/Widths [700] /FontDescriptor 3 0 R >>",
                                        "<< /Type /FontDescriptor /FontName /ABCDEF+Embedded /Flags 32 /FontFile2 4 0 R >>",
                                        PDFTestFiles::streamObject("", bytes)});
    const Ref<PDFStorage> storage = opened(pdf);
    const Ref<PDFFont> font = PDFFont::resourceName(QStringLiteral("F2"), storage->objectForNumber(2).get());
    PDFFontType1& embedded = type1(font);
    EXPECT_TRUE(embedded.isDownloaded());
    // A font drawn with its own program has no resident font to name.
    EXPECT_TRUE(embedded.residentFontName().isEmpty());
    EXPECT_TRUE(embedded.fontRef().isValid());
    // The file's Widths entry of 700 decides the advance even though the program brings metrics of
    // its own.
    EXPECT_NEAR(font->width('A'), 0.7, 1e-6);

    // A program the font engine refuses: drawn with the closest resident font instead.
    const Ref<PDFFont> garbage = fontOf("<< /Subtype /Type1 /BaseFont /Garbage-Bold /FontDescriptor << /FontFile << >> >> >>");
    // The FontFile entry is an empty dictionary and holds no program. The font then counts as not
    // downloaded, and "Bold" in its name selects Helvetica-Bold.
    EXPECT_FALSE(type1(garbage).isDownloaded());
    EXPECT_EQ(type1(garbage).residentFontName(), QStringLiteral("Helvetica-Bold"));

    const Ref<PDFFont> type3 = fontOf("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
                                      "/CharProcs << /a 5 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] >>");
    ASSERT_TRUE(dynamic_cast<PDFFontType3*>(type3.get()));
    // Widths gives code 97 an advance of 1000, which would be 1 under the font matrix, yet width()
    // reports 0 for it as for every other code.
    for (int code = 0; code < 256; ++code)
        ASSERT_EQ(type3->width(uchar(code)), 0.0);
    // The differences are applied for Type 3 fonts as well; it is by these names that CharProcs
    // lists its glyphs.
    EXPECT_EQ(type3->nativeEncoding()[97], QStringLiteral("a"));
    EXPECT_EQ(static_cast<PDFFontType3*>(type3.get())->description(), QStringLiteral("{ Type 3 Font, Name:F1 }"));
    // An object that isn't a dictionary gives a null font, not a default one.
    EXPECT_FALSE(PDFFont::resourceName(QStringLiteral("F9"), parsedObject("/NotAFont").get()));
}

} // namespace
