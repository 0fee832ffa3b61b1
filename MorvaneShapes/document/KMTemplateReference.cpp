/*
 * Describes the template library to the base class through kind(), and adjusts the base grouping
 * so that certain categories take fixed places. A template's document is opened on first use and
 * kept by the reference.
 */
#include "document/KMTemplateReference.h"

#include "MorvaneShapes.h"
#include "document/DocumentControllerServices.h"
#include "document/GraphDocument.h"

#include "Foundation/KMError.h"
#include "KytoFoundation/KFPreference.h"

const QString KMTemplateReference::TemplateSearchPathsKey = QStringLiteral("TemplateSearchPaths");

KMTemplateReference::KMTemplateReference(const QString& path, const QString& category, bool internal)
    : ResourceReference(path, category, internal)
{
    localizeFromTable(QStringLiteral("TemplateNames"));
}

KMTemplateReference::~KMTemplateReference() = default;

const ResourceReferenceKind& KMTemplateReference::kind()
{
    static const ResourceReferenceKind templates{
        QStringLiteral("KMTemplateReference"),
        {QStringLiteral("morvane"), QStringLiteral("mvtemplate")},
        QStringLiteral("Templates"),
        QStringLiteral("TemplateNames"),
        [] { return KFPreference::preferenceForKey(TemplateSearchPathsKey)->objectValue().toStringList(); },
        [](const QString& path, const QString& category, bool internal) -> Ref<ResourceReference> {
            return Ref<KMTemplateReference>::create(path, category, internal);
        },
        {},
    };
    return templates;
}

QList<ResourceCategory> KMTemplateReference::referencesAndCategories()
{
    QList<ResourceCategory> groups = ResourceReference::referencesAndCategories(kind());
    // Captures the list by reference, so a search made after the first move sees the new
    // positions. It returns -1 when the category is absent.
    const auto indexOf = [&groups](const QString& name) {
        for (qsizetype i = 0; i < groups.size(); ++i)
            if (groups.at(i).name == name)
                return i;
        return qsizetype(-1);
    };
    const QString table = QStringLiteral("TemplateNames");
    // Category names are compared in localized form, as the groups carry them. Index 0 needs no
    // move and -1 means there is no such group, so both are skipped.
    if (const qsizetype drawing = indexOf(localizedApplicationString(QStringLiteral("Drawing"), table)); drawing > 0)
        groups.move(drawing, 0);
    if (const qsizetype planning = indexOf(localizedApplicationString(QStringLiteral("Space Planning"), table));
        planning >= 0) {
        const bool hasMiscellaneous = indexOf(MorvaneLocalizedString(QStringLiteral("Miscellaneous"))) >= 0;
        // Assumes that "Miscellaneous" is the last group. With five groups, "Space Planning" moves
        // to index 3, just before it at index 4; without "Miscellaneous" it moves to index 4, the
        // end.
        groups.move(planning, hasMiscellaneous ? groups.size() - 2 : groups.size() - 1);
    }
    return groups;
}

GraphDocument* KMTemplateReference::templateDocument()
{
    if (m_templateDocument)
        return m_templateDocument.get();
    if (DocumentControllerServices* services = DocumentControllerServices::shared()) {
        KMError error;
        // The error is dropped, and a failed opening leaves the member null, so the next call
        // tries again.
        m_templateDocument = services->openDocumentWithContentsOfURL(location(), false, &error);
    }
    return m_templateDocument.get();
}
