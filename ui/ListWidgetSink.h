#pragma once
// A list in icon or list mode (QListWidget) as the library object fills it: the row text with the large
// icon in icon mode, the small one otherwise; key, tag and sub-items in the item's data. The list's own tag
// is its "tag" property.
//
// An adapter lives for one filling; the keys of the rows already in the list are taken when the first row
// is added.
#include "store/viewsinks.h"
#include "ui/ListRowKeys.h"
#include "ui/mListviewDefs.h"

class QListWidget;

class ListWidgetSink : public viewsinks::ListSink
{
public:
    static constexpr int KeyRole = mListviewDefs::KeyRole;
    static constexpr int TagRole = mListviewDefs::TagRole;
    // The row's sub-items (QStringList), for a window that switches to a report list.
    static constexpr int SubItemsRole = Qt::UserRole + 6;
    static constexpr const char *TagProperty = "tag";

    ListWidgetSink(QListWidget *list, ImageList *smallIcons, ImageList *largeIcons);

    void setEnabled(bool enabled) override;
    void clear() override;
    int count() const override;
    bool addRow(const viewsinks::ListRow &row) override;
    void setTag(const QString &tag) override;
    void reserve(int count) override;
    int viewWidth() const override;

private:
    QListWidget *m_list;
    ImageList *m_smallIcons;
    ImageList *m_largeIcons;
    ListRowKeys m_keys;
};
