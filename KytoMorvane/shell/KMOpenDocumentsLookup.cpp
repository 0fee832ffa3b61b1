/*
 * Answers file references by asking the shared document controller on each call, so no list of
 * documents is kept here that could go stale. A single static instance serves the whole process.
 */
#include "shell/KMOpenDocumentsLookup.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"

#include "images/FileReference.h"

FileReferenceDocument* KMOpenDocumentsLookup::currentDocument() const
{
    return KMDocumentController::sharedDocumentController().currentDocument();
}

QList<FileReferenceDocument*> KMOpenDocumentsLookup::documents() const
{
    // These plain pointers do not keep the documents alive.
    QList<FileReferenceDocument*> open;
    for (const Ref<KMAbstractDocument>& document : KMDocumentController::sharedDocumentController().documents())
        open.append(document.get());
    return open;
}

void KMOpenDocumentsLookup::install()
{
    // Lives as long as the process, as the file references require of it.
    static const KMOpenDocumentsLookup lookup;
    FileReference::setDocumentLookup(&lookup);
}
