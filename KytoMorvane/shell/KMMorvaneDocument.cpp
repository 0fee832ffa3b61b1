/*
 * Connects a document to its windows: it creates and registers window controllers, derives the
 * reopen answer from them, and records which canvas an undo step should bring back into view. The
 * undo part works only with an undo manager and a first window of the drawing kind that shows a
 * canvas; otherwise no step is registered.
 */
#include "shell/KMMorvaneDocument.h"

#include "shell/KMAbstractWindowController.h"
#include "window/MorvaneWindowController.h"

#include "Foundation/UndoManager.h"
#include "document/KMModel.h"

#include <QPointer>

KMMorvaneDocument::KMMorvaneDocument() = default;

KMMorvaneDocument::~KMMorvaneDocument() = default;

KMAbstractWindowController* KMMorvaneDocument::makeNewWindowController()
{
    std::unique_ptr<KMAbstractWindowController> controller = makeDocumentWindowController();
    // Taken before the move below, which leaves the unique pointer empty; the caller gets a
    // borrowed pointer.
    KMAbstractWindowController* made = controller.get();
    addWindowController(std::move(controller));
    return made;
}

bool KMMorvaneDocument::shouldReopenAtNextLaunch() const
{
    const QList<KMAbstractWindowController*>& controllers = windowControllers();
    return std::any_of(controllers.crbegin(), controllers.crend(),
                       [](KMAbstractWindowController* controller) { return controller->isWindowLoaded(); });
}

void KMMorvaneDocument::prepareUndoToDisplayTheActiveDocument()
{
    UndoManager* undo = undoManager();
    if (!undo || windowControllers().isEmpty())
        return;
    auto* controller = qobject_cast<MorvaneWindowController*>(windowControllers().first());
    if (!controller || !controller->currentModel())
        return;
    // The window may close before the step is undone: then there is nothing to show.
    undo->registerUndoWithTarget(this, [window = QPointer<MorvaneWindowController>(controller),
                                        canvas = Ref<KMModel>(controller->currentModel())] {
        // The step holds its own reference to the canvas, so the canvas stays alive as long as the
        // step does, but it does not keep the window alive.
        if (window)
            window->displayModel(canvas.get());
    });
}
