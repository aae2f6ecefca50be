// The file batch processor's side of the merge tab: files of the source folder joined, in the order of the list,
// into one text file. Every source is read before the target is written, and the target is replaced in one
// step, so it may be one of the merged files and a failed write leaves it as it was.
#include "manager/batch/Form批量处理文件.h"

#include "manager/batch/BatchTextRead.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/TitleExtractor.h"
#include "manager/batch/TitleTabControls.h"

#include "common/MessageBox.h"
#include "common/NameList.h"
#include "common/clsFilePath.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"
#include "platform/iofault.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>

void Form批量处理文件::addMergeTargetPicker(QHBoxLayout *row)
{
    Command37 = RenameTabControls::button(row, "Command37", QStringLiteral("..."));
    Command37->setFixedWidth(32);
    connect(Command37, &QPushButton::clicked, this, [this] { Command37_Click(); });
}

void Form批量处理文件::suggestMergeTarget()
{
    if (!Text30->text().trimmed().isEmpty())
        return;
    // Beside the source folder, named after it: made of the folder's name alone, the disk is not asked.
    const QString source = QDir::cleanPath(m_source);
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || source == QStringLiteral("/"))
        return;
    Text30->setText(source.left(slash) + QLatin1Char('/') + source.mid(slash + 1) + QStringLiteral(".txt"));
}

void Form批量处理文件::openMergeRow(int row)
{
    clsFilePath().shellShowFile(rowName(mergeList, row), QString(), this);
}

void Form批量处理文件::mergeInto(const QString &target, const std::vector<MergeEntry> &entries)
{
    // Every file is read and the text put together on a worker, in one hand-over, inside the window's wait.
    struct Merged
    {
        QString text;
        QString failedAt;
        int error = 0;
        bool stopped = false;
    };
    const bool header = Check15->isChecked();
    abortFlag = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The window's 中止 stops each wait too, and the tabs wait for it; the question between is the user's own.
    std::optional<BusyScope> scope(std::in_place, *this);
    const std::optional<Merged> merged = diskJob().runSteps<Merged>(
        QStringLiteral("正在读取要合并的文件<") +
            NameList::isolated(entries.empty() ? m_source : entries.front().text) + QStringLiteral(">…"),
        QStringLiteral("已读取 %1 个文件"), [entries, header](FilePaneDiskJob::Steps &steps) {
            Merged out;
            clsFilePath fp;
            int read = 0;
            for (const MergeEntry &entry : entries) {
                if (steps.stopped()) {
                    out.stopped = true;
                    return out;
                }
                const BatchTextRead::Text text = BatchTextRead::read(entry.text, true);
                if (text.error != 0) {
                    out.error = text.error;
                    out.failedAt = entry.text;
                    return out;
                }
                // Numbered by the place in the whole list, so the numbers say where each text stood.
                out.text += TitleExtractor::mergeBlock(entry.position, fp.getFileTitleName(entry.text, false),
                                                       text.text, header);
                steps.count(++read);
            }
            return out;
        });
    QApplication::restoreOverrideCursor();
    // A wait stopped, or one that could not start, has said so.
    if (!merged)
        return;
    if (merged->stopped) {
        showStatus(QStringLiteral("已中止：没有合并（文件还没有读完）。"));
        return;
    }
    if (merged->error != 0) {
        showStatus(QStringLiteral("文件合并: 不能读取<") + NameList::isolated(merged->failedAt) +
                   QStringLiteral(">: ") + platform::IoFault::reason(merged->error) + QStringLiteral("。没有合并。"));
        return;
    }
    if (merged->text.isEmpty()) {
        showStatus(QStringLiteral("没有取到合适内容。"));
        return;
    }
    // What stands at the target, looked at on a worker: a file the engine holds here is refused with what it is,
    // before the question and before its mode is touched.
    struct Target
    {
        QString held;
        bool exists = false;
        QFile::Permissions kept;
    };
    const QString shown = QStringLiteral("<") + NameList::isolated(target) + QStringLiteral(">");
    const std::optional<Target> looked =
        diskJob().run<Target>(QStringLiteral("正在查看") + shown + QStringLiteral("…"), [target] {
            Target t;
            t.held = dao::HeldFiles::writeRefusal(target);
            if (t.held.isEmpty()) {
                t.exists = clsFilePath().fileExist(target);
                if (t.exists)
                    t.kept = QFile::permissions(target);
            }
            return t;
        });
    scope.reset();
    if (!looked)
        return;
    if (!looked->held.isEmpty()) {
        showStatus(QStringLiteral("文件合并: ") + looked->held + QStringLiteral("。"));
        return;
    }
    if (looked->exists && MessageBox::show(this, QStringLiteral("文件已经存在，要覆盖吗？"), MessageBox::vbYesNo,
                                           QStringLiteral("提示")) != MessageBox::vbYes)
        return;
    // The user chose to replace it, a read-only file too: made writable, written, and its mode given back when
    // the write failed; on the worker, as one step.
    const bool makeWritable = looked->exists && !(looked->kept & QFile::WriteOwner);
    const QFile::Permissions kept = looked->kept;
    const QByteArray bytes = platform::toAnsi(merged->text) + QByteArrayLiteral("\r\n");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    scope.emplace(*this);
    const writeOutcome written =
        diskJob().write(QStringLiteral("正在写入") + shown + QStringLiteral("…"), [target, bytes, makeWritable,
                                                                                   kept](QString *why, bool *inDoubt) {
            if (makeWritable) {
                QFile file(target);
                if (!file.setPermissions(kept | QFile::WriteOwner)) {
                    *why = QStringLiteral("不能把<") + target + QStringLiteral(">改为可写: ") +
                           platform::IoFault::reasonOf(file);
                    return false;
                }
            }
            if (platform::writeFileAtomic(target, bytes, why, inDoubt))
                return true;
            // The text took the name, only its folder's sync failed: it stands, its mode as the write left it.
            if (*inDoubt)
                return false;
            if (makeWritable) {
                QFile file(target);
                if (!file.setPermissions(kept))
                    *why += QStringLiteral("。它的只读属性也没能恢复: ") + platform::IoFault::reasonOf(file);
            }
            *why = QStringLiteral("不能写入<") + target + QStringLiteral(">: ") + *why;
            return false;
        });
    scope.reset();
    QApplication::restoreOverrideCursor();
    if (written.complete()) {
        showStatus(QStringLiteral("选定文件被合并到<") + target + QStringLiteral(">。"));
        return;
    }
    // The merged text took the name, only its folder could not be synced (or the wait was stopped while the disk
    // did not answer): it may stand, and may not after a power cut.
    showStatus(QStringLiteral("文件合并: ") + written.told(QString(), written.reason() + QStringLiteral("。"),
                                                           QStringLiteral("合并结果<") + target + QStringLiteral(">"),
                                                           QStringLiteral("写入磁盘"), QString(),
                                                           QStringLiteral("目录")));
}

void Form批量处理文件::Command37_Click()
{
    // The merge asks before replacing a file itself.
    const QString chosen = clsFilePath().getAfile(this, QStringLiteral("请指定一个保存数据文件名。"), false,
                                                  Text30->text().trimmed(), QStringLiteral("txt|*.txt"), true);
    if (!chosen.isEmpty())
        Text30->setText(chosen);
}
