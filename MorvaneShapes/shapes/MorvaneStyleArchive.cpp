// The archive of a style, kept as read until the style elements archive themselves.
#include "shapes/MorvaneStyle.h"

namespace {

// The style filter bit of each element name (the stroke of a line also answers to the line
// type and arrow bits).
quint32 filterBitsOf(const QString& elementName)
{
    if (elementName == QLatin1String("fill"))
        return 0x1;
    if (elementName == QLatin1String("stroke"))
        return 0x2 | 0x40 | 0x80;
    if (elementName == QLatin1String("shadow"))
        return 0x4;
    if (elementName == QLatin1String("image fill"))
        return 0x10;
    if (elementName == QLatin1String("text position"))
        return 0x100;
    // An unlisted name shares no bit with a mask, so filtered copying and comparing pass over its
    // element, while loading and saving still carry it.
    return 0;
}

} // namespace

QVariantMap MorvaneStyle::propertyListRepresentation(KMStyleExportContext* context,
                                                     const MorvaneStyle* defaultStyle) const
{
    Q_UNUSED(context);
    QVariantMap result;
    // Without a default style every element is written. With one, an element equal to the
    // default's is left out; a name the default lacks yields an invalid variant, which differs
    // from a stored map, so that element is written.
    for (auto it = m_archivedElements.cbegin(); it != m_archivedElements.cend(); ++it)
        if (!defaultStyle || defaultStyle->m_archivedElements.value(it.key()) != it.value())
            result.insert(it.key(), it.value());
    return result;
}

void MorvaneStyle::loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context)
{
    Q_UNUSED(context);
    // Entries that are not dictionaries are ignored. Names already held but absent from the
    // dictionary keep their values.
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        if (it.value().metaType().id() == QMetaType::QVariantMap)
            m_archivedElements.insert(it.key(), it.value());
}

void MorvaneStyle::addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const
{
    for (auto it = m_archivedElements.cbegin(); it != m_archivedElements.cend(); ++it) {
        if (!(filterBitsOf(it.key()) & filterMask))
            continue;
        // Merges key by key: with {a:1, b:2} in the dictionary and {b:3} here, the result is {a:1,
        // b:3}.
        QVariantMap merged = dictionary.value(it.key()).toMap();
        const QVariantMap fresh = it.value().toMap();
        for (auto entry = fresh.cbegin(); entry != fresh.cend(); ++entry)
            merged.insert(entry.key(), entry.value());
        dictionary.insert(it.key(), merged);
    }
}

bool MorvaneStyle::isSimilarToStyle(const MorvaneStyle* other, quint32 filterMask) const
{
    if (!other)
        return true;
    for (auto it = m_archivedElements.cbegin(); it != m_archivedElements.cend(); ++it) {
        // Only elements present in both styles are compared; one that either side lacks does not
        // count as a difference.
        if (!(filterBitsOf(it.key()) & filterMask) || !other->m_archivedElements.contains(it.key()))
            continue;
        if (other->m_archivedElements.value(it.key()) != it.value())
            return false;
    }
    return true;
}
