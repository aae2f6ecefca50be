#pragma once
// The pairs the duplicate finder shows: pair r is row r of the originals' list and row r of the duplicates'
// list. The window's two lists mirror these rows one for one; every change goes through here first.
#include "manager/tools/DupModel.h"

#include <functional>
#include <vector>

struct DupPair
{
    QString key; // "k" + the pair number given at fill time; stays with the pair
    DupItem orig;
    DupItem dup;
    qint32 idx = 0; // the pair number given at fill time
};

class DupPairs
{
public:
    // One pair per duplicate of every group, numbered from 1; groups without duplicates give none.
    void fill(const DupResult &result);
    void clear() { m_rows.clear(); }
    int count() const { return int(m_rows.size()); }
    const DupPair &at(int pos) const { return m_rows[size_t(pos)]; }
    const std::vector<DupPair> &rows() const { return m_rows; }
    // Position (from 0) of the pair with this key; -1 when none.
    int indexOfKey(const QString &key) const;
    // The original and the duplicate of the pair at pos change sides (pair number and key stay).
    bool swap(int pos);
    bool remove(int pos);
    // Moves to the original side every duplicate whose category (same parent in the same library) already
    // holds an original in its own or an earlier pair; stops when stopped() answers True. pump runs after
    // each pair. The positions swapped, in order.
    std::vector<int> gather(const std::function<bool()> &stopped, const std::function<void()> &pump);

    // The columns the selection commands and rules compare, as shown: size, title and format texts.
    static bool sameColumns(const DupPair &pair, bool size, bool title, bool format);

private:
    std::vector<DupPair> m_rows;
};
