#include "manager/FileCommands.h"
#include "platform/atomicfile.h"
#include "platform/filesync.h"
#include "platform/foldersync.h"
#include "platform/iofault.h"

#include "common/MessageBox.h"
#include "common/NameList.h"
#include "common/ShownOrder.h"
#include "common/TextToAnsi.h"
#include "common/clsFilePath.h"
#include "common/gui/InputBox.h"
#include "manager/FilePane.h"
#include "platform/DesktopOpener.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/OpenElsewhere.h"
#include "platform/diskname.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/FolderWalk.h"
#include "ui/mListviewDefs.h"

#include <QApplication>
#include <QFile>
#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {
// "文件<a.txt>", or for several "文件<a, b>（共 2 个文件）" and "文件<a, b, …>等 5000 个文件": every line about
// many files says how many.
QString filesNamed(const QStringList &names)
{
    const QString unit = QStringLiteral("个文件");
    const QString listed = NameList::within(names, unit);
    if (names.size() < 2 || !listed.endsWith(u'>'))
        return QStringLiteral("文件") + listed;
    return QStringLiteral("文件") + listed + QStringLiteral("（共 %1 %2）").arg(names.size()).arg(unit);
}

const QString kBadName = QStringLiteral(">不能含有\"/\", 也不能是\".\"或\"..\"!");

QString withoutTrailingSlash(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString joinedInFolder(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A text shown in the desktop's text program: written to a temporary file and looked at, on the worker.
struct ShownText
{
    QString file;
    QString failure;
    platform::DesktopOpener::Look look;
};

ShownText writeTextToShow(const QString &text)
{
    ShownText shown;
    shown.file = clsFilePath().writeShownText(text, &shown.failure);
    if (!shown.file.isEmpty()) {
        shown.look = platform::DesktopOpener::look(shown.file);
        // The desktop's program for a text is asked here too: the first hand-over of a type in a run waits seconds
        // for the desktop's answer, which the window must not.
        platform::DesktopOpener::askProgramFor(shown.file, shown.look);
    }
    return shown;
}
} // namespace

FileCommands::FileCommands(FilePane &pane, QWidget *dialogParent) : m_pane(pane), m_parent(dialogParent)
{}

void FileCommands::status(const QString &text, int mode)
{
    if (showmsg)
        showmsg(text, mode);
}

std::optional<QString> FileCommands::normaliseExtension(const QString &answer)
{
    const int dot = answer.indexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? answer.mid(dot + 1) : answer;
    if (ext.trimmed().isEmpty() || ext.contains(QLatin1Char('/')) || ext.contains(QChar(0)))
        return std::nullopt;
    return ext;
}

QString FileCommands::totalsText(int files, int folders, double bytes)
{
    return QString::number(files) + QStringLiteral("个文件, ") + QString::number(folders) +
           QStringLiteral("个子目录，") + QStringLiteral("总共") + clsFilePath().lenKstrDbl(bytes, false);
}

std::optional<QByteArray> FileCommands::convertToAnsi(const QByteArray &bytes, bool fromUtf8)
{
    return TextToAnsi::convertToAnsi(bytes, fromUtf8);
}

// ---- folder commands ----

void FileCommands::renameLocalFolder()
{
    QTreeWidgetItem *node = m_pane.selectedFolderNode();
    if (!node)
        return;
    const QString answer =
        InputBox::ask(m_parent, QStringLiteral("请输入新目录名"), QStringLiteral("提示"), node->text(0));
    if (answer.isEmpty())
        return;
    if (!node->parent()) {
        status(QStringLiteral("目录<") + m_pane.selectedFolder() + QStringLiteral(">改名失败!"));
        return;
    }
    m_pane.renameFolderNode(node, answer);
}

void FileCommands::changeAllExtensions()
{
    QTreeWidgetItem *node = m_pane.selectedFolderNode();
    if (!node)
        return;
    const QString answer =
        InputBox::ask(m_parent, QStringLiteral("请输入新后缀名"), QStringLiteral("提示"), node->text(0));
    QString failure;
    if (!answer.isEmpty()) {
        const std::optional<QString> ext = normaliseExtension(answer);
        if (!ext) {
            failure = QStringLiteral("后缀名<") + answer + QStringLiteral(">不能用!");
        } else {
            const QString folder = node->data(0, mListviewDefs::TagRole).toString();
            struct Changed
            {
                qint64 renamed = 0;
                bool stopped = false;
                QString failure;
                int syncError = 0;
                qint64 unlooked = 0; // entries that could not be looked at: maybe files, left as they are
                QString firstUnlooked;
            };
            // The listing, each rename and the sync of the folder on a worker; the question was asked before it.
            const std::optional<Changed> done = m_pane.disk().runSteps<Changed>(
                QStringLiteral("正在更改目录<%1>中文件的后缀…").arg(folder), QStringLiteral("已改名 %1 个文件"),
                [folder, ext = *ext](FilePaneDiskJob::Steps &steps) {
                    Changed c;
                    std::vector<FolderWalk::Entry> entries;
                    if (const int error = FolderWalk::list(folder, entries)) {
                        // Nothing is renamed on a listing that is not whole.
                        c.failure = QStringLiteral("读取目录<") + folder + QStringLiteral(">失败: ") +
                                    platform::IoFault::reason(error);
                        return c;
                    }
                    ShownOrder::sortByName(entries);
                    clsFilePath fp;
                    for (const FolderWalk::Entry &e : entries) {
                        if (e.error != 0) {
                            if (c.unlooked++ == 0)
                                c.firstUnlooked = joinedInFolder(folder, e.name) + QStringLiteral(">: ") +
                                                  platform::IoFault::reason(e.error);
                            continue;
                        }
                        if (e.kind != FolderWalk::Entry::Kind::file)
                            continue;
                        if (steps.stopped()) {
                            c.stopped = true;
                            break;
                        }
                        const QString file = joinedInFolder(folder, e.name);
                        const QString target =
                            fp.getFilePathName(file) + fp.getFileTitleName(file, false) + QLatin1Char('.') + ext;
                        if (target == file)
                            continue;
                        QString refusal;
                        if (!FilePane::renameEntry(file, target, &refusal)) {
                            c.failure = refusal.isEmpty()
                                            ? QStringLiteral("文件<") + file + QStringLiteral(">改名失败!")
                                            : refusal;
                            break;
                        }
                        steps.count(++c.renamed);
                    }
                    // The new names stay through a power cut only once the folder is synced.
                    if (c.renamed > 0)
                        c.syncError = platform::syncFolder(folder);
                    return c;
                });
            // Stopped while the disk did not answer: the panel says so; the tree is not read again from that disk.
            if (!done)
                return;
            const QString count = QStringLiteral("已改名 %1 个文件").arg(done->renamed);
            if (done->stopped)
                failure = QStringLiteral("更改后缀已中止，") + count;
            else if (!done->failure.isEmpty())
                failure = done->failure +
                          (done->renamed > 0 ? QStringLiteral("（此前") + count + QStringLiteral("）") : QString());
            if (done->unlooked > 0) {
                // Not renamed, and said: a file the look failed at keeps its name.
                const QString unlooked = QStringLiteral("%1 项无法查看，未改名: <").arg(done->unlooked) +
                                         done->firstUnlooked + (done->unlooked > 1 ? QStringLiteral(" 等") : QString());
                failure = failure.isEmpty() ? count + QStringLiteral("，") + unlooked
                                            : failure + QStringLiteral("；") + unlooked;
            }
            if (done->syncError != 0) {
                const QString inDoubt = FilePane::changeInDoubt(
                    QStringLiteral("目录<") + folder + QStringLiteral(">中 %1 个文件的新后缀").arg(done->renamed),
                    done->syncError);
                failure = failure.isEmpty() ? inDoubt : failure + QStringLiteral("；") + inDoubt;
            }
        }
    }
    status(QString());
    m_pane.refreshFolderNode(node);
    if (!failure.isEmpty())
        status(failure);
}

void FileCommands::showSubfolderList()
{
    const QString folder = m_pane.selectedFolder();
    if (folder.isEmpty())
        return;
    struct Listed
    {
        QString failure;
        QString unread;
        ShownText shown;
    };
    const std::optional<Listed> done =
        m_pane.disk().run<Listed>(QStringLiteral("正在列出目录<%1>的子目录…").arg(folder), [folder] {
            Listed l;
            std::vector<FolderWalk::Entry> entries;
            if (const int error = FolderWalk::list(folder, entries)) {
                // A listing cut short is no list of the subfolders.
                l.failure =
                    QStringLiteral("列表目录<") + folder + QStringLiteral(">失败: ") + platform::IoFault::reason(error);
                return l;
            }
            ShownOrder::sortByName(entries);
            QString text;
            for (const FolderWalk::Entry &e : entries) {
                if (e.kind == FolderWalk::Entry::Kind::folder)
                    text += e.name + QStringLiteral("\r\n");
                else if (e.error != 0 && l.unread.isEmpty())
                    l.unread = e.name + QStringLiteral(": ") + platform::IoFault::reason(e.error);
            }
            l.shown = writeTextToShow(text);
            return l;
        });
    if (!done)
        return;
    if (!done->failure.isEmpty()) {
        status(done->failure);
        return;
    }
    if (done->shown.file.isEmpty()) {
        status(QStringLiteral("列表目录<") + folder + QStringLiteral(">失败: 不能写入临时文件: ") +
               done->shown.failure);
        return;
    }
    // Not handed over: the desktop opener has said why.
    if (!platform::DesktopOpener::openLooked(done->shown.file, done->shown.look))
        return;
    // An entry that could not be looked at may be a folder the list lacks.
    if (!done->unread.isEmpty())
        status(QStringLiteral("子目录列表可能不全，无法读取<") + done->unread + QStringLiteral(">"));
}

void FileCommands::deleteLocalFolder()
{
    QTreeWidgetItem *node = m_pane.selectedFolderNode();
    if (!node)
        return;
    const QString path = node->data(0, mListviewDefs::TagRole).toString();
    const QString folder = withoutTrailingSlash(path);
    // A folder holding a file of a library this program has open is only the engine's: looked at on a worker,
    // as everything this command does on the disk.
    const std::optional<QString> held = m_pane.disk().run<QString>(
        QStringLiteral("正在查看目录<%1>…").arg(path), [folder] { return clsFilePath::heldRefusal(folder); });
    if (!held)
        return;
    if (!held->isEmpty()) {
        status(*held, 99);
        return;
    }
    if (MessageBox::show(m_parent, QStringLiteral("确实要删除目录<") + path + QStringLiteral(">吗？"),
                         MessageBox::vbYesNo | MessageBox::vbQuestion, QStringLiteral("警告！")) != MessageBox::vbYes)
        return;
    struct Deleted
    {
        bool deleted = false;
        QString why;
        int error = 0;
        int syncError = 0;
    };
    const std::optional<Deleted> done =
        m_pane.disk().run<Deleted>(QStringLiteral("正在删除目录<%1>…").arg(path), [folder] {
            Deleted d;
            QString target = folder;
            // The delete walks the folder again and acts on that walk: what changed during the question counts.
            errno = 0;
            d.deleted = clsFilePath().deletePath(target, true, &d.why);
            d.error = d.deleted ? 0 : errno; // the failed step's, read at once
            // What was deleted stays deleted through a power cut only once the folder that held it is synced.
            d.syncError = platform::syncFolderOf(folder);
            return d;
        });
    // Stopped while the disk did not answer: the panel says so, the tree stays as it was.
    if (!done)
        return;
    if (!done->deleted) {
        // Whatever could be deleted is gone: the node shows what is left.
        if (node->parent())
            m_pane.refreshFolderNode(node);
        status(QStringLiteral("目录<") + path + QStringLiteral(">删除失败: ") +
               (!done->why.isEmpty() ? done->why
                : done->error != 0   ? platform::IoFault::reason(done->error)
                                     : QStringLiteral("系统没有给出原因")));
        return;
    }
    // The folder above takes the selection, and the list shows its files.
    if (QTreeWidgetItem *parent = node->parent()) {
        m_pane.tvw2->setCurrentItem(parent);
        parent->removeChild(node);
        delete node;
    } else {
        delete m_pane.tvw2->takeTopLevelItem(m_pane.tvw2->indexOfTopLevelItem(node));
    }
    m_pane.followTreeSelection();
    if (done->syncError != 0) {
        status(FilePane::changeInDoubt(QStringLiteral("目录<") + path + QStringLiteral(">的删除"), done->syncError));
        return;
    }
    status(QStringLiteral("目录<") + path + QStringLiteral(">成功删除."));
}

void FileCommands::showFolderTotals()
{
    const QString folder = m_pane.selectedFolder();
    if (folder.isEmpty())
        return;
    // A walk of the whole tree below, on a worker: the wait counts the entries seen, 中止 ends it.
    const std::optional<FolderWalk::Totals> totals = m_pane.disk().runSteps<FolderWalk::Totals>(
        QStringLiteral("正在统计目录<%1>…").arg(folder), QStringLiteral("已查看 %1 项"),
        [folder](FilePaneDiskJob::Steps &steps) {
            return FolderWalk::totals(folder, [&steps](qint64 seen) {
                steps.count(seen);
                return !steps.stopped();
            });
        });
    if (!totals)
        return;
    const QString text = totalsText(static_cast<int>(std::min<qint64>(totals->files, INT_MAX)),
                                    static_cast<int>(std::min<qint64>(totals->folders, INT_MAX)), totals->bytes);
    // What was counted before a stop or a failed read is said as such: never as the folder's totals.
    if (totals->stopped) {
        status(QStringLiteral("统计目录<") + folder + QStringLiteral(">已中止，已数到: ") + text);
        return;
    }
    if (totals->error != 0) {
        status(QStringLiteral("统计不全，无法读取<") + totals->failedAt + QStringLiteral(">: ") +
               platform::IoFault::reason(totals->error) + QStringLiteral("；已数到: ") + text);
        return;
    }
    status(text);
}

void FileCommands::splitFolderFiles()
{
    const QString folder = m_pane.selectedFolder();
    if (!folder.isEmpty() && openSplitter)
        openSplitter(folder);
}

// ---- file commands ----

void FileCommands::newLocalFile()
{
    const QModelIndex row = m_pane.selectedFileRow();
    if (!row.isValid())
        return;
    const QString answer =
        InputBox::ask(m_parent, QStringLiteral("请输入文件名"), QStringLiteral("提示"), row.data().toString());
    if (answer.isEmpty())
        return;
    if (!FilePane::isPlainName(answer)) {
        status(QStringLiteral("文件名<") + answer + kBadName);
        return;
    }
    clsFilePath fp;
    const QString file = fp.getFilePathName(m_pane.selectedFile()) + answer;
    const std::optional<QString> refusal =
        m_pane.disk().run<QString>(QStringLiteral("正在建立文件<%1>…").arg(file), [file]() -> QString {
            // The door is asked for the very name made.
            if (QString door = dao::HeldFiles::writeRefusal(file); !door.isEmpty())
                return door;
            if (clsFilePath().createNullFile(file))
                return QString();
            const QString held = clsFilePath::heldRefusal(file);
            return held.isEmpty() ? QStringLiteral("文件<") + file + QStringLiteral(">建立失败!") : held;
        });
    // Stopped while the disk did not answer: the panel says so, and the list is not read again from that disk.
    if (!refusal)
        return;
    if (!refusal->isEmpty())
        status(*refusal);
    m_pane.refreshFileList();
}

void FileCommands::renameLocalFile()
{
    // Kept across the question: rows still coming in may move it.
    const QPersistentModelIndex row = m_pane.selectedFileRow();
    if (!row.isValid())
        return;
    const QString answer =
        InputBox::ask(m_parent, QStringLiteral("请输入新文件名"), QStringLiteral("提示"), row.data().toString());
    if (answer.isEmpty())
        return;
    if (m_pane.renameFileRow(row, answer))
        m_pane.refreshFileList();
}

void FileCommands::openSelectedFile()
{
    const QString file = m_pane.selectedFile();
    if (file.isEmpty())
        return;
    // Whether it is there, whether it is a program and what the hand-over needs to know of it are looked at on a
    // worker; the desktop gets the file itself, a launcher or a program only after the user agrees.
    struct Look
    {
        int error = 0;
        bool program = false;
        platform::DesktopOpener::Look hand;
    };
    const std::optional<Look> look = m_pane.disk().run<Look>(QStringLiteral("正在查看文件<%1>…").arg(file), [file] {
        Look l;
        struct stat st;
        if (::stat(platform::pathOnDisk(file).constData(), &st) != 0) {
            l.error = errno;
            return l;
        }
        l.program = platform::DesktopOpener::isProgram(file);
        l.hand = platform::DesktopOpener::look(file);
        // The desktop's answer for the type, before the hand-over on the window thread (it may take seconds).
        platform::DesktopOpener::askProgramFor(file, l.hand);
        return l;
    });
    if (!look)
        return;
    if (look->error == ENOENT) {
        status(QStringLiteral("文件<") + file + QStringLiteral(">已不存在。"));
        return;
    }
    if (look->error != 0) {
        status(QStringLiteral("文件<") + file + QStringLiteral(">不能打开: ") + platform::IoFault::reason(look->error));
        return;
    }
    if (look->program &&
        MessageBox::show(m_parent,
                         QStringLiteral("<%1>是程序或启动器，打开它会运行其中的命令。\n确实要打开它吗？")
                             .arg(clsFilePath().GetFileName(file)),
                         MessageBox::vbYesNo | MessageBox::vbExclamation | MessageBox::vbDefaultButton2,
                         QStringLiteral("打开文件")) != MessageBox::vbYes)
        return;
    platform::DesktopOpener::openLooked(file, look->hand);
}

void FileCommands::deleteSelectedFiles()
{
    const QStringList files = m_pane.selectedFiles();
    if (files.isEmpty())
        return;
    clsFilePath fp;
    // The files of a library this program has open are only the engine's: nothing is deleted then. Looked at
    // on a worker, as everything this command does on the disk.
    const std::optional<QString> held = m_pane.disk().run<QString>(QStringLiteral("正在查看要删除的文件…"), [files] {
        // One look at the other programs' open files for the whole selection.
        const dao::OpenElsewhere::Scope oneLook;
        for (const QString &f : files) {
            if (QString refusal = clsFilePath::heldRefusal(f); !refusal.isEmpty())
                return refusal;
        }
        return QString();
    });
    if (!held)
        return;
    if (!held->isEmpty()) {
        status(*held, 99);
        return;
    }
    QStringList names;
    for (const QString &f : files)
        names << fp.GetFileName(f);
    // Thousands of names would make a box no screen holds: it names a screenful and counts the rest.
    if (MessageBox::show(m_parent, NameList::deleteFilesQuestion(names), MessageBox::vbYesNo | MessageBox::vbQuestion,
                         QStringLiteral("警告！")) != MessageBox::vbYes)
        return;
    struct Deleted
    {
        QStringList failed;
        QString cause; // the first failure's
        int syncError = 0;
    };
    const std::optional<Deleted> done = m_pane.disk().run<Deleted>(QStringLiteral("正在删除文件…"), [files] {
        Deleted d;
        clsFilePath del;
        platform::FolderSync removed;
        const dao::OpenElsewhere::Scope oneLook;
        for (const QString &f : files) {
            errno = 0;
            if (!del.delFile(f, true)) {
                const int error = errno; // the failed step's, read at once
                d.failed << del.GetFileName(f);
                if (d.cause.isEmpty())
                    d.cause = error != 0 ? platform::IoFault::reason(error) : QStringLiteral("系统没有给出原因");
            } else {
                removed.addParentOf(f);
            }
        }
        // A removal stays through a power cut only once its folder is synced.
        d.syncError = removed.flush();
        return d;
    });
    m_pane.refreshFileList();
    if (!done)
        return;
    if (!done->failed.isEmpty())
        status(filesNamed(done->failed) + QStringLiteral("删除失败: ") + done->cause);
    else if (done->syncError != 0)
        status(FilePane::changeInDoubt(filesNamed(names) + QStringLiteral("的删除"), done->syncError));
}

void FileCommands::convertFileUnicodeToAnsi()
{
    convertFile(false);
}

void FileCommands::convertFileUtf8ToAnsi()
{
    convertFile(true);
}

void FileCommands::convertFile(bool fromUtf8)
{
    const QString file = m_pane.selectedFile();
    if (file.isEmpty())
        return;
    const QString failed = QStringLiteral("文件<") + file + QStringLiteral(">转换失败！");
    if (clsFilePath().getFileExtName(file) != QLatin1String("txt")) {
        status(failed);
        return;
    }
    struct Converted
    {
        QString failure; // the read's, the conversion's or the write's cause; "" when converted or empty
        bool empty = false;
        bool inDoubt = false; // replaced, but its folder could not be synced
        QString inDoubtWhy;
    };
    // The read, the conversion and the replacement on a worker: a file on a disk that stops answering holds
    // only this command.
    const std::optional<Converted> done =
        m_pane.disk().run<Converted>(QStringLiteral("正在转换文件<%1>…").arg(file), [file, fromUtf8] {
            Converted c;
            struct stat st;
            // Only a regular file is read: opening a pipe could block.
            if (::stat(platform::pathOnDisk(file).constData(), &st) != 0) {
                c.failure = QStringLiteral("读取失败: ") + platform::IoFault::reason(errno);
                return c;
            }
            if (!S_ISREG(st.st_mode)) {
                c.failure = QStringLiteral("不是普通文件");
                return c;
            }
            QFile f;
            if (!platform::openToRead(f, file)) {
                const int error = errno;
                c.failure = error == EBUSY ? dao::HeldFiles::refusal(file)
                                           : QStringLiteral("读取失败: ") + platform::IoFault::reason(error);
                return c;
            }
            QByteArray bytes;
            if (const int fault = platform::IoFault::check(platform::IoFault::Read, file)) {
                c.failure = QStringLiteral("读取失败: ") + platform::IoFault::reason(fault);
                return c;
            }
            bytes = f.readAll();
            if (f.error() != QFileDevice::NoError) {
                c.failure = QStringLiteral("读取失败: ") + platform::IoFault::reasonOf(f);
                return c;
            }
            f.close();
            if (bytes.isEmpty()) {
                c.empty = true;
                return c;
            }
            const std::optional<QByteArray> converted = TextToAnsi::convertToAnsi(bytes, fromUtf8);
            if (!converted) {
                c.failure = fromUtf8 ? QStringLiteral("不是完整的UTF-8文本") : QStringLiteral("不是完整的Unicode文本");
                return c;
            }
            // Written beside the file and renamed over it: a failed write leaves it whole. The door is asked
            // inside, for this very name.
            QString why;
            if (!platform::writeFileAtomic(file, *converted, &why, &c.inDoubt))
                (c.inDoubt ? c.inDoubtWhy : c.failure) = why;
            return c;
        });
    if (!done)
        return;
    // An empty file holds nothing to convert.
    if (done->empty)
        return;
    if (!done->failure.isEmpty()) {
        status(failed + QStringLiteral("(") + done->failure + QStringLiteral(", 文件未改动)"));
        return;
    }
    m_pane.refreshFileList();
    if (done->inDoubt) {
        status(writeOutcome::unknown(1, done->inDoubtWhy)
                   .told(QString(), QString(), QStringLiteral("文件<") + file + QStringLiteral(">的转换结果"),
                         QStringLiteral("写入磁盘"), QString(), QStringLiteral("目录")));
        return;
    }
    status(QStringLiteral("文件<") + file + QStringLiteral(">成功转换."));
}

void FileCommands::showFileNameList()
{
    status(QString());
    // A list still being read is no list of the folder: nothing is written from part of it.
    if (m_pane.fileListReading()) {
        status(QStringLiteral("目录<") + m_pane.selectedFolder() +
               QStringLiteral(">的文件还没有读完，请读完后再列出文件列表。"));
        return;
    }
    const QStringList names = m_pane.allFileNames();
    QString text;
    for (const QString &n : names)
        text += n + QStringLiteral("\r\n");
    // The temporary file is written and looked at on a worker; the names come from the list itself.
    const std::optional<ShownText> shown =
        m_pane.disk().run<ShownText>(QStringLiteral("正在写出文件列表…"), [text] { return writeTextToShow(text); });
    if (!shown)
        return;
    if (shown->file.isEmpty()) {
        status(QStringLiteral("文件列表错误：") + shown->failure);
        return;
    }
    // Not handed over: the desktop opener has said why, and that stays in the panel.
    if (!platform::DesktopOpener::openLooked(shown->file, shown->look))
        return;
    status(QStringLiteral("共 ") + QString::number(names.size()) + QStringLiteral(" 个文件。"));
}

void FileCommands::splitSelectedFile()
{
    const QString file = m_pane.selectedFile();
    if (!file.isEmpty() && openSplitter)
        openSplitter(file);
}
