/*
 * Sorts report lists by a clicked column and collects the selected rows' indexes, keys and texts
 * into 1-based arrays. A column click moves the header's sort indicator. sortListByColumn then
 * reads that indicator, puts the up or down icon stored on the list by setColumnHeaderIcons onto
 * that header cell, and hands the column's tag-derived kind to ModLstviewSort. So
 * setColumnHeaderIcons must have run before any sort does anything. The collectors walk rows in
 * mListviewDefs' collection order and grow their output arrays by one slot per selected row.
 */
#include "ui/Modtree3_listviews.h"

#include "ui/ModLstviewSort.h"
#include "ui/mListviewDefs.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QTreeWidget>
#include <QVariant>

namespace Modtree3 {
namespace {
// Dynamic property names on the list: setColumnHeaderIcons writes them and sortListByColumn reads
// them back.
constexpr const char *upProperty = "columnHeaderIconUp";
constexpr const char *downProperty = "columnHeaderIconDown";
} // namespace

QIcon headerArrowIcon(bool up)
{
    // A transparent 16×16 pixmap: the triangle spans x 4 to 12 and y 5 to 11, with its apex at x 8
    // on the top edge for up and on the bottom edge for down.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    const QPolygonF tri = up ? QPolygonF({QPointF(4, 11), QPointF(12, 11), QPointF(8, 5)})
                             : QPolygonF({QPointF(4, 5), QPointF(12, 5), QPointF(8, 11)});
    p.drawPolygon(tri);
    // The painter must be ended before the pixmap is turned into an icon.
    p.end();
    return QIcon(pm);
}

void setColumnHeaderIcons(QTreeWidget *list, const QIcon &up, const QIcon &down)
{
    if (!list)
        return;
    list->setProperty(upProperty, QVariant::fromValue(up));
    list->setProperty(downProperty, QVariant::fromValue(down));
}

void sortListByColumn(QTreeWidget *list)
{
    if (!list)
        return;
    const int column = list->header()->sortIndicatorSection();
    // The indicator section is -1 when no column is sorted, and it may name a column past the
    // current column count.
    if (column < 0 || column >= list->columnCount())
        return;
    const bool descending = list->header()->sortIndicatorOrder() == Qt::DescendingOrder;
    const QVariant icon = list->property(descending ? downProperty : upProperty);
    // Without an icon for this order the whole sort is skipped and the header is left untouched.
    if (!icon.isValid() || icon.value<QIcon>().isNull())
        return;
    QTreeWidgetItem *header = list->headerItem();
    header->setIcon(column, icon.value<QIcon>());
    // The header cell's tag picks the comparison. An untagged or unknown column returns after the
    // icon was already set, so it shows the arrow but stays unsorted.
    const QString tag = header->data(column, mListviewDefs::TagRole).toString();
    int32_t kind = 0;
    if (tag == QLatin1String("str"))
        kind = ModLstviewSort::kindText;
    else if (tag == QLatin1String("num"))
        kind = ModLstviewSort::kindNumber;
    else if (tag == QLatin1String("date"))
        kind = ModLstviewSort::kindDate;
    else
        return;
    // The order is passed as 1 for descending and 0 for ascending.
    ModLstviewSort::sortListView(list, column, kind, descending ? 1 : 0);
}

void columnClickSort(QTreeWidget *list, int column)
{
    if (!list)
        return;
    QHeaderView *h = list->header();
    Qt::SortOrder order = Qt::AscendingOrder;
    // Clicking the indicator's own column flips its order. For example, with column 2 ascending, a
    // second click on column 2 sorts it descending, while a click on column 3 starts that column
    // ascending.
    if (h->sortIndicatorSection() == column)
        order = h->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    h->setSortIndicator(column, order);
    sortListByColumn(list);
}

int getSelectedIndexes(QTreeWidget *list, vb::Array1<int32_t> &indexes)
{
    // Emptied first, so a null list answers 0 with an empty array.
    vb::redim(indexes, 0);
    if (!list)
        return 0;
    const auto rows = mListviewDefs::rowsInCollectionOrder(list);
    int count = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->isSelected()) {
            vb::redimPreserve(indexes, ++count);
            // Slot count holds the row's 1-based position; for example, rows 0 and 3 selected give
            // indexes[1] = 1 and indexes[2] = 4.
            indexes[static_cast<std::size_t>(count)] = static_cast<int32_t>(i) + 1;
        }
    }
    return count;
}

int getSelectedKeys(QTreeWidget *list, vb::Array1<QString> &keys)
{
    vb::redim(keys, 0);
    int count = 0;
    for (QTreeWidgetItem *row : mListviewDefs::rowsInCollectionOrder(list)) {
        if (row->isSelected()) {
            vb::redimPreserve(keys, ++count);
            keys[static_cast<std::size_t>(count)] = row->data(0, mListviewDefs::KeyRole).toString();
        }
    }
    return count;
}

int getSelectedTexts(QTreeWidget *list, vb::Array1<QString> &texts)
{
    vb::redim(texts, 0);
    vb::Array1<int32_t> indexes;
    // The indexes are 1-based collection positions, so 1 is subtracted to reach rows; only column
    // 0's text is taken.
    const int n = mListviewDefs::getSelectedIndices(list, indexes);
    const auto rows = mListviewDefs::rowsInCollectionOrder(list);
    vb::redim(texts, n);
    for (int i = 1; i <= n; ++i)
        texts[static_cast<std::size_t>(i)] =
            rows[static_cast<std::size_t>(indexes[static_cast<std::size_t>(i)] - 1)]->text(0);
    return n;
}
} // namespace Modtree3
