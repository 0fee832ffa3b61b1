// Finishing exported PDFs: page boxes of every canvas, link annotations for URLs and jumps, note
// annotations, the document's metadata, earlier annotations kept, and a PDF that cannot be read
// left as it was.
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "drawing/KMGraphic2Image.h"
#include "export/KMPDFFixup.h"
#include "shell/KMPreferences.h"

#include "Foundation/UserDefaults.h"
#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFPage.h"
#include "PDFStorage.h"
#include "PDFString.h"
#include "document/KMModel.h"
#include "graphics/DocumentJump.h"
#include "graphics/Link.h"
#include "graphics/ShapedGraphic.h"
#include "Foundation/AttributedString.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Exports small canvases to PDF, reads the bytes back through PDFStorage and checks page boxes,
// annotations and metadata in the parsed objects. FixupDocument supplies the canvases. The
// finishing step is reached either through the KMGraphic2Image export calls or by building a
// KMPDFFixup, calling fixup() and taking updateSection() or finishedPDF(). Several finished files
// also go through qpdf, and one test compares rendered pages. The notes preference lives in the
// process-wide user defaults, so this guard sets it for one scope and removes the key on leaving,
// even when an ASSERT returns early.
struct FixupNotesPreference {
    explicit FixupNotesPreference(bool on) { KMPreferences::setExportMorvaneNotes(on); }
    ~FixupNotesPreference() { UserDefaults::standardUserDefaults().removeObject(ExportMorvaneNotes); }
};

// A document of canvases of the given sizes, each with one shape whose click action and notes
// the tests set.
struct FixupDocument {
    // Builds one canvas per size, with canvases[i] and shapes[i] belonging together. The models
    // come from the document, which is therefore initialised before the body runs.
    explicit FixupDocument(const QList<QSizeF>& sizes) : document(ShellTestSupport::documentWithCanvases(int(sizes.size())))
    {
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            KMModel* canvas = document->models()[i].get();
            canvas->setCanvasSize(sizes[i]);
            canvases.append(canvas);
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            // Every expected rectangle below derives from these bounds. On a canvas 792 high the
            // shape's lower edge is 120 from the top, so it lies at 792 - 120 = 672 in PDF space,
            // and its corners read 100 672 150 692.
            shape->reallySetBounds(QRectF(100, 100, 50, 20));
            canvas->addGraphicToLayerIndex(shape, 0);
            shapes.append(shape.get());
        }
    }
    // Keeps the canvases alive for the raw pointers in the two lists. The local Ref to each shape
    // ends with its loop pass, so shapes relies on the canvas holding the graphic; removing a
    // shape from its canvas would leave a dangling entry here.
    Ref<KMMorvaneDocument> document;
    QList<KMModel*> canvases;
    QList<Graphic*> shapes;
};

// The annotations of page i of a finished PDF, read back.
QList<PDFDictionary*> annotationsOfPage(PDFStorage& storage, int page)
{
    // The pointers borrow from the storage, which has to outlive the list. A page without an
    // Annots array gives an empty list, and an entry that doesn't resolve to a dictionary is
    // dropped, so the size checks count dictionaries only.
    QList<PDFDictionary*> found;
    PDFObject* annots = storage.pages()[page]->pageDictionary()->resolvedObjectForKey(QStringLiteral("Annots"));
    if (!annots || !annots->array())
        return found;
    for (const Ref<PDFObject>& entry : annots->array()->objects())
        if (PDFObject* real = entry->realObject(); real && real->dictionary())
            found.append(real->dictionary());
    return found;
}

// Reads an array of numbers such as a MediaBox or Rect, following a reference to it first. Null or
// a non-array gives an empty list, so a missing key shows up as a failed comparison instead of a
// crash.
QList<int> integersOf(PDFObject* array)
{
    QList<int> values;
    if (PDFObject* real = array ? array->realObject() : nullptr; real && real->array())
        for (const Ref<PDFObject>& value : real->array()->objects())
            values.append(value->intValue());
    return values;
}

// Writes the bytes to a temporary file and runs qpdf's structure check. qpdf exits with 0 only
// when it has neither errors nor warnings, so a file it merely had to repair fails too. A failed
// ASSERT returns from this helper alone; the calling test carries on.
void expectQpdfAccepts(const QByteArray& pdf)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("finished.pdf"));
    ASSERT_TRUE(TestSupport::writeFile(path, pdf));
    MORVANE_RUN_TOOL(check, QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_EQ(check->exitCode, 0) << check->output.toStdString() << check->errors.toStdString();
}

} // namespace

TEST(KMPDFFixup, RectangleOfACanvasGraphicInPageSpace)
{
    // PDF's y axis points up, so the result's y is the distance from the canvas's bottom edge to
    // the rectangle's lower edge: 792 - (100 + 20) = 672.
    EXPECT_EQ(KMPDFFixup::rectToPDF(QRectF(100, 100, 50, 20), QRectF(0, 0, 612, 792), 1), QRectF(100, 672, 50, 20));
    // The scale applies after the flip, to position and size alike: 672 * 0.5 = 336 and 50 x 20
    // becomes 25 x 10.
    EXPECT_EQ(KMPDFFixup::rectToPDF(QRectF(100, 100, 50, 20), QRectF(0, 0, 612, 792), 0.5), QRectF(50, 336, 25, 10));
    // A canvas area that doesn't start at the origin is moved there first: x is 110 - 100 = 10,
    // and the lower edge is 150 - 130 = 20 above the area's bottom.
    EXPECT_EQ(KMPDFFixup::rectToPDF(QRectF(110, 120, 10, 10), QRectF(100, 100, 50, 50), 1), QRectF(10, 20, 10, 10));
}

TEST(KMPDFFixup, AllCanvasesGetTheirPageBoxesAndLinksAtTheExportScale)
{
    FixupDocument f({QSizeF(612, 792), QSizeF(792, 612), QSizeF(1000, 200)});
    // Parentheses delimit literal strings in PDF, so reading this address back whole shows that
    // the written string keeps them intact.
    f.shapes[0]->setLink(Link::createWithURLString(QStringLiteral("https://example.org/a(b)")));
    f.shapes[2]->setLink(Link::createWithDocumentJump(Ref<DocumentJump>(DocumentJump::nextModelJump())));
    f.shapes[1]->setLink(Link::createWithDocumentJump(DocumentJump::createWithSelectedGraphic(f.shapes[0])));
    // Rectangles are listed as left, bottom, right, top. At scale 0.5 each number halves: 672
    // becomes 336 and 692 becomes 346. The two rectangles are equal in each row because the jump
    // from the second canvas selects the very shape that carries the URL on the first.
    const struct {
        double scale;
        QList<QList<int>> boxes;
        QList<int> urlRect;
        QList<int> fitRect;
    } cases[] = {
        {1.0, {{0, 0, 612, 792}, {0, 0, 792, 612}, {0, 0, 1000, 200}}, {100, 672, 150, 692}, {100, 672, 150, 692}},
        {0.5, {{0, 0, 306, 396}, {0, 0, 396, 306}, {0, 0, 500, 100}}, {50, 336, 75, 346}, {50, 336, 75, 346}},
    };
    for (const auto& c : cases) {
        // The test makes no KMPDFFixup of its own, so the boxes and links have to come out of the
        // export call itself. The same document is exported for each scale.
        const QByteArray pdf = KMGraphic2Image::PDFRepresentationOfModels(f.canvases, false, true, false, false, c.scale);
        Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
        ASSERT_TRUE(storage->processData()) << storage->errorString().toStdString();
        // Has to hold before the loop and the later checks index pages 0 to 2.
        ASSERT_EQ(storage->pages().size(), 3);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(integersOf(storage->pages()[page]->pageDictionary()->objectForKey(QStringLiteral("MediaBox"))),
                      c.boxes[page]);

        const QList<PDFDictionary*> first = annotationsOfPage(*storage, 0);
        ASSERT_EQ(first.size(), 1);
        EXPECT_TRUE(first[0]->resolvedObjectForKey(QStringLiteral("Subtype"))->isEqualToString(QStringLiteral("Link")));
        EXPECT_EQ(integersOf(first[0]->objectForKey(QStringLiteral("Rect"))), c.urlRect);
        PDFObject* action = first[0]->resolvedObjectForKey(QStringLiteral("A"));
        ASSERT_TRUE(action && action->dictionary());
        EXPECT_EQ(action->dictionary()->resolvedObjectForKey(QStringLiteral("URI"))->stringValue(),
                  QStringLiteral("https://example.org/a(b)"));

        // Selecting a graphic fits the view to it on its canvas's page; the next canvas after the
        // last is the first.
        const QList<PDFDictionary*> second = annotationsOfPage(*storage, 1);
        ASSERT_EQ(second.size(), 1);
        // Fetched without resolving, since the destination is expected directly in the annotation
        // as an array and not through an action.
        PDFObject* selectDest = second[0]->objectForKey(QStringLiteral("Dest"));
        ASSERT_TRUE(selectDest && selectDest->array());
        // A destination names its page by the page's object, so object numbers tell whether it
        // leads to the right one.
        EXPECT_EQ(selectDest->array()->objectAtIndex(0)->objectNumber(), storage->pages()[0]->objectNumber());
        EXPECT_TRUE(selectDest->array()->objectAtIndex(1)->isEqualToString(QStringLiteral("FitR")));
        // The array runs page, FitR, left, bottom, right, top. Index 4 is therefore the right
        // edge, which is element 2 of fitRect: 150 at full scale, 75 at half.
        EXPECT_EQ(selectDest->array()->objectAtIndex(4)->intValue(), c.fitRect[2]);
        const QList<PDFDictionary*> third = annotationsOfPage(*storage, 2);
        ASSERT_EQ(third.size(), 1);
        PDFObject* nextDest = third[0]->objectForKey(QStringLiteral("Dest"));
        ASSERT_TRUE(nextDest && nextDest->array());
        // Fit shows the whole page and takes no coordinates, so page and name are all there is.
        EXPECT_EQ(nextDest->array()->count(), 2);
        EXPECT_EQ(nextDest->array()->objectAtIndex(0)->objectNumber(), storage->pages()[0]->objectNumber());
        EXPECT_TRUE(nextDest->array()->objectAtIndex(1)->isEqualToString(QStringLiteral("Fit")));
        expectQpdfAccepts(pdf);
    }
}

TEST(KMPDFFixup, NotesBecomeNoteAnnotationsOnlyWithTextAndWhenAsked)
{
    // One row per outcome: plain text with the preference on, whitespace alone, text with the
    // preference off, and text beyond PDF's single-byte text encoding. That last one holds an
    // omega, so it must be stored as UTF-16, recognisable by the leading bytes FE FF.
    const struct {
        QString notes;
        bool preference;
        QByteArray contents; // empty: no note annotation
    } cases[] = {
        {QStringLiteral("Check the valve"), true, "Check the valve"},
        {QStringLiteral("  \n\t "), true, {}},
        {QStringLiteral("Check the valve"), false, {}},
        {QStringLiteral("Ventil prüfen – Ω"), true, "\xFE\xFF"},
    };
    for (const auto& c : cases) {
        // Made anew in each pass and destroyed at its end or at the continue, so no row sees the
        // setting of the row before.
        FixupNotesPreference preference(c.preference);
        FixupDocument f({QSizeF(612, 792)});
        f.shapes[0]->setNotes(AttributedString(c.notes));
        KMGraphic2Image renderer(f.canvases[0]->allGraphics(), f.canvases[0], true);
        // With the bounds set to the whole canvas, page space matches the canvas, and the note
        // lands at 792 - 120 = 672 like the links in the test above.
        renderer.setBounds(QRectF(0, 0, 612, 792));
        const QByteArray pdf = renderer.PDFRepresentation();
        Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
        ASSERT_TRUE(storage->processData());
        const QList<PDFDictionary*> annotations = annotationsOfPage(*storage, 0);
        if (c.contents.isEmpty()) {
            EXPECT_TRUE(annotations.isEmpty()) << c.notes.toStdString();
            continue;
        }
        ASSERT_EQ(annotations.size(), 1) << c.notes.toStdString();
        EXPECT_TRUE(annotations[0]->resolvedObjectForKey(QStringLiteral("Subtype"))->isEqualToString(QStringLiteral("Text")));
        auto* contents = dynamic_cast<PDFString*>(annotations[0]->resolvedObjectForKey(QStringLiteral("Contents")));
        ASSERT_TRUE(contents);
        // Looks at the raw bytes, where a prefix is enough: the ASCII row must be stored as plain
        // bytes without a byte order mark, the other row must begin with the mark. The next check
        // compares the whole decoded text.
        EXPECT_TRUE(contents->bytes().startsWith(c.contents));
        EXPECT_EQ(contents->stringValue(), c.notes);
        EXPECT_EQ(integersOf(annotations[0]->objectForKey(QStringLiteral("Rect"))), (QList<int>{100, 672, 150, 692}));
        expectQpdfAccepts(pdf);
    }
}

TEST(KMPDFFixup, KeepsEarlierAnnotationsAheadOfNewOnes)
{
    FixupDocument f({QSizeF(300, 200)});
    f.shapes[0]->setLink(Link::createWithURLString(QStringLiteral("https://example.org/")));
    const QByteArray once = KMGraphic2Image::PDFRepresentationOfModels(f.canvases, false, true, false, false, 1);
    Ref<PDFStorage> first = makeRef<PDFStorage>(once);
    ASSERT_TRUE(first->processData());
    ASSERT_EQ(annotationsOfPage(*first, 0).size(), 1);
    // Both links will carry the same URL, so the action's object number is what tells the earlier
    // annotation from the new one. It is read from the reference itself, hence objectForKey
    // without resolving.
    const uint32_t earlierAction = annotationsOfPage(*first, 0)[0]->objectForKey(QStringLiteral("A"))->objectNumber();
    // The input already holds the link from the export, and the same canvases are finished again,
    // so a second link for the same shape is expected after the first.
    Ref<KMPDFFixup> again = makeRef<KMPDFFixup>(once, f.canvases);
    again->fixup();
    // The update section continues the file it was made for. Offsets in a PDF count from the start
    // of the file, so it must follow exactly the bytes given to the constructor.
    const QByteArray twice = once + again->updateSection();
    Ref<PDFStorage> storage = makeRef<PDFStorage>(twice);
    ASSERT_TRUE(storage->processData());
    const QList<PDFDictionary*> annotations = annotationsOfPage(*storage, 0);
    ASSERT_EQ(annotations.size(), 2);
    EXPECT_EQ(annotations[0]->objectForKey(QStringLiteral("A"))->objectNumber(), earlierAction);
    EXPECT_NE(annotations[1]->objectForKey(QStringLiteral("A"))->objectNumber(), earlierAction);
    expectQpdfAccepts(twice);
}

TEST(KMPDFFixup, MetadataNamesTheAuthorsAndDates)
{
    // The rows cover one person in both roles, who is named once, two people joined by a line
    // break with the creator first, a modifier alone, and nobody.
    const struct {
        QString creator;
        QString modifier;
        QString author; // null: no Author
    } cases[] = {
        {QStringLiteral("Ann"), QStringLiteral("Ann"), QStringLiteral("Ann")},
        {QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Ann\nBob")},
        {QString(), QStringLiteral("Bob"), QStringLiteral("Bob")},
        {QString(), QString(), QString()},
    };
    for (const auto& c : cases) {
        FixupDocument f({QSizeF(300, 200)});
        f.document->setCreator(c.creator);
        f.document->setLastModifier(c.modifier);
        // The seven seconds aren't kept: the expected text has 00 in their place, so the date
        // reads D:20260304050600Z.
        f.document->setCreationDate(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc()));
        const QByteArray pdf = KMGraphic2Image::PDFRepresentationOfModels(f.canvases, false, true, false, false, 1);
        Ref<PDFStorage> storage = makeRef<PDFStorage>(pdf);
        ASSERT_TRUE(storage->processData());
        PDFObject* info = storage->trailerDictionary()->resolvedObjectForKey(QStringLiteral("Info"));
        ASSERT_TRUE(info && info->dictionary());
        PDFObject* author = info->dictionary()->resolvedObjectForKey(QStringLiteral("Author"));
        EXPECT_EQ(author ? author->stringValue() : QString(), c.author);
        EXPECT_EQ(info->dictionary()->resolvedObjectForKey(QStringLiteral("CreationDate"))->stringValue(),
                  QStringLiteral("D:202603040506" "00Z"));
    }
}

TEST(KMPDFFixup, APDFThatCannotBeReadIsLeftAsItWas)
{
    FixupDocument f({QSizeF(300, 200)});
    f.shapes[0]->setLink(Link::createWithURLString(QStringLiteral("https://example.org/")));
    // Neither an empty input nor one whose startxref points into the header line can be parsed.
    // Calling fixup() on such an object must still be harmless, and its empty update means that
    // appending it changes nothing.
    for (const QByteArray& pdf : {QByteArray(), QByteArray("%PDF-1.4\ngarbage\nstartxref\n3\n%%EOF\n")}) {
        Ref<KMPDFFixup> fixup = makeRef<KMPDFFixup>(pdf, f.canvases);
        EXPECT_FALSE(fixup->isValid());
        fixup->fixup();
        EXPECT_TRUE(fixup->updateSection().isEmpty());
    }
}

TEST(KMPDFFixup, FinishedAndUnfinishedFilesRenderAlike)
{
    FixupNotesPreference notes(false);
    FixupDocument f({QSizeF(612, 792), QSizeF(792, 612), QSizeF(1000, 200)});
    // The exported file (its shadows already put in by an update of their own) is finished once
    // more with links, page boxes and metadata: none of that changes what the pages show.
    const QByteArray unfinished = KMGraphic2Image::PDFRepresentationOfModels(f.canvases, false, true, false, false, 1);
    f.shapes[0]->setLink(Link::createWithURLString(QStringLiteral("https://example.org/")));
    f.shapes[1]->setLink(Link::createWithDocumentJump(Ref<DocumentJump>(DocumentJump::nextModelJump())));
    Ref<KMPDFFixup> fixup = makeRef<KMPDFFixup>(unfinished, f.canvases);
    fixup->fixup();
    const QByteArray finished = fixup->finishedPDF(unfinished);
    // Makes sure that something was added; comparing a file with an identical copy would prove
    // nothing.
    ASSERT_LT(unfinished.size(), finished.size());
    QTemporaryDir folder;
    for (int page = 1; page <= 3; ++page) {
        QImage images[2];
        const QByteArray* files[2] = {&unfinished, &finished};
        for (int i = 0; i < 2; ++i) {
            const QString path = folder.filePath(QStringLiteral("file%1.pdf").arg(i));
            ASSERT_TRUE(TestSupport::writeFile(path, *files[i]));
            // The name holds both file and page, so an image from an earlier pass can't be taken
            // for the current one.
            const QString prefix = folder.filePath(QStringLiteral("page%1-%2").arg(i).arg(page));
            // At 18 dots per inch a 612 x 792 page becomes about 153 x 198 pixels. The singlefile
            // option keeps pdftoppm from adding a page number, so the output is exactly the prefix
            // plus .png.
            MORVANE_RUN_TOOL(render, QStringLiteral("pdftoppm"),
                             {QStringLiteral("-r"), QStringLiteral("18"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                              QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png"), path, prefix});
            ASSERT_EQ(render->exitCode, 0) << render->errors.toStdString();
            images[i] = QImage(prefix + QStringLiteral(".png"));
            ASSERT_FALSE(images[i].isNull());
        }
        EXPECT_EQ(images[0].size(), images[1].size()) << "page " << page;
        EXPECT_LE(TestSupport::imageDifference(images[1], images[0], 8), 0.001) << "page " << page;
    }
}

TEST(KMPDFFixup, AListOfAnnotationsHandedDownStaysAsItIsForOtherPages)
{
    // Two pages that inherit one Annots list from their parent; each canvas adds a link.
    QByteArray pdf = "%PDF-1.4\n";
    // Object numbers are list positions plus one: 1 is the catalog, 2 the page tree, 3 and 4 the
    // pages, 5 the shared annotation list. The references inside the strings depend on this order.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Annots 5 0 R /MediaBox [0 0 300 200] >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "[<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (old) >>]",
    };
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the first digit of its number, as
        // the cross-reference table requires.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Six entries: the free entry 0 and objects 1 to 5. Each entry must be exactly 20 bytes, hence
    // ten padded digits and a space before the line break.
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";

    FixupDocument f({QSizeF(300, 200), QSizeF(300, 200)});
    f.shapes[0]->setLink(Link::createWithURLString(QStringLiteral("https://example.org/1")));
    f.shapes[1]->setLink(Link::createWithURLString(QStringLiteral("https://example.org/2")));
    Ref<KMPDFFixup> fixup = makeRef<KMPDFFixup>(pdf, f.canvases);
    ASSERT_TRUE(fixup->isValid());
    fixup->fixup();
    const QByteArray finished = fixup->finishedPDF(pdf);
    Ref<PDFStorage> storage = makeRef<PDFStorage>(finished);
    ASSERT_TRUE(storage->processData()) << storage->errorString().toStdString();
    // Each page must show the old note first and then its own link. Adding to the shared list in
    // place would give both pages both links, three annotations instead of two.
    for (int page = 0; page < 2; ++page) {
        const QList<PDFDictionary*> annotations = annotationsOfPage(*storage, page);
        ASSERT_EQ(annotations.size(), 2) << "page " << page;
        EXPECT_EQ(annotations[0]->resolvedObjectForKey(QStringLiteral("Contents"))->stringValue(), QStringLiteral("old"));
        PDFObject* action = annotations[1]->resolvedObjectForKey(QStringLiteral("A"));
        ASSERT_TRUE(action && action->dictionary());
        EXPECT_EQ(action->dictionary()->resolvedObjectForKey(QStringLiteral("URI"))->stringValue(),
                  QStringLiteral("https://example.org/%1").arg(page + 1));
    }
    // The original list still has its single entry, so each page got its additions in a list of
    // its own.
    EXPECT_EQ(storage->objectForNumber(5)->array()->count(), 1u);
    expectQpdfAccepts(finished);
}
