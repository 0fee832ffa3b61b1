#include "document/GraphDocument.h"
#include "document/ResourceReference.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "MorvaneShapes.h"

#include "AppKit/PrintInfo.h"
#include "ColorSync/KAColorProfile.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <utility>

// A new document holds one canvas, added with undo registration and notifications off.
GraphDocument::GraphDocument() : m_undoManager(std::make_unique<UndoManager>())
{
    // Added directly: an undo entry would hold a reference to the document being made.
    m_allowsNotifications = false;
    const Ref<KMModel> first = makeRef<KMModel>();
    first->setDocument(this);
    m_models.append(first);
    checkSheetTitleForInsertedModel(first.get());
    m_undoManager->setChangeObserver([this](UndoManager::Change change) {
        switch (change) {
        case UndoManager::Change::Done:
        case UndoManager::Change::Redone: ++m_changeCount; break;
        case UndoManager::Change::Undone: --m_changeCount; break;
        case UndoManager::Change::Cleared: m_changeCount = 0; break;
        }
    });
    observeUndoGroups();
    m_allowsNotifications = true;
}

GraphDocument::~GraphDocument()
{
    // Live edits end with the document; closing tells this document, which is still whole here.
    for (const Ref<LinkBack>& link : std::exchange(m_activeLinkBacks, {}))
        link->closeLink();
    NotificationCenter::defaultCenter().removeObserver(this);
    // The undo history holds canvases, layers and graphics; it goes before them.
    m_undoManager->disableUndoRegistration();
    m_undoManager->removeAllActions();
    // Canvases that outlive the document (held by someone else) are then on no document; masters
    // let their dependents go.
    for (const auto& list : {m_models, m_masterModels})
        for (const Ref<KMModel>& model : list)
            if (model->document() == this)
                model->setDocument(nullptr);
    for (const Ref<KMModel>& master : std::as_const(m_masterModels))
        master->clearDependentModels();
    m_undoManager.reset();
}

UndoManager* GraphDocument::undoManager() const
{
    return readOnly() ? nullptr : m_undoManager.get();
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

ResourceReference* GraphDocument::stencilReference() const
{
    return m_stencilReference.get();
}

void GraphDocument::setStencilReference(ResourceReference* reference)
{
    m_stencilReference = reference;
}
