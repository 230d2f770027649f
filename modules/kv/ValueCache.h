#pragma once

// The memory cache of long values, by key. It holds at most a fixed number of bytes and drops the
// least recently used values first; the store reads a dropped value from its file again.
// Not thread-safe: the store uses it on its own queue only.

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fernwick::storage::kv {

class ValueCache {
public:
    explicit ValueCache(std::size_t byteLimit)
        : m_byteLimit(byteLimit)
    {
    }

    // The cached value of `key`, which becomes the most recently used.
    [[nodiscard]] std::optional<std::string> find(std::string const& key);
    // Puts `value` in for `key`; a value larger than the whole limit is not kept.
    void put(std::string const& key, std::string value);
    void erase(std::string const& key);
    void clear();

    [[nodiscard]] std::size_t bytes() const { return m_bytes; }
    [[nodiscard]] std::size_t byteLimit() const { return m_byteLimit; }

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    static std::size_t cost(Entry const& entry) { return entry.key.size() + entry.value.size(); }
    void eraseEntry(std::list<Entry>::iterator);

    std::size_t m_byteLimit;
    std::size_t m_bytes = 0;
    // Most recently used first.
    std::list<Entry> m_order;
    std::unordered_map<std::string_view, std::list<Entry>::iterator> m_index;
};

}
