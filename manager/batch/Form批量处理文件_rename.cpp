// The file batch processor's side of the renaming tabs: the walks that give the files and folders of a
// preview, each new name one plain component in the entry's own folder, and the search and target of the web
// pages to convert. A rename never replaces an existing file or folder.
#include "manager/batch/Form批量处理文件.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"

#include "common/clsFilePath.h"
#include "common/vbarray.h"
#include "ui/Modtree3_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace RenameRules;
namespace ui = RenameTabControls;
using ui::ticked;

int Form批量处理文件::addRenameRow(int list, const QString &oldPath, const QString &newName, bool listSame)
{
    // A new name with a "/" would move the file, one with an empty title would hide it.
    if (!isPlainNewName(newName))
        return 0;
    clsFilePath fp;
    const QString newPath = fp.getFilePathName(oldPath) + newName;
    if (!listSame && newPath == oldPath)
        return 0;
    addRow(list, oldPath, newPath, QString());
    return 1;
}

int Form批量处理文件::walkFiles(const QString &folder, const QString &filter, bool recurse,
                                const std::function<int(const QString &)> &fn)
{
    // The names are read on a worker inside the window's wait; the rules run here on what it read.
    const std::optional<QStringList> files = listOnWorker(folder, filter, recurse, true);
    if (!files)
        return -1;
    int added = 0;
    QString failedFolder; // a rule error ends the files of its folder; those of the folders below go on
    for (const QString &path : *files) {
        const QString parent = path.left(path.lastIndexOf(QLatin1Char('/')));
        if (!failedFolder.isNull() && parent == failedFolder)
            continue;
        try {
            added += fn(path);
        } catch (const RuleError &e) {
            failedFolder = parent;
            showStatus(QStringLiteral("出错：") + QString::fromStdString(e.what()));
        }
        pumpMessages();
    }
    return added;
}

int Form批量处理文件::listRenames(int list, const QString &filter, bool recurse, bool listSame,
                                  const std::function<QString(const QString &title)> &newTitleOf)
{
    return walkFiles(m_source, filter, recurse, [&](const QString &path) {
        // Each file keeps its own extension (in lower case), whatever the filter, "*" included.
        const FileName f = splitFileName(clsFilePath().GetFileName(path));
        const QString title = newTitleOf(f.title);
        return title.isEmpty() ? 0 : addRenameRow(list, path, composeFileName(title, f.ext), listSame);
    });
}

int Form批量处理文件::listTypeChanges(int list, const QString &filter, bool recurse, const QString &newType)
{
    return walkFiles(m_source, filter, recurse, [&](const QString &path) {
        const FileName f = splitFileName(clsFilePath().GetFileName(path));
        return addRenameRow(list, path, f.title + QLatin1Char('.') + newType, true);
    });
}

int Form批量处理文件::listGroupRenames(int list, const QString &find, const QString &replacement, bool recurse)
{
    // Every folder is listed before those below it: run from the last row, the deeper ones go first and the old
    // paths of the rows stay valid.
    return walkFolders(list, m_source, find, replacement, recurse);
}

int Form批量处理文件::walkFolders(int list, const QString &folder, const QString &find, const QString &replacement,
                                  bool recurse)
{
    const std::optional<QStringList> folders = listOnWorker(folder, QStringLiteral("*"), recurse, false);
    if (!folders)
        return -1;
    // Each folder's sub-folders are listed together, then those below each of them in turn.
    QHash<QString, QStringList> children;
    for (const QString &path : *folders)
        children[path.left(path.lastIndexOf(QLatin1Char('/')))] << path;
    const QString root = withoutTrailingSlash(folder) == QStringLiteral("/") ? QString() : withoutTrailingSlash(folder);
    int added = 0;
    const std::function<void(const QString &)> walk = [&](const QString &at) {
        const QStringList subs = children.value(at);
        for (const QString &child : subs)
            added += addRenameRow(
                list, child, replaceAll(child.mid(child.lastIndexOf(QLatin1Char('/')) + 1), find, replacement), false);
        for (const QString &child : subs)
            walk(child);
    };
    walk(root);
    return added;
}

void Form批量处理文件::searchHtm()
{
    if (!takeSource() || busy())
        return;
    const QString folder = m_source;
    QString filter = ui::boxText(this, "Text27").trimmed();
    if (filter.isEmpty())
        filter = QStringLiteral("htm");
    // A folder that is not there (or not readable) is a failed search, not one that found nothing.
    // Looked at on a worker: a stopped look, or one that failed otherwise, has said so.
    const int looked = lookAtFolder(folder);
    if (looked < 0)
        return;
    if (looked != 0) {
        showStatus(QStringLiteral("搜索出错: ") + QStringLiteral("文件夹<") + folder +
                   QStringLiteral(">不存在或不能读取"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int n = searchRows(10, folder, filter, true, ticked(this, "Check13"));
    QApplication::restoreOverrideCursor();
    if (n >= 0)
        showStatus(QStringLiteral("共搜索到文件 ") + QString::number(n) + QStringLiteral(" 个."));
}

void Form批量处理文件::chooseHtmTarget()
{
    auto *box = findChild<QLineEdit *>(QStringLiteral("Text28"));
    QString start = box->text().trimmed();
    // Looked at on a worker inside the window's wait: a folder on a mount that does not answer holds the look only.
    if (start.isEmpty() || lookAtFolder(start) != 0)
        start = text1->currentText();
    const QString chosen = Modtree3::browseFolder(this, QStringLiteral("请选择结果文件保存目录"), start);
    if (chosen.isEmpty())
        return;
    box->setText(chosen);
    lastFolder = chosen;
    if (const int looked = lookAtFolder(chosen); looked == ENOENT || looked == ENOTDIR)
        showStatus(QStringLiteral(" 目录不存在。"));
}
