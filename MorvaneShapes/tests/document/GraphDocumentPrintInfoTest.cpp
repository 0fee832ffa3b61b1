#include "CanvasTestSupport.h"
#include "ScriptedAnswers.h"

#include "AppKit/PrintInfo.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace GraphDocumentPrintInfoTest {

// Letter paper (612 × 792 points) under another name and with given margins.
Ref<PrintInfo> paper(const QString& name, QSizeF size, float margin = 18)
{
    Ref<PrintInfo> info = makeRef<PrintInfo>();
    info->setPaperName(name);
    info->setPaperSize(size);
    info->setLeftMargin(margin);
    info->setRightMargin(margin);
    info->setTopMargin(margin);
    info->setBottomMargin(margin);
    return info;
}

// Answers the paper sheet with one button and keeps what it showed.
using SheetScript = ScriptedAnswers<GraphDocument::PaperSheet, GraphDocument::PaperSheetButton, &GraphDocument::setPaperSheetRunner>;

} // namespace GraphDocumentPrintInfoTest

using namespace GraphDocumentPrintInfoTest;

TEST(GraphDocumentPrintInfo, ANewDocumentHasTheDocumentMargins)
{
    CanvasFixture f;
    const PrintInfo* info = f.document->printInfo();
    EXPECT_EQ(info->leftMargin(), 18);
    EXPECT_EQ(info->rightMargin(), 18);
    EXPECT_EQ(info->topMargin(), 18);
    EXPECT_EQ(info->bottomMargin(), 41);
    EXPECT_EQ(info->horizontalPagination(), PrintInfo::AutoPagination);
    EXPECT_EQ(info->dictionary().value(NSPrintReverseOrientation).toInt(), 0);
}

// New settings whose margins leave no page go through the paper sheet; its answer decides what
// is stored. The same paper name passes without a sheet whatever the margins.
TEST(GraphDocumentPrintInfo, PaperTooSmallForTheMarginsAsksTheSheet)
{
    const QSizeF letter(612, 792);
    const QSizeF card(30, 30);
    const struct {
        const char* name;
        QString paperName;
        bool imageableUsable; // the printer's imageable area leaves at least 1 × 1 point
        GraphDocument::PaperSheetButton answer;
        bool sheet;
        int buttons;
        QString storedName;
        bool fits; // the stored margins leave a page
        bool wholePaper;
    } cases[] = {
        {"same name", "Letter", false, GraphDocument::ScaleMarginsToFit, false, 0, "Letter", false, false},
        {"scale to fit", "Card", false, GraphDocument::ScaleMarginsToFit, true, 2, "Card", true, false},
        {"don't change", "Card", false, GraphDocument::DontChangePaperSize, true, 2, "Letter", true, false},
        {"printer margins", "Card", true, GraphDocument::UsePrinterMargins, true, 3, "Card", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasFixture f;
        f.document->setPrintInfo(paper("Letter", letter));
        Ref<PrintInfo> next = paper(c.paperName, card, 20);
        next->setImageablePageBounds(c.imageableUsable ? QRectF(2, 2, 26, 26) : QRectF(15, 15, 0.5, 0.5));
        SheetScript script(c.answer);
        {
            UndoStep step(f.document.get());
            f.document->acceptPrintInfo(next);
        }
        ASSERT_EQ(script.asked.size(), c.sheet ? 1 : 0);
        if (c.sheet) {
            EXPECT_EQ(script.asked[0].title, QStringLiteral("The new paper size is too small to accommodate the page margins."));
            EXPECT_EQ(script.asked[0].buttons.size(), c.buttons);
        }
        const PrintInfo* stored = f.document->printInfo();
        EXPECT_EQ(stored->paperName(), c.storedName);
        const float across = float(stored->paperSize().width()) - stored->leftMargin() - stored->rightMargin();
        EXPECT_EQ(across >= 1, c.fits) << across;
        EXPECT_EQ(f.document->useEntireImageablePageBounds(), c.wholePaper);
    }
}

// Whole-paper mode keeps the margins on the printer's borders: switching it on refits them,
// a printer with another imageable area refits them again and tells each canvas once, and
// undoing the switch brings the earlier margins back.
TEST(GraphDocumentPrintInfo, WholePaperModeFollowsThePrinterAndUndoes)
{
    CanvasFixture f;
    Ref<KMModel> second = makeRef<KMModel>();
    f.document->addModel(second);
    Ref<PrintInfo> letter = paper("Letter", QSizeF(612, 792), 18);
    letter->setImageablePageBounds(QRectF(10, 12, 590, 760));
    f.document->setPrintInfo(letter);
    {
        UndoStep step(f.document.get());
        f.document->setUseEntireImageablePageBounds(true);
    }
    const PrintInfo* info = f.document->printInfo();
    EXPECT_EQ(info->leftMargin(), 10);
    EXPECT_EQ(info->topMargin(), 12);
    EXPECT_EQ(info->rightMargin(), 12);
    EXPECT_EQ(info->bottomMargin(), 20);

    NotificationRecorder recorder({ModelDidChangeNotification});
    Ref<PrintInfo> otherPrinter = paper("Letter", QSizeF(612, 792), 10);
    otherPrinter->setImageablePageBounds(QRectF(30, 30, 552, 732));
    {
        UndoStep step(f.document.get());
        f.document->acceptPrintInfo(otherPrinter);
    }
    EXPECT_EQ(f.document->printInfo()->leftMargin(), 30);
    EXPECT_EQ(recorder.count(ModelDidChangeNotification, f.canvas.get()), 1);
    EXPECT_EQ(recorder.count(ModelDidChangeNotification, second.get()), 1);

    EXPECT_EQ(f.undo()->undoActionName(), QStringLiteral("Page Setup"));
    f.undo()->undo(); // the switch (taking new settings records no undo of its own)
    EXPECT_FALSE(f.document->useEntireImageablePageBounds());
    EXPECT_EQ(f.document->printInfo()->leftMargin(), 18);
    EXPECT_EQ(f.document->printInfo()->bottomMargin(), 18);
}
