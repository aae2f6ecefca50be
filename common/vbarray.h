#pragma once
// Lists indexed from 1, like the positions that windows, settings files and the history count from 1.
//
// A list is a std::vector whose element 0 is unused: a list of n entries has size n + 1. A vector of size 0
// is "unallocated" (its upper bound is 0, as for a list that was never dimensioned); a vector of size 1 is
// allocated but empty. Members that must leave the caller's list "exactly as it was" on failure take it by
// reference and touch it only on success.
#include <cstddef>
#include <vector>

namespace vb {
template <class T> using Array1 = std::vector<T>;

template <class T> int ubound(const std::vector<T> &a)
{
    return a.empty() ? 0 : static_cast<int>(a.size()) - 1;
}

template <class T> bool isAllocated(const std::vector<T> &a)
{
    return !a.empty();
}

// Dimensions the list for entries 1..n (element 0 unused), dropping what it held.
template <class T> void redim(std::vector<T> &a, int n)
{
    a.assign(static_cast<std::size_t>(n < 0 ? 0 : n) + 1, T{});
}

// Grows or shrinks to entries 1..n keeping the entries that still fit.
template <class T> void redimPreserve(std::vector<T> &a, int n)
{
    a.resize(static_cast<std::size_t>(n < 0 ? 0 : n) + 1);
}
} // namespace vb
