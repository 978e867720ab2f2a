#pragma once
// A vector of values in the order their keys were first added, plus an ordered map from
// each key to its value's position. No locking: owners lock around it.
//
// Invariant: every position 0 .. size - 1 is named by exactly one key, and the map names
// no other position.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

template <typename K, typename V>
class KeyedVector {
public:
    // An existing key keeps its position and gets the new value; a new key is appended.
    void Add(const K& key, V value)
    {
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            m_values[static_cast<std::size_t>(it->second)] = std::move(value);
            return;
        }
        m_values.push_back(std::move(value));
        m_index.emplace(key, static_cast<std::int64_t>(m_values.size() - 1));
    }

    // Throws a wide-text exception for a missing key: callers test the key first, so
    // reaching it marks a program error.
    V& Get(const K& key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end()) throw kMissingKeyText;
        return m_values[static_cast<std::size_t>(it->second)];
    }
    const V& Get(const K& key) const { return const_cast<KeyedVector*>(this)->Get(key); }

    // The key's position, or -1.
    std::int64_t IndexOf(const K& key) const
    {
        auto it = m_index.find(key);
        return it == m_index.end() ? -1 : it->second;
    }
    bool Contains(const K& key) const { return m_index.find(key) != m_index.end(); }

    void Erase(const K& key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end() || it->second < 0) return;
        EraseAt(static_cast<std::size_t>(it->second));
    }

    // A position past the end changes nothing.
    void EraseAt(std::size_t position)
    {
        if (position >= m_values.size()) return;
        auto p = static_cast<std::int64_t>(position);
        std::vector<K> named;
        for (auto& [key, index] : m_index) {
            if (index == p) named.push_back(key);
            else if (index > p) --index;
        }
        m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(position));
        for (const K& key : named) m_index.erase(key);
    }

    // Every key in the map's ascending order (not the insertion order).
    std::vector<K> Keys() const
    {
        std::vector<K> keys;
        keys.reserve(m_index.size());
        for (const auto& entry : m_index) keys.push_back(entry.first);
        return keys;
    }

    void Clear()
    {
        m_values.clear();
        m_index.clear();
    }

    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    // The caller guarantees that the position is valid.
    V& operator[](std::size_t position) { return m_values[position]; }
    const V& operator[](std::size_t position) const { return m_values[position]; }
    V& at(std::size_t position) { return m_values[position]; }

    static constexpr const wchar_t* kMissingKeyText =
        L"call KeyedVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key";

private:
    std::vector<V> m_values;
    std::map<K, std::int64_t> m_index;
};
