/*
 * Keeps one process-wide controller pointer in an atomic; replacing it deletes nothing.
 */
#include "document/DocumentControllerServices.h"

#include <atomic>

namespace {
std::atomic<DocumentControllerServices*> gShared{nullptr};
}

DocumentControllerServices* DocumentControllerServices::shared()
{
    return gShared.load(std::memory_order_acquire);
}

void DocumentControllerServices::setShared(DocumentControllerServices* services)
{
    // Pairs with the acquire load in shared(), so readers see the controller's earlier
    // initialization.
    gShared.store(services, std::memory_order_release);
}
