// Printing all or the chosen canvases, one a page, on the document's paper or the paper the
// print dialog chose, and the document's menu items.
#include "ShellTestSupport.h"

#include "AppKit/PrintInfo.h"
#include "Graphics/PDFDocument.h"
#include "TestSupport.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "text/TextArea.h"
#include "Foundation/UndoManager.h"

#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// Gives -1 for a file that cannot be opened as well as for data that does not load as a PDF, so
// neither can pass for a real page count.
int pdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QString reason;
    const std::unique_ptr<PDFDocument> pdf = PDFDocument::load(file.readAll(), &reason);
    return pdf ? pdf->pageCount() : -1;
}

// The print dialog answered: print to a PDF file.
struct PrintToPDF {
    explicit PrintToPDF(const QString& path)
    {
        // The path is captured by value because the runner is called long after the constructor
        // has returned.
        KMAbstractDocument::setPrintPanelRunner([path](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
    }
    // The user also chose a paper or orientation in the dialog.
    PrintToPDF(const QString& path, std::function<void(QPrinter&)> choose)
    {
        // The choice is applied after the output format and file name, so it works on a printer
        // already set to write the PDF.
        KMAbstractDocument::setPrintPanelRunner([path, choose](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            choose(printer);
            return true;
        });
    }
    // The runner is one static setting for all documents. Two of these objects must not overlap in
    // time, because the first one destroyed also takes away the other's runner.
    ~PrintToPDF() { KMAbstractDocument::setPrintPanelRunner({}); }
};

// A shape showing one word, at rect of the canvas.
void addLabel(KMModel* canvas, const QString& word, const QRectF& rect)
{
    // The shape joins the canvas last, once it has its bounds and its word.
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->reallySetBounds(rect);
    QList<TextArea*> texts;
    shape->addEditableText(texts);
    // Inside a helper this returns from the helper only. The test goes on without the label and
    // later reports the word as missing from its page.
    ASSERT_FALSE(texts.isEmpty());
    texts.first()->setContents(word);
    canvas->addGraphicToLayerIndex(shape, 0);
}

// One printed page as pdftotext reads it: the paper and where each word lies on it (points).
struct PrintedPage {
    QSizeF paper;
    // Keyed by the word itself, so a word found twice on a page keeps only its last place. Labels
    // on one canvas therefore need different words.
    QMap<QString, QRectF> words;
    // The words wholly on the paper.
    QStringList wordsOnPaper() const
    {
        // Half a point of slack on each side absorbs rounding: on paper 612 points wide, a word
        // ending at 612.4 still counts and one ending at 613 does not.
        QStringList on;
        for (auto word = words.cbegin(); word != words.cend(); ++word)
            if (QRectF(QPointF(), paper).adjusted(-0.5, -0.5, 0.5, 0.5).contains(word.value()))
                on.append(word.key());
        return on;
    }
};

// Every page of the PDF at path; nullopt when pdftotext is missing.
std::optional<QList<PrintedPage>> printedPages(const QString& path)
{
    // The lone dash sends the result to standard output, where the tool's output is collected, and
    // -bbox adds page sizes and the box of each word.
    const auto result = TestSupport::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!result)
        return std::nullopt;
    QList<PrintedPage> pages;
    static const QRegularExpression page(QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)")re"));
    // Unlike the page pattern this one accepts minus signs, since a word may begin left of or
    // above the paper.
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re"));
    // Reads line by line and so relies on each page and each word having a line of its own. A page
    // line opens a new entry, and the words after it belong to that entry. The empty check guards
    // last(), which must not be called on an empty list.
    for (const QString& line : QString::fromUtf8(result->output).split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = page.match(line); m.hasMatch()) {
            pages.append({QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()), {}});
        } else if (const QRegularExpressionMatch w = word.match(line); w.hasMatch() && !pages.isEmpty()) {
            pages.last().words.insert(w.captured(5), QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                                                            QPointF(w.captured(3).toDouble(), w.captured(4).toDouble())));
        }
    }
    return pages;
}

} // namespace

// Prints the first and third of three canvases, then the whole document. The three pages of the
// second print show that the earlier choice did not linger.
TEST(KMAbstractDocumentPrinting, ChosenCanvasesPrintOncePageByPageThenAllPrintAgain)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(3);
    const QString chosen = folder.filePath(QStringLiteral("chosen.pdf"));
    {
        // The inner scope takes this runner away before the next one is installed.
        const PrintToPDF dialog(chosen);
        ASSERT_TRUE(document->printCanvases({document->models()[0].get(), document->models()[2].get()}));
    }
    EXPECT_EQ(pdfPageCount(chosen), 2);
    EXPECT_TRUE(document->printingCanvases().isEmpty()) << "the choice is for one print";

    const QString all = folder.filePath(QStringLiteral("all.pdf"));
    const PrintToPDF dialog(all);
    ASSERT_TRUE(document->printDocument());
    EXPECT_EQ(pdfPageCount(all), 3);
}

// A runner that returns false plays the part of a cancelled dialog. The call must report that, and
// the choice must be gone just as after a finished print.
TEST(KMAbstractDocumentPrinting, CancelledPrintDialogPrintsNothingAndForgetsTheChoice)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(2);
    KMAbstractDocument::setPrintPanelRunner([](QPrinter&) { return false; });
    EXPECT_FALSE(document->printCanvases({document->models()[1].get()}));
    // Cleared by hand because no PrintToPDF does it here. The check above is an EXPECT, so this
    // line is reached even when that check fails.
    KMAbstractDocument::setPrintPanelRunner({});
    EXPECT_TRUE(document->printingCanvases().isEmpty());
}

// The number of selected canvases decides the title and whether the item can be used: none
// selected disables it, and three give the plural.
TEST(KMAbstractDocumentMenus, PrintCanvasesUndoRedoAndRevertItems)
{
    Ref<KMMorvaneDocument> single = documentWithCanvases(1);
    Ref<KMMorvaneDocument> several = documentWithCanvases(3);
    struct Case {
        // Borrowed from the two references above, which outlive the table.
        KMMorvaneDocument* document;
        int selected;
        bool enabled;
        const char* title;
    };
    const Case cases[] = {
        {single.get(), 0, false, "Print Canvas"},
        {several.get(), 1, true, "Print Canvas"},
        {several.get(), 3, true, "Print Canvases"},
    };
    for (const Case& test : cases) {
        const KMAbstractDocument::MenuItemState state = test.document->menuItemState(QStringLiteral("printCanvases:"), test.selected);
        EXPECT_EQ(state.enabled, test.enabled);
        EXPECT_EQ(state.title, QString::fromLatin1(test.title));
    }

    // Asked before the rename, so that the enabled state further down can be put down to that
    // change.
    EXPECT_FALSE(several->menuItemState(QStringLiteral("documentUndo:")).enabled);
    renameCanvas(several->models().first().get(), QStringLiteral("Renamed"));
    // Names the change just made; the menu title puts this name after the word Undo.
    several->undoManager()->setActionName(QStringLiteral("Rename"));
    const KMAbstractDocument::MenuItemState undo = several->menuItemState(QStringLiteral("documentUndo:"));
    EXPECT_TRUE(undo.enabled);
    EXPECT_EQ(undo.title, QStringLiteral("Undo Rename"));
    EXPECT_FALSE(several->menuItemState(QStringLiteral("revertDocumentToSaved:")).enabled) << "never saved";
}

// Each row prints one canvas of one or more pages and reads back where its labels landed. Every
// label must lie whole on its own page, which shows that the tiles follow the paper really printed
// on.
TEST(KMAbstractDocumentPrinting, PagesArePrintedOnTheDocumentsPaperOrTheDialogsEachTileWhole)
{
    const QSizeF letter = QPageSize(QPageSize::Letter).size(QPageSize::Point);
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    const auto landscape = [](QPrinter& printer) { printer.setPageOrientation(QPageLayout::Landscape); };
    const auto onA4 = [](QPrinter& printer) { printer.setPageSize(QPageSize(QPageSize::A4)); };
    struct Case {
        const char* name;
        bool landscapeDocument; // chosen in Page Setup
        QSize pages;            // the canvas's pages across and down on the document's paper
        std::function<void(QPrinter&)> dialog;
        QSizeF paper;
        // Pages count from 1, across first and then down: on two by two pages the top right is 2
        // and the bottom left is 3.
        int pageCount;
        // The labels, by where they lie on the canvas as a fraction of its size, and the page
        // each must print on whole.
        struct Label {
            const char* word;
            QPointF at;
            int page;
        };
        QList<Label> labels;
    };
    // In the turned row, Middle starts at 0.55 of 1466, or 806, between 553 and 1106, hence page
    // 2. In the A4 row, Fifth starts at 634 across and 1319 down, which is the second column of
    // the second row: 3 + 2 = 5.
    const Case cases[] = {
        {"a one-page document on its Letter paper", false, {1, 1}, {}, letter, 1, {{"Lowerright", {0.7, 0.9}, 1}}},
        {"a landscape document", true, {1, 1}, {}, letter.transposed(), 1,
         {{"Farright", {0.82, 0.5}, 1}, {"Farleft", {0.02, 0.5}, 1}}},
        {"a document of two by two pages", false, {2, 2}, {}, letter, 4,
         {{"Topleft", {0.3, 0.4}, 1}, {"Topright", {0.8, 0.4}, 2}, {"Bottomleft", {0.3, 0.9}, 3}, {"Bottomright", {0.8, 0.9}, 4}}},
        // 576 by 1466 points in pages 553 high: three pages down.
        {"a portrait document the dialog turned", false, {1, 2}, landscape, letter.transposed(), 3,
         {{"Top", {0.1, 0.05}, 1}, {"Middle", {0.1, 0.55}, 2}, {"Bottom", {0.1, 0.9}, 3}}},
        // 1152 by 1466 points in pages of 559 by 783: three across, two down.
        {"a document the dialog put on A4", false, {2, 2}, onA4, a4, 6,
         {{"First", {0.05, 0.05}, 1}, {"Second", {0.55, 0.05}, 2}, {"Fifth", {0.55, 0.9}, 5}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Ref<KMMorvaneDocument> document = documentWithCanvases(1);
        if (test.landscapeDocument) {
            KMAbstractDocument::setPageLayoutRunner([](QPageLayout layout) -> std::optional<QPageLayout> {
                layout.setOrientation(QPageLayout::Landscape);
                return layout;
            });
            ASSERT_TRUE(document->runPageLayout());
            KMAbstractDocument::setPageLayoutRunner({});
        }
        // Settles the document's own paper before printing, so a wrong size later on points to the
        // print itself.
        ASSERT_EQ(document->printInfo()->paperSize(), test.landscapeDocument ? letter.transposed() : letter);
        KMModel* canvas = document->models().first().get();
        canvas->setHorizontalPagesVerticalPages(unsigned(test.pages.width()), unsigned(test.pages.height()));
        // Read after the page counts are set, because the labels' places are fractions of the
        // resulting size. On a canvas 576 wide, 0.7 puts a label at 403, ending at 493.
        const QSizeF size = canvas->canvasSize();
        for (const Case::Label& label : test.labels)
            addLabel(canvas, QString::fromLatin1(label.word), QRectF(label.at.x() * size.width(), label.at.y() * size.height(), 90, 30));

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("printed.pdf"));
        {
            // Each branch builds the object in place, with no copy. A temporary copy would clear
            // the runner in its destructor before the print begins.
            const PrintToPDF dialog = test.dialog ? PrintToPDF(path, test.dialog) : PrintToPDF(path);
            ASSERT_TRUE(document->printDocument());
        }
        const std::optional<QList<PrintedPage>> pages = printedPages(path);
        // Leaves the whole test, so the remaining rows are not run either.
        if (!pages)
            GTEST_SKIP() << "pdftotext is not installed (scripts/setup installs it)";
        ASSERT_EQ(pages->size(), test.pageCount);
        for (const PrintedPage& page : *pages) {
            // Within one point, since A4 is not a whole number of points in either direction.
            EXPECT_NEAR(page.paper.width(), test.paper.width(), 1);
            EXPECT_NEAR(page.paper.height(), test.paper.height(), 1);
        }
        for (const Case::Label& label : test.labels) {
            const QString word = QString::fromLatin1(label.word);
            for (int index = 0; index < pages->size(); ++index) {
                // Asked for every page and not just the expected one, so a label printed whole on
                // two pages fails. A label cut by a page edge counts on neither page and fails as
                // well.
                const bool on = (*pages)[index].wordsOnPaper().contains(word);
                EXPECT_EQ(on, index + 1 == label.page) << label.word << " on page " << index + 1;
            }
        }
    }
}
