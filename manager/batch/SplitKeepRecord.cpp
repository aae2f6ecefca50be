#include "manager/batch/SplitKeepRecord.h"

#include "manager/batch/TextSplit.h"
#include "platform/apppath.h"
#include "platform/atomicfile.h"
#include "platform/filesync.h"
#include "platform/iofault.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {

QString SplitKeepRecord::recordFolder()
{
    return platform::appPath() + QStringLiteral("splitkeeps/");
}

bool SplitKeepRecord::note(const QString &folder, QString &why)
{
    if (noted())
        return true;
    const QString records = recordFolder();
    if (::mkdir(QFile::encodeName(records).constData(), 0700) == 0) {
        // A record in a folder whose own name a power cut could take is no record.
        if (const int e = platform::syncFolder(platform::appPath())) {
            why = QStringLiteral("<") + records + QStringLiteral(">未能写入磁盘：") + platform::IoFault::reason(e);
            return false;
        }
    } else if (errno != EEXIST) {
        why = QStringLiteral("不能建立<") + records + QStringLiteral(">：") + platform::IoFault::reason(errno);
        return false;
    }
    static std::atomic<int> runs{0};
    const QString path = records + QString::number(::getpid()) + u'-' + QString::number(++runs);
    QString error;
    if (!platform::writeFileAtomic(path, folder.toUtf8(), &error)) {
        // A record whose name may not stay is as good as none: nothing is kept on its word.
        why = QStringLiteral("不能记下分解中的目录<") + path + QStringLiteral(">：") + error;
        return false;
    }
    m_path = path;
    return true;
}

QString SplitKeepRecord::finish(const QStringList &keeps)
{
    if (!noted())
        return QString();
    for (const QString &keep : keeps) {
        struct stat st;
        // A hidden name that stands, or that cannot be looked at, keeps the record for the next start.
        if (::lstat(QFile::encodeName(keep).constData(), &st) == 0 || errno != ENOENT)
            return QString();
    }
    if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT)
        return QStringLiteral("<") + m_path + QStringLiteral(">: ") + platform::IoFault::reason(errno);
    // Not synced: a record a power cut brings back only makes the next start find its folder clean and drop it.
    m_path.clear();
    return QString();
}

SplitKeepRecord::Recovery SplitKeepRecord::recoverEnded()
{
    Recovery out;
    const QString records = recordFolder();
    DIR *dir = ::opendir(QFile::encodeName(records).constData());
    if (!dir) {
        if (errno != ENOENT)
            out.leftovers << QStringLiteral("<") + records +
                                 QStringLiteral(">不能读取，上次分解中断时留下的文件未能查看：") +
                                 platform::IoFault::reason(errno);
        return out;
    }
    static const QRegularExpression name(QStringLiteral("^(\\d+)-\\d+$"));
    QStringList found;
    int readError = 0;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            readError = errno;
            break;
        }
        found << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    if (readError != 0) {
        out.leftovers << QStringLiteral("<") + records +
                             QStringLiteral(">不能读取，上次分解中断时留下的文件未能查看：") +
                             platform::IoFault::reason(readError);
        return out;
    }
    // The records of ended runs by the folder they name: each folder is looked into once.
    QMap<QString, QStringList> byFolder;
    for (const QString &file : found) {
        const QRegularExpressionMatch m = name.match(file);
        if (!m.hasMatch())
            continue;
        const pid_t pid = static_cast<pid_t>(m.captured(1).toLongLong());
        if (pid == ::getpid() || pid <= 0 || ::kill(pid, 0) == 0 || errno == EPERM)
            continue; // a split still running keeps its own record
        const QString path = records + file;
        QByteArray folder;
        if (!platform::readFileBounded(path, 64 * 1024, folder)) {
            out.leftovers << QStringLiteral("<") + path + QStringLiteral(">不能读取");
            continue;
        }
        byFolder[QString::fromUtf8(folder)] << path;
    }
    bool removed = false;
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        const QString &folder = it.key();
        Recovery here;
        struct stat st;
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
            if (errno != ENOENT) {
                out.leftovers << QStringLiteral("<") + folder +
                                     QStringLiteral(">不能读取，上次分解中断时留下的文件未能查看：") +
                                     platform::IoFault::reason(errno);
                continue;
            }
            // Gone with the folder: the hidden names were in it.
        } else if (const int e = recoverKeptFiles(folder, here.restored, here.displaced, here.leftovers)) {
            out.leftovers << QStringLiteral("<") + folder +
                                 QStringLiteral(">不能读取，上次分解中断时留下的文件未能查看：") +
                                 platform::IoFault::reason(e);
            continue;
        }
        out.restored += here.restored;
        out.displaced += here.displaced;
        out.leftovers += here.leftovers;
        // A user's file still hidden there keeps the folder's records: each start says so again.
        if (!here.displaced.isEmpty() || !here.leftovers.isEmpty())
            continue;
        for (const QString &record : it.value()) {
            if (::unlink(QFile::encodeName(record).constData()) == 0 || errno == ENOENT)
                removed = true;
            else
                out.leftovers << QStringLiteral("<") + record + QStringLiteral(">: ") +
                                     platform::IoFault::reason(errno);
        }
    }
    // Not checked: a record a power cut brings back names a folder found clean, and only costs the next start a look.
    if (removed)
        (void)platform::syncFolder(records);
    return out;
}

} // namespace batch
