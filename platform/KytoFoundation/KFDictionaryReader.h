#pragma once
// Many lookups in one small dictionary, as a loader makes in the dictionary of each graphic it
// reads. The keys are listed once with a tag of their length and first characters and placed in a
// small hash table by that tag, so a lookup compares a word or two and the text of a key only on a
// tag match, where the map would compare whole strings at every level of its tree. Most keys a
// loader asks for are absent, and those are the cheapest here: they stop at the first empty slot.
// The typed readers of KFDictionary.h take a reader as they take a map.
#include <QString>
#include <QVariant>

#include <array>

class KFDictionaryReader {
public:
    // The dictionary must outlive the reader and stay unchanged while it is used.
    explicit KFDictionaryReader(const QVariantMap& dictionary);
    KFDictionaryReader(const KFDictionaryReader&) = delete;
    KFDictionaryReader& operator=(const KFDictionaryReader&) = delete;

    // The value under key, not copied; null when the key is absent.
    const QVariant* find(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }
    QVariant value(const QString& key) const;
    const QVariantMap& map() const { return m_map; }

private:
    // Larger dictionaries are rare among what loaders read; they are looked up in the map.
    static constexpr qsizetype kIndexedKeys = 32;

    // Twice as many slots as keys at most, so that a probe for an absent key meets an empty slot
    // within a step or two.
    static constexpr int kSlotBits = 6;
    static constexpr size_t kSlots = size_t(1) << kSlotBits;
    static_assert(kSlots >= 2 * kIndexedKeys && kIndexedKeys < 255);

    struct Entry {
        quint64 tag;
        const QString* key;
        const QVariant* value;
    };
    static size_t slotOf(quint64 tag);

    // One bit for each key length (modulo 64) the dictionary holds: most keys a loader asks for
    // and misses have a length no key has, and are answered without hashing.
    static quint64 lengthBit(qsizetype length) { return quint64(1) << (quint64(length) & 63); }

    const QVariantMap& m_map;
    qsizetype m_count = -1; // -1: not indexed
    quint64 m_lengths = 0;
    std::array<quint8, kSlots> m_slots; // an entry's index + 1, 0 for an empty slot (probed linearly)
    std::array<Entry, kIndexedKeys> m_entries;
};
