#pragma once
// Objects grouped under keys: each key maps to the list of objects added under it, in the order
// they were added; keys are listed in the order they first appeared. Keys compare with their
// own equality (pointer and Ref keys: by identity).
#include <QList>
#include <functional>
#include <unordered_map>
#include <vector>

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class KFMultiValueDictionary {
public:
    void addObjectForKey(const Value& value, const Key& key)
    {
        auto [it, inserted] = m_groups.try_emplace(key);
        if (inserted)
            m_keys.push_back(key);
        it->second.push_back(value);
    }
    void addObjectsForKey(const QList<Value>& values, const Key& key)
    {
        for (const Value& v : values)
            addObjectForKey(v, key);
    }

    // The objects under key, in the order added; empty when there are none.
    QList<Value> arrayForKey(const Key& key) const
    {
        auto it = m_groups.find(key);
        return it == m_groups.end() ? QList<Value>() : it->second;
    }
    // The first object under key, or an empty value.
    Value firstObjectForKey(const Key& key) const
    {
        auto it = m_groups.find(key);
        return it == m_groups.end() || it->second.isEmpty() ? Value{} : it->second.first();
    }
    bool containsKey(const Key& key) const { return m_groups.count(key) != 0; }

    // Removes one equal object from key's group (the group goes when it empties).
    void removeObjectForKey(const Value& value, const Key& key)
    {
        auto it = m_groups.find(key);
        if (it == m_groups.end())
            return;
        it->second.removeOne(value);
        if (it->second.isEmpty())
            removeObjectsForKey(key);
    }
    void removeObjectsForKey(const Key& key)
    {
        if (m_groups.erase(key))
            std::erase(m_keys, key);
    }

    // Keys in the order they first appeared (the key enumerator).
    const std::vector<Key>& allKeys() const { return m_keys; }
    qsizetype count() const { return qsizetype(m_keys.size()); }
    bool isEmpty() const { return m_keys.empty(); }

private:
    std::unordered_map<Key, QList<Value>, Hash> m_groups;
    std::vector<Key> m_keys;
};
