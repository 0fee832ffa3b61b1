// The graphic clipboard format as a paste meets it: whatever bytes another program put on the
// clipboard under the format's type, read fully into a canvas of a new document (with the
// source document's information, as the clipboard's image renderer reads it) and lightly, as
// drag feedback does. The document keeps its own file, gains a bounded number of canvases, and
// every graphic read is whole enough to give its bounds.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "tools/PasteboardHelper.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "AppKit/Pasteboard.h"

#include <QMimeData>

#include <cmath>

int fuzzClipboard(const uint8_t* data, size_t size)
{
    QMimeData contents;
    contents.setData(Pasteboard::mimeTypeForType(PasteboardHelper::GraphicPboardType), fuzzBytes(data, size));
    const Pasteboard pasteboard = Pasteboard::pasteboardForMimeData(&contents);

    const Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* canvas = document->models().first().get();
    PasteboardHelper helper;
    helper.unloadFromPasteboard(pasteboard, document.get(), canvas, true);
    FUZZ_CHECK(document->fileURL().isEmpty(), "a paste never gives the document a file");
    FUZZ_CHECK(document->models().size() <= PasteboardHelper::kMaxPastedModelCount + 1, "pasted canvases are bounded");
    for (const Ref<Graphic>& graphic : helper.graphics()) {
        FUZZ_CHECK(graphic, "every graphic read exists");
        (void)graphic->bounds();
    }
    FUZZ_CHECK(std::isfinite(helper.pixelsPerPoint()) && helper.pixelsPerPoint() > 0, "the zoom is a positive number");

    const std::optional<QList<Ref<Graphic>>> light = PasteboardHelper::pasteboardGraphics(pasteboard, canvas);
    FUZZ_CHECK(light.has_value(), "the format's type is offered");
    return 0;
}
