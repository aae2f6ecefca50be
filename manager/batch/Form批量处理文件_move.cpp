// The moving and deleting tabs of the file batch processor: gathering the files of small folders into one
// target folder, deleting the files of one suffix or of one name, and filing files into sub-folders named
// after their titles. Searches only list; the execute buttons change the disk without asking, and a move
// never replaces an existing file.
#include "manager/batch/Form批量处理文件.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/RenameTabControls.h"

#include "common/NameList.h"
#include "common/clsFilePath.h"
#include "platform/diskname.h"
#include "platform/foldersync.h"
#include "platform/iofault.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/Modtree3_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTreeWidget>

#include <sys/stat.h>

#include <cerrno>

namespace ui = RenameTabControls;
using ui::ticked;

namespace {
// What a path is on disk, not followed: 0 nothing, 1 a file or anything else but a folder, 2 a folder; -errno when
// it could not be looked at (a look that fails is no answer: nothing is decided on it).
int entryKind(const QString &path)
{
    if (const int fault = platform::IoFault::check(platform::IoFault::Look, path))
        return -fault;
    const QByteArray disk = platform::pathOnDisk(path);
    if (disk.isEmpty())
        return -EINVAL;
    struct stat st = {};
    if (::lstat(disk.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : -(errno != 0 ? errno : EIO);
    return S_ISDIR(st.st_mode) ? 2 : 1;
}

// What a look over many paths on the worker found: one answer per path in order, or the first path that could not
// be looked at, with its errno, or a stop before the end. Only a whole answer is taken.
struct PathLooks
{
    QStringList paths;
    QString failedAt;
    int error = 0;
    bool stopped = false;
};

// The name in the folder when it is free, else the title numbered 01, 02, … before the extension: a path is
// taken when anything of that path exists or an earlier file of the same plan was given it. "" with *error set
// when a path could not be looked at.
QString freePath(const QString &folder, const QString &name, const QSet<QString> &planned, int *error)
{
    const auto isFree = [&planned, error](const QString &path) {
        if (planned.contains(path))
            return false;
        const int kind = entryKind(path);
        if (kind < 0)
            *error = -kind;
        return kind == 0;
    };
    const QString plain = folder + QLatin1Char('/') + name;
    if (isFree(plain))
        return plain;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString title = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1; *error == 0; ++n) {
        const QString candidate =
            folder + QLatin1Char('/') + title + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + ext;
        if (isFree(candidate))
            return candidate;
    }
    return QString();
}

// The folder a listed path lies in.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}
} // namespace

void Form批量处理文件::chooseMoveTarget()
{
    QLineEdit *target = ui::lineEdit(this, "Text10");
    const QString typed = target->text().trimmed();
    // The typed folder is looked at on a worker: a stopped look starts the dialog where it would start without one.
    const QString start = !typed.isEmpty() && lookAtFolder(typed) == 0 ? typed : lastFolder;
    const QString chosen = Modtree3::browseFolder(this, QStringLiteral("请选择结果文件保存目录"), start);
    if (chosen.isEmpty())
        return;
    target->setText(chosen);
    lastFolder = chosen;
    const int looked = lookAtFolder(chosen);
    if (looked == ENOENT || looked == ENOTDIR)
        showStatus(QStringLiteral(" 目录不存在。"));
}

int Form批量处理文件::collectMoveUpFiles(const QString &folder, const QString &target, const QString &type, int limit,
                                         bool descend)
{
    if (folder.isEmpty() || target.isEmpty())
        return 0;
    const QString into = QDir::cleanPath(withoutTrailingSlash(target));
    // The files of every folder, read on a worker in one walk: each folder's own files come together.
    const std::optional<QStringList> files = listOnWorker(folder, normalizeTypeFilter(type), descend, true);
    if (!files)
        return -1;
    QStringList moving;
    for (qsizetype i = 0; i < files->size();) {
        const QString from = folderOf(files->at(i));
        qsizetype end = i;
        while (end < files->size() && folderOf(files->at(end)) == from)
            ++end;
        if (end - i <= limit && QDir::cleanPath(from) != into)
            moving << files->mid(i, end - i);
        i = end;
    }
    if (moving.isEmpty())
        return 0;
    // Two files of one name from two folders must not be planned to one path: the second move would fail.
    QSet<QString> planned;
    for (const BatchRow &row : m_rows[4])
        planned.insert(row.newPath);
    // The new names are looked for in the target on the worker too, all in one hand-over.
    abortFlag = false;
    const std::optional<PathLooks> plan = diskJob().runSteps<PathLooks>(
        QStringLiteral("正在查看目标目录<") + NameList::isolated(into) + QStringLiteral(">…"),
        QStringLiteral("已安排 %1 个文件"), [moving, into, planned](FilePaneDiskJob::Steps &steps) mutable {
            PathLooks out;
            clsFilePath fp;
            for (const QString &file : moving) {
                if (steps.stopped()) {
                    out.stopped = true;
                    return out;
                }
                const QString newPath = freePath(into, fp.GetFileName(file), planned, &out.error);
                if (out.error != 0) {
                    out.failedAt = into;
                    return out;
                }
                planned.insert(newPath);
                out.paths << newPath;
                steps.count(out.paths.size());
            }
            return out;
        });
    // A wait stopped, or one that could not start, has said so.
    if (!plan)
        return -1;
    if (plan->stopped) {
        showStatus(QStringLiteral("已中止：没有列出任何文件（目标目录还没有查看完）。"));
        return -1;
    }
    if (plan->error != 0) {
        showStatus(QStringLiteral("无法查看目录 <") + NameList::isolated(plan->failedAt) + QStringLiteral(">: ") +
                   platform::IoFault::reason(plan->error) + QStringLiteral("。没有列出任何文件。"));
        return -1;
    }
    for (qsizetype i = 0; i < moving.size(); ++i) {
        addRow(4, moving.at(i), plan->paths.at(i), QString());
        pumpMessages();
    }
    return static_cast<int>(moving.size());
}

void Form批量处理文件::deleteEmptyFolders(const std::vector<int> &movedRows)
{
    // A run the user stopped, or one a step left stuck, touches the disk no more.
    if (m_moveSource.isEmpty() || abortFlag)
        return;
    clsFilePath fp;
    const QString source = QDir::cleanPath(m_moveSource);
    QSet<QString> seen;
    QStringList folders;
    for (int row : movedRows) {
        if (row < 0 || row >= rowCount(4))
            continue;
        const QString folder = QDir::cleanPath(fp.getFilePathName(m_rows[4][static_cast<size_t>(row)].oldPath));
        if (seen.contains(folder))
            continue;
        seen.insert(folder);
        if (folder == source || folder.startsWith(source + QLatin1Char('/')))
            folders << folder;
    }
    if (folders.isEmpty())
        return;
    struct Emptied
    {
        int removed = 0;
        int syncError = 0;
        bool stopped = false;
    };
    // Still the move's run: its 中止 stops this too, and the tabs wait for it.
    const BusyScope scope(*this);
    const std::optional<Emptied> emptied = diskJob().runSteps<Emptied>(
        QStringLiteral("正在删除<") + NameList::isolated(source) + QStringLiteral(">中的空目录…"),
        QStringLiteral("已删除 %1 个空目录"), [folders](FilePaneDiskJob::Steps &steps) {
            Emptied out;
            clsFilePath fp;
            platform::FolderSync removed;
            for (const QString &folder : folders) {
                if (steps.stopped()) {
                    out.stopped = true;
                    break;
                }
                // rmdir removes a folder only while it is empty, whatever happened since it was looked at.
                // A folder left in place (not empty after all, or not ours to remove) is no failure: it is still
                // there.
                if (fp.pathExist(folder) && fp.pathIsNull(folder) && QDir().rmdir(folder)) {
                    removed.addParentOf(folder);
                    steps.count(++out.removed);
                }
            }
            // A removal stays through a power cut only once the folder that held it is synced: before the run
            // says done. Those removed before a stop are synced too.
            out.syncError = removed.flush();
            return out;
        });
    // The closing text puts its own full stop after the reason.
    const auto inDoubt = [](const QString &reason) {
        QString note = writeOutcome::unknown(1, reason).told(QString(), QString(), QStringLiteral("空目录"),
                                                             QStringLiteral("删除"), QString(), QStringLiteral("目录"));
        if (note.endsWith(QStringLiteral("。")))
            note.chop(1);
        return note;
    };
    // Stopped while the disk did not answer: the removal in hand may still happen once it does.
    if (!emptied) {
        runFailed(inDoubt(QStringLiteral("已中止")));
        return;
    }
    if (emptied->syncError != 0)
        runFailed(inDoubt(platform::IoFault::reason(emptied->syncError)));
    else if (emptied->stopped)
        noteRunStopped();
}

int Form批量处理文件::findSameNameFiles(const QString &folder, const QString &name)
{
    // One path component only: a name with "/" or a name of "." or ".." would reach outside the folders.
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
        name == QStringLiteral(".") || name == QStringLiteral(".."))
        return 0;
    const QString root = withoutTrailingSlash(folder);
    const std::optional<QStringList> below = listOnWorker(root, QStringLiteral("*"), true, false);
    if (!below)
        return -1;
    const QStringList folders = QStringList{root} + *below;
    // Every folder's file of that name is looked for on the worker, all in one hand-over.
    abortFlag = false;
    const std::optional<PathLooks> found = diskJob().runSteps<PathLooks>(
        QStringLiteral("正在查找<") + NameList::isolated(root) + QStringLiteral(">中的<") + NameList::isolated(name) +
            QStringLiteral(">…"),
        QStringLiteral("已查看 %1 个目录"), [folders, name](FilePaneDiskJob::Steps &steps) {
            PathLooks out;
            int looked = 0;
            for (const QString &current : folders) {
                if (steps.stopped()) {
                    out.stopped = true;
                    return out;
                }
                const QString file = (current == QStringLiteral("/") ? QString() : current) + QLatin1Char('/') + name;
                const int kind = entryKind(file);
                if (kind < 0) {
                    out.error = -kind;
                    out.failedAt = file;
                    return out;
                }
                if (kind == 1)
                    out.paths << file;
                steps.count(++looked);
            }
            return out;
        });
    if (!found)
        return -1;
    if (found->stopped) {
        showStatus(QStringLiteral("已中止：没有列出任何文件（目录还没有查看完）。"));
        return -1;
    }
    if (found->error != 0) {
        showStatus(QStringLiteral("无法查看 <") + NameList::isolated(found->failedAt) + QStringLiteral(">: ") +
                   platform::IoFault::reason(found->error) + QStringLiteral("。没有列出任何文件。"));
        return -1;
    }
    for (const QString &file : found->paths)
        addRow(6, file, QString(), QString());
    return static_cast<int>(found->paths.size());
}

bool Form批量处理文件::takeMoveTarget()
{
    const bool haveSource = takeSource();
    QLineEdit *targetBox = ui::lineEdit(this, "Text10");
    m_moveTarget = targetBox->text().trimmed();
    if (m_moveTarget.isEmpty()) {
        m_moveTarget = m_source;
        targetBox->setText(m_source);
    }
    if (!haveSource || m_moveTarget.isEmpty()) {
        showStatus(QStringLiteral("请选择正确的目标目录。"));
        return false;
    }
    // Looked at on a worker: a stopped look, or one that failed otherwise, has said so.
    const int looked = lookAtFolder(m_moveTarget);
    if (looked == ENOENT || looked == ENOTDIR)
        showStatus(QStringLiteral("请选择正确的目标目录。"));
    return looked == 0;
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
    // The names are read on a worker inside the window's wait; the sub-folders are made of them here.
    const std::optional<QStringList> files = listOnWorker(m_source, filter, false, true);
    if (!files)
        return -1;
    for (const QString &file : *files) {
        QString name = RenameRules::stripTrailingDigits(fp.getFileTitleName(file, false)).toLower();
        if (name == QStringLiteral("index"))
            continue;
        // A title of digits only gives no sub-folder: the row is listed and never moved.
        if (name == QStringLiteral(".") || name == QStringLiteral(".."))
            name.clear();
        addRow(list, file, fp.getFilePathName(file) + name + QLatin1Char('/') + fp.GetFileName(file), name);
    }
    return static_cast<int>(files->size());
}
