#pragma once
// What the print module offers the platform's PrintPanels: the printer and the two panels. Qt's
// print support (and what it links) is loaded when the user first prints or sets up pages, not
// at every start of the program, so it lives in a module of its own with this one entry point.
#include <QPageLayout>

#include <optional>

class QPagedPaintDevice;
class QPrinter;
class QString;
class QWidget;

struct PrintLibraryFunctions {
    // A high-resolution printer, freed with destroyPrinter.
    QPrinter* (*makePrinter)();
    void (*destroyPrinter)(QPrinter* printer);
    // The printer as the device that pages are drawn on.
    QPagedPaintDevice* (*pagedDevice)(QPrinter* printer);
    void (*setDocumentName)(QPrinter* printer, const QString& name);
    // True when the user chose to print.
    bool (*runPrintPanel)(QPrinter* printer);
    // The layout the user chose; none when cancelled.
    std::optional<QPageLayout> (*runPageSetupPanel)(const QPageLayout& current, QWidget* parent);
};

inline constexpr char PrintLibraryFunctionsSymbol[] = "morvanePrintLibraryFunctions";
