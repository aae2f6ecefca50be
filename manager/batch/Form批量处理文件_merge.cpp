// The merge tab of the file batch processor: files of the source folder joined, in the order of the list, into
// one text file. Every source is read before the target is written, and the target is replaced in one step,
// so it may be one of the merged files and a failed write leaves it as it was.
#include "manager/batch/Form批量处理文件.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/TitleExtractor.h"
#include "manager/batch/TitleTabControls.h"

#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QListWidget>

namespace ui = RenameTabControls;

void Form批量处理文件::buildMergeTab()
{
    constexpr int tab = 13;
    QHBoxLayout *r = ui::addRow(SSTab1, tab);
    Text29 = ui::edit(r, "Text29", QStringLiteral("限定后缀："), QStringLiteral("txt"));
    r->itemAt(0)->widget()->setObjectName(QStringLiteral("Label32"));
    r->addStretch();
    Command34 = ui::button(r, "Command34", QStringLiteral("搜索文件"), QStringLiteral("搜索指定后缀文件"));
    r = ui::addRow(SSTab1, tab);
    auto *order = new QLabel(QStringLiteral("排序："), SSTab1->widget(tab));
    order->setObjectName(QStringLiteral("Label34"));
    r->addWidget(order);
    TitleTabControls::takeOutOfLayouts(Combo1[0]);
    r->addWidget(Combo1[0]);
    Text30 = ui::edit(r, "Text30", QStringLiteral("合并后文件名："), QString(), 400);
    r->itemAt(r->count() - 2)->widget()->setObjectName(QStringLiteral("Label33"));
    Command37 = ui::button(r, "Command37", QStringLiteral("..."));
    Command37->setFixedWidth(32);
    r = ui::addRow(SSTab1, tab);
    Check15 = ui::check(r, "Check15", QStringLiteral("标题作标签"), true);
    r->addStretch();
    Command35 = ui::button(r, "Command35", QStringLiteral("实施文件合并"));

    connect(Command34, &QPushButton::clicked, this, [this] { Command34_Click(); });
    connect(Command35, &QPushButton::clicked, this, [this] { Command35_Click(); });
    connect(Command37, &QPushButton::clicked, this, [this] { Command37_Click(); });
    connect(Combo1[0], &QComboBox::activated, this, [this] { sortMergeListByChoice(); });
    connect(List1_0, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { clsFilePath().shellShowFile(item->text(), QString(), this); });
}

void Form批量处理文件::Command34_Click()
{
    if (busy())
        return;
    const QString folder = sourceFolder();
    if (folder.isEmpty())
        return;
    clsFilePath fp;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (Text30->text().trimmed().isEmpty()) {
        // Beside the source folder, named after it.
        const QString parent = fp.parentPath(folder);
        if (!parent.isEmpty())
            Text30->setText(fp.justPath(parent) + QLatin1Char('/') + fp.GetFileName(folder) + QStringLiteral(".txt"));
    }
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(mergeList);
        n = collectFiles(mergeList, folder, Text29->text(), false);
        fillRowListBox();
    }
    QApplication::restoreOverrideCursor();
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个文件。"));
}

void Form批量处理文件::Command35_Click()
{
    if (busy())
        return;
    const QString target = Text30->text().trimmed();
    if (target.isEmpty()) {
        showStatus(QStringLiteral("请先指定要保存文件名。"));
        return;
    }
    clsFilePath fp;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString merged;
    for (int i = 0; i < List1_0->count(); ++i) {
        const QListWidgetItem *item = List1_0->item(i);
        if (!item->isSelected())
            continue;
        const QString path = item->text();
        const QString ext = fp.getFileExtName(path);
        const bool page =
            ext == QStringLiteral("html") || ext == QStringLiteral("htm") || ext == QStringLiteral("shtml");
        const QString text = page ? fp.loadHtmToTxt(path) : fp.loadTxtFileWithConv(path);
        // Numbered by the place in the whole list, so the numbers say where each text stood.
        merged += TitleExtractor::mergeBlock(i + 1, fp.getFileTitleName(path, false), text, Check15->isChecked());
    }
    QApplication::restoreOverrideCursor();
    if (merged.isEmpty()) {
        showStatus(QStringLiteral("没有取到合适内容。"));
        return;
    }
    QFile::Permissions kept;
    const bool exists = fp.fileExist(target);
    if (exists) {
        if (MessageBox::show(this, QStringLiteral("文件已经存在，要覆盖吗？"), MessageBox::vbYesNo,
                             QStringLiteral("提示")) != MessageBox::vbYes)
            return;
        // The user chose to replace it, a read-only file too.
        kept = QFile::permissions(target);
        if (!(kept & QFile::WriteOwner))
            QFile::setPermissions(target, kept | QFile::WriteOwner);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString why;
    const bool written = platform::writeFileAtomic(target, platform::toAnsi(merged) + QByteArrayLiteral("\r\n"), &why);
    QApplication::restoreOverrideCursor();
    if (written) {
        showStatus(QStringLiteral("选定文件被合并到<") + target + QStringLiteral(">。"));
        return;
    }
    if (exists && !(kept & QFile::WriteOwner))
        QFile::setPermissions(target, kept);
    showStatus(QStringLiteral("文件合并: 不能写入<") + target + QStringLiteral(">: ") + why + QStringLiteral("。"));
}

void Form批量处理文件::Command37_Click()
{
    // The merge asks before replacing a file itself.
    const QString chosen = clsFilePath().getAfile(this, QStringLiteral("请指定一个保存数据文件名。"), false,
                                                  Text30->text().trimmed(), QStringLiteral("txt|*.txt"), true);
    if (!chosen.isEmpty())
        Text30->setText(chosen);
}
