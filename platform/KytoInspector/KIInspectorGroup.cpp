/*
 * Keeps the panes of a group in the order they were added and makes their window on first request.
 * The group retains the panes and gives the window bare pointers. The workspace settings are
 * shared by all groups, and the functions here only switch them on.
 */
#include "KytoInspector/KIInspectorGroup.h"

#include "KytoInspector/KIInspector.h"
#include "KytoInspector/KIInspectorWindow.h"

namespace {

// Start-up settings, set once on the main thread.
struct WorkspaceSettings {
    bool enabled = false;
    bool separateMenu = false;
};

// A local static is built at first use, so the settings can be reached even during static
// initialisation.
WorkspaceSettings& workspaceSettings()
{
    static WorkspaceSettings instance;
    return instance;
}

} // namespace

KIInspectorGroup::KIInspectorGroup(QString identifier, QString title)
    : m_identifier(std::move(identifier)), m_title(std::move(title))
{
}

KIInspectorGroup::~KIInspectorGroup() = default;

void KIInspectorGroup::addInspector(const Ref<KIInspector>& inspector)
{
    m_inspectors.append(inspector);
    // An existing window is given the whole list again; otherwise window() passes it on when it
    // makes the window.
    if (m_window) {
        QList<KIInspector*> panes;
        for (const Ref<KIInspector>& pane : m_inspectors)
            panes.append(pane.get());
        m_window->setInspectors(panes);
    }
}

KIInspectorWindow* KIInspectorGroup::window()
{
    if (!m_window) {
        m_window = std::make_unique<KIInspectorWindow>(m_title);
        QList<KIInspector*> panes;
        for (const Ref<KIInspector>& pane : m_inspectors)
            panes.append(pane.get());
        m_window->setInspectors(panes);
    }
    return m_window.get();
}

bool KIInspectorGroup::isShown() const
{
    // Asking does not make the window: a group whose window was never requested is simply not
    // shown.
    return m_window && m_window->isShown();
}

void KIInspectorGroup::enableWorkspaces()
{
    workspaceSettings().enabled = true;
}

bool KIInspectorGroup::workspacesEnabled()
{
    return workspaceSettings().enabled;
}

void KIInspectorGroup::useASeparateMenuForWorkspaces()
{
    workspaceSettings().separateMenu = true;
}

bool KIInspectorGroup::usesASeparateMenuForWorkspaces()
{
    return workspaceSettings().separateMenu;
}
