#pragma once
// Many lookups in one small dictionary, as a loader makes in the dictionary of each graphic it
// reads. The keys are listed once with a tag of their length and first characters, so a lookup
// compares one word per key and the text of a key only on a tag match, where the map would compare
// whole strings at every level of its tree. Most keys a loader asks for are absent, and those are
// the cheapest here. The typed readers of KFDictionary.h take a reader as they take a map.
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

    struct Entry {
        quint64 tag;
        const QString* key;
        const QVariant* value;
    };
    const QVariantMap& m_map;
    qsizetype m_count = -1; // -1: not indexed
    std::array<Entry, kIndexedKeys> m_entries;
};
