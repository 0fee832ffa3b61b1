/*
 * Carries a pane's edit to the batching in InspectorPanel and works out which canvases and objects
 * such an edit concerns.
 */
#include "inspectors/InspectorBatch.h"

#include "inspectors/InspectorPanel.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"

bool changeInBatch(const QList<KMModel*>& models, const QString& undoKey, const std::function<bool()>& change)
{
    // The answer travels as a count, 1 or 0; passing false leaves the undo name untouched when
    // nothing changed.
    return InspectorPanel::changeInBatches(models, undoKey, false, [&change] { return change() ? 1 : 0; }) != 0;
}

QList<KMModel*> canvasesOfGraphics(const QList<Graphic*>& graphics)
{
    QList<KMModel*> models;
    for (Graphic* graphic : graphics)
        if (KMModel* model = graphic->model(); model && !models.contains(model))
            models.append(model);
    return models;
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
        // An object that is no graphic, or a null one, casts to null, which counts as no
        // background, so it is kept.
        if (!isCanvasBackgroundGraphic(dynamic_cast<const Graphic*>(object.object.get())))
            kept.append(object);
    }
    return kept;
}
