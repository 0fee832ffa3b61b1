#pragma once
// The application's document: every drawing, stencil, template, diagram style and imported
// document the application opens or creates is one. It shows the canvas of a change when the
// change is undone, makes its document windows and says whether it reopens at the next launch.
#include "shell/KMAbstractDocument.h"

class KMMorvaneDocument : public KMAbstractDocument {
public:
    KMMorvaneDocument();
    ~KMMorvaneDocument() override;

    static Ref<KMMorvaneDocument> create() { return Ref<KMMorvaneDocument>::create(); }

    // The document window; null when it cannot be made.
    KMAbstractWindowController* makeNewWindowController() override;
    // Yes once one of its windows has been loaded.
    bool shouldReopenAtNextLaunch() const override;
};
