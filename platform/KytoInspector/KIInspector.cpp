/*
 * Stores a pane's registration and supplies neutral answers for subclasses to override.
 * Identifier, group and bundle stay empty until initWithDictionary succeeds, and the title is
 * looked up in the kept dictionary at each request.
 */
#include "KytoInspector/KIInspector.h"

#include "KytoFoundation/KFDictionary.h"

const QString KIInspectorIdentifierKey = QStringLiteral("identifier");
const QString KIInspectorClassKey = QStringLiteral("class");
const QString KIInspectorGroupKey = QStringLiteral("group");
const QString KIInspectorTitleKey = QStringLiteral("title");

KIInspector::KIInspector() = default;
KIInspector::~KIInspector() = default;

bool KIInspector::initWithDictionary(const QVariantMap& dictionary, const QString& bundleIdentifier)
{
    const QString identifier = stringForKey(dictionary, KIInspectorIdentifierKey);
    // Tested before any member is written, so a refused registration leaves the pane unchanged.
    if (identifier.isEmpty())
        return false;
    m_identifier = identifier;
    m_group = stringForKey(dictionary, KIInspectorGroupKey);
    m_bundle = bundleIdentifier;
    m_registration = dictionary;
    return true;
}

QString KIInspector::displayName() const
{
    const QString title = stringForKey(m_registration, KIInspectorTitleKey);
    if (!title.isEmpty())
        return title;
    // The identifier "a.b.Font" gives "Font"; one without a dot is returned whole.
    return m_identifier.section(QLatin1Char('.'), -1);
}

bool KIInspector::mayInspectObject(const KIInspectedObject&) const
{
    return false;
}

// No value differs from false: it says that this pane leaves the question open.
std::optional<bool> KIInspector::shouldBeDimmedForObjects(const KIInspectedObjects&) const
{
    return std::nullopt;
}

std::optional<bool> KIInspector::shouldBeDimmed() const
{
    return std::nullopt;
}
