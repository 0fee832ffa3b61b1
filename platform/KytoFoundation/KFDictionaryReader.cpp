#include "KytoFoundation/KFDictionaryReader.h"

#include <cstring>

namespace KFDictionaryReaderDetail {

// The length and the first three UTF-16 units: keys of a loader's dictionary rarely share all of
// them, so a tag match is nearly always the key.
inline quint64 tagOf(const QString& key)
{
    const qsizetype length = key.size();
    const QChar* units = key.constData();
    quint64 tag = quint64(length) << 48;
    for (qsizetype i = 0; i < 3 && i < length; ++i)
        tag |= quint64(units[i].unicode()) << (16 * i);
    return tag;
}

} // namespace KFDictionaryReaderDetail


KFDictionaryReader::KFDictionaryReader(const QVariantMap& dictionary) : m_map(dictionary)
{
    if (dictionary.size() > kIndexedKeys)
        return;
    qsizetype count = 0;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        m_entries[size_t(count++)] = {KFDictionaryReaderDetail::tagOf(it.key()), &it.key(), &it.value()};
    m_count = count;
}

const QVariant* KFDictionaryReader::find(const QString& key) const
{
    if (m_count < 0) {
        const auto it = m_map.constFind(key);
        return it == m_map.cend() ? nullptr : &it.value();
    }
    const quint64 tag = KFDictionaryReaderDetail::tagOf(key);
    for (qsizetype i = 0; i < m_count; ++i) {
        const Entry& entry = m_entries[size_t(i)];
        if (entry.tag != tag || entry.key->size() != key.size())
            continue;
        if (entry.key->constData() == key.constData() ||
            std::memcmp(entry.key->constData(), key.constData(), size_t(key.size()) * sizeof(QChar)) == 0)
            return entry.value;
    }
    return nullptr;
}

QVariant KFDictionaryReader::value(const QString& key) const
{
    const QVariant* found = find(key);
    return found ? *found : QVariant();
}
