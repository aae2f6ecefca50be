// The title tab of the file batch processor: text files listed with their titles, new titles proposed from
// each file's text, edited, numbered, and applied to the selected rows as new names in the same folder. A
// title that would move the file elsewhere, that is blank or that is left as listed, is never applied.
#include "manager/batch/Form批量处理文件.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/TitleExtractor.h"
#include "manager/batch/TitleTabControls.h"

#include "common/clsFilePath.h"
#include "platform/foldersync.h"
#include "platform/iofault.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/mListviewDefs.h"

#include <QApplication>
#include <QComboBox>
#include <QTreeWidget>

namespace ui = RenameTabControls;

namespace {
constexpr int kList = 13;
} // namespace

void Form批量处理文件::buildTitleTab()
{
    constexpr int tab = 14;
    QHBoxLayout *r = ui::addRow(SSTab1, tab);
    Text31 = ui::edit(r, "Text31", QStringLiteral("限定后缀："), QStringLiteral("txt"));
    r->itemAt(0)->widget()->setObjectName(QStringLiteral("Label35"));
    r->addStretch();
    Command38 = ui::button(r, "Command38", QStringLiteral("搜索文件"), QStringLiteral("搜索指定后缀文件"));

    r = ui::addRow(SSTab1, tab);
    auto *method = new QLabel(QStringLiteral("提取方式："), SSTab1->widget(tab));
    method->setObjectName(QStringLiteral("Label36"));
    r->addWidget(method);
    TitleTabControls::takeOutOfLayouts(Combo1[1]);
    r->addWidget(Combo1[1]);
    Text34 = ui::edit(r, "Text34", QStringLiteral("限长:"), QStringLiteral("60"), 50);
    r->itemAt(r->count() - 2)->widget()->setObjectName(QStringLiteral("Label37"));
    Command40 = ui::button(r, "Command40", QStringLiteral("表中替换标题-〉"));
    Text32 = ui::edit(r, "Text32", QString(), QStringLiteral("原串"), 120);
    Text33 = ui::edit(r, "Text33", QString(), QStringLiteral("新串"), 120);
    r->addStretch();

    r = ui::addRow(SSTab1, tab);
    const char *numberCaptions[] = {"前加顺序", "后加顺序", "移去顺序"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "Command41_" + QByteArray::number(i);
        Command41[static_cast<size_t>(i)] = ui::button(r, name.constData(), QString::fromUtf8(numberCaptions[i]));
        new TitleTabControls::LeftRelease(Command41[static_cast<size_t>(i)], [this, i] { Command41_MouseUp(i); });
    }
    r->addStretch();
    Command39 = ui::button(r, "Command39", QStringLiteral("执行提取标题"));

    connect(Command38, &QPushButton::clicked, this, [this] { Command38_Click(); });
    connect(Combo1[1], &QComboBox::activated, this, [this] { proposeTitles(); });
    connect(Command40, &QPushButton::clicked, this, [this] { Command40_Click(); });
    connect(Command39, &QPushButton::clicked, this, [this] { Command39_Click(); });
}

void Form批量处理文件::Command38_Click()
{
    if (busy())
        return;
    const QString folder = sourceFolder();
    if (folder.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTreeWidget *list = lvws[kList];
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(kList);
        n = collectFiles(kList, folder, Text31->text(), false);
        list->clear();
        list->setColumnCount(3);
        list->setHeaderLabels({QStringLiteral("新标题"), QStringLiteral("原标题"), QStringLiteral("文件名")});
        const int width = qMax(list->isVisible() ? list->width() : this->width() - 40, 200);
        list->setColumnWidth(0, width / 6);
        list->setColumnWidth(1, width / 6);
        list->setColumnWidth(2, 4 * width / 6);
        list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        clsFilePath fp;
        const int pathTwips = list->columnWidth(2) * 15 - 100;
        for (int i = 0; i < rowCount(kList); ++i) {
            const QString &path = m_rows[kList][static_cast<size_t>(i)].oldPath;
            // The title is the name up to its last dot, so an extension of any length stays out of it.
            const QString title = RenameRules::splitFileName(fp.GetFileName(path).trimmed()).title;
            auto *item = new QTreeWidgetItem({title, title, Modtree3::compactPath(path, pathTwips)});
            item->setData(0, mListviewDefs::TagRole, i);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            list->addTopLevelItem(item);
        }
        // The new rows carry no order numbers.
        TitleTabControls::resetOrderMark(list);
    }
    QApplication::restoreOverrideCursor();
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个文件。"));
}

void Form批量处理文件::proposeTitles()
{
    clsFilePath fp;
    proposeTitlesFrom(kList, Text34, [this, &fp](int row) {
        return fp.loadTxtFileWithConv(m_rows[kList][static_cast<size_t>(row)].oldPath);
    });
}

void Form批量处理文件::Command40_Click()
{
    replaceInTitles(kList, Text33);
}

void Form批量处理文件::Command41_MouseUp(int index)
{
    numberTitles(kList, index);
}

void Form批量处理文件::Command39_Click()
{
    if (busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTreeWidget *list = lvws[kList];
    const QString suffix = normalizeTypeFilter(Text31->text());
    clsFilePath fp;
    int renamed = 0;
    int total = 0;
    platform::FolderSync changed;
    {
        BusyScope scope(*this);
        total = list->topLevelItemCount();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->topLevelItem(i);
            const int row = rowOf(item);
            const QString title = item->text(0);
            // A title left as listed renames nothing: the file keeps the name it has.
            if (!item->isSelected() || row < 0 || row >= rowCount(kList) || title.isEmpty() || title == item->text(1))
                continue;
            const QString &oldPath = m_rows[kList][static_cast<size_t>(row)].oldPath;
            const QString name = TitleExtractor::fileNameFor(title, suffix, fp.GetFileName(oldPath));
            if (name.isEmpty())
                continue;
            const QString newPath = fp.getFilePathName(oldPath) + name;
            if (newPath != oldPath && fp.renameFile(oldPath, newPath)) {
                ++renamed;
                changed.addParentOf(newPath);
            }
            pumpMessages();
        }
    }
    // The new names are on disk before they are counted.
    const int error = changed.flush();
    if (error != 0)
        renamed = 0;
    QApplication::restoreOverrideCursor();
    const QString count = QStringLiteral("共改名 ") + QString::number(renamed) + QStringLiteral(" 个文件，") +
                          QString::number(total - renamed) + QStringLiteral(" 个未改名。");
    showStatus(error == 0
                   ? count
                   : QStringLiteral("出错中止: ") + platform::IoFault::reason(error) + QStringLiteral("。") + count);
}
