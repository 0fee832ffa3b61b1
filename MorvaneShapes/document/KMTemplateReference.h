#pragma once
// A template file found in the folders of "TemplateSearchPaths": new documents start from it.
#include "document/ResourceReference.h"

class KMTemplateReference : public ResourceReference {
public:
    static const QString TemplateSearchPathsKey; // "TemplateSearchPaths"

    KMTemplateReference(const QString& path, const QString& category, bool internal);
    ~KMTemplateReference() override;

    static const ResourceReferenceKind& kind();
    static QList<Ref<ResourceReference>> allReferences(bool refresh = false)
    {
        return ResourceReference::allReferences(kind(), refresh);
    }
    // The base grouping with "Drawing" first and "Space Planning" last before "Miscellaneous".
    static QList<ResourceCategory> referencesAndCategories();

    // Opened on first use through the application's document controller, without a window; no
    // error is shown here.
    GraphDocument* templateDocument();
    GraphDocument* document() override { return templateDocument(); }
    QString toolbarImageName() const { return QStringLiteral("TemplatePreferences"); }

private:
    Ref<GraphDocument> m_templateDocument;
};
