#include "document/UniqueNameSet.h"

#include <limits>

void UniqueNameSet::remove(const QString& name)
{
    const auto it = m_holders.find(name);
    if (it == m_holders.end())
        return;
    if (--it.value() > 0)
        return;
    m_holders.erase(it);
    // A freed name may be one a skip passes over.
    m_skips.clear();
}

QString UniqueNameSet::firstFree(const QString& family, qint64 start, const std::function<QString(qint64)>& nameFor)
{
    QHash<qint64, qint64>& skips = m_skips[family];
    qint64 number = start;
    for (;;) {
        // Follow the links past numbers known taken, then point every number passed at the end.
        qint64 end = number;
        for (auto it = skips.constFind(end); it != skips.cend(); it = skips.constFind(end))
            end = it.value();
        for (qint64 k = number; k != end;) {
            const qint64 next = skips.value(k);
            skips.insert(k, end);
            k = next;
        }
        number = end;
        QString candidate = nameFor(number);
        if (!m_holders.contains(candidate) || number == std::numeric_limits<qint64>::max())
            return candidate;
        skips.insert(number, number + 1);
        ++number;
    }
}
