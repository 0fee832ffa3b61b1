#pragma once
// What the model library asks of the application's document controller and document windows:
// the frontmost document, new and opened documents, the canvas a window shows, and showing
// errors. The application installs its controller when it starts; without one (tests, tools that
// run without windows) there is no current document and opening fails with an error.
#include "KytoFoundation/Ref.h"

#include <QString>
#include <QUrl>

class GraphDocument;
class KMError;
class KMModel;

class DocumentControllerServices {
public:
    virtual ~DocumentControllerServices() = default;

    // The installed controller, or null.
    static DocumentControllerServices* shared();
    // Installs (or, with null, removes) the controller; the caller keeps it alive while installed.
    static void setShared(DocumentControllerServices* services);

    // The frontmost document, or null.
    virtual GraphDocument* currentDocument() const = 0;
    // A new untitled document of the type ("KytoMorvane Format" is filled from the default
    // template), or empty with error.
    virtual Ref<GraphDocument> makeUntitledDocumentOfType(const QString& type, KMError* error) = 0;
    // Opens (or finds open) the document at url; shows a window for it only when display is set.
    virtual Ref<GraphDocument> openDocumentWithContentsOfURL(const QUrl& url, bool display,
                                                             KMError* error) = 0;
    // Opens a diagram-style document.
    virtual Ref<GraphDocument> openOutlineTemplate(const QUrl& url, KMError* error) = 0;
    // Shows the error to the user.
    virtual void presentError(const KMError& error) = 0;
    // The canvas the document's first window shows (null without a window), and showing another
    // canvas there.
    virtual KMModel* currentModelOfFirstWindow(GraphDocument* document) const = 0;
    virtual void displayModelInFirstWindow(GraphDocument* document, KMModel* model) = 0;
};
