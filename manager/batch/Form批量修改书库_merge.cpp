// The merge tab of the library batch editor: documents of the source category joined, in the order of the list,
// into one text document of that category. The list's entries are rows of the merge list itself, so searches
// on other tabs and re-sorts never change which document an entry names.
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/TitleTabControls.h"

#include "common/MessageBox.h"
#include "common/vbarray.h"
#include "store/ctreebook.h"
#include "ui/ModPublic_passwords.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

namespace ui = RenameTabControls;

void Form批量修改书库::buildMergeTab()
{
    constexpr int tab = 13;
    QHBoxLayout *r = ui::addRow(SSTab1, tab);
    Text29 = ui::edit(r, "Text29", QStringLiteral("限定类型："), QStringLiteral("txt"));
    r->itemAt(0)->widget()->setObjectName(QStringLiteral("Label32"));
    r->addStretch();
    Command34 = ui::button(r, "Command34", QStringLiteral("搜索文档"));
    r = ui::addRow(SSTab1, tab);
    auto *order = new QLabel(QStringLiteral("排序："), SSTab1->widget(tab));
    order->setObjectName(QStringLiteral("Label34"));
    r->addWidget(order);
    TitleTabControls::takeOutOfLayouts(Combo1[0]);
    r->addWidget(Combo1[0]);
    Text30 = ui::edit(r, "Text30", QStringLiteral("合并后文档名："), QString(), 200);
    r->itemAt(r->count() - 2)->widget()->setObjectName(QStringLiteral("Label33"));
    Check15 = ui::check(r, "Check15", QStringLiteral("标题作标签"), true);
    Check9 = ui::check(r, "Check9", QStringLiteral("删除原主题"), false);
    r->addStretch();
    Command35 =
        ui::button(r, "Command35", QStringLiteral("内容合并"), QStringLiteral("在书库中将选定文档合并到指定新文档"));

    connect(Command34, &QPushButton::clicked, this, [this] { Command34_Click(); });
    connect(Command35, &QPushButton::clicked, this, [this] { Command35_Click(); });
    connect(Combo1[0], &QComboBox::activated, this, [this] { sortMergeListByChoice(); });
    connect(List1_0, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const int row = mergeRowOf(item);
        if (m_cbook && row >= 0)
            m_cbook->showShell(rows(mergeList)[static_cast<size_t>(row)].id, false);
    });
}

void Form批量修改书库::Command34_Click()
{
    const int32_t source = getSourceLxid();
    if (!source || busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(mergeList);
        n = collectDocuments(mergeList, source, Text29->text(), false);
        fillRowListBox();
    }
    QApplication::restoreOverrideCursor();
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个文档。") +
               ModPublic::leftOutNote(m_closedLeftOut));
}

void Form批量修改书库::Command35_Click()
{
    const int32_t source = getSourceLxid();
    if (!source || busy())
        return;
    const QString title = Text30->text().trimmed();
    if (title.isEmpty()) {
        showStatus(QStringLiteral("请先指定要保存文档名称。"));
        return;
    }
    // 1-based, in list order. A document deleted since the search (an earlier merge with 删除原主题) is no
    // longer there to merge.
    std::vector<int32_t> ids(1, 0);
    for (int i = 0; i < List1_0->count(); ++i) {
        const QListWidgetItem *item = List1_0->item(i);
        const int row = mergeRowOf(item);
        if (!item->isSelected() || row < 0)
            continue;
        const int32_t id = rows(mergeList)[static_cast<size_t>(row)].id;
        if (m_cbook->pidByID(id) > 0)
            ids.push_back(id);
    }
    const auto n = static_cast<int32_t>(ids.size()) - 1;
    if (n == 0) {
        showStatus(QStringLiteral("没有取到合适内容。"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int32_t merged = 0;
    QStringList notMerged, notDeleted;
    {
        BusyScope scope(*this);
        m_cbook->clearLastError();
        merged = m_cbook->combineNR(ids, n, source, title, Check15->isChecked(), Check9->isChecked(), &notMerged,
                                    &notDeleted);
    }
    QApplication::restoreOverrideCursor();
    if (merged == 0) {
        // Nothing merged without an engine error: the user declined to replace a document.
        if (!m_cbook->lastError().isEmpty())
            showStatus(QStringLiteral("文档合并失败: ") + m_cbook->lastError() + QStringLiteral("。"));
        return;
    }
    libraryEdited();
    QString status = QStringLiteral("选定文档被合并到<") + title + QStringLiteral(">。");
    if (notMerged.isEmpty() && notDeleted.isEmpty()) {
        showStatus(status);
        return;
    }
    // Documents whose content is not in the merged text are only headed there, and a delete that failed left
    // its document where it was: the user is told which, why, and that they were kept.
    QStringList told;
    if (!notMerged.isEmpty()) {
        const QString kept = Check9->isChecked() ? QStringLiteral("，已保留在原处") : QString();
        status += QString::number(notMerged.size()) + QStringLiteral(" 项内容未并入") + kept + QStringLiteral("。");
        told << QString::number(notMerged.size()) + QStringLiteral(" 项内容未并入合并后的文档") + kept +
                    QStringLiteral("：\r\n") + notMerged.join(QStringLiteral("\r\n"));
    }
    if (!notDeleted.isEmpty()) {
        const QString head = QString::number(notDeleted.size()) + QStringLiteral(" 项原文档未能删除，仍在原处");
        // The reason of the last failed delete; each document's own is in the list.
        const QString why = m_cbook->lastError();
        status +=
            head + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) + QStringLiteral("。");
        told << head + QStringLiteral("：\r\n") + notDeleted.join(QStringLiteral("\r\n"));
    }
    showStatus(status);
    MessageBox::show(this, told.join(QStringLiteral("\r\n\r\n")), MessageBox::vbInformation, QStringLiteral("提示"));
}
