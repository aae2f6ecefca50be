#include "ui/ListWidgetSink.h"

#include "ui/ImageList.h"

#include <QListWidget>

ListWidgetSink::ListWidgetSink(QListWidget *list, ImageList *smallIcons, ImageList *largeIcons)
    : m_list(list), m_smallIcons(smallIcons), m_largeIcons(largeIcons)
{}

void ListWidgetSink::takeKeys()
{
    m_keysTaken = true;
    for (int i = 0; i < m_list->count(); ++i)
        m_keys.insert(m_list->item(i)->data(KeyRole).toString());
}

void ListWidgetSink::reserve(int count)
{
    if (!m_keysTaken)
        takeKeys();
    if (count > 0)
        m_keys.reserve(m_keys.size() + count);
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
    m_keysTaken = true;
}

int ListWidgetSink::count() const
{
    return m_list->count();
}

bool ListWidgetSink::addRow(const viewsinks::ListRow &row)
{
    if (!m_keysTaken)
        takeKeys();
    if (row.key.isEmpty() || m_keys.contains(row.key))
        return false;
    auto *item = new QListWidgetItem(row.text);
    item->setToolTip(row.toolTip);
    item->setData(KeyRole, row.key);
    item->setData(TagRole, row.tag);
    item->setData(SubItemsRole, row.subItems);
    const bool large = m_list->viewMode() == QListView::IconMode;
    ImageList *images = large ? m_largeIcons : m_smallIcons;
    const QString &icon = large ? row.largeIcon : row.smallIcon;
    if (images && !icon.isEmpty())
        item->setIcon(images->icon(icon));
    m_keys.insert(row.key);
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
