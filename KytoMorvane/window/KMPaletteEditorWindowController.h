#pragma once
// The window controller of a stencil document. Showing it shows the stencil in the stencil
// browser; its own editing window appears only for a stencil opened for editing, and there the
// commands that add canvases are refused.
#include "window/MorvaneWindowController.h"

#include <functional>

class GraphDocument;

class KMPaletteEditorWindowController : public MorvaneWindowController {
public:
    using MorvaneWindowController::MorvaneWindowController;

    // How the stencil browser shows a stencil document; installed by the browser. Without it
    // every stencil shows in its own window.
    using StencilPresenter = std::function<void(GraphDocument* stencil)>;
    static void setStencilPresenter(StencilPresenter presenter);
    // Told when a stencil's window is about to close (the browser then shows the stencil as
    // stored again).
    using StencilWindowCloseObserver = std::function<void(KMPaletteEditorWindowController* closing)>;
    static void setStencilWindowCloseObserver(StencilWindowCloseObserver observer);

    void showWindow() override;
    // Never loads the window just for its title.
    void synchronizeWindowTitleWithDocumentName() override;
    bool validateMenuItem(MenuItem& item) override;
    void windowWillClose() override;
};
