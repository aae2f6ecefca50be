/*
 * Holds the pairs the window shows and changes them in place. fill numbers one keyed pair per
 * duplicate across all groups. swap, remove and gather then edit that list.
 */
#include "manager/tools/DupPairs.h"

void DupPairs::fill(const DupResult &result)
{
    m_rows.clear();
    qint32 r = 0;
    for (const DupGroup &g : result.groups) {
        if (g.orig < 0)
            continue;
        for (qint32 d = 1; d <= g.dupCount; ++d) {
            // A group claiming more duplicates than the items hold stops at the array end.
            const size_t at = size_t(g.orig + d);
            if (at >= result.items.size())
                break;
            // The count r runs across groups, so keys stay unique: groups with two and one
            // duplicates give k1, k2, k3.
            ++r;
            m_rows.push_back(
                DupPair{QStringLiteral("k") + QString::number(r), result.items[size_t(g.orig)], result.items[at], r});
        }
    }
}

int DupPairs::indexOfKey(const QString &key) const
{
    for (int i = 0; i < count(); ++i)
        if (m_rows[size_t(i)].key == key)
            return i;
    return -1;
}

bool DupPairs::swap(int pos)
{
    if (pos < 0 || pos >= count())
        return false;
    std::swap(m_rows[size_t(pos)].orig, m_rows[size_t(pos)].dup);
    return true;
}

bool DupPairs::remove(int pos)
{
    if (pos < 0 || pos >= count())
        return false;
    m_rows.erase(m_rows.begin() + pos);
    return true;
}

std::vector<int> DupPairs::gather(const std::function<bool()> &stopped, const std::function<void()> &pump)
{
    std::vector<int> swapped;
    const int n = count();
    // The loop is bounded by the current count as well, so rows removed during pump are never
    // read.
    for (int r = 0; r < n && r < count(); ++r) {
        if (stopped && stopped())
            break;
        const DupItem &d = m_rows[size_t(r)].dup;
        // Pair r's own original counts too. A pair whose original shares the duplicate's parent
        // and library is swapped.
        for (int i = 0; i <= r; ++i) {
            const DupItem &o = m_rows[size_t(i)].orig;
            if (o.pid == d.pid && o.libNo == d.libNo) {
                swap(r);
                swapped.push_back(r);
                break;
            }
        }
        if (pump)
            pump();
    }
    return swapped;
}

bool DupPairs::sameColumns(const DupPair &pair, bool size, bool title, bool format)
{
    // Each false flag skips its column, so all false always matches.
    return (!size || pair.orig.size == pair.dup.size) && (!title || pair.orig.bt == pair.dup.bt) &&
           (!format || pair.orig.gs == pair.dup.gs);
}
