/*
 * Keeps two hashes in step, identifier to object and object to identifier, so registering and
 * removing change both. Objects are held as bare addresses and are not retained.
 */
#include "KytoFoundation/KFXMLIdentifierRegistry.h"

#include <QUuid>

QString KFXMLCreateID()
{
    return u'k' + QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex().left(12));
}

QString KFXMLIdentifierRegistry::registerObject(const void* object, const QString& identifier)
{
    if (const QString existing = m_identifiers.value(object); !existing.isNull()) {
        if (identifier.isEmpty() || identifier == existing)
            return existing;
        // The old identifier has to go first, or it would still lead to object after the new one
        // is stored.
        removeObject(object);
    }
    QString chosen = identifier;
    // Also replaces a requested identifier that another object holds, so the caller must use the
    // returned one.
    while (chosen.isEmpty() || m_objects.contains(chosen))
        chosen = KFXMLCreateID();
    m_objects.insert(chosen, object);
    m_identifiers.insert(object, chosen);
    return chosen;
}

void KFXMLIdentifierRegistry::removeObject(const void* object)
{
    const QString identifier = m_identifiers.take(object);
    if (!identifier.isNull())
        m_objects.remove(identifier);
}

void KFXMLIdentifierRegistry::removeAllObjects()
{
    m_objects.clear();
    m_identifiers.clear();
}
