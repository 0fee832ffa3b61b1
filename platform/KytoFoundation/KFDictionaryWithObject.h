#pragma once
// Copy-on-change of property-list dictionaries.
#include <QString>
#include <QVariantMap>

// A copy of dict with key set to object; a null object removes the key instead.
QVariantMap dictionaryWithObject(const QVariantMap& dict, const QVariant& object, const QString& key);
