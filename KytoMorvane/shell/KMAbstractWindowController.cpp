/*
 * Ties a window controller to the document it shows, and turns undo notifications, close requests
 * and title queries into calls on that document. setDocument connects the two and must run again
 * with null before the document goes, since the pointer does not keep it alive. Closing takes two
 * steps: windowShouldClose may ask about unsaved changes, then windowWillClose either closes the
 * document or detaches this controller. With no document attached, the methods here fall back to
 * empty or permissive answers.
 */
#include "shell/KMAbstractWindowController.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMMainMenu.h"
#include "shell/KytoMorvaneBundle.h"

#include "graphics/Link.h"

#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <QMessageBox>
#include <QTimer>

#include "KytoBase/KBAssert.h"

KMAbstractWindowController::KMAbstractWindowController() = default;

KMAbstractWindowController::~KMAbstractWindowController()
{
    // The observers registered in setDocument capture this, so none may outlive the controller.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void KMAbstractWindowController::setDocument(KMAbstractDocument* document)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Drop the registrations for the previous document first, so a second call neither doubles the
    // title updates nor keeps listening to the old undo manager. With null, this removal is all
    // that happens to the observers.
    for (const QString& name : {NSUndoManagerDidCloseUndoGroupNotification, NSUndoManagerDidUndoChangeNotification,
                                NSUndoManagerDidRedoChangeNotification})
        center.removeObserver(this, name);
    m_document = document;
    if (UndoManager* undo = document ? document->undoManager() : nullptr) {
        // The title shows unsaved changes as they come and go; it is brought up to date once
        // the undo history has counted the change.
        for (const QString& name : {NSUndoManagerDidCloseUndoGroupNotification, NSUndoManagerDidUndoChangeNotification,
                                    NSUndoManagerDidRedoChangeNotification})
            center.addObserver(this, name, undo, [this](const Notification&) {
                // Passing this as the timer's context cancels the pending update if the controller
                // is destroyed before the event loop gets to it.
                QTimer::singleShot(0, this, [this] { synchronizeWindowTitleWithDocumentName(); });
            });
    }
    synchronizeWindowTitleWithDocumentName();
}

void KMAbstractWindowController::windowDidLoad()
{
    KAToolbarWindowController::windowDidLoad();
    KMMainMenu::install(window());
}

UndoManager* KMAbstractWindowController::undoManager() const
{
    // There is no value to return here, so this relies on the raise leaving the function.
    KBRaise(KBAssertionFailedException, QStringLiteral("I do not have an undo manager"));
}

QUrl KMAbstractWindowController::linkBaseURL() const
{
    return m_document ? m_document->fileURL() : QUrl();
}

void KMAbstractWindowController::performHideShowLayers(LayersActionLink* layersAction)
{
    if (layersAction)
        layersAction->performAction();
}

void KMAbstractWindowController::displayError(const QVariantMap& error)
{
    showScriptError(error, KMLocalizedString(QStringLiteral("AppleScript Error")));
}

void KMAbstractWindowController::showScriptError(const QVariantMap& error, const QString& title)
{
    // Window-modal, as a sheet: the rest of the program stays usable.
    auto* alert = new QMessageBox(QMessageBox::Warning, title, error.value(LinkScriptErrorMessageKey).toString(), QMessageBox::Ok,
                                  isWindowLoaded() ? window() : nullptr);
    // open() returns at once and no pointer to the alert is kept, so it has to delete itself when
    // dismissed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

bool KMAbstractWindowController::windowShouldClose()
{
    if (!m_document)
        return true;
    // The count includes this controller: with 2, another window still shows the document and this
    // one can go without a question.
    if (m_document->windowControllers().size() > 1)
        return true;
    return m_document->canCloseDocument();
}

void KMAbstractWindowController::windowWillClose()
{
    if (!m_document)
        return;
    // Both branches below can make the document let go of this controller, so m_document must not
    // be relied on after them; the local reference is used instead.
    Ref<KMAbstractDocument> document(m_document); // alive until this handling ends
    if (document->windowControllers().size() <= 1)
        document->close();
    else
        document->removeWindowController(this);
}

Responder* KMAbstractWindowController::nextResponder() const
{
    // A null document ends the responder chain here.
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
