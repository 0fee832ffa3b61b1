#pragma once
// The open documents, as the application's document controller knows them: lets a file
// reference that has not been given its document yet find the one that holds it.
#include <QList>

class FileReferenceDocument;

class FileReferenceDocumentLookup {
public:
    virtual ~FileReferenceDocumentLookup() = default;
    // The document of the active window, or null.
    virtual FileReferenceDocument* currentDocument() const = 0;
    // The open model documents, in the document controller's order.
    virtual QList<FileReferenceDocument*> documents() const = 0;
};
