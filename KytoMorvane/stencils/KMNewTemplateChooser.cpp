/*
 * Fills in the hooks of the resource chooser for templates: the list and its rescan come from
 * KMTemplateReference, the initial choice from the application delegate, and copy-and-edit goes to
 * the document controller.
 */
#include "stencils/KMNewTemplateChooser.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KytoMorvaneBundle.h"
#include "shell/MorvaneAppDelegate.h"

#include "document/KMTemplateReference.h"

KMNewTemplateChooser& KMNewTemplateChooser::sharedNewTemplateChooser()
{
    static KMNewTemplateChooser* chooser = new KMNewTemplateChooser; // lives until the process ends
    return *chooser;
}

// The returned list is dropped on purpose: the call is made for its effect, and
// referencesAndCategories() fetches the entries separately.
void KMNewTemplateChooser::rescan() const
{
    (void)KMTemplateReference::allReferences(true);
}

QList<ResourceCategory> KMNewTemplateChooser::referencesAndCategories() const
{
    return KMTemplateReference::referencesAndCategories();
}

Ref<ResourceReference> KMNewTemplateChooser::defaultReference() const
{
    return MorvaneAppDelegate::defaultTemplate();
}

void KMNewTemplateChooser::copyAndEdit(const Ref<ResourceReference>& reference) const
{
    KMDocumentController::sharedDocumentController().copyAndEditTemplate(reference);
}

QString KMNewTemplateChooser::windowTitle() const
{
    return KMLocalizedString(QStringLiteral("New Template"));
}
