#include "manager/batch/ChmConvert.h"

#include "common/clsFilePath.h"
#include "platform/apppath.h"
#include "platform/db/HeldFiles.h"
#include "platform/durablebatch.h"
#include "platform/folderdoor.h"
#include "platform/iofault.h"
#include "store/writeOutcome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/resource.h>
#include <vector>

namespace batch {
namespace {

QString &helperOverride()
{
    static QString path;
    return path;
}

ChmLimits &limitsSlot()
{
    static ChmLimits limits;
    return limits;
}

// Copies every file under `from` into the same place under `to`, through a durable batch: no file takes its
// name before its bytes are on disk, and the folders are on disk before this answers, `to` and every level
// above it that was made for it included. A file already there is kept. Stops at a full or failing disk, with
// its errno in diskError; answers the files now under `to` surely on disk, or -1 when `to` could not be made.
// Files whole at their names whose folder could not be synced are counted apart in `unsure`: a power cut may
// take their names away, or not.
// A stop asked through `parts` ends the copying before the next file: what was copied is put on disk as above.
int placeTree(const QString &from, const QString &to, QStringList &skipped, int &diskError, int &unsure,
              BatchStepWorker::Parts *parts, bool &stopped)
{
    platform::DurableBatch batch;
    if (!batch.makePath(to)) {
        diskError = errno;
        return -1;
    }
    QSet<QString> folders{to};
    QStringList failed;
    int adopted = 0;
    std::vector<char> buffer(256 * 1024);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext() && failed.isEmpty()) {
        if (parts && parts->stop) {
            stopped = true;
            break;
        }
        const QString path = it.next();
        const QString rel = QDir(from).relativeFilePath(path);
        const QString dest = to + u'/' + rel;
        const QString folder = QFileInfo(dest).path();
        if (!folders.contains(folder)) {
            if (QString refused; !batch.makePath(folder, &refused)) {
                const int e = errno;
                skipped << rel + QStringLiteral("：") +
                               (refused.isEmpty() ? QStringLiteral("目录<") + folder + QStringLiteral(">不能建立：") +
                                                        platform::IoFault::reason(e)
                                                  : refused);
                continue;
            }
            folders.insert(folder);
        }
        // A name the engine holds here (an open library's journal to come, say) is never taken.
        if (const QString held = dao::HeldFiles::writeRefusal(dest); !held.isEmpty()) {
            skipped << rel + QStringLiteral("：") + held;
            continue;
        }
        if (QFileInfo::exists(dest) || QFileInfo(dest).isSymLink())
            continue;
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            skipped << rel + QStringLiteral("：不能移入结果目录：") + platform::IoFault::reasonOf(in);
            continue;
        }
        platform::DurableBatch::Part part = batch.openPart(dest);
        bool written = !part.isNull();
        for (qint64 n = 0; written && (n = in.read(buffer.data(), qint64(buffer.size()))) != 0;)
            written = n > 0 && batch.append(part, buffer.data(), n);
        if (in.error() != QFileDevice::NoError) {
            skipped << rel + QStringLiteral("：不能移入结果目录：") + platform::IoFault::reasonOf(in);
            continue;
        }
        if (!written || !batch.adopt(std::move(part), rel, platform::DurableBatch::Existing::Keep)) {
            diskError = batch.firstError() ? batch.firstError() : EIO;
            break;
        }
        ++adopted;
        if (parts)
            parts->count = adopted;
        failed += batch.commitIfDue();
    }
    failed += batch.commit();
    QStringList notSure = batch.takeUnsure();
    int missing = 0;
    for (const QString &tag : std::as_const(failed))
        missing += notSure.removeOne(tag) ? 0 : 1;
    unsure = int(failed.size()) - missing;
    const int placed = adopted - int(failed.size() + batch.takeKept().size());
    // A failed flush of folders made outside the batch fails no file, but what stands in them may not after a
    // cut: all of it is unsure.
    if (failed.isEmpty() && batch.firstError() != 0 && diskError == 0) {
        unsure = placed;
        diskError = batch.firstError();
        return 0;
    }
    if ((missing > 0 || batch.firstError() != 0) && diskError == 0)
        diskError = batch.firstError() ? batch.firstError() : EIO;
    return placed;
}

ChmResult damaged()
{
    ChmResult r;
    r.damaged = true;
    r.error = QString::fromUtf16(kChmDamagedText);
    return r;
}

} // namespace

void setChmHelperPath(const QString &path)
{
    helperOverride() = path;
}

QString chmHelperPath()
{
    if (!helperOverride().isEmpty())
        return helperOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zelvane-chm");
}

void setChmLimits(const ChmLimits &limits)
{
    limitsSlot() = limits;
}

ChmLimits chmLimits()
{
    return limitsSlot();
}

ChmResult convertChmToHtm(const QString &chmPath, const QString &resultFolder, BatchStepWorker::Parts *parts)
{
    ChmResult result;
    const QFileInfo chmInfo(chmPath);
    QString folder = resultFolder.trimmed();
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        folder = chmInfo.absolutePath();
    // Named by the file's title as every batch tab names it: "my.guide.chm" gives "my_guide".
    const QString output = folder + u'/' + clsFilePath().getFileTitleName(chmInfo.fileName(), false);

    if (!chmInfo.isFile() || !chmInfo.isReadable()) {
        result.error = QStringLiteral("不能读取 chm 文件");
        return result;
    }
    // The common damage is refused here, without starting anything.
    if (!chmStructureFault(chmPath).isEmpty())
        return damaged();
    const QString helper = chmHelperPath();
    if (!QFileInfo(helper).isExecutable()) {
        result.error = QStringLiteral("转换程序 ") + helper + QStringLiteral(" 找不到");
        return result;
    }

    // The work folder is the program's own: the user reads that it could not be made and why, never its name.
    const QString tmp = platform::tmpDir();
    if (tmp.isEmpty()) {
        result.error = QStringLiteral("不能建立临时目录：") + platform::IoFault::reason(errno);
        return result;
    }
    errno = 0;
    QTemporaryDir work(tmp + QStringLiteral("chm-XXXXXX"));
    if (!work.isValid()) {
        const int e = errno;
        result.error = QStringLiteral("不能建立临时目录：") +
                       (e != 0 ? platform::IoFault::reason(e) : QStringLiteral("系统没有给出原因"));
        return result;
    }

    const ChmLimits limits = limitsSlot();
    QProcess process;
    process.setProgram(helper);
    process.setArguments({chmInfo.absoluteFilePath(), work.path()});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([memory = limits.memoryBytes, seconds = limits.seconds] {
        // In the child, between fork and exec: only async-signal-safe calls. No core file of a damaged input.
        const rlimit as{rlim_t(memory), rlim_t(memory)};
        const rlimit cpu{rlim_t(seconds), rlim_t(seconds)};
        const rlimit core{0, 0};
        setrlimit(RLIMIT_AS, &as);
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_CORE, &core);
    });
    process.start();
    if (!process.waitForStarted(10000)) {
        result.error = QStringLiteral("转换程序不能启动：") + process.errorString();
        return result;
    }
    const QDeadlineTimer deadline(qint64(limits.seconds) * 1000);
    QByteArray out;
    bool timedOut = false;
    while (!process.waitForFinished(50) && process.state() != QProcess::NotRunning) {
        out += process.readAllStandardOutput();
        if (parts && parts->stop) {
            // Nothing is in the result folder yet: the work folder goes with the conversion.
            process.kill();
            process.waitForFinished(5000);
            result.stopped = true;
            result.error = QStringLiteral("已中止，没有移入任何文件");
            return result;
        }
        if (deadline.hasExpired()) {
            timedOut = true;
            process.kill();
            process.waitForFinished(5000);
            break;
        }
    }
    out += process.readAllStandardOutput();
    // A line of the helper may end in a tab and the errno of a disk's failure: said here in the user's words.
    const auto said = [](const QByteArray &text) {
        const QString line = QString::fromUtf8(text);
        const qsizetype tab = line.lastIndexOf(u'\t');
        bool number = false;
        const int error = tab < 0 ? 0 : line.mid(tab + 1).toInt(&number);
        return number && error > 0 ? line.left(tab) + QStringLiteral("：") + platform::IoFault::reason(error) : line;
    };
    QString helperError;
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith("skip\t"))
            result.skipped << said(line.mid(5));
        else if (line.startsWith("error\t"))
            helperError = said(line.mid(6));
    }
    if (timedOut || process.exitStatus() != QProcess::NormalExit)
        return damaged();
    switch (process.exitCode()) {
    case kChmUnpacked:
        break;
    case kChmWriteFailed:
        result.error = helperError.isEmpty() ? QStringLiteral("不能写入") : helperError;
        return result;
    default:
        return damaged();
    }

    int diskError = 0;
    result.files = placeTree(work.path(), output, result.skipped, diskError, result.unsure, parts, result.stopped);
    if (result.files < 0) {
        result.files = 0;
        // A level refused by the folder door (a name of a library's journal, log or index) is said as that.
        const QString refused = platform::folderMakeRefusal(output);
        result.error = QStringLiteral("结果目录<") + output + QStringLiteral(">不能建立：") +
                       (!refused.isEmpty() ? refused
                        : diskError != 0   ? platform::IoFault::reason(diskError)
                                           : QStringLiteral("系统没有给出原因"));
        diskError = 0;
        return result;
    }
    if (diskError != 0) {
        result.diskFailed = true;
        const QString reason = platform::IoFault::reason(diskError);
        // Files standing whole whose names may not survive a power cut are neither moved nor lost.
        result.error = result.unsure > 0 ? writeOutcome::of(result.files, true, reason)
                                               .withInDoubt(result.unsure)
                                               .told(QString(), QString(), QString(), QStringLiteral("移入"),
                                                     QStringLiteral("个文件"), QStringLiteral("结果目录"))
                                         : QStringLiteral("不能移入结果目录，") + reason +
                                               QStringLiteral("，已移入 %1 个文件").arg(result.files);
        return result;
    }
    if (result.stopped) {
        // What was moved in stands on disk, counted; the rest of the file was not.
        result.error = result.unsure > 0 ? writeOutcome::of(result.files, true, QStringLiteral("已中止"))
                                               .withInDoubt(result.unsure)
                                               .told(QString(), QString(), QString(), QStringLiteral("移入"),
                                                     QStringLiteral("个文件"), QStringLiteral("结果目录"))
                                         : QStringLiteral("已中止，已移入 %1 个文件").arg(result.files);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace batch
