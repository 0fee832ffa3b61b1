#include "inspectors/SelectionInspector.h"

#include "inspectors/GraphicCell.h"
#include "inspectors/GraphicMatrix.h"

#include "canvas/MorvaneView.h"
#include "shell/KMDocumentController.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "text/TextArea.h"

#include "AppKit/TextStorage.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyListOpenStepWriter.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreference.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString selectionLocalized(const char* text) { return QCoreApplication::translate("SelectionInspector", text); }

constexpr qint64 kAllFilterBits = 0xFFFFFF;

struct FilterItem {
    const char* title;
    int tag;
};
// The filter menu: every bit, none, then one item per attribute.
constexpr FilterItem kFilterItems[] = {
    {"All Attributes", -1}, {"Kind Only", 0},         {"Fill", 0x1},        {"Stroke", 0x2},
    {"Shadow", 0x4},        {"Text", 0x8},            {"Image", 0x10},      {"Shape", 0x20},
    {"Line Type", 0x40},    {"Line Ends", 0x80},      {"Text Position", 0x100},
};

bool layerHides(const Graphic* graphic)
{
    const KMLayer* layer = graphic->layer();
    return layer && (!layer->isVisible() || layer->isLocked());
}

// Calls back whenever the watched widget is resized.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QWidget* watched, std::function<void()> resized) : QObject(watched), m_resized(std::move(resized))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_resized();
        return false;
    }

private:
    std::function<void()> m_resized;
};

bool textHolds(Graphic* graphic, const QString& text)
{
    QList<TextArea*> texts;
    graphic->addText(texts);
    for (TextArea* area : texts) {
        if (!area)
            continue;
        const TextStorage* shown = area->hasDisplayContents() ? area->displayContents() : area->contents();
        if (shown && shown->string().contains(text, Qt::CaseInsensitive))
            return true;
    }
    if (graphic->notes().string().contains(text, Qt::CaseInsensitive))
        return true;
    const QVariantMap userData = graphic->userData();
    return !userData.isEmpty() && PropertyList::openStepText(userData).contains(text, Qt::CaseInsensitive);
}

} // namespace

const QString SelectionInspector::SelectionFilterKey = QStringLiteral("SelectionFilter");

SelectionInspector::SelectionInspector() = default;

SelectionInspector::~SelectionInspector()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_emptySelectionTitle && !m_emptySelectionTitle->parent())
        delete m_emptySelectionTitle;
}

void SelectionInspector::registerInspectorClass()
{
    UserDefaults::standardUserDefaults().registerDefaults({{SelectionFilterKey, kDefaultSelectionFilter}});
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("SelectionInspector"),
                                                [] { return Ref<KIInspector>(makeRef<SelectionInspector>()); });
}

bool SelectionInspector::initWithDictionary(const QVariantMap& dictionary, const QString& bundleIdentifier)
{
    if (!InspectorPanel::initWithDictionary(dictionary, bundleIdentifier))
        return false;
    if (!UserDefaults::standardUserDefaults().registeredDefaults().contains(SelectionFilterKey))
        UserDefaults::standardUserDefaults().registerDefaults({{SelectionFilterKey, kDefaultSelectionFilter}});
    m_filterStylesPreference = KFPreferenceWrapper::sharedPreferenceWrapper().preferenceForKey(SelectionFilterKey);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, GraphicsDidChangeNotification, nullptr, [this](const Notification& n) { graphicsDidChange(n); });
    center.addObserver(this, LayerDidChangeInModelNotification, nullptr, [this](const Notification& n) { _layerInModelChanged(n); });
    center.addObserver(this, KMGraphicSelectionDidChangeNotification, nullptr, [this](const Notification& n) { selectionDidChange(n); });
    center.addObserver(this, ModelRemovedGraphicNotification, nullptr, [this](const Notification& n) { graphicDidDelete(n); });
    return true;
}

QString SelectionInspector::label() const { return selectionLocalized("Selection"); }

KFPredicate SelectionInspector::inspectsClass() const { return KFPredicate::isKindOfClassPredicate<MorvaneView>(); }

qint64 SelectionInspector::filterStyles() const
{
    return m_filterStylesPreference ? m_filterStylesPreference->integerValue() : kDefaultSelectionFilter;
}

// ---- The view -------------------------------------------------------------------------------

void SelectionInspector::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("Selection"));
    m_selectionPulldown = new QToolButton(view);
    m_selectionPulldown->setText(selectionLocalized("Compare"));
    m_selectionPulldown->setToolTip(selectionLocalized("What counts when graphics are compared"));
    m_selectionPulldown->setPopupMode(QToolButton::InstantPopup);
    m_filterMenu = new QMenu(m_selectionPulldown);
    for (const FilterItem& item : kFilterItems) {
        QAction* action = m_filterMenu->addAction(selectionLocalized(item.title));
        action->setData(item.tag);
        action->setCheckable(item.tag > 0);
        QObject::connect(action, &QAction::triggered, view, [this, tag = item.tag] { filterButtonAction(tag); });
        if (item.tag == 0)
            m_filterMenu->addSeparator();
    }
    QObject::connect(m_filterMenu, &QMenu::aboutToShow, view, [this] {
        for (QAction* action : m_filterMenu->actions())
            if (action->isCheckable())
                action->setChecked(filterItemIsChecked(action->data().toInt()));
    });
    m_selectionPulldown->setMenu(m_filterMenu);
    m_searchField = new QLineEdit(view);
    m_searchField->setPlaceholderText(selectionLocalized("Search"));
    m_searchField->setClearButtonEnabled(true);
    QObject::connect(m_searchField, &QLineEdit::returnPressed, view, [this] { startSearch(m_searchField->text()); });
    m_scrollView = new QScrollArea(view);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setMinimumHeight(GraphicCell::kCellHeight * 3);
    m_selectionMatrix = new GraphicMatrix;
    m_selectionMatrix->setSelectionInspector(this);
    m_emptySelectionTitle = new QLabel(selectionLocalized("No graphics to list"), view);
    m_emptySelectionTitle->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(view);
    auto* top = new QHBoxLayout;
    top->addWidget(m_selectionPulldown);
    top->addWidget(m_searchField, 1);
    layout->addLayout(top);
    layout->addWidget(m_scrollView, 1);
    layout->addWidget(m_emptySelectionTitle);
    setInspectionView(view);
}

bool SelectionInspector::loadNib(const QString&)
{
    buildView();
    return true;
}

void SelectionInspector::awakeFromNib()
{
    InspectorPanel::awakeFromNib();
    m_scrollView->setWidget(m_selectionMatrix);
    m_emptySelectionTitle->setParent(nullptr); // shown in the matrix's place only while there is no kind
    QPalette white = m_selectionMatrix->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_selectionMatrix->setPalette(white);
    m_selectionMatrix->setCellSize(GraphicCell::cellSize());
    new ResizeWatcher(m_scrollView->viewport(), [this] { updateSelectionMatrixSize(); });
    updateSelectionMatrixSize();
}

// Whole cells fill the visible width: as many columns of the class's width as fit, each widened
// by an equal share of what is left. Done at every resize, as the pane's window can be resized.
static int widenedCellWidth(int visibleWidth)
{
    const int visible = std::max(visibleWidth, GraphicCell::kCellWidth);
    const int columns = std::max(visible / GraphicCell::kCellWidth, 1);
    return GraphicCell::kCellWidth + (visible - GraphicCell::kCellWidth * columns) / columns;
}

// ---- Listing -------------------------------------------------------------------------------

QList<KMModel*> SelectionInspector::selectedModels(MorvaneWindowController* controller)
{
    if (!controller)
        return {};
    const QList<KMModel*> chosen = controller->selectedOutlineCanvases();
    if (!chosen.isEmpty())
        return chosen;
    if (KMModel* current = controller->currentModel())
        return {current};
    return {};
}

SelectionInspector::Section SelectionInspector::sectionForGraphic(const Graphic* graphic)
{
    if (dynamic_cast<const ShapedGraphic*>(graphic))
        return ShapesSection;
    if (dynamic_cast<const LineGraphic*>(graphic))
        return LinesSection;
    return OthersSection;
}

int SelectionInspector::sectionStart(Section section) const
{
    int start = 0;
    for (int k = 0; k < section; ++k)
        start += int(m_counts[k]);
    return start;
}

SelectionInspector::Section SelectionInspector::sectionOfCellIndex(int index) const
{
    if (index < int(m_counts[0]))
        return ShapesSection;
    if (index < int(m_counts[0] + m_counts[1]))
        return LinesSection;
    return OthersSection;
}

bool SelectionInspector::isShownInWindow() const
{
    return isViewLoaded() && const_cast<SelectionInspector*>(this)->inspectionView()->isVisible();
}

bool SelectionInspector::isListedCanvas(const KMModel* canvas) const
{
    for (const KFWeakRef<KMModel>& model : m_lastModels)
        if (canvas && model.get() == canvas)
            return true;
    return false;
}

QList<Graphic*> SelectionInspector::selectedUniqueGraphics() const
{
    QList<Graphic*> graphics;
    if (!m_selectionMatrix)
        return graphics;
    for (int i = 0; i < numberOfKinds(); ++i)
        if (GraphicCell* cell = m_selectionMatrix->cellAtIndex(i); cell && cell->graphic() && cell->selectedCount() > 0)
            graphics.append(cell->graphic());
    return graphics;
}

void SelectionInspector::rebuildSelectionMatrix()
{
    for (int i = 0; i < m_selectionMatrix->numberOfCells(); ++i)
        m_selectionMatrix->cellAtIndex(i)->resetState();
    updateSelectionMatrixSize();
}

void SelectionInspector::updateSelectionMatrixSize()
{
    if (!m_selectionMatrix || !m_scrollView)
        return;
    const int n = numberOfKinds();
    const QSize visible = m_scrollView->viewport()->size();
    m_selectionMatrix->setCellSize(QSize(widenedCellWidth(visible.width()), GraphicCell::kCellHeight));
    const int columns = std::max(visible.width() / GraphicCell::kCellWidth, 1);
    const int rows = (n + columns - 1) / columns;
    m_selectionMatrix->renewCellRows(rows, columns);
    m_selectionMatrix->sizeToCells();
    m_selectionMatrix->resize(m_selectionMatrix->size().expandedTo(visible));
    m_selectionMatrix->update();
}

bool SelectionInspector::insertGraphic(Graphic* graphic, GraphicCell* hole)
{
    if (!graphic || layerHides(graphic))
        return false;
    const Section section = sectionForGraphic(graphic);
    const int start = sectionStart(section);
    const qint32 filter = qint32(filterStyles());
    for (int i = start; i < start + int(m_counts[section]); ++i) {
        GraphicCell* cell = m_selectionMatrix->cellAtIndex(i);
        if (cell && cell->graphic() && cell->graphic()->isSimilarToGraphic(graphic, filter)) {
            cell->addGraphic(graphic);
            return false;
        }
    }
    if (hole) {
        hole->addGraphic(graphic);
        return false;
    }
    auto cell = std::make_unique<GraphicCell>();
    cell->setWindowController(m_lastController);
    cell->addGraphic(graphic);
    m_selectionMatrix->insertCell(std::move(cell), start + int(m_counts[section]));
    ++m_counts[section];
    return true;
}

void SelectionInspector::removeCell(GraphicCell* cell)
{
    const int index = m_selectionMatrix->indexOfCell(cell);
    if (index < 0 || index >= numberOfKinds())
        return;
    const Section section = sectionOfCellIndex(index);
    m_possibleCellMergers.removeAll(cell);
    m_selectionMatrix->removeCellAtIndex(index);
    --m_counts[section];
}

void SelectionInspector::fullRebuild(MorvaneWindowController* controller, const QList<KMModel*>& models,
                                     const QList<KMSelection*>& selections)
{
    ++m_fullRebuilds;
    m_lastController = controller;
    m_lastSelections.clear();
    for (KMSelection* selection : selections)
        m_lastSelections.append(KFWeakRef<KMSelection>(selection));
    m_lastModels.clear();
    for (KMModel* model : models)
        m_lastModels.append(KFWeakRef<KMModel>(model));
    m_possibleCellMergers.clear();
    m_selectionMatrix->removeAllCells();
    m_counts[0] = m_counts[1] = m_counts[2] = 0;
    m_lastGraphics.clear();
    QList<Graphic*> order;
    qsizetype listed = 0;
    for (KMModel* model : models)
        listed += model->graphics().size();
    m_lastGraphics.reserve(listed);
    order.reserve(listed);
    for (KMModel* model : models)
        for (const Ref<Graphic>& graphic : model->graphics())
            if (!m_lastGraphics.contains(graphic.get())) {
                m_lastGraphics.insert(graphic.get(), graphic);
                order.append(graphic.get());
            }
    for (Graphic* graphic : order)
        insertGraphic(graphic, nullptr);
    rebuildSelectionMatrix();
    m_selectionDidChange = false;
}

GraphicCell* SelectionInspector::updatableCellForGraphic(Graphic* graphic) const
{
    const Section section = sectionForGraphic(graphic);
    const int start = sectionStart(section);
    for (int i = start; i < start + int(m_counts[section]); ++i)
        if (GraphicCell* cell = m_selectionMatrix->cellAtIndex(i); cell && cell->containsGraphic(graphic))
            return cell;
    return nullptr;
}

bool SelectionInspector::updateGraphicsInCell(const QList<Graphic*>& changed, GraphicCell* cell, GraphicSet& homeless,
                                              GraphicSet& deleted)
{
    Graphic* rep = nullptr;
    if (changed.size() < cell->numberOfGraphics()) {
        if (changed.contains(cell->graphic())) {
            const QSet<Graphic*> moved(changed.begin(), changed.end());
            for (const Ref<Graphic>& graphic : cell->graphics())
                if (!moved.contains(graphic.get()))
                    rep = graphic.get();
        } else {
            rep = cell->graphic();
        }
    } else if (!m_possibleCellMergers.contains(cell)) {
        m_possibleCellMergers.append(cell);
    }
    const qint32 filter = qint32(filterStyles());
    for (Graphic* g : changed) {
        if (g->group() || !g->layer() || layerHides(g)) {
            deleted.insert(g);
            cell->removeGraphic(g);
            continue;
        }
        Graphic* e = rep ? rep : cell->graphic();
        if (!e || (g != e && !e->isSimilarToGraphic(g, filter))) {
            cell->removeGraphic(g);
            homeless.insert(g);
        }
    }
    if (cell->graphic())
        return false;
    removeCell(cell);
    return true;
}

bool SelectionInspector::checkCellForMerger(GraphicCell* cell)
{
    const int index = m_selectionMatrix->indexOfCell(cell);
    if (index < 0 || index >= numberOfKinds() || !cell->graphic())
        return false;
    const Section section = sectionOfCellIndex(index);
    const int start = sectionStart(section);
    const qint32 filter = qint32(filterStyles());
    for (int i = start; i < start + int(m_counts[section]); ++i) {
        GraphicCell* other = m_selectionMatrix->cellAtIndex(i);
        if (other == cell || !other->graphic() || !other->graphic()->isSimilarToGraphic(cell->graphic(), filter))
            continue;
        const std::vector<Ref<Graphic>> moving = cell->graphics();
        for (const Ref<Graphic>& graphic : moving) {
            cell->removeGraphic(graphic.get());
            other->addGraphic(graphic.get());
        }
        removeCell(cell);
        return true;
    }
    return false;
}

void SelectionInspector::incrementalUpdate()
{
    for (const Ref<Graphic>& graphic : m_changedGraphics)
        m_lastGraphics.insert(graphic.get(), graphic);
    QList<GraphicCell*> cellOrder;
    QHash<GraphicCell*, QList<Graphic*>> byCell; // cells compared by identity
    GraphicSet homeless;
    GraphicSet deleted;
    for (const Ref<Graphic>& ref : m_changedGraphics) {
        Graphic* graphic = ref.get();
        if (GraphicCell* cell = updatableCellForGraphic(graphic)) {
            if (!byCell.contains(cell))
                cellOrder.append(cell);
            byCell[cell].append(graphic);
        } else if (!graphic->group() && graphic->layer() && !layerHides(graphic)) {
            homeless.insert(graphic);
        } else {
            deleted.insert(graphic);
        }
    }
    bool reshaped = false;
    for (GraphicCell* cell : cellOrder)
        reshaped = updateGraphicsInCell(byCell.value(cell), cell, homeless, deleted) || reshaped;
    for (Graphic* graphic : deleted)
        m_lastGraphics.remove(graphic);
    const QList<GraphicCell*> mergers = std::exchange(m_possibleCellMergers, {});
    for (GraphicCell* cell : mergers)
        if (m_selectionMatrix->indexOfCell(cell) >= 0)
            reshaped = checkCellForMerger(cell) || reshaped;
    // Homeless graphics go in canvas order, so that kinds appear as the canvas lists them.
    QList<Graphic*> order;
    for (const Ref<Graphic>& graphic : m_changedGraphics)
        if (homeless.contains(graphic.get()))
            order.append(graphic.get());
    for (Graphic* graphic : order)
        reshaped = insertGraphic(graphic, nullptr) || reshaped;
    if (reshaped) {
        rebuildSelectionMatrix();
    } else {
        for (int i = 0; i < m_selectionMatrix->numberOfCells(); ++i)
            m_selectionMatrix->cellAtIndex(i)->resetState();
        m_selectionMatrix->update();
    }
}

void SelectionInspector::showEmptyTitleIfNeeded()
{
    if (!m_emptySelectionTitle || !isViewLoaded())
        return;
    QWidget* view = inspectionView();
    auto* layout = qobject_cast<QVBoxLayout*>(view->layout());
    if (numberOfKinds() == 0) {
        if (m_emptySelectionTitle->parent() != view) {
            m_emptySelectionTitle->setParent(view);
            if (layout)
                layout->addWidget(m_emptySelectionTitle);
            m_emptySelectionTitle->show();
        }
    } else if (m_emptySelectionTitle->parent()) {
        if (layout)
            layout->removeWidget(m_emptySelectionTitle);
        m_emptySelectionTitle->setParent(nullptr);
    }
}

void SelectionInspector::update()
{
    if (!m_selectionMatrix)
        return;
    if (!isShownInWindow()) {
        m_lastSelections.clear();
        m_lastModels.clear();
        m_lastGraphics.clear();
        m_lastController = nullptr;
        m_possibleCellMergers.clear();
        for (int i = 0; i < m_selectionMatrix->numberOfCells(); ++i)
            m_selectionMatrix->cellAtIndex(i)->removeAllGraphics();
        m_counts[0] = m_counts[1] = m_counts[2] = 0;
        return;
    }
    auto* controller = dynamic_cast<MorvaneWindowController*>(KMDocumentController::mainWindowController());
    const QList<KMModel*> models = selectedModels(controller);
    QList<KMSelection*> selections;
    for (KMModel* model : models)
        if (KMSelection* selection = controller->selectionForModel(model))
            selections.append(selection);
    bool changed = controller != m_lastController.data() || selections.size() != m_lastSelections.size();
    for (qsizetype i = 0; !changed && i < selections.size(); ++i) {
        bool known = false;
        for (const KFWeakRef<KMSelection>& last : m_lastSelections)
            known = known || last.get() == selections.at(i);
        changed = !known;
    }
    m_selectionPulldown->setEnabled(!models.isEmpty());
    if (changed) {
        fullRebuild(controller, models, selections);
    } else {
        if (!m_changedGraphics.isEmpty())
            incrementalUpdate();
        if (m_selectionDidChange) {
            for (int i = 0; i < m_selectionMatrix->numberOfCells(); ++i)
                m_selectionMatrix->cellAtIndex(i)->recalculateSelection();
            m_selectionMatrix->update();
        }
    }
    m_selectionDidChange = false;
    showEmptyTitleIfNeeded();
    m_changedGraphics.clear();
    m_changedSet.clear();
}

// ---- Notifications -------------------------------------------------------------------------

void SelectionInspector::addChanged(Graphic* graphic)
{
    if (graphic && !m_changedSet.contains(graphic)) {
        m_changedSet.insert(graphic);
        m_changedGraphics.append(Ref<Graphic>(graphic));
    }
}

void SelectionInspector::selectionDidChange(const Notification&)
{
    m_selectionDidChange = true;
    setNeedsUpdate();
}

void SelectionInspector::graphicsDidChange(const Notification& notification)
{
    if (!isShownInWindow())
        return;
    bool added = false;
    Graphic* one = graphicFromUserInfo(notification.userInfo);
    const KMGraphicSet many = graphicsFromUserInfo(notification.userInfo);
    if (one && isListed(one)) {
        addChanged(one);
        added = true;
    } else if (!many.isEmpty()) {
        bool shares = false;
        for (Graphic* graphic : many)
            shares = shares || isListed(graphic);
        // A graphic just added to a listed canvas is announced alone: it gets its kind at the
        // next update rather than waiting for a full rebuild.
        if (shares || isListedCanvas(static_cast<const KMModel*>(notification.sender))) {
            for (Graphic* graphic : many)
                addChanged(graphic);
            added = true;
        }
    }
    if (added)
        setNeedsUpdate();
}

void SelectionInspector::graphicDidDelete(const Notification& notification)
{
    Graphic* removed = graphicFromUserInfo(notification.userInfo);
    if (removed && isListed(removed)) {
        addChanged(removed);
        setNeedsUpdate();
    }
}

void SelectionInspector::_layerInModelChanged(const Notification& notification)
{
    KMLayer* layer = KMLayer::layerFromNotification(notification);
    if (!layer || !isListedCanvas(layer->model()))
        return;
    for (const Ref<Graphic>& graphic : layer->graphics())
        addChanged(graphic.get());
    setNeedsUpdate();
}

// ---- Actions -------------------------------------------------------------------------------

bool SelectionInspector::filterItemIsChecked(int tag) const { return tag > 0 && (filterStyles() & tag) != 0; }

void SelectionInspector::filterButtonAction(int tag)
{
    // The next update lists every kind anew under the new filter.
    m_lastController = nullptr;
    qint64 filter = filterStyles();
    if (tag == -1)
        filter = kAllFilterBits;
    else if (tag == 0)
        filter = 0;
    else
        filter ^= tag;
    if (m_filterStylesPreference)
        m_filterStylesPreference->setIntegerValue(filter);
    setNeedsUpdate();
}

void SelectionInspector::startSearch(const QString& text)
{
    auto* controller = dynamic_cast<MorvaneWindowController*>(KMDocumentController::mainWindowController());
    for (KMModel* model : selectedModels(controller)) {
        KMSelection* selection = controller->selectionForModel(model);
        if (!selection)
            continue;
        selection->beginSelectionChange();
        selection->clearSelection();
        if (!text.isEmpty()) {
            QList<Graphic*> found;
            for (const Ref<Graphic>& graphic : model->graphics())
                if (textHolds(graphic.get(), text))
                    found.append(graphic.get());
            selection->selectGraphics(found);
        }
        selection->endSelectionChange();
    }
    switchModelsIfNeeded();
}

void SelectionInspector::switchModelsIfNeeded()
{
    auto* controller = dynamic_cast<MorvaneWindowController*>(KMDocumentController::mainWindowController());
    if (!controller)
        return;
    const auto hasSelected = [controller](KMModel* model) {
        KMSelection* selection = model ? controller->selectionForModel(model) : nullptr;
        return selection && !selection->selectedGraphics().isEmpty();
    };
    if (hasSelected(controller->currentModel()))
        return;
    for (KMModel* model : selectedModels(controller))
        if (hasSelected(model)) {
            controller->displayModel(model);
            return;
        }
}
