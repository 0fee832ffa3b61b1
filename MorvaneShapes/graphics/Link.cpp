#include "graphics/Link.h"

#include <array>
#include <utility>

Ref<Link> Link::linkWithPropertyList(const QVariantMap& dictionary)
{
    static const std::array<std::pair<const char*, LinkType>, 6> kPayloadKeys{{
        {"url", URL},
        {"compiledScript", CompiledScript},
        {"scriptSource", ScriptSource},
        {"documentJump", DocumentJumpType},
        {"layersActionLink", LayersAction},
        {"fileReference", FileReferenceType},
    }};
    for (const auto& [key, type] : kPayloadKeys)
        if (dictionary.contains(QLatin1String(key)))
            return Ref<Link>(new Link(type, dictionary));
    return {};
}

QVariantMap Link::propertyListRepresentation(KMExportContext* context) const
{
    Q_UNUSED(context);
    return m_dictionary;
}
