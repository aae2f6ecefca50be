#include "manager/FileCommands.h"
#include "platform/atomicfile.h"
#include "platform/filesync.h"
#include "platform/foldersync.h"
#include "platform/iofault.h"

#include "common/MessageBox.h"
#include "common/NameList.h"
#include "common/TextToAnsi.h"
#include "common/clsFilePath.h"
#include "common/gui/InputBox.h"
#include "manager/FilePane.h"
#include "manager/FilePaneDiskJob.h"
#include "platform/DesktopOpener.h"
#include "platform/db/HeldFiles.h"
#include "ui/LongCommand.h"
#include "ui/WaitCursor.h"
#include "ui/mListviewDefs.h"

#include <QApplication>
#include <QPersistentModelIndex>
#include <QTreeWidget>

namespace {
const QString kBadName = QStringLiteral(">不能含有\"/\", 也不能是\".\"或\"..\"!");

QString withoutTrailingSlash(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// Replaces the file with bytes, written beside it and renamed over it: a failed write leaves it whole. The
// write is unbuffered so that a short write (a full disk, a size limit) is seen here; a buffered one would be
// committed cut short.
bool replaceFile(const QString &file, const QByteArray &bytes)
{
    return platform::writeFileAtomic(file, bytes);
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
            clsFilePath fp;
            QString folder = node->data(0, mListviewDefs::TagRole).toString();
            vb::Array1<QString> files;
            const int n = fp.AllFiles(folder, files, true);
            for (int i = 1; i <= n; ++i) {
                const QString target =
                    fp.getFilePathName(files[i]) + fp.getFileTitleName(files[i], false) + QLatin1Char('.') + *ext;
                if (target == files[i])
                    continue;
                if (!fp.renameFile(files[i], target)) {
                    const QString held = clsFilePath::heldRefusal(files[i]);
                    failure = held.isEmpty() ? QStringLiteral("文件<") + files[i] + QStringLiteral(">改名失败!") : held;
                    break;
                }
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
    QString folder = m_pane.selectedFolder();
    if (folder.isEmpty())
        return;
    clsFilePath fp;
    vb::Array1<QString> names;
    const int n = fp.getAllPathInPath(folder, names, false);
    QString text;
    for (int i = 1; i <= n; ++i)
        text += names[i] + QStringLiteral("\r\n");
    fp.shellShowText(text);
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
        int syncError = 0;
    };
    const std::optional<Deleted> done =
        m_pane.disk().run<Deleted>(QStringLiteral("正在删除目录<%1>…").arg(path), [folder] {
            Deleted d;
            QString target = folder;
            d.deleted = clsFilePath().deletePath(target, true);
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
        status(QStringLiteral("目录<") + path + QStringLiteral(">删除失败！"));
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
        status(QStringLiteral("目录<") + path + QStringLiteral(">删除后不能写入磁盘: ") +
               platform::IoFault::reason(done->syncError));
        return;
    }
    status(QStringLiteral("目录<") + path + QStringLiteral(">成功删除."));
}

void FileCommands::showFolderTotals()
{
    const QString folder = m_pane.selectedFolder();
    if (folder.isEmpty())
        return;
    // A walk of the whole tree below: a long command, which lets messages run between its folders.
    LongCommand command(m_parent);
    clsFilePath fp;
    const int files = fp.pathTotalsubFiles(folder);
    const int folders = fp.pathTotalsubPaths(folder);
    const double bytes = fp.pathTotalSize(folder);
    status(totalsText(files, folders, bytes));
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
    // Whether it is there and whether it is a program are looked at on a worker; the desktop gets the file itself,
    // a launcher or a program only after the user agrees.
    struct Look
    {
        bool there = false;
        bool program = false;
    };
    const std::optional<Look> look = m_pane.disk().run<Look>(QStringLiteral("正在查看文件<%1>…").arg(file), [file] {
        Look l;
        l.there = clsFilePath().fileOrPathExist(file);
        l.program = l.there && platform::DesktopOpener::isProgram(file);
        return l;
    });
    if (!look)
        return;
    if (!look->there) {
        status(QStringLiteral("文件<") + file + QStringLiteral(">已不存在。"));
        return;
    }
    if (look->program &&
        MessageBox::show(m_parent,
                         QStringLiteral("<%1>是程序或启动器，打开它会运行其中的命令。\n确实要打开它吗？")
                             .arg(clsFilePath().GetFileName(file)),
                         MessageBox::vbYesNo | MessageBox::vbExclamation | MessageBox::vbDefaultButton2,
                         QStringLiteral("打开文件")) != MessageBox::vbYes)
        return;
    platform::DesktopOpener::openFile(file);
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
    const QString joined = names.join(QStringLiteral(", "));
    // Thousands of names would make a box no screen holds: it names a screenful and counts the rest.
    if (MessageBox::show(m_parent, NameList::deleteFilesQuestion(names), MessageBox::vbYesNo | MessageBox::vbQuestion,
                         QStringLiteral("警告！")) != MessageBox::vbYes)
        return;
    struct Deleted
    {
        QStringList failed;
        int syncError = 0;
    };
    const std::optional<Deleted> done = m_pane.disk().run<Deleted>(QStringLiteral("正在删除文件…"), [files] {
        Deleted d;
        clsFilePath del;
        platform::FolderSync removed;
        for (const QString &f : files) {
            if (!del.delFile(f, true))
                d.failed << del.GetFileName(f);
            else
                removed.addParentOf(f);
        }
        // A removal stays through a power cut only once its folder is synced.
        d.syncError = removed.flush();
        return d;
    });
    m_pane.refreshFileList();
    if (!done)
        return;
    if (!done->failed.isEmpty())
        status(QStringLiteral("文件<") + done->failed.join(QStringLiteral(", ")) + QStringLiteral(">删除失败！"));
    else if (done->syncError != 0)
        status(QStringLiteral("文件<") + joined + QStringLiteral(">删除后不能写入磁盘: ") +
               platform::IoFault::reason(done->syncError));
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
    WaitCursor wait;
    clsFilePath fp;
    const QString failed = QStringLiteral("文件<") + file + QStringLiteral(">转换失败！");
    if (fp.getFileExtName(file) != QLatin1String("txt")) {
        status(failed);
        return;
    }
    QByteArray bytes;
    if (fp.loadBinFile(file, bytes) <= 0)
        return;
    const std::optional<QByteArray> converted = convertToAnsi(bytes, fromUtf8);
    if (!converted) {
        status(failed + (fromUtf8 ? QStringLiteral("(不是完整的UTF-8文本, 文件未改动)")
                                  : QStringLiteral("(不是完整的Unicode文本, 文件未改动)")));
        return;
    }
    if (!replaceFile(file, *converted)) {
        status(failed);
        return;
    }
    m_pane.refreshFileList();
    status(QStringLiteral("文件<") + file + QStringLiteral(">成功转换."));
}

void FileCommands::showFileNameList()
{
    status(QString());
    const QStringList names = m_pane.allFileNames();
    QString text;
    for (const QString &n : names)
        text += n + QStringLiteral("\r\n");
    const double shell = clsFilePath().shellShowText(text);
    if (shell == 0 && !names.isEmpty()) {
        status(QStringLiteral("文件列表错误：无法打开临时文件"));
        return;
    }
    // Not handed over: the desktop opener has said why, and that stays in the panel.
    if (shell > 0 && shell <= 32)
        return;
    status(QStringLiteral("共 ") + QString::number(names.size()) + QStringLiteral(" 个文件。"));
}

void FileCommands::splitSelectedFile()
{
    const QString file = m_pane.selectedFile();
    if (!file.isEmpty() && openSplitter)
        openSplitter(file);
}
