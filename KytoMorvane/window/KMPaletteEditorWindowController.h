#pragma once
// The window of a stencil document opened for editing: a document window like any other, kept as
// its own class so that the stencil browser can tell its editing windows apart.
#include "window/MorvaneWindowController.h"

class KMPaletteEditorWindowController : public MorvaneWindowController {
public:
    using MorvaneWindowController::MorvaneWindowController;
};
