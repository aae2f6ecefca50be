#include "ui/ReportListSink.h"

#include "common/gui/UserText.h"
#include "ui/ImageList.h"

#include <QHeaderView>
#include <QPalette>
#include <QTreeWidget>

ReportListSink::ReportListSink(QTreeWidget *list, ImageList *smallIcons)
    : m_list(list), m_smallIcons(smallIcons), m_keys([list] {
          QStringList keys;
          for (int i = 0; i < list->topLevelItemCount(); ++i)
              keys << list->topLevelItem(i)->data(0, KeyRole).toString();
          return keys;
      })
{}

void ReportListSink::reserve(int count)
{
    m_keys.reserve(count);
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
    if (!m_keys.claim(row.key))
        return false;
    QStringList texts;
    texts.reserve(row.subItems.size() + 1);
    texts << row.text << row.subItems;
    auto *item = new QTreeWidgetItem(texts);
    item->setToolTip(0, UserText::toolTip(row.toolTip));
    item->setData(0, KeyRole, row.key);
    item->setData(0, TagRole, row.tag);
    item->setData(0, LargeIconRole, row.largeIcon);
    if (m_smallIcons && !row.smallIcon.isEmpty())
        item->setIcon(0, m_smallIcons->icon(row.smallIcon));
    m_list->addTopLevelItem(item);
    return true;
}

void ReportListSink::setTag(const QString &tag)
{
    m_list->setProperty(TagProperty, tag);
}

int ReportListSink::viewWidth() const
{
    // A list not on screen has not laid its viewport out for its present size (a list never shown reports a
    // default of a hundred pixels): its own size, less frame and margins, tells the width it will show.
    if (!m_list->isVisible())
        return m_list->maximumViewportSize().width();
    return m_list->viewport()->width();
}

void ReportListSink::setReportColumns(const QStringList &titles, const QList<int> &widths)
{
    if (m_list->columnCount() < titles.size())
        m_list->setColumnCount(int(titles.size()));
    QTreeWidgetItem *header = m_list->headerItem();
    for (int c = 0; c < titles.size(); ++c) {
        header->setText(c, titles[c]);
        if (c < widths.size())
            m_list->setColumnWidth(c, widths[c]);
    }
    m_list->setHeaderHidden(false);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The hit the user picked stays marked while the focus is in the window's other panes.
    QPalette pal = m_list->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    m_list->setPalette(pal);
}
