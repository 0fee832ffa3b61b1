/*
 * Fills a page's table for one kind of resource by walking its sub-dictionary, taking each
 * resource from the shared context or having make build it. Names and cache keys both come from
 * the object number, so pages agree on them.
 */
#include "PDFResource.h"

#include "PDFDictionary.h"
#include "PDFObject.h"

PDFDictionary* PDFResource::resourceFromPDFResourcesDictionary(PDFDictionary*)
{
    return nullptr;
}

QString PDFResource::cacheKey(uint32_t objectNumber)
{
    // A direct object's number reads as -1, as the number written signed.
    return QString::number(int32_t(objectNumber));
}

QString PDFResource::cachedResourceName(uint32_t objectNumber)
{
    return QStringLiteral("KytoPDFResource%1").arg(int32_t(objectNumber));
}

void PDFResource::loadFromPDFResourcesDictionary(PDFDictionary* kindDictionary, PDFResourceTable& pageTable,
                                                 PDFResourceTable& context, Kind kind, Maker make)
{
    // Emptied before the null check, so a page without this sub-dictionary keeps nothing from an
    // earlier load.
    pageTable.clear();
    if (!kindDictionary)
        return;
    for (auto it = kindDictionary->entries().cbegin(); it != kindDictionary->entries().cend(); ++it) {
        PDFObject* stored = it.value().get();
        if (!stored)
            continue;
        const uint32_t number = stored->objectNumber();
        const bool direct = number == PDFObject::kDirectObjectNumber;
        const QString key = cacheKey(number);
        Ref<PDFResource> resource;
        // All direct objects have the one key "-1", so looking them up would hand one object's
        // resource to another.
        const Ref<PDFResource> cached = direct ? Ref<PDFResource>() : context.value(key);
        if (cached && cached->resourceKind() == kind)
            resource = cached;
        if (!resource) {
            resource = make(cachedResourceName(number), stored);
            if (!resource || resource->resourceKind() != kind)
                continue;
            // With object 12 already cached as another kind, that entry stays as it is.
            if (!direct && !cached)
                context.insert(key, resource);
        }
        pageTable.insert(it.key(), resource);
    }
}

QVariantMap PDFResource::debugDictionary() const
{
    QVariantMap map = KFObject::debugDictionary();
    map.insert(QStringLiteral("resourceName"), m_resourceName);
    return map;
}
