#pragma once
// The base of the window controllers that show a document (the document window and the
// presentation window): what the model and the application ask of any of them, with neutral
// answers here. The document owns its window controllers; a controller points back at it.
#include "KytoAppKit/KAToolbarWindowController.h"
#include "graphics/LinkWindowController.h"

#include <QList>
#include <QUrl>
#include <QVariantMap>

class KMAbstractDocument;
class KMModel;
class MorvaneView;
class UndoManager;

class KMAbstractWindowController : public KAToolbarWindowController, public LinkWindowController {
    Q_OBJECT
public:
    KMAbstractWindowController();
    ~KMAbstractWindowController() override;

    // The document shown; null once the controller has been detached from it.
    KMAbstractDocument* document() const { return m_document; }
    // Called by the document when it takes the controller (and with null when it lets it go).
    virtual void setDocument(KMAbstractDocument* document);

    // The window's state for the document to save under "WindowInfo"; none here.
    virtual QVariantMap propertyListRepresentation() const { return {}; }
    // The canvas view the window shows; none here.
    virtual MorvaneView* morvaneView() const { return nullptr; }
    // Sent to every window controller of a document just before and just after it undoes.
    virtual void beginUndo() {}
    virtual void endUndo() {}
    // Every concrete controller provides its own; reaching this one is a programming error.
    virtual UndoManager* undoManager() const;
    // The base against which relative link targets of graphics are resolved: the document's
    // file (empty for an untitled document).
    QUrl linkBaseURL() const override;
    // Click actions carried out in this window: jumps are the document window's and the
    // presentation's own; a layers action performs itself; a script error shows as an alert
    // on the window.
    void performJump(DocumentJump* jump) override { Q_UNUSED(jump); }
    void performHideShowLayers(LayersActionLink* layersAction) override;
    void displayError(const QVariantMap& error) override;

    // The canvases selected in the window's canvas list, in row order; none here.
    virtual QList<KMModel*> selectedCanvasesForPrinting() const { return {}; }

    // The document shown follows its window controllers in the responder chain.
    Responder* nextResponder() const override;

    // The close button: the last window of a document with unsaved changes asks first.
    bool windowShouldClose() override;
    // Closing the last window closes the document; any other lets this controller go.
    void windowWillClose() override;

protected:
    // The alert of a script error, titled title, window-modal on this window.
    void showScriptError(const QVariantMap& error, const QString& title);
    // Gives the window its menu bar.
    void windowDidLoad() override;
    QString documentDisplayName() const override;
    bool isDocumentEdited() const override;

private:
    KMAbstractDocument* m_document = nullptr; // not retained: the document owns this controller
};
