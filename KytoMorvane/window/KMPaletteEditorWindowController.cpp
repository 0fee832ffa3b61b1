/*
 * Routes a request to show a stencil to one process-wide presenter callback, and opens the editing
 * window as well only when the stencil asks for editing. The presenter and the close observer live
 * in function-local statics shared by every controller, so setting either one replaces it for all
 * stencils. With no presenter or no document, showing falls back to the base class.
 */
#include "window/KMPaletteEditorWindowController.h"

#include "shell/KMAbstractDocument.h"

#include "AppKit/MenuItem.h"

namespace {

KMPaletteEditorWindowController::StencilPresenter& stencilPresenter()
{
    static KMPaletteEditorWindowController::StencilPresenter presenter;
    return presenter;
}

KMPaletteEditorWindowController::StencilWindowCloseObserver& closeObserver()
{
    static KMPaletteEditorWindowController::StencilWindowCloseObserver observer;
    return observer;
}

} // namespace

void KMPaletteEditorWindowController::setStencilWindowCloseObserver(StencilWindowCloseObserver observer)
{
    closeObserver() = std::move(observer);
}

void KMPaletteEditorWindowController::windowWillClose()
{
    // The observer hears of the close before the base class does its own closing work. An unset
    // observer is skipped, since calling an empty std::function throws.
    if (closeObserver())
        closeObserver()(this);
    MorvaneWindowController::windowWillClose();
}

void KMPaletteEditorWindowController::setStencilPresenter(StencilPresenter presenter)
{
    stencilPresenter() = std::move(presenter);
}

void KMPaletteEditorWindowController::showWindow()
{
    KMAbstractDocument* stencil = document();
    // Until a stencil browser is there to show it, a stencil shows in its own (read-only) window:
    // opening one must never show nothing.
    if (!stencilPresenter() || !stencil) {
        MorvaneWindowController::showWindow();
        return;
    }
    stencilPresenter()(stencil);
    if (stencil->shouldEditPalette())
        MorvaneWindowController::showWindow();
}

void KMPaletteEditorWindowController::synchronizeWindowTitleWithDocumentName()
{
    if (isWindowLoaded())
        MorvaneWindowController::synchronizeWindowTitleWithDocumentName();
}

bool KMPaletteEditorWindowController::validateMenuItem(MenuItem& item)
{
    const QString action = item.action();
    if (action == QLatin1String("newWorksheet:") || action == QLatin1String("duplicateWorksheet:"))
        return false;
    return MorvaneWindowController::validateMenuItem(item);
}
