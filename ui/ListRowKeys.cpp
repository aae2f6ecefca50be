/*
 * Remembers a list's row keys during one filling, reading the keys already present through the
 * given function at the first reserve or claim, so each key is claimed at most once.
 */
#include "ui/ListRowKeys.h"

#include <utility>

ListRowKeys::ListRowKeys(std::function<QStringList()> present) : m_present(std::move(present))
{}

void ListRowKeys::take()
{
    m_taken = true;
    for (const QString &key : m_present())
        m_keys.insert(key);
}

void ListRowKeys::reserve(int count)
{
    if (!m_taken)
        take();
    if (count > 0)
        m_keys.reserve(m_keys.size() + count);
}

void ListRowKeys::clear()
{
    m_keys.clear();
    m_taken = true;
}

bool ListRowKeys::claim(const QString &key)
{
    if (!m_taken)
        take();
    if (key.isEmpty() || m_keys.contains(key))
        return false;
    m_keys.insert(key);
    return true;
}
