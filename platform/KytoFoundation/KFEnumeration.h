#pragma once
// A table of names for the values of an enumerated setting, so that preferences and archives
// store "gzip" rather than 1; names unknown to the table read as its default value.
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class KFEnumeration {
public:
    KFEnumeration(QList<std::pair<QString, int>> entries, int defaultValue);

    int defaultValue() const { return m_defaultValue; }
    // The value of name; the default for a name the table lacks.
    int valueForName(const QString& name) const;
    // The name of value; the default value's name for a value the table lacks.
    QString nameForValue(int value) const;
    // A stored setting: a name of the table, or a number that is one of its values; anything
    // else (absent, unknown, another type) is the default.
    int valueOfObject(const QVariant& object) const;
    // The value of the user default key, read through the shared preference wrapper.
    int enumeratedValueForPreference(const QString& key) const;

private:
    QList<std::pair<QString, int>> m_entries;
    int m_defaultValue;
};
