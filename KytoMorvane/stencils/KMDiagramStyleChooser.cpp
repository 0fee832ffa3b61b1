/*
 * Fills in the hooks that KMResourceChooser leaves open, all for the outline style kind: the list
 * of styles, the default, the window title and what happens with a style to edit. Editing is
 * passed on to the shared document controller.
 */
#include "stencils/KMDiagramStyleChooser.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/KMOutlineStyleReference.h"

KMDiagramStyleChooser& KMDiagramStyleChooser::sharedDiagramStyleChooser()
{
    static KMDiagramStyleChooser* chooser = new KMDiagramStyleChooser; // lives until the process ends
    return *chooser;
}

// The style is looked up by its localized title, so the translation of "Basic" in the
// OutlineStyleNames table has to match the title the style carries.
Ref<ResourceReference> KMDiagramStyleChooser::basicStyle()
{
    const QString basic = ResourceReference::localizedApplicationString(QStringLiteral("Basic"), QStringLiteral("OutlineStyleNames"));
    return ResourceReference::referenceWithTitle(KMOutlineStyleReference::kind(), basic);
}

void KMDiagramStyleChooser::rescan() const
{
    (void)KMOutlineStyleReference::allReferences(true);
}

QList<ResourceCategory> KMDiagramStyleChooser::referencesAndCategories() const
{
    return ResourceReference::referencesAndCategories(KMOutlineStyleReference::kind());
}

void KMDiagramStyleChooser::copyAndEdit(const Ref<ResourceReference>& reference) const
{
    KMDocumentController::sharedDocumentController().copyAndEditDiagramStyle(reference);
}

QString KMDiagramStyleChooser::windowTitle() const
{
    return KMLocalizedString(QStringLiteral("New Diagram Style"));
}
