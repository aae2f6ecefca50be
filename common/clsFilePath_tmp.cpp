// Temporary files, backups and opening files with the desktop's program.
#include "common/clsFilePath.h"
#include "common/vbstring.h"

#include "common/MessageBox.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "platform/safefilename.h"
#include "platform/writeopen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {
// What the desktop answers, in the numbers callers test: above 32 means the open was started.
constexpr double kOpened = 33;
// Callers read any answer of 32 or below as an open that did not start; 0 is kept for the cases
// where nothing was attempted, such as an empty name or a refused confirmation.
constexpr double kNotOpened = 31;

// An extension is short; the rest of a name's 255 bytes is the title's.
constexpr int kMaxExtBytes = 64;

// Creates an empty file in the folder, or in the temporary folder when none is given, and leaves
// it on disk so the name stays taken. The name is up to three characters of the prefix, six random
// characters, then ".tmp". It answers an empty string when there is no such folder, when the file
// cannot be made, or when the made path lies outside the folder.
QString uniqueEmptyFile(const QString &prefix, const QString &folder)
{
    QString dir = folder.isEmpty() ? platform::tmpDir() : folder;
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return QString();
    if (!dir.endsWith('/'))
        dir += '/';
    // The prefix is cut to three characters first and only then made safe for use as a name.
    const QString head = prefix.isEmpty() ? QString() : platform::safeFileName(prefix.left(3));
    QTemporaryFile f(dir + head + QStringLiteral("XXXXXX.tmp"));
    // Without this, the QTemporaryFile destructor would delete the file and the answered name
    // would point at nothing.
    f.setAutoRemove(false);
    if (!f.open())
        return QString();
    const QString path = f.fileName();
    f.close();
    // This is checked after creation, so a file that landed elsewhere is removed again before
    // failing.
    if (!platform::isInsideFolder(dir, path)) {
        QFile::remove(path);
        return QString();
    }
    return path;
}
} // namespace

// Builds a name only and creates nothing. With btname the name is that title plus the extension.
// Without it the name is "tmp", then 4300 plus the next temporary number, then the extension,
// which defaults to "dat"; a next number of 7 gives tmp4307.dat.
QString clsFilePath::tmpFileName(const QString &ext, const QString &btname)
{
    const QString folder = justPath(platform::tmpDir());
    if (folder.isEmpty())
        return QString();
    QString path;
    if (!btname.isEmpty()) {
        const QString e = ext.isEmpty() ? QString() : platform::safeFileName(ext, kMaxExtBytes);
        // The title gets what is left of 255 bytes after the dot and the UTF-8 extension. With
        // "txt" that leaves 251 bytes.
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

// Only the empty .tmp file is created. The answered name with the extension appended is not made
// here.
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
    // Tries a01.bak, a02.bak and so on, two digits wide, and copies to the first name that is
    // free. An empty answer means the copy failed.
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
    // A count of 0 or below means no padding. With nCount 3 the names run x001.ext, x002.ext and
    // so on, and the first one that does not exist is answered without being created.
    const int width = nCount > 0 ? nCount : 0;
    for (int n = 1;; ++n) {
        const QString candidate = folder + title + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')) + '.' + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

double clsFilePath::shellShowText(const QString &text)
{
    const QString name = writeShownText(text);
    if (name.isEmpty())
        return 0;
    return platform::DesktopOpener::openFile(name) ? kOpened : kNotOpened;
}

QString clsFilePath::writeShownText(const QString &text, QString *why)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QString();
    };
    const QString name = tmpFileName(QStringLiteral("txt"));
    if (name.isEmpty())
        return fail(QStringLiteral("没有临时目录"));
    QString refusal;
    // Mode 0600 keeps the file to its owner. O_TRUNC empties any earlier file that has the same
    // temporary name.
    const int fd = platform::openForWrite(name, O_WRONLY | O_CREAT | O_TRUNC, 0600, &refusal);
    if (fd < 0)
        return fail(refusal.isEmpty() ? platform::IoFault::reason(errno) : refusal);
    QFile f;
    // QFile owns the descriptor only after a successful open, so on failure it must be closed
    // here.
    if (!f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = platform::IoFault::reasonOf(f);
        ::close(fd);
        return fail(reason);
    }
    const QByteArray bytes = platform::toAnsi(text) + "\r\n";
    // The flush makes write errors show up before the name is handed to the desktop.
    if (f.write(bytes) != bytes.size() || !f.flush())
        return fail(platform::IoFault::reasonOf(f));
    f.close();
    return name;
}

double clsFilePath::shellShowFile(const QString &file, const QString &workingFolder, QWidget *owner)
{
    Q_UNUSED(workingFolder);
    if (file.isEmpty())
        return 0;
    // All the hand-over needs of the disk and of the desktop, in one go off the window thread: a file on a mount
    // that does not answer, or a desktop slow to say which program takes the type, holds the window's wait (its
    // seconds, 中止), never the window. A stop is said there.
    struct Seen
    {
        bool there = false;
        bool program = false;
        platform::DesktopOpener::Look look;
    };
    // The worker's closure holds a copy of this pointer, so the results stay alive as long as the
    // closure does.
    auto seen = std::make_shared<Seen>();
    const bool looked = platform::DesktopOpener::runAway(
        QStringLiteral("正在把<") + QChar(0x2068) + file + QChar(0x2069) + QStringLiteral(">交给桌面…"), [seen, file] {
            // By its bytes on disk: a name written in the ANSI code page is there too.
            seen->there = clsFilePath().fileOrPathExist(file);
            if (!seen->there)
                return;
            seen->program = platform::DesktopOpener::isProgram(file);
            seen->look = platform::DesktopOpener::look(file);
            platform::DesktopOpener::askProgramFor(file, seen->look);
        });
    if (!looked || !seen->there)
        return kNotOpened;
    if (seen->program) {
        // Programs and launchers ask first, with No as the default button. Any answer other than
        // Yes returns 0 and opens nothing.
        const int answer = MessageBox::show(
            owner,
            QStringLiteral("<%1>是程序或启动器，打开它会运行其中的命令。\n确实要打开它吗？").arg(GetFileName(file)),
            MessageBox::vbYesNo | MessageBox::vbExclamation | MessageBox::vbDefaultButton2, QStringLiteral("打开文件"));
        if (answer != MessageBox::vbYes)
            return 0;
    }
    // The open uses the look that the worker found, so the desktop is not asked about the type a
    // second time.
    return platform::DesktopOpener::openLooked(file, seen->look) ? kOpened : kNotOpened;
}
