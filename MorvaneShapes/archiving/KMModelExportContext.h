#pragma once
// An export context that a canvas brackets its own writing with, so that what must travel with
// the canvas (custom shapes and line ends, layers) is added to the canvas dictionary.
#include "archiving/KMExportContext.h"

#include <QVariantMap>

class KMModelExportContext : public KMExportContext {
public:
    virtual void beginModelExport(KMModel* model) = 0;
    virtual void finishModelExport(QVariantMap& modelDictionary) = 0;
    // Whether the canvases hand their graphics' kept archives (Graphic::keptPropertyListRepresentation)
    // and keep the ones they make: for a document written again and again, mostly unchanged.
    virtual bool keepsGraphicArchives() const { return false; }
};
