// The window's second sidebar: a tab view with the outline (tab 0) and the graphics list (tab 1),
// between the canvas sidebar and the canvas.
#include "window/MorvaneWindowController.h"

#include "shell/KytoMorvaneBundle.h"
#include "window/KMListController.h"
#include "window/KMListHeader.h"
#include "window/KMListView.h"
#include "window/KMOutlineSidebarController.h"
#include "window/KMOutlineView.h"

#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// Builds the sidebar as one column around a tab widget, whose pages are a scroll area with the
// outline view and the view of the list controller. Both pages get the same tab bar as their
// toggle. The sidebar and the tab widget are kept in members at the end, and later tab changes
// reach listOutlineTabChanged(), which refreshes the page that came to the front.
void MorvaneWindowController::buildOutlineSidebar(QWidget* parent)
{
    auto* sidebar = new QWidget(parent);
    sidebar->setObjectName(QStringLiteral("OutlineSidebar"));
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* tabs = new QTabWidget(sidebar);
    tabs->setObjectName(QStringLiteral("ListOutlineTabView"));
    tabs->setDocumentMode(true);
    // A click on a tab leaves the keyboard focus where it was.
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    // The outline editor scrolls in its tab; its header holds the tab toggle, which it must keep room for.
    auto* outline = new QScrollArea(tabs);
    outline->setObjectName(QStringLiteral("OutlineTab"));
    outline->setFrameShape(QFrame::NoFrame);
    auto* outlineView = new KMOutlineView;
    outlineView->setObjectName(QStringLiteral("OutlineView"));
    outlineView->setScrollArea(outline);
    outlineView->setListToggle(tabs->tabBar());
    KMOutlineSidebarController::attachToWindowController(this, outlineView);
    m_outlineView = outlineView;
    // The order of the addTab() calls sets the tab indices, which kOutlineTab and kListTab must
    // match.
    tabs->addTab(outline, KMLocalizedString(QStringLiteral("Outline")));
    m_listController = std::make_unique<KMListController>(this, tabs);
    tabs->addTab(m_listController->sidebarView(), KMLocalizedString(QStringLiteral("List")));
    m_listController->listView()->setListToggle(tabs->tabBar());
    tabs->setCurrentIndex(kOutlineTab);
    // Connected last: adding the first page already changes the current index, and the handler is
    // not to run while the tabs are being built.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int tab) { listOutlineTabChanged(tab); });
    column->addWidget(tabs, 1);
    m_outlineSidebarContentView = sidebar;
    m_listOutlineTabView = tabs;
}

void MorvaneWindowController::listOutlineTabChanged(int tab)
{
    // Rows are reloaded before the selection is updated, so that it lands on the rows just loaded.
    if (tab == kListTab && m_listController) {
        m_listController->reloadData();
        m_listController->updateSelection();
    }
    if (KMOutlineSidebarController* outlineController = KMOutlineSidebarController::controllerOfWindow(this);
        tab == kOutlineTab && outlineController)
        outlineController->update();
}
