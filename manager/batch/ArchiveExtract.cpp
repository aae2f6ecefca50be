#include "manager/batch/ArchiveExtract.h"

#include "common/ModUI.h"
#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/HeldNamesByFolder.h"
#include "platform/db/OpenElsewhere.h"
#include "platform/durablebatch.h"
#include "platform/filesync.h"
#include "platform/folderdoor.h"
#include "platform/iofault.h"
#include "platform/renamenoreplace.h"
#include "platform/safefilename.h"
#include "store/writeOutcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStorageInfo>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {
namespace {

// Names of zip entries and whether each carries the UTF-8 flag (bit 11), from the central directory.
// libarchive hands the stored bytes over unchanged but does not tell whether the flag was set.
QHash<QByteArray, bool> zipUtf8Flags(const QString &path)
{
    QHash<QByteArray, bool> flags;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return flags;
    const qint64 size = f.size();
    const qint64 tailSize = std::min<qint64>(size, 65535 + 22);
    f.seek(size - tailSize);
    const QByteArray tail = f.read(tailSize);
    const qsizetype eocd = tail.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (eocd < 0 || eocd + 22 > tail.size())
        return flags;
    auto u16 = [](const char *p) { return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8; };
    auto u32 = [&](const char *p) { return u16(p) | u16(p + 2) << 16; };
    const quint32 cdSize = u32(tail.constData() + eocd + 12);
    const quint32 cdOffset = u32(tail.constData() + eocd + 16);
    if (cdOffset == 0xFFFFFFFFu || qint64(cdOffset) + cdSize > size || cdSize > 64u * 1024 * 1024)
        return flags;
    f.seek(cdOffset);
    const QByteArray cd = f.read(cdSize);
    qsizetype at = 0;
    while (at + 46 <= cd.size() && cd.mid(at, 4) == QByteArrayLiteral("PK\x01\x02")) {
        const char *h = cd.constData() + at;
        const quint32 nameLen = u16(h + 28), extraLen = u16(h + 30), commentLen = u16(h + 32);
        if (at + 46 + qsizetype(nameLen) > cd.size())
            break;
        flags.insert(QByteArray(h + 46, nameLen), (u16(h + 8) & 0x0800) != 0);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return flags;
}

bool isValidUtf8(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    return !text.contains(QChar::ReplacementCharacter) && text.toUtf8() == bytes;
}

// Runs libarchive in a UTF-8 locale on this thread only, so stored UTF-8 names come back unchanged.
class Utf8Locale
{
public:
    Utf8Locale() : own_(newlocale(LC_ALL_MASK, "C.UTF-8", nullptr))
    {
        if (own_)
            old_ = uselocale(own_);
    }
    ~Utf8Locale()
    {
        if (own_) {
            uselocale(old_);
            freelocale(own_);
        }
    }
    Utf8Locale(const Utf8Locale &) = delete;
    Utf8Locale &operator=(const Utf8Locale &) = delete;

private:
    locale_t own_ = nullptr;
    locale_t old_ = nullptr;
};

bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Makes the folders of `relative` under `root` one by one, refusing to pass through a symbolic link: a name
// that is already a link stays one through mkdir (EEXIST) and fails the lstat after it. Folders checked once
// in this extraction are not checked again, so an archive of thousands of files in a few folders pays the
// system calls once per folder. A folder made here is flushed with the batch's files, and listed in `made`.
// Answers why a folder is not there ("" when all are), with the disk's cause.
QString makeFolders(const QString &root, const QString &relative, QSet<QString> &checked, QStringList &made,
                    platform::DurableBatch &batch)
{
    QString path = root;
    for (const QString &part : relative.split(u'/', Qt::SkipEmptyParts)) {
        const QString parent = path;
        path += u'/' + part;
        if (checked.contains(path))
            continue;
        const QByteArray native = QFile::encodeName(path);
        if (const int e = platform::makeFolder(path, 0755); e == 0) {
            batch.touchFolder(parent);
            made << path;
        } else if (e != EEXIST)
            return QStringLiteral("目录<") + path + QStringLiteral(">不能建立：") + platform::IoFault::reason(e);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0)
            return QStringLiteral("目录<") + path + QStringLiteral(">不能建立：") + platform::IoFault::reason(errno);
        if (!S_ISDIR(st.st_mode))
            return QStringLiteral("<") + path + QStringLiteral(">不是目录");
        checked.insert(path);
    }
    return QString();
}

// Removes the folders of `made` (in the order they were made) that hold nothing, the deepest first, and syncs
// the folder that held each. A folder that is not empty stays. Answers what could not be done ("" when all was):
// a folder that cannot go, or a removal that could not be put on disk (the empty folder may come back after a
// power cut, never a file that was placed).
QString removeEmptyFolders(const QStringList &made)
{
    QStringList holders;
    QString failure;
    for (auto it = made.crbegin(); it != made.crend(); ++it) {
        if (::rmdir(QFile::encodeName(*it).constData()) != 0) {
            const int error = errno;
            if (error != ENOTEMPTY && error != EEXIST && error != ENOENT && failure.isEmpty())
                failure =
                    QStringLiteral("空目录<") + *it + QStringLiteral(">不能删除：") + platform::IoFault::reason(error);
            continue;
        }
        holders.removeAll(*it);
        const QString holder = QFileInfo(*it).path();
        if (!holders.contains(holder))
            holders << holder;
    }
    for (const QString &holder : holders) {
        if (const int error = platform::syncFolder(holder); error != 0 && failure.isEmpty())
            failure = writeOutcome::unknown(1, platform::IoFault::reason(error))
                          .told(QString(), QString(), QStringLiteral("空目录"), QStringLiteral("删除"), QString(),
                                QStringLiteral("目录"));
    }
    return failure;
}

// The reader's own texts are English: the user is told a reason in Chinese, and the reader's text goes to the
// log beside the archive's name.
QString errorText(archive *a, const QString &archivePath)
{
    const char *raw = archive_error_string(a);
    const QString text = raw ? QString::fromUtf8(raw) : QString();
    ModUI::writeLog(QStringLiteral("解压 ") + archivePath + QStringLiteral("：") +
                    (text.isEmpty() ? QStringLiteral("(没有说明)") : text));
    return archiveReason(archive_errno(a), text);
}

// An entry's data that could not be read. An encrypted entry read with a wrong password whose check byte happens
// to match (1 in 256 with the old zip encryption) decrypts to noise, which the reader calls a broken stream or a
// bad checksum: the user is told the password is the likelier cause.
QString dataErrorText(archive *a, archive_entry *entry, const QString &archivePath)
{
    const QString reason = errorText(a, archivePath);
    const bool noise = reason == QStringLiteral("压缩包无法读取") || reason == QStringLiteral("压缩包已损坏") ||
                       reason == QStringLiteral("数据校验错误，压缩包已损坏");
    return noise && archive_entry_is_data_encrypted(entry) > 0 ? QStringLiteral("密码不正确或压缩包已损坏") : reason;
}

// Partial files of earlier versions, written beside their final ones under this name.
const QString kPartPrefix = QStringLiteral(".zelvane-extract-");

// Removes the partial files that killed extractions left in `folder`: those whose process is gone. A live
// process's file may be one it is writing right now.
void removeDeadParts(const QString &folder)
{
    const QStringList names =
        QDir(folder).entryList({kPartPrefix + QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QString pidText = name.mid(kPartPrefix.size()).section(u'-', 0, 0);
        bool ok = false;
        const qint64 pid = pidText.toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        // A library opened under such a name is the engine's, stale or not.
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH && !dao::HeldFiles::holds(folder + u'/' + name))
            QFile::remove(folder + u'/' + name);
    }
}

// "name(2).ext", "name(3).ext", … : the first such name that is free in `folder` and not taken in this run.
QString freeNumberedName(const QString &folder, const QString &fileName, const QSet<QByteArray> &taken)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString ext = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = platform::safeFileName(stem + QStringLiteral("(%1)").arg(n) + ext);
        const QByteArray path = QFile::encodeName(folder + u'/' + candidate);
        struct stat st;
        if (!taken.contains(path) && ::lstat(path.constData(), &st) != 0 && errno == ENOENT)
            return candidate;
    }
}

// Writes the entries into the batch; result.files counts the files handed to it, and `failed` gets the
// files of batches that could not be put in place.
void extractEntries(const QString &archivePath, const QString &target, const ExtractOptions &options,
                    platform::DurableBatch &batch, ExtractResult &result, QStringList &failed, QStringList &madeFolders)
{
    const ExtractLimits &limits = options.limits;
    const qint64 archiveSize = QFileInfo(archivePath).size();
    const qint64 freeSpace = QStorageInfo(target).bytesAvailable();
    const qint64 budget = freeSpace - limits.freeSpaceReserve;

    Utf8Locale utf8;
    std::unique_ptr<archive, decltype(&archive_read_free)> holder(archive_read_new(), &archive_read_free);
    archive *a = holder.get();
    archive_read_support_filter_all(a);
    archive_read_support_format_all(a);
    if (!options.password.isEmpty())
        archive_read_add_passphrase(a, options.password.toUtf8().constData());
    if (archive_read_open_filename(a, QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK) {
        result.error = errorText(a, archivePath);
        return;
    }

    QSet<QString> checkedFolders{target};
    QSet<QString> cleanedFolders;
    // Files written by this run, as the file system names them (names with bytes no code page decodes come out
    // alike there): a later entry of the same name never replaces one of them.
    QSet<QByteArray> writtenThisRun;
    // The door, asked once per folder the run writes into; whether another program has a file open, with one
    // look at the other processes' descriptors for the run.
    dao::HeldNamesByFolder heldNames;
    const dao::OpenElsewhere::Scope oneLook;
    QHash<QByteArray, bool> zipFlags;
    bool zipFlagsRead = false;
    qint64 written = 0;
    qint64 entries = 0;
    std::vector<char> buffer(256 * 1024);
    int sinceLastLook = 0;
    // A stop asked by the wait ends the archive where it is: the entries after it are not read to count them.
    auto stopAsked = [&] {
        if (!options.parts || !options.parts->stop)
            return false;
        result.stopped = true;
        result.unreadAll = false;
        return true;
    };
    // After a failure that stops the archive, the entries not tried are counted (their data skipped), so that the
    // user is told how many did not come out, not only the one it stopped at.
    auto stopped = [&] {
        for (int n = 1;; ++n) {
            archive_entry *rest = nullptr;
            const int r = archive_read_next_header(a, &rest);
            if (r == ARCHIVE_EOF)
                return;
            if (r < ARCHIVE_WARN) {
                result.unreadAll = false;
                return;
            }
            if (archive_entry_filetype(rest) != AE_IFDIR)
                ++result.unread;
            if (n % 64 == 0 && stopAsked())
                return;
        }
    };

    for (;;) {
        if (stopAsked())
            return;
        archive_entry *entry = nullptr;
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            result.error = errorText(a, archivePath);
            result.unreadAll = false;
            return;
        }
        if (++entries > limits.maxEntries) {
            result.error = QStringLiteral("条目超过 %1 个").arg(limits.maxEntries);
            result.unreadAll = false;
            return;
        }

        const char *rawName = archive_entry_pathname(entry);
        const QByteArray raw = rawName ? QByteArray(rawName) : QByteArray(archive_entry_pathname_utf8(entry));
        QString name;
        if ((archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) {
            if (!zipFlagsRead) {
                zipFlags = zipUtf8Flags(archivePath);
                zipFlagsRead = true;
            }
            // A name without the flag is the code page's by the old convention, but zips made on Linux or a Mac
            // store UTF-8 without setting it; GBK text beyond ASCII is almost never valid UTF-8, so a name that
            // is valid UTF-8 is read as UTF-8.
            const auto it = zipFlags.constFind(raw);
            const bool utf8Name = (it != zipFlags.cend() && it.value()) || isValidUtf8(raw);
            name = utf8Name ? QString::fromUtf8(raw) : platform::fromAnsi(raw);
        } else {
            // Tar and the others store names as bytes without saying how; formats that do say (pax, 7z, RAR
            // Unicode names) come back in UTF-8 from the locale above. Anything else is the code page's.
            name = isValidUtf8(raw) ? QString::fromUtf8(raw) : platform::fromAnsi(raw);
        }
        const QString relative = safeEntryPath(name);
        if (relative.isEmpty()) {
            result.skipped << name + QStringLiteral("：路径越出目标目录");
            continue;
        }
        const mode_t type = archive_entry_filetype(entry);
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || (type != AE_IFREG && type != AE_IFDIR)) {
            result.skipped << name + QStringLiteral("：不是普通文件，跳过");
            continue;
        }
        // A name the engine holds here (the open library, its log, index, journal) is never taken, nor one on the
        // way to it: each folder's held names are asked for once in the run, and each part compared with them.
        QString heldName;
        if (options.keepFolders) {
            // Each part's folder and name are views into the whole path: nothing is built per part.
            const QString whole = target + u'/' + relative;
            const qsizetype base = target.size() + 1;
            for (qsizetype from = 0; heldName.isEmpty() && from < relative.size();) {
                const qsizetype at = relative.indexOf(u'/', from);
                const qsizetype end = at < 0 ? relative.size() : at;
                heldName = heldNames.writeRefusal(QStringView(whole).left(from == 0 ? target.size() : base + from - 1),
                                                  QStringView(whole).mid(base + from, end - from));
                from = end + 1;
            }
        }
        if (!heldName.isEmpty()) {
            result.skipped << name + QStringLiteral("：") + heldName;
            continue;
        }
        if (type == AE_IFDIR) {
            if (!options.keepFolders)
                continue;
            if (const QString failed = makeFolders(target, relative, checkedFolders, madeFolders, batch);
                failed.isEmpty())
                ++result.folders;
            else
                result.skipped << name + QStringLiteral("：") + failed;
            continue;
        }

        QString folderPart;
        QString fileName = relative.section(u'/', -1);
        if (options.keepFolders)
            folderPart = relative.section(u'/', 0, -2);
        else
            fileName = platform::safeFileName(fileName);
        const QString folder = folderPart.isEmpty() ? target : target + u'/' + folderPart;
        QString dest = folder + u'/' + fileName;
        if (!platform::isInsideFolder(target, dest)) {
            result.skipped << name + QStringLiteral("：路径越出目标目录");
            continue;
        }
        // A folder the disk could not make is the disk's cause, never a hostile name.
        if (const QString failed = makeFolders(target, folderPart, checkedFolders, madeFolders, batch);
            !failed.isEmpty()) {
            result.skipped << name + QStringLiteral("：") + failed;
            continue;
        }
        if (!cleanedFolders.contains(folder)) {
            removeDeadParts(folder);
            platform::DurableBatch::removeStaleParts(folder);
            cleanedFolders.insert(folder);
        }
        // Two entries that land on one name (names that differ only in bytes no code page can show, or the
        // same name twice): the later one gets a free numbered name, and the user is told.
        if (writtenThisRun.contains(QFile::encodeName(dest))) {
            const QString renamed = freeNumberedName(folder, fileName, writtenThisRun);
            result.renamed << name + QStringLiteral(" → ") + renamed;
            dest = folder + u'/' + renamed;
        }
        if (const QString held = heldNames.writeRefusal(folder, dest.section(u'/', -1)); !held.isEmpty()) {
            result.skipped << name + QStringLiteral("：") + held;
            continue;
        }
        struct stat existing;
        const bool present = ::lstat(QFile::encodeName(dest).constData(), &existing) == 0;
        if (present && S_ISLNK(existing.st_mode)) {
            result.skipped << name + QStringLiteral("：目标是链接，跳过");
            continue;
        }
        if (present && !options.overwrite) {
            ++result.kept; // the file already there stays as it is
            continue;
        }
        if (present && S_ISDIR(existing.st_mode)) {
            result.skipped << name + QStringLiteral("：同名目录已存在");
            continue;
        }

        // Written beside its final name and put in place with its batch once its bytes are on disk; a file
        // it replaces stays whole until then.
        platform::DurableBatch::Part part = batch.openPart(dest);
        // A write the disk refused, with the system's reason.
        auto failWrite = [&] {
            ++result.lost;
            result.diskFailed = true;
            result.error = name + QStringLiteral("：不能写入，") + platform::IoFault::reason(batch.firstError());
            stopped();
        };
        if (part.isNull())
            return failWrite();
        // The part is dropped, its file with it, on every way out before it is adopted.
        for (;;) {
            const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
            if (n == 0)
                break;
            if (n < 0) {
                ++result.lost;
                result.error = name + QStringLiteral("：") + dataErrorText(a, entry, archivePath);
                stopped();
                return;
            }
            written += n;
            if (written > budget) {
                ++result.lost;
                result.error = QStringLiteral("磁盘空间不足");
                stopped();
                return;
            }
            // An archive built to fill the disk is not read on to count its entries.
            if (written > limits.ratioFloor && written > limits.maxRatio * std::max<qint64>(archiveSize, 1)) {
                ++result.lost;
                result.error = QStringLiteral("解压后的大小异常，已停止");
                result.unreadAll = false;
                return;
            }
            if (!batch.append(part, buffer.data(), n))
                return failWrite();
            // Stopped inside a file: its part is dropped, and the file is one of those left.
            if (++sinceLastLook >= 16) {
                sinceLastLook = 0;
                if (stopAsked())
                    return;
            }
        }
        if (!batch.adopt(std::move(part), name,
                         options.overwrite ? platform::DurableBatch::Existing::Replace
                                           : platform::DurableBatch::Existing::Keep))
            return failWrite();
        writtenThisRun.insert(QFile::encodeName(dest));
        ++result.files;
        if (options.parts)
            options.parts->count = result.files;
        failed += batch.commitIfDue();
        if (!failed.isEmpty() || batch.firstError() != 0) {
            stopped();
            return;
        }
    }
    result.entries = entries;
    result.ok = true;
}

} // namespace

QString archiveReason(int error, const QString &text)
{
    const QString t = text.toLower();
    const auto has = [&t](const char *word) { return t.contains(QLatin1String(word)); };
    if (has("passphrase") || has("password")) {
        if (has("incorrect") || has("wrong") || has("bad") || has("invalid"))
            return QStringLiteral("密码不正确");
        return QStringLiteral("需要密码");
    }
    if (has("encrypt"))
        return QStringLiteral("不支持这种加密方式");
    if (has("unrecognized archive format") || has("unrecognized format"))
        return QStringLiteral("无法识别的压缩格式");
    if (has("truncated") || has("premature end") || has("unexpected end") || has("unexpected eof"))
        return QStringLiteral("压缩包不完整");
    if (has("crc") || has("checksum"))
        return QStringLiteral("数据校验错误，压缩包已损坏");
    if (has("unsupported") || has("not supported"))
        return QStringLiteral("不支持的压缩方式");
    if (has("damaged") || has("corrupt") || has("invalid") || has("bad "))
        return QStringLiteral("压缩包已损坏");
    // A system error (the archive cannot be opened or read) has its own reason; the reader's own codes
    // (format, misuse, anything else) say nothing the user can act on.
    if (error > 0 && error != EILSEQ && error != EINVAL)
        return platform::IoFault::reason(error);
    return QStringLiteral("压缩包无法读取");
}

ExtractResult extractArchive(const QString &archivePath, const QString &targetFolder, const ExtractOptions &options)
{
    ExtractResult result;
    const QString target = QDir::cleanPath(QFileInfo(targetFolder).absoluteFilePath());
    // The folders made for the target are synced with the files, in the folders holding them.
    platform::DurableBatch batch;
    if (QString refused; !batch.makePath(target, &refused) || isLink(target)) {
        result.error = refused.isEmpty() ? QStringLiteral("目标目录不能建立") : refused;
        return result;
    }
    QStringList failed;
    QStringList madeFolders;
    extractEntries(archivePath, target, options, batch, result, failed, madeFolders);
    // A stop is said as one only where no failure came first.
    if (result.stopped && result.error.isEmpty())
        result.error = QStringLiteral("已中止");
    // What was written whole is put in place even when a later entry failed, as each file stood on its own.
    failed += batch.commit();
    const QStringList kept = batch.takeKept();
    // Files whose names stand but whose folder could not be synced: a power cut may take them or leave them.
    const QStringList unsure = batch.takeUnsure();
    QHash<QString, int> unsureLeft; // by tag: two entries of one name are two files
    for (const QString &tag : unsure)
        ++unsureLeft[tag];
    QStringList missing;
    for (const QString &tag : std::as_const(failed)) {
        if (unsureLeft.value(tag) > 0)
            --unsureLeft[tag];
        else
            missing << tag;
    }
    // Counted once on disk: a file whose batch failed is not there, one whose name was taken meanwhile is kept,
    // one whose name may not survive a power cut is neither counted nor given up.
    result.files -= static_cast<int>(missing.size() + kept.size() + unsure.size());
    result.lost += static_cast<int>(missing.size());
    result.unsure = static_cast<int>(unsure.size());
    result.kept += static_cast<int>(kept.size());
    const QString reason = platform::IoFault::reason(batch.firstError());
    if (!missing.isEmpty()) {
        result.ok = false;
        result.diskFailed = true;
        result.error = missing.first() + QStringLiteral("：不能写入，") + reason;
    } else if (batch.firstError() != 0) {
        // The files written stand at their names; the folder that holds the last ones could not be synced.
        result.ok = false;
        result.diskFailed = true;
        if (result.error.isEmpty() || result.unsure > 0)
            result.error = result.unsure > 0 ? reason + QStringLiteral("，") +
                                                   writeOutcome::inDoubtNote(result.unsure, QStringLiteral("个文件"),
                                                                             QStringLiteral("目录"))
                                             : QStringLiteral("不能写入，") + reason;
    }
    // An archive that did not come out whole (a refused password, a damaged entry) leaves no folder of its own
    // empty behind it: only a whole archive's empty folders are its content.
    if (!result.ok || !result.skipped.isEmpty() || result.lost > 0)
        result.cleanup = removeEmptyFolders(madeFolders);
    return result;
}

} // namespace batch
