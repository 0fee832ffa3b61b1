/*
 * Shows and edits the grid settings of the inspected canvases and the way selected graphics sit on
 * the grid. loadNib builds and connects the controls, awakeFromNib sets limits on the fields, and
 * update fills the controls from the first canvas, marking values that differ on the others. The
 * actions write back to canvases whose documents are not read-only, or to the selected graphics.
 * The m_updating flag separates the two directions, so that filling the controls does not write to
 * the model. The spacing field shows the distance between major lines, while the model stores the
 * minor spacing and a step count, so values are converted both ways.
 */
#include "inspectors/GridInspector.h"

#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/InspectorBatch.h"
#include "inspectors/KMStepper.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/KMTextField.h"
#include "inspectors/UnitTextField.h"
#include "shell/KytoMorvaneBundle.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "AppKit/ColorWell.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

// Stands in a text field for a value that differs between canvases. The field actions compare the
// text with it and return, so confirming an untouched marker changes no canvas.
const QString kGridMixedMarker = QStringLiteral("--");

// A partly checked box counts as on, because the test is against Unchecked alone.
bool gridBoxIsOn(const QCheckBox* box) { return box->checkState() != Qt::Unchecked; }

// A canvas without a document counts as editable.
bool isReadOnlyCanvas(const KMModel* model)
{
    return model->document() && model->document()->readOnly();
}

// The canvases a grid action may change: those of documents that are not read-only.
QList<KMModel*> editableOf(const QList<KMModel*>& canvases)
{
    QList<KMModel*> editable;
    for (KMModel* model : canvases)
        if (!isReadOnlyCanvas(model))
            editable.append(model);
    return editable;
}

} // namespace

GridInspector::GridInspector() = default;

GridInspector::~GridInspector() = default;

void GridInspector::registerInspectorClass()
{
    // The registry receives a factory, so a panel is made when the lambda runs, not at
    // registration.
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("GridInspector"), [] { return Ref<KIInspector>(makeRef<GridInspector>()); });
}

QString GridInspector::label() const { return KMLocalizedString(QStringLiteral("Grid")); }

// Canvases are accepted before the base class is asked, and a canvas background is refused even if
// the base class would take it. inspectObjects applies the same exclusion to the list it passes
// on.
bool GridInspector::mayInspectObject(const KIInspectedObject& object) const
{
    if (object.as<KMModel>())
        return true;
    // The canvas's background is no graphic to place on the grid.
    if (isCanvasBackgroundGraphic(dynamic_cast<const Graphic*>(object.object.get())))
        return false;
    return InspectorPanel::mayInspectObject(object);
}

void GridInspector::inspectObjects(const KIInspectedObjects& objects)
{
    InspectorPanel::inspectObjects(withoutCanvasBackgroundGraphics(objects));
}

QList<KMModel*> GridInspector::inspectedCanvases() const
{
    return otherInspectedOfClass<KMModel>();
}

std::optional<bool> GridInspector::shouldBeDimmed() const
{
    // Selected graphics keep the panel lit whatever the state of the canvases, because the
    // snapping and alignment controls work on graphics. Without graphics the first canvas decides,
    // as it does for the controls in update.
    if (!selectedGraphics().isEmpty())
        return false;
    const QList<KMModel*> canvases = inspectedCanvases();
    return canvases.isEmpty() || isReadOnlyCanvas(canvases.first());
}

// ---- The view -------------------------------------------------------------------------------

void GridInspector::buildView()
{
    // The controls are created as children of this widget, so Qt deletes them together with it.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("Grid"));
    const auto localized = [](const char* text) { return KMLocalizedString(QString::fromUtf8(text)); };
    m_showsGridCheckbox = new QCheckBox(localized("Show grid"), view);
    m_snapsToGridCheckbox = new QCheckBox(localized("Snap to grid"), view);
    m_gridInFrontCheckbox = new QCheckBox(localized("Grid in front"), view);
    m_drawMajorGridCheckbox = new QCheckBox(localized("Major lines"), view);
    m_printGridCheckbox = new QCheckBox(localized("Print grid"), view);
    m_gridSpacingText = new QLabel(localized("Major spacing:"), view);
    m_gridSpacingField = new UnitTextField(view);
    m_gridSpacingField->setMaximumWidth(90);
    m_stepsText = new QLabel(localized("Steps:"), view);
    m_gridIntervalField = new KMTextField(view);
    m_gridIntervalField->setMaximumWidth(48);
    m_gridIntervalSlider = new KMStepper(view);
    // The stepper gets its limits here and the text field gets the same ones in awakeFromNib. Both
    // must agree with the range check in gridIntervalAction, which ignores a value outside it.
    m_gridIntervalSlider->setMinValue(kMinimumSteps);
    m_gridIntervalSlider->setMaxValue(kMaximumSteps);
    m_gridColorWell = new ColorWell(view);
    m_gridColorWell->setToolTip(localized("Grid colour"));
    m_majorGridColorWell = new ColorWell(view);
    m_majorGridColorWell->setToolTip(localized("Major line colour"));
    // The tags link the rows to the code: update selects a row by tag and gridEdgesMatrixAction
    // reads the tag back, so a title must stay paired with its tag if the rows are rearranged.
    m_gridEdgesMatrix = new KMTagMatrix(2, 1, {{localized("Snap centres"), CentreRow}, {localized("Snap edges"), EdgesRow}}, view);
    m_alignToGridButton = new QPushButton(localized("Align to Grid"), view);
    m_sizeToGridButton = new QPushButton(localized("Size to Grid"), view);

    auto* layout = new QVBoxLayout(view);
    auto* boxes = new QGridLayout;
    boxes->addWidget(m_showsGridCheckbox, 0, 0);
    boxes->addWidget(m_gridColorWell, 0, 1);
    boxes->addWidget(m_drawMajorGridCheckbox, 1, 0);
    boxes->addWidget(m_majorGridColorWell, 1, 1);
    boxes->addWidget(m_snapsToGridCheckbox, 2, 0);
    boxes->addWidget(m_gridInFrontCheckbox, 3, 0);
    boxes->addWidget(m_printGridCheckbox, 4, 0);
    layout->addLayout(boxes);
    auto* spacing = new QHBoxLayout;
    spacing->addWidget(m_gridSpacingText);
    spacing->addWidget(m_gridSpacingField);
    spacing->addWidget(m_stepsText);
    spacing->addWidget(m_gridIntervalField);
    spacing->addWidget(m_gridIntervalSlider);
    spacing->addStretch();
    layout->addLayout(spacing);
    layout->addWidget(m_gridEdgesMatrix);
    auto* commands = new QHBoxLayout;
    commands->addWidget(m_alignToGridButton);
    commands->addWidget(m_sizeToGridButton);
    layout->addLayout(commands);
    layout->addStretch();
    setInspectionView(view);
}

// The name is ignored because the view is built in code. buildView has to run first, since the
// connections below need both the controls and the view.
bool GridInspector::loadNib(const QString&)
{
    buildView();
    // With the view as context, Qt drops these connections when the view is destroyed, so no
    // control calls back into the panel after that.
    QObject* context = inspectionView();
    const auto on = [this, context](QCheckBox* box, void (GridInspector::*action)()) {
        QObject::connect(box, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this, action] { (this->*action)(); }));
    };
    on(m_showsGridCheckbox, &GridInspector::showsGridCheckboxAction);
    on(m_snapsToGridCheckbox, &GridInspector::snapsToGridCheckboxAction);
    on(m_gridInFrontCheckbox, &GridInspector::gridInFrontAction);
    on(m_drawMajorGridCheckbox, &GridInspector::drawMajorGridCheckboxAction);
    on(m_printGridCheckbox, &GridInspector::printsGridCheckboxAction);
    QObject::connect(m_gridColorWell, &ColorWell::colorChosen, context, unlessUpdating(m_updating, [this] { gridColorWellAction(); }));
    QObject::connect(m_majorGridColorWell, &ColorWell::colorChosen, context, unlessUpdating(m_updating, [this] { majorGridColorWellAction(); }));
    QObject::connect(m_gridSpacingField, &KMAbstractTextField::action, context, unlessUpdating(m_updating, [this] { gridSpacingFieldAction(); }));
    // The field and the stepper share one action and pass themselves as sender, which tells it
    // which of the two to read and which to bring in line.
    QObject::connect(m_gridIntervalField, &KMAbstractTextField::action, context,
                     unlessUpdating(m_updating, [this] { gridIntervalAction(m_gridIntervalField); }));
    QObject::connect(m_gridIntervalSlider, &KMStepper::action, context,
                     unlessUpdating(m_updating, [this] { gridIntervalAction(m_gridIntervalSlider); }));
    QObject::connect(m_gridEdgesMatrix, &KIMatrix::action, context, unlessUpdating(m_updating, [this] { gridEdgesMatrixAction(); }));
    QObject::connect(m_alignToGridButton, &QPushButton::clicked, context, unlessUpdating(m_updating, [this] { alignToGridButtonAction(); }));
    QObject::connect(m_sizeToGridButton, &QPushButton::clicked, context, unlessUpdating(m_updating, [this] { sizeToGridButtonAction(); }));
    return true;
}

void GridInspector::awakeFromNib()
{
    InspectorPanel::awakeFromNib();
    // Zero and negative spacings are turned away at the field; gridSpacingFieldAction still tests
    // the number itself before using it.
    m_gridSpacingField->allowNegativeNumbers(false);
    m_gridSpacingField->allowZero(false);
    m_gridIntervalField->setMinimumValue(kMinimumSteps);
    m_gridIntervalField->setMaximumValue(kMaximumSteps);
    // The matrix's cells are not stops of the Tab key.
    m_gridEdgesMatrix->setFocusPolicy(Qt::ClickFocus);
}

// ---- Refresh --------------------------------------------------------------------------------

void GridInspector::update()
{
    // A refresh may come before the view exists. buildView makes the controls together, so testing
    // one of them is enough.
    if (!m_showsGridCheckbox)
        return;
    // Puts back the former value on leaving, so a nested refresh does not clear the flag while an
    // outer one is still filling controls.
    QScopedValueRollback<bool> updating(m_updating, true);
    const QList<KMModel*> canvases = inspectedCanvases();
    bool editable = false;
    bool shows = false;
    // With no canvas inspected the controls keep their last values and are disabled further down.
    if (!canvases.isEmpty()) {
        const KMModel* first = canvases.first();
        const GridInfo* grid = first->gridInfo();
        m_gridSpacingField->setScale(first->displayScale());
        setColorForWell(grid->gridColor(), m_gridColorWell);
        setColorForWell(grid->majorGridColor(), m_majorGridColorWell);
        editable = !isReadOnlyCanvas(first);
        const int steps = grid->majorGridSpacing();
        // The distance between major lines, which is what the field shows: a minor spacing of 10
        // with 4 steps gives 40.
        const float major = grid->gridSpacing() * float(steps);
        shows = grid->showsGrid();
        bool stepsMixed = false, spacingMixed = false, showsMixed = false, snapsMixed = false, inFrontMixed = false,
             drawMajorMixed = false, printsMixed = false;
        // The other canvases are compared with the first, and one difference is enough to mark a
        // value as mixed. Steps and spacing are judged apart: 10 × 4 and 20 × 2 both make 40, so
        // the steps are mixed while the spacing is not. The products are compared exactly, without
        // a tolerance.
        for (qsizetype i = 1; i < canvases.size(); ++i) {
            const GridInfo* other = canvases[i]->gridInfo();
            stepsMixed |= other->majorGridSpacing() != steps;
            spacingMixed |= other->gridSpacing() * float(other->majorGridSpacing()) != major;
            showsMixed |= other->showsGrid() != shows;
            snapsMixed |= other->snapsToGrid() != grid->snapsToGrid();
            inFrontMixed |= other->gridInFront() != grid->gridInFront();
            drawMajorMixed |= other->drawMajorGrid() != grid->drawMajorGrid();
            printsMixed |= other->printsGrid() != grid->printsGrid();
        }
        // Mixed is tested first, so major-line or printing settings that differ still give -1
        // while the first canvas's grid is hidden.
        const auto state = [](bool mixed, bool on) { return mixed ? -1 : on ? 1 : 0; };
        morvaneSetState(m_showsGridCheckbox, state(showsMixed, shows));
        morvaneSetState(m_snapsToGridCheckbox, state(snapsMixed, grid->snapsToGrid()));
        morvaneSetState(m_gridInFrontCheckbox, state(inFrontMixed, grid->gridInFront()));
        // Major lines and printing mean nothing while the grid is hidden: they show off then.
        morvaneSetState(m_drawMajorGridCheckbox, state(drawMajorMixed, grid->drawMajorGrid() && shows));
        morvaneSetState(m_printGridCheckbox, state(printsMixed, grid->printsGrid() && shows));
        // The stepper takes the first canvas's steps even when they differ; the field beside it
        // carries the mixed marker.
        m_gridIntervalSlider->setDoubleValue(steps);
        if (stepsMixed)
            m_gridIntervalField->setStringValue(kGridMixedMarker);
        else
            m_gridIntervalField->setDoubleValue(steps);
        if (spacingMixed)
            m_gridSpacingField->setStringValue(kGridMixedMarker);
        else
            m_gridSpacingField->setFloatValue(major);
    }
    // The first canvas decides for these controls as a group, while the actions filter the
    // canvases one by one through editableOf. A read-only canvas further down the list therefore
    // does not disable them.
    for (QWidget* control : {static_cast<QWidget*>(m_showsGridCheckbox.data()), static_cast<QWidget*>(m_snapsToGridCheckbox.data()),
                             static_cast<QWidget*>(m_gridInFrontCheckbox.data()), static_cast<QWidget*>(m_gridIntervalSlider.data()),
                             static_cast<QWidget*>(m_gridColorWell.data()), static_cast<QWidget*>(m_majorGridColorWell.data()),
                             static_cast<QWidget*>(m_gridSpacingField.data()), static_cast<QWidget*>(m_gridIntervalField.data())})
        control->setEnabled(editable);
    // Major lines and printing also need the first canvas's grid to be visible, in line with the
    // off state they were given above.
    m_drawMajorGridCheckbox->setEnabled(editable && shows);
    m_printGridCheckbox->setEnabled(editable && shows);
    changeColorAsIfEnabledStateWas(m_gridSpacingText, editable);
    changeColorAsIfEnabledStateWas(m_stepsText, editable);

    // Snapping by centre or edges: the unlocked graphics decide when there are any.
    bool unlockedCentre = false, unlockedEdges = false, lockedCentre = false, lockedEdges = false;
    for (const Graphic* graphic : selectedGraphics()) {
        const bool edges = graphic->gridEdges();
        // The reference picks one of the four flags by lock and by kind, so a single pass records
        // which combinations occur.
        bool& kind = graphic->isLocked() ? (edges ? lockedEdges : lockedCentre) : (edges ? unlockedEdges : unlockedCentre);
        kind = true;
    }
    const bool anyUnlocked = unlockedCentre || unlockedEdges;
    m_gridEdgesMatrix->setEnabled(anyUnlocked);
    m_alignToGridButton->setEnabled(anyUnlocked);
    // Locked graphics count here when nothing unlocked is selected; the matrix is then disabled
    // but still shows their kind. With an unlocked graphic that snaps by centre and a locked one
    // that snaps by edges, centre is true and edges is false, so CentreRow is selected.
    const bool centre = anyUnlocked ? unlockedCentre : lockedCentre;
    const bool edges = anyUnlocked ? unlockedEdges : lockedEdges;
    // Both kinds, or none, select no row.
    m_gridEdgesMatrix->selectCellWithTag(centre == edges ? -1 : edges ? EdgesRow : CentreRow);
}

// ---- Write-back -----------------------------------------------------------------------------

void GridInspector::changeGrids(QWidget* sender, const std::function<void(GridInfo*)>& change)
{
    updateKeyWindowAndFirstResponder(sender);
    // The change runs once for each editable canvas, so the function passed in must not rely on
    // there being exactly one. With no editable canvas it does not run at all.
    for (KMModel* model : editableOf(inspectedCanvases()))
        change(model->gridInfo());
}

void GridInspector::showsGridCheckboxAction()
{
    // The box is read once, before a grid changes, so the canvases get the same value even if a
    // change refreshes the panel midway. The other box and colour actions keep the same order.
    const bool on = gridBoxIsOn(m_showsGridCheckbox);
    changeGrids(m_showsGridCheckbox, [on](GridInfo* grid) { grid->setShowsGrid(on); });
}

void GridInspector::snapsToGridCheckboxAction()
{
    const bool on = gridBoxIsOn(m_snapsToGridCheckbox);
    changeGrids(m_snapsToGridCheckbox, [on](GridInfo* grid) { grid->setSnapsToGrid(on); });
}

void GridInspector::gridInFrontAction()
{
    const bool on = gridBoxIsOn(m_gridInFrontCheckbox);
    changeGrids(m_gridInFrontCheckbox, [on](GridInfo* grid) { grid->setGridInFront(on); });
}

void GridInspector::drawMajorGridCheckboxAction()
{
    const bool on = gridBoxIsOn(m_drawMajorGridCheckbox);
    changeGrids(m_drawMajorGridCheckbox, [on](GridInfo* grid) { grid->setDrawMajorGrid(on); });
}

void GridInspector::printsGridCheckboxAction()
{
    const bool on = gridBoxIsOn(m_printGridCheckbox);
    changeGrids(m_printGridCheckbox, [on](GridInfo* grid) { grid->setPrintsGrid(on); });
}

void GridInspector::gridColorWellAction()
{
    const Color color = m_gridColorWell->color();
    changeGrids(m_gridColorWell, [&color](GridInfo* grid) { grid->setGridColor(color); });
}

void GridInspector::majorGridColorWellAction()
{
    const Color color = m_majorGridColorWell->color();
    changeGrids(m_majorGridColorWell, [&color](GridInfo* grid) { grid->setMajorGridColor(color); });
}

void GridInspector::gridSpacingFieldAction()
{
    if (m_gridSpacingField->text() == kGridMixedMarker)
        return;
    const float major = m_gridSpacingField->floatValue();
    // Written as a negation so that NaN is turned away along with zero and negative numbers.
    if (!(major > 0))
        return;
    for (KMModel* model : editableOf(inspectedCanvases())) {
        GridInfo* grid = model->gridInfo();
        // Canvases keep their own step counts: a major spacing of 40 becomes a minor spacing of 10
        // with 4 steps and 20 with 2. The lower bound of 1 prevents a division by zero.
        grid->setGridSpacing(major / float(std::max(grid->majorGridSpacing(), 1)));
    }
}

// Sets a new step count on the editable canvases, read from whichever control sent the action.
void GridInspector::gridIntervalAction(QWidget* sender)
{
    int steps = 0;
    if (sender == m_gridIntervalSlider) {
        steps = m_gridIntervalSlider->intValue();
    } else {
        if (m_gridIntervalField->text() == kGridMixedMarker)
            return;
        // The cast drops the fraction, so 4.7 becomes 4 before the range check.
        steps = int(m_gridIntervalField->doubleValue());
    }
    if (steps < kMinimumSteps || steps > kMaximumSteps)
        return;
    for (KMModel* model : editableOf(inspectedCanvases())) {
        GridInfo* grid = model->gridInfo();
        // The major lines stay where they are; the minor spacing follows the step count.
        const float major = grid->gridSpacing() * float(grid->majorGridSpacing());
        // Fewer than two steps leave no minor lines between the major ones, so drawing major lines
        // is turned off. Going back to a higher count does not turn it on again.
        if (steps < 2)
            grid->setDrawMajorGrid(false);
        grid->setMajorGridSpacing(steps);
        // Uses the major distance computed before the setters ran; afterwards the stored step
        // count is already the new one. With 10 × 4 = 40 and 5 new steps, the minor spacing
        // becomes 8 and the product is still 40.
        grid->setGridSpacing(major / float(steps));
    }
    if (steps >= 2) {
        // The control that was not used is brought in line with the one that was. The flag holds
        // back its action, which would otherwise run the same change a second time.
        QScopedValueRollback<bool> updating(m_updating, true);
        if (sender == m_gridIntervalSlider)
            m_gridIntervalField->setDoubleValue(steps);
        else
            m_gridIntervalSlider->setDoubleValue(steps);
    }
}

void GridInspector::gridEdgesMatrixAction()
{
    updateKeyWindowAndFirstResponder(m_gridEdgesMatrix);
    const int row = m_gridEdgesMatrix->selectedTag();
    // A negative tag means no row is selected, the state update gives the matrix when both kinds
    // occur; there is then nothing to apply.
    if (row < 0)
        return;
    const bool edges = row == EdgesRow;
    const QList<Graphic*> graphics = selectedGraphics();
    if (graphics.isEmpty())
        return;
    // The selected graphics may lie on different canvases, so the canvas of each is passed along
    // and one call covers them.
    QList<KMModel*> canvases;
    for (Graphic* graphic : graphics)
        canvases.append(graphic->model());
    changeInBatches(canvases, QStringLiteral("Grid Alignment"), false, [&graphics, edges] {
        int set = 0;
        for (Graphic* graphic : graphics) {
            // Locked graphics keep their setting and are left out of the count: 3 selected with 1
            // locked returns 2.
            if (graphic->isLocked())
                continue;
            graphic->setGridEdges(edges);
            ++set;
        }
        return set;
    });
}

// The two flags choose whether graphics are moved, resized or both. Works on a single canvas, that
// of the first selected graphic that has one. Gives false when no selected graphic has a canvas or
// when adjustGraphicsToGrid returns false.
bool GridInspector::adjustToGrid(bool position, bool size, const char* undoKey)
{
    const QList<Graphic*> graphics = selectedGraphics();
    KMModel* canvas = nullptr;
    // The assignment inside the condition is intended: the loop ends at the first graphic with a
    // canvas, and canvas stays null when none has one.
    for (Graphic* graphic : graphics)
        if ((canvas = graphic->model()))
            break;
    if (!canvas)
        return false;
    // The grid of one canvas places only that canvas's graphics.
    QList<Graphic*> onCanvas;
    for (Graphic* graphic : graphics)
        if (graphic->model() == canvas)
            onCanvas.append(graphic);
    if (!canvas->adjustGraphicsToGrid(onCanvas, position, size))
        return false;
    // Comes after the adjustment succeeded, so a failed attempt does not put this name on an
    // earlier undo step. A canvas without an undo manager is still adjusted, just without a name.
    if (UndoManager* undo = canvas->undoManager())
        undo->setActionName(MorvaneUndoActionName(QString::fromLatin1(undoKey)));
    return true;
}

void GridInspector::alignToGridButtonAction()
{
    updateKeyWindowAndFirstResponder(m_alignToGridButton);
    // Moves without resizing; the size button passes the two flags the other way round.
    adjustToGrid(true, false, "Align Objects to Grid");
}

void GridInspector::sizeToGridButtonAction()
{
    adjustToGrid(false, true, "Size Objects to Grid");
}
