/*
 * Runs page setup and printing for the document and works out the state of its menu items. Both
 * print commands make a printer, open the print dialog on the document's page layout and end in
 * printWithPrinter, which has a PrintingView draw the pages. The chosen canvases travel there in
 * m_printingCanvases, which is emptied as soon as it has been read. Page setup changes the
 * document and can be undone, whereas paper chosen in the print dialog goes into a copy used for
 * that print alone. Runners kept in statics can stand in for either dialog.
 */
#include "shell/KMAbstractDocument.h"

#include "drawing/PrintingView.h"
#include "shell/KMAbstractWindowController.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/PrintInfo.h"
#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"
#include "Graphics/PrintPanels.h"
#include "MorvaneShapes.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include <QPagedPaintDevice>

#include <cmath>

namespace KMAbstractDocumentPrintingDetail {

// Empty until a runner is set, and while it is empty runPrintPanel shows the real dialog.
KMAbstractDocument::PrintPanelRunner& printPanelRunner()
{
    static KMAbstractDocument::PrintPanelRunner runner;
    return runner;
}

// Paper, orientation and margins that differ by less than this are the same.
constexpr qreal kSameLayoutTolerance = 0.5; // points

// The document's print settings for one print: the paper and orientation the print dialog ended
// on when the user changed them there, else the document's own.
Ref<PrintInfo> printInfoForPrinting(const KMAbstractDocument& document, const QPageLayout& chosen)
{
    // A copy, so that paper chosen for one print never reaches the document's own settings.
    Ref<PrintInfo> info = document.printInfo()->copy();
    const QPageLayout own = info->pageLayout();
    const QRectF ownPaper = own.fullRectPoints(), chosenPaper = chosen.fullRectPoints();
    const QMarginsF ownMargins = own.margins(QPageLayout::Point), chosenMargins = chosen.margins(QPageLayout::Point);
    // Absorbs rounding in page sizes: widths of 595 and 595.28 points differ by 0.28 and count as
    // equal, while a margin moved by one point counts as a change.
    const auto near = [](qreal a, qreal b) { return std::abs(a - b) < kSameLayoutTolerance; };
    const bool same = chosen.isValid() && chosen.orientation() == own.orientation() &&
                      near(chosenPaper.width(), ownPaper.width()) && near(chosenPaper.height(), ownPaper.height()) &&
                      near(chosenMargins.left(), ownMargins.left()) && near(chosenMargins.top(), ownMargins.top()) &&
                      near(chosenMargins.right(), ownMargins.right()) && near(chosenMargins.bottom(), ownMargins.bottom());
    // An invalid layout is ignored, and one that matches within the tolerance is not copied
    // either, so the document's exact values stay in use.
    if (!same && chosen.isValid())
        info->setPageLayout(chosen);
    return info;
}

// The print dialog (or the runner tests give), opened on the document's paper, orientation and
// margins: true when the user chose to print.
bool runPrintPanel(const KMAbstractDocument& document, QPrinter& printer)
{
    // Has to happen before the dialog or runner is called, since both receive the printer as it is
    // set up here.
    if (QPagedPaintDevice* device = PrintPanels::pagedDevice(printer))
        device->setPageLayout(document.printInfo()->pageLayout());
    if (const KMAbstractDocument::PrintPanelRunner& runner = printPanelRunner())
        return runner(printer);
    return PrintPanels::runPrintPanel(printer);
}

// A printer for one print; null, with the reason shown to the user, when printing is unavailable.
PrintPanels::Printer makePrinter()
{
    QString failure;
    PrintPanels::Printer printer = PrintPanels::makePrinter(&failure);
    if (!printer) {
        const QString text = KMLocalizedString(QStringLiteral("Printing is not available."));
        KMAbstractDocument::presentError(KMError(KMErrorDomain, 0, text, failure));
    }
    return printer;
}

KMAbstractDocument::PageLayoutRunner& pageLayoutRunner()
{
    static KMAbstractDocument::PageLayoutRunner runner;
    return runner;
}

std::optional<QPageLayout> runPageSetupDialog(const KMAbstractDocument& document, const QPageLayout& current)
{
    KMAbstractWindowController* controller = document.currentlyActiveController();
    return PrintPanels::runPageSetupPanel(current, controller && controller->isWindowLoaded() ? controller->window() : nullptr);
}

QString withoutLeadingAmpersand(const QString& title)
{
    // Only the first character is looked at: "&Undo" becomes "Undo", and an ampersand further
    // inside the title stays.
    return title.startsWith(QLatin1Char('&')) ? title.mid(1) : title;
}

} // namespace KMAbstractDocumentPrintingDetail

void KMAbstractDocument::setPrintPanelRunner(PrintPanelRunner runner)
{
    KMAbstractDocumentPrintingDetail::printPanelRunner() = std::move(runner);
}

void KMAbstractDocument::setPageLayoutRunner(PageLayoutRunner runner)
{
    KMAbstractDocumentPrintingDetail::pageLayoutRunner() = std::move(runner);
}

bool KMAbstractDocument::runPageLayout()
{
    using namespace KMAbstractDocumentPrintingDetail;
    const QPageLayout current = printInfo()->pageLayout();
    const PageLayoutRunner& runner = pageLayoutRunner();
    const std::optional<QPageLayout> chosen = runner ? runner(current) : runPageSetupDialog(*this, current);
    // No value means that the user cancelled; the document is unchanged and no undo step is
    // registered.
    if (!chosen)
        return false;
    Ref<PrintInfo> changed = printInfo()->copy();
    changed->setPageLayout(*chosen);
    // Must be taken before acceptPrintInfo, as printInfo() may give the new paper afterwards and
    // undo would have nothing to go back to.
    Ref<PrintInfo> previous = printInfo()->copy();
    acceptPrintInfo(changed);
    // The new paper is a change of the document like any other: undoable, and asked about
    // before the document closes unsaved.
    if (UndoManager* undo = undoManager()) {
        // The lambda holds its own reference to the earlier settings, which keeps them alive for
        // as long as the undo step exists.
        undo->registerUndoWithTarget(this, [this, previous] { restorePrintInfo(previous); });
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Page Setup")));
    }
    return true;
}

void KMAbstractDocument::restorePrintInfo(const Ref<PrintInfo>& printInfo)
{
    // Registers its own opposite each time, which is what makes redo work. After a change from
    // Letter to A4, undo restores Letter and registers A4; redo restores A4 and registers Letter.
    // The copy has to be made before setPrintInfo replaces the settings.
    Ref<PrintInfo> replaced = this->printInfo()->copy();
    if (UndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [this, replaced] { restorePrintInfo(replaced); });
    setPrintInfo(printInfo);
    // Comes after setPrintInfo, so that models reacting to the notice find the restored settings
    // in place.
    notifyModelsOfPrintInfoChange();
}

QList<KMModel*> KMAbstractDocument::printingCanvases() const
{
    QList<KMModel*> canvases;
    for (const Ref<KMModel>& canvas : m_printingCanvases)
        canvases.append(canvas.get());
    return canvases;
}

bool KMAbstractDocument::printDocument()
{
    // Drops any earlier choice of canvases, so that printWithPrinter hands an empty selection to
    // the view.
    m_printingCanvases.clear();
    const PrintPanels::Printer printer = KMAbstractDocumentPrintingDetail::makePrinter();
    // Evaluated from left to right: without a printer no dialog opens, and without the user's
    // consent nothing prints. Each of these cases returns false.
    return printer && KMAbstractDocumentPrintingDetail::runPrintPanel(*this, *printer) && printWithPrinter(*printer);
}

bool KMAbstractDocument::printCanvases(const QList<KMModel*>& canvases)
{
    // An empty argument, as the menu action passes, means the canvases selected in the active
    // window. With no controller the list stays empty.
    QList<KMModel*> chosen = canvases;
    if (chosen.isEmpty()) {
        if (KMAbstractWindowController* controller = currentlyActiveController())
            chosen = controller->selectedCanvasesForPrinting();
    }
    // The references keep the canvases alive while the dialog is open, when plain pointers could
    // not.
    QList<Ref<KMModel>> kept;
    for (KMModel* canvas : chosen)
        kept.append(Ref<KMModel>(canvas));
    const PrintPanels::Printer printer = KMAbstractDocumentPrintingDetail::makePrinter();
    if (!printer)
        return false;
    const bool accepted = KMAbstractDocumentPrintingDetail::runPrintPanel(*this, *printer);
    // Stored only once the dialog has closed. If the user cancels it is cleared again, so the
    // choice does not carry over into a later print.
    m_printingCanvases = kept;
    if (!accepted) {
        m_printingCanvases.clear();
        return false;
    }
    return printWithPrinter(*printer);
}

bool KMAbstractDocument::printWithPrinter(QPrinter& printer)
{
    // Read and cleared before the first early return, so the choice is used up even when nothing
    // can be printed.
    const QList<KMModel*> canvases = printingCanvases();
    m_printingCanvases.clear(); // the choice applies to one print only
    if (models().isEmpty())
        return false;
    QPagedPaintDevice* device = PrintPanels::pagedDevice(printer);
    if (!device)
        return false;
    PrintingView view(this);
    view.setSelectedCanvases(canvases);
    // The pages are tiled for the paper they print on.
    view.setPrintInfo(KMAbstractDocumentPrintingDetail::printInfoForPrinting(*this, device->pageLayout()));
    PrintPanels::setDocumentName(printer, view.printJobTitle());
    return view.print(*device);
}

KMAbstractDocument::MenuItemState KMAbstractDocument::menuItemState(const QString& action, int selectedCanvasCount) const
{
    using namespace KMAbstractDocumentPrintingDetail;
    // Actions without a branch below stay enabled with an empty title, which validateMenuItem
    // takes as leaving the item's title alone.
    MenuItemState state{true, QString()};
    if (action == QLatin1String("printCanvases:")) {
        // A count of 0 or 1 gives the singular, 2 or more the plural.
        state.title = KMLocalizedString(selectedCanvasCount < 2 ? QStringLiteral("Print Canvas") : QStringLiteral("Print Canvases"));
        // Turned off when the document has exactly one canvas, as there is then nothing to choose
        // between.
        state.enabled = models().size() != 1;
    } else if (action == QLatin1String("documentUndo:")) {
        UndoManager* undo = undoManager();
        // Without an undo manager the item is disabled and its title is left as it was; redo below
        // follows the same rule.
        state.enabled = undo && undo->canUndo();
        if (undo)
            state.title = withoutLeadingAmpersand(undo->undoMenuItemTitle());
    } else if (action == QLatin1String("documentRedo:")) {
        UndoManager* undo = undoManager();
        state.enabled = undo && undo->canRedo();
        if (undo)
            state.title = withoutLeadingAmpersand(undo->redoMenuItemTitle());
    } else if (action == QLatin1String("revertDocumentToSaved:")) {
        // Reverting needs a local file to read back and edits to discard, so a new or unchanged
        // document has the item disabled.
        state.enabled = fileURL().isLocalFile() && isDocumentEdited();
    }
    return state;
}
