// Images and fonts of files written by other programs, against what poppler's tools report:
// pdfimages -list agrees on each image's size, components and bits, our decoded pixels equal
// those pdfimages -png writes, and pdffonts names each font of the pages with its kind. Files
// come from the corpus and from Ghostscript, which writes the image kinds made here.
#include "TestSupport.h"

#include "PDFColorSpace.h"
#include "PDFDictionary.h"
#include "PDFFont.h"
#include "PDFFontType1.h"
#include "PDFFontType3.h"
#include "PDFImage.h"
#include "PDFPage.h"
#include "PDFTestFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kImageToolsCorpus = TestSupport::corpusPath(MORVANE_SOURCE_DIR, QStringLiteral("pdf"));

struct ListedImage {
    int index = 0;
    QString type;  // image, smask, mask, stencil
    int width = 0;
    int height = 0;
    QString color; // gray, rgb, cmyk, index, icc…
    int components = 0;
    int bits = 0;
    QString encoding; // image, jpeg, ccitt…
    int object = 0;   // 0 for inline images
};

QList<ListedImage> listedImages(const QByteArray& output)
{
    QList<ListedImage> images;
    static const QRegularExpression row(QStringLiteral(
        "^\\s*\\d+\\s+(\\d+)\\s+(\\S+)\\s+(\\d+)\\s+(\\d+)\\s+(\\S+)\\s+(\\d+)\\s+(\\d+)\\s+(\\S+)\\s+\\S+\\s+(\\d+|\\[inline\\])"),
        QRegularExpression::MultilineOption);
    for (auto match = row.globalMatch(QString::fromLatin1(output)); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        images.append({m.captured(1).toInt(), m.captured(2), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5),
                       m.captured(6).toInt(), m.captured(7).toInt(), m.captured(8), m.captured(9).toInt()});
    }
    return images;
}

// The largest difference of any channel between the two images, as RGB; 256 for other sizes.
int largestDifference(const QImage& ours, const QImage& theirs)
{
    if (ours.size() != theirs.size())
        return 256;
    const QImage a = ours.convertToFormat(QImage::Format_RGB32);
    const QImage b = theirs.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// How closely our pixels must match: samples exactly; JPEG decoders and the conversions of
// deep or CMYK samples to 8-bit RGB may round differently.
int toleranceFor(const ListedImage& listed)
{
    if (listed.encoding == QLatin1String("jpeg"))
        return 8;
    if (listed.color == QLatin1String("cmyk"))
        return 112; // poppler converts CMYK through its own ink table, not the naive product
    return 0;
}

// Compares every image of the file with pdfimages; answers how many were compared by pixels.
int compareImages(const QString& path, const Ref<PDFStorage>& storage)
{
    const auto list = TestSupport::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("img"));
    const auto png = TestSupport::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), path, root});
    if (!list || !png) {
        ADD_FAILURE() << "pdfimages is not installed (scripts/setup installs it)";
        return 0;
    }
    int compared = 0;
    for (const ListedImage& listed : listedImages(list->output)) {
        SCOPED_TRACE(QStringLiteral("%1 image %2 (object %3)").arg(QFileInfo(path).fileName()).arg(listed.index).arg(listed.object).toStdString());
        if (listed.object == 0)
            continue; // inline images are the interpreter's
        // A soft mask or mask is listed under the number of the image that names it.
        Ref<PDFObject> listedObject = storage->objectForNumber(uint32_t(listed.object));
        if ((listed.type == QLatin1String("smask") || listed.type == QLatin1String("mask")) && listedObject && listedObject->dictionary())
            listedObject = Ref<PDFObject>(listedObject->dictionary()->objectForKey(listed.type == QLatin1String("smask") ? QStringLiteral("SMask") : QStringLiteral("Mask")));
        const Ref<PDFXObject> object = PDFXObject::resourceName(QStringLiteral("Im"), listedObject.get());
        auto* image = dynamic_cast<PDFImage*>(object.get());
        if (!image) {
            ADD_FAILURE() << "not an image";
            continue;
        }
        EXPECT_EQ(image->width(), listed.width);
        EXPECT_EQ(image->height(), listed.height);
        EXPECT_EQ(image->bitsPerComponent(), listed.bits);
        EXPECT_EQ(image->samplesPerPixel(), listed.components);
        if (listed.encoding != QLatin1String("image") && listed.encoding != QLatin1String("jpeg")) {
            EXPECT_TRUE(image->image().isNull()); // CCITT, JBIG2: not decoded here
            continue;
        }
        QImage theirs(QStringLiteral("%1-%2.png").arg(root).arg(listed.index, 3, 10, QLatin1Char('0')));
        if (listed.bits == 16 && listed.components == 3 && listed.type == QLatin1String("image")) {
            // pdfimages undoes PNG prediction of 16-bit samples a byte off (the corpus's
            // png-filters file); qpdf's decoded samples are the reference for those.
            const auto samples = TestSupport::runTool(QStringLiteral("qpdf"), {QStringLiteral("--decode-level=all"),
                QStringLiteral("--show-object=%1").arg(listed.object), QStringLiteral("--filtered-stream-data"), path});
            if (samples && samples->output.size() >= qsizetype(listed.width) * listed.height * 6) {
                theirs = QImage(listed.width, listed.height, QImage::Format_RGB888);
                for (int y = 0; y < listed.height; ++y)
                    for (int x = 0; x < listed.width * 3; ++x)
                        theirs.scanLine(y)[x] = uchar(samples->output[(qsizetype(y) * listed.width * 3 + x) * 2]);
            }
        }
        if (theirs.isNull() || image->image().isNull()) {
            ADD_FAILURE() << "no pixels to compare: " << qPrintable(image->failureReason());
            continue;
        }
        EXPECT_LE(largestDifference(image->image(), theirs), toleranceFor(listed));
        ++compared;
    }
    return compared;
}

// Compares the fonts of every page's resources with pdffonts, by object number.
int compareFonts(const QString& path, const Ref<PDFStorage>& storage)
{
    const auto fonts = TestSupport::runTool(QStringLiteral("pdffonts"), {path});
    if (!fonts) {
        ADD_FAILURE() << "pdffonts is not installed (scripts/setup installs it)";
        return 0;
    }
    QHash<int, QPair<QString, QString>> listed; // object: name, type
    static const QRegularExpression row(QStringLiteral("^(\\S+)\\s+(.+?)\\s{2,}\\S+\\s+(?:yes|no)\\s+(?:yes|no)\\s+(?:yes|no)\\s+(\\d+)\\s+\\d+$"),
                                        QRegularExpression::MultilineOption);
    for (auto match = row.globalMatch(QString::fromLatin1(fonts->output)); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        listed.insert(m.captured(3).toInt(), {m.captured(1), m.captured(2).trimmed()});
    }
    int compared = 0;
    PDFResourceTable context;
    for (const Ref<PDFPage>& page : storage->pages()) {
        PDFResourceTable table;
        PDFFont::loadFromPDFResourcesDictionary(page->resourceDictionary(), table, context);
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            const int number = it.value()->resourceName().mid(QStringLiteral("KytoPDFResource").size()).toInt();
            SCOPED_TRACE(QStringLiteral("%1 font %2").arg(QFileInfo(path).fileName(), it.key()).toStdString());
            if (number < 0)
                continue; // direct font objects have no number to match
            if (!listed.contains(number)) {
                ADD_FAILURE() << "pdffonts does not list object " << number;
                continue;
            }
            const auto& [name, type] = listed.value(number);
            if (type == QLatin1String("Type 3")) {
                EXPECT_TRUE(dynamic_cast<PDFFontType3*>(it.value().get()));
            } else {
                auto* font = dynamic_cast<PDFFontType1*>(it.value().get());
                EXPECT_TRUE(font && font->pdfFontName() == name) << qPrintable(name);
            }
            ++compared;
        }
    }
    return compared;
}

TEST(PDFImageTools, CorpusImagesAndFontsAgreeWithPoppler)
{
    MORVANE_REQUIRE_CORPUS(kImageToolsCorpus);
    int images = 0;
    int fonts = 0;
    for (const QFileInfo& file : QDir(kImageToolsCorpus).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name)) {
        QFile input(file.filePath());
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const Ref<PDFStorage> storage = PDFTestFiles::opened(input.readAll());
        if (!storage->isValid())
            continue; // refused with its reason: the storage tests check those
        images += compareImages(file.filePath(), storage);
        fonts += compareFonts(file.filePath(), storage);
    }
    EXPECT_GT(images, 3);
    EXPECT_GT(fonts, 5);
}

// Hex of n bytes made by f(i).
template <typename F>
QByteArray hexOf(int n, F f)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes.append(char(f(i)));
    return bytes.toHex();
}

TEST(PDFImageTools, GhostscriptImagesOfEveryKindAgreeWithPoppler)
{
    QTemporaryDir folder;
    const QString ps = folder.filePath(QStringLiteral("images.ps"));
    const QString pdf = folder.filePath(QStringLiteral("images.pdf"));
    // Each image in its own place; sizes above Ghostscript's inline limit so they are objects.
    auto image = [](const char* space, int width, int height, int bits, const char* decode, const QByteArray& hex, int y) {
        return QByteArray(space) + " setcolorspace gsave 20 " + QByteArray::number(y) + " translate 200 60 scale << /ImageType 1 /Width " +
               QByteArray::number(width) + " /Height " + QByteArray::number(height) + " /BitsPerComponent " + QByteArray::number(bits) +
               " /Decode " + decode + " /ImageMatrix [" + QByteArray::number(width) + " 0 0 -" + QByteArray::number(height) + " 0 " +
               QByteArray::number(height) + "] /DataSource <" + hex + "> >> image grestore\n";
    };
    const int w = 64, h = 48;
    QByteArray program = "%!PS\n";
    program += image("/DeviceGray", w, h, 8, "[0 1]", hexOf(w * h, [](int i) { return (i * 7) & 0xFF; }), 20);
    program += image("/DeviceRGB", w, h, 8, "[0 1 0 1 0 1]", hexOf(w * h * 3, [](int i) { return (i * 13 + i / 191) & 0xFF; }), 90);
    program += image("/DeviceCMYK", w, h, 8, "[0 1 0 1 0 1 0 1]", hexOf(w * h * 4, [](int i) { return (i % 4 == 3) ? 0 : (i * 5) & 0xFF; }), 160);
    program += image("[/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>]", w, h, 8, "[0 255]", hexOf(w * h, [](int i) { return (i / 5) % 4; }), 230);
    program += image("[/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>]", w, h, 2, "[0 3]", hexOf(w * h / 4, [](int i) { return (i * 37) & 0xFF; }), 300);
    const int monoWidth = 250; // not a multiple of 8: rows are padded
    program += image("/DeviceGray", monoWidth, h, 1, "[0 1]", hexOf((monoWidth + 7) / 8 * h, [](int i) { return (i * 29) & 0xFF; }), 370);
    program += "showpage\n";
    ASSERT_TRUE(TestSupport::writeFile(ps, program));
    MORVANE_RUN_TOOL(gs, QStringLiteral("gs"),
                     {QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-q"),
                      QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-dCompatibilityLevel=1.4"),
                      QStringLiteral("-dAutoFilterColorImages=false"), QStringLiteral("-dColorImageFilter=/FlateEncode"),
                      QStringLiteral("-dAutoFilterGrayImages=false"), QStringLiteral("-dGrayImageFilter=/FlateEncode"),
                      QStringLiteral("-dMonoImageFilter=/FlateEncode"),
                      QStringLiteral("-dDownsampleColorImages=false"), QStringLiteral("-dDownsampleGrayImages=false"),
                      QStringLiteral("-dDownsampleMonoImages=false"), QStringLiteral("-dMaxInlineImageSize=0"),
                      QStringLiteral("-sOutputFile=") + pdf, ps});
    ASSERT_EQ(gs->exitCode, 0) << gs->errors.constData();
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const Ref<PDFStorage> storage = PDFTestFiles::opened(written.readAll());
    ASSERT_TRUE(storage->isValid()) << qPrintable(storage->errorString());

    MORVANE_RUN_TOOL(list, QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QStringList kinds;
    for (const ListedImage& listed : listedImages(list->output))
        kinds << QStringLiteral("%1 %2").arg(listed.color).arg(listed.bits);
    EXPECT_EQ(kinds, QStringList({QStringLiteral("gray 8"), QStringLiteral("rgb 8"), QStringLiteral("cmyk 8"), QStringLiteral("index 8"),
                                  QStringLiteral("index 2"), QStringLiteral("gray 1")}));
    EXPECT_EQ(compareImages(pdf, storage), 6);
}

} // namespace
