#include "shell/KMAbstractDocument.h"

#include "canvas/PrintingView.h"
#include "shell/KMAbstractWindowController.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/PrintInfo.h"
#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"
#include "MorvaneShapes.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace KMAbstractDocumentPrintingDetail {

KMAbstractDocument::PrintPanelRunner& printPanelRunner()
{
    static KMAbstractDocument::PrintPanelRunner runner;
    return runner;
}

// The print dialog (or the runner tests give): true when the user chose to print.
bool runPrintPanel(QPrinter& printer)
{
    if (const KMAbstractDocument::PrintPanelRunner& runner = printPanelRunner())
        return runner(printer);
    QPrintDialog dialog(&printer);
    return dialog.exec() == QDialog::Accepted;
}

KMAbstractDocument::PageLayoutRunner& pageLayoutRunner()
{
    static KMAbstractDocument::PageLayoutRunner runner;
    return runner;
}

std::optional<QPageLayout> runPageSetupDialog(const KMAbstractDocument& document, const QPageLayout& current)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(current);
    KMAbstractWindowController* controller = document.currentlyActiveController();
    QPageSetupDialog dialog(&printer, controller && controller->isWindowLoaded() ? controller->window() : nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return printer.pageLayout();
}

QString withoutLeadingAmpersand(const QString& title)
{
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
    if (!chosen)
        return false;
    Ref<PrintInfo> changed = printInfo()->copy();
    changed->setPageLayout(*chosen);
    Ref<PrintInfo> previous = printInfo()->copy();
    acceptPrintInfo(changed);
    // The new paper is a change of the document like any other: undoable, and asked about
    // before the document closes unsaved.
    if (UndoManager* undo = undoManager()) {
        undo->registerUndoWithTarget(this, [this, previous] { restorePrintInfo(previous); });
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Page Setup")));
    }
    return true;
}

void KMAbstractDocument::restorePrintInfo(const Ref<PrintInfo>& printInfo)
{
    Ref<PrintInfo> replaced = this->printInfo()->copy();
    if (UndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [this, replaced] { restorePrintInfo(replaced); });
    setPrintInfo(printInfo);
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
    m_printingCanvases.clear();
    QPrinter printer(QPrinter::HighResolution);
    return KMAbstractDocumentPrintingDetail::runPrintPanel(printer) && printWithPrinter(printer);
}

bool KMAbstractDocument::printCanvases(const QList<KMModel*>& canvases)
{
    QList<KMModel*> chosen = canvases;
    if (chosen.isEmpty()) {
        if (KMAbstractWindowController* controller = currentlyActiveController())
            chosen = controller->selectedCanvasesForPrinting();
    }
    QList<Ref<KMModel>> kept;
    for (KMModel* canvas : chosen)
        kept.append(Ref<KMModel>(canvas));
    QPrinter printer(QPrinter::HighResolution);
    const bool accepted = KMAbstractDocumentPrintingDetail::runPrintPanel(printer);
    m_printingCanvases = kept;
    if (!accepted) {
        m_printingCanvases.clear();
        return false;
    }
    return printWithPrinter(printer);
}

bool KMAbstractDocument::printWithPrinter(QPrinter& printer)
{
    const QList<KMModel*> canvases = printingCanvases();
    m_printingCanvases.clear(); // the choice applies to one print only
    if (models().isEmpty())
        return false;
    PrintingView view(this);
    view.setSelectedCanvases(canvases);
    printer.setDocName(view.printJobTitle());
    return view.print(printer);
}

KMAbstractDocument::MenuItemState KMAbstractDocument::menuItemState(const QString& action, int selectedCanvasCount) const
{
    using namespace KMAbstractDocumentPrintingDetail;
    MenuItemState state{true, QString()};
    if (action == QLatin1String("printCanvases:")) {
        state.title = KMLocalizedString(selectedCanvasCount < 2 ? QStringLiteral("Print Canvas") : QStringLiteral("Print Canvases"));
        state.enabled = models().size() != 1;
    } else if (action == QLatin1String("documentUndo:")) {
        UndoManager* undo = undoManager();
        state.enabled = undo && undo->canUndo();
        if (undo)
            state.title = withoutLeadingAmpersand(undo->undoMenuItemTitle());
    } else if (action == QLatin1String("documentRedo:")) {
        UndoManager* undo = undoManager();
        state.enabled = undo && undo->canRedo();
        if (undo)
            state.title = withoutLeadingAmpersand(undo->redoMenuItemTitle());
    } else if (action == QLatin1String("revertDocumentToSaved:")) {
        state.enabled = fileURL().isLocalFile() && isDocumentEdited();
    }
    return state;
}
