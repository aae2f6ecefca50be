#pragma once
// A report list (QTreeWidget with top-level rows only) as the library object fills it: row text in column 0,
// sub-items in the columns after it, key and tag in column 0's data, the small icon from the list's small
// image list. The list's own tag is its "tag" property.
//
// An adapter lives for one filling; the keys of the rows already in the list are taken when the first row
// is added.
#include "store/viewsinks.h"
#include "ui/ListRowKeys.h"
#include "ui/mListviewDefs.h"

class QTreeWidget;

class ReportListSink : public viewsinks::ListSink
{
public:
    // Column-0 data roles of a row (those the list helpers of ui/ read).
    static constexpr int KeyRole = mListviewDefs::KeyRole;
    static constexpr int TagRole = mListviewDefs::TagRole;
    // A row's large icon key, for a window that shows the same rows as icons.
    static constexpr int LargeIconRole = Qt::UserRole + 5;
    static constexpr const char *TagProperty = "tag";

    ReportListSink(QTreeWidget *list, ImageList *smallIcons);

    void setEnabled(bool enabled) override;
    void clear() override;
    int count() const override;
    bool addRow(const viewsinks::ListRow &row) override;
    void setTag(const QString &tag) override;
    void reserve(int count) override;
    int viewWidth() const override;
    void setReportColumns(const QStringList &titles, const QList<int> &widths) override;

private:
    QTreeWidget *m_list;
    ImageList *m_smallIcons;
    ListRowKeys m_keys;
};
