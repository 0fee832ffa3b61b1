// Copies of graphics made for a canvas: what a creation tool puts down and what duplicating
// graphics on a canvas starts from.
#include "document/KMModel.h"

#include "archiving/DuplicationContext.h"
#include "document/GraphDocument.h"
#include "graphics/Graphic.h"

QList<Ref<Graphic>> KMModel::duplicatedGraphics(const QList<Graphic*>& graphics)
{
    return graphicsFromDuplicationArchives(duplicationArchives(graphics), graphics);
}

QList<QVariantMap> KMModel::duplicationArchives(const QList<Graphic*>& graphics)
{
    // A duplication context names shared objects by themselves and graphics by their
    // identifiers, so what it writes reads the same through any other.
    const Ref<DuplicationContext> context = makeRef<DuplicationContext>(this);
    QList<QVariantMap> archives;
    archives.reserve(graphics.size());
    for (Graphic* graphic : graphics) {
        // Copied connections find their ends by the sources' identifiers.
        graphic->getUID();
        archives.append(graphic->propertyListRepresentation(context.get()));
    }
    return archives;
}

QList<Ref<Graphic>> KMModel::graphicsFromDuplicationArchives(const QList<QVariantMap>& archives,
                                                             const QList<Graphic*>& graphics)
{
    const Ref<DuplicationContext> context = makeRef<DuplicationContext>(this);
    context->beginImportForModel(this);
    QList<std::pair<Ref<Graphic>, KMLayer*>> copies;
    for (qsizetype k = 0; k < graphics.size() && k < archives.size(); ++k)
        if (Ref<Graphic> copy = Graphic::graphicWithPropertyListRepresentation(archives.at(k), context.get()))
            copies.append({copy, graphics.at(k)->layer()});
    QList<Ref<Graphic>> result;
    result.reserve(copies.size());
    for (const auto& [copy, layer] : copies) {
        copy->restoreFromArchiveWithContext(context.get());
        copy->resetConnections();
        // Click actions archived canvas and layer indexes: they become references again here.
        copy->restoreArchivedLayerActionLink(context.get());
        if (GraphDocument* document = this->document())
            copy->restoreArchivedJump(document->models());
        copy->setLayer(layer);
        result.append(copy);
    }
    return result;
}
