/*
 * Sorts the top-level rows of a QTreeWidget by one column, as text, number or date. A cell's text
 * is cut to a byte limit measured in the platform's ANSI encoding and parsed once per row into a
 * SortKey. compareKeys puts parsed values first, in value order, and the cells that did not parse
 * after them, in text order. sortListView stable-sorts row indices over these keys, then takes all
 * rows out and puts them back in one step each. It restores the current row and the selection
 * while signals are blocked.
 */
#include "ui/ModLstviewSort.h"

#include "common/vbnum.h"
#include "platform/codepage.h"
#include "ui/ModPublicLists.h"
#include "ui/mListviewDefs.h"

#include <QDateTime>
#include <QLocale>
#include <QTreeWidget>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

namespace ModLstviewSort {
namespace {
// Counted in ANSI bytes, not characters.
constexpr int cellByteLimit = 512;

std::optional<double> numberOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (vb::IsNumeric(t))
        return vb::Val(t);
    // vb::IsNumeric and vb::Val are tried first, then the system locale, then the C locale; the
    // first that accepts the text wins.
    bool ok = false;
    double v = QLocale::system().toDouble(t, &ok);
    if (ok)
        return v;
    v = QLocale::c().toDouble(t, &ok); // accepts "1,234.5"
    if (ok)
        return v;
    return std::nullopt;
}

std::optional<QDateTime> dateOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The first format that matches wins, so longer date-time forms are listed before their
    // date-only prefixes.
    static const char *const formats[] = {
        "yyyy-M-d H:mm:ss", "yyyy/M/d H:mm:ss", "yyyy-M-d H:mm", "yyyy/M/d H:mm",        "yyyy-M-d",
        "yyyy/M/d",         "yyyy.M.d",         "yyyy年M月d日",  "yyyy年M月d日 H:mm:ss", "H:mm:ss",
    };
    // ISO text is tried first, then the fixed formats, then the system locale's short and long
    // forms.
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    if (iso.isValid())
        return iso;
    for (const char *f : formats) {
        QDateTime d = QDateTime::fromString(t, QString::fromUtf8(f));
        // A date-only format gives no QDateTime, so the text is read as a QDate and taken at the
        // start of that day.
        if (!d.isValid()) {
            const QDate day = QDate::fromString(t, QString::fromUtf8(f));
            if (day.isValid())
                d = day.startOfDay();
        }
        if (d.isValid())
            return d;
    }
    const QLocale loc = QLocale::system();
    for (QLocale::FormatType ft : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QDateTime d = loc.toDateTime(t, ft);
        if (d.isValid())
            return d;
        const QDate day = loc.toDate(t, ft);
        if (day.isValid())
            return day.startOfDay();
    }
    return std::nullopt;
}

template <class T> int ordered(const T &a, const T &b, bool descending)
{
    if (a == b)
        return 0;
    // Descending only flips the sign; equal values stay 0.
    const int r = a < b ? -1 : 1;
    return descending ? -r : r;
}

// Parsed cells first (by value), then the others by text.
template <class T>
int compareParsed(const std::optional<T> &a, const std::optional<T> &b, const QString &ta, const QString &tb,
                  bool descending)
{
    if (a && b)
        return ordered(*a, *b, descending);
    // Parsed cells come before unparsed ones in both directions: "12" against "n/a" gives -1
    // ascending and descending.
    if (a)
        return -1;
    if (b)
        return 1;
    return ordered(ta, tb, descending);
}

} // namespace

SortKey keyOf(const QTreeWidgetItem *item, const SortParams &params)
{
    SortKey k;
    k.text = cellText(item, params.column);
    if (params.kind == kindNumber)
        k.number = numberOf(k.text);
    else if (params.kind == kindDate)
        k.date = dateOf(k.text);
    return k;
}

int compareKeys(const SortKey &k1, const SortKey &k2, const SortParams &params)
{
    // Identical texts compare equal for every kind, so two empty cells keep their order.
    if (k1.text == k2.text)
        return 0;
    const bool desc = params.descending != 0;
    switch (params.kind) {
    case kindText:
        return ordered(k1.text, k2.text, desc);
    case kindDate:
        return compareParsed(k1.date, k2.date, k1.text, k2.text, desc);
    case kindNumber:
        return compareParsed(k1.number, k2.number, k1.text, k2.text, desc);
    default:
        // An unknown kind makes every pair equal, which leaves the order unchanged.
        return 0;
    }
}

QString cellText(const QTreeWidgetItem *item, int column)
{
    QString t = item->text(column);
    // Only long cells can pass the byte limit (a character takes at most 4 bytes).
    if (t.size() * 4 > cellByteLimit && platform::toAnsi(t).size() > cellByteLimit) {
        // Keeps the longest prefix whose ANSI bytes fit, one character at a time with surrogate
        // pairs kept whole: 200 two-byte characters keep 256 bytes, that is 128 characters.
        int bytes = 0;
        int cut = 0;
        while (cut < t.size()) {
            const int len = (t.at(cut).isHighSurrogate() && cut + 1 < t.size()) ? 2 : 1;
            const int b = static_cast<int>(platform::toAnsi(t.mid(cut, len)).size());
            if (bytes + b > cellByteLimit)
                break;
            bytes += b;
            cut += len;
        }
        t.truncate(cut);
    }
    return t;
}

int compareListItems(const QTreeWidgetItem *item1, const QTreeWidgetItem *item2, const SortParams &params)
{
    return compareKeys(keyOf(item1, params), keyOf(item2, params), params);
}

void sortListView(QTreeWidget *list, int32_t column, int32_t kind, int32_t descending)
{
    // A column out of range or an unknown kind leaves the list untouched.
    if (!list || column < 0 || column >= list->columnCount())
        return;
    if (kind != kindText && kind != kindDate && kind != kindNumber)
        return;
    mListviewDefs::stampCollectionOrder(list);
    const SortParams params{column, kind, descending};

    const int n = list->topLevelItemCount();
    std::vector<QTreeWidgetItem *> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        rows.push_back(list->topLevelItem(i));
    // Keys are built once per row, so parsing runs n times rather than twice per comparison.
    std::vector<SortKey> keys;
    keys.reserve(rows.size());
    for (const QTreeWidgetItem *r : rows)
        keys.push_back(keyOf(r, params));
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stable, so rows with equal keys keep their current order, and sorting again by the same
    // column changes nothing.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return compareKeys(keys[a], keys[b], params) < 0; });
    std::vector<QTreeWidgetItem *> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t i : order)
        sorted.push_back(rows[i]);
    // Already in order: the list, its selection and its current row are left as they are.
    if (sorted == rows)
        return;

    // Taking rows out of the list drops their selection: remember it and the current row.
    std::unordered_set<const QTreeWidgetItem *> selected;
    for (QTreeWidgetItem *r : rows)
        if (r->isSelected())
            selected.insert(r);
    QTreeWidgetItem *current = list->currentItem();
    // blockSignals returns the earlier state, which is put back at the end, so a caller's own
    // blocking survives.
    const bool blocked = list->blockSignals(true);
    // All rows leave and come back in one change each: row by row, the model, the view and the selection work
    // through the whole list at every row.
    list->invisibleRootItem()->takeChildren();
    list->addTopLevelItems(QList<QTreeWidgetItem *>(sorted.begin(), sorted.end()));
    // NoUpdate sets the current row without touching the selection restored next.
    if (current)
        list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    std::vector<int> selectedAt;
    // The selected rows' positions are taken in the new order, from 0 to n-1.
    for (int i = 0; i < n; ++i)
        if (selected.count(sorted[static_cast<std::size_t>(i)]) > 0)
            selectedAt.push_back(i);
    ModPublic::selectListRows(list, selectedAt);
    list->blockSignals(blocked);
}
} // namespace ModLstviewSort
