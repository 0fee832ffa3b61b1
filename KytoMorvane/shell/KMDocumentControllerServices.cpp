/*
 * Answers the model library's questions by passing them to the shared document controller, to the
 * error presentation, or to the first window of a document. installAtLaunch has to run before the
 * library can reach these answers: it publishes the single instance, then connects the plug-in
 * registry to the import filters and the document types. The object keeps no state of its own.
 */
#include "shell/KMDocumentControllerServices.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/MorvaneWindowController.h"

#include "document/KMImportFilter.h"
#include "document/ResourceReference.h"

#include "Foundation/Bundle.h"
#include "KytoFoundation/KFBundleRegistry.h"

namespace {

// Null when the document is null, is not a KMAbstractDocument, has no window controllers, or has a
// first controller of another class. Both callers below depend on that null and test it.
MorvaneWindowController* firstWindowOf(GraphDocument* document)
{
    auto* abstract = dynamic_cast<KMAbstractDocument*>(document);
    if (!abstract || abstract->windowControllers().isEmpty())
        return nullptr;
    return dynamic_cast<MorvaneWindowController*>(abstract->windowControllers().constFirst());
}

} // namespace

void KMDocumentControllerServices::installAtLaunch()
{
    // Plug-in folders are read once per process, however often the launch step runs.
    static bool installed = false;
    if (installed)
        return;
    // Set before the work starts, so a call arriving while the plug-ins are being read returns at
    // once instead of adding the registrants twice.
    installed = true;
    // Static because setShared receives its address, which has to stay valid after this function
    // returns.
    static KMDocumentControllerServices services;
    DocumentControllerServices::setShared(&services);
    // When the application's bundle is not found, only this step is skipped; the plug-ins are
    // still read.
    if (const Bundle* bundle = Bundle::bundleWithIdentifier(KytoMorvaneBundleIdentifier))
        ResourceReference::setApplicationResources(bundle->resourcePath(), KytoMorvaneBundleIdentifier);

    KFBundleRegistry& registry = KFBundleRegistry::sharedRegistry();
    // An import plug-in's types reach both the filter table (which class reads them) and the
    // document controller (which extensions open through them).
    registry.addRegistrant(KMImportFilter::RegistrantName,
                           [](const QString& name, KFPluginBundle* bundle, const QVariantMap& description) {
                               KMImportFilter::registerItemName(name, bundle, description);
                               KMDocumentController::registerImportTypes(description);
                           });
    registry.addRegistrant(QStringLiteral("KMDocumentController"),
                           [](const QString& name, KFPluginBundle* bundle, const QVariantMap& description) {
                               // The registry hands over a plain pointer while registerItemName
                               // takes a Ref, hence the wrapping here.
                               KMDocumentController::registerItemName(name, Ref<KFPluginBundle>(bundle), description);
                           });
    // Comes last so that both registrants are in place when the folders are read.
    registry.scanFolders(KMDocumentController::plugInFolders());
}

GraphDocument* KMDocumentControllerServices::currentDocument() const
{
    return KMDocumentController::sharedDocumentController().currentDocument();
}

Ref<GraphDocument> KMDocumentControllerServices::makeUntitledDocumentOfType(const QString& type, KMError* error)
{
    return KMDocumentController::sharedDocumentController().makeUntitledDocumentOfType(type, error);
}

Ref<GraphDocument> KMDocumentControllerServices::openDocumentWithContentsOfURL(const QUrl& url, bool display,
                                                                              KMError* error)
{
    // The result may be a document the user already has open, since a second open of the same file
    // answers with the existing one.
    return KMDocumentController::sharedDocumentController().openDocumentWithContentsOfURL(url, display, error);
}

Ref<GraphDocument> KMDocumentControllerServices::openOutlineTemplate(const QUrl& url, KMError* error)
{
    return KMDocumentController::sharedDocumentController().openOutlineTemplate(url, error);
}

void KMDocumentControllerServices::presentError(const KMError& error)
{
    KMAbstractDocument::presentError(error);
}

KMModel* KMDocumentControllerServices::currentModelOfFirstWindow(GraphDocument* document) const
{
    MorvaneWindowController* window = firstWindowOf(document);
    // Null does not tell a document without a suitable window from a missing document.
    return window ? window->currentModel() : nullptr;
}

void KMDocumentControllerServices::displayModelInFirstWindow(GraphDocument* document, KMModel* model)
{
    // Without such a window the request is dropped without an error; no window is made for it.
    if (MorvaneWindowController* window = firstWindowOf(document))
        window->displayModel(model);
}
