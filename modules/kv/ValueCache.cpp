#include "modules/kv/ValueCache.h"

namespace fernwick::storage::kv {

std::optional<std::string> ValueCache::find(std::string const& key)
{
    auto found = m_index.find(key);
    if (found == m_index.end())
        return std::nullopt;
    m_order.splice(m_order.begin(), m_order, found->second);
    return found->second->value;
}

void ValueCache::put(std::string const& key, std::string value)
{
    erase(key);
    Entry entry { key, std::move(value) };
    if (cost(entry) > m_byteLimit)
        return;
    m_bytes += cost(entry);
    m_order.push_front(std::move(entry));
    // The index's view points into the list node, which never moves.
    m_index.emplace(m_order.front().key, m_order.begin());
    while (m_bytes > m_byteLimit)
        eraseEntry(std::prev(m_order.end()));
}

void ValueCache::erase(std::string const& key)
{
    if (auto found = m_index.find(key); found != m_index.end())
        eraseEntry(found->second);
}

void ValueCache::clear()
{
    m_index.clear();
    m_order.clear();
    m_bytes = 0;
}

void ValueCache::eraseEntry(std::list<Entry>::iterator entry)
{
    m_bytes -= cost(*entry);
    m_index.erase(entry->key);
    m_order.erase(entry);
}

}
