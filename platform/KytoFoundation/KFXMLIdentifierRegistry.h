#pragma once
// Identifiers for the objects of one XML document: each registered object gets an identifier
// unique in the registry (the one asked for when it is free, else a fresh one).
#include <QHash>
#include <QString>

// A new identifier: a letter and twelve hexadecimal digits, usable as an XML name.
QString KFXMLCreateID();

class KFXMLIdentifierRegistry {
public:
    // Registers object (again, when it already is) and returns its identifier.
    QString registerObject(const void* object, const QString& identifier = {});
    const void* objectForIdentifier(const QString& identifier) const { return m_objects.value(identifier); }
    // The object's identifier, or a null string.
    QString identifierForObject(const void* object) const { return m_identifiers.value(object); }
    void removeObject(const void* object);
    void removeAllObjects();
    qsizetype count() const { return m_objects.size(); }

private:
    QHash<QString, const void*> m_objects;
    QHash<const void*, QString> m_identifiers;
};
