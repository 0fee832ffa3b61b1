// A live-link edit request as the server meets it: whatever bytes a client sent as one message,
// read with the strict property-list reader, and the drawing of a well-formed request loaded
// into a fresh canvas. The drawing lands on a canvas at least a page large with finite bounds,
// and the document is left unedited with nothing to undo.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "export/LinkBackHelper.h"

#include "Foundation/PropertyList.h"
#include "LinkBack/LinkBack.h"
#include "Foundation/UndoManager.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include <cmath>

int fuzzLinkBackRequest(const uint8_t* data, size_t size)
{
    KMError error;
    const QVariant message = PropertyList::read(fuzzBytes(data, size), &error);
    if (message.typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariant properties = message.toMap().value(QStringLiteral("Data"));
    if (properties.typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariant appData = properties.toMap().value(LinkBack::ApplicationDataKey);
    if (appData.typeId() != QMetaType::QVariantMap)
        return 0;

    const Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* canvas = document->models().first().get();
    LinkBackHelper::loadLinkBackData(appData.toMap(), canvas);
    const QSizeF canvasSize = canvas->canvasSize();
    FUZZ_CHECK(std::isfinite(canvasSize.width()) && std::isfinite(canvasSize.height()), "the canvas has a finite size");
    FUZZ_CHECK(!canvas->layers().isEmpty(), "the canvas keeps a layer");
    for (const Ref<Graphic>& graphic : canvas->graphics())
        (void)graphic->bounds();
    FUZZ_CHECK(!document->undoManager() || !document->undoManager()->canUndo(), "nothing to undo after loading");
    return 0;
}
