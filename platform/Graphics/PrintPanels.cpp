/*
 * Forwards printer creation, printing and page setup to a table of functions taken from a
 * separately loaded module. The load result sits in a function-local static, so a failed load is
 * remembered and each later makePrinter reports the same failure. makePrinter hands out a printer
 * that carries its own deleter; the other calls test for the table first and fall back to null,
 * false, no layout or doing nothing.
 */
#include "Graphics/PrintPanels.h"

#include "Graphics/PrintLibraryInterface.h"
#include "Graphics/HelperLocation.h"

namespace PrintPanelsDetail {

// Loaded once, on the first printer or panel, and kept for the rest of the run.
const HelperLocation::LoadedModule<PrintLibraryFunctions>& printLibraryModule()
{
    static const auto module = HelperLocation::loadModule<PrintLibraryFunctions>(
        QStringLiteral(MORVANE_PRINT_LIBRARY_FROM_LIBRARY), QStringLiteral(MORVANE_PRINT_LIBRARY_BUILD_PATH),
        PrintLibraryFunctionsSymbol);
    return module;
}

const PrintLibraryFunctions* functions()
{
    return printLibraryModule().functions;
}

// Only printers the module made are freed here, so the module is loaded.
void destroyPrinter(QPrinter* printer)
{
    if (printer)
        functions()->destroyPrinter(printer);
}

} // namespace PrintPanelsDetail

using namespace PrintPanelsDetail;

PrintPanels::Printer PrintPanels::makePrinter(QString* failure)
{
    const auto& module = printLibraryModule();
    if (!module.functions) {
        if (failure)
            *failure = module.failure;
        // A unique_ptr whose deleter is a function pointer cannot be built without one, even when
        // empty; the deleter does not run for a null printer.
        return Printer(nullptr, &PrintPanelsDetail::destroyPrinter);
    }
    return Printer(module.functions->makePrinter(), &PrintPanelsDetail::destroyPrinter);
}

QPagedPaintDevice* PrintPanels::pagedDevice(QPrinter& printer)
{
    return functions() ? functions()->pagedDevice(&printer) : nullptr;
}

void PrintPanels::setDocumentName(QPrinter& printer, const QString& name)
{
    if (functions())
        functions()->setDocumentName(&printer, name);
}

bool PrintPanels::runPrintPanel(QPrinter& printer)
{
    return functions() && functions()->runPrintPanel(&printer);
}

std::optional<QPageLayout> PrintPanels::runPageSetupPanel(const QPageLayout& current, QWidget* parent)
{
    return functions() ? functions()->runPageSetupPanel(current, parent) : std::nullopt;
}
