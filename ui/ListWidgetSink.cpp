/*
 * Fills a QListWidget one row at a time. Each row is first claimed by its key in a ListRowKeys.
 * That ListRowKeys reads the KeyRole data of the items already in the list, so a row with an empty
 * or already present key adds nothing and addRow returns false. An accepted row becomes an item
 * that holds its key, tag and sub-items in data roles, with an icon taken from the image list that
 * matches the view mode.
 */
#include "ui/ListWidgetSink.h"

#include "common/gui/UserText.h"
#include "ui/ImageList.h"

#include <QListWidget>

ListWidgetSink::ListWidgetSink(QListWidget *list, ImageList *smallIcons, ImageList *largeIcons)
    : m_list(list), m_smallIcons(smallIcons), m_largeIcons(largeIcons), m_keys([list] {
          QStringList keys;
          for (int i = 0; i < list->count(); ++i)
              keys << list->item(i)->data(KeyRole).toString();
          return keys;
      })
{}

void ListWidgetSink::reserve(int count)
{
    m_keys.reserve(count);
}

void ListWidgetSink::setEnabled(bool enabled)
{
    m_list->setUpdatesEnabled(enabled);
    m_list->setEnabled(enabled);
}

void ListWidgetSink::clear()
{
    m_list->clear();
    m_keys.clear();
}

int ListWidgetSink::count() const
{
    return m_list->count();
}

bool ListWidgetSink::addRow(const viewsinks::ListRow &row)
{
    if (!m_keys.claim(row.key))
        return false;
    auto *item = new QListWidgetItem(row.text);
    item->setToolTip(UserText::toolTip(row.toolTip));
    item->setData(KeyRole, row.key);
    item->setData(TagRole, row.tag);
    item->setData(SubItemsRole, row.subItems);
    // The mode is read for each row: icon mode takes the large image list and name, any other mode
    // the small ones; with no list or no name the item has no icon.
    const bool large = m_list->viewMode() == QListView::IconMode;
    ImageList *images = large ? m_largeIcons : m_smallIcons;
    const QString &icon = large ? row.largeIcon : row.smallIcon;
    if (images && !icon.isEmpty())
        item->setIcon(images->icon(icon));
    m_list->addItem(item);
    return true;
}

void ListWidgetSink::setTag(const QString &tag)
{
    m_list->setProperty(TagProperty, tag);
}

int ListWidgetSink::viewWidth() const
{
    return m_list->viewport()->width();
}
