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
    // Nearly every key has three units or more: read them without a test for each.
    if (length >= 3)
        return tag | quint64(units[0].unicode()) | quint64(units[1].unicode()) << 16
               | quint64(units[2].unicode()) << 32;
    for (qsizetype i = 0; i < length; ++i)
        tag |= quint64(units[i].unicode()) << (16 * i);
    return tag;
}

template <typename Word>
inline Word wordAt(const char* bytes)
{
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether two keys of the same length agree past their first three units, which their tags
// already hold. Keys are a few words long: they are compared a word at a time in place, which
// costs less than a call to memcmp; the last word may overlap the one before it.
inline bool sameUnitsPastTag(const QChar* a, const QChar* b, qsizetype length)
{
    constexpr qsizetype kTagUnits = 3;
    if (length <= kTagUnits || a == b)
        return true;
    const char* p = reinterpret_cast<const char*>(a + kTagUnits);
    const char* q = reinterpret_cast<const char*>(b + kTagUnits);
    const size_t bytes = size_t(length - kTagUnits) * sizeof(QChar);
    if (bytes >= sizeof(quint64)) {
        const size_t last = bytes - sizeof(quint64);
        for (size_t i = 0; i < last; i += sizeof(quint64))
            if (wordAt<quint64>(p + i) != wordAt<quint64>(q + i))
                return false;
        return wordAt<quint64>(p + last) == wordAt<quint64>(q + last);
    }
    if (bytes >= sizeof(quint32))
        return wordAt<quint32>(p) == wordAt<quint32>(q)
               && wordAt<quint32>(p + bytes - sizeof(quint32)) == wordAt<quint32>(q + bytes - sizeof(quint32));
    return wordAt<quint16>(p) == wordAt<quint16>(q);
}

} // namespace KFDictionaryReaderDetail


size_t KFDictionaryReader::slotOf(quint64 tag)
{
    // Fibonacci hashing: the top bits of the product mix every unit of the tag.
    return size_t((tag * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

KFDictionaryReader::KFDictionaryReader(const QVariantMap& dictionary) : m_map(dictionary)
{
    if (dictionary.size() > kIndexedKeys)
        return;
    m_slots.fill(0);
    qsizetype count = 0;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const quint64 tag = KFDictionaryReaderDetail::tagOf(it.key());
        m_entries[size_t(count)] = {tag, &it.key(), &it.value()};
        m_lengths |= lengthBit(it.key().size());
        size_t slot = slotOf(tag);
        while (m_slots[slot] != 0)
            slot = (slot + 1) & (kSlots - 1);
        m_slots[slot] = quint8(++count);
    }
    m_count = count;
}

namespace KFDictionaryReaderDetail {

// Kept out of find, whose own path then makes no call.
[[gnu::noinline]] const QVariant* findInMap(const QVariantMap& map, const QString& key)
{
    const auto it = map.constFind(key);
    return it == map.cend() ? nullptr : &it.value();
}

} // namespace KFDictionaryReaderDetail

const QVariant* KFDictionaryReader::find(const QString& key) const
{
    if (m_count < 0)
        return KFDictionaryReaderDetail::findInMap(m_map, key);
    if (!(m_lengths & lengthBit(key.size())))
        return nullptr;
    const quint64 tag = KFDictionaryReaderDetail::tagOf(key);
    // The table is at most half full, so the probe always ends at an empty slot.
    for (size_t slot = slotOf(tag); m_slots[slot] != 0; slot = (slot + 1) & (kSlots - 1)) {
        const Entry& entry = m_entries[size_t(m_slots[slot] - 1)];
        // The tag keeps only the low 16 bits of a length: a key from a file may be longer.
        if (entry.tag == tag && entry.key->size() == key.size()
            && KFDictionaryReaderDetail::sameUnitsPastTag(entry.key->constData(), key.constData(), key.size()))
            return entry.value;
    }
    return nullptr;
}

QVariant KFDictionaryReader::value(const QString& key) const
{
    const QVariant* found = find(key);
    return found ? *found : QVariant();
}
