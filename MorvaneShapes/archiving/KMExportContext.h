#pragma once
// What any model object needs while it writes itself: identifiers for the canvases, graphics,
// layers and images it refers to, in place of pointers.
#include "archiving/KMStyleExportContext.h"

class Graphic;
class ImageReference;
class KMLayer;
class KMModel;

class KMExportContext : public KMStyleExportContext {
public:
    virtual QVariant identifierForModel(KMModel* model) = 0;
    virtual QVariant identifierForImageReference(ImageReference* reference) = 0;
    // The graphic's position in the canvas being written.
    virtual QVariant identifierForGraphicByIndex(Graphic* graphic) = 0;
    // The graphic's unique ID.
    virtual QVariant identifierForGraphicByID(Graphic* graphic) = 0;
    // Whether graphics archive the layers they lie on and the canvas archives its layers.
    virtual bool includesLayers() const = 0;
    virtual QVariant identifierForLayer(KMLayer* layer) = 0;
    // A layer by its place among the canvas's combined layers (own layers and shared-layer
    // clones); used for the clones of shared layers.
    virtual QVariant identifierForSharedLayer(KMLayer* layer) = 0;
};
