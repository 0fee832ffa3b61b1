#pragma once
// The application's answers to what the model library asks about documents and windows (import
// targets, stencils and templates opened on demand, errors shown to the user), and the start-up
// step that reads the plug-in bundles and hands their registrations to the document types and
// the import filters.
#include "document/DocumentControllerServices.h"

class KMDocumentControllerServices : public DocumentControllerServices {
public:
    // Installs the one instance and reads the plug-ins of the application's plug-in folders,
    // once per process.
    static void installAtLaunch();

    GraphDocument* currentDocument() const override;
    Ref<GraphDocument> makeUntitledDocumentOfType(const QString& type, KMError* error) override;
    Ref<GraphDocument> openDocumentWithContentsOfURL(const QUrl& url, bool display, KMError* error) override;
    Ref<GraphDocument> openOutlineTemplate(const QUrl& url, KMError* error) override;
    void presentError(const KMError& error) override;
    KMModel* currentModelOfFirstWindow(GraphDocument* document) const override;
    void displayModelInFirstWindow(GraphDocument* document, KMModel* model) override;
};
