#include "manager/batch/Form批量处理文件.h"

#include "common/NameList.h"
#include "common/Settings.h"
#include "common/TextToAnsi.h"
#include "common/clsFilePath.h"
#include "common/vbarray.h"
#include "manager/batch/ChmConvert.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"
#include "platform/diskname.h"
#include "platform/iofault.h"
#include "platform/renamenoreplace.h"
#include "platform/treedoor.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicMain.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/SettingsSections.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

Form批量处理文件::ChmConverter &chmConverterSlot()
{
    static Form批量处理文件::ChmConverter converter = [](const QString &chm, const QString &folder,
                                                         BatchStepWorker::Parts &parts) {
        return batch::convertChmToHtm(chm, folder, &parts);
    };
    return converter;
}

bool historyAvailable()
{
    return Settings::program().isLoaded();
}

// What a collection read on its worker: the paths in the order the rows take them; or the first folder that could
// not be read, with its errno; or a stop before the end. Only a whole listing is taken.
struct BatchListing
{
    QStringList paths;
    QString failedAt;
    int error = 0;
    bool stopped = false;
};

// Files matching the filter (files) or folders below root, depth first, each folder's own files before its
// sub-folders; dot-names are left out and linked folders never walked into. A folder that cannot be read ends the
// walk: a part of a listing is no answer.
BatchListing batchListOnDisk(const QString &root, const QString &filter, bool recurse, bool files,
                             FilePaneDiskJob::Steps &steps)
{
    BatchListing out;
    std::vector<clsFilePath::folderEntry> entries;
    std::vector<QString> stack;
    // Reads one folder: its files become rows (files), its sub-folders go on the stack, first on top.
    const auto read = [&](const QString &current, bool takeFiles) {
        errno = 0;
        if (const int fault = platform::IoFault::check(platform::IoFault::List, current)) {
            out.error = fault;
            out.failedAt = current;
            return false;
        }
        if (!clsFilePath::folderEntries(platform::pathOnDisk(current), filter, entries)) {
            out.error = errno != 0 ? errno : ENOENT;
            out.failedAt = current;
            return false;
        }
        const QString base = current == QStringLiteral("/") ? QString() : current;
        std::vector<QString> subs;
        for (const clsFilePath::folderEntry &e : entries) {
            if (e.name.startsWith(QLatin1Char('.')))
                continue;
            if (e.type == clsFilePath::folderEntry::kind::folder)
                subs.push_back(base + QLatin1Char('/') + e.name);
            else if (takeFiles && e.type == clsFilePath::folderEntry::kind::file)
                out.paths << base + QLatin1Char('/') + e.name;
        }
        stack.insert(stack.end(), subs.rbegin(), subs.rend());
        steps.count(out.paths.size());
        return true;
    };
    if (files) {
        if (!read(root, true))
            return out;
        if (!recurse)
            return out;
    } else if (!read(root, false)) {
        return out;
    }
    while (!stack.empty()) {
        if (steps.stopped()) {
            out.stopped = true;
            return out;
        }
        const QString current = stack.back();
        stack.pop_back();
        if (!files) {
            out.paths << current;
            steps.count(out.paths.size());
            if (!recurse)
                continue;
        }
        if (!read(current, files))
            return out;
    }
    return out;
}
} // namespace

Form批量处理文件::Form批量处理文件(QWidget *parent) : BatchFrame(false, parent)
{
    setObjectName(QStringLiteral("Form批量处理文件"));
    setWindowTitle(QStringLiteral("批量处理文件"));
    buildRenameTabs();
    buildMergeTab();
    buildTitleTab();
    buildMoveTabs();
    buildTextTabs();
    buildArchiveTabs();
    text1->installEventFilter(this);
    if (historyAvailable()) {
        clsFilePath().comboLoadFromIni(text1, Settings::program(), settings::keys::batchFolders.sectionName());
        // The folder list is kept however the program ends while this window is open.
        Settings::program().bindWriter(this, &settings::keys::batchFolders, [this] {
            clsFilePath().comboSaveToIni(text1, Settings::program(), settings::keys::batchFolders.sectionName());
        });
    }
}

Form批量处理文件::~Form批量处理文件()
{
    // A window that goes with the main window gets no close event: its history is kept here then.
    if (historyAvailable())
        clsFilePath().comboSaveToIni(text1, Settings::program(), settings::keys::batchFolders.sectionName());
}

void Form批量处理文件::setChmConverter(ChmConverter converter)
{
    chmConverterSlot() = std::move(converter);
}

void Form批量处理文件::setPath(const QString &folder)
{
    m_path = folder;
    if (folder.isEmpty())
        return;
    text1->setEditText(folder);
    clsFilePath().comboAddItem(text1, folder, 20, 0);
    text1->setEditText(folder);
}

QString Form批量处理文件::withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString Form批量处理文件::sourceFolder() const
{
    const QString text = text1->currentText().trimmed();
    if (!text.startsWith(QLatin1Char('/')))
        return QString();
    return withoutTrailingSlash(text);
}

bool Form批量处理文件::takeSource(bool)
{
    m_source = sourceFolder();
    return !m_source.isEmpty();
}

int Form批量处理文件::searchSource(int list, const QString &typeFilter, bool byType, bool recurse)
{
    return searchRows(list, m_source, typeFilter, byType, recurse);
}

int Form批量处理文件::listItems(int list, const QString &typeFilter, bool recurse)
{
    return collectFiles(list, m_source, typeFilter, recurse);
}

void Form批量处理文件::closeEvent(QCloseEvent *event)
{
    if (historyAvailable())
        clsFilePath().comboSaveToIni(text1, Settings::program(), settings::keys::batchFolders.sectionName());
    QWidget::closeEvent(event);
}

bool Form批量处理文件::eventFilter(QObject *watched, QEvent *e)
{
    // The box passes its focus to its line past the line's filters: the box's own focus-out is watched. Its list
    // opening takes the focus for a moment only.
    if (watched == text1 && e->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(e)->reason() != Qt::PopupFocusReason) {
        const QString text = text1->currentText().trimmed();
        if (!text.isEmpty())
            checkTypedFolderSoon(text);
    }
    return BatchFrame::eventFilter(watched, e);
}

void Form批量处理文件::checkTypedFolderSoon(const QString &text)
{
    // The look waits (its input held) only once the click that took the focus away is over: a release dropped by
    // the wait would leave that click undone. Inside a command it comes after the command.
    QTimer::singleShot(20, this, [this, text] {
        if (QApplication::mouseButtons() != Qt::NoButton) {
            checkTypedFolderSoon(text);
            return;
        }
        LongCommand::afterCommand(this, [this, text] {
            if (text1->currentText().trimmed() != text || busy())
                return;
            if (lookAtFolder(text) == 0) {
                clsFilePath().comboAddItem(text1, text, 20, 0);
                text1->setEditText(text);
            }
        });
    });
}

QWidget *Form批量处理文件::waitArea() const
{
    // Over the list of the page in front, in its bottom right corner, where no control of the page lies: inside
    // its scroll bars, which would cover a part of it.
    QWidget *page = SSTab1->currentWidget();
    for (QAbstractItemView *list : page ? page->findChildren<QAbstractItemView *>() : QList<QAbstractItemView *>())
        if (list->isVisible())
            return list->viewport();
    return SSTab1;
}

FilePaneDiskJob Form批量处理文件::diskJob()
{
    FilePaneDiskJob job(this, waitArea(), [this](const QString &text) { showStatus(text); });
    job.setStopAsked([this] { return abortFlag; });
    return job;
}

int Form批量处理文件::lookAtFolder(const QString &folder)
{
    FilePaneDiskJob job(this, waitArea(), [this](const QString &text) { showStatus(text); });
    const std::optional<int> looked =
        job.run<int>(QStringLiteral("正在查看目录<") + NameList::isolated(folder) + QStringLiteral(">…"), [folder] {
            if (const int fault = platform::IoFault::check(platform::IoFault::Look, folder))
                return fault;
            struct stat st = {};
            const QByteArray disk = platform::pathOnDisk(folder);
            if (disk.isEmpty())
                return ENOENT;
            if (::stat(disk.constData(), &st) != 0)
                return errno;
            return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        });
    // A stopped look has said so: the folder is not known to be there.
    if (!looked)
        return -1;
    if (*looked != 0 && *looked != ENOENT && *looked != ENOTDIR)
        showStatus(QStringLiteral("无法查看目录 <") + NameList::isolated(folder) + QStringLiteral(">: ") +
                   platform::IoFault::reason(*looked));
    return *looked;
}

void Form批量处理文件::chooseSource()
{
    const QString folder =
        Modtree3::browseFolder(this, QStringLiteral("请选择要处理文件所在目录"), text1->currentText().trimmed());
    if (folder.isEmpty())
        return;
    clsFilePath fp;
    fp.comboAddItem(text1, folder, 20, 0);
    text1->setEditText(folder);
    lastFolder = folder;
    const int looked = lookAtFolder(folder);
    if (looked == ENOENT || looked == ENOTDIR)
        showStatus(QStringLiteral(" 目录不存在。"));
}

const std::vector<Form批量处理文件::BatchRow> &Form批量处理文件::rows(int list) const
{
    return m_rows.at(static_cast<size_t>(list));
}

void Form批量处理文件::clearRows(int list)
{
    if (list >= 0 && list <= listCount)
        m_rows[static_cast<size_t>(list)].clear();
}

int Form批量处理文件::rowCount(int list) const
{
    return list >= 0 && list <= listCount ? static_cast<int>(m_rows[static_cast<size_t>(list)].size()) : 0;
}

void Form批量处理文件::addRow(int list, const QString &oldPath, const QString &newPath, const QString &subFolder)
{
    if (list >= 0 && list <= listCount)
        m_rows[static_cast<size_t>(list)].push_back({oldPath, newPath, subFolder});
}

int Form批量处理文件::collectFiles(int list, const QString &folder, const QString &typeFilter, bool recurse)
{
    return collectOnWorker(list, folder, normalizeTypeFilter(typeFilter), recurse, true);
}

int Form批量处理文件::collectFolders(int list, const QString &folder, bool recurse)
{
    return collectOnWorker(list, folder, QStringLiteral("*"), recurse, false);
}

int Form批量处理文件::collectOnWorker(int list, const QString &folder, const QString &filter, bool recurse, bool files)
{
    if (folder.isEmpty() || list < 0 || list > listCount)
        return 0;
    const std::optional<QStringList> paths = listOnWorker(folder, filter, recurse, files);
    if (!paths)
        return -1;
    for (const QString &path : *paths)
        addRow(list, path, QString(), QString());
    return static_cast<int>(paths->size());
}

std::optional<QStringList> Form批量处理文件::listOnWorker(const QString &folder, const QString &filter, bool recurse,
                                                          bool files)
{
    if (folder.isEmpty())
        return QStringList();
    const QString root = withoutTrailingSlash(folder);
    // A 中止 pressed before this collection began is not meant for it.
    abortFlag = false;
    FilePaneDiskJob job(this, waitArea(), [this](const QString &text) { showStatus(text); });
    job.setStopAsked([this] { return abortFlag; });
    const std::optional<BatchListing> listed = job.runSteps<BatchListing>(
        QStringLiteral("正在读取目录<") + NameList::isolated(root) + QStringLiteral(">…"),
        QStringLiteral("已找到 %1 项"), [root, filter, recurse, files](FilePaneDiskJob::Steps &steps) {
            return batchListOnDisk(root, filter, recurse, files, steps);
        });
    // A wait stopped (中止, Esc, a close) has said so; one that could not start has said why.
    if (!listed)
        return std::nullopt;
    if (listed->stopped) {
        showStatus(QStringLiteral("已中止：没有列出任何") + itemNoun() + QStringLiteral("（目录还没有读完）。"));
        return std::nullopt;
    }
    if (listed->error != 0) {
        showStatus(QStringLiteral("无法读取目录 <") + NameList::isolated(listed->failedAt) + QStringLiteral(">: ") +
                   platform::IoFault::reason(listed->error) + QStringLiteral("。没有列出任何") + itemNoun() +
                   QStringLiteral("。"));
        return std::nullopt;
    }
    return listed->paths;
}

int Form批量处理文件::searchRows(int list, const QString &folder, const QString &typeFilter, bool byType, bool recurse)
{
    return searchInto(list, [&] {
        return byType ? collectFiles(list, folder, typeFilter, recurse) : collectFolders(list, folder, recurse);
    });
}

QStringList Form批量处理文件::rowTexts(int list, int row, int layout)
{
    const BatchRow &r = rows(list).at(static_cast<size_t>(row));
    QTreeWidget *view = lvws[static_cast<size_t>(list)];
    QStringList texts;
    switch (layout) {
    case 2:
    case 3:
        texts << clsFilePath().GetFileName(r.newPath)
              << Modtree3::compactPath(r.oldPath, view->columnWidth(1) * 15 - 100);
        if (layout == 3)
            texts << r.subFolder;
        break;
    default:
        texts << Modtree3::compactPath(r.oldPath, view->columnWidth(0) * 15 - 100);
        break;
    }
    return texts;
}

QString Form批量处理文件::rowName(int list, int row) const
{
    return rows(list).at(static_cast<size_t>(row)).oldPath;
}

void Form批量处理文件::setRunBatchLimits(int rows, qint64 ms)
{
    m_batchRows = rows;
    m_batchMs = ms;
}

void Form批量处理文件::runStarted()
{
    m_runRules = std::make_shared<const clsStrOP>(m_strOP);
    m_writtenThisRun.clear();
    m_disk->heldNames.clear();
    m_rowsInBatch = 0;
    m_batchAge.invalidate();
    m_stepAbandoned = false;
    m_stepWorker = std::make_unique<BatchStepWorker>();
}

void Form批量处理文件::runEnded()
{
    m_stepWorker.reset();
}

template <class T> std::optional<T> Form批量处理文件::onDisk(const QString &waiting, std::function<T(RunDisk &)> step)
{
    if (!m_stepWorker)
        return step(*m_disk);
    if (m_stepAbandoned)
        return std::nullopt;
    auto answer = std::make_shared<std::optional<T>>();
    const bool ran =
        m_stepWorker->run([disk = m_disk, answer, step] { *answer = step(*disk); }, this, waitArea(),
                          [this](const QString &text) { showStatus(text); }, waiting, [this] { return abortFlag; });
    if (ran)
        return std::move(*answer);
    stepLeft(waiting);
    return std::nullopt;
}

void Form批量处理文件::stepLeft(const QString &waiting)
{
    // The step goes on in the system with what it was given; the rest of the run has its own.
    m_disk = std::make_shared<RunDisk>();
    m_stepAbandoned = true;
    abortFlag = true;
    runFailed(waiting + QStringLiteral("没有结束就中止了（这一项可能在磁盘答复后仍会完成）"));
}

template <class T>
std::optional<T> Form批量处理文件::onDiskParts(const QString &waiting, const QString &counted,
                                               std::function<T(RunDisk &, BatchStepWorker::Parts &)> step)
{
    if (!m_stepWorker) {
        BatchStepWorker::Parts parts;
        return step(*m_disk, parts);
    }
    if (m_stepAbandoned)
        return std::nullopt;
    auto answer = std::make_shared<std::optional<T>>();
    const bool ran = m_stepWorker->runParts(
        [disk = m_disk, answer, step](BatchStepWorker::Parts &parts) { *answer = step(*disk, parts); }, this,
        waitArea(), [this](const QString &text) { showStatus(text); }, waiting, counted, [this] { return abortFlag; });
    if (ran)
        return std::move(*answer);
    stepLeft(waiting);
    return std::nullopt;
}

void Form批量处理文件::rowInBatch()
{
    if (m_rowsInBatch++ == 0)
        m_batchAge.start();
}

bool Form批量处理文件::runBatchDue() const
{
    // A row done outside rowInBatch has no age: it is synced at once.
    return m_rowsInBatch >= m_batchRows || !m_batchAge.isValid() || m_batchAge.elapsed() >= m_batchMs;
}

bool Form批量处理文件::commitRunBatch()
{
    m_rowsInBatch = 0;
    m_batchAge.invalidate();
    const std::optional<int> flushed =
        onDisk<int>(QStringLiteral("正在把改动的目录写入磁盘…"), [](RunDisk &disk) { return disk.changed.flush(); });
    if (!flushed) {
        // The folders of the batch went with the step left stuck: its rows are done, their sync unknown.
        noteCommitInDoubt();
        return false;
    }
    const int error = *flushed;
    if (error == 0)
        return true;
    // The batch's renames and deletes are done, but a power cut may undo them: its rows are neither done nor
    // left undone, and are said apart.
    noteCommitInDoubt();
    runFailed(platform::IoFault::reason(error));
    return false;
}

QString Form批量处理文件::inDoubtRowsNote(int rows) const
{
    // Nothing is undone on disk: the batch's changes stand, but could not be made sure to stay.
    return writeOutcome::inDoubtNote(rows, QStringLiteral("项"), QStringLiteral("目录")) +
           (rows > 0 ? QStringLiteral("仍在列表中。") : QString());
}

void Form批量处理文件::dropRunBatch()
{
    m_rowsInBatch = 0;
    m_batchAge.invalidate();
}

bool Form批量处理文件::runFlushed()
{
    // What is left belongs to rows that were not done (a folder made for a move that failed): the rows counted
    // were synced with their batches, and stay counted; a failure here is told all the same.
    const std::optional<int> flushed =
        onDisk<int>(QStringLiteral("正在把改动的目录写入磁盘…"), [](RunDisk &disk) { return disk.changed.flush(); });
    if (flushed && *flushed != 0)
        runFailed(platform::IoFault::reason(*flushed));
    return true;
}

bool Form批量处理文件::deleteFile(const QString &file)
{
    return onDisk<bool>(QStringLiteral("正在删除<") + NameList::isolated(file) + QStringLiteral(">…"),
                        [file](RunDisk &disk) {
                            if (!clsFilePath().delFile(file, true))
                                return false;
                            disk.changed.addParentOf(file);
                            return true;
                        })
        .value_or(false);
}

bool Form批量处理文件::renameInPlace(const BatchRow &row)
{
    clsFilePath fp;
    // A rename stays in the folder of the old path, under a name that is one path component.
    const QString oldPath = withoutTrailingSlash(row.oldPath);
    const QString newPath = withoutTrailingSlash(row.newPath);
    if (newPath.isEmpty() || oldPath.isEmpty())
        return false;
    const QString name = fp.GetFileName(newPath);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    if (fp.getFilePathName(newPath) != fp.getFilePathName(oldPath))
        return false;
    return moveEntry(oldPath, newPath, QStringLiteral("改名"));
}

Form批量处理文件::TextWritten Form批量处理文件::writeTextOnDisk(RunDisk &disk, const QString &file, const QString &text)
{
    TextWritten w;
    if (platform::writeFileAtomic(file, platform::toAnsi(text) + QByteArrayLiteral("\r\n"), &w.why, &w.inDoubt)) {
        w.stands = true;
    } else if (w.inDoubt) {
        // The text stands at its name; its folder is synced again with the run's batch, which says so if that
        // fails too, and counts the row with it.
        disk.changed.addParentOf(file);
        w.stands = true;
    }
    return w;
}

bool Form批量处理文件::textTaken(const QString &file, const std::optional<TextWritten> &written)
{
    // A step whose wait was stopped has ended the run with its reason.
    if (!written)
        return false;
    if (written->stands)
        return true;
    if (!written->why.isEmpty())
        runFailed(file + QStringLiteral(": ") + written->why);
    return false;
}

bool Form批量处理文件::moveEntry(const QString &from, const QString &to, const QString &verb)
{
    // Neither a file the engine holds here nor a folder holding one is moved, and no name it holds is taken: each
    // folder's held names are asked for once in the run, and each name compared with them. Outside a run the
    // names are asked for afresh: a library may have been opened since.
    if (!busy())
        m_disk->heldNames.clear();
    struct Moved
    {
        QString refusal;
        int rc = 0;
        bool copied = false;
    };
    const std::optional<Moved> moved = onDisk<Moved>(
        QStringLiteral("正在") + verb + QLatin1Char('<') + NameList::isolated(from) + QStringLiteral(">…"),
        [from, to](RunDisk &disk) {
            Moved m;
            m.refusal = disk.heldNames.moveRefusal(from);
            if (m.refusal.isEmpty())
                m.refusal = disk.heldNames.writeRefusal(to);
            // A folder goes whole: one walk asks the door of every file inside it (another program's library
            // too).
            if (struct stat st = {}; m.refusal.isEmpty() && ::lstat(platform::pathOnDisk(from).constData(), &st) == 0 &&
                                     S_ISDIR(st.st_mode)) {
                platform::TreeDoor tree;
                if (!tree.walk(from))
                    m.refusal = tree.refusal();
            }
            if (!m.refusal.isEmpty())
                return m;
            m.rc = platform::renameNoReplace(from, to);
            if (m.rc == 0 || m.rc == EXDEV) {
                disk.changed.addSourceParentOf(from);
                disk.changed.addParentOf(to);
            }
            // Another file system: copied and put on disk, then the source removed; a failed copy leaves the
            // source as it was.
            if (m.rc == EXDEV)
                m.copied = clsFilePath().renameFile(from, to);
            return m;
        });
    // A step whose wait was stopped has ended the run with its reason.
    if (!moved)
        return false;
    // A refusal is this file's alone: the row stays, named in the closing text, and the run goes on.
    if (!moved->refusal.isEmpty()) {
        rowRefused(moved->refusal);
        return false;
    }
    switch (moved->rc) {
    case 0:
        return true;
    case EXDEV:
        if (moved->copied)
            return true;
        runFailed(QStringLiteral("不能移到<") + to + QStringLiteral(">"));
        return false;
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EROFS:
        runFailed(platform::IoFault::reason(moved->rc));
        return false;
    default:
        return false;
    }
}

bool Form批量处理文件::makeFolder(const QString &folder)
{
    // A level that cannot be made shows in the write into it, with its reason; one the door refuses (a name of
    // a library's journal, log or index) is said here, and nothing is written into it.
    const std::optional<QString> refused = onDisk<QString>(
        QStringLiteral("正在建立目录<") + NameList::isolated(folder) + QStringLiteral(">…"), [folder](RunDisk &disk) {
            QString words;
            return disk.changed.makePath(folder, &words) == EBUSY ? words : QString();
        });
    if (!refused)
        return false;
    if (!refused->isEmpty()) {
        runFailed(*refused);
        return false;
    }
    return true;
}

bool Form批量处理文件::htmToTxt(const BatchRow &row, bool delSrc, const QString &targetFolder)
{
    clsFilePath fp;
    const QString folder =
        targetFolder.isEmpty() ? fp.getFilePathName(row.oldPath) : fp.justPath(targetFolder) + QLatin1Char('/');
    if (!makeFolder(folder))
        return false;
    const QString page = row.oldPath;
    const QString named = folder + fp.getFileTitleName(page, false) + QStringLiteral(".txt");
    // A text this run wrote holds another page's text: the later page takes the first free numbered name.
    const bool numbered = m_writtenThisRun.contains(named) || named == page;
    // The page read, its text written and the page deleted in one step on the run's worker.
    const std::optional<TextWritten> written =
        onDisk<TextWritten>(QStringLiteral("正在转换<") + NameList::isolated(page) + QStringLiteral(">…"),
                            [page, named, numbered, delSrc](RunDisk &disk) {
                                clsFilePath fp;
                                const QString text = fp.loadHtmToTxt(page);
                                if (text.isEmpty())
                                    return TextWritten();
                                const QString target = numbered ? fp.getNewFileNameByNum(named, 1) : named;
                                TextWritten w = writeTextOnDisk(disk, target, text);
                                w.file = target;
                                // The text stands whole before its page goes; a page that cannot be deleted only stays,
                                // and so does one whose text's name is not yet surely on disk.
                                if (w.stands && !w.inDoubt && delSrc && fp.delFile(page, true))
                                    disk.changed.addParentOf(page);
                                return w;
                            });
    if (written && written->stands)
        m_writtenThisRun.insert(written->file);
    return textTaken(written ? written->file : page, written);
}

bool Form批量处理文件::rewriteText(const QString &file, int code)
{
    // The rules of the run, as they were when it started: a step left stuck keeps reading its own.
    const std::shared_ptr<const clsStrOP> rules = m_runRules;
    const std::optional<TextWritten> written =
        onDisk<TextWritten>(QStringLiteral("正在改写<") + NameList::isolated(file) + QStringLiteral(">…"),
                            [file, code, rules](RunDisk &disk) {
                                TextWritten w;
                                const std::optional<TextToAnsi::LoadedText> loaded =
                                    TextToAnsi::loadWellFormedText(file);
                                if (!loaded || loaded->text.isEmpty())
                                    return w;
                                QString result;
                                if (code == 4) {
                                    result = rules ? rules->replaceStrings(loaded->text) : loaded->text;
                                } else {
                                    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
                                    for (const QString &line : loaded->text.split(lineEnd)) {
                                        if (!clsFilePath().isNullLine(line))
                                            result += line + QStringLiteral("\r\n");
                                    }
                                }
                                if (result.isEmpty())
                                    return w;
                                const QByteArray bytes = platform::toAnsi(result + QStringLiteral("\r\n"));
                                if (bytes == loaded->bytes) {
                                    w.stands = true;
                                    return w;
                                }
                                // Bytes the code page cannot read would be lost by writing the text back.
                                if (loaded->ansi && platform::toAnsi(loaded->text) != loaded->bytes)
                                    return w;
                                return writeTextOnDisk(disk, file, result);
                            });
    return textTaken(file, written);
}

bool Form批量处理文件::runOperation(int list, int row, int code, bool delSrc, const QString &targetFolder)
{
    const bool done = operateOnRow(list, row, code, delSrc, targetFolder);
    if (done)
        rowInBatch();
    return done;
}

bool Form批量处理文件::operateOnRow(int list, int row, int code, bool delSrc, const QString &targetFolder)
{
    const BatchRow &r = rows(list).at(static_cast<size_t>(row));
    clsFilePath fp;
    switch (code) {
    case 1:
        return deleteFile(r.oldPath);
    case 2:
        return renameInPlace(r);
    case 3:
        return htmToTxt(r, delSrc, targetFolder);
    case 4:
    case 7:
        return rewriteText(r.oldPath, code);
    case 5: {
        if (r.subFolder.isEmpty() || r.newPath.isEmpty())
            return false;
        return makeFolder(fp.getFilePathName(r.newPath)) && moveEntry(r.oldPath, r.newPath);
    }
    case 6: {
        if (r.newPath.isEmpty())
            return false;
        return makeFolder(fp.justPath(fp.getFilePathName(r.newPath))) && moveEntry(r.oldPath, r.newPath);
    }
    case 8: {
        const ChmConverter convert = chmConverterSlot();
        if (!convert)
            return false;
        const QString chm = r.oldPath;
        const std::optional<batch::ChmResult> converted = onDiskParts<batch::ChmResult>(
            QStringLiteral("正在转换<") + NameList::isolated(chm) + QStringLiteral(">…"),
            QStringLiteral("已移入 %1 个文件"), [convert, chm, targetFolder](RunDisk &, BatchStepWorker::Parts &parts) {
                return convert(chm, targetFolder, parts);
            });
        // A step whose wait was stopped has ended the run with its reason.
        if (!converted)
            return false;
        const batch::ChmResult &done = *converted;
        // A file that failed, or entries left out, are named with the reason before the next row goes on.
        // The run's line ends the sentence; words of files in doubt end in one of their own.
        QString sentence = done.error;
        if (sentence.endsWith(u'。'))
            sentence.chop(1);
        if (done.stopped) {
            // Stopped inside the file: the run ends there; files it moved in before are named with their count.
            abortFlag = true;
            if (done.files + done.unsure > 0)
                runFailed(chm + QStringLiteral(": ") + sentence);
            else
                noteRunStopped();
        } else if (done.diskFailed) {
            runFailed(chm + QStringLiteral(": ") + sentence);
        } else if (done.damaged) {
            showStatus(chm + QStringLiteral(": ") + done.error);
        } else if (!done.ok || !done.skipped.isEmpty()) {
            QString reason = done.ok ? done.skipped.first() : done.error;
            if (done.ok && done.skipped.size() > 1)
                reason += QStringLiteral(" 等 %1 项").arg(done.skipped.size());
            showStatus(QStringLiteral("转换出错： ") + chm + u' ' + reason);
        }
        return done.ok;
    }
    case 9:
        return renameInPlace(r);
    default:
        return false;
    }
}

QString Form批量处理文件::sampleText(int list, const QTreeWidgetItem *item)
{
    if (list == 8)
        return QStringLiteral(".../") + item->text(2);
    const int row = rowOf(item);
    return row >= 0 && row < rowCount(list) ? clsFilePath().GetFileName(rows(list)[static_cast<size_t>(row)].oldPath)
                                            : QString();
}

void Form批量处理文件::openRow(int list, const QTreeWidgetItem *item)
{
    const int row = rowOf(item);
    if (row >= 0 && row < rowCount(list))
        clsFilePath().shellShowFile(rows(list)[static_cast<size_t>(row)].oldPath, QString(), this);
}
