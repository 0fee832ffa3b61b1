// Printing all or the chosen canvases, one a page, and the document's menu items.
#include "ShellTestSupport.h"

#include "Graphics/PDFDocument.h"
#include "document/KMModel.h"
#include "Foundation/UndoManager.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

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
        KMAbstractDocument::setPrintPanelRunner([path](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
    }
    ~PrintToPDF() { KMAbstractDocument::setPrintPanelRunner({}); }
};

} // namespace

TEST(KMAbstractDocumentPrinting, ChosenCanvasesPrintOncePageByPageThenAllPrintAgain)
{
    QTemporaryDir folder;
    Ref<KMMorvaneDocument> document = documentWithCanvases(3);
    const QString chosen = folder.filePath(QStringLiteral("chosen.pdf"));
    {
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

TEST(KMAbstractDocumentPrinting, CancelledPrintDialogPrintsNothingAndForgetsTheChoice)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(2);
    KMAbstractDocument::setPrintPanelRunner([](QPrinter&) { return false; });
    EXPECT_FALSE(document->printCanvases({document->models()[1].get()}));
    KMAbstractDocument::setPrintPanelRunner({});
    EXPECT_TRUE(document->printingCanvases().isEmpty());
}

TEST(KMAbstractDocumentMenus, PrintCanvasesUndoRedoAndRevertItems)
{
    Ref<KMMorvaneDocument> single = documentWithCanvases(1);
    Ref<KMMorvaneDocument> several = documentWithCanvases(3);
    struct Case {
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

    EXPECT_FALSE(several->menuItemState(QStringLiteral("documentUndo:")).enabled);
    renameCanvas(several->models().first().get(), QStringLiteral("Renamed"));
    several->undoManager()->setActionName(QStringLiteral("Rename"));
    const KMAbstractDocument::MenuItemState undo = several->menuItemState(QStringLiteral("documentUndo:"));
    EXPECT_TRUE(undo.enabled);
    EXPECT_EQ(undo.title, QStringLiteral("Undo Rename"));
    EXPECT_FALSE(several->menuItemState(QStringLiteral("revertDocumentToSaved:")).enabled) << "never saved";
}
