#include "archiving/ImportContextBase.h"

#include "archiving/ContextIdentifiers.h"
#include "document/KMLayer.h"
#include "graphics/Graphic.h"

ImportContextBase::ImportContextBase() = default;
ImportContextBase::~ImportContextBase() = default;

void ImportContextBase::forgetGraphics(qsizetype expected)
{
    m_graphicsByID.clear();
    if (expected > 0)
        m_graphicsByID.reserve(expected);
}

void ImportContextBase::setGraphicForID(Graphic* graphic, const QVariant& identifier)
{
    if (const std::optional<qint64> key = ContextIdentifiers::integerValue(identifier))
        m_graphicsByID.insert(*key, Ref<Graphic>(graphic));
}

bool ImportContextBase::adoptGraphicsByID(ImportContextBase& other)
{
    // IDs are unique within each table, so the two only clash where a key of the smaller one is
    // in the larger; the smaller one's entries then go into the larger one's table, which this
    // context keeps.
    const bool keepOthers = other.m_graphicsByID.size() > m_graphicsByID.size();
    const QHash<qint64, Ref<Graphic>>& smaller = keepOthers ? m_graphicsByID : other.m_graphicsByID;
    const QHash<qint64, Ref<Graphic>>& larger = keepOthers ? other.m_graphicsByID : m_graphicsByID;
    for (auto it = smaller.cbegin(); it != smaller.cend(); ++it)
        if (larger.contains(it.key()))
            return false;
    if (keepOthers)
        m_graphicsByID.swap(other.m_graphicsByID);
    if (other.m_graphicsByID.isEmpty())
        return true;
    m_graphicsByID.reserve(m_graphicsByID.size() + other.m_graphicsByID.size());
    for (auto it = other.m_graphicsByID.cbegin(); it != other.m_graphicsByID.cend(); ++it)
        m_graphicsByID.insert(it.key(), it.value());
    other.m_graphicsByID.clear();
    return true;
}

Graphic* ImportContextBase::graphicFromIDIdentifier(const QVariant& identifier)
{
    const std::optional<qint64> key = ContextIdentifiers::integerValue(identifier);
    if (!key)
        return nullptr;
    // Found in place: a copy of the reference would write to every graphic a line points at.
    const auto found = m_graphicsByID.constFind(*key);
    return found == m_graphicsByID.cend() ? nullptr : found->get();
}

void ImportContextBase::setLayersByIndex(const QList<Ref<KMLayer>>& layers, bool amongShared)
{
    (amongShared ? m_layersByCombinedIndex : m_layersByIndex) = layers;
}

KMLayer* ImportContextBase::handedInLayer(std::optional<quint32> index, bool amongShared) const
{
    const std::optional<QList<Ref<KMLayer>>>& layers = amongShared ? m_layersByCombinedIndex : m_layersByIndex;
    if (!layers || !index || *index >= quint64(layers->size()))
        return nullptr;
    return layers->at(*index).get();
}

void ImportContextBase::forgetLayers()
{
    m_layersByIndex.reset();
    m_layersByCombinedIndex.reset();
}

void ImportContextBase::nonFatalError(const KMError& error)
{
    m_accumulatedErrors.append(error);
}

void ImportContextBase::nonFatalErrorWithDomain(const QString& domain, int code, const QVariantMap& userInfo)
{
    nonFatalError(KMError::withUserInfo(domain, code, userInfo));
}
