#pragma once
// The duplicate finder's result: the content records found, grouped by CRC, and the pairs shown.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class ctreebook;

// One content record found by the search.
struct DupItem
{
    qint32 id = 0;
    qint32 pid = 0; // 0 when the tree record is missing (or not looked up: a record without a duplicate)
    QString bt;     // "" likewise
    qint32 crc = 0;
    qint32 size = 0;
    QString gs;
    bool zed = false;
    qint16 libNo = 0; // position of its library in the search's library list, from 1

    bool operator==(const DupItem &) const = default;
};

// All records that share one CRC: the original items[orig] and its duplicates items[orig + 1 ..
// orig + dupCount]. A group read back from a result file without duplicates has no original (orig -1).
struct DupGroup
{
    qint32 orig = -1;
    qint32 dupCount = 0;
};

// One array of records and the groups over it, so a search never holds its records twice.
struct DupResult
{
    std::vector<DupItem> items;
    std::vector<DupGroup> groups;

    qint32 groupCount() const { return qint32(groups.size()); }
    void clear()
    {
        items.clear();
        items.shrink_to_fit();
        groups.clear();
        groups.shrink_to_fit();
    }
};

// The libraries of a search or a loaded result: entry k - 1 holds library number k; an entry that could not
// be taken (listed twice, password refused) is null and its number stays reserved.
using DupLibraries = std::vector<std::shared_ptr<ctreebook>>;

// The library object of library number k; null when there is none.
inline ctreebook *dupLibrary(const DupLibraries &libs, qint32 k)
{
    return k >= 1 && k <= qint32(libs.size()) ? libs[size_t(k - 1)].get() : nullptr;
}
