/*
 * Builds and runs a window-modal sheet that lists outline styles by category and sets or removes
 * the style of one canvas. Each opening reads the styles again, then fills the category list and
 * the tiles, in that order, because the tiles depend on the chosen row. The canvas is asked of the
 * window controller whenever it is needed and never stored. Choose, Unset and Cancel all leave
 * through endSheet.
 */
#include "stencils/KMDiagramStyleSheetPicker.h"

#include "stencils/KMAbstractReferenceView.h"
#include "stencils/KMDiagramCategoryButtonCell.h"
#include "stencils/KMResourceChooser.h"
#include "stencils/KMResourceSelectionMatrix.h"

#include "window/MorvaneWindowController.h"

#include "shell/KytoMorvaneBundle.h"

#include "document/KMModel.h"
#include "document/KMOutlineStyleReference.h"
#include "layout/LayoutManager.h"

#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAApplicationAdditions.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace KMDiagramStyleSheetPickerDetail {

constexpr QSize kSheetSize{640, 420}; // points

} // namespace KMDiagramStyleSheetPickerDetail

KMDiagramStyleSheetPicker::KMDiagramStyleSheetPicker(MorvaneWindowController* gwc) : m_gwc(gwc) {}

// The document window may have deleted the sheet first. The QPointer is null then, and deleting
// null does nothing.
KMDiagramStyleSheetPicker::~KMDiagramStyleSheetPicker()
{
    delete m_sheet.data();
}

bool KMDiagramStyleSheetPicker::isSheetVisible() const
{
    return m_sheet && m_sheet->isVisible();
}

// With m_gwc cleared, currentCanvas() gives null, so a late Choose or Unset changes nothing, and
// runModalPicker() returns at once.
void KMDiagramStyleSheetPicker::invalidate()
{
    m_gwc = nullptr;
    if (m_sheet)
        m_sheet->hide();
}

KMModel* KMDiagramStyleSheetPicker::currentCanvas() const
{
    return m_gwc ? m_gwc->currentModel() : nullptr;
}

// Builds the sheet on first use and keeps it for later openings. If the window has deleted it,
// m_sheet is null again, and a new build replaces the control pointers too.
void KMDiagramStyleSheetPicker::loadSheet()
{
    if (m_sheet || !m_gwc)
        return;
    m_sheet = new QDialog(m_gwc->window(), Qt::Sheet);
    m_sheet->setWindowModality(Qt::WindowModal); // a sheet: it blocks this window only
    m_sheet->setWindowTitle(KMLocalizedString(QStringLiteral("Choose Diagram Style")));
    m_sheet->resize(KMDiagramStyleSheetPickerDetail::kSheetSize);
    QObject::connect(m_sheet, &QDialog::finished, this, [this](int result) { manageStencilsSheetDidEnd(result); });
    auto* rows = new QVBoxLayout(m_sheet);
    const KMResourceChooser::ListAndTiles made =
        KMResourceChooser::addListAndTiles(rows, m_sheet, this, this, [this] { sourceListAction(m_sourceList); });
    m_sourceList = made.sourceList;
    m_templateView = made.matrix;
    // The sheet draws its categories as pills.
    m_sourceList->setItemDelegate(new KMDiagramCategoryButtonCell(m_sourceList));

    auto* buttons = new QHBoxLayout;
    // Binds a button to one of this class's action methods; buttons appear in the row in the order
    // of these calls.
    const auto button = [this, buttons](const char* title, void (KMDiagramStyleSheetPicker::*action)(QObject*)) {
        return KMResourceChooser::addButton(buttons, m_sheet, this, title, [this, action](QObject* sender) { (this->*action)(sender); });
    };
    button("Help", &KMDiagramStyleSheetPicker::helpButtonAction);
    buttons->addStretch(1);
    m_unsetButton = button("Unset", &KMDiagramStyleSheetPicker::unsetAction);
    button("Cancel", &KMDiagramStyleSheetPicker::cancelAction);
    m_chooseButton = button("Choose", &KMDiagramStyleSheetPicker::okayAction);
    m_chooseButton->setDefault(true);
    rows->addLayout(buttons);
}

void KMDiagramStyleSheetPicker::runModalPicker()
{
    if (!m_gwc)
        return;
    // The sheet's controls have to exist before the lists below are filled.
    loadSheet();
    (void)KMOutlineStyleReference::allReferences(true);
    m_resources = ResourceReference::referencesAndCategories(KMOutlineStyleReference::kind());
    updateSourceList();
    updateReferenceMatrix();
    // Unlike exec(), open() returns at once; the result arrives later through the finished signal.
    m_sheet->open();
    m_templateView->setFocus(Qt::OtherFocusReason);
}

// Keeps the chosen row across a refill if it still exists, otherwise falls back to the first. Row
// 3 stays in a list of 5 but becomes row 0 in a list of 2, as does -1 for no row.
void KMDiagramStyleSheetPicker::updateSourceList()
{
    const int row = m_sourceList->currentRow();
    KMResourceChooser::fillSourceList(m_sourceList, m_resources);
    m_sourceList->setCurrentRow(row > 0 && row < m_sourceList->count() ? row : 0);
}

// Runs on opening and on each change of category, so the selection returns to the canvas's own
// style each time. Unset is enabled only if the canvas has a style to remove.
void KMDiagramStyleSheetPicker::updateReferenceMatrix()
{
    m_templateView->setResources(KMResourceChooser::referencesForRow(m_resources, m_sourceList->currentRow()));
    KMModel* canvas = currentCanvas();
    const Ref<KMOutlineStyleReference> current = canvas ? canvas->outlineStyleReference() : Ref<KMOutlineStyleReference>();
    m_templateView->selectResource(current.get());
    m_unsetButton->setEnabled(current != nullptr);
}

void KMDiagramStyleSheetPicker::sourceListAction(QObject*)
{
    updateReferenceMatrix();
}

void KMDiagramStyleSheetPicker::resourceSelectionChanged(KMResourceSelectionMatrix*)
{
    KMAbstractReferenceView* selected = m_templateView->selectedView();
    m_chooseButton->setEnabled(selected && dynamic_cast<KMOutlineStyleReference*>(selected->reference()));
}

// A null style stays null through the cast, which is how Unset removes the style. A canvas without
// an undo manager is still changed, only without the grouping.
void KMDiagramStyleSheetPicker::applyToCurrentCanvas(ResourceReference* style)
{
    KMModel* canvas = currentCanvas();
    if (!canvas)
        return;
    UndoManager* undo = canvas->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    LayoutManager::setOutlineStyle(dynamic_cast<KMOutlineStyleReference*>(style), {canvas});
    if (undo)
        undo->endUndoGrouping();
}

// Closes the sheet even if no outline style is selected; the canvas is then left as it is.
void KMDiagramStyleSheetPicker::okayAction(QObject*)
{
    KMAbstractReferenceView* selected = m_templateView ? m_templateView->selectedView() : nullptr;
    // Choose without a style would take the canvas's style away: that is Unset's.
    if (selected && dynamic_cast<KMOutlineStyleReference*>(selected->reference()))
        applyToCurrentCanvas(selected->reference());
    endSheet(QDialog::Accepted);
}

void KMDiagramStyleSheetPicker::unsetAction(QObject*)
{
    applyToCurrentCanvas(nullptr);
    endSheet(QDialog::Accepted);
}

void KMDiagramStyleSheetPicker::cancelAction(QObject*)
{
    endSheet(QDialog::Rejected);
}

void KMDiagramStyleSheetPicker::helpButtonAction(QObject*)
{
    showHelpURL(QStringLiteral("anchor:diagramstyles"));
}

// done() hides the dialog and emits finished, which leads to manageStencilsSheetDidEnd(); hiding
// it there a second time has no effect.
void KMDiagramStyleSheetPicker::endSheet(int returnCode)
{
    if (m_sheet)
        m_sheet->done(returnCode);
}

void KMDiagramStyleSheetPicker::manageStencilsSheetDidEnd(int)
{
    if (m_sheet)
        m_sheet->hide();
}
