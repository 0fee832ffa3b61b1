#pragma once
// The chooser of the diagram style a new diagram-style document starts from (File > New Diagram
// Style), or of the user's own style to edit. One per process, made on first use; "Basic" is
// selected until the user picks another.
#include "stencils/KMResourceChooser.h"

class KMDiagramStyleChooser : public KMResourceChooser {
public:
    static KMDiagramStyleChooser& sharedDiagramStyleChooser();
    void runModalNewDiagramStyle() { runModal(); }
    // The style a new diagram style starts from when the user has picked none.
    static Ref<ResourceReference> basicStyle();

protected:
    void rescan() const override;
    QList<ResourceCategory> referencesAndCategories() const override;
    Ref<ResourceReference> defaultReference() const override { return basicStyle(); }
    void copyAndEdit(const Ref<ResourceReference>& reference) const override;
    QString helpAnchor() const override { return QStringLiteral("anchor:diagramstyles"); }
    QString windowTitle() const override;

private:
    KMDiagramStyleChooser() = default;
};
