// A flat native document as the program opens it: the bytes read into a document dictionary and
// loaded into a document, with its canvases, graphics, images and the conversions of older
// versions. It opens with at least one canvas, or fails with an error that says why.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "document/GraphDocument.h"

#include "Foundation/KMError.h"

int fuzzNativeDocument(const uint8_t* data, size_t size)
{
    // Warnings are part of what is checked (building them must not fail), not of what is shown.
    GraphDocument::setLoadWarningPresenter([](const GraphDocument&, const GraphDocument::LoadWarning&) {});
    const Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMError error;
    const bool read = document->readFromData(fuzzBytes(data, size), GraphDocument::FormatTypeName, &error);
    FUZZ_CHECK(read == error.isNull(), "a document opens, or says why it did not");
    FUZZ_CHECK(!read || !document->models().isEmpty(), "an opened document has a canvas");
    return 0;
}
