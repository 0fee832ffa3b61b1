/*
 * Connects named menu actions to the document's methods and asks the user before saved or unsaved
 * work is put at risk. One static table maps each action name to a lambda; respondsToAction looks
 * a name up there, and performAction runs the entry while holding a reference to the document.
 * Menu validation takes its title and enabled flag from menuItemState, so the rules for them stay
 * out of the table. The two confirmation questions sit in function-level statics shared by every
 * document, and a question set there is asked instead of the message box.
 */
#include "shell/KMAbstractDocument.h"

#include "shell/KMAbstractWindowController.h"
#include "shell/KMDocumentController.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/ActionTable.h"
#include "AppKit/MenuItem.h"
#include "AppKit/Window.h"

#include <QMessageBox>
#include <QPushButton>

namespace KMAbstractDocumentCommandsDetail {

// Starts out empty and is created on first use, so no start-up order matters. An empty function
// means that the message box asks.
KMAbstractDocument::RevertQuestion& revertQuestion()
{
    static KMAbstractDocument::RevertQuestion question;
    return question;
}

KMAbstractDocument::UndoPastSaveQuestion& undoPastSaveQuestion()
{
    static KMAbstractDocument::UndoPastSaveQuestion question;
    return question;
}

// The window an alert about the document belongs to.
QWidget* alertParent(const KMAbstractDocument& document)
{
    // Only a controller whose window is already loaded supplies a parent. Otherwise the box gets a
    // null parent and opens as a window of its own.
    KMAbstractWindowController* controller = document.currentlyActiveController();
    return controller && controller->isWindowLoaded() ? controller->window() : nullptr;
}

// Asks a yes-or-no question about the document: true when the user chose the default button.
bool confirm(const KMAbstractDocument& document, const QString& title, const QString& message, const QString& accept,
             const QString& reject)
{
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, alertParent(document));
    box.setInformativeText(message);
    QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
    box.addButton(reject, QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    // The buttons are custom ones, so the clicked pointer is compared instead of reading the
    // result of exec(). Escape counts as the single reject button and therefore gives false.
    return box.clickedButton() == yes;
}

bool askToRevert(const KMAbstractDocument& document)
{
    return confirm(document,
                   KMLocalizedString(QStringLiteral("Do you want to revert to the most recently saved version of the document \u201c%1\u201d?"))
                       .arg(document.displayName()),
                   KMLocalizedString(QStringLiteral("Your current changes will be lost.")),
                   KMLocalizedString(QStringLiteral("Revert")), KMLocalizedString(QStringLiteral("Cancel")));
}

bool askToUndoPastSave(const KMAbstractDocument& document)
{
    return confirm(document, KMLocalizedString(QStringLiteral("Undo Past Last Save")),
                   KMLocalizedString(QStringLiteral("You are about to undo past the last point this file was saved.  Do you want to do this?")),
                   KMLocalizedString(QStringLiteral("Undo")), KMLocalizedString(QStringLiteral("Don't Undo")));
}

const ActionTable<KMAbstractDocument>& actions()
{
    // The lambdas capture nothing and receive the document as an argument, which lets one table,
    // built on the first call, serve every document.
    static const ActionTable<KMAbstractDocument> table{
        {"saveDocument:", [](KMAbstractDocument& d, QObject*) { d.saveDocument(); }},
        {"saveDocumentAs:", [](KMAbstractDocument& d, QObject*) { d.saveDocumentAs(); }},
        {"saveDocumentTo:", [](KMAbstractDocument& d, QObject*) { d.saveDocumentTo(); }},
        {"revertDocumentToSaved:",
         [](KMAbstractDocument& d, QObject*) {
             // A refusal returns before the document is touched. A failed revert is presented here
             // because the action has no way to hand an error back to its caller.
             const KMAbstractDocument::RevertQuestion& question = revertQuestion();
             if (!(question ? question(d) : askToRevert(d)))
                 return;
             KMError error;
             if (!d.revertDocumentToSaved(&error))
                 KMAbstractDocument::presentError(error);
         }},
        {"runPageLayout:", [](KMAbstractDocument& d, QObject*) { d.runPageLayout(); }},
        {"printDocument:", [](KMAbstractDocument& d, QObject*) { d.printDocument(); }},
        {"printCanvases:", [](KMAbstractDocument& d, QObject*) { d.printCanvases(); }},
        {"documentUndo:", [](KMAbstractDocument& d, QObject*) { d.documentUndo(); }},
        {"documentRedo:", [](KMAbstractDocument& d, QObject*) { d.documentRedo(); }},
    };
    return table;
}

} // namespace KMAbstractDocumentCommandsDetail

bool KMAbstractDocument::respondsToAction(const QString& action) const
{
    return KMAbstractDocumentCommandsDetail::actions().contains(action);
}

bool KMAbstractDocument::performAction(const QString& action, QObject* sender)
{
    Ref<KMAbstractDocument> alive(this); // a command may close the document
    return KMAbstractDocumentCommandsDetail::actions().perform(*this, action, sender);
}

bool KMAbstractDocument::validateMenuItem(MenuItem& item)
{
    int selectedCanvases = 0;
    // The selection is counted for this action alone, since no other title in menuItemState
    // depends on it. Without an active controller the count stays 0.
    if (item.action() == QLatin1String("printCanvases:")) {
        if (KMAbstractWindowController* controller = currentlyActiveController())
            selectedCanvases = int(controller->selectedCanvasesForPrinting().size());
    }
    const MenuItemState state = menuItemState(item.action(), selectedCanvases);
    // An empty title means "keep the item's own", as for the save actions.
    if (!state.title.isEmpty())
        item.setTitle(state.title);
    return state.enabled;
}

Responder* KMAbstractDocument::nextResponder() const
{
    return &KMDocumentController::sharedDocumentController();
}

void KMAbstractDocument::setRevertQuestion(RevertQuestion question)
{
    // Takes effect for all documents at once; passing an empty function brings the message box
    // back.
    KMAbstractDocumentCommandsDetail::revertQuestion() = std::move(question);
}

void KMAbstractDocument::setUndoPastSaveQuestion(UndoPastSaveQuestion question)
{
    KMAbstractDocumentCommandsDetail::undoPastSaveQuestion() = std::move(question);
}

bool KMAbstractDocument::askToUndoPastLastSave()
{
    const UndoPastSaveQuestion& question = KMAbstractDocumentCommandsDetail::undoPastSaveQuestion();
    // A question that has been set decides alone, and its answer is returned unchanged.
    return question ? question(*this) : KMAbstractDocumentCommandsDetail::askToUndoPastSave(*this);
}
