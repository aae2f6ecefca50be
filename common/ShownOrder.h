#pragma once
// The order the file lists show a folder's entries in: by their upper-cased names, then by the names as they are.
#include <QString>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ShownOrder {

// Sorts entries with a QString `name` member. Each name's upper case is made once: a folder of many thousand
// files would otherwise make it for every comparison.
template <typename Entry> void sortByName(std::vector<Entry> &entries)
{
    std::vector<std::pair<QString, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(entries[i].name.toUpper(), i);
    std::stable_sort(keys.begin(), keys.end(), [&entries](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : entries[a.second].name < entries[b.second].name;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto &k : keys)
        sorted.push_back(std::move(entries[k.second]));
    entries = std::move(sorted);
}

} // namespace ShownOrder
