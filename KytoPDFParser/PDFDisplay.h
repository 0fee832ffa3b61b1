#pragma once
// What a PDF view asks of the object that owns it: the opened file, which of its pages is
// shown, and saving the page's text. The application supplies the owner.
#include <QString>

class PDFStorage;

class PDFDisplay {
public:
    virtual ~PDFDisplay() = default;
    virtual PDFStorage* storage() const = 0;
    // The index of the shown page in the storage's pages.
    virtual int pageIndex() const = 0;
    // Saves the selection's text as "RTF" (extension "rtf") or "ASCII" (no extension).
    virtual void saveAsType(const QString& type, const QString& fileType) = 0;
};
