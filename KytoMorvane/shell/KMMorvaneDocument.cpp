#include "shell/KMMorvaneDocument.h"

#include "shell/KMAbstractWindowController.h"

KMMorvaneDocument::KMMorvaneDocument() = default;

KMMorvaneDocument::~KMMorvaneDocument() = default;

KMAbstractWindowController* KMMorvaneDocument::makeNewWindowController()
{
    std::unique_ptr<KMAbstractWindowController> controller = makeDocumentWindowController();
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
