// The merge tab's list box: filled from the merge list's own rows, re-sorted with each entry keeping its row,
// so that two entries of one title still name two documents after any order.
#include "manager/batch/BatchFrame.h"

#include "common/clsFilePath.h"
#include "common/vbarray.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>

void BatchFrame::fillRowListBox()
{
    abortFlag = false;
    List1_0->clear();
    const bool wasHidden = List1_0->isHidden();
    List1_0->setHidden(true);
    const int n = rowCount(mergeList);
    for (int i = 0; i < n; ++i) {
        auto *item = new QListWidgetItem(rowName(mergeList, i), List1_0);
        item->setData(mergeRowRole, i);
        pumpMessages();
        if (abortFlag)
            break;
    }
    List1_0->setHidden(wasHidden);
}

void BatchFrame::sortMergeListByChoice()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Combo1[0]->setEnabled(false);
    sortMergeList(Combo1[0]->currentText());
    Combo1[0]->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

int BatchFrame::mergeRowOf(const QListWidgetItem *item) const
{
    if (!item)
        return -1;
    bool ok = false;
    const int row = item->data(mergeRowRole).toInt(&ok);
    return ok && row >= 0 && row < rowCount(mergeList) ? row : -1;
}

void BatchFrame::sortMergeList(const QString &order)
{
    // A list still being filled is sorted when it is whole.
    if (busy())
        return;
    struct Entry
    {
        QString text;
        QVariant row;
    };
    const int n = List1_0->count();
    std::vector<Entry> entries;
    for (int i = 0; i < n; ++i)
        entries.push_back({List1_0->item(i)->text(), List1_0->item(i)->data(mergeRowRole)});

    // The sort routines order names by the title after the last '/': an entry's position goes in front of its
    // text as a folder, so it travels with the entry without changing the key. The time orders read the files
    // themselves and sort the paths as they are.
    const bool byTime = order == QStringLiteral("创建时间顺序") || order == QStringLiteral("修改时间顺序");
    vb::Array1<QString> names(static_cast<size_t>(n) + 1);
    for (int i = 0; i < n; ++i)
        names[static_cast<size_t>(i) + 1] =
            byTime ? entries[static_cast<size_t>(i)].text
                   : QString::number(i) + QLatin1Char('/') + entries[static_cast<size_t>(i)].text;
    clsFilePath fp;
    bool sorted = true;
    if (order == QStringLiteral("数字顺序")) {
        fp.sortfnamesByNum(names, n);
    } else if (order == QStringLiteral("字符串顺序")) {
        fp.sortfnamesByStr(names, n);
    } else if (order == QStringLiteral("汉字顺序")) {
        fp.sortfnamesByChnStr(names, n);
    } else if (byTime && !isLibrary()) {
        // A file gone since the search has no time: the order would be a guess.
        for (const Entry &e : entries)
            if (!QFileInfo(e.text).isFile())
                sorted = false;
        if (sorted)
            sorted = order == QStringLiteral("创建时间顺序") ? fp.sortfnamesByCreateDate(names, n)
                                                             : fp.sortfnamesByWriteDate(names, n);
    } else {
        sorted = false;
    }
    if (!sorted)
        return;

    std::vector<Entry> result;
    std::vector<bool> used(static_cast<size_t>(n), false);
    for (int i = 1; i <= n; ++i) {
        const QString &name = names[static_cast<size_t>(i)];
        int from = -1;
        if (byTime) {
            // Paths of one search are distinct; the first unused entry of that path is the one.
            for (int k = 0; k < n && from < 0; ++k)
                if (!used[static_cast<size_t>(k)] && entries[static_cast<size_t>(k)].text == name)
                    from = k;
        } else {
            from = name.left(name.indexOf(QLatin1Char('/'))).toInt();
        }
        if (from < 0 || from >= n || used[static_cast<size_t>(from)])
            return;
        used[static_cast<size_t>(from)] = true;
        result.push_back(entries[static_cast<size_t>(from)]);
    }
    List1_0->clear();
    for (const Entry &e : result) {
        auto *item = new QListWidgetItem(e.text, List1_0);
        item->setData(mergeRowRole, e.row);
    }
}
