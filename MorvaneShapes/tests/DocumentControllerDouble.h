/*
 * Constructing an instance makes it the shared controller, so code that asks
 * DocumentControllerServices for one reaches the test, and destroying it clears that slot. Tests
 * set the public fields to choose the answers, then read the recorded calls afterwards.
 */
#pragma once
// A document controller for tests of the model's calls into the application: it hands out test
// documents, opens files with the model's reader, and records what it was asked.
#include "CanvasTestSupport.h"

#include "document/DocumentControllerServices.h"
#include "document/GraphDocument.h"

#include "Foundation/KMError.h"

class DocumentControllerDouble : public DocumentControllerServices {
public:
    DocumentControllerDouble() { DocumentControllerServices::setShared(this); }
    // Sets null instead of the earlier controller, so two instances must not overlap: the first
    // destroyed leaves none shared.
    ~DocumentControllerDouble() override { DocumentControllerServices::setShared(nullptr); }

    GraphDocument* currentDocument() const override { return current.get(); }
    Ref<GraphDocument> makeUntitledDocumentOfType(const QString& type, KMError*) override
    {
        ++untitledMade;
        Ref<GraphDocument> document = makeRef<CanvasTest::TestDocument>();
        document->setFileType(type);
        return document;
    }
    Ref<GraphDocument> openDocumentWithContentsOfURL(const QUrl& url, bool display, KMError* error) override
    {
        // Recorded before the failure check, so a refused opening still appears in opened.
        opened << url;
        lastDisplay = display;
        if (failOpening)
            return setError(error, KMError(KMErrorDomain, 4, QStringLiteral("cannot open"))), Ref<GraphDocument>();
        return opening ? opening : makeRef<CanvasTest::TestDocument>();
    }
    Ref<GraphDocument> openOutlineTemplate(const QUrl& url, KMError* error) override
    {
        // Takes the path above, so a template also lands in opened, obeys failOpening and leaves
        // lastDisplay false.
        return openDocumentWithContentsOfURL(url, false, error);
    }
    void presentError(const KMError& error) override { presented << error; }
    KMModel* currentModelOfFirstWindow(GraphDocument*) const override { return shown; }
    void displayModelInFirstWindow(GraphDocument*, KMModel* model) override { displayed = model; }

    Ref<GraphDocument> current;
    Ref<GraphDocument> opening; // what opening a file gives, when set
    // Independent of displayed: displaying a model does not change what the first window reports.
    KMModel* shown = nullptr;
    KMModel* displayed = nullptr;
    int untitledMade = 0;
    bool failOpening = false;
    bool lastDisplay = true;
    QList<QUrl> opened;
    QList<KMError> presented;
};
