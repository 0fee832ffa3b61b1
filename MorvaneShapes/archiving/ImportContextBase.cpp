#include "archiving/ImportContextBase.h"

#include "archiving/ContextIdentifiers.h"
#include "document/KMLayer.h"
#include "graphics/Graphic.h"

ImportContextBase::ImportContextBase() = default;
ImportContextBase::~ImportContextBase() = default;

void ImportContextBase::forgetGraphics(qsizetype expected)
{
    m_graphicsByID.clear();
    reserveGraphics(expected);
}

void ImportContextBase::reserveGraphics(qsizetype expected)
{
    if (expected > 0)
        m_graphicsByID.reserve(m_graphicsByID.size() + expected);
}

void ImportContextBase::setGraphicForID(Graphic* graphic, const QVariant& identifier)
{
    if (const std::optional<qint64> key = ContextIdentifiers::integerValue(identifier))
        m_graphicsByID.insert(*key, Ref<Graphic>(graphic));
}

bool ImportContextBase::replaceGraphicForID(Graphic* graphic, const QVariant& identifier)
{
    const std::optional<qint64> key = ContextIdentifiers::integerValue(identifier);
    if (!key)
        return false;
    Ref<Graphic>& held = m_graphicsByID[*key];
    const bool taken = bool(held);
    held = Ref<Graphic>(graphic);
    return taken;
}

bool ImportContextBase::adoptGraphicsByID(ImportContextBase& other)
{
    // Checked and copied over the smaller table: the graphics built ahead of a large document are
    // many, the ones registered before them few.
    QHash<qint64, Ref<Graphic>>& mine = m_graphicsByID;
    QHash<qint64, Ref<Graphic>>& theirs = other.m_graphicsByID;
    const bool mineSmaller = mine.size() <= theirs.size();
    const QHash<qint64, Ref<Graphic>>& smaller = mineSmaller ? mine : theirs;
    const QHash<qint64, Ref<Graphic>>& larger = mineSmaller ? theirs : mine;
    // An empty table is not walked: one made ready for a large canvas has every slot to pass.
    const bool smallerEmpty = smaller.isEmpty();
    if (!smallerEmpty)
        for (auto it = smaller.cbegin(); it != smaller.cend(); ++it)
            if (larger.contains(it.key()))
                return false;
    // The larger table is kept and the smaller one copied into it.
    if (mineSmaller)
        mine.swap(theirs);
    if (!smallerEmpty)
        for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
            mine.insert(it.key(), it.value());
    theirs.clear();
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
