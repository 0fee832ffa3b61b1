// The print module: Qt's printer and print panels for the platform layer's PrintPanels, which
// loads this module on first use.
#include "Graphics/PrintLibraryInterface.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace PrintLibraryDetail {

// The caller owns the printer and hands it back through destroyPrinter.
QPrinter* makePrinter()
{
    return new QPrinter(QPrinter::HighResolution);
}

void destroyPrinter(QPrinter* printer)
{
    delete printer;
}

QPagedPaintDevice* pagedDevice(QPrinter* printer)
{
    return printer;
}

void setDocumentName(QPrinter* printer, const QString& name)
{
    printer->setDocName(name);
}

// The dialog works on the caller's printer itself; true means the user accepted.
bool runPrintPanel(QPrinter* printer)
{
    QPrintDialog dialog(printer);
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QPageLayout> runPageSetupPanel(const QPageLayout& current, QWidget* parent)
{
    // A temporary printer carries the layout into the dialog and the edited one out. When the user
    // cancels, the result is nullopt and current still holds.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(current);
    QPageSetupDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return printer.pageLayout();
}

} // namespace PrintLibraryDetail

extern "C" Q_DECL_EXPORT const PrintLibraryFunctions* morvanePrintLibraryFunctions()
{
    using namespace PrintLibraryDetail;
    // Filled by position, so the order must match the members of PrintLibraryFunctions. Being
    // static, the table outlives the call that returns its address.
    static const PrintLibraryFunctions functions{&makePrinter, &destroyPrinter, &pagedDevice,
                                                 &setDocumentName, &runPrintPanel, &runPageSetupPanel};
    return &functions;
}
