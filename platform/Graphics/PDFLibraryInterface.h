#pragma once
// What the PDF library module offers PDFDocument. The PDF library and the cryptography libraries
// it pulls in are loaded only when a PDF is first read, not at every start of the program, so
// they live in a module of their own with this one entry point.
#include <QByteArray>
#include <QSizeF>
#include <QString>

class PDFLibraryDocument {
public:
    virtual ~PDFLibraryDocument() = default;
    virtual int pageCount() const = 0;
    // The page's crop box in points; empty for a missing page.
    virtual QSizeF pageSize(int page) const = 0;
};

// Null with *failureReason set when the data is damaged, encrypted or has no pages.
using PDFLibraryLoadFunction = PDFLibraryDocument* (*)(const QByteArray& data, QString* failureReason);
inline constexpr char PDFLibraryLoadSymbol[] = "morvanePDFLibraryLoad";
