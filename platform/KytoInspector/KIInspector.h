#pragma once
// The base of every inspector pane: made by the registry from its registration (a dictionary of
// the resource list of panes), named by the registration's identifier, shown in the window of
// its group. What a pane inspects, and how, is the KIConcreteInspector protocol, which every pane
// adopts.
#include "KytoInspector/KIInspectableController.h"

#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFPredicate.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class QWidget;

// Registration keys.
extern const QString KIInspectorIdentifierKey; // "identifier": required, unique
extern const QString KIInspectorClassKey;      // "class": the pane class the registry makes
extern const QString KIInspectorGroupKey;      // "group": the identifier of the pane's group
extern const QString KIInspectorTitleKey;      // "title": the heading shown over the pane

class KIConcreteInspector {
public:
    virtual ~KIConcreteInspector() = default;
    // The objects of the inspection that the pane accepts, in the order they were added; empty
    // when it accepts none.
    virtual void inspectObjects(const KIInspectedObjects& objects) = 0;
    // Which objects the pane accepts (besides those mayInspectObject takes).
    virtual KFPredicate inspectedObjectsPredicate() const = 0;
    // The pane's view, made on first use.
    virtual QWidget* inspectorView() = 0;
};

class KIInspector : public KFObject {
public:
    KIInspector();
    ~KIInspector() override;

    // Takes the registration; false (the pane is not made) when it has no identifier.
    virtual bool initWithDictionary(const QVariantMap& dictionary, const QString& bundleIdentifier);

    const QString& identifier() const { return m_identifier; }
    const QString& groupIdentifier() const { return m_group; }
    const QString& bundleIdentifier() const { return m_bundle; }
    const QVariantMap& registration() const { return m_registration; }
    // The heading: the registration's title, else the identifier's last component.
    virtual QString displayName() const;

    // Objects the predicate misses that the pane accepts all the same.
    virtual bool mayInspectObject(const KIInspectedObject& object) const;
    // Dimming: answered by a pane that decides it from the objects, else from its own state;
    // nullopt when the pane leaves it undecided (not dimmed).
    virtual std::optional<bool> shouldBeDimmedForObjects(const KIInspectedObjects& objects) const;
    virtual std::optional<bool> shouldBeDimmed() const;
    // False keeps the keyboard focus in the pane while it refreshes.
    virtual bool shouldResetFirstResponderDuringUpdate() const { return true; }

private:
    QString m_identifier;
    QString m_group;
    QString m_bundle;
    QVariantMap m_registration;
};
