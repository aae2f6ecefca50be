// File-name sorting. Every sort leaves the order an exchange sort leaves (for i: for j > i: swap when key j <
// key i), because the order it leaves equal keys in is part of the result (imports store files in this order): for
// keys 2, 2, 1 it gives 1, the second 2, then the first 2. That order is computed in O(n log n) instead of by
// running the exchanges. Keys are computed once per entry and travel with it.
#include "common/clsFilePath.h"

#include "common/vbnum.h"

#include <QDateTime>
#include <QFileInfo>

#include <unicode/ucol.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>

namespace {
// Counts over positions 0 .. n-1.
class SortCounts
{
public:
    explicit SortCounts(size_t n) : m_tree(n + 1, 0) {}
    void add(size_t at, int by)
    {
        for (size_t i = at + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += by;
    }
    // The sum over positions [0, end).
    int below(size_t end) const
    {
        int sum = 0;
        for (size_t i = end; i > 0; i -= i & (~i + 1))
            sum += m_tree[i];
        return sum;
    }
    // The position where the running sum first exceeds k (counts of 0 and 1).
    size_t kth(int k) const
    {
        size_t at = 0;
        size_t step = 1;
        while (step * 2 < m_tree.size())
            step *= 2;
        for (; step > 0; step /= 2)
            if (at + step < m_tree.size() && m_tree[at + step] <= k) {
                at += step;
                k -= m_tree[at];
            }
        return at;
    }

private:
    std::vector<int> m_tree;
};

// The order the exchange sort leaves keys[0 .. n-1] in, as indices. Sorted by key; within equal keys v, only the
// entries with keys up to v decide it: the first entry of v that is at the front of what is left, with a smaller
// key somewhere after it, is exchanged to the place of the next smaller key, behind the entries of v between. Read
// along the original order, that is a ring of the entries of v seen so far, each new one put in behind the
// current first and the first moving on by one for each smaller key met, while any entry of v has been seen.
template <class Key> std::vector<size_t> exchangeOrder(const std::vector<Key> &keys)
{
    const size_t n = keys.size();
    std::vector<size_t> byKey(n);
    std::iota(byKey.begin(), byKey.end(), size_t(0));
    std::stable_sort(byKey.begin(), byKey.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    SortCounts smaller(n);
    std::vector<size_t> order;
    order.reserve(n);
    for (size_t g = 0; g < n;) {
        size_t h = g + 1;
        while (h < n && !(keys[byKey[g]] < keys[byKey[h]]))
            ++h;
        const size_t size = h - g;
        // Where each entry of the group goes into the ring, which is kept as a row and the index of its first.
        std::vector<int> insertedAt(size);
        size_t first = 0;
        for (size_t t = 0; t < size; ++t) {
            insertedAt[t] = static_cast<int>(first);
            const size_t ring = t + 1;
            const size_t from = byKey[g + t] + 1;
            const size_t to = t + 1 < size ? byKey[g + t + 1] : n;
            const auto met = static_cast<size_t>(smaller.below(to) - smaller.below(from));
            first = (first + 1 + met) % ring;
        }
        // The row: each entry inserted at its index, found from the last one back among the places still free.
        SortCounts free(size);
        for (size_t i = 0; i < size; ++i)
            free.add(i, 1);
        std::vector<size_t> row(size);
        for (size_t t = size; t-- > 0;) {
            const size_t place = free.kth(insertedAt[t]);
            row[place] = byKey[g + t];
            free.add(place, -1);
        }
        for (size_t i = 0; i < size; ++i)
            order.push_back(row[(first + i) % size]);
        for (size_t t = g; t < h; ++t)
            smaller.add(byKey[t], 1);
        g = h;
    }
    return order;
}

// Sorts names(1 .. n) as the exchange sort would. keyOf(name) answers the key or nothing; nothing, or an index
// beyond the array, ends the exchange sort in its first pass, where it is met, with the exchanges of that pass made
// so far: so here too. Answers false when the sort ended early.
template <class Key, class KeyOf> bool exchangeSort(vb::Array1<QString> &names, int32_t n, KeyOf keyOf)
{
    const int ub = vb::ubound(names);
    std::vector<Key> keys;
    int end = 1;
    for (; end <= n; ++end) {
        std::optional<Key> key;
        if (end <= ub)
            key = keyOf(names[end]);
        if (!key)
            break;
        keys.push_back(std::move(*key));
    }
    if (end <= n) {
        for (int j = 2; j < end; ++j)
            if (keys[j - 1] < keys[0]) {
                std::swap(names[1], names[j]);
                std::swap(keys[0], keys[j - 1]);
            }
        return false;
    }
    if (keys.size() < 2)
        return true;
    const std::vector<size_t> order = exchangeOrder(keys);
    std::vector<QString> sorted;
    sorted.reserve(order.size());
    for (size_t i : order)
        sorted.push_back(names[static_cast<int>(i) + 1]);
    for (size_t i = 0; i < sorted.size(); ++i)
        names[static_cast<int>(i) + 1] = std::move(sorted[i]);
    return true;
}

struct CollatorCloser
{
    void operator()(UCollator *c) const { ucol_close(c); }
};

// Chinese reading order (pinyin), Latin letters before Chinese characters; case and full or half width make no
// difference (both are third-level differences).
std::unique_ptr<UCollator, CollatorCloser> chineseCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> c(ucol_open("zh", &status));
    if (U_FAILURE(status) || !c)
        return nullptr;
    ucol_setStrength(c.get(), UCOL_SECONDARY);
    const int32_t order[] = {USCRIPT_LATIN, USCRIPT_HAN};
    ucol_setReorderCodes(c.get(), order, 2, &status);
    return U_FAILURE(status) ? nullptr : std::move(c);
}

QByteArray sortKey(const UCollator *c, const QString &text)
{
    const auto *u = reinterpret_cast<const UChar *>(text.utf16());
    const auto len = static_cast<int32_t>(text.size());
    QByteArray key(64, '\0');
    int32_t need = ucol_getSortKey(c, u, len, reinterpret_cast<uint8_t *>(key.data()), key.size());
    if (need > key.size()) {
        key.resize(need);
        need = ucol_getSortKey(c, u, len, reinterpret_cast<uint8_t *>(key.data()), key.size());
    }
    key.resize(need);
    return key;
}

// The last run of ASCII digits in the text as a number; 0 when there is none or it does not fit in 32 bits.
int32_t getLastNumber(const QString &title)
{
    auto isDigit = [](QChar c) { return c >= '0' && c <= '9'; };
    qsizetype end = title.size();
    while (end > 0 && !isDigit(title[end - 1]))
        --end;
    qsizetype start = end;
    while (start > 0 && isDigit(title[start - 1]))
        --start;
    if (start == end)
        return 0;
    int64_t v = 0;
    for (qsizetype i = start; i < end; ++i) {
        v = v * 10 + (title[i].unicode() - '0');
        if (v > std::numeric_limits<int32_t>::max())
            return 0;
    }
    return static_cast<int32_t>(v);
}

// Whole seconds; a file that cannot be read stands before every other.
qint64 fileTime(const QString &name, bool creation)
{
    const QFileInfo fi(name);
    if (!fi.exists())
        return std::numeric_limits<qint64>::min();
    QDateTime t = creation ? fi.birthTime() : fi.lastModified();
    if (!t.isValid()) // file systems that keep no creation time: the content's time is the nearest
        t = fi.lastModified();
    if (!t.isValid())
        return std::numeric_limits<qint64>::min();
    return t.toSecsSinceEpoch();
}

bool sortByDate(vb::Array1<QString> &names, int32_t n, bool creation)
{
    if (n < 0 || n > vb::ubound(names))
        return false;
    exchangeSort<qint64>(names, n, [creation](const QString &name) { return fileTime(name, creation); });
    return true;
}
} // namespace

void clsFilePath::sortfnamesByStr(vb::Array1<QString> &names, int32_t n)
{
    if (n < 1 || vb::ubound(names) < 1)
        return;
    const auto collator = chineseCollator();
    const int width = static_cast<int>(getFileTitleName(names[1], false).size()) + 6;
    exchangeSort<QByteArray>(names, n, [&](const QString &name) {
        const QString key = padRight(getFileTitleName(name, false), width);
        return collator ? sortKey(collator.get(), key) : key.toCaseFolded().toUtf8();
    });
}

void clsFilePath::sortfnamesByChnStr(vb::Array1<QString> &names, int32_t n)
{
    exchangeSort<QString>(names, n, [this](const QString &name) { return getFileTitleName(name, false); });
}

void clsFilePath::sortfnamesByNum(vb::Array1<QString> &names, int32_t n)
{
    exchangeSort<int32_t>(names, n,
                          [this](const QString &name) { return getLastNumber(getFileTitleName(name, false)); });
}

void clsFilePath::sortfnames3(vb::Array1<QString> &names, int32_t n, const QString &sep)
{
    exchangeSort<int32_t>(names, n, [&](const QString &name) {
        QString title = getFileTitleName(name, false);
        if (!sep.isEmpty())
            title.replace(sep, QStringLiteral("0"));
        return vb::CLng(title);
    });
}

bool clsFilePath::sortfnamesByCreateDate(vb::Array1<QString> &names, int32_t n)
{
    return sortByDate(names, n, true);
}

bool clsFilePath::sortfnamesByWriteDate(vb::Array1<QString> &names, int32_t n)
{
    return sortByDate(names, n, false);
}
