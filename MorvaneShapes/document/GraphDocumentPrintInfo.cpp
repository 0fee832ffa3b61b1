// The document's print settings: the defaults of new documents, the checks new settings pass
// before they are taken, and the whole-paper mode whose margins follow the printer.
#include "document/GraphDocument.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "document/KMModelNotifications.h"

#include "MorvaneShapes.h"
#include "geometry/PrintInfoArchive.h"

#include "AppKit/PrintInfo.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

namespace GraphDocumentPrintInfoDetail {

// The smallest printable part of a page the margins must leave.
const QSizeF kMinimumUsablePage(1, 1); // points
// With these defaults the margins take 18 + 18 = 36 points across and 18 + 41 = 59 down, so a page
// of 612 by 792 points keeps 576 by 733.
constexpr float kDefaultSideMargin = 18;   // points: left, right and top
constexpr float kDefaultBottomMargin = 41; // points

// The function-local static is built on first use and shared by all documents. It starts out
// empty, and acceptPrintInfo must allow for that.
GraphDocument::PaperSheetRunner& paperSheetRunner()
{
    static GraphDocument::PaperSheetRunner runner;
    return runner;
}

// Both sides must reach one point: an area of 0.5 by 700 is refused although it is tall enough.
bool isUsable(const QRectF& imageable)
{
    return imageable.width() >= kMinimumUsablePage.width() && imageable.height() >= kMinimumUsablePage.height();
}


} // namespace GraphDocumentPrintInfoDetail

void GraphDocument::setupThisPrintInfo(PrintInfo& printInfo)
{
    using namespace GraphDocumentPrintInfoDetail;
    printInfo.setHorizontalPagination(PrintInfo::AutoPagination);
    printInfo.setLeftMargin(kDefaultSideMargin);
    printInfo.setRightMargin(kDefaultSideMargin);
    printInfo.setTopMargin(kDefaultSideMargin);
    printInfo.setBottomMargin(kDefaultBottomMargin);
    printInfo.dictionary().insert(NSPrintReverseOrientation, 0);
}

// Replaces the runner for the whole process. With an empty runner the margins are scaled to fit
// without asking.
void GraphDocument::setPaperSheetRunner(PaperSheetRunner runner)
{
    GraphDocumentPrintInfoDetail::paperSheetRunner() = std::move(runner);
}

// Settings that leave the page usable are stored at once. Otherwise the user is asked, and the
// answer changes the settings or the margin mode before they are stored. The object passed in may
// itself be modified on that path.
void GraphDocument::acceptPrintInfo(const Ref<PrintInfo>& printInfo)
{
    using namespace GraphDocumentPrintInfoDetail;
    const PrintInfo* current = this->printInfo();
    // The printable area counts only in whole-paper mode, where the margins are derived from it.
    // Otherwise a new paper name alone leads to the checks.
    const bool changed = printInfo->paperName() != current->paperName()
        || (m_useEntireImageablePageBounds && printInfo->imageablePageBounds() != current->imageablePageBounds());
    if (!changed) {
        storePrintInfo(printInfo);
        return;
    }
    bool offerPrinterMargins = false;
    if (m_useEntireImageablePageBounds) {
        if (isUsable(printInfo->imageablePageBounds())) {
            storePrintInfo(printInfo);
            return;
        }
    } else {
        if (PrintInfoArchive::marginsAllowUsableSize(*printInfo, kMinimumUsablePage)) {
            storePrintInfo(printInfo);
            return;
        }
        // Printer margins are offered only when they would leave a usable page. In whole-paper
        // mode they have just failed that test, so the flag stays false.
        offerPrinterMargins = isUsable(printInfo->imageablePageBounds());
    }
    PaperSheet sheet;
    sheet.title = MorvaneLocalizedString(QStringLiteral("The new paper size is too small to accommodate the page margins."));
    sheet.message = offerPrinterMargins
        ? MorvaneLocalizedString(QStringLiteral("You can scale the margins down to fit the new paper size, or use the minimum margins allowed by your printer settings. Page margins can be adjusted in the Document inspector."))
        : MorvaneLocalizedString(QStringLiteral("Page margins will be scaled down to fit the new paper size. They can then be adjusted in the Document inspector."));
    sheet.buttons = {MorvaneLocalizedString(QStringLiteral("Scale Margins to Fit")), MorvaneLocalizedString(QStringLiteral("Don't Change Paper Size"))};
    if (offerPrinterMargins)
        sheet.buttons.append(MorvaneLocalizedString(QStringLiteral("Use Printer Margins")));
    const PaperSheetRunner& runner = paperSheetRunner();
    sheetDidEndShouldChangeMargins(runner ? runner(sheet) : ScaleMarginsToFit, printInfo);
}

// Each answer repairs the new settings in its own way, and all of them end in storePrintInfo.
void GraphDocument::sheetDidEndShouldChangeMargins(PaperSheetButton returnCode, const Ref<PrintInfo>& printInfo)
{
    using namespace GraphDocumentPrintInfoDetail;
    switch (returnCode) {
    case ScaleMarginsToFit:
        // Whole-paper mode must be off first, or storePrintInfo would derive the margins from the
        // printer again and overwrite the scaled ones.
        setUseEntireImageablePageBounds(false);
        PrintInfoArchive::adjustMarginsForMinimumUsableSize(*printInfo, kMinimumUsablePage);
        break;
    case DontChangePaperSize: {
        // Name and size are put back together so that they keep describing the same paper; the
        // other new settings are still taken.
        const PrintInfo* current = this->printInfo();
        printInfo->setPaperName(current->paperName());
        printInfo->setPaperSize(current->paperSize());
        break;
    }
    case UsePrinterMargins:
        // Done while the old print info is still in place, so the margins recorded for undo are
        // the old ones. storePrintInfo then derives the margins again from the new paper.
        setUseEntireImageablePageBounds(true);
        break;
    }
    storePrintInfo(printInfo);
}

void GraphDocument::storePrintInfo(const Ref<PrintInfo>& printInfo)
{
    setPrintInfo(printInfo);
    // A true result means that the margins changed and the canvases have already been told, so
    // they are notified here only in the other case.
    if (!updatePrintMargins())
        notifyModelsOfPrintInfoChange();
    m_undoManager->setActionName(MorvaneUndoActionName(QStringLiteral("Page Setup")));
}

// Returns true only when the margins really changed. Outside whole-paper mode the margins belong
// to the user and are left alone.
bool GraphDocument::updatePrintMargins()
{
    if (!m_useEntireImageablePageBounds)
        return false;
    const PrintInfo* info = printInfo();
    float left = 0, right = 0, top = 0, bottom = 0;
    // getMargins fills top before bottom, while setPrintInfoMargins takes bottom before top; keep
    // the two orders apart when editing.
    PrintInfoArchive::getMargins(&left, &right, &top, &bottom, info->paperSize(), info->imageablePageBounds());
    return setPrintInfoMargins(left, right, bottom, top);
}

bool GraphDocument::setPrintInfoMargins(float left, float right, float bottom, float top)
{
    PrintInfo* info = printInfo();
    // Unchanged margins stop here, which avoids a needless notification and lets storePrintInfo
    // send its own.
    if (left == info->leftMargin() && right == info->rightMargin() && bottom == info->bottomMargin() && top == info->topMargin())
        return false;
    info->setLeftMargin(left);
    info->setRightMargin(right);
    info->setBottomMargin(bottom);
    info->setTopMargin(top);
    notifyModelsOfPrintInfoChange();
    return true;
}

void GraphDocument::notifyModelsOfPrintInfoChange()
{
    for (auto it = m_models.crbegin(); it != m_models.crend(); ++it)
        (*it)->printInfoChanged();
    for (auto it = m_masterModels.crbegin(); it != m_masterModels.crend(); ++it)
        (*it)->printInfoChanged();
}

// Switching on overwrites the margins and therefore records them for undo. Switching off leaves
// them as they are, and undoing that derives them from the printer again.
void GraphDocument::setUseEntireImageablePageBounds(bool flag)
{
    if (flag == m_useEntireImageablePageBounds)
        return;
    if (flag) {
        const PrintInfo* info = printInfo();
        m_undoManager->registerUndoWithTarget(this, [this, left = info->leftMargin(), right = info->rightMargin(),
                                                     bottom = info->bottomMargin(), top = info->topMargin()] {
            setPrintInfoMargins(left, right, bottom, top);
        });
    }
    // Registered after the margins, so undo runs it first: the mode is off again before the old
    // margins return. Because undo goes through this same setter, it also registers the redo.
    m_undoManager->registerUndoWithTarget(this, [this, old = m_useEntireImageablePageBounds] { setUseEntireImageablePageBounds(old); });
    m_useEntireImageablePageBounds = flag;
    m_undoManager->setActionName(MorvaneUndoActionName(QStringLiteral("Page Setup")));
    // The flag must already hold its new value, since updatePrintMargins reads it to decide
    // whether to do anything.
    updatePrintMargins();
    if (m_allowsNotifications)
        NotificationCenter::defaultCenter().post(DocumentDidChangeNotification, this);
}
