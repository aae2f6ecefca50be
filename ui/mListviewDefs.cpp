/*
 * Maps between the display order of a QTreeWidget's top-level rows and the order in which they
 * were added, using a number kept in each row's CollectionStampRole data. stampCollectionOrder
 * numbers the rows that have no stamp yet, and rowsInCollectionOrder sorts by those numbers; the
 * index, id and selection helpers build on these two. Each collection lookup stamps first, so rows
 * added since the last call are numbered before any comparison.
 */
#include "ui/mListviewDefs.h"

#include <QHash>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace mListviewDefs {
std::vector<QTreeWidgetItem *> rowsInCollectionOrder(QTreeWidget *list)
{
    if (!list)
        return {};
    // Stamping first means no row is compared with a missing stamp, which toLongLong would read as
    // 0 and sort to the front.
    stampCollectionOrder(list);
    std::vector<QTreeWidgetItem *> rows;
    const int n = list->topLevelItemCount();
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        rows.push_back(list->topLevelItem(i));
    // stable_sort keeps rows that share a stamp in display order.
    std::stable_sort(rows.begin(), rows.end(), [](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return a->data(0, CollectionStampRole).toLongLong() < b->data(0, CollectionStampRole).toLongLong();
    });
    return rows;
}

void stampCollectionOrder(QTreeWidget *list)
{
    if (!list)
        return;
    // New stamps continue above the highest existing one, so later rows sort after earlier ones
    // whatever the display order. Example: with stamps 1, 2 and 3, two new rows get 4 and 5 in
    // display order.
    qint64 highest = 0;
    const int n = list->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        const QVariant v = list->topLevelItem(i)->data(0, CollectionStampRole);
        if (v.isValid())
            highest = std::max(highest, v.toLongLong());
    }
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem *it = list->topLevelItem(i);
        if (!it->data(0, CollectionStampRole).isValid())
            it->setData(0, CollectionStampRole, ++highest);
    }
}

int collectionIndexOf(QTreeWidget *list, QTreeWidgetItem *item)
{
    if (!list || !item)
        return 0;
    const auto rows = rowsInCollectionOrder(list);
    const auto it = std::find(rows.begin(), rows.end(), item);
    // The iterator distance is 0-based, hence the +1; 0 is left to mean not found.
    return it == rows.end() ? 0 : static_cast<int>(it - rows.begin()) + 1;
}

QTreeWidgetItem *itemAtCollectionIndex(QTreeWidget *list, int index)
{
    if (!list || index < 1)
        return nullptr;
    const auto rows = rowsInCollectionOrder(list);
    return index <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(index - 1)] : nullptr;
}

int32_t getNextItem(QTreeWidget *list, int32_t start, int32_t flags)
{
    if (!list)
        return -1;
    const int n = list->topLevelItemCount();
    // A start of -1 begins at row 0, and std::max turns any lower start into row 0 as well; with
    // LVNI_ALL the very next row is returned.
    for (int i = std::max(0, start + 1); i < n; ++i) {
        if ((flags & LVNI_SELECTED) && !list->topLevelItem(i)->isSelected())
            continue;
        return i;
    }
    return -1;
}

bool getItemRect(QTreeWidget *list, int32_t index, QRect &rect, int32_t code)
{
    if (!list || index < 0 || index >= list->topLevelItemCount())
        return false;
    QTreeWidgetItem *it = list->topLevelItem(index);
    (void)code; // a row's selection bounds and full bounds are one rectangle in a report list
    rect = list->visualItemRect(it);
    return true;
}

int32_t mapIndexToId(QTreeWidget *list, int32_t index)
{
    if (!list || index < 0 || index >= list->topLevelItemCount())
        return -1;
    stampCollectionOrder(list);
    // The id is the row's stamp, which survives sorting, so mapIdToIndex finds the row again after
    // the display order changes.
    return static_cast<int32_t>(list->topLevelItem(index)->data(0, CollectionStampRole).toLongLong());
}

int32_t mapIdToIndex(QTreeWidget *list, int32_t id)
{
    if (!list)
        return -1;
    stampCollectionOrder(list);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, CollectionStampRole).toLongLong() == id)
            return i;
    return -1;
}

QTreeWidgetItem *itemAtIndex(QTreeWidget *list, int n)
{
    if (!list || n < 1 || n > list->topLevelItemCount())
        return nullptr;
    return list->topLevelItem(n - 1);
}

int getSelectedIndices(QTreeWidget *list, vb::Array1<int32_t> &indexes)
{
    vb::redim(indexes, 0);
    if (!list)
        return 0;
    const auto rows = rowsInCollectionOrder(list);
    // A hash from row to 1-based collection index avoids a linear search for each selected row.
    QHash<const QTreeWidgetItem *, int> indexOf;
    for (std::size_t i = 0; i < rows.size(); ++i)
        indexOf.insert(rows[i], static_cast<int>(i) + 1);
    int count = 0;
    // getNextItem yields 0-based display positions, while itemAtIndex counts from 1, hence i + 1.
    for (int32_t i = getNextItem(list, -1, LVNI_SELECTED); i != -1; i = getNextItem(list, i, LVNI_SELECTED)) {
        // Grown by one per selected row; the value is written at index count, the place just
        // added.
        vb::redimPreserve(indexes, ++count);
        indexes[static_cast<std::size_t>(count)] = indexOf.value(itemAtIndex(list, i + 1));
    }
    return count;
}

int getSelectedKeys(QTreeWidget *list, vb::Array1<QString> &keys)
{
    vb::redim(keys, 0);
    if (!list)
        return 0;
    int count = 0;
    for (int32_t i = getNextItem(list, -1, LVNI_SELECTED); i != -1; i = getNextItem(list, i, LVNI_SELECTED)) {
        vb::redimPreserve(keys, ++count);
        keys[static_cast<std::size_t>(count)] = itemAtIndex(list, i + 1)->data(0, KeyRole).toString();
    }
    return count;
}
} // namespace mListviewDefs
