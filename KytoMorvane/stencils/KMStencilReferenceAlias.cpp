/*
 * Makes rows from a reference at hand or from a stored XML element, which fills a newly made empty
 * row.
 */
#include "stencils/KMStencilReferenceAlias.h"

#include "document/KMStencilReference.h"

#include <QHash>

Ref<KMStencilReferenceAlias> KMStencilReferenceAlias::aliasWithStencilReference(Ref<KMStencilReference> reference)
{
    return makeRef<KMStencilReferenceAlias>(std::move(reference));
}

Ref<KMStencilReferenceAlias> KMStencilReferenceAlias::stencilReferenceWithXmlElement(const KFXMLElement& element,
                                                                                     const QString& category)
{
    auto alias = makeRef<KMStencilReferenceAlias>();
    alias->readXMLElement(element, category);
    return alias;
}

size_t KMStencilReferenceAlias::hash() const
{
    // Rows that isEqual matches must hash alike, so this rests on the location alone.
    return qHash(locationAsString());
}
