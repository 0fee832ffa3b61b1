#pragma once
// The open documents as file references see them: a linked image pasted, dropped or placed
// before its document saved it finds that document (and so its folder) by asking each one
// whether it holds the reference.
#include "images/FileReferenceDocumentLookup.h"

class KMOpenDocumentsLookup : public FileReferenceDocumentLookup {
public:
    FileReferenceDocument* currentDocument() const override;
    QList<FileReferenceDocument*> documents() const override;

    // The lookup of the shared document controller, given to the file references once.
    static void install();
};
