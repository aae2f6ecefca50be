// The file batch processor's side of the merge tab: files of the source folder joined, in the order of the list,
// into one text file. Every source is read before the target is written, and the target is replaced in one
// step, so it may be one of the merged files and a failed write leaves it as it was.
#include "manager/batch/Form批量处理文件.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/TitleExtractor.h"
#include "manager/batch/TitleTabControls.h"

#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"
#include "platform/iofault.h"
#include "store/writeOutcome.h"

#include <QApplication>
#include <QComboBox>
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
    // Beside the source folder, named after it.
    clsFilePath fp;
    const QString parent = fp.parentPath(m_source);
    if (!parent.isEmpty())
        Text30->setText(fp.justPath(parent) + QLatin1Char('/') + fp.GetFileName(m_source) + QStringLiteral(".txt"));
}

void Form批量处理文件::openMergeRow(int row)
{
    clsFilePath().shellShowFile(rowName(mergeList, row), QString(), this);
}

void Form批量处理文件::mergeInto(const QString &target, const std::vector<MergeEntry> &entries)
{
    clsFilePath fp;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString merged;
    for (const MergeEntry &entry : entries) {
        const QString &path = entry.text;
        const QString ext = fp.getFileExtName(path);
        const bool page =
            ext == QStringLiteral("html") || ext == QStringLiteral("htm") || ext == QStringLiteral("shtml");
        const QString text = page ? fp.loadHtmToTxt(path) : fp.loadTxtFileWithConv(path);
        // Numbered by the place in the whole list, so the numbers say where each text stood.
        merged +=
            TitleExtractor::mergeBlock(entry.position, fp.getFileTitleName(path, false), text, Check15->isChecked());
    }
    QApplication::restoreOverrideCursor();
    if (merged.isEmpty()) {
        showStatus(QStringLiteral("没有取到合适内容。"));
        return;
    }
    // A file the engine holds here is refused with what it is, before the question and before its mode is touched.
    if (const QString held = dao::HeldFiles::writeRefusal(target); !held.isEmpty()) {
        showStatus(QStringLiteral("文件合并: ") + held + QStringLiteral("。"));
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
        if (!(kept & QFile::WriteOwner)) {
            QFile file(target);
            if (!file.setPermissions(kept | QFile::WriteOwner)) {
                showStatus(QStringLiteral("文件合并: 不能把<") + target + QStringLiteral(">改为可写: ") +
                           platform::IoFault::reasonOf(file) + QStringLiteral("。"));
                return;
            }
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString why;
    bool inDoubt = false;
    const bool written =
        platform::writeFileAtomic(target, platform::toAnsi(merged) + QByteArrayLiteral("\r\n"), &why, &inDoubt);
    QApplication::restoreOverrideCursor();
    if (written) {
        showStatus(QStringLiteral("选定文件被合并到<") + target + QStringLiteral(">。"));
        return;
    }
    // The merged text took the name, only its folder could not be synced: it stands, and may not after a power cut.
    if (inDoubt) {
        showStatus(QStringLiteral("文件合并: ") +
                   writeOutcome::unknown(1, why).told(QString(), QString(),
                                                      QStringLiteral("合并结果<") + target + QStringLiteral(">"),
                                                      QStringLiteral("写入磁盘"), QString(), QStringLiteral("目录")));
        return;
    }
    QString message =
        QStringLiteral("文件合并: 不能写入<") + target + QStringLiteral(">: ") + why + QStringLiteral("。");
    if (exists && !(kept & QFile::WriteOwner)) {
        QFile file(target);
        if (!file.setPermissions(kept))
            message +=
                QStringLiteral("它的只读属性也没能恢复: ") + platform::IoFault::reasonOf(file) + QStringLiteral("。");
    }
    showStatus(message);
}

void Form批量处理文件::Command37_Click()
{
    // The merge asks before replacing a file itself.
    const QString chosen = clsFilePath().getAfile(this, QStringLiteral("请指定一个保存数据文件名。"), false,
                                                  Text30->text().trimmed(), QStringLiteral("txt|*.txt"), true);
    if (!chosen.isEmpty())
        Text30->setText(chosen);
}
