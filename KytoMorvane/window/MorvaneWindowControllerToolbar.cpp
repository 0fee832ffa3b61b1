// The document window's toolbar, made from the application's toolbar description: the tool
// buttons are its "DrawingMode" item; the arrangement and layout items start disabled and are
// enabled by validation.
#include "window/MorvaneWindowController.h"

#include "shell/KytoMorvaneBundle.h"
#include "tools/KMModeController.h"
#include "tools/StickyMatrix.h"

#include "KytoAppKit/KAToolbarItem.h"

#include "AppKit/Window.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolBar>

namespace MorvaneWindowControllerToolbarDetail {

const QString kDrawingModeItem = QStringLiteral("DrawingMode");

bool startsDisabled(const QString& identifier)
{
    static const QStringList disabled{QStringLiteral("BringToFront"), QStringLiteral("SendToBack"), QStringLiteral("Lock"),
                                      QStringLiteral("Unlock"),       QStringLiteral("Group"),      QStringLiteral("Ungroup"),
                                      QStringLiteral("LayoutGraph"),  QStringLiteral("LayoutSelection")};
    return disabled.contains(identifier);
}

} // namespace MorvaneWindowControllerToolbarDetail

namespace ToolbarItems = MorvaneWindowControllerToolbarDetail;

const Bundle* MorvaneWindowController::toolbarBundle() const { return &kytoMorvaneBundle(); }

KAToolbarItem* MorvaneWindowController::toolbarItemForItemIdentifier(const QString& identifier, bool willBeInserted)
{
    KAToolbarItem* item = KMAbstractWindowController::toolbarItemForItemIdentifier(identifier, willBeInserted);
    if (!item)
        return nullptr;
    if (identifier == ToolbarItems::kDrawingModeItem && m_modeController) {
        StickyMatrix* matrix = m_modeController->matrixView();
        // The tool buttons stay the mode controller's: the item shows them in a holder that
        // gives them back when the item goes.
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(matrix);
        matrix->show();
        item->setView(holder);
        item->setMinSize(matrix->size());
        item->setMaxSize(matrix->size());
        matrix->setToolbarItem(item);
        // Where the toolbar has no room for the buttons, their menu stands in for them.
        auto* menuForm = new QMenu(item->label(), holder);
        menuForm->addActions(m_modeController->modeMenu()->actions());
        item->setMenu(menuForm);
    } else if (ToolbarItems::startsDisabled(identifier)) {
        item->setEnabled(false);
    }
    return item;
}

void MorvaneWindowController::toolbarDidRemoveItem(KAToolbarItem* item)
{
    if (!item || item->itemIdentifier() != ToolbarItems::kDrawingModeItem || !m_modeController)
        return;
    StickyMatrix* matrix = m_modeController->matrixView();
    matrix->setToolbarItem(nullptr);
    matrix->hide();
    matrix->setParent(nullptr); // the holder goes with the item; the buttons stay
}

void MorvaneWindowController::resetModeBar()
{
    if (!m_modeController)
        return;
    StickyMatrix* matrix = m_modeController->matrixView();
    if (auto* item = qobject_cast<KAToolbarItem*>(matrix->toolbarItem())) {
        item->setMinSize(matrix->size());
        item->setMaxSize(matrix->size());
    }
}

void MorvaneWindowController::buildToolbar()
{
    QToolBar* bar = toolbar();
    if (!bar)
        return;
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Without its description (resources missing) the toolbar still carries the tools.
    if (toolbarItems().isEmpty() && m_modeController)
        bar->addWidget(m_modeController->matrixView());
}
