/*
 * Looks after a document's windows, its name, the question asked before closing and the display of
 * errors. The document owns its window controllers in m_windowControllers and keeps plain pointers
 * to them in m_windowControllerList, and both must hold the same controllers in the same order.
 * canCloseDocument only asks and perhaps saves, while close takes the windows down and signs the
 * document off at the shared controller. The question and the error display can each be replaced
 * by a function, and the built-in message boxes serve while none is set.
 */
#include "shell/KMAbstractDocument.h"

#include "shell/KMAbstractWindowController.h"
#include "shell/KMDocumentController.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/KMPaletteEditorWindowController.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/Window.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace KMAbstractDocumentDetail {

KMAbstractDocument::SaveChangesQuestion& saveChangesQuestion()
{
    static KMAbstractDocument::SaveChangesQuestion question;
    return question;
}

KMAbstractDocument::ErrorPresenter& errorPresenter()
{
    static KMAbstractDocument::ErrorPresenter presenter;
    return presenter;
}

// One counter serves all documents of the process. It starts at 1 and a number is not given out
// again.
int nextUntitledNumber()
{
    static int number = 0;
    return ++number;
}

KMAbstractDocument::SaveChangesAnswer askAboutChanges(const KMAbstractDocument& document)
{
    QMessageBox box(QMessageBox::Warning, QString(),
                    KMLocalizedString(QStringLiteral("Do you want to save the changes you made in the document \u201c%1\u201d?"))
                        .arg(document.displayName()));
    box.setInformativeText(KMLocalizedString(QStringLiteral("Your changes will be lost if you don\u2019t save them.")));
    QPushButton* save = box.addButton(KMLocalizedString(QStringLiteral("Save")), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(KMLocalizedString(QStringLiteral("Don\u2019t Save")), QMessageBox::DestructiveRole);
    box.addButton(KMLocalizedString(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save)
        return KMAbstractDocument::SaveChanges;
    if (box.clickedButton() == discard)
        return KMAbstractDocument::DiscardChanges;
    // Whatever is not one of the first two buttons counts as cancelling, so dismissing the box
    // never loses changes.
    return KMAbstractDocument::CancelClosing;
}

} // namespace KMAbstractDocumentDetail

KMAbstractDocument::KMAbstractDocument() = default;

// The controllers are destroyed with the members, after this body has run. Clearing their pointer
// first keeps them from reaching a document that is partly gone.
KMAbstractDocument::~KMAbstractDocument()
{
    for (auto& controller : m_windowControllers)
        controller->setDocument(nullptr);
}

// Takes ownership; a null controller is ignored. The controller learns of its document last, when
// both lists already contain it.
void KMAbstractDocument::addWindowController(std::unique_ptr<KMAbstractWindowController> controller)
{
    if (!controller)
        return;
    KMAbstractWindowController* added = controller.get();
    m_windowControllers.push_back(std::move(controller));
    m_windowControllerList.append(added);
    added->setDocument(this);
}

// Does nothing for a controller that is not in the list, so a repeated call is harmless.
void KMAbstractDocument::removeWindowController(KMAbstractWindowController* controller)
{
    auto found = std::find_if(m_windowControllers.begin(), m_windowControllers.end(),
                              [controller](const auto& owned) { return owned.get() == controller; });
    if (found == m_windowControllers.end())
        return;
    std::unique_ptr<KMAbstractWindowController> removed = std::move(*found);
    // Both lists let go before the controller is closed. If closing leads back here, the
    // controller is no longer found and the call ends at once.
    m_windowControllers.erase(found);
    m_windowControllerList.removeOne(controller);
    removed->setDocument(nullptr);
    removed->close();
    // The controller may be the sender of the event being handled (its window's close button).
    removed.release()->deleteLater();
}

// Makes a window only if there is none yet, so calling it again adds nothing.
void KMAbstractDocument::makeWindowControllers()
{
    if (m_windowControllers.empty())
        makeNewWindowController();
}

void KMAbstractDocument::showWindows()
{
    for (KMAbstractWindowController* controller : m_windowControllerList)
        controller->showWindow();
}

// An empty optional means there is no canvas window at all. A null pointer inside it would mean a
// canvas window without a current model.
std::optional<KMModel*> KMAbstractDocument::currentModelOfFirstCanvasWindow() const
{
    for (KMAbstractWindowController* controller : m_windowControllerList)
        if (auto* canvasWindow = dynamic_cast<MorvaneWindowController*>(controller))
            return canvasWindow->currentModel();
    return std::nullopt;
}

KMAbstractWindowController* KMAbstractDocument::currentlyActiveController() const
{
    const QWidget* active = QApplication::activeWindow();
    for (KMAbstractWindowController* controller : m_windowControllerList) {
        if (controller->isWindowLoaded() && controller->window() == active)
            return controller;
    }
    // Reached when another window or none is active, for instance a dialog. The first controller
    // stands in, or null if the document has no windows.
    return m_windowControllerList.isEmpty() ? nullptr : m_windowControllerList.first();
}

// The first controller with something to report wins, which is why the saving code moves the
// frontmost one to the head beforehand.
QVariantMap KMAbstractDocument::windowControllerPropertyList() const
{
    for (KMAbstractWindowController* controller : m_windowControllerList) {
        const QVariantMap state = controller->propertyListRepresentation();
        if (!state.isEmpty())
            return state;
    }
    return {};
}

// Brings the active window's controller to the head and keeps the others in order: with C active,
// A B C becomes C A B. If no window of this document is active, nothing moves. The search starts
// at 1 because the first one is already in place.
void KMAbstractDocument::putFrontmostWindowControllerFirst()
{
    if (m_windowControllers.size() < 2)
        return;
    const QWidget* active = QApplication::activeWindow();
    for (size_t index = 1; index < m_windowControllers.size(); ++index) {
        KMAbstractWindowController* controller = m_windowControllers[index].get();
        if (controller->isWindowLoaded() && controller->window() == active) {
            std::rotate(m_windowControllers.begin(), m_windowControllers.begin() + qsizetype(index),
                        m_windowControllers.begin() + qsizetype(index) + 1);
            // Makes the same move in the second list, so that the two stay in step.
            m_windowControllerList.move(qsizetype(index), 0);
            return;
        }
    }
}

void KMAbstractDocument::synchronizeWindowTitlesWithDocumentName()
{
    // Runs from back to front, so the first controller is updated last.
    for (auto controller = m_windowControllerList.crbegin(); controller != m_windowControllerList.crend(); ++controller)
        (*controller)->synchronizeWindowTitleWithDocumentName();
}

void KMAbstractDocument::beginUndo()
{
    for (KMAbstractWindowController* controller : m_windowControllerList)
        controller->beginUndo();
}

void KMAbstractDocument::endUndo()
{
    for (KMAbstractWindowController* controller : m_windowControllerList)
        controller->endUndo();
}

QString KMAbstractDocument::displayName() const
{
    if (fileURL().isLocalFile())
        return QFileInfo(fileURL().toLocalFile()).fileName();
    if (!fileURL().isEmpty())
        return fileURL().fileName();
    // Zero means no number yet. It is taken when the name is first asked for, not when the
    // document is made, and is then kept. The first document is "Untitled", the next "Untitled 2".
    if (m_untitledNumber == 0)
        m_untitledNumber = KMAbstractDocumentDetail::nextUntitledNumber();
    const QString untitled = KMLocalizedString(QStringLiteral("Untitled"));
    return m_untitledNumber == 1 ? untitled : QStringLiteral("%1 %2").arg(untitled).arg(m_untitledNumber);
}

// True means closing may go ahead; the closing itself is left to the caller. An unedited document
// is not asked about.
bool KMAbstractDocument::canCloseDocument()
{
    if (!isDocumentEdited())
        return true;
    const SaveChangesQuestion& question = KMAbstractDocumentDetail::saveChangesQuestion();
    const SaveChangesAnswer answer = question ? question(*this) : KMAbstractDocumentDetail::askAboutChanges(*this);
    switch (answer) {
    case DiscardChanges:
        return true;
    case CancelClosing:
        return false;
    case SaveChanges:
        // A cancelled panel or a failed write gives false, so the document stays open with its
        // changes.
        return saveDocument();
    }
    return false;
}

void KMAbstractDocument::close()
{
    if (m_closed)
        return;
    // Set before any window is closed, so a call back into close from there returns at once.
    m_closed = true;
    Ref<KMAbstractDocument> alive(this); // the controller may hold the last reference
    // Each pass shortens the list, so it is read afresh instead of being iterated over.
    while (!m_windowControllerList.isEmpty())
        removeWindowController(m_windowControllerList.last());
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    // Saved or not, a closed document has nothing left to recover.
    controller.removeAutosavedCopy(*this);
    controller.removeDocument(this);
}

void KMAbstractDocument::setSaveChangesQuestion(SaveChangesQuestion question)
{
    KMAbstractDocumentDetail::saveChangesQuestion() = std::move(question);
}

void KMAbstractDocument::setErrorPresenter(ErrorPresenter presenter)
{
    KMAbstractDocumentDetail::errorPresenter() = std::move(presenter);
}

// A null error shows nothing, which covers failures that set no error. Anything else is logged
// first, then goes either to the presenter that was set or to a message box.
void KMAbstractDocument::presentError(const KMError& error)
{
    if (error.isNull())
        return;
    qWarning().noquote() << error.displayString();
    if (const ErrorPresenter& presenter = KMAbstractDocumentDetail::errorPresenter()) {
        presenter(error);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString(), error.localizedDescription());
    // The reason, then what the user may do about it, each when there is one.
    QStringList details{error.localizedFailureReason(), error.userInfo().value(NSLocalizedRecoverySuggestionErrorKey).toString()};
    // In Qt a null string equals an empty one, so missing parts drop out and join leaves no blank
    // line.
    details.removeAll(QString());
    box.setInformativeText(details.join(QLatin1Char('\n')));
    box.exec();
}

std::unique_ptr<KMAbstractWindowController> KMAbstractDocument::makeDocumentWindowController()
{
    // A stencil opened for editing gets a window of its own class.
    if (isPalette())
        return std::make_unique<KMPaletteEditorWindowController>();
    return std::make_unique<MorvaneWindowController>();
}
