#include "inspectors/InspectorBatch.h"

#include "MorvaneShapes.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFCollectionAdditions.h"

bool changeInBatch(const QList<KMModel*>& models, const QString& undoKey, const std::function<bool()>& change)
{
    const QList<KMModel*> canvases = setByPerformingSelector(models, [](KMModel* model) { return model; });
    for (KMModel* model : canvases)
        model->accumulateGraphicChanges();
    const bool changed = change();
    for (KMModel* model : canvases)
        model->flushGraphicChanges();
    if (!changed)
        return false;
    const QString undoName = MorvaneUndoActionName(undoKey);
    const QList<UndoManager*> undoManagers = setByPerformingSelector(canvases, [](KMModel* model) { return model->undoManager(); });
    for (UndoManager* undo : undoManagers)
        undo->setActionName(undoName);
    return true;
}

bool isCanvasBackgroundGraphic(const Graphic* graphic)
{
    return graphic && graphic->model() && graphic->model()->backgroundGraphic() == graphic;
}

KIInspectedObjects withoutCanvasBackgroundGraphics(const KIInspectedObjects& objects)
{
    KIInspectedObjects kept;
    kept.reserve(objects.size());
    for (const KIInspectedObject& object : objects) {
        if (!isCanvasBackgroundGraphic(dynamic_cast<const Graphic*>(object.object.get())))
            kept.append(object);
    }
    return kept;
}
