#include "shell/KMAbstractDocument.h"

#include "shell/KMAbstractWindowController.h"
#include "shell/KMCanvasPages.h"
#include "shell/KytoMorvaneBundle.h"

#include "Foundation/UndoManager.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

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

QString withoutLeadingAmpersand(const QString& title)
{
    return title.startsWith(QLatin1Char('&')) ? title.mid(1) : title;
}

} // namespace KMAbstractDocumentPrintingDetail

void KMAbstractDocument::setPrintPanelRunner(PrintPanelRunner runner)
{
    KMAbstractDocumentPrintingDetail::printPanelRunner() = std::move(runner);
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
    QList<KMModel*> canvases = printingCanvases();
    m_printingCanvases.clear(); // the choice applies to one print only
    if (canvases.isEmpty()) {
        for (const Ref<KMModel>& canvas : models())
            canvases.append(canvas.get());
    }
    if (canvases.isEmpty())
        return false;
    printer.setDocName(displayName());
    return KMCanvasPages::printCanvases(printer, canvases);
}

KMAbstractDocument::MenuItemState KMAbstractDocument::validateMenuItem(const QString& action, int selectedCanvasCount) const
{
    using namespace KMAbstractDocumentPrintingDetail;
    MenuItemState state{true, QString()};
    if (action == QLatin1String("printCanvases")) {
        state.title = KMLocalizedString(selectedCanvasCount < 2 ? QStringLiteral("Print Canvas") : QStringLiteral("Print Canvases"));
        state.enabled = models().size() != 1;
    } else if (action == QLatin1String("documentUndo")) {
        UndoManager* undo = undoManager();
        state.enabled = undo && undo->canUndo();
        if (undo)
            state.title = withoutLeadingAmpersand(undo->undoMenuItemTitle());
    } else if (action == QLatin1String("documentRedo")) {
        UndoManager* undo = undoManager();
        state.enabled = undo && undo->canRedo();
        if (undo)
            state.title = withoutLeadingAmpersand(undo->redoMenuItemTitle());
    } else if (action == QLatin1String("revertDocumentToSaved")) {
        state.enabled = fileURL().isLocalFile() && isDocumentEdited();
    }
    return state;
}
