#include "document/GraphDocument.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "MorvaneShapes.h"

#include "AppKit/PrintInfo.h"
#include "ColorSync/KAColorProfile.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <utility>

namespace GraphDocumentDetail {

QString unknownName()
{
    return KFLocalizedString(QStringLiteral("Unknown"), QString(), MorvaneShapesBundleIdentifier);
}

} // namespace GraphDocumentDetail

GraphDocument::GraphDocument() : m_undoManager(std::make_unique<UndoManager>()) {}

GraphDocument::~GraphDocument()
{
    // Live edits end with the document; closing tells this document, which is still whole here.
    for (const Ref<LinkBack>& link : std::exchange(m_activeLinkBacks, {}))
        link->closeLink();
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

QString GraphDocument::creator() const
{
    return m_creator.isEmpty() ? GraphDocumentDetail::unknownName() : m_creator;
}

QString GraphDocument::lastModifier() const
{
    return m_lastModifier.isEmpty() ? GraphDocumentDetail::unknownName() : m_lastModifier;
}

PrintInfo* GraphDocument::printInfo() const
{
    if (!m_printInfo) {
        // The application-wide settings get the document defaults once, and each new document
        // starts from them with the defaults again.
        static const bool sharedSetUp = [] {
            setupThisPrintInfo(*PrintInfo::sharedPrintInfo());
            return true;
        }();
        Q_UNUSED(sharedSetUp);
        m_printInfo = PrintInfo::sharedPrintInfo()->copy();
        setupThisPrintInfo(*m_printInfo);
    }
    return m_printInfo.get();
}

void GraphDocument::setPrintInfo(const Ref<PrintInfo>& printInfo)
{
    m_printInfo = printInfo;
}
