/*
 * Edits an implicitly shared copy, so the caller's own dictionary keeps its entries.
 */
#include "KytoFoundation/KFDictionaryWithObject.h"

QVariantMap dictionaryWithObject(const QVariantMap& dict, const QVariant& object, const QString& key)
{
    QVariantMap copy = dict;
    if (object.isNull())
        copy.remove(key);
    else
        copy.insert(key, object);
    return copy;
}
