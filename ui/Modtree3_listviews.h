#pragma once
// The column-click sort of report lists and the selection collectors the windows use.
//
// A list's sort key and order are its header's sort indicator (section and order); the column header's
// tag (mListviewDefs::TagRole of the header item) says how the column sorts: "str" text, "num" number,
// "date" date, anything else not at all. The header icons "up" and "down" come from the list's
// column-header icons (setColumnHeaderIcons).
#include <QIcon>
#include <QString>

#include <cstdint>

#include "common/vbarray.h"

class QTreeWidget;

namespace Modtree3 {
// The small grey triangle that marks a sorted column, pointing up or down.
QIcon headerArrowIcon(bool up);
// Gives the list the icons that mark the sorted column.
void setColumnHeaderIcons(QTreeWidget *list, const QIcon &up, const QIcon &down);
// Sorts by the list's sort key column in its sort order, after marking that header with "down"
// (descending) or "up"; nothing is sorted when the icon is missing or the column does not exist.
void sortListByColumn(QTreeWidget *list);
// What a column-header click does: the same column toggles the order, another column sorts ascending.
void columnClickSort(QTreeWidget *list, int column);

// 1-based collection indexes of the selected rows, in collection order; the count.
int getSelectedIndexes(QTreeWidget *list, vb::Array1<int32_t> &indexes);
// Keys of the selected rows, in collection order; the count.
int getSelectedKeys(QTreeWidget *list, vb::Array1<QString> &keys);
// Texts of the selected rows, in display order; the count.
int getSelectedTexts(QTreeWidget *list, vb::Array1<QString> &texts);
} // namespace Modtree3
