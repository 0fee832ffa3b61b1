/*
 * Wraps the inspector window's ordering-out method at load time, so that one process-wide flag is
 * up for as long as the original implementation runs.
 */
#include "inspectors/KIInspectorExtensions.h"

#include "KytoBase/KBDidLoad.h"
#include "KytoInspector/KIInspectorWindow.h"

#include <utility>

namespace {

bool g_closing = false; // the one process-wide closing flag

const bool kInstalled = KBRegisterDidLoad("KIInspectorWindowExtensions", [] { KIInspectorWindowExtensions::install(); });

} // namespace

void KIInspectorWindowExtensions::install()
{
    static KBReplaceableMethod<void(KIInspectorWindow*)>::Implementation panelsOwn;
    if (panelsOwn)
        return;
    panelsOwn = KBReplaceMethodImplementationWithSelector(KIInspectorWindow::orderOutMethod(), [](KIInspectorWindow* window) {
        // The previous value is put back rather than false, so a panel ordered out from within
        // another's ordering out leaves the flag up until the outer call returns.
        const bool outer = std::exchange(g_closing, true);
        panelsOwn(window);
        g_closing = outer;
    });
}

bool KIInspectorWindowExtensions::isClosing() { return g_closing; }

bool KIInspectorControllerExtensions::isSettingExpansion(const KIInspectorWindow& window) { return window.isSettingExpansion(); }
