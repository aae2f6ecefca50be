#include "manager/batch/TextSplit.h"

#include "common/clsFilePath.h"
#include "manager/batch/RenameRules.h"
#include "manager/batch/SplitKeepRecord.h"
#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"
#include "platform/durablebatch.h"
#include "platform/filesync.h"
#include "platform/iofault.h"
#include "platform/renamenoreplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace batch {
namespace {

void say(const SplitOptions &o, const QString &text)
{
    if (o.status)
        o.status(text);
}

// The name split once into title and extension, as the renaming tabs split it; no extension, no dot.
void titleAndExt(const QString &file, QString &title, QString &ext)
{
    const RenameRules::FileName name = RenameRules::splitFileName(QFileInfo(file).fileName());
    ext = name.ext;
    title = name.title.trimmed();
}

QByteArray toAnsiText(const QByteArray &raw, bool &isText)
{
    isText = true;
    clsFilePath fp;
    if (raw.startsWith("\xFF\xFE"))
        return platform::toAnsi(
            QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData() + 2), (raw.size() - 2) / 2));
    if (raw.startsWith("\xFE\xFF")) {
        QByteArray swapped = raw.mid(2);
        for (qsizetype i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        return platform::toAnsi(
            QString::fromUtf16(reinterpret_cast<const char16_t *>(swapped.constData()), swapped.size() / 2));
    }
    if (raw.contains('\0')) {
        isText = false;
        return {};
    }
    if (raw.startsWith("\xEF\xBB\xBF"))
        return platform::toAnsi(QString::fromUtf8(raw.mid(3)));
    if (fp.binIsUTF8(raw))
        return platform::toAnsi(QString::fromUtf8(raw));
    return raw;
}

// Longer than the UTF-8 test's own window: a sample it calls "not UTF-8" holds a byte sequence that no UTF-8
// text holds, so the whole file is no UTF-8 either.
constexpr qsizetype kUtf8SampleWindow = 64 * 1024;

enum class AnsiCheck { PlainAnsi, NeedsConversion, NotText, Unreadable };

// Whether the file can be cut as it stands, read in blocks: no byte-order mark, no NUL byte, and not taken
// for UTF-8 by the same test the whole-file conversion uses (its sample lies at the first non-ASCII byte).
AnsiCheck checkPlainAnsi(QFile &in)
{
    constexpr qint64 kBlock = 1 << 20;
    constexpr qsizetype kSampleLimit = 16 << 20;
    QByteArray block(kBlock, Qt::Uninitialized);
    QByteArray sample; // the file from its start to the end of the UTF-8 test's window
    qsizetype firstHigh = -1;
    bool first = true;
    bool sampled = false;
    while (true) {
        const qint64 got = in.read(block.data(), kBlock);
        if (got < 0)
            return AnsiCheck::Unreadable;
        if (got == 0)
            break;
        const QByteArrayView view(block.constData(), got);
        if (first) {
            first = false;
            if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF") || view.startsWith("\xEF\xBB\xBF"))
                return AnsiCheck::NeedsConversion;
        }
        if (view.contains('\0'))
            return AnsiCheck::NotText;
        if (!sampled) {
            if (firstHigh < 0) {
                for (qint64 i = 0; i < got; ++i)
                    if (static_cast<unsigned char>(view[i]) >= 0x80) {
                        firstHigh = sample.size() + i;
                        break;
                    }
            }
            sample.append(view);
            if (firstHigh >= 0 && sample.size() >= firstHigh + kUtf8SampleWindow) {
                sample.truncate(firstHigh + kUtf8SampleWindow);
                if (clsFilePath().binIsUTF8(sample))
                    return AnsiCheck::NeedsConversion;
                sampled = true;
                sample = QByteArray();
            } else if (sample.size() > kSampleLimit) {
                return AnsiCheck::NeedsConversion;
            }
        }
    }
    // A short file, or one that is ASCII or ends inside the sample: decide on all of it.
    if (!sampled && clsFilePath().binIsUTF8(sample))
        return AnsiCheck::NeedsConversion;
    return AnsiCheck::PlainAnsi;
}

// Bytes of a text to cut: the file itself, or its text converted in memory.
class SegmentSource
{
public:
    explicit SegmentSource(QFile &file) : m_file(&file) {}
    explicit SegmentSource(const QByteArray &bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_file ? m_file->size() == 0 : m_bytes.isEmpty(); }
    // Tops buf up to `want` bytes (from its first `have`); sets ended at the end of the text. False on a read
    // error, or when the file turns out to hold a NUL byte after all (it was changed while being cut).
    bool fill(QByteArray &buf, qint64 &have, qint64 want, bool &ended)
    {
        while (!ended && have < want) {
            const qint64 step = std::min<qint64>(want - have, 1 << 20);
            if (buf.size() < have + step)
                buf.resize(have + step);
            qint64 got = 0;
            if (m_file) {
                got = m_file->read(buf.data() + have, step);
                if (got < 0)
                    return false;
                if (QByteArrayView(buf.constData() + have, got).contains('\0'))
                    return false;
            } else {
                got = std::min<qint64>(step, m_bytes.size() - m_pos);
                std::memcpy(buf.data() + have, m_bytes.constData() + m_pos, size_t(got));
                m_pos += got;
            }
            if (got == 0)
                ended = true;
            have += got;
        }
        return true;
    }

private:
    QFile *m_file = nullptr;
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

std::function<void(const char *)> g_splitStepHook;

void splitStep(const char *step)
{
    if (g_splitStepHook)
        g_splitStepHook(step);
}

// The hidden second names of users' files that splits running in this process hold: a split that finds one of
// its own process's is not to take it for an ended run's.
std::mutex g_keptLock;
std::set<QString> g_keptByRunning;

// Marks a run's second names as ended once the run is over, whatever became of them.
class RunningKeeps
{
public:
    RunningKeeps() = default;
    ~RunningKeeps()
    {
        const std::lock_guard<std::mutex> guard(g_keptLock);
        for (const QString &keep : m_keeps)
            g_keptByRunning.erase(keep);
    }
    RunningKeeps(const RunningKeeps &) = delete;
    RunningKeeps &operator=(const RunningKeeps &) = delete;
    void add(const QString &keep)
    {
        m_keeps << keep;
        const std::lock_guard<std::mutex> guard(g_keptLock);
        g_keptByRunning.insert(keep);
    }

private:
    QStringList m_keeps;
};

// A second name (a hard link) for a user's file that a segment is about to replace, hidden beside it: ""
// with the reason when none can be made.
QString keepUserFile(const QString &path, QString &why, RunningKeeps &running)
{
    const QString base = keepLinkBase(path);
    const QByteArray from = QFile::encodeName(path);
    for (int k = 1; k < 100; ++k) {
        const QString keep = k == 1 ? base : base + u'-' + QString::number(k);
        // Known as this run's before it exists: a split elsewhere in the process never takes it for an ended one's.
        running.add(keep);
        int e = platform::IoFault::check(platform::IoFault::Write, keep);
        if (e == 0 && ::link(from.constData(), QFile::encodeName(keep).constData()) == 0)
            return keep;
        if (e == 0)
            e = errno;
        if (e != EEXIST) {
            why = platform::IoFault::reason(e);
            return QString();
        }
    }
    why = platform::IoFault::reason(EEXIST);
    return QString();
}

// Removes a file this run made: 0, or the errno. A name the engine holds is never touched.
int removeOwnFile(const QString &path)
{
    if (dao::HeldFiles::holds(path))
        return EBUSY;
    if (const int e = platform::IoFault::check(platform::IoFault::Unlink, path))
        return e;
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT ? 0 : errno;
}

// The second name of a user's file, no longer needed.
void dropKeptName(const QString &keep, QStringList &leftovers)
{
    if (const int e = removeOwnFile(keep))
        leftovers << keep + QStringLiteral(": ") + platform::IoFault::reason(e);
}

// The line that says where a user's file stands when it is not under its own name.
QString displacedLine(const QString &path, const QString &keep, const QString &why)
{
    return QStringLiteral("原有文件<%1>现在只在<%2>（%3）").arg(path, keep, why);
}

// A user's file that a segment replaced comes back under its name; where it cannot, it is said where it is.
void restoreKeptName(const QString &keep, const QString &path, QStringList &displaced)
{
    int e = platform::IoFault::check(platform::IoFault::Rename, path);
    if (e == 0 && ::rename(QFile::encodeName(keep).constData(), QFile::encodeName(path).constData()) != 0)
        e = errno;
    if (e != 0)
        displaced << displacedLine(path, keep, QStringLiteral("未能放回：") + platform::IoFault::reason(e));
}

int splitFolderInner(const QString &folder, int limitK, bool descend, const SplitOptions &options, QSet<QString> &made)
{
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    const QFileInfoList subs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    int n = 0;
    for (const QFileInfo &f : files) {
        if (f.suffix().toLower() != u"txt" || f.isSymLink())
            continue;
        say(options, QStringLiteral("处理文件 ... ") + f.filePath());
        // Size in K rounded to the nearest whole number, a half to the even one.
        const qint64 bytes = f.size();
        qint64 k = bytes / 1024;
        const qint64 rest = bytes % 1024;
        if (rest > 512 || (rest == 512 && (k % 2) == 1))
            ++k;
        if (k <= limitK)
            continue;
        if (options.ownFolder) {
            QString title, ext;
            titleAndExt(f.filePath(), title, ext);
            made.insert(QDir::cleanPath(folder + u'/' + title));
        }
        const SplitOutcome outcome = splitTextFile(f.filePath(), options).outcome;
        if (outcome == SplitOutcome::Split)
            ++n;
        if (outcome == SplitOutcome::Stopped)
            return n;
    }
    if (descend)
        for (const QFileInfo &s : subs)
            if (!s.isSymLink() && !made.contains(QDir::cleanPath(s.filePath()))) {
                if (options.stopped && options.stopped())
                    return n;
                n += splitFolderInner(s.filePath(), limitK, descend, options, made);
            }
    return n;
}

} // namespace

QString keepLinkBase(const QString &path)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".zelvane-keep-") +
           QString::number(::getpid());
}

void setSplitStepHook(std::function<void(const char *step)> hook)
{
    g_splitStepHook = std::move(hook);
}

int recoverKeptFiles(const QString &folder, QStringList &restored, QStringList &displaced, QStringList &leftovers)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.zelvane-keep-(\\d+)(?:-\\d+)?$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Read with the system's own calls: a folder that cannot be read is said, never taken for one holding nothing.
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return errno == ENOENT ? 0 : errno;
    int readError = 0;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            readError = errno;
            break;
        }
        if (std::strstr(entry->d_name, ".zelvane-keep-"))
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    if (readError != 0)
        return readError;
    bool changed = false;
    for (const QString &name : std::as_const(names)) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        const QString keep = folder + u'/' + name;
        const pid_t pid = static_cast<pid_t>(m.captured(2).toLongLong());
        if (pid != ::getpid() && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM))
            continue; // a split still running elsewhere holds it
        {
            const std::lock_guard<std::mutex> guard(g_keptLock);
            if (g_keptByRunning.count(keep))
                continue;
        }
        const QString path = folder + u'/' + m.captured(1);
        struct stat kept = {};
        struct stat there = {};
        if (::lstat(QFile::encodeName(keep).constData(), &kept) != 0 || !S_ISREG(kept.st_mode))
            continue;
        if (::lstat(QFile::encodeName(path).constData(), &there) == 0) {
            if (there.st_dev == kept.st_dev && there.st_ino == kept.st_ino) {
                // The run ended before its segment took the name: the user's file is there, the second name goes.
                changed = true;
                dropKeptName(keep, leftovers);
            } else {
                displaced << displacedLine(path, keep, QStringLiteral("<%1>处已是另一个文件").arg(path));
            }
            continue;
        }
        if (errno != ENOENT) {
            displaced << displacedLine(path, keep, platform::IoFault::reason(errno));
            continue;
        }
        // The name is free: the file goes back under it, never over anything put there meanwhile.
        const int e = platform::renameNoReplace(keep, path);
        if (e != 0) {
            displaced << displacedLine(path, keep, QStringLiteral("未能放回：") + platform::IoFault::reason(e));
            continue;
        }
        changed = true;
        restored << path;
    }
    if (changed)
        if (const int e = platform::syncFolder(folder))
            leftovers << QStringLiteral("<") + folder + QStringLiteral(">的清理未能确认写入磁盘: ") +
                             platform::IoFault::reason(e);
    return 0;
}

QString segmentPath(const QString &file, int number, bool ownFolder)
{
    QString title, ext;
    titleAndExt(file, title, ext);
    QString folder = QFileInfo(file).path();
    if (ownFolder)
        folder += u'/' + title;
    QString name = title + u'_' + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
    if (!ext.isEmpty())
        name += u'.' + ext;
    return folder + u'/' + name;
}

SplitResult splitTextFile(const QString &file, const SplitOptions &options)
{
    SplitResult result;
    const auto stopAsked = [&options] { return options.stopped && options.stopped(); };
    if (stopAsked()) {
        result.outcome = SplitOutcome::Stopped;
        return result;
    }
    say(options, QStringLiteral("分解文件  ...... ") + file);
    const qint64 size = qint64(options.segmentK < 50 ? 500 : options.segmentK) * 1024;

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return result;
    // Plain ANSI text, the usual case, is cut as it is read: memory stays at one segment, not the file.
    QByteArray converted;
    const AnsiCheck check = checkPlainAnsi(in);
    if (check == AnsiCheck::Unreadable)
        return result;
    if (check == AnsiCheck::NotText) {
        result.outcome = SplitOutcome::NotText;
        say(options, QStringLiteral("注：只处理文本文件"));
        return result;
    }
    if (check == AnsiCheck::NeedsConversion) {
        bool isText = true;
        in.seek(0);
        converted = toAnsiText(in.readAll(), isText);
        in.close();
        if (!isText) {
            result.outcome = SplitOutcome::NotText;
            say(options, QStringLiteral("注：只处理文本文件"));
            return result;
        }
    } else if (!in.seek(0)) {
        return result;
    }
    SegmentSource source = check == AnsiCheck::NeedsConversion ? SegmentSource(converted) : SegmentSource(in);
    if (source.atEnd())
        return result;
    const QString segmentFolder = QFileInfo(segmentPath(file, 1, options.ownFolder)).path();
    // Each segment is written beside its final name, hidden, and all are renamed into place only once every
    // one is whole and on disk: a file under a segment's name is always part of a whole split, whenever the
    // run is stopped or the disk fails. A folder made for them is synced in the folder holding it with them.
    platform::DurableBatch segments;
    const bool madeFolder = options.ownFolder && !QFileInfo::exists(segmentFolder);
    QString folderRefused; // a level the folder door refuses: nothing is written below it
    if (options.ownFolder)
        segments.makePath(segmentFolder, &folderRefused); // one that cannot be made fails the first segment
    // Segments a killed run was still writing are removed before this run writes its own, and the users' files
    // such a run left under hidden names are put back.
    platform::DurableBatch::removeStaleParts(segmentFolder);
    if (const int e = recoverKeptFiles(segmentFolder, result.restored, result.displaced, result.leftovers))
        result.leftovers << QStringLiteral("<") + segmentFolder +
                                QStringLiteral(">不能读取，上次分解中断时留下的文件未能查看：") +
                                platform::IoFault::reason(e);
    RunningKeeps running;
    SplitKeepRecord record; // the folder written down for a start after a kill, before a user's file is kept
    bool allWritten = true;
    bool stopped = false; // a stop came before every segment was written: nothing is put in place
    QString refused;      // a segment's name the engine holds here, said as what it is
    QByteArray buf;
    qint64 have = 0; // bytes of buf from the current segment's start
    bool ended = false;
    while (true) {
        if (stopAsked()) {
            stopped = true;
            allWritten = false;
            break;
        }
        // The segment's bytes and the one after them (the LF of a CR LF on the cut).
        if (!ended && !source.fill(buf, have, size + 1, ended)) {
            allWritten = false;
            break;
        }
        if (have == 0)
            break;
        qint64 end = have; // one past the segment's last byte, its break included
        if (have >= size) {
            qint64 k = size - 1;
            while (k > 0 && buf[k] != '\n' && buf[k] != '\r')
                --k;
            if (k > 0) {
                end = k + 1;
                // A CR LF is one break: a cut on its CR takes the LF along, a cut on its LF already has the CR.
                if (buf[k] == '\r' && k + 1 < have && buf[k + 1] == '\n')
                    end = k + 2;
            } else if (!ended) {
                // No break in the whole segment: it runs to the end of the text.
                if (!source.fill(buf, have, std::numeric_limits<qint64>::max(), ended)) {
                    allWritten = false;
                    break;
                }
                end = have;
            }
        }
        const QString path = segmentPath(file, ++result.segments, options.ownFolder);
        refused = !folderRefused.isEmpty() ? folderRefused : dao::HeldFiles::writeRefusal(path);
        if (!refused.isEmpty() || !segments.add(path, QByteArray(buf.constData(), end), path)) {
            allWritten = false;
            break;
        }
        say(options, QStringLiteral("分解文件  ...... ") + path);
        std::memmove(buf.data(), buf.constData() + end, size_t(have - end));
        have -= end;
    }
    in.close();
    // A file of the user's under a segment's name is replaced only by a whole split: until then it keeps a
    // second name, and a split that fails puts it back. Only names free before the run are the run's own.
    std::vector<bool> isNew(size_t(result.segments) + 1, false);
    std::vector<QString> keptAs(size_t(result.segments) + 1);
    for (int k = 1; allWritten && k <= result.segments; ++k) {
        const QString path = segmentPath(file, k, options.ownFolder);
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            isNew[size_t(k)] = errno == ENOENT;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue; // never replaced: the batch fails that segment
        QString why;
        if (!record.note(segmentFolder, why)) {
            allWritten = false;
            refused = why;
            break;
        }
        keptAs[size_t(k)] = keepUserFile(path, why, running);
        if (keptAs[size_t(k)].isEmpty()) {
            allWritten = false;
            refused = QStringLiteral("不能保留原有文件<") + path + QStringLiteral(">：") + why;
        }
    }
    if (record.noted())
        splitStep("kept");
    bool inDoubt = false;
    QString doubtWhy;
    if (!allWritten) {
        // Nothing was put in place yet (no batch is started before the end): its answer is always empty.
        segments.discard();
        for (int k = 1; k <= result.segments; ++k)
            if (!keptAs[size_t(k)].isEmpty())
                dropKeptName(keptAs[size_t(k)], result.leftovers);
    } else {
        // Every segment is in place and flushed, folders included, before the file itself may go.
        const QStringList failed = segments.commit();
        const QStringList unsure = segments.takeUnsure();
        if (record.noted())
            splitStep("placed");
        const bool anyFailed = !failed.isEmpty() || segments.firstError() != 0;
        // Every segment stands whole at its name, only a folder's sync failed: the split may stand.
        inDoubt = anyFailed && !failed.isEmpty() &&
                  std::all_of(failed.cbegin(), failed.cend(), [&](const QString &t) { return unsure.contains(t); });
        if (inDoubt) {
            doubtWhy = platform::IoFault::reason(segments.firstError());
            for (int k = 1; k <= result.segments; ++k)
                if (!keptAs[size_t(k)].isEmpty())
                    dropKeptName(keptAs[size_t(k)], result.leftovers);
        } else if (anyFailed) {
            // A failed rename or flush leaves some segments at their final names, yet not a whole split surely
            // on disk: those this run placed go again, and a user's file it replaced comes back, so that no part
            // of a failed split looks like a finished one and nothing of the user's is lost.
            allWritten = false;
            bool changed = false;
            for (int k = 1; k <= result.segments; ++k) {
                const QString path = segmentPath(file, k, options.ownFolder);
                const bool placed = !failed.contains(path) || unsure.contains(path);
                if (!keptAs[size_t(k)].isEmpty()) {
                    changed = true;
                    if (placed)
                        restoreKeptName(keptAs[size_t(k)], path, result.displaced);
                    else
                        dropKeptName(keptAs[size_t(k)], result.leftovers);
                } else if (isNew[size_t(k)] && placed) {
                    changed = true;
                    if (const int e = removeOwnFile(path))
                        result.leftovers << path + QStringLiteral(": ") + platform::IoFault::reason(e);
                }
            }
            if (changed)
                if (const int e = platform::syncFolder(segmentFolder))
                    result.leftovers << QStringLiteral("<") + segmentFolder +
                                            QStringLiteral(">的清理未能确认写入磁盘: ") + platform::IoFault::reason(e);
        } else {
            for (int k = 1; k <= result.segments; ++k)
                if (!keptAs[size_t(k)].isEmpty())
                    dropKeptName(keptAs[size_t(k)], result.leftovers);
        }
    }
    // Cleaned up: the record goes unless a user's file still stands under a hidden name, for the next start.
    QStringList keeps;
    for (const QString &keep : keptAs)
        if (!keep.isEmpty())
            keeps << keep;
    if (const QString why = record.finish(keeps); !why.isEmpty())
        result.leftovers << why;
    if (!allWritten && madeFolder)
        QDir().rmdir(segmentFolder); // left behind when not empty: then it holds files of someone else's
    result.outcome = inDoubt      ? SplitOutcome::InDoubt
                     : allWritten ? SplitOutcome::Split
                     : stopped    ? SplitOutcome::Stopped
                                  : SplitOutcome::WriteFailed;
    if (stopped)
        result.error = QStringLiteral("已中止");
    else if (!allWritten)
        result.error = !refused.isEmpty()           ? refused
                       : segments.firstError() != 0 ? platform::IoFault::reason(segments.firstError())
                                                    : QStringLiteral("不能写入");
    if (inDoubt)
        result.error = doubtWhy;
    if (!allWritten && !stopped && options.failed)
        options.failed(file, result.error);
    if (inDoubt && options.unsure)
        options.unsure(file, result.error);
    if (!result.leftovers.isEmpty() && options.leftovers)
        options.leftovers(result.leftovers);
    if (!result.displaced.isEmpty() && options.displaced)
        options.displaced(result.displaced);
    if (!result.restored.isEmpty() && options.restored)
        options.restored(result.restored);
    if (allWritten && !inDoubt && options.split)
        options.split(file);
    // The file goes only after a split surely on disk.
    if (allWritten && !inDoubt && options.deleteSource) {
        clsFilePath fp;
        errno = 0;
        result.sourceDeleted = fp.delFile(file, true);
        const int e = errno;
        if (!result.sourceDeleted) {
            const QString held = clsFilePath::heldRefusal(file);
            result.sourceKeptWhy = !held.isEmpty() ? held
                                   : e != 0        ? platform::IoFault::reason(e)
                                                   : QStringLiteral("不能删除");
            if (options.sourceKept)
                options.sourceKept(file, result.sourceKeptWhy);
        }
    }
    return result;
}

int splitFolder(const QString &folder, int limitK, bool descend, const SplitOptions &options)
{
    QSet<QString> made;
    return splitFolderInner(folder, limitK < 50 ? 50 : limitK, descend, options, made);
}

} // namespace batch
