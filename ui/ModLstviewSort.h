#pragma once
// Sorting a report list by one column as text, date or number.
//
// The comparison is a strict weak order, and the sort is stable: rows that compare equal keep their
// order. Equal texts compare equal. Numbers compare by value and dates by moment (two texts of one moment
// are equal); cells that are not numbers (in a number column) or not dates (in a date column) come after
// the others, among themselves by text.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace ModLstviewSort {
enum Kind : int32_t { kindText = 1, kindDate = 2, kindNumber = 3 };

// The sort parameters: the column (0 = the row's own text, n = sub-item n), the kind (any other value
// leaves the order as it is) and the direction (0 ascending, other values descending).
struct SortParams
{
    int32_t column = 0;
    int32_t kind = kindText;
    int32_t descending = 0;
};

// What a comparison reads of one cell, parsed once per row rather than at every comparison.
struct SortKey
{
    QString text;
    std::optional<double> number;
    std::optional<QDateTime> date;
};
// The key of a row for a sort; rows put in their place one by one (a list filled while it is shown) compare
// keys made once each.
SortKey keyOf(const QTreeWidgetItem *item, const SortParams &params);
// -1 when key 1 goes before key 2, 1 when after, 0 when they are equal for this sort.
int compareKeys(const SortKey &k1, const SortKey &k2, const SortParams &params);

// Sorts the rows of the list; their collection order (see mListviewDefs) is kept, and selected rows stay
// selected.
void sortListView(QTreeWidget *list, int32_t column, int32_t kind, int32_t descending);
// -1 when row 1 goes before row 2, 1 when after, 0 when they are equal for this sort.
int compareListItems(const QTreeWidgetItem *item1, const QTreeWidgetItem *item2, const SortParams &params);

// The text of a cell as it takes part in a comparison: at most 512 bytes in the ANSI code page.
QString cellText(const QTreeWidgetItem *item, int column);
} // namespace ModLstviewSort
