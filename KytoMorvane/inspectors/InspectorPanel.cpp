#include "inspectors/InspectorPanel.h"

#include "canvas/GraphTextView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"

#include "MorvaneShapes.h"

#include "AppKit/ColorWell.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFCollectionAdditions.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

const QString kUpdateKey = QStringLiteral("update");

bool isEditable(const Graphic* graphic)
{
    const GraphDocument* document = graphic->graphDocument();
    return !document || !document->readOnly();
}

} // namespace

InspectorPanel::InspectorPanel() = default;

InspectorPanel::~InspectorPanel()
{
    cancelQueuedCalls(this);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    center.removeObserver(&m_everySenderGraphicsObserver);
    center.removeObserver(&m_modelObserver);
    // A view no window took is the pane's own.
    if (m_inspectionView && !m_inspectionView->parentWidget())
        delete m_inspectionView.data();
}

bool InspectorPanel::initWithDictionary(const QVariantMap& dictionary, const QString& bundleIdentifier)
{
    if (!KIInspector::initWithDictionary(dictionary, bundleIdentifier))
        return false;
    m_watchingGraphicsInModels.clear();
    m_watchingModels = false;
    return true;
}

QString InspectorPanel::nibName() const
{
    KBRequestConcreteImplementation("InspectorPanel", "nibName");
}

bool InspectorPanel::loadNib(const QString&)
{
    KBRequestConcreteImplementation("InspectorPanel", "loadNib");
}

void InspectorPanel::update()
{
    KBRequestConcreteImplementation("InspectorPanel", "update");
}

QString InspectorPanel::label() const
{
    KBRequestConcreteImplementation("InspectorPanel", "label");
}

KFPredicate InspectorPanel::inspectsClass() const
{
    return KFPredicate::isKindOfClassPredicate<Graphic>();
}

bool InspectorPanel::mayInspectObject(const KIInspectedObject& object) const
{
    // The registry asks for every object of an inspection in turn, before inspectObjects: the
    // pane's class and the answers by class are taken once per inspection.
    if (!m_mayInspectPredicate)
        m_mayInspectPredicate = inspectsClass();
    return object.object ? m_mayInspectPredicate->evaluate(object.object.get(), m_mayInspectAnswers, object.type)
                         : m_mayInspectPredicate->evaluate(object.view.data(), m_mayInspectAnswers, object.type);
}

void InspectorPanel::awakeFromNib()
{
    m_inspectorWantsModelUpdates = true;
    m_inspectorWantsGraphicsUpdates = true;
    NotificationCenter::defaultCenter().addObserver(this, UnitChangeNotification, nullptr,
                                                    [this](const Notification& n) { unitsChanged(n); });
}

QWidget* InspectorPanel::inspectionView()
{
    if (!m_inspectionView) {
        if (!loadNib(nibName()) || !m_inspectionView)
            return nullptr;
        awakeFromNib();
        observeWhatWasInspected();
        queueUpdate();
    }
    return m_inspectionView;
}

void InspectorPanel::observeWhatWasInspected()
{
    // Objects handed over before the view was made were recorded, but their changes were not
    // observed: the pane wanted no updates yet. Without this a pane opened after the selection
    // was made would show stale values until the selection moved to another canvas.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (m_inspectorWantsGraphicsUpdates) {
        for (KMModel* model : std::as_const(m_watchingGraphicsInModels))
            center.addObserver(this, GraphicsDidChangeNotification, model, [this](const Notification& n) { _graphicsChanged(n); });
        const bool graphicWithoutModel = m_inspectingGraphics && std::any_of(m_inspectingGraphics->cbegin(), m_inspectingGraphics->cend(),
                                                                             [](const Ref<Graphic>& graphic) { return !graphic->model(); });
        if (graphicWithoutModel && !m_watchingNilModel) {
            center.addObserver(&m_everySenderGraphicsObserver, GraphicsDidChangeNotification, nullptr,
                               [this](const Notification& n) { _graphicsChanged(n); });
            m_watchingNilModel = true;
        }
    }
    if (m_inspectorWantsModelUpdates && !m_watchingModels && m_otherInspectedObjects &&
        std::any_of(m_otherInspectedObjects->cbegin(), m_otherInspectedObjects->cend(),
                    [](const KIInspectedObject& object) { return object.as<KMModel>() != nullptr; })) {
        center.addObserver(&m_modelObserver, ModelDidChangeNotification, nullptr, [this](const Notification& n) { _modelChanged(n); });
        m_watchingModels = true;
    }
}

void InspectorPanel::setInspectionView(QWidget* view)
{
    m_inspectionView = view;
}

void InspectorPanel::queueUpdate()
{
    queueSelectorOnce(static_cast<const void*>(this), kUpdateKey, [this] { update(); });
}

void InspectorPanel::setNeedsUpdate()
{
    // A view in no window shows nothing to refresh; the next inspection or loading queues one.
    if (m_inspectionView && m_inspectionView->window() != m_inspectionView)
        queueUpdate();
}

void InspectorPanel::endInspecting()
{
    if (!m_inspectionView)
        return;
    QWidget* window = m_inspectionView->window();
    if (QWidget* focus = window->focusWidget())
        focus->clearFocus();
}

void InspectorPanel::inspectObjects(const KIInspectedObjects& objects)
{
    m_mayInspectPredicate.reset();
    m_mayInspectAnswers.clear();
    if (m_inspectionView)
        queueUpdate();
    if (objects.isEmpty())
        endInspecting();
    m_otherInspectedObjects.reset();
    m_inspectingGraphics.reset();

    bool sawGraphicWithoutModel = false;
    bool sawModel = false;
    // The canvases of the inspected graphics, gathered in the same pass.
    QSet<KMModel*> models;
    if (!objects.isEmpty()) {
        QList<Ref<Graphic>> graphics;
        KIInspectedObjects others;
        graphics.reserve(objects.size());
        // A selection of thousands comes from a canvas or two, of a few classes: whether an
        // object is a graphic is answered once per class and whether a canvas may be edited once
        // per run of graphics on it.
        static const KFPredicate isGraphic = KFPredicate::isKindOfClassPredicate<Graphic>();
        KFClassAnswers graphicClasses;
        const KMModel* lastModel = nullptr;
        bool lastModelEditable = true;
        for (const KIInspectedObject& object : objects) {
            if (isGraphic.evaluate(object.object.get(), graphicClasses, object.type)) {
                auto* graphic = static_cast<Graphic*>(object.object.get());
                KMModel* model = graphic->model();
                if (!model) {
                    // A graphic on no canvas (a tool's prototype) belongs to no document and may
                    // be edited.
                    sawGraphicWithoutModel = true;
                } else {
                    if (model != lastModel) {
                        lastModel = model;
                        lastModelEditable = isEditable(graphic);
                        if (lastModelEditable)
                            models.insert(model);
                    }
                    // Graphics of a read-only document (an opened stencil) are neither edited
                    // nor shown.
                    if (!lastModelEditable)
                        continue;
                }
                graphics.append(Ref<Graphic>(graphic));
                continue;
            }
            others.append(object);
            if (!sawModel)
                sawModel = object.as<KMModel>() != nullptr;
        }
        m_inspectingGraphics = std::move(graphics);
        if (!others.isEmpty())
            m_otherInspectedObjects = std::move(others);
    }

    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (m_inspectorWantsGraphicsUpdates) {
        if (m_watchingNilModel) {
            center.removeObserver(&m_everySenderGraphicsObserver);
            m_watchingNilModel = false;
        }
        if (sawGraphicWithoutModel) {
            // A tool's prototype graphic lies on no canvas: changes from any canvas may concern it.
            center.addObserver(&m_everySenderGraphicsObserver, GraphicsDidChangeNotification, nullptr,
                               [this](const Notification& n) { _graphicsChanged(n); });
            m_watchingNilModel = true;
        }
    }

    if (models != m_watchingGraphicsInModels) {
        if (m_inspectorWantsGraphicsUpdates) {
            // Only the difference is registered again: most selection changes stay on one canvas.
            for (KMModel* model : std::as_const(m_watchingGraphicsInModels))
                if (!models.contains(model))
                    center.removeObserver(this, GraphicsDidChangeNotification, model);
            for (KMModel* model : std::as_const(models))
                if (!m_watchingGraphicsInModels.contains(model))
                    center.addObserver(this, GraphicsDidChangeNotification, model,
                                       [this](const Notification& n) { _graphicsChanged(n); });
        }
        m_watchingGraphicsInModels = std::move(models);
    }

    if (m_inspectorWantsModelUpdates) {
        if (sawModel) {
            if (!m_watchingModels)
                center.addObserver(&m_modelObserver, ModelDidChangeNotification, nullptr,
                                   [this](const Notification& n) { _modelChanged(n); });
            m_watchingModels = true;
        } else if (m_watchingModels) {
            center.removeObserver(&m_modelObserver);
            m_watchingModels = false;
        }
    }
}

QList<Graphic*> InspectorPanel::selectedGraphics() const
{
    QList<Graphic*> graphics;
    if (m_inspectingGraphics) {
        graphics.reserve(m_inspectingGraphics->size());
        for (const Ref<Graphic>& graphic : *m_inspectingGraphics)
            graphics.append(graphic.get());
    }
    return graphics;
}

KMModel* InspectorPanel::graphModel() const { return firstOtherInspected<KMModel>(); }

GraphDocument* InspectorPanel::graphDocument() const
{
    KMModel* model = graphModel();
    return model ? model->document() : nullptr;
}

QList<KMModel*> InspectorPanel::selectedModels() const
{
    QList<KMModel*> models = otherInspectedOfClass<KMModel>();
    models.removeIf([](const KMModel* model) { return model->document() && model->document()->readOnly(); });
    return models;
}

void InspectorPanel::updateKeyWindowAndFirstResponder(QWidget* control)
{
    if (!control)
        return;
    QWidget* window = control->window();
    QWidget* key = QApplication::activeWindow();
    // Panels (the floating inspector and colour windows) are no document windows.
    if (key && !qobject_cast<Window*>(key) && key != window)
        window->activateWindow();
    if (QWidget* focus = window->focusWidget())
        focus->clearFocus();
}

void InspectorPanel::setColorForWell(const Color& color, ColorWell* well)
{
    if (!well || well->color() == color)
        return;
    well->setEnabled(false);
    // The editor in the canvas takes colour changes while it is the first responder: a colour
    // shown here must not reach its text.
    if (well->isActive() && dynamic_cast<GraphTextView*>(QApplication::focusWidget()))
        well->deactivate();
    well->setColor(color);
}

int InspectorPanel::changeInBatches(const QList<KMModel*>& models, const QString& undoKey, bool nameWhenNone,
                                    const std::function<int()>& change)
{
    // Each canvas once: a repeated canvas would announce the edit again at its second flush.
    const QList<KMModel*> canvases = setByPerformingSelector(models, [](KMModel* model) { return model; });
    for (KMModel* model : canvases)
        model->accumulateGraphicChanges();
    const int changed = change();
    for (KMModel* model : canvases)
        model->flushGraphicChanges();
    if (!changed && !nameWhenNone)
        return changed;
    const QString undoName = MorvaneUndoActionName(undoKey);
    const QList<UndoManager*> undoManagers =
        setByPerformingSelector(canvases, [](KMModel* model) { return model->undoManager(); });
    for (UndoManager* undo : undoManagers)
        undo->setActionName(undoName);
    return changed;
}

void InspectorPanel::_graphicsChanged(const Notification&)
{
    setNeedsUpdate();
}

void InspectorPanel::_modelChanged(const Notification& notification)
{
    if (!notification.sender) {
        setNeedsUpdate();
        return;
    }
    if (!m_otherInspectedObjects)
        return;
    for (const KIInspectedObject& object : *m_otherInspectedObjects) {
        const KMModel* model = object.as<KMModel>();
        if (model == notification.sender || object.object.get() == notification.sender || object.view.data() == notification.sender) {
            setNeedsUpdate();
            return;
        }
    }
}

void InspectorPanel::unitsChanged(const Notification&)
{
    setNeedsUpdate();
}
