#include "KytoAppKit/KAToolbarWindowController.h"

#include "AppKit/Window.h"

#include <QToolBar>

void KAToolbarWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    const QString name = toolbarConfigurationName();
    if (name.isEmpty() || !window())
        return;
    m_toolbar = window()->addToolBar(name);
    m_toolbar->setObjectName(name);
    m_toolbar->setMovable(false);
}
