#pragma once
// What a file reference needs of the document that holds it: where the document's file is, and
// whether a given reference belongs to it. The model document implements it.
#include <QString>

class FileReference;

class FileReferenceDocument {
public:
    virtual ~FileReferenceDocument() = default;
    // The absolute path of the document's file; empty while the document has none.
    virtual QString fileName() const = 0;
    // True when one of the document's graphics holds this very reference (compared by identity).
    virtual bool containsFileReference(const FileReference* reference) const = 0;
};
