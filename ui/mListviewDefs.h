#pragma once
// Display positions and selection of report lists (QTreeWidget with top-level rows only).
//
// A list keeps two orders: the order in which the control shows its rows (changed by sorting) and the
// order in which the rows were added ("collection order"), which sorting keeps. Collection indexes count
// from 1 in collection order; display positions count from 0 in the control's messages and from 1 in
// itemAtIndex.
#include <QRect>
#include <QString>
#include <Qt>

#include <cstdint>
#include <vector>

#include "common/vbarray.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace mListviewDefs {
// Where a row keeps its key and tag (column 0), and the stamp that records its place in collection order.
constexpr int KeyRole = Qt::UserRole + 1;
constexpr int TagRole = Qt::UserRole + 2;
constexpr int CollectionStampRole = Qt::UserRole + 3;

// Flags of getNextItem.
constexpr int32_t LVNI_ALL = 0;
constexpr int32_t LVNI_SELECTED = 2;
// Codes of getItemRect.
constexpr int32_t LVIR_BOUNDS = 0;
constexpr int32_t LVIR_SELECTBOUNDS = 3;

// The display position after `start` (-1: from the first) of the next row that has all of `flags`;
// -1 when there is none.
int32_t getNextItem(QTreeWidget *list, int32_t start, int32_t flags);
// The rectangle of the row at display position `index` (0-based) in the list's viewport; false when
// there is no such row.
bool getItemRect(QTreeWidget *list, int32_t index, QRect &rect, int32_t code);
// A row's lasting id from its display position (0-based), and back; -1 when there is no such row.
int32_t mapIndexToId(QTreeWidget *list, int32_t index);
int32_t mapIdToIndex(QTreeWidget *list, int32_t id);
// The row shown at display position n (from 1); nullptr when there is none.
QTreeWidgetItem *itemAtIndex(QTreeWidget *list, int n);
// Collection indexes (from 1) of the selected rows, in display order; the count.
int getSelectedIndices(QTreeWidget *list, vb::Array1<int32_t> &indexes);
// Keys of the selected rows, in display order; the count.
int getSelectedKeys(QTreeWidget *list, vb::Array1<QString> &keys);

// Collection order support for the sorting and selection helpers.
// Gives every row without a stamp the next stamps, in display order (rows added since the last sort are
// at the end).
void stampCollectionOrder(QTreeWidget *list);
// The rows in collection order.
std::vector<QTreeWidgetItem *> rowsInCollectionOrder(QTreeWidget *list);
// The 1-based collection index of a row; 0 when it is not in the list.
int collectionIndexOf(QTreeWidget *list, QTreeWidgetItem *item);
// The row at a 1-based collection index; nullptr when there is none.
QTreeWidgetItem *itemAtCollectionIndex(QTreeWidget *list, int index);
} // namespace mListviewDefs
