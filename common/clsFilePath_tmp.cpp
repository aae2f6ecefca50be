// Temporary files, backups, the file dialog and opening files with the desktop's program.
#include "common/clsFilePath.h"
#include "common/vbstring.h"

#include "common/CommonDialog.h"
#include "common/MessageBox.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/safefilename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QWidget>

namespace {
// What the desktop answers, in the numbers callers test: above 32 means the open was started.
constexpr double kOpened = 33;
constexpr double kNotOpened = 31;

// An extension is short; the rest of a name's 255 bytes is the title's.
constexpr int kMaxExtBytes = 64;

const char *const kFileNameProperty = "zelvaneDialogFileName";
const char *const kFilterProperty = "zelvaneDialogFilter";

// The last file name and filter of a window's dialog live on the window, as its own dialog control kept
// them; dialogs without a window share one slot.
struct DialogMemory
{
    QWidget *owner;
    static inline QString s_fileName;
    static inline QString s_filter;

    QString fileName() const { return owner ? owner->property(kFileNameProperty).toString() : s_fileName; }
    QString filter() const { return owner ? owner->property(kFilterProperty).toString() : s_filter; }
    void setFileName(const QString &v) const
    {
        if (owner)
            owner->setProperty(kFileNameProperty, v);
        else
            s_fileName = v;
    }
    void setFilter(const QString &v) const
    {
        if (owner)
            owner->setProperty(kFilterProperty, v);
        else
            s_filter = v;
    }
};

// "书库文件(mdb)|*.mdb|所有文件|*.*" → "书库文件(mdb) (*.mdb)", "所有文件 (*)". "*.*" means every file.
QStringList nameFiltersOf(const QString &filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString patterns = i + 1 < parts.size() ? parts[i + 1] : QStringLiteral("*");
        QStringList list = patterns.split(';', Qt::SkipEmptyParts);
        for (QString &p : list) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        out << parts[i] + QStringLiteral(" (") + list.join(' ') + ')';
    }
    return out;
}

// Up to three characters after the filter's first "."; "mdb" when it has none; no extension when they are not
// all letters or digits ("*.*" must not make every name end in ".*|*").
QString defaultExtOf(const QString &filter)
{
    if (filter.isEmpty())
        return QString();
    const qsizetype dot = filter.indexOf('.');
    if (dot < 0)
        return QStringLiteral("mdb");
    const QString ext = filter.mid(dot + 1, 3);
    for (QChar c : ext)
        if (!c.isLetterOrNumber())
            return QString();
    return ext;
}

QString uniqueEmptyFile(const QString &prefix, const QString &folder)
{
    QString dir = folder.isEmpty() ? platform::tmpDir() : folder;
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return QString();
    if (!dir.endsWith('/'))
        dir += '/';
    const QString head = prefix.isEmpty() ? QString() : platform::safeFileName(prefix.left(3));
    QTemporaryFile f(dir + head + QStringLiteral("XXXXXX.tmp"));
    f.setAutoRemove(false);
    if (!f.open())
        return QString();
    const QString path = f.fileName();
    f.close();
    if (!platform::isInsideFolder(dir, path)) {
        QFile::remove(path);
        return QString();
    }
    return path;
}
} // namespace

QString clsFilePath::tmpFileName(const QString &ext, const QString &btname)
{
    const QString folder = justPath(platform::tmpDir());
    if (folder.isEmpty())
        return QString();
    QString path;
    if (!btname.isEmpty()) {
        const QString e = ext.isEmpty() ? QString() : platform::safeFileName(ext, kMaxExtBytes);
        const QString title = platform::safeFileName(btname, 255 - 1 - static_cast<int>(e.toUtf8().size()));
        path = folder + '/' + title + '.' + e;
    } else {
        QString e = vb::Trim(ext);
        e = e.isEmpty() ? QStringLiteral("dat") : platform::safeFileName(e, kMaxExtBytes);
        path = folder + QStringLiteral("/tmp") + QString::number(4300 + platform::nextTmpNumber()) + '.' + e;
    }
    return platform::isInsideFolder(folder, path) ? path : QString();
}

void clsFilePath::clearTmpPath()
{
    platform::clearTmpDir();
}

QString clsFilePath::getSystemTmpPath()
{
    return justPath(QDir::tempPath());
}

QString clsFilePath::GetTempName(const QString &prefix, const QString &folder)
{
    return uniqueEmptyFile(prefix, folder);
}

QString clsFilePath::GetTempFile(const QString &ext, const QString &prefix, const QString &folder)
{
    const QString name = uniqueEmptyFile(prefix, folder);
    if (name.isEmpty() || ext.isEmpty())
        return name;
    const QString withExt = name + '.' + platform::safeFileName(ext, kMaxExtBytes);
    return platform::isInsideFolder(QFileInfo(name).absolutePath(), withExt) ? withExt : QString();
}

QString clsFilePath::backupFile(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return QString();
    const QString folder = getFilePathName(file);
    QString title = getFileTitleName(file, true);
    if (title.isEmpty())
        title = getFileTitleName(file, false);
    for (int n = 1;; ++n) {
        const QString candidate =
            folder + title + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + QStringLiteral(".bak");
        if (QFileInfo::exists(candidate))
            continue;
        return QFile::copy(file, candidate) ? candidate : QString();
    }
}

QString clsFilePath::getNewFileNameByNum(const QString &file, int16_t nCount)
{
    if (!QFileInfo(file).isFile())
        return file;
    const QString folder = getFilePathName(file);
    QString title = getFileTitleName(file, true);
    if (title.isEmpty())
        title = getFileTitleName(file, false) + '_';
    const QString ext = getFileExtName(file);
    const int width = nCount > 0 ? nCount : 0;
    for (int n = 1;; ++n) {
        const QString candidate = folder + title + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')) + '.' + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString clsFilePath::getAfile(QWidget *dialog, const QString &title, bool open, const QString &initialPath,
                              const QString &filter, bool callerConfirmsOverwrite, const QString &defaultExt)
{
    const DialogMemory memory{dialog};
    CommonDialog::FileRequest request;
    request.title = title;
    request.open = open;
    request.defaultSuffix = defaultExt.isEmpty() ? defaultExtOf(filter) : defaultExt;
    if (!filter.isEmpty())
        memory.setFilter(filter);
    const QString activeFilter = memory.filter();
    if (!activeFilter.isEmpty())
        request.nameFilters = nameFiltersOf(activeFilter);
    // A save dialog proposes no name it was not given: the name remembered from its last use would propose
    // overwriting the file chosen then (often the open library itself).
    if (open)
        request.fileName = memory.fileName();
    if (!initialPath.isEmpty()) {
        const QFileInfo initial(initialPath);
        // A folder without its trailing separators; the root stays "/".
        const auto folderOf = [this](const QString &path) {
            const QString folder = justPath(path);
            return folder.isEmpty() && path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : folder;
        };
        if (initial.isFile()) {
            request.folder = folderOf(initial.absolutePath());
            request.fileName = getFileTitleName(initialPath, false);
        } else if (initial.isDir()) {
            request.folder = initialPath;
        } else {
            // A proposed file that does not exist yet: the dialog starts in its folder.
            request.folder = folderOf(getFilePathName(initialPath));
        }
    }
    for (;;) {
        const QString chosen = vb::Trim(CommonDialog::askFile(dialog, request));
        if (chosen.isEmpty())
            return QString();
        memory.setFileName(chosen);
        if (open || callerConfirmsOverwrite || !QFileInfo::exists(chosen))
            return chosen;
        const int answer =
            MessageBox::show(dialog, QStringLiteral("文件<%1>已经存在。\n要替换它吗？").arg(chosen),
                             MessageBox::vbYesNo | MessageBox::vbExclamation | MessageBox::vbDefaultButton2, title);
        if (answer == MessageBox::vbYes)
            return chosen;
        request.folder = justPath(QFileInfo(chosen).absolutePath());
        request.fileName = chosen;
    }
}

double clsFilePath::shellShowText(const QString &text)
{
    const QString name = tmpFileName(QStringLiteral("txt"));
    if (name.isEmpty())
        return 0;
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return 0;
    const QByteArray bytes = platform::toAnsi(text) + "\r\n";
    if (f.write(bytes) != bytes.size() || !f.flush())
        return 0;
    f.close();
    return platform::DesktopOpener::openFile(name) ? kOpened : kNotOpened;
}

double clsFilePath::shellShowFile(const QString &file, const QString &workingFolder, QWidget *owner)
{
    Q_UNUSED(workingFolder);
    if (file.isEmpty())
        return 0;
    // By its bytes on disk: a name written in the ANSI code page is there too.
    if (!fileOrPathExist(file))
        return kNotOpened;
    if (platform::DesktopOpener::isProgram(file)) {
        const int answer = MessageBox::show(
            owner,
            QStringLiteral("<%1>是程序或启动器，打开它会运行其中的命令。\n确实要打开它吗？").arg(GetFileName(file)),
            MessageBox::vbYesNo | MessageBox::vbExclamation | MessageBox::vbDefaultButton2, QStringLiteral("打开文件"));
        if (answer != MessageBox::vbYes)
            return 0;
    }
    return platform::DesktopOpener::openFile(file) ? kOpened : kNotOpened;
}
