/*
 * Shows and edits the automatic layout settings of a model, with the ranks, lengths and weights of
 * the selected graphics. loadNib builds the view and then wires the controls; update copies the
 * model's state into them while a flag keeps their signals from acting. User actions go the other
 * way: they write to the LayoutInfo or the selected lines, and many then start a new layout if
 * automatic layout is on. Access to the settings goes through editableModel, so on a read-only
 * document the actions change nothing.
 */
#include "inspectors/LayoutInspector.h"

#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/InspectorBatch.h"

#include "shell/KMAbstractDocument.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMMagneticGraphic.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString layoutLocalized(const char* text) { return QCoreApplication::translate("LayoutInspector", text); }

// The position in this list is the engine's tag in the matrix, and one less than the name of its
// page in the tab view. Reordering it means changing buildView as well.
const char* const kEngines[] = {"dot", "neato", "circo", "fdp", "twopi"};
// Positions match the tags of the distance model matrix.
const char* const kDistanceModels[] = {"shortpath", "circuit", "subset"};
constexpr int kAutoLayoutOn = 2;
constexpr int kHierarchicalLayout = 1;
constexpr int kAnyRank = -3, kFirstRank = -2, kLastRank = -1;
constexpr int kLineLengthRange = 432;   // points on the length sliders
constexpr int kRankSeparationRange = 288; // points, the radial engine's slider
constexpr int kLineWeightRange = 100;
constexpr double kDefaultLineWeight = 1;
constexpr int kSeparationFieldWidth = 90; // points

int sliderValue(double value)
{
    // Values that are not finite are shown as 0, since rounding them to an integer has no defined
    // result.
    return std::isfinite(value) ? int(std::lround(value)) : 0;
}

QSlider* makeSlider(QWidget* parent, int maximum, int minimum = 0)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    return slider;
}

} // namespace

LayoutInspector::LayoutInspector() = default;

LayoutInspector::~LayoutInspector()
{
    // The observer's callback holds this pane's address and must not outlive it.
    NotificationCenter::defaultCenter().removeObserver(&m_layoutStatusObserver);
}

void LayoutInspector::registerInspectorClass()
{
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("LayoutInspector"), [] { return Ref<KIInspector>(makeRef<LayoutInspector>()); });
}

bool LayoutInspector::mayInspectObject(const KIInspectedObject& object) const
{
    return object.as<Graphic>() || object.as<KMModel>() || object.as<KMLayer>();
}

// A model without a document counts as editable; only a document marked read-only withholds it.
// Callers take null to mean that nothing may be changed.
KMModel* LayoutInspector::editableModel() const
{
    KMModel* model = graphModel();
    if (!model || (model->document() && model->document()->readOnly()))
        return nullptr;
    return model;
}

std::optional<bool> LayoutInspector::shouldBeDimmed() const
{
    return editableModel() == nullptr;
}

int LayoutInspector::tagForEngine(const QString& engine)
{
    for (int tag = 0; tag < int(std::size(kEngines)); ++tag)
        if (engine == QLatin1String(kEngines[tag]))
            return tag;
    // An engine name not in the list gives -1, which update turns into no selected cell and the
    // page for no known engine.
    return -1;
}

LayoutInfo* LayoutInspector::layoutInfo() const
{
    KMModel* model = editableModel();
    return model ? model->layoutInfo() : nullptr;
}

KMLayer* LayoutInspector::activeLayer() const
{
    // A layer that is itself being inspected takes precedence over the model's active one.
    if (KMLayer* layer = firstOtherInspected<KMLayer>())
        return layer;
    KMModel* model = graphModel();
    return model ? model->activeLayer() : nullptr;
}

void LayoutInspector::setEnableControls(bool enable)
{
    // Observers hear of changes only, so whoever registers one must set its own starting state, as
    // buildView does.
    if (enable == m_enableControls)
        return;
    m_enableControls = enable;
    for (const auto& observer : std::as_const(m_enableControlsObservers))
        observer(enable);
}

QList<Graphic*> LayoutInspector::selectedLines() const
{
    QList<Graphic*> lines;
    // Locked lines are left out here, so neither the displayed values nor the length and weight
    // actions take them into account.
    for (Graphic* graphic : selectedGraphics())
        if (!graphic->isLocked() && graphic->isConsideredALine())
            lines.append(graphic);
    return lines;
}

// ---- The view -------------------------------------------------------------------------------

void LayoutInspector::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("GraphvizLayout"));
    m_autoLayoutButton = new QCheckBox(layoutLocalized("Automatic layout"), view);
    m_layoutButton = new QPushButton(layoutLocalized("Layout Now"), view);
    m_progressIndicator = new QProgressBar(view);
    m_progressIndicator->setRange(0, 0); // busy: it moves without a measure of progress
    m_progressIndicator->setMaximumWidth(80);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->hide();
    m_graphvizEngineMatrix = new KMTagMatrix(1, 5,
                                             {{layoutLocalized("Hierarchical"), 0}, {layoutLocalized("Force-directed"), 1}, {layoutLocalized("Circular"), 2},
                                              {layoutLocalized("Spring"), 3}, {layoutLocalized("Radial"), 4}},
                                             view);
    m_graphvizTabView = new QTabWidget(view);
    m_graphvizTabView->tabBar()->hide(); // the engine matrix chooses the page
    const auto page = [this](const QString& identifier) {
        auto* made = new QWidget;
        // The object name, not the position, identifies a page: selectTab and
        // selectedTabIdentifier both go by it.
        made->setObjectName(identifier);
        m_graphvizTabView->addTab(made, identifier);
        return made;
    };

    // 1: dot
    QWidget* dot = page(QStringLiteral("1"));
    // These tags are stored in the model as the orientation without translation, so their numbers
    // must not change.
    m_graphvizOrientationMatrix = new KMTagMatrix(
        2, 2,
        {{layoutLocalized("Left to right"), 0}, {layoutLocalized("Top to bottom"), 1}, {layoutLocalized("Right to left"), 2}, {layoutLocalized("Bottom to top"), 3}},
        dot);
    m_dotRankSep = new UnitTextField(dot);
    m_dotNodeSep = new UnitTextField(dot);
    for (UnitTextField* field : {m_dotRankSep.data(), m_dotNodeSep.data()})
        field->setMaximumWidth(kSeparationFieldWidth);
    auto* dotLayout = new QGridLayout(dot);
    dotLayout->addWidget(m_graphvizOrientationMatrix, 0, 0, 1, 2);
    dotLayout->addWidget(new QLabel(layoutLocalized("Rank separation:"), dot), 1, 0);
    dotLayout->addWidget(m_dotRankSep, 1, 1);
    dotLayout->addWidget(new QLabel(layoutLocalized("Object separation:"), dot), 2, 0);
    dotLayout->addWidget(m_dotNodeSep, 2, 1);

    // 2: neato, 3: circo, 5: twopi: one setting of their own above overlap and separation.
    const auto overlapPage = [&page](const char* identifier, QWidget* own, const char* ownTitle, QPointer<QSlider>& ownSlider, int ownRange,
                                     QPointer<QCheckBox>& overlap, QPointer<QSlider>& separation) {
        QWidget* made = page(QString::fromLatin1(identifier));
        auto* grid = new QGridLayout(made);
        // The extra widget was made without a parent and is adopted by the page here. Pages
        // without one leave the first grid row empty.
        if (own) {
            own->setParent(made);
            grid->addWidget(own, 0, 0, 1, 2);
        }
        // The slider and check box pointers are passed by reference, so this shared builder fills
        // in the pane's own members.
        ownSlider = makeSlider(made, ownRange);
        overlap = new QCheckBox(layoutLocalized("Allow overlap"), made);
        separation = makeSlider(made, kSeparationSteps);
        grid->addWidget(new QLabel(layoutLocalized(ownTitle), made), 1, 0);
        grid->addWidget(ownSlider, 1, 1);
        grid->addWidget(overlap, 2, 0, 1, 2);
        grid->addWidget(new QLabel(layoutLocalized("Separation:"), made), 3, 0);
        grid->addWidget(separation, 3, 1);
    };
    m_neatoModelMatrix = new KMTagMatrix(1, 3, {{layoutLocalized("Shortest path"), 0}, {layoutLocalized("Circuit"), 1}, {layoutLocalized("Subset"), 2}});
    overlapPage("2", m_neatoModelMatrix, "Line length:", m_neatoLineLength, kLineLengthRange, m_neatoOverlapCheckbox, m_neatoSeparationSlider);
    overlapPage("3", nullptr, "Minimum distance:", m_circoMinDistSlider, kMinimumDistanceRange, m_circoOverlapCheckbox, m_circoSeparationSlider);
    // 4: fdp has no parameters of its own here
    QWidget* fdp = page(QStringLiteral("4"));
    (new QVBoxLayout(fdp))->addWidget(new QLabel(layoutLocalized("Lines pull connected objects together."), fdp));
    overlapPage("5", nullptr, "Rank separation:", m_twopiRankSep, kRankSeparationRange, m_twopiOverlapCheckbox, m_twopiSeparationSlider);

    // 6: no known engine
    QWidget* none = page(QStringLiteral("6"));
    (new QVBoxLayout(none))->addWidget(new QLabel(layoutLocalized("Choose a layout engine."), none));

    m_rankMatrixLabel = new QLabel(layoutLocalized("Rank of the selected objects:"), view);
    // Tags 0 to 3 are the cell numbers used by update and rankMatrixAction; they are not the rank
    // values held by the model.
    m_rankMatrix = new KMTagMatrix(2, 2, {{layoutLocalized("Any"), 0}, {layoutLocalized("First"), 1}, {layoutLocalized("Last"), 2}, {layoutLocalized("Same"), 3}}, view);
    m_neatoDefaultLineLengthCheckbox = new QCheckBox(view);
    m_neatoDefaultLineLengthLabel = new QLabel(layoutLocalized("Own length"), view);
    m_neatoIndividualLineLength = makeSlider(view, kLineLengthRange);
    // Starts at 1, which is also the weight shown for a line that has none of its own.
    m_neatoLineWeightSlider = makeSlider(view, kLineWeightRange, 1);

    auto* layout = new QVBoxLayout(view);
    auto* top = new QHBoxLayout;
    top->addWidget(m_autoLayoutButton);
    top->addStretch();
    top->addWidget(m_progressIndicator);
    top->addWidget(m_layoutButton);
    layout->addLayout(top);
    layout->addWidget(m_graphvizEngineMatrix);
    layout->addWidget(m_graphvizTabView);
    layout->addWidget(m_rankMatrixLabel);
    layout->addWidget(m_rankMatrix);
    auto* lines = new QGridLayout;
    lines->addWidget(m_neatoDefaultLineLengthCheckbox, 0, 0);
    lines->addWidget(m_neatoDefaultLineLengthLabel, 0, 1);
    lines->addWidget(new QLabel(layoutLocalized("Length:"), view), 1, 0);
    lines->addWidget(m_neatoIndividualLineLength, 1, 1);
    lines->addWidget(new QLabel(layoutLocalized("Weight:"), view), 2, 0);
    lines->addWidget(m_neatoLineWeightSlider, 2, 1);
    layout->addLayout(lines);
    layout->addStretch();
    setInspectionView(view);

    // The engine parameters follow enableControls.
    const QList<QWidget*> parameters = {m_graphvizOrientationMatrix, m_dotRankSep, m_dotNodeSep, m_neatoModelMatrix, m_neatoLineLength,
                                        m_neatoOverlapCheckbox, m_neatoSeparationSlider, m_circoMinDistSlider, m_circoOverlapCheckbox,
                                        m_circoSeparationSlider, m_twopiRankSep, m_twopiOverlapCheckbox, m_twopiSeparationSlider, m_layoutButton};
    // Set directly because observers are not called for the state that already holds.
    for (QWidget* control : parameters)
        control->setEnabled(m_enableControls);
    // Weak pointers are captured, so a control destroyed with its view is skipped if the observer
    // is called afterwards.
    observeEnableControls([parameters = QList<QPointer<QWidget>>(parameters.begin(), parameters.end())](bool enable) {
        for (const QPointer<QWidget>& control : parameters)
            if (control)
                control->setEnabled(enable);
    });
}

// Lets a drag count as one change: while the handle is held down value changes are ignored, and
// the release runs the action once. Changes from the keyboard or the wheel, made without holding
// the handle, act at once.
void LayoutInspector::connectSlider(QSlider* slider, std::function<void()> action)
{
    QObject* context = inspectionView();
    QObject::connect(slider, &QSlider::valueChanged, context, unlessUpdating(m_updating, [slider, action] {
                         if (!slider->isSliderDown())
                             action();
                     }));
    QObject::connect(slider, &QSlider::sliderReleased, context, unlessUpdating(m_updating, action));
}

bool LayoutInspector::loadNib(const QString&)
{
    // Must come first: the view it installs is the context of the connections below, which end
    // when that view is destroyed.
    buildView();
    QObject* context = inspectionView();
    QObject::connect(m_autoLayoutButton, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this] { autoLayoutButtonAction(); }));
    QObject::connect(m_layoutButton, &QPushButton::clicked, context, unlessUpdating(m_updating, [this] { layoutGraph(); }));
    QObject::connect(m_rankMatrix, &KIMatrix::action, context, unlessUpdating(m_updating, [this] { rankMatrixAction(); }));
    QObject::connect(m_graphvizEngineMatrix, &KIMatrix::action, context,
                     unlessUpdating(m_updating, [this] { graphvizEngineMatrixAction(m_graphvizEngineMatrix->selectedTag()); }));
    QObject::connect(m_graphvizOrientationMatrix, &KIMatrix::action, context, unlessUpdating(m_updating, [this] { graphvizOrientationMatrixAction(); }));
    QObject::connect(m_neatoModelMatrix, &KIMatrix::action, context, unlessUpdating(m_updating, [this] { neatoModelMatrixAction(); }));
    QObject::connect(m_dotRankSep, &UnitTextField::action, context, unlessUpdating(m_updating, [this] { dotRankSepAction(); }));
    QObject::connect(m_dotNodeSep, &UnitTextField::action, context, unlessUpdating(m_updating, [this] { dotNodeSepAction(); }));
    // One handler serves three boxes; the captured box tells it which engine's key to write.
    for (QCheckBox* box : {m_neatoOverlapCheckbox.data(), m_circoOverlapCheckbox.data(), m_twopiOverlapCheckbox.data()})
        QObject::connect(box, &QCheckBox::clicked, context, unlessUpdating(m_updating, [this, box] { overlapCheckboxAction(box); }));
    QObject::connect(m_neatoDefaultLineLengthCheckbox, &QCheckBox::clicked, context,
                     unlessUpdating(m_updating, [this] { neatoDefaultLineLengthCheckboxAction(); }));
    connectSlider(m_neatoLineLength, [this] { neatoLineLengthAction(); });
    connectSlider(m_twopiRankSep, [this] { twopiRankSepAction(); });
    connectSlider(m_circoMinDistSlider, [this] { circoMinDistSliderAction(); });
    for (QSlider* slider : {m_neatoSeparationSlider.data(), m_circoSeparationSlider.data(), m_twopiSeparationSlider.data()})
        connectSlider(slider, [this, slider] { separationSliderAction(slider); });
    connectSlider(m_neatoIndividualLineLength, [this] { neatoIndividualLineLengthAction(); });
    connectSlider(m_neatoLineWeightSlider, [this] { neatoLineWeightSliderAction(); });
    return true;
}

void LayoutInspector::awakeFromNib()
{
    InspectorPanel::awakeFromNib();
    // No sender is named, so the status of any model arrives here. The inspected model changes
    // over time, and layoutStatusNotification compares the sender at the moment of arrival.
    NotificationCenter::defaultCenter().addObserver(&m_layoutStatusObserver, KMModelLayoutStatusChangeNotification, nullptr,
                                                    [this](const Notification& n) { layoutStatusNotification(n); });
    m_circoMinDistSlider->setRange(0, kMinimumDistanceRange);
}

// ---- Refresh --------------------------------------------------------------------------------

QString LayoutInspector::selectedTabIdentifier() const
{
    // Gives an empty string before the view has been built.
    const QWidget* page = m_graphvizTabView ? m_graphvizTabView->currentWidget() : nullptr;
    return page ? page->objectName() : QString();
}

namespace {

void selectTab(QTabWidget* tabs, int identifier)
{
    const QString name = QString::asprintf("%d", identifier);
    // Searches by name, so pages may be added in another order. A number without a page leaves the
    // current one showing.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->objectName() == name)
            tabs->setCurrentIndex(i);
}

} // namespace

void LayoutInspector::update()
{
    // The view may not exist yet; there is nothing to refresh then.
    if (!m_autoLayoutButton)
        return;
    // Setting a slider emits valueChanged just as a user's change does. Without this flag, filling
    // the controls would write their rounded values back into the model and could start layouts.
    // The previous value returns when the function ends.
    QScopedValueRollback<bool> updating(m_updating, true);
    updateProgressButton();
    KMModel* model = editableModel();
    LayoutInfo* info = model ? model->layoutInfo() : nullptr;
    const QList<Graphic*> graphics = selectedGraphics();

    // Ranks of the shapes.
    int eligible = 0;
    int rank = kAnyRank;
    bool rankMixed = false;
    for (Graphic* graphic : graphics) {
        // Must stay the same test as in rankMatrixAction, or the matrix would show the rank of
        // graphics that a click does not change.
        if (graphic->isLocked() || !dynamic_cast<KMMagneticGraphic*>(graphic) || isCanvasBackgroundGraphic(graphic))
            continue;
        const int r = info ? info->rankForGraphic(graphic) : kAnyRank;
        // The first eligible graphic sets the rank to show, and any later one that differs makes
        // the selection mixed.
        if (eligible == 0)
            rank = r;
        else if (r != rank)
            rankMixed = true;
        ++eligible;
    }
    const bool ranks = eligible > 0 && info;
    m_rankMatrix->setEnabled(ranks);
    changeColorAsIfEnabledStateWas(m_rankMatrixLabel, ranks);
    // Mixed ranks select no cell. Otherwise -3, -2 and -1 map to tags 0, 1 and 2, and every other
    // rank, such as 4, means a shared rank and maps to tag 3.
    if (!ranks || rankMixed)
        m_rankMatrix->deselectAllCells();
    else
        m_rankMatrix->selectCellWithTag(rank == kAnyRank ? 0 : rank == kFirstRank ? 1 : rank == kLastRank ? 2 : 3);
    // Sharing a rank takes at least two shapes, so that choice is off for a single one.
    m_rankMatrix->setCellEnabled(3, eligible > 1);

    if (info) {
        m_autoLayoutButton->setChecked(info->autoLayout() != 0);
        const int tag = tagForEngine(info->layoutEngine());
        m_graphvizEngineMatrix->selectCellWithTag(tag);
        // Page names count from 1 and tags from 0: "neato" has tag 1 and shows page "2".
        selectTab(m_graphvizTabView, tag < 0 ? kNoEngineTab : tag + 1);
        const QString distanceModel = info->neatoModel();
        // Stays -1 for a name not in the list, and then no cell is selected.
        int modelTag = -1;
        for (int i = 0; i < int(std::size(kDistanceModels)); ++i)
            if (distanceModel == QLatin1String(kDistanceModels[i]))
                modelTag = i;
        m_neatoModelMatrix->selectCellWithTag(modelTag);
        m_graphvizOrientationMatrix->selectCellWithTag(info->hierarchicalOrientation());
        const auto number = [info](const char* key) { return info->valueForKey(QString::fromLatin1(key)).toDouble(); };
        // Stored in inches and shown in points. A length beyond the slider's range appears at its
        // end, but the stored value is kept because the updating flag is set.
        m_neatoLineLength->setValue(sliderValue(kPointsPerInch * number("neatoLineLength")));
        // Unlike the line length, this value and twopiRankSep are stored as the slider's own
        // number, so no conversion applies in either direction.
        m_circoMinDistSlider->setValue(sliderValue(number("circoMinDist")));
        for (UnitTextField* field : {m_dotRankSep.data(), m_dotNodeSep.data()})
            field->setScale(model->displayScale());
        m_dotRankSep->setFloatValue(float(kPointsPerInch * number("dotRankSep")));
        m_dotNodeSep->setFloatValue(float(kPointsPerInch * number("dotNodeSep")));
        m_twopiRankSep->setValue(sliderValue(number("twopiRankSep")));
        const struct {
            QCheckBox* overlap;
            QSlider* separation;
            const char* overlapKey;
            const char* separationKey;
        } engines[] = {{m_neatoOverlapCheckbox, m_neatoSeparationSlider, "neatoOverlap", "neatoSeparation"},
                       {m_circoOverlapCheckbox, m_circoSeparationSlider, "circoOverlap", "circoSeparation"},
                       {m_twopiOverlapCheckbox, m_twopiSeparationSlider, "twopiOverlap", "twopiSeparation"}};
        for (const auto& e : engines) {
            const bool overlap = info->valueForKey(QString::fromLatin1(e.overlapKey)).toBool();
            e.overlap->setChecked(overlap);
            // While overlap is allowed the slider rests at 0, whatever separation is stored. This
            // mirrors separationSliderAction, where 0 turns overlap on.
            e.separation->setValue(overlap ? 0 : sliderValue(kSeparationSteps * number(e.separationKey)));
        }
    } else {
        m_graphvizEngineMatrix->deselectAllCells();
        // Without an editable model the page for no known engine is shown, so no engine's settings
        // appear.
        selectTab(m_graphvizTabView, kNoEngineTab);
    }
    setEnableControls(model != nullptr);
    m_autoLayoutButton->setEnabled(model != nullptr);
    m_graphvizEngineMatrix->setEnabled(model != nullptr);

    // Lines.
    int lineCount = 0;
    bool firstHasLength = false, lengthMixed = false;
    // The model's general length is the fallback, shown when the first selected line has no length
    // of its own.
    double length = info ? info->lineLengthConstant() : 0;
    double weight = kDefaultLineWeight;
    for (Graphic* line : selectedLines()) {
        const bool hasLength = line->lineLength().isValid();
        if (lineCount == 0) {
            firstHasLength = hasLength;
            if (hasLength)
                length = line->lineLength().toDouble();
            // The first line's weight stands for the whole selection.
            weight = line->lineWeight().isValid() ? line->lineWeight().toDouble() : kDefaultLineWeight;
        } else if (!firstHasLength && hasLength) {
            lengthMixed = true;
        }
        ++lineCount;
    }
    const bool lines = lineCount > 0;
    m_neatoDefaultLineLengthCheckbox->setEnabled(lines);
    // The states are 1 for own length, 0 for none and -1 for mixed.
    morvaneSetState(m_neatoDefaultLineLengthCheckbox, !lines ? 0 : lengthMixed ? -1 : firstHasLength ? 1 : 0);
    changeColorAsIfEnabledStateWas(m_neatoDefaultLineLengthLabel, lines);
    // The length can be dragged only where a line already has its own; ticking the check box gives
    // it one first.
    m_neatoIndividualLineLength->setEnabled(lines && (lengthMixed || firstHasLength));
    m_neatoIndividualLineLength->setValue(sliderValue(kPointsPerInch * length));
    m_neatoLineWeightSlider->setEnabled(lines);
    m_neatoLineWeightSlider->setValue(sliderValue(weight));
}

void LayoutInspector::updateProgressButton()
{
    // May be called through a notification, so the indicator is checked and not assumed to exist.
    if (!m_progressIndicator)
        return;
    KMModel* model = editableModel();
    const bool running = model && LayoutManager::isStillLayingOutModel(model);
    // Acts only when the state is out of step: hidden while running, or shown while idle. isHidden
    // reports the widget's own setting, whereas isVisible would also be false whenever a parent is
    // not on screen.
    if (m_progressIndicator->isHidden() == running)
        m_progressIndicator->setVisible(running);
}

void LayoutInspector::layoutStatusNotification(const Notification& notification)
{
    // The check for a model keeps a notification without a sender from matching when nothing is
    // inspected.
    if (graphModel() && notification.sender == graphModel())
        updateProgressButton();
}

// ---- Layouts --------------------------------------------------------------------------------

void LayoutInspector::layoutModel()
{
    KMModel* model = editableModel();
    if (!model)
        return;
    // The reference keeps the engine alive for the length of the call.
    const Ref<LayoutManager> engine = LayoutManager::layoutManagerForModel(model);
    KMError error;
    if (!engine->layoutGraphics(LayoutManager::rawGraphics(model->graphics()), true, &error))
        KMAbstractDocument::presentError(error);
}

void LayoutInspector::relayoutWhenAutomatic()
{
    // Callers store their setting before coming here, so that the layout started now can use it.
    if (LayoutInfo* info = layoutInfo(); info && info->autoLayout() == kAutoLayoutOn)
        layoutModel();
}

void LayoutInspector::layoutGraph()
{
    KMModel* model = editableModel();
    if (!model)
        return;
    const int target = model->layoutInfo()->layoutTarget();
    // A target outside 0 to 3 is not acted on. Of the accepted ones, 2 lays out the selection
    // alone and the others take the whole model together with the view state.
    if (target < 0 || target > 3)
        return;
    const Ref<LayoutManager> engine = LayoutManager::layoutManagerForModel(model);
    KMError error;
    bool started = false;
    if (target == 2) {
        // The selection is laid out where it is, within its own bounds.
        started = engine->layoutGraphics(selectedGraphics(), false, &error);
    } else {
        // Bundles the selection and the active layer as they are now. It is a local passed by
        // address, valid until this branch ends.
        const LayoutViewState state{selectedGraphics(), activeLayer()};
        started = engine->layoutInView(&state, LayoutManager::rawGraphics(model->graphics()), &error);
    }
    // On failure the error is presented and the undo step is not named.
    if (!started) {
        KMAbstractDocument::presentError(error);
        return;
    }
    // An engine that answers later names its own step when the answer arrives.
    if (!engine->recordsUndoWithResults())
        if (UndoManager* undo = model->undoManager())
            undo->setActionName(MorvaneUndoActionName(QStringLiteral("Layout")));
}

// ---- Settings -------------------------------------------------------------------------------

void LayoutInspector::autoLayoutButtonAction()
{
    KMModel* model = editableModel();
    if (!model)
        return;
    LayoutInfo* info = model->layoutInfo();
    if (m_autoLayoutButton->isChecked()) {
        // The setting is stored before the first layout runs. Switching it off does the reverse:
        // it clears the setting and then cancels a layout still under way.
        info->setAutoLayout(kAutoLayoutOn);
        layoutModel();
    } else {
        info->setAutoLayout(0);
        if (LayoutManager* running = LayoutManager::isStillLayingOutModel(model))
            running->cancelLayout();
    }
    updateKeyWindowAndFirstResponder(m_autoLayoutButton);
    // Refreshes the pane, including the progress indicator, which a started or cancelled layout
    // may have changed.
    update();
}

void LayoutInspector::rankMatrixAction()
{
    LayoutInfo* info = layoutInfo();
    if (!info)
        return;
    // The same filter as in update: unlocked magnetic graphics other than the canvas background.
    QList<Graphic*> shapes;
    for (Graphic* graphic : selectedGraphics())
        if (!graphic->isLocked() && dynamic_cast<KMMagneticGraphic*>(graphic) && !isCanvasBackgroundGraphic(graphic))
            shapes.append(graphic);
    switch (m_rankMatrix->selectedTag()) {
    case 0:
        info->makeGraphicsAnyRank(shapes);
        break;
    case 1:
        info->makeGraphicsMinRank(shapes);
        break;
    case 2:
        info->makeGraphicsMaxRank(shapes);
        break;
    // Tag 3, the shared rank, arrives here.
    default:
        info->makeGraphicsSameRank(shapes);
        break;
    }
    relayoutWhenAutomatic();
    updateKeyWindowAndFirstResponder(m_rankMatrix);
}

void LayoutInspector::graphvizEngineMatrixAction(int tag)
{
    LayoutInfo* info = layoutInfo();
    if (!info)
        return;
    // Only the five known engines are ever stored.
    if (tag >= 0 && tag < int(std::size(kEngines)))
        info->setLayoutEngine(QString::fromLatin1(kEngines[tag]));
    // The clicked cell is cleared and update selects the one that matches the stored engine, so
    // the matrix shows the model's state even if the tag was not accepted. The page changes too,
    // before any layout starts.
    m_graphvizEngineMatrix->deselectAllCells();
    update();
    relayoutWhenAutomatic();
}

void LayoutInspector::graphvizOrientationMatrixAction()
{
    LayoutInfo* info = layoutInfo();
    const int tag = m_graphvizOrientationMatrix->selectedTag();
    // With no cell selected the tag is -1, which must not be stored as an orientation.
    if (!info || tag < 0)
        return;
    // An orientation belongs to the hierarchical layout, so choosing one also selects that layout
    // type.
    info->setLayoutType(kHierarchicalLayout);
    info->setHierarchicalOrientation(tag);
    relayoutWhenAutomatic();
    updateKeyWindowAndFirstResponder(m_graphvizOrientationMatrix);
}

void LayoutInspector::neatoModelMatrixAction()
{
    LayoutInfo* info = layoutInfo();
    const int tag = m_neatoModelMatrix->selectedTag();
    if (info && tag >= 0 && tag < int(std::size(kDistanceModels)))
        info->setNeatoModel(QString::fromLatin1(kDistanceModels[tag]));
}

// Common path for the settings addressed by key. Without an editable model it does nothing, which
// spares its callers the check.
void LayoutInspector::setEngineValue(const QVariant& value, const char* key)
{
    if (LayoutInfo* info = layoutInfo())
        info->setValue(value, QString::fromLatin1(key));
}

void LayoutInspector::neatoLineLengthAction()
{
    // Points go back to inches, the reverse of the conversion in update.
    setEngineValue(m_neatoLineLength->value() / kPointsPerInch, "neatoLineLength");
    relayoutWhenAutomatic();
}

void LayoutInspector::dotRankSepAction()
{
    // A separation of nothing or less has no meaning to the engine: such text is not taken.
    if (const float points = m_dotRankSep->floatValue(); points > 0)
        setEngineValue(points / kPointsPerInch, "dotRankSep");
    // Puts the stored value back into the field, so text that was not taken does not remain on
    // display.
    update();
    relayoutWhenAutomatic();
}

void LayoutInspector::dotNodeSepAction()
{
    if (const float points = m_dotNodeSep->floatValue(); points > 0)
        setEngineValue(points / kPointsPerInch, "dotNodeSep");
    // As for the rank separation, a refused entry is replaced by the stored one.
    update();
    relayoutWhenAutomatic();
}

void LayoutInspector::twopiRankSepAction()
{
    // Written unscaled, as update reads it.
    setEngineValue(double(m_twopiRankSep->value()), "twopiRankSep");
    update();
    relayoutWhenAutomatic();
}

void LayoutInspector::circoMinDistSliderAction()
{
    setEngineValue(double(m_circoMinDistSlider->value()), "circoMinDist");
    relayoutWhenAutomatic();
}

namespace {

// Lets one handler serve three engines by finding the key from the control. Anything that belongs
// to neither neato nor circo is taken for twopi, so a control of a further engine needs its own
// test here.
const char* overlapKeyOf(const LayoutInspector& pane, const QObject* control)
{
    if (control == pane.neatoOverlapCheckbox() || control == pane.neatoSeparationSlider())
        return "neatoOverlap";
    if (control == pane.circoOverlapCheckbox() || control == pane.circoSeparationSlider())
        return "circoOverlap";
    return "twopiOverlap";
}

} // namespace

void LayoutInspector::overlapCheckboxAction(QCheckBox* sender)
{
    setEngineValue(sender->isChecked(), overlapKeyOf(*this, sender));
    // Moves the engine's separation slider as well: to 0 when overlap is now allowed, back to the
    // stored separation when it is not.
    update();
    relayoutWhenAutomatic();
}

void LayoutInspector::separationSliderAction(QSlider* sender)
{
    const QString overlapKey = QString::fromLatin1(overlapKeyOf(*this, sender));
    // Relies on the two keys differing in that one word: "circoOverlap" becomes "circoSeparation".
    const QString separationKey = QString(overlapKey).replace(QLatin1String("Overlap"), QLatin1String("Separation"));
    // The slider's step becomes a fraction of the full range, so the last step is stored as 1. The
    // temporary byte array behind the key lasts until the call returns.
    setEngineValue(double(sender->value()) / kSeparationSteps, separationKey.toLatin1().constData());
    // No separation means the engine may let objects overlap.
    setEngineValue(sender->value() == 0, overlapKey.toLatin1().constData());
    relayoutWhenAutomatic();
}

void LayoutInspector::neatoDefaultLineLengthCheckboxAction()
{
    LayoutInfo* info = layoutInfo();
    if (!info)
        return;
    // Ticking gives the lines a copy of the model's current length; a partly checked box counts as
    // ticked. Unticking passes an invalid variant, which update reads as having no length of their
    // own.
    const QVariant length = m_neatoDefaultLineLengthCheckbox->checkState() != Qt::Unchecked ? info->valueForKey(QStringLiteral("neatoLineLength")) : QVariant();
    for (Graphic* line : selectedLines())
        line->setLineLength(length);
    update();
    relayoutWhenAutomatic();
}

void LayoutInspector::neatoIndividualLineLengthAction()
{
    // The lines are written directly and not through the layout settings, so this check is what
    // keeps a read-only document unchanged.
    if (!layoutInfo())
        return;
    // Held in inches like the model's own length, so that both can be shown by the same conversion
    // in update.
    const QVariant length = m_neatoIndividualLineLength->value() / kPointsPerInch;
    for (Graphic* line : selectedLines())
        line->setLineLength(length);
    relayoutWhenAutomatic();
}

void LayoutInspector::neatoLineWeightSliderAction()
{
    if (!layoutInfo())
        return;
    // The weight lives only for the session's layouts: it is neither saved nor undone.
    const QVariant weight = double(m_neatoLineWeightSlider->value());
    // Every unlocked selected line receives the same weight, replacing any differences between
    // them.
    for (Graphic* line : selectedLines())
        line->setLineWeight(weight);
    relayoutWhenAutomatic();
}
