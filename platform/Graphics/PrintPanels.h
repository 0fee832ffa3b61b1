#pragma once
// The printer, the print panel and the page setup panel, from the print module loaded on first
// use (see PrintLibraryInterface.h).
#include <QPageLayout>
#include <QString>

#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace PrintPanels {

using Printer = std::unique_ptr<QPrinter, void (*)(QPrinter*)>;

// A high-resolution printer; null, with *failure saying why, when the print module cannot be used.
Printer makePrinter(QString* failure = nullptr);
// The printer as the device pages are drawn on (null when the print module cannot be used, which
// only a printer made elsewhere can meet).
QPagedPaintDevice* pagedDevice(QPrinter& printer);
void setDocumentName(QPrinter& printer, const QString& name);
// True when the user chose to print (false when the print module cannot be used).
bool runPrintPanel(QPrinter& printer);
// The layout the user chose; none when cancelled or when the print module cannot be used.
std::optional<QPageLayout> runPageSetupPanel(const QPageLayout& current, QWidget* parent);

} // namespace PrintPanels
