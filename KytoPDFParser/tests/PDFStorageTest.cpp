// Reading a PDF's cross-reference sections, trailer and page tree, refusing hostile files
// cleanly, and appending incremental updates that read back (and that qpdf accepts).
#include "TestSupport.h"

#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFName.h"
#include "PDFNumber.h"
#include "PDFPage.h"
#include "PDFStorage.h"
#include "PDFString.h"
#include "PDFUpdate.h"
#include "PDFXref.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A PDF as the application's printing writes them: pages of the given sizes, a shape on each.
QByteArray writtenPDFOfPages(const QList<QSizeF>& sizes)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF());
    writer.setPageSize(QPageSize(sizes.first(), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(QPageSize(sizes[i], QPageSize::Point, QString(), QPageSize::ExactMatch));
            writer.newPage();
        }
        painter.fillRect(QRectF(10, 10, 50, 20), Qt::red);
    }
    painter.end();
    return bytes;
}

// A hand-made PDF whose objects sit where the table says; body is the text of objects 1 to n.
QByteArray handMadePDF(const QList<QByteArray>& objects, const QByteArray& trailerExtra = {})
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R" + trailerExtra + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

TEST(PDFStorage, ReadsThePagesOfAWrittenPDFInOrder)
{
    const QByteArray pdf = writtenPDFOfPages({QSizeF(612, 792), QSizeF(792, 612), QSizeF(1000, 200)});
    Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
    ASSERT_TRUE(storage->processData()) << storage->errorString().toStdString();
    ASSERT_EQ(storage->pages().size(), 3);
    const float widths[] = {612, 792, 1000};
    for (int i = 0; i < 3; ++i) {
        const PDFPage* page = storage->pages()[i].get();
        PDFObject* box = page->inheritedObjectForKey(QStringLiteral("MediaBox"));
        ASSERT_TRUE(box && box->realObject() && box->realObject()->array());
        EXPECT_FLOAT_EQ(box->realObject()->array()->objectAtIndex(2)->floatValue(), widths[i]);
        EXPECT_NE(page->objectNumber(), PDFObject::kDirectObjectNumber);
        const Ref<PDFXref> reference = PDFPage::xrefForPage(i + 1, *storage);
        ASSERT_TRUE(reference);
        EXPECT_EQ(reference->objectNumber(), page->objectNumber());
    }
    EXPECT_FALSE(PDFPage::xrefForPage(4, *storage));
    EXPECT_FALSE(PDFPage::xrefForPage(0, *storage));
}

TEST(PDFStorage, InheritsPageAttributesFromThePageTree)
{
    const QByteArray pdf = handMadePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] /Annots 4 0 R >>",
                                        "<< /Type /Page /Parent 2 0 R >>", "[]"});
    Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
    ASSERT_TRUE(storage->processData()) << storage->errorString().toStdString();
    ASSERT_EQ(storage->pages().size(), 1);
    PDFObject* annots = storage->pages()[0]->inheritedObjectForKey(QStringLiteral("Annots"));
    ASSERT_TRUE(annots);
    EXPECT_EQ(annots->objectType(), PDFObject::ReferenceKind);
    EXPECT_EQ(annots->objectNumber(), 4u);
    EXPECT_TRUE(annots->array());
}

TEST(PDFStorage, RefusesHostileFilesWithAReasonAndNoPages)
{
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray loopingPrev = handMadePDF({catalog, "<< /Type /Pages /Kids [] /Count 0 >>"});
    const qsizetype start = loopingPrev.lastIndexOf("startxref\n") + 10;
    const QByteArray xrefOffset = loopingPrev.mid(start, loopingPrev.indexOf('\n', start) - start);
    loopingPrev.replace("/Root 1 0 R", "/Root 1 0 R /Prev " + xrefOffset);
    const QByteArray cases[] = {
        {},
        "%PDF-1.4\nnot a pdf at all",
        "%PDF-1.4\nstartxref\n999999\n%%EOF\n",
        "%PDF-1.4\nstartxref\n9\n%%EOF\n",
        loopingPrev,
        // A page tree that is its own kid, one nested beyond any depth, and kids that are not refs.
        handMadePDF({catalog, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}),
        handMadePDF({catalog, "<< /Type /Pages /Kids " + QByteArray(5000, '[') + " >>"}),
        handMadePDF({catalog, "<< /Type /Pages /Kids 7 /Count 1 >>"}),
        // Subsections past the object limit, a truncated table, a trailer without /Size.
        "%PDF-1.4\nxref\n0 99999999\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n",
        "%PDF-1.4\nxref\n0 3\n0000000000 65535 f \ntrailer\n<< /Size 3 >>\nstartxref\n9\n%%EOF\n",
        handMadePDF({catalog, "<< /Type /Pages /Kids [] /Count 0 >>"}).replace("/Size 3", "/Size -4"),
        // Strings and names that never end.
        handMadePDF({"<< /Type /Catalog /Pages (never closed >>"}),
        handMadePDF({"<< /Type /Catalog /Pages <4142 >>"}),
    };
    for (const QByteArray& pdf : cases) {
        Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
        EXPECT_FALSE(storage->processData()) << pdf.left(120).toStdString();
        EXPECT_FALSE(storage->errorString().isEmpty());
        EXPECT_TRUE(storage->pages().isEmpty());
        Ref<PDFUpdate> update = makeRef<PDFUpdate>(storage);
        update->referenceToNewIndirectObject(makeRef<PDFNumber>(1));
        EXPECT_TRUE(update->updateSection().isEmpty());
        EXPECT_EQ(update->updatedData(), pdf);
    }
}

TEST(PDFStorage, DamageInTheTrailerIsReportedAsAnError)
{
    QByteArray pdf = handMadePDF({"<< /Type /Catalog /Pages 2 0 R >>"});
    pdf.replace("/Root 1 0 R", "/Root 1 0 R /Info (never closed");
    Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
    EXPECT_FALSE(storage->processData());
    EXPECT_EQ(storage->failure().localizedDescription(), QStringLiteral("PDF Data Garbled"));
    EXPECT_EQ(storage->failure().localizedFailureReason(), QStringLiteral("EOF in middle of literal string"));
}

TEST(PDFStorage, AStreamWhoseLengthIsItsOwnObjectIsNotRead)
{
    const QByteArray pdf = handMadePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                        "<< /Length 3 0 R >>\nstream\nabc\nendstream", "<< /Length 5 0 R >>\nstream\nabc\nendstream",
                                        "3"});
    Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
    ASSERT_TRUE(storage->processData()) << storage->errorString().toStdString();
    EXPECT_FALSE(storage->objectForNumber(3));
    const Ref<PDFObject> stream = storage->objectForNumber(4);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->data(), "abc");
}

TEST(PDFObject, WritesValuesAsPDFText)
{
    Ref<PDFDictionary> dictionary = makeRef<PDFDictionary>();
    dictionary->setObject(QStringLiteral("Name"), PDFName::nameWithString(QStringLiteral("A B")));
    dictionary->setObject(QStringLiteral("Text"), makeRef<PDFString>(QByteArray("a(b)\\c")));
    dictionary->setObject(QStringLiteral("Wide"),
                          makeRef<PDFString>(*convertToPDFDocEncoding(QStringLiteral("Ω"), -2)));
    dictionary->setObject(QStringLiteral("Rect"), PDFArray::newFromRect(QRectF(0.5, 1.25, 10.2, 3)));
    dictionary->setObject(QStringLiteral("Real"), makeRef<PDFNumber>(0.498039f));
    QByteArray text;
    dictionary->appendToData(text, '\n');
    EXPECT_EQ(text, "<</Name /A#20B /Real 0.498039 /Rect [0 1 11 5] /Text <612862295c63> /Wide <feff03a9> >>");
    EXPECT_FALSE(convertToPDFDocEncoding(QStringLiteral("http://x/Ω"), -1));
    EXPECT_EQ(*convertToPDFDocEncoding(QStringLiteral("café"), -1), "caf\xE9");
}

TEST(PDFUpdate, AppendedUpdateReadsBackAndPassesQpdf)
{
    const QByteArray pdf = writtenPDFOfPages({QSizeF(300, 200), QSizeF(100, 100)});
    Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
    ASSERT_TRUE(storage->processData());
    Ref<PDFUpdate> update = makeRef<PDFUpdate>(storage);
    const PDFPage* second = storage->pages()[1].get();
    Ref<PDFDictionary> page = makeRef<PDFDictionary>(second->pageDictionary()->entries());
    Ref<PDFArray> annotations = makeRef<PDFArray>();
    Ref<PDFDictionary> link = makeRef<PDFDictionary>();
    link->setObject(QStringLiteral("Type"), PDFName::nameWithString(QStringLiteral("Annot")));
    link->setObject(QStringLiteral("Subtype"), PDFName::nameWithString(QStringLiteral("Link")));
    link->setObject(QStringLiteral("Rect"), PDFArray::newFromRect(QRectF(10, 10, 20, 20)));
    Ref<PDFArray> destination = makeRef<PDFArray>();
    destination->addObject(PDFPage::xrefForPage(1, *storage));
    destination->addObject(PDFName::nameWithString(QStringLiteral("Fit")));
    link->setObject(QStringLiteral("Dest"), destination);
    annotations->addObject(link);
    page->setObject(QStringLiteral("Annots"), update->referenceToNewIndirectObject(annotations));
    update->setObject(page, second->objectNumber());
    const QByteArray finished = pdf + update->updateSection();
    // Written behind the file in one buffer, the update's offsets stay those of the file.
    EXPECT_EQ(update->updatedData(), finished);

    Ref<PDFStorage> reread = makeRef<PDFStorage>(finished);
    ASSERT_TRUE(reread->processData()) << reread->errorString().toStdString();
    ASSERT_EQ(reread->pages().size(), 2);
    PDFObject* annots = reread->pages()[1]->pageDictionary()->resolvedObjectForKey(QStringLiteral("Annots"));
    ASSERT_TRUE(annots && annots->array());
    EXPECT_EQ(annots->array()->count(), 1);
    // The page the update did not touch reads as it did.
    const auto annotationCount = [](const PDFPage& p) {
        PDFObject* list = p.pageDictionary()->resolvedObjectForKey(QStringLiteral("Annots"));
        return list && list->array() ? list->array()->count() : 0;
    };
    EXPECT_EQ(annotationCount(*reread->pages()[0]), annotationCount(*storage->pages()[0]));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("updated.pdf"));
    ASSERT_TRUE(TestSupport::writeFile(path, finished));
    MORVANE_RUN_TOOL(check, QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_EQ(check->exitCode, 0) << check->output.toStdString() << check->errors.toStdString();
}
