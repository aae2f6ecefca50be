// The library batch editor's side of the merge tab: documents of the source category joined, in the order of the
// list, into one text document of that category by the library itself, the merged ones deleted afterwards when
// "删除原主题" is ticked.
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/TitleTabControls.h"

#include "common/MessageBox.h"
#include "common/vbarray.h"
#include "store/ctreebook.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/ModPublic_passwords.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

void Form批量修改书库::addMergeOptions(QHBoxLayout *row)
{
    Check9 = RenameTabControls::check(row, "Check9", QStringLiteral("删除原主题"), false);
}

bool Form批量修改书库::takeMergeSource()
{
    return takeSource();
}

void Form批量修改书库::openMergeRow(int row)
{
    if (!m_cbook)
        return;
    const int32_t id = rows(mergeList)[static_cast<size_t>(row)].id;
    if (const QString line = ModPublic::shellOpenText(*m_cbook, id, m_cbook->showShellResult(id, false));
        !line.isEmpty())
        showStatus(line);
}

void Form批量修改书库::mergeInto(const QString &title, const std::vector<MergeEntry> &entries)
{
    const int32_t source = m_source;
    // 1-based, in list order. A document deleted since the search (an earlier merge with 删除原主题) is no
    // longer there to merge.
    std::vector<int32_t> ids(1, 0);
    for (const MergeEntry &entry : entries) {
        const int32_t id = rows(mergeList)[static_cast<size_t>(entry.row)].id;
        // A document that cannot be read is not quietly left out of the merge.
        const readResult<qint32> there = m_cbook->pidByIDResult(id);
        if (there.isFailed()) {
            showStatus(QStringLiteral("文档合并失败: ") + there.reason() + QStringLiteral("。"));
            return;
        }
        if (there.value() > 0)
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
    writeOutcome done;
    {
        BusyScope scope(*this);
        done = m_cbook->combineNROutcome(ids, n, source, title, Check15->isChecked(), Check9->isChecked(), merged,
                                         &notMerged, &notDeleted);
    }
    QApplication::restoreOverrideCursor();
    if (merged == 0) {
        // Nothing merged and nothing failed: the user declined to replace a document.
        if (!done.complete())
            showStatus(QStringLiteral("文档合并失败: ") + done.reason() + QStringLiteral("。"));
        return;
    }
    libraryEdited();
    QString status = QStringLiteral("选定文档被合并到<") + title + QStringLiteral(">。");
    // The library closed or replaced after the merged document was stored: no source was deleted.
    if (done.interrupted()) {
        showStatus(status + QStringLiteral("原文档未删除: ") + done.reason() + QStringLiteral("。"));
        return;
    }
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
        const QString why = done.reason();
        status +=
            head + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) + QStringLiteral("。");
        told << head + QStringLiteral("：\r\n") + notDeleted.join(QStringLiteral("\r\n"));
    }
    showStatus(status);
    MessageBox::show(this, told.join(QStringLiteral("\r\n\r\n")), MessageBox::vbInformation, QStringLiteral("提示"));
}
