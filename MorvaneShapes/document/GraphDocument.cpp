#include "document/GraphDocument.h"

#include "document/KMModel.h"

#include "MorvaneShapes.h"
#include "shapes/FileReference.h"
#include "shapes/ImageReference.h"

#include "AppKit/PrintInfo.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Graphics/BitmapImageRep.h"
#include "Graphics/EPSImageRep.h"
#include "Graphics/PDFImageRep.h"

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
    if (!m_printInfo)
        m_printInfo = PrintInfo::sharedPrintInfo()->copy();
    return m_printInfo.get();
}

void GraphDocument::setPrintInfo(const Ref<PrintInfo>& printInfo)
{
    m_printInfo = printInfo;
}

void GraphDocument::addImageReference(const Ref<ImageReference>& reference)
{
    if (!reference || m_imageReferences.contains(reference))
        return;
    reference->setUniqueID(++m_imageCounter);
    m_imageReferences.append(reference);
}

Ref<ImageReference> GraphDocument::addImageFromReference(ImageReference* reference)
{
    if (!reference)
        return {};
    for (const Ref<ImageReference>& mine : std::as_const(m_imageReferences))
        if (mine.get() == reference || mine->isEqual(*reference))
            return mine;
    Ref<ImageReference> adopted = makeRef<ImageReference>();
    if (FileReference* file = reference->fileReference())
        adopted->setAliasPath(file->fullPath());
    adopted->setLinkBackProperties(reference->linkBackProperties());
    adopted->setOriginalData(reference->originalData(), reference->originalExtension(), reference->unconvertedImage());
    addImageReference(adopted);
    return adopted;
}

bool GraphDocument::isImageRepSimilarToImageRep(const ImageRep* a, const ImageRep* b)
{
    if (!a || !b || a->size() != b->size())
        return false;
    if (const auto* pdf = dynamic_cast<const PDFImageRep*>(a)) {
        const auto* other = dynamic_cast<const PDFImageRep*>(b);
        return other && other->PDFRepresentation() == pdf->PDFRepresentation();
    }
    if (const auto* eps = dynamic_cast<const EPSImageRep*>(a)) {
        const auto* other = dynamic_cast<const EPSImageRep*>(b);
        return other && other->EPSRepresentation() == eps->EPSRepresentation();
    }
    if (const auto* bitmap = dynamic_cast<const BitmapImageRep*>(a)) {
        const auto* other = dynamic_cast<const BitmapImageRep*>(b);
        return other && other->image() == bitmap->image();
    }
    return false;
}

void GraphDocument::checkForExternalImageUpdates()
{
    const QList<Ref<ImageReference>> references = m_imageReferences;
    for (auto it = references.crbegin(); it != references.crend(); ++it)
        if ((*it)->checkForExternalFileUpdates())
            (*it)->didChange();
}
