#include "ui/ReportListSink.h"

#include "ui/ImageList.h"

#include <QTreeWidget>

ReportListSink::ReportListSink(QTreeWidget *list, ImageList *smallIcons) : m_list(list), m_smallIcons(smallIcons)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_keys.insert(m_list->topLevelItem(i)->data(0, KeyRole).toString());
}

void ReportListSink::setEnabled(bool enabled)
{
    // Painting waits while the rows arrive.
    m_list->setUpdatesEnabled(enabled);
    m_list->setEnabled(enabled);
}

void ReportListSink::clear()
{
    m_list->clear();
    m_keys.clear();
}

int ReportListSink::count() const
{
    return m_list->topLevelItemCount();
}

bool ReportListSink::addRow(const viewsinks::ListRow &row)
{
    if (row.key.isEmpty() || m_keys.contains(row.key))
        return false;
    QStringList texts;
    texts.reserve(row.subItems.size() + 1);
    texts << row.text << row.subItems;
    auto *item = new QTreeWidgetItem(texts);
    item->setToolTip(0, row.toolTip);
    item->setData(0, KeyRole, row.key);
    item->setData(0, TagRole, row.tag);
    item->setData(0, LargeIconRole, row.largeIcon);
    if (m_smallIcons && !row.smallIcon.isEmpty())
        item->setIcon(0, m_smallIcons->icon(row.smallIcon));
    m_keys.insert(row.key);
    m_list->addTopLevelItem(item);
    return true;
}

void ReportListSink::setTag(const QString &tag)
{
    m_list->setProperty(TagProperty, tag);
}
