/*
 * Tests how an image reference takes in its picture, what it stores, and what comes back after
 * archiving. Data arrives as bytes with an extension, as a ready image, as a file, or through a
 * link to a file, and leaves as a property list or as members of a package. The tests follow both
 * directions and check that original bytes survive, that extensions yield usable member names, and
 * that damaged input ends in an error or an empty reference. Links are tried in a temporary folder
 * tree, with small documents that supply the path a relative link is counted from.
 */
#include "ImageTestSupport.h"
#include "LogCapture.h"

#include "images/FileReference.h"
#include "images/FileReferenceDocument.h"
#include "images/ImageFill.h"
#include "images/ImageReference.h"

#include "Foundation/FileWrapper.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Graphics/BitmapImageRep.h"
#include "Graphics/PDFImageRep.h"
#include "Graphics/QuickDraw.h"
#include "KytoFoundation/KFScratchFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace ImageTestSupport;

namespace {

// A version 2 picture of width × height points painting one rectangle.
QByteArray pictData(int width, int height)
{
    QuickDraw::OpenCPicParams params;
    // The fields run top, left, bottom, right, and OpenCPicParams takes them as 16.16 fixed-point
    // numbers, hence the shift by 16: 200 points become 200 << 16.
    params.srcRect = {0, 0, height << 16, width << 16};
    // Recording starts here. The drawing calls that follow go into the picture until ClosePicture.
    QuickDraw::PicHandle pic = QuickDraw::OpenCPicture(&params);
    const QuickDraw::RGBColor red{0xFFFF, 0, 0};
    QuickDraw::RGBForeColor(&red);
    // Again top, left, bottom, right, so the height comes before the width. For 200 × 100 this
    // paints the upper left 100 × 50.
    const QuickDraw::Rect r{0, 0, int16_t(height / 2), int16_t(width / 2)};
    QuickDraw::PaintRect(&r);
    QuickDraw::ClosePicture();
    // The bytes are taken out before KillPicture disposes of the picture behind the handle.
    const QByteArray data = pic->data;
    QuickDraw::KillPicture(pic);
    return data;
}

// A document at a path, holding whatever file references ask it.
class PathDocument : public FileReferenceDocument {
public:
    explicit PathDocument(QString path) : m_path(std::move(path)) {}
    QString fileName() const override { return m_path; }
    // Saying yes to every reference spares the tests from registering each one.
    bool containsFileReference(const FileReference*) const override { return true; }

private:
    QString m_path;
};

// Reads a dictionary into a new reference. Version 6 takes relative link paths as they are stored,
// while version 5 drops one leading folder step. Without a document, relative links have no folder
// to start from.
Ref<ImageReference> loaded(const QVariantMap& dictionary, FileReferenceDocument* document = nullptr, qint32 version = 6)
{
    Ref<ImageReference> reference = makeRef<ImageReference>();
    reference->loadPropertyListRepresentation(dictionary, document, version);
    return reference;
}

} // namespace

TEST(ImageReference, OnlyLowerCasePictIsConvertedToPDF)
{
    const QByteArray pict = pictData(200, 100);
    Ref<ImageReference> lower = makeRef<ImageReference>();
    // The third argument is an image already decoded; leaving it empty makes the reference work
    // from the bytes.
    lower->setOriginalData(pict, QStringLiteral("pict"), {});
    EXPECT_EQ(lower->originalExtension(), QStringLiteral("pdf"));
    EXPECT_TRUE(lower->originalData().startsWith("%PDF-"));
    ASSERT_TRUE(lower->image());
    EXPECT_TRUE(lower->image()->imageRepOfClass<PDFImageRep>());
    EXPECT_EQ(lower->originalSize(), QSizeF(200, 100));

    Ref<ImageReference> upper = makeRef<ImageReference>();
    // The same bytes under another spelling: the comparison is case-sensitive, so they stay a
    // picture that cannot be shown, with an error set.
    upper->setOriginalData(pict, QStringLiteral("PICT"), {});
    EXPECT_EQ(upper->originalExtension(), QStringLiteral("PICT"));
    EXPECT_EQ(upper->originalData(), pict);
    EXPECT_FALSE(upper->image());
    EXPECT_FALSE(upper->imageError().isNull());

    // Damaged picture bytes stay what they were.
    Ref<ImageReference> damaged = makeRef<ImageReference>();
    damaged->setOriginalData(pict.left(20), QStringLiteral("pict"), {});
    EXPECT_EQ(damaged->originalExtension(), QStringLiteral("pict"));
    EXPECT_EQ(damaged->originalData(), pict.left(20));
}

TEST(ImageReference, AnImageWithoutDataStoresCompressedTIFFWithTheSamePixels)
{
    const Ref<Image> image = Image::imageWithData(fixture("flat.tiff"));
    ASSERT_TRUE(image);
    Ref<ImageReference> reference = makeRef<ImageReference>();
    // With neither bytes nor extension given, the reference has to encode the image itself to have
    // something to store.
    reference->setOriginalData({}, {}, image);
    EXPECT_EQ(reference->originalExtension(), QStringLiteral("tiff"));
    const TIFFImageCodec::Page page = TIFFImageCodec::decode(reference->originalData());
    EXPECT_EQ(page.compression, int(TIFFCompression::LZW));
    EXPECT_LT(reference->originalData().size(), fixture("flat.tiff").size());
    const auto* bitmap = image->imageRepOfClass<BitmapImageRep>();
    // Both sides are converted to one pixel format first, since QImage treats images of different
    // formats as different even where their colours agree.
    EXPECT_EQ(page.image.convertToFormat(QImage::Format_RGB32), bitmap->image().convertToFormat(QImage::Format_RGB32));
}

TEST(ImageReference, DerivedImageSizes)
{
    const QByteArray pdf = PDFDataFromDrawing(QRectF(0, 0, 400, 100), [](QPainter& p) { p.fillRect(0, 0, 200, 50, Qt::red); });
    // Larger images are fitted to 96 along the longer side, with fractions rounded up: 400 × 100
    // gives 96 × 24, and 300 × 201 gives 96 × 64.32, so 65. A bitmap of up to 192 × 192 serves as
    // its own preview, so the very same image object comes back.
    const struct {
        const char* what;
        Ref<Image> image;
        QSizeF chit;
        bool chitIsTheImage;
    } cases[] = {
        {"400 × 100 PDF", Image::imageWithData(pdf), {96, 24}, false},
        {"100 × 150 bitmap", bitmapImage(100, 150), {100, 150}, true},
        {"300 × 201 bitmap", bitmapImage(300, 201), {96, 65}, false},
        {"192 × 192 bitmap", bitmapImage(192, 192), {192, 192}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.image);
        Ref<ImageReference> reference = makeRef<ImageReference>();
        reference->setImage(c.image);
        const Ref<Image> chit = reference->chitImage();
        EXPECT_EQ(chit->size(), c.chit);
        EXPECT_EQ(chit.get() == c.image.get(), c.chitIsTheImage);
        EXPECT_EQ(reference->chitImage().get(), chit.get()) << "kept";
    }
    Ref<ImageReference> reference = makeRef<ImageReference>();
    reference->setImage(bitmapImage(101, 10));
    const Ref<Image> small = reference->downscaledImage();
    // A quarter of each side, rounded up: 101 / 4 = 25.25 gives 26 and 10 / 4 = 2.5 gives 3.
    EXPECT_EQ(small->size(), QSizeF(26, 3));
    // Each call makes a new copy. The first one is still held here, so the second cannot turn up
    // at the same address by chance.
    EXPECT_NE(reference->downscaledImage().get(), small.get()) << "not kept";
}

TEST(ImageReference, OrderingNamesAndEquality)
{
    QList<Ref<ImageReference>> references;
    // The IDs start out of order, so that the sort below has something to do.
    for (const qint32 id : {1, 3, 2}) {
        references.append(makeRef<ImageReference>());
        references.last()->setUniqueID(id);
    }
    // A negative result puts a before b, which places higher IDs first.
    std::sort(references.begin(), references.end(),
              [](const Ref<ImageReference>& a, const Ref<ImageReference>& b) { return a->saveOrdering(*b) < 0; });
    EXPECT_EQ(references[0]->uniqueID(), 3);
    EXPECT_EQ(references[1]->uniqueID(), 2);
    EXPECT_EQ(references[2]->uniqueID(), 1);

    Ref<ImageReference> png = makeRef<ImageReference>();
    png->setUniqueID(12);
    png->setOriginalData(fixture("photo.png"), QStringLiteral("png"), {});
    EXPECT_EQ(png->filename(), QStringLiteral("image12.png"));

    Ref<ImageReference> same = makeRef<ImageReference>();
    // This reference shares the decoded image object of the first one but was never given its
    // bytes or extension, yet the two are equal. Equality follows the image object; equal bytes
    // decoded twice do not count, nor do two references without an image.
    same->setImage(png->image());
    Ref<ImageReference> other = makeRef<ImageReference>();
    other->setOriginalData(fixture("photo.png"), QStringLiteral("png"), {});
    EXPECT_TRUE(png->isEqual(*same));
    EXPECT_FALSE(png->isEqual(*other)) << "another decoding is another image";
    EXPECT_FALSE(makeRef<ImageReference>()->isEqual(*makeRef<ImageReference>()));
}

// An archived extension ends up in member and scratch-file names: only a short alphanumeric one
// is kept; anything else is replaced by the type the bytes hold.
TEST(ImageReference, ExtensionsAreCheckedOrDerivedFromTheData)
{
    const QByteArray png = fixture("photo.png");
    // An acceptable extension is kept as written, even when it disagrees with the bytes: "JPEG"
    // stays although the data is PNG. Path characters, dots, spaces, non-ASCII letters and the 11
    // letters of "verylongext" are rejected. Bytes of no known type give "dat", and no bytes at
    // all give an empty extension.
    const struct {
        QString extension;
        QByteArray data;
        QString expected;
    } cases[] = {
        {"png", png, "png"},
        {"JPEG", png, "JPEG"},
        {"../../etc/passwd", png, "png"},
        {"a/b", png, "png"},
        {"..", png, "png"},
        {"pdf\u00e9", png, "png"},
        {"verylongext", png, "png"},
        {"", fixture("photo.pdf"), "pdf"},
        {"x y", QByteArray("no image here"), "dat"},
        {"", QByteArray(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        EXPECT_EQ(ImageReference::safeExtension(c.extension, c.data), c.expected);
    }
}

TEST(ImageReference, AHostileExtensionNeverLeavesThePackageOrTheScratchFolder)
{
    QTemporaryDir root;
    const QString hostile = QStringLiteral("../../etc/passwd");
    const Ref<ImageReference> stored =
        loaded({{"ID", 7}, {"RawData", fixture("photo.png")}, {"Extension", hostile}});
    EXPECT_EQ(stored->filename(), QStringLiteral("image7.png"));
    // The package is built up in memory; nothing reaches the disk before writeToPath.
    std::shared_ptr<FileWrapper> package = FileWrapper::directoryWithFileWrappers();
    stored->writeToFileWrapper(package.get(), false);
    // The package lies two levels below the root, so a file written one or two steps above it
    // would still be inside the tree listed next.
    ASSERT_TRUE(package->writeToPath(root.filePath("inner/doc.morvane")));
    QStringList written;
    // Hidden files are listed too, so a name that begins with a dot would not go unnoticed.
    for (QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        written.append(QDir(root.path()).relativeFilePath(it.next()));
    EXPECT_EQ(written, QStringList{"inner/doc.morvane/image7.png"});

    // Undecodable bytes are retried through a scratch file, named with the checked extension.
    LogCapture log;
    const Ref<ImageReference> junk = loaded({{"ID", 8}, {"RawData", QByteArray("junk bytes")}, {"Extension", hostile}});
    EXPECT_FALSE(junk->image());
    EXPECT_EQ(junk->originalExtension(), QStringLiteral("dat"));
    // One line means one retry; the second failure does not start another.
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines().first();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Can't read image from pasteboard: trying a temporary file \""))) << qPrintable(line);
    // Takes the text between the first pair of quotation marks, which is the path of the scratch
    // file.
    const QString scratch = line.section(QLatin1Char('"'), 1, 1);
    EXPECT_EQ(QFileInfo(scratch).fileName(), QStringLiteral("image.dat"));
    EXPECT_TRUE(QFileInfo(scratch).absoluteFilePath().startsWith(scratchFolder() + QLatin1Char('/')));
    EXPECT_TRUE(line.contains(QStringLiteral("<1>")));

    // A member name that would leave the folder is refused outright.
    std::shared_ptr<FileWrapper> member = FileWrapper::regularFileWithContents("x");
    member->setPreferredFilename(QStringLiteral("../escape"));
    // addFileWrapper returns the name it used, so an empty result means that nothing was added.
    EXPECT_TRUE(package->addFileWrapper(member).isEmpty());
}

// The legacy entries hold old object archives: only image bytes inside them are read.
TEST(ImageReference, LegacyEntriesYieldImageBytesOnly)
{
    // Put in front of the image bytes so that they do not begin at offset 0 and have to be
    // searched for. QByteArrayLiteral takes its length from the array, so the zero byte inside
    // does not cut the data short.
    const QByteArray wrapper = QByteArrayLiteral("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x06NSData\x00\x84");
    const QByteArray png = fixture("photo.png");
    // The first case also has extra bytes behind the PNG, so the reader has to cope with data on
    // both sides of the image. The last case gives a string where bytes are expected.
    const struct {
        const char* what;
        QString key;
        QVariant value;
        bool hasImage;
    } cases[] = {
        {"data archive around PNG bytes", "Data", wrapper + png + QByteArray("\x86\x86"), true},
        {"image archive around TIFF bytes", "Image", wrapper + fixture("photo.tiff"), true},
        {"archive of objects only", "Image", wrapper + QByteArray("\x84\x84\x84\x07NSImage\x00\x84\x84\x08NSObject"), false},
        {"not bytes", "Data", QStringLiteral("photo.png"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ref<ImageReference> reference = loaded({{"ID", 2}, {c.key, c.value}});
        EXPECT_EQ(bool(reference->image()), c.hasImage);
        if (c.hasImage) {
            // The image is stored again as TIFF, even where the archive held a PNG.
            EXPECT_EQ(reference->originalExtension(), QStringLiteral("tiff"));
            expectPhotoSize(reference->originalSize());
        } else {
            // When no image is found, the archive bytes are not kept as original data either.
            EXPECT_TRUE(reference->originalData().isEmpty());
        }
    }
}

TEST(ImageReference, VisioFriendlyBMPChecksItsHeaderIn64Bits)
{
    const QByteArray bmp = fixture("photo.bmp");
    // Returns a copy of the BMP with four bytes replaced, lowest byte first as BMP headers store
    // their numbers: 0x12345678 is written as 78 56 34 12. The file size is at offset 2, the start
    // of the pixels at 10 and the image size at 34.
    const auto patched = [&bmp](qsizetype offset, quint32 value) {
        QByteArray data = bmp;
        for (int i = 0; i < 4; ++i)
            data[offset + i] = char((value >> (8 * i)) & 0xff);
        return data;
    };
    // A pixel offset near 2^32 plus an image size that wraps to the file size in 32 bits.
    const quint32 hugeOffset = 0xFFFFFF02u;
    QByteArray wrapping = patched(10, hugeOffset);
    wrapping = [&] {
        QByteArray d = wrapping;
        // The unsigned subtraction wraps around on purpose. For a file of 2454 bytes it gives 2454
        // + 254 = 2708, and adding the offset back in 32 bits yields 2454 again, just as in a
        // sound header. In 64 bits the sum is 4294969750, which no longer matches.
        const quint32 size = quint32(bmp.size()) - hugeOffset;
        for (int i = 0; i < 4; ++i)
            d[34 + i] = char((size >> (8 * i)) & 0xff);
        return d;
    }();
    // Apart from the first, each case breaks one condition. The 37-byte one ends a byte too early,
    // because the image size field takes up bytes 34 to 37.
    const struct {
        const char* what;
        QByteArray data;
        QString extension;
        bool friendly;
    } cases[] = {
        {"real BMP", bmp, "bmp", true},
        {"other extension", bmp, "BMP", false},
        {"shorter than a header", bmp.left(37), "bmp", false},
        {"file size differs", patched(2, quint32(bmp.size() + 4)), "bmp", false},
        {"offset and size wrap around 32 bits", wrapping, "bmp", false},
        {"image size not a multiple of 4", patched(34, 2401), "bmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<ImageReference> reference = makeRef<ImageReference>();
        // An image is supplied along with the data, so the outcome does not depend on whether the
        // altered bytes can still be decoded.
        reference->setOriginalData(c.data, c.extension, bitmapImage(2, 2));
        EXPECT_EQ(reference->isVisioFriendlyBMP(), c.friendly);
    }
}

TEST(ImageReference, RealFilesLoadKeepTheirBytesThroughArchivesAndDraw)
{
    // Formats that keep exact pixels must match exactly. JPEG loses detail and a PDF has to be
    // rendered, so those two are given some room.
    const struct {
        const char* file;
        const char* extension;
        int tolerance;
    } cases[] = {
        {"photo.png", "png", 0}, {"photo.jpg", "jpg", 40}, {"photo.gif", "gif", 0},
        {"photo.bmp", "bmp", 0}, {"photo.tiff", "tiff", 0}, {"photo.pdf", "pdf", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = fixturePath(c.file);
        Ref<ImageReference> reference = makeRef<ImageReference>();
        reference->setFromFileWrapper(nullptr, path);
        reference->setUniqueID(5);
        ASSERT_TRUE(reference->image()) << qPrintable(reference->imageError().displayString());
        EXPECT_EQ(reference->originalExtension(), QLatin1String(c.extension));
        expectPhotoSize(reference->originalSize());

        // Through the XML archive.
        const QByteArray xml = PropertyList::writeXML(reference->propertyListRepresentation());
        const Ref<ImageReference> reread = loaded(PropertyList::read(xml).toMap());
        EXPECT_EQ(reread->originalData(), fixture(c.file));
        EXPECT_EQ(reread->uniqueID(), 5);
        // Through a package member.
        std::shared_ptr<FileWrapper> package = FileWrapper::directoryWithFileWrappers();
        reference->writeToFileWrapper(package.get(), false);
        const QString name = QStringLiteral("image5.") + QLatin1String(c.extension);
        ASSERT_TRUE(package->fileWrappers().contains(name));
        Ref<ImageReference> fromMember = makeRef<ImageReference>();
        // The member supplies the bytes this time, and the path is left empty.
        fromMember->setFromFileWrapper(package->fileWrappers().value(name).get(), {});
        EXPECT_EQ(fromMember->originalData(), fixture(c.file));

        // Draws the reference that came out of the archive, not the one loaded from the file, so
        // the pixels vouch for the round trip as well.
        const QImage drawn = renderImage(*reread->image(), QSize(40, 20));
        expectPhotoPixels(drawn, c.tolerance);
    }
}

TEST(ImageReference, MetafilesWithoutADecoderGiveTheUnsupportedImageError)
{
    ImageFill::initialize();
    // An EMF header without any drawing records: 88 bytes, with record type 1 at the start and the
    // signature at offset 40. That is enough to be recognised as a metafile.
    QByteArray emf(88, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    const QByteArray wmf = QByteArrayLiteral("\xd7\xcd\xc6\x9a\0\0\0\0\0\0\x10\0\x10\0\x60\0\0\0\0\0");
    for (const auto& [data, extension] : {std::pair{emf, QStringLiteral("emf")}, std::pair{wmf, QStringLiteral("wmf")}}) {
        SCOPED_TRACE(extension.toStdString());
        Ref<ImageReference> reference = makeRef<ImageReference>();
        reference->setOriginalData(data, extension, {});
        EXPECT_FALSE(reference->image());
        // The code has to say that the format is unsupported, which is different from reporting
        // damaged data.
        EXPECT_EQ(reference->imageError().code(), ImageErrorUnsupported);
        EXPECT_EQ(reference->originalData(), data) << "kept, to be written back unchanged";
    }
}

// Gives each test its own folder tree. The files are copies of real pictures, so a link that
// resolves can also be decoded.
class LinkedImageTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_root.filePath(relative); }
    QString copyFixture(const char* name, const QString& relative)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        // QFile::copy does not replace an existing file, so a test has to use a new target name
        // for each copy.
        EXPECT_TRUE(QFile::copy(fixturePath(name), path(relative)));
        return path(relative);
    }
    void move(const QString& from, const QString& to)
    {
        QDir().mkpath(QFileInfo(path(to)).absolutePath());
        ASSERT_TRUE(QDir().rename(path(from), path(to)));
    }
    // The dictionary of an image linked from a document at documentPath.
    QVariantMap linkedDictionary(const QString& imagePath, const QString& documentPath)
    {
        PathDocument document(documentPath);
        Ref<ImageReference> reference = makeRef<ImageReference>();
        reference->setAliasPath(imagePath);
        // The document has to be set before archiving, because the relative path is counted from
        // its folder.
        reference->fileReference()->setDocument(&document);
        QVariantMap dictionary = reference->propertyListRepresentation();
        // The document is local to this function, so the link lets go of it before it disappears.
        reference->fileReference()->setDocument(nullptr);
        return dictionary;
    }
    QTemporaryDir m_root;
};

TEST_F(LinkedImageTest, MovedTogetherResolvesByRelativePathMovedApartByAlias)
{
    copyFixture("photo.png", "project/images/x.png");
    const QVariantMap dictionary = linkedDictionary(path("project/images/x.png"), path("project/doc.morvane"));
    // A linked image archives the way to its file and not the bytes themselves.
    EXPECT_FALSE(dictionary.contains("RawData"));
    EXPECT_EQ(dictionary.value("FileReference").toMap().value("path"), QStringLiteral("images/x.png"));

    move("project", "moved/project");
    PathDocument together(path("moved/project/doc.morvane"));
    // The file is looked for while the dictionary is being read, so the document has to be passed
    // to the load; setting it afterwards would be too late for the image.
    const Ref<ImageReference> a = loaded(dictionary, &together);
    ASSERT_TRUE(a->image());
    EXPECT_EQ(a->fileReference()->fullPath(), path("moved/project/images/x.png"));
    EXPECT_EQ(a->originalData(), fixture("photo.png"));

    // Archived again after the move, so that the alias records where the image lies now.
    const QVariantMap second = linkedDictionary(path("moved/project/images/x.png"), path("moved/project/doc.morvane"));
    // This folder does not exist on disk; the document merely lends its path. "images/x.png" leads
    // nowhere from there, which leaves the alias.
    PathDocument apart(path("elsewhere/doc.morvane"));
    const Ref<ImageReference> b = loaded(second, &apart);
    ASSERT_TRUE(b->image());
    EXPECT_EQ(b->fileReference()->fullPath(), path("moved/project/images/x.png"));
    EXPECT_TRUE(b->isAlias());
}

TEST_F(LinkedImageTest, OldDocumentsDropOneLeadingFolderStep)
{
    copyFixture("photo.png", "a/x.png");
    copyFixture("photo.gif", "a/b/y.gif");
    PathDocument document(path("a/b/doc.morvane"));
    // Counted from a/b, version 5 turns "../../x.png" into "../x.png", which is a/x.png, and
    // "../y.gif" into "y.gif" beside the document. Version 6 uses "../x.png" unchanged and also
    // arrives at a/x.png.
    const struct {
        const char* stored;
        qint32 version;
        QString found;
    } cases[] = {
        {"../../x.png", 5, path("a/x.png")},
        {"../y.gif", 5, path("a/b/y.gif")},
        {"../x.png", 6, path("a/x.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // There is no alias entry, so the relative path alone has to lead to the file.
        const QVariantMap dictionary{{"ID", 1}, {"FileReference", QVariantMap{{"path", QString::fromLatin1(c.stored)}}}};
        const Ref<ImageReference> reference = loaded(dictionary, &document, c.version);
        EXPECT_EQ(reference->fileReference()->fullPath(), c.found);
        EXPECT_TRUE(reference->image());
    }
}

TEST_F(LinkedImageTest, AMissingFileKeepsTheLinkAndTheStoredBytes)
{
    PathDocument document(path("doc.morvane"));
    const QVariantMap dictionary{{"ID", 1}, {"FileReference", QVariantMap{{"path", "gone.png"}}}};
    const Ref<ImageReference> reference = loaded(dictionary, &document);
    EXPECT_TRUE(reference->isAlias());
    EXPECT_FALSE(reference->image());
    EXPECT_TRUE(reference->originalData().isEmpty());
    // The link is written out again although its file is missing, so saving a document does not
    // lose it.
    EXPECT_TRUE(reference->propertyListRepresentation().contains("FileReference"));
}

TEST_F(LinkedImageTest, TouchingTheFileReportsOneUpdate)
{
    const QString file = copyFixture("photo.png", "x.png");
    Ref<ImageReference> reference = makeRef<ImageReference>();
    reference->setFromFileWrapper(nullptr, file);
    reference->setAliasPath(file);
    // Nothing has changed since the file was read, so the first check finds no update.
    EXPECT_FALSE(reference->checkForExternalFileUpdates());

    // A new picture twice as wide, written later.
    QImage wide(80, 20, QImage::Format_RGB32);
    wide.fill(Qt::green);
    ASSERT_TRUE(wide.save(file, "PNG"));
    QFile touched(file);
    // Qt sets the time through an open file. ReadWrite leaves the new picture in place, where
    // WriteOnly would empty it.
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Moves the time a minute ahead, so that the change shows even if both versions were written
    // within one tick of the file system's clock.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();

    EXPECT_TRUE(reference->checkForExternalFileUpdates());
    // The first check took note of the new state, so the same change is not reported twice.
    EXPECT_FALSE(reference->checkForExternalFileUpdates());
    // The stored size remains that of the old picture while the original size is already the new
    // one. A stretched fill needs both, because it scales its graphic by the ratio between them
    // when didChange() arrives.
    expectPhotoSize(reference->storedSize());
    EXPECT_EQ(reference->originalSize(), QSizeF(80, 20));

    int posted = 0;
    // Observing begins after the update checks, so the count covers didChange() alone, and for
    // this one reference.
    NotificationCenter::defaultCenter().addObserver(&posted, KMImageReferenceChangedNotification, reference.get(),
                                                    [&posted](const Notification&) { ++posted; });
    reference->didChange();
    // The centre is shared by the whole process, so the observer has to go before the counter it
    // writes to does.
    NotificationCenter::defaultCenter().removeObserver(&posted);
    EXPECT_EQ(posted, 1);
}

// Stencils carry a bitmap rendering of each PDF image, which becomes the cached image when read.
TEST(ImageReference, TheStencilFormCarriesARenderingOfPDFImages)
{
    Ref<ImageReference> pdf = makeRef<ImageReference>();
    pdf->setFromFileWrapper(nullptr, fixturePath("photo.pdf"));
    pdf->setUniqueID(3);
    EXPECT_EQ(pdf->cachedImage().get(), pdf->cachedImage().get()) << "kept";
    // For a PDF the cached image is a separate rendering, not the PDF image itself.
    EXPECT_NE(pdf->cachedImage().get(), pdf->image().get());
    const QVariantMap stencil = pdf->propertyListRepresentationWithCachedImage();
    ASSERT_TRUE(stencil.contains("TIFFData"));
    EXPECT_EQ(TIFFImageCodec::decode(stencil.value("TIFFData").toByteArray()).compression, int(TIFFCompression::LZW));
    const Ref<ImageReference> reread = loaded(stencil);
    // The bitmap that was read serves as the cached image, so the PDF need not be rendered again.
    ASSERT_TRUE(reread->cachedImage()->imageRepOfClass<BitmapImageRep>());
    expectPhotoPixels(renderImage(*reread->cachedImage(), QSize(40, 20)), 40);

    std::shared_ptr<FileWrapper> package = FileWrapper::directoryWithFileWrappers();
    // Passing true adds the rendering as a member of its own beside the original; both names carry
    // the reference's ID.
    reread->writeToFileWrapper(package.get(), true);
    EXPECT_EQ(package->fileWrappers().keys(), (QStringList{"cached3.tiff", "image3.pdf"}));

    Ref<ImageReference> png = makeRef<ImageReference>();
    png->setFromFileWrapper(nullptr, fixturePath("photo.png"));
    EXPECT_FALSE(png->propertyListRepresentationWithCachedImage().contains("TIFFData"));
    // A bitmap needs no separate rendering: its cached image is the image itself, and its stencil
    // form has no extra entry.
    EXPECT_EQ(png->cachedImage().get(), png->image().get());
}
