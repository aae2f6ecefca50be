// The merge tab of both windows: the items of the source listed in the list box List1(0), re-sorted with each
// entry keeping its row (so that two entries of one title still name two items after any order), and the
// selected entries merged, in list order, into one text item named in Text30.
#include "manager/batch/BatchFrame.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/TitleTabControls.h"

#include "common/NameList.h"
#include "common/clsFilePath.h"
#include "common/vbarray.h"
#include "ui/FilePaneDiskJob.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>

namespace mergeui = RenameTabControls;

void BatchFrame::buildMergeTab()
{
    constexpr int tab = 13;
    QHBoxLayout *r = mergeui::addRow(SSTab1, tab);
    Text29 =
        mergeui::edit(r, "Text29", QStringLiteral("限定") + typeNoun() + QStringLiteral("："), QStringLiteral("txt"));
    r->itemAt(0)->widget()->setObjectName(QStringLiteral("Label32"));
    r->addStretch();
    Command34 =
        mergeui::button(r, "Command34", QStringLiteral("搜索") + itemNoun(), m_library ? QString() : searchTip());
    r = mergeui::addRow(SSTab1, tab);
    auto *order = new QLabel(QStringLiteral("排序："), SSTab1->widget(tab));
    order->setObjectName(QStringLiteral("Label34"));
    r->addWidget(order);
    TitleTabControls::takeOutOfLayouts(Combo1[0]);
    r->addWidget(Combo1[0]);
    Text30 = mergeui::edit(r, "Text30", QStringLiteral("合并后") + itemNoun() + QStringLiteral("名："), QString(),
                           m_library ? 200 : 400);
    r->itemAt(r->count() - 2)->widget()->setObjectName(QStringLiteral("Label33"));
    addMergeTargetPicker(r);
    // A file's path wants the wider box: its options go on a row of their own.
    if (!m_library)
        r = mergeui::addRow(SSTab1, tab);
    Check15 = mergeui::check(r, "Check15", QStringLiteral("标题作标签"), true);
    addMergeOptions(r);
    r->addStretch();
    Command35 = m_library ? mergeui::button(r, "Command35", QStringLiteral("内容合并"),
                                            QStringLiteral("在书库中将选定文档合并到指定新文档"))
                          : mergeui::button(r, "Command35", QStringLiteral("实施文件合并"));

    connect(Command34, &QPushButton::clicked, this, [this] { Command34_Click(); });
    connect(Command35, &QPushButton::clicked, this, [this] { Command35_Click(); });
    connect(Combo1[0], &QComboBox::activated, this, [this] { sortMergeListByChoice(); });
    connect(List1_0, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const int row = mergeRowOf(item);
        if (row >= 0)
            openMergeRow(row);
    });
}

void BatchFrame::Command34_Click()
{
    if (!takeSource() || busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    suggestMergeTarget();
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(mergeList);
        n = listItems(mergeList, Text29->text(), false);
        fillRowListBox();
    }
    QApplication::restoreOverrideCursor();
    // A walk stopped or failed has said so.
    if (n >= 0)
        showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个") + itemNoun() +
                   QStringLiteral("。") + leftOutNote());
}

void BatchFrame::Command35_Click()
{
    if (!takeMergeSource() || busy())
        return;
    const QString target = Text30->text().trimmed();
    if (target.isEmpty()) {
        showStatus(m_library ? QStringLiteral("请先指定要保存文档名称。") : QStringLiteral("请先指定要保存文件名。"));
        return;
    }
    std::vector<MergeEntry> entries;
    for (int i = 0; i < List1_0->count(); ++i) {
        const QListWidgetItem *item = List1_0->item(i);
        const int row = mergeRowOf(item);
        if (item->isSelected() && row >= 0)
            entries.push_back({i + 1, row, item->text()});
    }
    mergeInto(target, entries);
}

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
    if (n == 0)
        return;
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
        // The files' times are read, and the names sorted by them, on a worker inside the window's wait: a stopped
        // wait leaves the list as it is.
        abortFlag = false;
        // The window's 中止 stops the wait too.
        const BusyScope scope(*this);
        FilePaneDiskJob job(this, List1_0->viewport(), [this](const QString &text) { showStatus(text); });
        job.setStopAsked([this] { return abortFlag; });
        const bool created = order == QStringLiteral("创建时间顺序");
        std::optional<vb::Array1<QString>> byTimes = job.run<vb::Array1<QString>>(
            QStringLiteral("正在读取文件时间<") + NameList::isolated(names[1]) + QStringLiteral(">…"),
            [names, n, created]() mutable {
                // A file gone since the search has no time: the order would be a guess.
                for (int i = 1; i <= n; ++i)
                    if (!QFileInfo(names[static_cast<size_t>(i)]).isFile())
                        return vb::Array1<QString>();
                clsFilePath files;
                const bool done =
                    created ? files.sortfnamesByCreateDate(names, n) : files.sortfnamesByWriteDate(names, n);
                return done ? names : vb::Array1<QString>();
            });
        sorted = byTimes && vb::ubound(*byTimes) >= n;
        if (sorted)
            names = std::move(*byTimes);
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
