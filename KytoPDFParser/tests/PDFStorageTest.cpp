// Opening PDF files through their cross-reference tables, refusing damaged ones with the reason
// a user reads, finding pages and their inherited attributes, and writing incremental updates
// that this reader and qpdf read back.
#include "TestSupport.h"

#include "KytoFoundation/KFBundleRegistry.h"
#include "PDFArray.h"
#include "PDFConstant.h"
#include "PDFDictionary.h"
#include "PDFEncryptionManager.h"
#include "PDFName.h"
#include "PDFNumber.h"
#include "PDFPage.h"
#include "PDFStorage.h"
#include "PDFString.h"
#include "PDFUpdate.h"
#include "PDFUpdateXref.h"
#include "PDFXrefTableEntry.h"
#include "PDFTestFiles.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using PDFTestFiles::handMadePDF;
using PDFTestFiles::opened;

// A PDF as the application's printing writes them: pages of the given sizes, a shape on each.
QByteArray writtenPDFOfPages(const QList<QSizeF>& sizes)
{
    // The list must not be empty, because its first size is read before the painter starts. The
    // bytes are complete only after painter.end(), which makes the writer finish the file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 units per inch a painter unit is one point, and with no margins the origin is the
    // page's corner, so the rectangle below is placed in points.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF());
    // The first page comes into being when the painter starts, so its size has to be set before
    // that. ExactMatch keeps the size from being replaced by a similar standard one.
    writer.setPageSize(QPageSize(sizes.first(), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            // The new size applies to pages begun afterwards, so it must come before newPage().
            writer.setPageSize(QPageSize(sizes[i], QPageSize::Point, QString(), QPageSize::ExactMatch));
            writer.newPage();
        }
        painter.fillRect(QRectF(10, 10, 50, 20), Qt::red);
    }
    painter.end();
    return bytes;
}

// These three bodies refer to one another by number, so they must stay objects 1, 2 and 3 in any
// list that uses them together: the catalog points to 2, the tree to 3, and the page back to 2.
const QByteArray kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray kOnePage = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const QByteArray kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

QByteArray onePagePDF() { return handMadePDF({kCatalog, kOnePage, kPage}); }


// The lines the program logged while the object lived.
struct LogCapture {
    // The list is emptied on construction, so a test sees just the messages since its own capture
    // began. The replaced handler is remembered for the destructor, which puts it back even when
    // an assertion leaves the test early.
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handler); lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    // Static because a Qt message handler is a plain function without access to an object; the
    // text therefore has to be kept outside the instance.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }
    // Messages of every type are recorded alike and are not passed on to the previous handler.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
    QtMessageHandler previous;
};

// Returns the digits between the last startxref line and the next line end, without changing them,
// so that callers can search for them or write them into another trailer. The text must contain
// "startxref\n", which is 10 characters long; the last one is taken because updates append newer
// ones.
QByteArray offsetAfterStartxref(const QByteArray& pdf)
{
    const qsizetype start = pdf.lastIndexOf("startxref\n") + 10;
    return pdf.mid(start, pdf.indexOf('\n', start) - start);
}

} // namespace

TEST(PDFStorage, OpensFilesAndRefusesDamagedOnesWithTheirReason)
{
    const QByteArray pdf = onePagePDF();
    QByteArray loopingPrev = pdf;
    // The trailer now names its own cross-reference section as the previous one. The trailer lies
    // behind the table, so adding text there moves none of the offsets the table holds.
    loopingPrev.replace("/Root 1 0 R", "/Root 1 0 R /Prev " + offsetAfterStartxref(pdf));
    QByteArray xrefStream = pdf;
    // Offset 9 is just behind the header line, where an object and not the word xref is found, as
    // it would be with a cross-reference stream.
    xrefStream.replace("startxref\n" + offsetAfterStartxref(pdf), "startxref\n9");
    QByteArray trailerOnOneLine = pdf;
    trailerOnOneLine.replace("trailer\n<<", "trailer <<");
    QByteArray misspeltTrailer = pdf;
    misspeltTrailer.replace("trailer\n<<", "trailor\n<<");
    // A table entry is 20 bytes, so 30 keeps the first entry whole and ends in the middle of the
    // second, after its offset digits.
    QByteArray truncatedTable = pdf.left(pdf.indexOf("0000000000 65535 f") + 30);
    QByteArray tableStartingFarOut = pdf;
    // The first number still fits in 32 bits, but no table could sensibly be made to reach it. The
    // subsection must be refused from its header line.
    tableStartingFarOut.replace("xref\n0 4\n", "xref\n4000000000 4\n");
    const QString corrupt = QStringLiteral("PDF Corrupt");
    const QString encrypted = QStringLiteral("Encrypted File");
    // An empty name marks a file that has to open. Otherwise name is the failure's description and
    // reason the beginning of its explanation, so a message may go on with details that are not
    // pinned here.
    const struct {
        const char* what;
        QByteArray pdf;
        QString name;   // empty: opens
        QString reason; // a prefix of it
    } cases[] = {
        {"junk before the header", "garbage\r\n\x01\x02" + pdf, {}, {}},
        {"blank lines after %%EOF", pdf + "\n\n\r\n  \n\n", {}, {}},
        {"a looping Prev chain", loopingPrev, {}, {}},
        {"trailer and dictionary on one line", trailerOnOneLine, {}, {}},
        {"no header", "%PDX-1.4\n" + pdf.mid(9), corrupt, QStringLiteral("Cannot find '%PDF-x.x' header")},
        {"startxref with a space", QByteArray(pdf).replace("startxref\n", "startxref \n"), corrupt,
         QStringLiteral("This file has been truncated, and cannot be imaged.")},
        {"an offset past the end", QByteArray(pdf).replace("startxref\n" + offsetAfterStartxref(pdf), "startxref\n99999"), corrupt,
         QStringLiteral("This file is missing crucial parts.")},
        {"a cross-reference stream", xrefStream, corrupt, QStringLiteral("Cannot find cross-reference table.")},
        {"a line that is neither trailer nor a subsection", misspeltTrailer, corrupt,
         QStringLiteral("Cross-reference table doesn't end correctly.")},
        {"a table cut short", truncatedTable + "\nstartxref\n" + offsetAfterStartxref(pdf) + "\n%%EOF\n", corrupt,
         QStringLiteral("Cross-reference table doesn't end correctly.")},
        {"a subsection far past the file", tableStartingFarOut, corrupt, QStringLiteral("Cross-reference subsection 4000000000 4")},
        {"no Root", QByteArray(pdf).replace("/Root 1 0 R", ""), corrupt, QStringLiteral("Catalog dictionary not found")},
        {"Root not a catalog", handMadePDF({"<< /Type /Pages /Pages 2 0 R >>", kOnePage, kPage}), corrupt,
         QStringLiteral("Catalog dictionary not found")},
        {"Pages not a page tree", handMadePDF({kCatalog, "<< /Kids [3 0 R] /Count 1 >>", kPage}), corrupt,
         QStringLiteral("Pages dictionary not found")},
        {"Count 0", handMadePDF({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 0 >>", kPage}), corrupt,
         QStringLiteral("Pages dictionary must have a positive page count")},
        {"Count beyond the file", handMadePDF({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>", kPage}), corrupt,
         QStringLiteral("The page count 2000000000 is more than the file can hold.")},
        {"Encrypt without a Filter", handMadePDF({kCatalog, kOnePage, kPage, "<< /V 1 >>"}, " /Encrypt 4 0 R"), encrypted,
         QStringLiteral("This file been encrypted, but the encryption dictionary is corrupt.")},
        {"Encrypt by an unknown handler", handMadePDF({kCatalog, kOnePage, kPage, "<< /Filter /Standard >>"}, " /Encrypt 4 0 R"),
         encrypted, QStringLiteral("This file has been encrypted using the ``Standard'' encryption filter. In order to read")},
    };
    for (const auto& c : cases) {
        Ref<PDFStorage> storage = opened(c.pdf);
        // The files that open are variations of one document, so they must agree on one page of
        // 612 by 792.
        if (c.name.isEmpty()) {
            EXPECT_TRUE(storage->isValid()) << c.what << ": " << storage->errorString().toStdString();
            ASSERT_EQ(storage->pages().size(), 1) << c.what;
            EXPECT_EQ(storage->pageCount(), 1u);
            EXPECT_EQ(storage->pages()[0]->mediaBox(), QRectF(0, 0, 612, 792)) << c.what;
            continue;
        }
        EXPECT_FALSE(storage->isValid()) << c.what;
        EXPECT_EQ(storage->failure().localizedDescription(), c.name) << c.what;
        EXPECT_TRUE(storage->failure().localizedFailureReason().startsWith(c.reason))
            << c.what << ": " << storage->failure().localizedFailureReason().toStdString();
        EXPECT_TRUE(storage->pages().isEmpty());
        // An update over a file that could not be opened still accepts a new object without
        // failing, but writes no section, so nothing can be appended to a damaged file.
        Ref<PDFUpdate> update = makeRef<PDFUpdate>(storage);
        update->referenceToNewIndirectObject(makeRef<PDFNumber>(1));
        EXPECT_TRUE(update->updateSection().isEmpty()) << c.what;
        update->invalidate();
    }
    // Junk before the header: offsets count from the header, and the storage's data starts there.
    Ref<PDFStorage> junk = opened("garbage\r\n\x01\x02" + pdf);
    // "garbage" with its line end is 9 bytes and the two control bytes make 11. Offsets in the
    // file are relative to the header, so the storage drops this prefix from its data and reports
    // its length separately.
    EXPECT_EQ(junk->headerOffset(), 11);
    EXPECT_TRUE(junk->pdfData().startsWith("%PDF-"));
    Ref<PDFStorage> empty = opened(QByteArray());
    EXPECT_FALSE(empty->isValid());
    // The constant tells a file whose pages were not set up from one with a page count of zero.
    EXPECT_EQ(empty->pageCount(), PDFStorage::kPagesNotSetUp);
}

TEST(PDFStorage, SubsectionsLeavePlaceholdersAndTheNewestEntryWins)
{
    // Subsections "0 1" and "3 2": number 2 (and 1) have only the placeholder.
    QByteArray pdf = "%PDF-1.4\n";
    // The header line is nine bytes long, so object 3 starts at offset 9.
    const qsizetype three = pdf.size();
    pdf += "3 0 obj\n<< /Type /Catalog /Pages 4 0 R >>\nendobj\n";
    const qsizetype four = pdf.size();
    pdf += "4 0 obj\n<< /Type /Pages /Kids [] /Count 1 >>\nendobj\n";
    const qsizetype xref = pdf.size();
    // Builds one table line of exactly 20 bytes: ten digits, a space, five digits, a space, the
    // kind, then a space and a line feed. Readers may step through the table by that size, so the
    // padding matters.
    const auto entry = [](qsizetype offset, int generation, char kind) {
        return QByteArray::number(offset).rightJustified(10, '0') + ' ' + QByteArray::number(generation).rightJustified(5, '0') +
               ' ' + kind + " \n";
    };
    pdf += "xref\n0 1\n" + entry(0, 65535, 'f') + "3 2\n" + entry(three, 0, 'n') + entry(four, 2, 'n');
    pdf += "trailer\n<< /Size 5 /Root 3 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    // A newer section marks 4 free and gives 3 again at another offset: both newer entries win.
    const qsizetype newer = pdf.size();
    // The newer section lists just 3 and 4 and points back through Prev. Object 4, the catalog's
    // page tree, is free here, so it must no longer be found although the older section gives an
    // offset for it.
    pdf += "xref\n3 2\n" + entry(9, 0, 'n') + entry(0, 3, 'f') + "trailer\n<< /Size 5 /Root 3 0 R /Prev " +
           QByteArray::number(xref) + " >>\nstartxref\n" + QByteArray::number(newer) + "\n%%EOF\n";
    Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
    // processData is called directly because its result is what is checked. Even when it fails,
    // the cross-reference entries read so far stay available to the checks below.
    EXPECT_FALSE(storage->processData()); // the catalog's entry now points at the header
    ASSERT_TRUE(storage->xrefEntryForObject(0));
    EXPECT_TRUE(storage->xrefEntryForObject(0)->isFree());
    // Numbers 1 and 2 lie in the gap between the subsections, and 5 lies past the last one. Both
    // situations give a null entry, so callers must test for it; a free object such as 4 does have
    // an entry.
    EXPECT_FALSE(storage->xrefEntryForObject(1));
    EXPECT_FALSE(storage->xrefEntryForObject(2));
    EXPECT_FALSE(storage->xrefEntryForObject(5));
    EXPECT_EQ(storage->xrefEntryForObject(3)->offset(), 9u);
    EXPECT_TRUE(storage->xrefEntryForObject(4)->isFree());
    EXPECT_EQ(storage->xrefEntryForObject(4)->generationNumber(), 3u);
    EXPECT_EQ(storage->xrefEntryForObject(4)->description(), QStringLiteral("Xref: 0 3 f"));
    // This is the place of the newest section, not of the older one reached through Prev.
    EXPECT_EQ(storage->startXref(), uint32_t(newer));
    // A free number resolves to the shared null constant and not to a null pointer.
    EXPECT_EQ(storage->objectForNumber(4).get(), PDFConstant::null());
    // The newest trailer had a Prev entry in the file; the storage's dictionary does not contain
    // it after the chain has been followed.
    EXPECT_EQ(storage->trailerDictionary()->objectForKey(QStringLiteral("Prev")), nullptr);
}

TEST(PDFStorage, ResolvesObjectsOnDemandWithWarnings)
{
    // Object 4 gives itself as its Length, so reading it would need its own result. Object 6
    // refers to the catalog, to object 5 with generation 1 while the table has 0, and to object
    // 99, which does not exist.
    const QByteArray pdf = handMadePDF({kCatalog, kOnePage, kPage, "<< /Length 4 0 R >>\nstream\nabc\nendstream", "(five)",
                                        "[1 0 R 5 1 R 99 0 R]"});
    Ref<PDFStorage> storage = opened(pdf);
    ASSERT_TRUE(storage->isValid()) << storage->errorString().toStdString();
    // A stream whose Length is its own object cannot be read, and does not recurse.
    EXPECT_FALSE(storage->objectForNumber(4));
    // Capturing starts here, after the file was opened and object 4 was tried, so their messages
    // are not in the list.
    LogCapture log;
    Ref<PDFObject> list = storage->objectForNumber(6);
    ASSERT_TRUE(list && list->array());
    // The outdated generation is tolerated: the reference still leads to the string, and the
    // mismatch is just logged, as the next check shows.
    EXPECT_EQ(list->array()->objectAtIndex(1)->stringValue(), QStringLiteral("five"));
    EXPECT_TRUE(LogCapture::lines().contains(QStringLiteral("Warning, using out of date object #5"))) << LogCapture::lines().join('|').toStdString();
    // Read once: the reference and a second reading answer the same object.
    EXPECT_EQ(list->array()->objectAtIndex(0)->realObject(), storage->catalogDictionary());
    // A reference to a number outside the table behaves as null, so callers get an object instead
    // of a null pointer.
    EXPECT_EQ(list->array()->objectAtIndex(2)->realObject(), PDFConstant::null());
    // Each object reports the number it was asked for; one that does not is still used.
    QByteArray misplaced = pdf;
    // The replacement has the same length, which keeps every offset in the table right; just the
    // number in the object's own header differs from the one asked for.
    misplaced.replace("5 0 obj\n(five)", "7 0 obj\n(five)");
    Ref<PDFStorage> other = opened(misplaced);
    EXPECT_EQ(other->objectForNumber(5)->stringValue(), QStringLiteral("five"));
    EXPECT_TRUE(LogCapture::lines().contains(QStringLiteral("Warning, object #5 reports being #7")));
}

namespace {

// A decryptor bundle's class as a plug-in would offer it: every byte of the file's strings is
// XORed with the object number.
class XorDecryptor : public PDFObjectDecryptor {
public:
    // The key is the object number reduced to one byte. XOR undoes itself, so the test can prepare
    // its secret with the same operation that decryptMutableData applies.
    explicit XorDecryptor(uint32_t key) : m_key(char(key)) {}
    // Works in place and keeps the length. Zero bytes are handled like others, since the loop goes
    // over the array and not up to a terminator.
    void decryptMutableData(QByteArray& data) override
    {
        for (char& c : data)
            c = char(c ^ m_key);
    }
    char m_key;
};

class XorHandler : public PDFEncryptionHandler {
public:
    // Returning false tells the storage that the file cannot be decrypted. A Locked entry in the
    // trailer plays the part of a missing password.
    bool initFromTrailer(PDFDictionary& trailer) override { return !trailer.objectForKey(QStringLiteral("Locked")); }
    // A decryptor is made for one object at a time because the key depends on its number; the
    // generation is not used.
    Ref<PDFObjectDecryptor> handlerForObject(uint32_t number, uint32_t) override { return makeRef<XorDecryptor>(number); }
};

} // namespace

TEST(PDFStorage, EncryptedFilesOpenThroughTheBundleRegisteredForTheirFilter)
{
    // The handler is found through names: the file's Filter is Xor, the bundle's item maps that
    // filter to the class name XorHandler, and the registered function makes the object. The class
    // name must therefore be the same string in the registration, in the bundle and in the
    // clean-up at the end.
    PDFEncryptionManager::installBundleRegistrant();
    KFBundledClass::registerClass(QStringLiteral("XorHandler"), [] { return Ref<KFObject>(makeRef<XorHandler>()); });
    const Ref<KFPluginBundle> bundle = KFPluginBundle::builtInBundle(
        QStringLiteral("Xor"),
        {{QStringLiteral("Items"),
          QVariantMap{{QStringLiteral("PDFEncryptionManager"),
                       QVariantMap{{QStringLiteral("XorHandler"), QVariantMap{{QStringLiteral("Filter"), QStringLiteral("Xor")}}}}}}}});
    KFBundleRegistry::sharedRegistry().registerBundle(bundle);
    // The string will be object 5, so its characters are XORed with 5: 'h', 68 in hex, becomes 6D,
    // 'm'. None of the results is a parenthesis or a backslash, so the literal can be written
    // without escapes.
    QByteArray secret = "(";
    for (const char c : QByteArray("hidden"))
        secret += char(c ^ 5);
    secret += ")";
    const QByteArray pdf = handMadePDF({kCatalog, kOnePage, kPage, "<< /Filter /Xor >>", secret}, " /Encrypt 4 0 R");
    Ref<PDFStorage> storage = opened(pdf);
    ASSERT_TRUE(storage->isValid()) << storage->errorString().toStdString();
    EXPECT_EQ(storage->objectForNumber(5)->stringValue(), QStringLiteral("hidden"));
    // The extra entry goes into the trailer, behind the table, so the offsets still hold and the
    // refusal comes from the handler alone.
    Ref<PDFStorage> locked = opened(QByteArray(pdf).replace("/Encrypt 4 0 R", "/Encrypt 4 0 R /Locked true"));
    EXPECT_EQ(locked->failure().localizedDescription(), QStringLiteral("Encrypted File"));
    EXPECT_EQ(locked->failure().localizedFailureReason(),
              QStringLiteral("The ``Xor'' decryption filter was unable to decrypt this file. It is probably password-protected."));
    // The registrations are shared by the whole process, so they are taken back to keep later
    // tests from finding the Xor handler.
    PDFEncryptionManager::resetRegistrations();
    KFBundledClass::unregisterClass(QStringLiteral("XorHandler"));
}

TEST(PDFPage, FindsPagesByTheCountsOfTheTreeAndInheritsTheirAttributes)
{
    // Object 2 is the root with two branches: 3 holds pages 5 and 6, and 4 holds pages 7, 8 and 9.
    // The attributes are spread over the levels so that a page may take one from its branch, one
    // from the root and one from itself. Page 9 names itself as its parent, so a walk upwards has
    // to notice the loop.
    const QByteArray pdf = handMadePDF({
        kCatalog,
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 /MediaBox [0 0 600 800] /Rotate -90 /Resources << /Font << >> >> >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /CropBox [-10 100 300 900] >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R 9 0 R] /Count 3 /Rotate 450 >>",
        "<< /Type /Page /Parent 3 0 R /Contents [10 0 R 11 0 R] /Thumb 12 0 R >>",
        "<< /Type /Page /Parent 3 0 R /CropBox [50 50 150 150] /Contents 10 0 R /Annots [] >>",
        "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 4 0 R /Rotate 0 /Contents 13 >>",
        "<< /Type /Page /Parent 9 0 R >>",
        "<< /Length 5 >>\nstream\nq 1 0\nendstream",
        "<< /Length 3 >>\nstream\n0 Q\nendstream",
        "<< /Width 20 /Height 26 /Length 0 >>\nstream\n\nendstream",
    });
    Ref<PDFStorage> storage = opened(pdf);
    ASSERT_TRUE(storage->isValid()) << storage->errorString().toStdString();
    ASSERT_EQ(storage->pages().size(), 5);
    // The first page takes the root's media box, 0 to 600 by 0 to 800, and its branch's crop box,
    // -10 to 300 by 100 to 900; they overlap in 0 to 300 by 100 to 800. Rotation is brought into 0
    // to 359: -90 becomes 270 and 450 becomes 90. Page 8 has its own Rotate 0, which overrides the
    // branch's 450. Without a Thumb the thumbnail is an eighth of the display box, 600 by 800
    // giving 75 by 100.
    const struct {
        uint32_t objectNumber;
        QRectF displayBox;
        int rotation;
        QSize thumbnail;
    } expected[] = {
        {5, QRectF(0, 100, 300, 700), 270, QSize(20, 26)},
        {6, QRectF(50, 50, 100, 100), 270, QSize(12, 12)}, // 12.5 rounds to the even 12
        {7, QRectF(0, 0, 612, 792), 90, QSize(76, 99)},    // 76.5 rounds to the even 76
        {8, QRectF(0, 0, 600, 800), 0, QSize(75, 100)},
        {9, {}, 0, QSize(0, 0)},                         // its Parent is itself: it inherits nothing
    };
    for (int i = 0; i < 5; ++i) {
        const PDFPage& page = *storage->pages()[i];
        EXPECT_EQ(page.objectNumber(), expected[i].objectNumber) << "page " << i + 1;
        EXPECT_EQ(page.displayBox(), expected[i].displayBox) << "page " << i + 1;
        EXPECT_EQ(page.rotation(), expected[i].rotation) << "page " << i + 1;
        EXPECT_EQ(page.thumbnailSize(), expected[i].thumbnail) << "page " << i + 1;
        // The last page is left out because it has no inherited resources. For the others, the
        // walk through the tree's counts, which numbers pages from 1, must lead to the same
        // objects as the prepared page list.
        if (i < 4) {
            EXPECT_TRUE(page.resourceDictionary() && page.resourceDictionary()->objectForKey(QStringLiteral("Font")));
            EXPECT_EQ(PDFPage::xrefForPage(uint32_t(i + 1), *storage)->objectNumber(), expected[i].objectNumber);
            EXPECT_EQ(storage->pageFromPageObjectNumber(expected[i].objectNumber), &page);
        }
    }
    // cropBox() gives the box as the file states it, reaching outside the media box; it is
    // displayBox() that cuts it down.
    EXPECT_EQ(storage->pages()[0]->cropBox(), QRectF(-10, 100, 310, 800));
    // The two content streams are joined with nothing between them, so "q 1 0" and "0 Q" run
    // together into "q 1 00 Q". The marker follows, then a zero byte; 26 is the length of the text
    // before that byte.
    EXPECT_EQ(storage->pages()[0]->pageData(), QByteArray("q 1 00 Q\nKytoPDFEndString\n", 26) + '\0');
    EXPECT_EQ(storage->pages()[1]->pageData(), "q 1 0" + PDFPage::kEndMarker);
    // Contents is the number 13, not a stream or an array, and gives a null byte array instead of
    // one holding just the marker.
    EXPECT_TRUE(storage->pages()[3]->pageData().isNull());
    // An empty Annots array is kept apart from a missing one: the first gives an array without
    // entries, the second a null pointer.
    EXPECT_TRUE(storage->pages()[1]->annotationsArray() && storage->pages()[1]->annotationsArray()->isEmpty());
    EXPECT_FALSE(storage->pages()[0]->annotationsArray());
    // Page numbers run from 1 to 5 here, so 6 and 0 lie just outside on either side. Object 2,
    // asked for below, exists but is a tree node and not a page.
    EXPECT_FALSE(PDFPage::xrefForPage(6, *storage));
    EXPECT_FALSE(PDFPage::xrefForPage(0, *storage));
    EXPECT_FALSE(storage->pageFromPageObjectNumber(2));
}

TEST(PDFPage, CyclesInKidsAndParentEndTheWalk)
{
    // Here the tree names object 4 as its parent and object 4 names the tree, so a search for a
    // key neither of them has would go round forever unless the walk remembers or limits its
    // steps. The page's own MediaBox is found before that walk begins.
    Ref<PDFStorage> parents = opened(handMadePDF({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>", kPage,
                                                  "<< /Parent 2 0 R >>"}));
    ASSERT_TRUE(parents->isValid());
    EXPECT_FALSE(parents->pages()[0]->inheritedObjectForKey(QStringLiteral("Rotate")));
    EXPECT_EQ(parents->pages()[0]->mediaBox(), QRectF(0, 0, 612, 792));
    // The tree lists itself as its first kid. Opening still succeeds with the two pages that Count
    // promises, but neither is resolved: they have no dictionary, a direct object's number and an
    // empty display box, so callers must cope with such pages.
    Ref<PDFStorage> kids = opened(handMadePDF({kCatalog, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>", kPage}));
    ASSERT_TRUE(kids->isValid());
    for (const Ref<PDFPage>& page : kids->pages()) {
        EXPECT_FALSE(page->pageDictionary());
        EXPECT_EQ(page->objectNumber(), PDFObject::kDirectObjectNumber);
        EXPECT_EQ(page->displayBox(), QRectF());
    }
    EXPECT_FALSE(PDFPage::xrefForPage(1, *kids));
}

namespace {

// The base file of the update examples: Root 1 0 R, Info 2 0 R, Size 9 and the ID; object 5 lies
// before object 2 in the file, and every object is in use.
struct UpdateBase {
    // Eight objects are listed, numbered 1 to 8, so with the entry for 0 the trailer's Size is 9
    // and the next free number is 9. The last argument sets the order in the file by position from
    // 0: 0, 4, 1 puts object 5 directly after object 1 and before object 2.
    UpdateBase()
    {
        pdf = handMadePDF({kCatalog, "<< /Producer (test) >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] >>", "(five)", "6", "(seven)", "8"},
                          " /Info 2 0 R /ID [<01> <02>]", {0, 4, 1, 2, 3});
        // kCatalog points to object 2, which is the Info dictionary here, so it is redirected to
        // the page tree at 3. Both texts have the same length, which keeps the offsets valid.
        pdf.replace("/Pages 2 0 R", "/Pages 3 0 R");
        storage = opened(pdf);
        update = makeRef<PDFUpdate>(storage);
    }
    // The tests call invalidate() on each update they make before letting it go; doing it here
    // covers tests that stop early at an assertion.
    ~UpdateBase() { update->invalidate(); }
    QByteArray pdf;
    Ref<PDFStorage> storage;
    Ref<PDFUpdate> update;
};

// Formats a 20-byte table line as the update should write it, independently of the code under
// test, so that a wrong padding shows up as a difference.
QByteArray entryLine(qint64 offset, int generation, char kind)
{
    return QByteArray::number(offset).rightJustified(10, '0') + ' ' + QByteArray::number(generation).rightJustified(5, '0') + ' ' +
           kind + " \n";
}

} // namespace

TEST(PDFUpdate, WritesReplacedAndNewObjectsAsOneSection)
{
    UpdateBase base;
    ASSERT_TRUE(base.storage->isValid()) << base.storage->errorString().toStdString();
    // Without recorded changes there is nothing to append, not even an empty table, and
    // updatedData returns the file as it was.
    EXPECT_TRUE(base.update->updateSection().isEmpty());
    EXPECT_EQ(base.update->updatedData(), base.pdf);
    const qint64 length = base.pdf.size();
    Ref<PDFDictionary> info = makeRef<PDFDictionary>();
    info->setObject(QStringLiteral("Title"), makeRef<PDFString>(QByteArray("New")));
    base.update->setObject(info, 2);
    const Ref<PDFUpdateXref> added = base.update->referenceToNewIndirectObject(makeRef<PDFNumber>(42));
    ASSERT_TRUE(added);
    // The base file's Size is 9, which makes 9 the first number not in use.
    EXPECT_EQ(added->objectNumber(), 9u);
    // The reference resolves to the new object at once, before anything has been written, so a
    // caller can go on working with it.
    EXPECT_EQ(added->intValue(), 42);
    const QByteArray objects = "2 0 obj\n<</Title (New)>>\nendobj\n9 0 obj\n42\nendobj\n";
    // The section begins at the old end of the file, so object 2 is at offset length, and the
    // second object further on by its position in the text. Numbers 2 and 9 are not neighbours and
    // need two subsections. Prev is the old startxref, Size grows to 10 for the new number 9, and
    // the trailer's keys are in alphabetical order.
    const QByteArray expected = objects + "xref\n2 1\n" + entryLine(length, 0, 'n') + "9 1\n" +
                                entryLine(length + objects.indexOf("9 0 obj"), 0, 'n') + "trailer\n<</ID [<01> <02>] /Info 2 0 R /Prev " +
                                offsetAfterStartxref(base.pdf) + " /Root 1 0 R /Size 10>>\nstartxref\n" +
                                QByteArray::number(length + objects.size()) + "\n%%EOF\n";
    EXPECT_EQ(base.update->updateSection(), expected);
    EXPECT_EQ(base.update->updatedData(), base.pdf + expected);
}

TEST(PDFUpdate, DeletesReusesAndOrdersNumbers)
{
    UpdateBase base;
    ASSERT_TRUE(base.storage->isValid());
    PDFUpdate& update = *base.update;
    // Deleting 7 (in use, generation 0) frees it with generation 1; the next new object takes it.
    update.setObject({}, 7);
    // The generation goes up by one on deletion, so old references to 7 0 can be told from the
    // object that reuses the number. The deleted object itself is no longer returned.
    EXPECT_EQ(update.currentGenerationOfNumber(7), 1u);
    EXPECT_FALSE(update.updatedObjectForNumber(7));
    const Ref<PDFUpdateXref> reused = update.referenceToNewIndirectObject(makeRef<PDFNumber>(70));
    EXPECT_EQ(reused->objectNumber(), 7u);
    EXPECT_EQ(reused->generationNumber(), 1u);
    // The same number twice: the first recording's generation, the second's object.
    update.setObject(makeRef<PDFNumber>(1), 6);
    // The deletion is recorded first and raises the generation of 8 to 1. Setting an object
    // afterwards replaces the content but does not bring back generation 0.
    update.setObject({}, 8);
    update.setObject(makeRef<PDFNumber>(2), 8);
    EXPECT_EQ(update.currentGenerationOfNumber(8), 1u);
    EXPECT_EQ(update.updatedObjectForNumber(8)->intValue(), 2);
    // Objects are written in the order of their old offsets (5 lies before 2), new ones after.
    update.setObject(makeRef<PDFNumber>(20), 2);
    update.setObject(makeRef<PDFNumber>(50), 5);
    update.referenceToNewIndirectObject(makeRef<PDFNumber>(90));
    // A null Ref still takes a number, 10, and is written as the word null, as opposed to
    // setObject with a null Ref, which deletes.
    update.referenceToNewIndirectObject({});
    // This is the ordering used for writing: true if the first number's old place lies before the
    // second's. Object 5 is in front of object 2 in the base file, so comparing the numbers
    // themselves would give the opposite answer.
    EXPECT_TRUE(update.sortByObjectLocation(5, 2));
    EXPECT_FALSE(update.sortByObjectLocation(2, 5));
    const QByteArray section = update.updateSection();
    // The last two entries include the object's value because numbers 9 and 10 did not exist
    // before; they follow the replaced objects in the order they were added.
    const QList<QByteArray> order = {"5 0 obj", "2 0 obj", "6 0 obj", "7 1 obj", "8 1 obj", "9 0 obj\n90", "10 0 obj\nnull"};
    for (qsizetype i = 1; i < order.size(); ++i)
        EXPECT_LT(section.indexOf(order[i - 1]), section.indexOf(order[i])) << order[i].toStdString();
    // Runs of consecutive numbers share a subsection: 2, then 5 to 10.
    EXPECT_TRUE(section.contains("xref\n2 1\n"));
    // The six numbers are 5, 6, 7, 8, 9 and 10. The table is sorted by number although the objects
    // above it are sorted by place.
    EXPECT_TRUE(section.contains("\n5 6\n"));
    EXPECT_TRUE(section.contains("/Size 11"));
    // Every line of the table is 20 bytes.
    const QByteArray table = section.mid(section.indexOf("xref\n"), section.indexOf("trailer") - section.indexOf("xref\n"));
    // Splitting removes the line feed, so a table entry has 19 characters left. The shorter lines
    // allowed are the word xref, the subsection headers and the empty piece after the last line
    // feed.
    for (const QByteArray& line : table.split('\n'))
        EXPECT_TRUE(line.size() == 19 || line.size() < 8) << line.toStdString();
    // Read back, the replaced and new objects are there and 7 holds its new object.
    Ref<PDFStorage> reread = opened(base.pdf + section);
    // Reading the result with the storage checks the offsets and the Prev link as well, which the
    // comparisons of text above do not follow.
    ASSERT_TRUE(reread->isValid()) << reread->errorString().toStdString();
    EXPECT_EQ(reread->objectForNumber(7)->intValue(), 70);
    EXPECT_EQ(reread->objectForNumber(9)->intValue(), 90);
    EXPECT_EQ(reread->objectForNumber(5)->intValue(), 50);
    EXPECT_EQ(reread->objectForNumber(10).get(), PDFConstant::null());
    EXPECT_EQ(reread->xrefEntryForObject(7)->generationNumber(), 1u);
    // Deleting a number that is only deleted is written as a free entry.
    Ref<PDFUpdate> deleting = makeRef<PDFUpdate>(base.storage);
    deleting->setObject({}, 6);
    // The free entry has offset 0 and the raised generation 1, and no object text is needed for
    // it.
    EXPECT_TRUE(deleting->updateSection().contains("xref\n6 1\n" + entryLine(0, 1, 'f')));
    deleting->invalidate();
}

TEST(PDFUpdate, ATrailerWithoutSizeStillAllocatesPastTheTable)
{
    // The table covers 0 to 3, so 4 is the first unused number whatever the trailer says. Taking
    // Size at its word would give 0, a negative number or 2000000000, and the last file lacks the
    // key altogether.
    for (const QByteArray& size : {QByteArray("/Size 0"), QByteArray("/Size -1"), QByteArray("/Size 2000000000"), QByteArray("/Sz 4")}) {
        QByteArray pdf = onePagePDF();
        pdf.replace("/Size 4", size);
        Ref<PDFStorage> storage = opened(pdf);
        ASSERT_TRUE(storage->isValid()) << size.toStdString();
        Ref<PDFUpdate> update = makeRef<PDFUpdate>(storage);
        EXPECT_EQ(update->referenceToNewIndirectObject(makeRef<PDFNumber>(1))->objectNumber(), 4u) << size.toStdString();
        // Appending the section must also yield a file that opens, so the new trailer cannot
        // simply pass the odd Size on as a reason for refusal.
        Ref<PDFStorage> reread = opened(pdf + update->updateSection());
        EXPECT_TRUE(reread->isValid()) << size.toStdString();
        update->invalidate();
    }
}

TEST(PDFUpdate, AppendedUpdateReadsBackAndPassesQpdf)
{
    // Two pages of different sizes are used so that the second can be changed while the link
    // points to the first.
    const QByteArray written = writtenPDFOfPages({QSizeF(300, 200), QSizeF(100, 100)});
    // As written, after leading junk, and without a line end after %%EOF.
    for (const QByteArray& pdf : {written, "junk line\n" + written, written.left(written.size() - 1)}) {
        Ref<PDFStorage> storage = opened(pdf);
        ASSERT_TRUE(storage->isValid()) << storage->errorString().toStdString();
        Ref<PDFUpdate> update = makeRef<PDFUpdate>(storage);
        const PDFPage* second = storage->pages()[1].get();
        // The changes go into a new dictionary built from the page's entries, so the other keys of
        // the page are kept and just Annots is added or replaced.
        Ref<PDFDictionary> page = makeRef<PDFDictionary>(second->pageDictionary()->entries());
        Ref<PDFArray> annotations = makeRef<PDFArray>();
        Ref<PDFDictionary> link = makeRef<PDFDictionary>();
        link->setObject(QStringLiteral("Type"), PDFName::nameWithString(QStringLiteral("Annot")));
        link->setObject(QStringLiteral("Subtype"), PDFName::nameWithString(QStringLiteral("Link")));
        link->setObject(QStringLiteral("Rect"), PDFArray::newFromRect(QRectF(10, 10, 20, 20)));
        Ref<PDFArray> destination = makeRef<PDFArray>();
        // The destination holds a reference to the first page instead of the page itself, so it is
        // written as a reference and the page is not repeated inside the link.
        destination->addObject(PDFPage::xrefForPage(1, *storage));
        destination->addObject(PDFName::nameWithString(QStringLiteral("Fit")));
        link->setObject(QStringLiteral("Dest"), destination);
        annotations->addObject(link);
        // The annotation array becomes an indirect object with a new number, and the page stores
        // the reference to it. The link is left direct inside the array.
        page->setObject(QStringLiteral("Annots"), update->referenceToNewIndirectObject(annotations));
        // Recording the dictionary under the page's existing number makes it replace the old page,
        // so the tree's Kids need no change.
        update->setObject(page, second->objectNumber());
        const QByteArray finished = pdf + update->updateSection();
        // The storage's own data starts at the header, so the original bytes are passed in to keep
        // leading junk in the finished file. The section has to suit each of the three endings and
        // beginnings unchanged.
        EXPECT_EQ(update->updatedData(pdf), finished);
        update->invalidate();

        Ref<PDFStorage> reread = opened(finished);
        ASSERT_TRUE(reread->isValid()) << reread->errorString().toStdString();
        ASSERT_EQ(reread->pages().size(), 2);
        // Annots is now a reference, so the resolving lookup is needed to reach the array.
        PDFObject* annots = reread->pages()[1]->pageDictionary()->resolvedObjectForKey(QStringLiteral("Annots"));
        ASSERT_TRUE(annots && annots->array());
        EXPECT_EQ(annots->array()->count(), 1u);

        // The folder and the file in it are removed when the loop's pass ends, after the tool has
        // finished.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("updated.pdf"));
        ASSERT_TRUE(TestSupport::writeFile(path, finished));
        MORVANE_RUN_TOOL(check, QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_EQ(check->exitCode, 0) << check->output.toStdString() << check->errors.toStdString();
        // Checked besides the exit code so that a complaint printed by qpdf fails the test with
        // its text shown.
        EXPECT_FALSE(check->errors.contains("WARNING")) << check->errors.toStdString();
    }
}
