#pragma once
// The base of every inspector pane: loads the pane's view on first use, takes the objects to
// inspect from the inspector framework, splits them into editable graphics and the other objects
// (document, canvases, layers, the canvas view), observes exactly the change notifications that
// can change what the pane shows, and turns any number of them into one deferred update.
#include "KytoInspector/KIInspector.h"

#include "KytoFoundation/Ref.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class Color;
class ColorWell;
class GraphDocument;
class Graphic;
class KMModel;

struct Notification;

class InspectorPanel : public KIInspector, public KIConcreteInspector {
public:
    InspectorPanel();
    ~InspectorPanel() override;

    bool initWithDictionary(const QVariantMap& dictionary, const QString& bundleIdentifier) override;

    // ---- What a pane provides ---------------------------------------------------------------
    // The name of the pane's view description.
    virtual QString nibName() const;
    // Builds the view nibName names, with the pane's controls, and hands its top view to
    // setInspectionView; false when it cannot be made.
    virtual bool loadNib(const QString& nibName);
    // Refreshes every control from selectedGraphics and the other accessors. Only ever called
    // through the update queue.
    virtual void update();
    // The pane's short name.
    virtual QString label() const;
    // Called once the view is made; a pane that overrides it calls this first, and may then turn
    // off the canvas or graphic updates it does not need.
    virtual void awakeFromNib();
    // Accepts objects of this kind (Graphic unless a pane says otherwise).
    virtual KFPredicate inspectsClass() const;
    // Ends any text editing in the pane.
    virtual void endInspecting();

    // ---- What the base provides -------------------------------------------------------------
    // The pane's view, made (and an update queued) on first use; null when it could not be made.
    QWidget* inspectionView();
    QWidget* inspectorView() override { return inspectionView(); }
    QWidget* view() { return inspectionView(); }
    bool isViewLoaded() const { return m_inspectionView != nullptr; }
    void setInspectionView(QWidget* view);

    KFPredicate inspectedObjectsPredicate() const override { return inspectsClass(); }
    bool mayInspectObject(const KIInspectedObject& object) const override;
    void inspectObjects(const KIInspectedObjects& objects) override;

    // The editable inspected graphics (empty after an empty inspection).
    QList<Graphic*> selectedGraphics() const;
    // Null after an empty inspection; an array, possibly empty, after any other.
    const std::optional<QList<Ref<Graphic>>>& inspectingGraphics() const { return m_inspectingGraphics; }
    // The inspected objects that are not graphics, in the order received; null when none.
    const std::optional<KIInspectedObjects>& otherInspectedObjects() const { return m_otherInspectedObjects; }
    // The first of the other objects that is a T; null when none.
    template <class T> T* firstOtherInspected() const
    {
        if (m_otherInspectedObjects)
            for (const KIInspectedObject& object : *m_otherInspectedObjects)
                if (T* found = object.as<T>())
                    return found;
        return nullptr;
    }
    // Every one of the other objects that is a T, in order.
    template <class T> QList<T*> otherInspectedOfClass() const
    {
        QList<T*> found;
        if (m_otherInspectedObjects)
            for (const KIInspectedObject& object : *m_otherInspectedObjects)
                if (T* one = object.as<T>())
                    found.append(one);
        return found;
    }
    // The first canvas among the other objects, and its document.
    KMModel* graphModel() const;
    GraphDocument* graphDocument() const;
    // The canvases among the other objects whose document may be changed, in order.
    QList<KMModel*> selectedModels() const;

    // Queues one update when the pane's view is in a window.
    void setNeedsUpdate();
    // Before a pane action changes the model: the control's window becomes key when the key
    // window is a panel, and text editing in that window ends.
    static void updateKeyWindowAndFirstResponder(QWidget* control);
    // Shows color in well unless it shows an equal colour already (then the well, its enabled
    // state included, is left alone). Otherwise the well is disabled (callers enable it as they
    // want) and, while it is active and the in-place text editor takes colour changes, it is
    // deactivated first so the editor's text keeps its colour.
    static void setColorForWell(const Color& color, ColorWell* well);
    // A pane's edit of many graphics: change runs between one change batch on each canvas (null
    // entries skipped), which announces the whole edit once per canvas, and answers how many
    // objects it changed. The undo step is then named undoKey (from the model library's table)
    // on each distinct undo manager of those canvases, unless nothing changed and nameWhenNone
    // is false. Returns what change returned.
    static int changeInBatches(const QList<KMModel*>& models, const QString& undoKey, bool nameWhenNone,
                               const std::function<int()>& change);

    // Change observers, each asking for an update.
    void _graphicsChanged(const Notification& notification);
    void _modelChanged(const Notification& notification);
    void unitsChanged(const Notification& notification);

    // The observation state, as the pane keeps it between inspections.
    const QSet<KMModel*>& watchingGraphicsInModels() const { return m_watchingGraphicsInModels; }
    bool watchingModels() const { return m_watchingModels; }
    bool watchingNilModel() const { return m_watchingNilModel; }
    bool inspectorWantsModelUpdates() const { return m_inspectorWantsModelUpdates; }
    bool inspectorWantsGraphicsUpdates() const { return m_inspectorWantsGraphicsUpdates; }
    void setInspectorWantsModelUpdates(bool wants) { m_inspectorWantsModelUpdates = wants; }
    void setInspectorWantsGraphicsUpdates(bool wants) { m_inspectorWantsGraphicsUpdates = wants; }

private:
    void queueUpdate();
    void observeWhatWasInspected();

    QPointer<QWidget> m_inspectionView; // owned: deleted with the pane unless a window took it
    std::optional<QList<Ref<Graphic>>> m_inspectingGraphics;
    std::optional<KIInspectedObjects> m_otherInspectedObjects;
    QSet<KMModel*> m_watchingGraphicsInModels; // compared and unregistered, never followed
    bool m_watchingModels = false;
    bool m_watchingNilModel = false;
    bool m_inspectorWantsModelUpdates = false;
    bool m_inspectorWantsGraphicsUpdates = false;
    // Observer identities: the observation of every sender is removed apart from those of single
    // canvases, which are this pane's own.
    char m_everySenderGraphicsObserver = 0;
    char m_modelObserver = 0;
    // inspectsClass and its answers by class, kept for the objects of one inspection.
    mutable std::optional<KFPredicate> m_mayInspectPredicate;
    mutable KFClassAnswers m_mayInspectAnswers;
};
