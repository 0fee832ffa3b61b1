#pragma once
// The chooser of the template a new template document starts from (File > New Template). One per
// process, made on first use; the default template is selected until the user picks another.
#include "stencils/KMResourceChooser.h"

class KMNewTemplateChooser : public KMResourceChooser {
public:
    static KMNewTemplateChooser& sharedNewTemplateChooser();
    void runModalNewTemplate() { runModal(); }

protected:
    void rescan() const override;
    QList<ResourceCategory> referencesAndCategories() const override;
    Ref<ResourceReference> defaultReference() const override;
    void copyAndEdit(const Ref<ResourceReference>& reference) const override;
    QString helpAnchor() const override { return QStringLiteral("anchor:templatechooser"); }
    QString windowTitle() const override;

private:
    KMNewTemplateChooser() = default;
};
