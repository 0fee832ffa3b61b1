#pragma once
// An import context that a canvas brackets its own reading with: what travelled with the canvas
// is loaded first and the per-canvas tables are dropped at the end.
#include "archiving/KMImportContext.h"

class KMModelImportContext : public KMImportContext {
public:
    virtual void beginModelImport(const QVariantMap& modelDictionary, KMModel* model) = 0;
    virtual void finishModelImport() = 0;
};
