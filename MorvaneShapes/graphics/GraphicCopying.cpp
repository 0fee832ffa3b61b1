// Copying a graphic: a round trip of its archive through a duplication context, so that
// everything a graphic archives is copied and nothing else (not its layer, group, connections,
// prototype or layout weight).
#include "graphics/Graphic.h"

#include "archiving/DuplicationContext.h"
#include "document/KMModel.h"
#include "graphics/GraphicClassRegistry.h"

Ref<Graphic> Graphic::copy() const
{
    Ref<Graphic> copied = GraphicClassRegistry::shared().makeGraphic(graphicType());
    if (!copied)
        return {};
    Ref<DuplicationContext> context = makeRef<DuplicationContext>(model());
    const QVariantMap archive = propertyListRepresentation(context.get());
    context->beginImportForModel(model());
    copied->loadPropertyListRepresentation(archive, context.get());
    return copied;
}
