// Writes the generated part of the seed corpora (fuzz/corpus/<target>/gen-*) with the program's
// own writers: small archives, RTF, TIFF, BMP, pictures, path and point archives. Run once by hand
// when a writer changes: fuzz-make-seeds <fuzz/corpus folder>.
#include "AppKit/AttributedStringArchive.h"
#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/RTFWriter.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/PropertyList.h"
#include "Graphics/PictRecorder.h"
#include "Graphics/TIFFImageCodec.h"
#include "geometry/KMPointArray.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QUrl>

namespace MakeSeedsDetail {

// Set once by main before the writers run. Every seed path starts with it, so a writer called
// earlier would aim at folders directly under the file system's root.
QString g_root;

// Makes the target's folder on demand and replaces a seed of the same name, so a rerun overwrites.
// Seeds whose names are no longer generated stay on disk and have to be deleted by hand. A file
// that can't be opened or takes fewer bytes than given ends the program.
void write(const char* target, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(g_root + QLatin1Char('/') + QLatin1String(target));
    QFile file(g_root + QLatin1Char('/') + QLatin1String(target) + QStringLiteral("/gen-") + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
}

// Goes through Qt's own image writers, picked by format name, whereas the TIFF target's seeds come
// from TIFFImageCodec. Qt needs a writer for each format passed, since otherwise the bytes stay
// empty, and the replay test rejects an empty file.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Painted as ARGB32 and converted last, because setPixel on an indexed or mono image expects a
// colour table index instead of a colour. Keep width at 5 or less and height at 4 or less: qRgba
// keeps the low 8 bits of each channel, so x = 5 would turn red 300 into 44.
QImage pattern(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 60, y * 80, (x + y) * 30, 255 - x * 40));
    return image.convertToFormat(format);
}

// The order matters to writeArchivesAndRTF, which numbers files by index and takes entry 1, the
// styled text, as an archive root.
QList<AttributedString> texts()
{
    ParagraphStyle centred;
    centred.setAlignment(NSTextAlignment(2));
    centred.setLineSpacing(2);
    centred.setFirstLineHeadIndent(12);
    centred.addTabStop(TextTab(NSTextTabType(0), 36));
    AttributedString styled(QStringLiteral("Bold red\ttab\nsecond paragraph \u00e9\u4e2d"), {
        {NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica-Bold"), 14))},
        {NSForegroundColorAttributeName, QVariant::fromValue(Color::colorWithCalibratedRed(1, 0, 0))},
        {NSParagraphStyleAttributeName, QVariant::fromValue(centred)}});
    // The ranges count UTF-16 units: 0-3 is "Bold", 5-7 "red", 8 the tab, 9-11 "tab", 12 the line
    // break and 13-18 "second". Changing the text means recounting them. The shadow stops at
    // "Bol", so the underlined word is split into two runs.
    styled.addAttribute(NSUnderlineStyleAttributeName, 1, NSMakeRange(0, 4));
    styled.addAttribute(NSKernAttributeName, 1.5, NSMakeRange(5, 3));
    styled.addAttribute(NSBaselineOffsetAttributeName, 3.0, NSMakeRange(9, 3));
    styled.addAttribute(NSStrikethroughStyleAttributeName, 1, NSMakeRange(13, 6));
    styled.addAttribute(NSShadowAttributeName, QVariant::fromValue(Shadow(QSizeF(1, -1), 2, Qt::gray)),
                        NSMakeRange(0, 3));
    return {AttributedString(QStringLiteral("plain")), styled,
            AttributedString(QStringLiteral("grey"), {
                {NSForegroundColorAttributeName, QVariant::fromValue(Color::colorWithCalibratedWhite(0.5, 0.5))},
                {NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Times-Italic"), 9))}})};
}

void writeArchivesAndRTF()
{
    const QList<AttributedString> strings = texts();
    for (qsizetype i = 0; i < strings.size(); ++i) {
        const QString n = QString::number(i);
        write("ArchivedText", n + QStringLiteral(".typedstream"), archivedDataWithRootObject(strings[i]));
        // One RTF serves two targets, since RTF and RTFLayout both start by reading their input
        // with attributedStringFromRTF.
        const QByteArray rtf = RTFFromRange(strings[i], NSMakeRange(0, strings[i].length()));
        write("RTF", n + QStringLiteral(".rtf"), rtf);
        write("RTFLayout", n + QStringLiteral(".rtf"), rtf);
    }
    // Covers a bare string, a list of mixed scalars and bytes, a map and three object types. New
    // roots belong at the end, because the index is the file name.
    const QVariantList roots = {
        QStringLiteral("text"), QVariantList{1, 2.5, true, QByteArray("\x01\x02", 2)},
        QVariantMap{{QStringLiteral("key"), QStringLiteral("value")}, {QStringLiteral("n"), qint64(7)},
                    {QStringLiteral("url"), QUrl(QStringLiteral("https://example.org/a"))}},
        QVariant::fromValue(strings[1]), QVariant::fromValue(Color::colorWithDeviceRed(0.2, 0.4, 0.6, 0.8)),
        QVariant::fromValue(Font::fontWithName(QStringLiteral("Courier"), 10))};
    for (qsizetype i = 0; i < roots.size(); ++i)
        write("TypedStream", QString::number(i) + QStringLiteral(".typedstream"), archivedDataWithRootObject(roots[i]));
}

void writeImages()
{
    const QList<QImage> images = {pattern(4, 3, QImage::Format_Mono), pattern(5, 2, QImage::Format_Grayscale8),
                                  pattern(3, 3, QImage::Format_RGB32), pattern(2, 4, QImage::Format_ARGB32)};
    const TIFFCompression compressions[] = {TIFFCompression::None, TIFFCompression::LZW, TIFFCompression::PackBits};
    // Counts across both loops, giving 4 images x 3 compressions = 0.tiff to 11.tiff. Image 2
    // (RGB32) with compression 1 (LZW) becomes 2 * 3 + 1 = 7.tiff.
    int n = 0;
    for (const QImage& image : images) {
        for (TIFFCompression c : compressions)
            write("TIFF", QString::number(n++) + QStringLiteral(".tiff"), TIFFImageCodec::encode({image}, c));
    }
    // Four pages, as many as the TIFF target decodes from one file; further pages would not be
    // decoded there.
    write("TIFF", QStringLiteral("pages.tiff"), TIFFImageCodec::encode(images, TIFFCompression::LZW));
    n = 0;
    for (QImage::Format f : {QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_RGB888, QImage::Format_ARGB32})
        write("BMP", QString::number(n++) + QStringLiteral(".bmp"), encoded(pattern(5, 3, f), "bmp"));
    const QImage small = pattern(3, 2, QImage::Format_ARGB32);
    for (const char* format : {"png", "jpeg", "bmp", "ico", "tiff"})
        write("ImageSniff", QStringLiteral("small.") + QLatin1String(format), encoded(small, format));
}

void writePicture()
{
    QuickDraw::Rect frame{0, 0, 40, 60};
    // 72 << 16 is 72 in QuickDraw's 16.16 fixed point, 0x00480000.
    PictRecorder recorder(frame, 72 << 16, 72 << 16);
    // Pen, colours and clip are recorded ahead of the shapes, because QuickDraw draws a shape with
    // the state current at that moment.
    recorder.penSize({2, 3});
    recorder.penMode(8);
    recorder.foreColor({0xFFFF, 0, 0});
    recorder.backColor({0, 0, 0xFFFF});
    recorder.clipRect(frame);
    recorder.line({1, 2}, {30, 40});
    recorder.frameRect({5, 5, 20, 30});
    recorder.paintRect({6, 6, 10, 12});
    recorder.frameOval({2, 3, 25, 35});
    recorder.paintOval({2, 3, 8, 9});
    QuickDraw::Polygon poly;
    poly.points = {{1, 1}, {10, 20}, {30, 5}};
    recorder.framePoly(poly);
    recorder.paintPoly(poly);
    const QByteArray picture = recorder.finish();
    write("Pict", QStringLiteral("shapes.pict"), picture);
    // The same picture is kept bare and with the file header; the ImageSniff seed uses the form
    // with the header.
    write("Pict", QStringLiteral("shapes-with-header.pict"), PictRecorder::fileData(picture));
    write("ImageSniff", QStringLiteral("shapes.pict"), PictRecorder::fileData(picture));
}

void writePaths()
{
    BezierPath path;
    path.moveToPoint(QPointF(0, 0));
    path.lineToPoint(QPointF(10.5, 0));
    path.curveToPoint(QPointF(20, 20), QPointF(12, 3), QPointF(18, 9.25));
    path.closePath();
    // A move after the close leaves a last subpath with no segment. Its y lies just under the
    // largest single-precision float, about 3.4028e38.
    path.moveToPoint(QPointF(-1e6, 3.4e38));
    path.setWindingRule(NSEvenOddWindingRule);
    write("PathArchive", QStringLiteral("path.plist"), PropertyList::writeXML(path.propertyListRepresentation()));
    // The last point strains number text: 1e-7 is usually printed with an exponent, and 123456789
    // needs all nine digits, as a float would round it to 123456792.
    const KMPointArray points(QList<QPointF>{{0, 0}, {1.5, -2}, {1e-7, 123456789}});
    write("PointArray", QStringLiteral("points.plist"), PropertyList::writeXML(points.listRepresentation()));
}

} // namespace MakeSeedsDetail

int main(int argc, char** argv)
{
    // Has to precede the QGuiApplication, which picks its platform plug-in when constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Comes before the argument count is checked, because the constructor removes Qt's own
    // options, such as -platform, from argc and argv.
    QGuiApplication app(argc, argv);
    if (argc != 2)
        qFatal("usage: fuzz-make-seeds <fuzz/corpus folder>");
    MakeSeedsDetail::g_root = QString::fromLocal8Bit(argv[1]);
    MakeSeedsDetail::writeArchivesAndRTF();
    MakeSeedsDetail::writeImages();
    MakeSeedsDetail::writePicture();
    MakeSeedsDetail::writePaths();
    return 0;
}
