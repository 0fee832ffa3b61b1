#pragma once
// A named, ordered list of named colours, in place of the platform's colour lists. The lists
// shipped in the platform bundle's ColorLists folder are read once, at first use, and never
// change afterwards.
#include "AppKit/Color.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

class ColorList {
public:
    ColorList(QString name, QList<std::pair<QString, Color>> entries);

    // Every shipped list, in the order of their names; the same objects for the whole process.
    static const QList<const ColorList*>& availableColorLists();
    static const ColorList* colorListNamed(const QString& name);

    // Reads a list file: one entry a line, RRGGBB or RRGGBBAA in hexadecimal, a space and the
    // name; '#' starts a comment line. Malformed lines are skipped; an unreadable or oversized
    // file gives an empty list.
    static ColorList readFile(const QString& path);

    const QString& name() const { return m_name; }
    QList<QString> allKeys() const;
    std::optional<Color> colorWithKey(const QString& key) const;
    const QList<std::pair<QString, Color>>& entries() const { return m_entries; }

private:
    QString m_name;
    QList<std::pair<QString, Color>> m_entries;
};
