#include "document/GraphDocument.h"

#include "document/KMModel.h"

#include "Foundation/UndoManager.h"

GraphDocument::GraphDocument() : m_undoManager(std::make_unique<UndoManager>()) {}

GraphDocument::~GraphDocument()
{
    // Canvases that outlive the document (held by someone else) are then on no document.
    for (const auto& list : {m_models, m_masterModels})
        for (const Ref<KMModel>& model : list)
            if (model->document() == this)
                model->setDocument(nullptr);
    // The undo history holds canvases, layers and graphics; it goes before them.
    m_undoManager.reset();
}

void GraphDocument::addModel(const Ref<KMModel>& model)
{
    m_models.append(model);
    model->setDocument(this);
}

void GraphDocument::addMasterModel(const Ref<KMModel>& master)
{
    m_masterModels.append(master);
    master->setDocument(this);
}

void GraphDocument::removeModel(KMModel* model)
{
    const Ref<KMModel> keep(model);
    if (model->isMasterModel())
        model->clearDependentModels();
    m_models.removeIf([model](const Ref<KMModel>& m) { return m.get() == model; });
    m_masterModels.removeIf([model](const Ref<KMModel>& m) { return m.get() == model; });
    if (model->document() == this)
        model->setDocument(nullptr);
}

bool GraphDocument::hasOnlyOneModelAndOneLayer() const
{
    return m_models.size() == 1 && m_models.first()->layers().size() == 1;
}
