#pragma once
// The names taken among a canvas's layers or a document's canvases, counted (a file may hold one
// name twice until it is made unique), and the first free numbered form of a name ("Layer 7"),
// found in amortised constant time so that making a thousand names unique stays linear.
#include <QHash>
#include <QString>

#include <functional>

class UniqueNameSet {
public:
    void reserve(qsizetype count) { m_holders.reserve(count); }
    void insert(const QString& name) { ++m_holders[name]; }
    // One holder of the name fewer.
    void remove(const QString& name);
    bool contains(const QString& name) const { return m_holders.contains(name); }

    // The first of nameFor(start), nameFor(start + 1), … that is not taken. The family names the
    // numbering (one per base text and pattern): numbers found taken in a family are skipped by
    // later calls in the same family until a name is removed.
    QString firstFree(const QString& family, qint64 start, const std::function<QString(qint64)>& nameFor);

private:
    QHash<QString, qint64> m_holders;
    // Per family, numbers known taken, each linked to a later number to try.
    QHash<QString, QHash<qint64, qint64>> m_skips;
};
