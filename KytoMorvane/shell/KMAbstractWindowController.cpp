#include "shell/KMAbstractWindowController.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMMainMenu.h"

#include "AppKit/Window.h"

#include "KytoBase/KBAssert.h"

KMAbstractWindowController::KMAbstractWindowController() = default;

KMAbstractWindowController::~KMAbstractWindowController() = default;

void KMAbstractWindowController::setDocument(KMAbstractDocument* document)
{
    m_document = document;
    synchronizeWindowTitleWithDocumentName();
}

void KMAbstractWindowController::windowDidLoad()
{
    KAToolbarWindowController::windowDidLoad();
    KMMainMenu::install(window());
}

UndoManager* KMAbstractWindowController::undoManager() const
{
    KBRaise(KBAssertionFailedException, QStringLiteral("I do not have an undo manager"));
}

QUrl KMAbstractWindowController::linkBaseURL() const
{
    return m_document ? m_document->fileURL() : QUrl();
}

bool KMAbstractWindowController::windowShouldClose()
{
    if (!m_document)
        return true;
    if (m_document->windowControllers().size() > 1)
        return true;
    return m_document->canCloseDocument();
}

void KMAbstractWindowController::windowWillClose()
{
    if (!m_document)
        return;
    Ref<KMAbstractDocument> document(m_document); // alive until this handling ends
    if (document->windowControllers().size() <= 1)
        document->close();
    else
        document->removeWindowController(this);
}

Responder* KMAbstractWindowController::nextResponder() const
{
    return m_document;
}

QString KMAbstractWindowController::documentDisplayName() const
{
    return m_document ? m_document->displayName() : QString();
}

bool KMAbstractWindowController::isDocumentEdited() const
{
    return m_document && m_document->isDocumentEdited();
}
