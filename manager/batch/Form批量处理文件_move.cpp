// The moving and deleting tabs of the file batch processor: gathering the files of small folders into one
// target folder, deleting the files of one suffix or of one name, and filing files into sub-folders named
// after their titles. Searches only list; the execute buttons change the disk without asking, and a move
// never replaces an existing file.
#include "manager/batch/Form批量处理文件.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"

#include "common/clsFilePath.h"
#include "common/vbarray.h"
#include "platform/foldersync.h"
#include "platform/iofault.h"
#include "store/writeOutcome.h"
#include "ui/Modtree3_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTreeWidget>

#include <exception>

namespace ui = RenameTabControls;
using ui::ticked;

namespace {
// The name in the folder when it is free, else the title numbered 01, 02, … before the extension: a path is
// taken when a file or folder of that path exists or an earlier file of the same plan was given it.
QString freePath(const QString &folder, const QString &name, const QSet<QString> &planned)
{
    const QString plain = folder + QLatin1Char('/') + name;
    if (!QFileInfo::exists(plain) && !planned.contains(plain))
        return plain;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString title = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate =
            folder + QLatin1Char('/') + title + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + ext;
        if (!QFileInfo::exists(candidate) && !planned.contains(candidate))
            return candidate;
    }
}

// The sub-folders to descend into: dot-names are left out, as in every other search of the window.
std::vector<QString> subFolders(const QString &folder)
{
    vb::Array1<QString> subs;
    QString f = folder;
    const int m = clsFilePath().getAllPathInPath(f, subs, false);
    const QString base = folder == QStringLiteral("/") ? QString() : folder;
    std::vector<QString> out;
    for (int i = 1; i <= m; ++i) {
        const QString &name = subs[static_cast<size_t>(i)];
        if (!name.startsWith(QLatin1Char('.')))
            out.push_back(base + QLatin1Char('/') + name);
    }
    return out;
}
} // namespace

void Form批量处理文件::chooseMoveTarget()
{
    clsFilePath fp;
    QLineEdit *target = ui::lineEdit(this, "Text10");
    const QString typed = target->text().trimmed();
    const QString start = !typed.isEmpty() && fp.pathExist(typed) ? typed : lastFolder;
    const QString chosen = Modtree3::browseFolder(this, QStringLiteral("请选择结果文件保存目录"), start);
    if (chosen.isEmpty())
        return;
    target->setText(chosen);
    lastFolder = chosen;
    if (!fp.pathExist(chosen))
        showStatus(QStringLiteral(" 目录不存在。"));
}

int Form批量处理文件::collectMoveUpFiles(const QString &folder, const QString &target, const QString &type, int limit,
                                         bool descend)
{
    if (folder.isEmpty() || target.isEmpty())
        return 0;
    clsFilePath fp;
    const QString filter = normalizeTypeFilter(type);
    const QString into = QDir::cleanPath(withoutTrailingSlash(target));
    // Two files of one name from two folders must not be planned to one path: the second move would fail.
    QSet<QString> planned;
    for (const BatchRow &row : m_rows[4])
        planned.insert(row.newPath);
    int added = 0;
    std::vector<QString> stack{withoutTrailingSlash(folder)};
    while (!stack.empty()) {
        const QString current = stack.back();
        stack.pop_back();
        vb::Array1<QString> names;
        const int n = fp.getAllFnameInPath(current, filter, names, true);
        if (n <= limit) {
            for (int i = 1; i <= n; ++i) {
                const QString &file = names[static_cast<size_t>(i)];
                if (QDir::cleanPath(fp.getFilePathName(file)) == into)
                    continue;
                const QString newPath = freePath(into, fp.GetFileName(file), planned);
                planned.insert(newPath);
                addRow(4, file, newPath, QString());
                ++added;
                pumpMessages();
            }
        }
        if (!descend)
            break;
        const std::vector<QString> subs = subFolders(current);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            stack.push_back(*it);
        pumpMessages();
    }
    return added;
}

void Form批量处理文件::deleteEmptyFolders(const std::vector<int> &movedRows)
{
    if (m_moveSource.isEmpty())
        return;
    clsFilePath fp;
    const QString source = QDir::cleanPath(m_moveSource);
    QSet<QString> done;
    platform::FolderSync removed;
    for (int row : movedRows) {
        if (row < 0 || row >= rowCount(4))
            continue;
        const QString folder = QDir::cleanPath(fp.getFilePathName(m_rows[4][static_cast<size_t>(row)].oldPath));
        if (done.contains(folder))
            continue;
        done.insert(folder);
        const bool inSource = folder == source || folder.startsWith(source + QLatin1Char('/'));
        // rmdir removes a folder only while it is empty, whatever happened since it was looked at.
        // A folder left in place (not empty after all, or not ours to remove) is no failure: it is still there.
        if (inSource && fp.pathExist(folder) && fp.pathIsNull(folder) && QDir().rmdir(folder))
            removed.addParentOf(folder);
    }
    // A removal stays through a power cut only once the folder that held it is synced: before the run says done.
    if (const int error = removed.flush()) {
        // The closing text puts its own full stop after the reason.
        QString note = writeOutcome::unknown(1, platform::IoFault::reason(error))
                           .told(QString(), QString(), QStringLiteral("空目录"), QStringLiteral("删除"), QString(),
                                 QStringLiteral("目录"));
        if (note.endsWith(QStringLiteral("。")))
            note.chop(1);
        runFailed(note);
    }
}

int Form批量处理文件::findSameNameFiles(const QString &folder, const QString &name)
{
    // One path component only: a name with "/" or a name of "." or ".." would reach outside the folders.
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
        name == QStringLiteral(".") || name == QStringLiteral(".."))
        return 0;
    clsFilePath fp;
    int added = 0;
    std::vector<QString> stack{withoutTrailingSlash(folder)};
    while (!stack.empty()) {
        const QString current = stack.back();
        stack.pop_back();
        const QString file = (current == QStringLiteral("/") ? QString() : current) + QLatin1Char('/') + name;
        if (fp.fileExist(file)) {
            addRow(6, file, QString(), QString());
            ++added;
        }
        const std::vector<QString> subs = subFolders(current);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            stack.push_back(*it);
        pumpMessages();
    }
    return added;
}

bool Form批量处理文件::takeMoveTarget()
{
    clsFilePath fp;
    const bool haveSource = takeSource();
    QLineEdit *targetBox = ui::lineEdit(this, "Text10");
    m_moveTarget = targetBox->text().trimmed();
    if (m_moveTarget.isEmpty()) {
        m_moveTarget = m_source;
        targetBox->setText(m_source);
    }
    if (!haveSource || m_moveTarget.isEmpty() || !fp.pathExist(m_moveTarget)) {
        showStatus(QStringLiteral("请选择正确的目标目录。"));
        return false;
    }
    return true;
}

int Form批量处理文件::listMoveUp(const QString &type, int limit, bool descend)
{
    m_moveSource = m_source;
    return collectMoveUpFiles(m_source, m_moveTarget, type, limit, descend);
}

void Form批量处理文件::removeEmptiedGroups(const std::vector<int> &movedRows)
{
    deleteEmptyFolders(movedRows);
}

int Form批量处理文件::listSameName(int, const QString &name)
{
    return findSameNameFiles(m_source, name);
}

int Form批量处理文件::listSubGroupMoves(int list, const QString &filter)
{
    clsFilePath fp;
    vb::Array1<QString> names;
    const int n = fp.getAllFnameInPath(m_source, filter, names, true);
    for (int i = 1; i <= n; ++i) {
        const QString &file = names[static_cast<size_t>(i)];
        QString name = RenameRules::stripTrailingDigits(fp.getFileTitleName(file, false)).toLower();
        if (name == QStringLiteral("index"))
            continue;
        // A title of digits only gives no sub-folder: the row is listed and never moved.
        if (name == QStringLiteral(".") || name == QStringLiteral(".."))
            name.clear();
        addRow(list, file, fp.getFilePathName(file) + name + QLatin1Char('/') + fp.GetFileName(file), name);
    }
    return n;
}
