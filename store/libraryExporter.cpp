#include "store/libraryExporter.h"

#include "store/ctreebook.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/db/Blob.h"
#include "platform/db/Error.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/Snapshot.h"
#include "platform/db/Transaction.h"
#include "platform/durablebatch.h"
#include "platform/filesync.h"
#include "platform/folderdoor.h"
#include "platform/iofault.h"
#include "platform/safefilename.h"
#include "platform/writeopen.h"
#include "store/contentCodec.h"
#include "store/diskErrands.h"
#include "store/importDiskWait.h"
#include "store/orderedWork.h"
#include "store/pathentry.h"
#include "store/storedform.h"
#include "store/streamDecoder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {
// An extension is short; the rest of a name's 255 bytes belongs to the title.
constexpr int maxExtBytes = 64;
constexpr int maxNameBytes = 255;
// Threads a folder export inflates and writes on, unless a count was set.
constexpr int maxExportThreads = 4;

QString exportFailedLine(const QString &title)
{
    return QStringLiteral("导出 <") + title + QStringLiteral("失败。 ");
}

// A file whole at its name whose folder could not be synced: a power cut may take the name away again, so it
// is neither written nor failed.
QString exportInDoubtLine(const QString &title, const QString &file, const QString &why)
{
    return QStringLiteral("导出 <") + title + QStringLiteral(">: ") +
           writeOutcome::unknown(1, why).told(QString(), QString(), QStringLiteral("文件<") + file + QLatin1Char('>'),
                                              QStringLiteral("保存"), QString(), QStringLiteral("目录"));
}

// Why a file's name cannot take the file: something else than a file stands there (a folder, a link, a device),
// or the name would leave the export's folder.
QString notAFileHere(const QString &file)
{
    return file.isEmpty() ? QStringLiteral("文件名超出导出文件夹")
                          : QStringLiteral("<") + file + QStringLiteral("> 已存在且不是普通文件");
}

qint64 exportClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A user's name inside a wait's line, isolated from the sentence around it.
QString exportWaitName(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

QString lookingAt(const QString &path)
{
    return QStringLiteral("正在查看<") + exportWaitName(path) + QStringLiteral(">…");
}

QString writingTo(const QString &path)
{
    return QStringLiteral("正在写入<") + exportWaitName(path) + QStringLiteral(">…");
}

const QString &flushing()
{
    static const QString words = QStringLiteral("正在将导出的文件写入磁盘…");
    return words;
}
} // namespace

bool libraryExporter::diskTurn(exportRun &run, const QString &what, qint64 begun)
{
    Q_UNUSED(run);
    return m_diskWait->waiting(what, exportClockMs() - begun);
}

bool libraryExporter::onDisk(exportRun &run, const QString &what, std::function<void()> fn, bool writing)
{
    if (!m_diskWait) {
        fn();
        return true;
    }
    if (run.diskStopped)
        return false;
    poolWaitEnded(run);
    if (!run.errands)
        run.errands = std::make_shared<diskErrands>();
    const qint64 begun = exportClockMs();
    int error = 0;
    const diskErrands::ran ran = run.errands->run(
        std::move(fn), [this, &run, &what, begun] { return diskTurn(run, what, begun); }, &error);
    if (run.errands->turned()) {
        m_diskWait->waited();
        // Messages ran: the library may have been closed or replaced meanwhile.
        if (run.stopped.isEmpty())
            run.stopped = m_lib.changedSince(run.opening);
    }
    if (ran == diskErrands::ran::done)
        return true;
    run.diskStopped = true;
    run.stuckWriting = writing && ran == diskErrands::ran::stopped;
    const QString why = ran == diskErrands::ran::notStarted
                            ? QStringLiteral("无法开始写入 (") + platform::IoFault::reason(error) + QLatin1Char(')')
                        : !m_diskWait->stoppedBy().isEmpty() ? m_diskWait->stoppedBy()
                                                             : QStringLiteral("导出已中止（等待磁盘时）");
    if (run.stopped.isEmpty())
        run.stopped = why;
    return false;
}

void libraryExporter::poolWaitEnded(exportRun &run)
{
    if (run.poolWaitBegun < 0)
        return;
    run.poolWaitBegun = -1;
    m_diskWait->waited();
    if (run.stopped.isEmpty())
        run.stopped = m_lib.changedSince(run.opening);
}

void libraryExporter::leaveToDisk(exportRun &run, std::function<void()> holder)
{
    if (!run.errands)
        run.errands = std::make_shared<diskErrands>();
    run.errands->leave(std::move(holder));
}

libraryExporter::libraryExporter(openLibrary &library) : m_lib(library)
{}

libraryExporter::libraryExporter(ctreebook &library) : libraryExporter(library.openLib())
{}

QString libraryExporter::exportPath(const QString &folder, const QString &title, const QString &ext, bool withExt,
                                    exportRun &run)
{
    const QString e = withExt && !ext.isEmpty() ? platform::safeFileName(ext, maxExtBytes) : QString();
    const int extBytes = withExt ? 1 + static_cast<int>(e.toUtf8().size()) : 0;
    // Names are compared after they were made safe: "a/b" and "a_b" are one name on disk.
    for (int k = 1; k < 1000000; ++k) {
        const QString suffix = k == 1 ? QString() : QStringLiteral(" (%1)").arg(k);
        QString name =
            platform::safeFileName(title, maxNameBytes - extBytes - static_cast<int>(suffix.size())) + suffix;
        if (withExt)
            name += QLatin1Char('.') + e;
        const QString path = folder + QLatin1Char('/') + name;
        if (run.taken.contains(path))
            continue;
        if (!platform::isInsideFolder(run.root, path))
            return QString();
        run.taken.insert(path);
        return path;
    }
    return QString();
}

std::optional<libraryExporter::largeRow> libraryExporter::largeContentRow(qint32 id)
{
    if (!m_lib.m_myDB.isOpen())
        return std::nullopt;
    try {
        dao::Snapshot s =
            m_lib.m_myDB.OpenRecordset(QStringLiteral("SELECT rowid, [size], [zed], [crc], [gs] FROM %1 WHERE [id] = ?")
                                           .arg(dao::Database::quoteName(m_lib.m_myNRTabName)),
                                       {id});
        if (s.Eof())
            return std::nullopt;
        largeRow row;
        row.rowid = s.value(0).toLongLong();
        row.size = s.value(1).toLongLong();
        row.zed = s.value(2).toBool();
        row.crc = static_cast<qint32>(s.value(3).toLongLong());
        row.gs = s.value(4).toString();
        // A link is written from its text, which is never this long; an insane size is left to the whole way,
        // which reports the damage.
        if (row.size <= contentCodec::streamThreshold() || !storedform::isSaneSize(row.size) ||
            m_lib.m_cFilePath.isLinked(row.gs))
            return std::nullopt;
        return row;
    } catch (const dao::Error &e) {
        // The whole way reads the row again and reports what fails there.
        m_lib.m_lastError = e.description();
        return std::nullopt;
    }
}

bool libraryExporter::exportStreamed(qint32 id, const largeRow &row, const QString &file, const QString &tag,
                                     const std::shared_ptr<platform::DurableBatch> &batch, exportRun &run, QString &why)
{
    // The part lives and goes where the disk is touched: a part dropped removes its file.
    auto part = std::make_shared<platform::DurableBatch::Part>();
    const auto dropPart = [this, &run, &part] {
        if (m_diskWait)
            leaveToDisk(run, [held = std::exchange(part, nullptr)] {});
    };
    if (!onDisk(run, writingTo(file), [batch, part, file] { *part = batch->openPart(file); })) {
        why = run.stopped;
        dropPart();
        return false;
    }
    if (part->isNull()) {
        why = platform::IoFault::reason(batch->firstError());
        return false;
    }
    // What came out of a piece of the row, written at once: read here, between the writes.
    QByteArray out;
    bool writeFailed = false;
    bool stopped = false;
    const auto flush = [&] {
        if (out.isEmpty() || writeFailed || stopped)
            return !writeFailed && !stopped;
        auto ok = std::make_shared<bool>(false);
        if (!onDisk(
                run, writingTo(file),
                [batch, part, ok, bytes = std::exchange(out, QByteArray())] {
                    *ok = batch->append(*part, bytes.constData(), bytes.size());
                },
                true))
            stopped = true;
        else
            writeFailed = !*ok;
        return !writeFailed && !stopped;
    };
    const streamDecoder::Sink toPart = [&out, &flush](const char *data, int64_t size) {
        out.append(data, static_cast<qsizetype>(size));
        return out.size() < (qsizetype(4) << 20) || flush();
    };
    streamDecoder decoder(row.zed, row.size);
    try {
        dao::Blob blob(m_lib.m_myDB.connection(), m_lib.m_myNRTabName, QStringLiteral("nr"), row.rowid, false);
        // A plain row holds its content in its first bytes; whatever follows is not read.
        const qint64 wanted = row.zed ? blob.size() : std::min(blob.size(), row.size);
        constexpr qint64 piece = qint64(1) << 20;
        QByteArray buffer(static_cast<qsizetype>(std::min(piece, std::max<qint64>(wanted, 1))), Qt::Uninitialized);
        for (qint64 at = 0; at < wanted && !decoder.damaged();) {
            const int n = static_cast<int>(std::min<qint64>(buffer.size(), wanted - at));
            blob.read(at, buffer.data(), n);
            if ((!decoder.add(buffer.constData(), n, toPart) && (writeFailed || stopped)) || !flush()) {
                why = stopped ? run.stopped : platform::IoFault::reason(batch->firstError());
                dropPart();
                return false; // the part and its file go with it
            }
            at += n;
        }
    } catch (const dao::Error &e) {
        why = e.description();
        dropPart();
        return false;
    }
    // Only a content that came out whole, of its size and CRC, takes a name.
    if (decoder.finish(row.crc) != contentCodec::ReadResult::ok) {
        m_lib.reportDamaged(id);
        why = QStringLiteral("内容已损坏");
        dropPart();
        return false;
    }
    auto adopted = std::make_shared<bool>(false);
    if (!onDisk(
            run, writingTo(file), [batch, part, tag, adopted] { *adopted = batch->adopt(std::move(*part), tag); },
            true)) {
        why = run.stopped;
        dropPart();
        return false;
    }
    if (!*adopted) {
        why = platform::IoFault::reason(batch->firstError());
        return false;
    }
    return true;
}

bool libraryExporter::exportLargeItem(qint32 id, const QString &title, const largeRow &row, const QString &file,
                                      exportRun &run, bool reportSuccess)
{
    if (!reportSuccess)
        m_lib.showProgress(QStringLiteral("正在导出 <") + title + QLatin1Char('>'));
    // A file that was there is replaced; a link is never written through, and a folder or a device is
    // never replaced by a file.
    // A file the engine holds here (a library, its log, index, journal) is never written over, and says so.
    QString why;
    pathentry::kind there = pathentry::kind::other;
    if (!file.isEmpty()) {
        const auto looked = atDisk<std::pair<QString, pathentry::kind>>(run, lookingAt(file), [file] {
            const QString held = platform::linkedWriteRefusal(file);
            return std::make_pair(held, held.isEmpty() ? pathentry::at(file) : pathentry::kind::other);
        });
        if (!looked)
            why = run.stopped;
        else
            std::tie(why, there) = *looked;
    }
    bool written = false;
    bool unsure = false;
    if (there == pathentry::kind::none || there == pathentry::kind::file) {
        if (run.batch) {
            written = exportStreamed(id, row, file, title, run.batchHeld, run, why);
            if (written)
                ++run.handed;
        } else {
            // A single item is on disk, under its name, before it is called written.
            auto own = std::make_shared<platform::DurableBatch>();
            written = exportStreamed(id, row, file, title, own, run, why);
            struct ended
            {
                QStringList failed, notSure;
                int error = 0;
            };
            const std::optional<ended> end = atDisk<ended>(
                run, written ? flushing() : writingTo(file),
                [own, written] {
                    ended e;
                    e.failed = written ? own->commit() : own->discard();
                    e.notSure = own->takeUnsure();
                    e.error = own->firstError();
                    return e;
                },
                written);
            if (!end) {
                // Its rename may be under way: the file may stand at its name or not.
                unsure = written;
                written = false;
                why = run.stopped;
                leaveToDisk(run, [held = std::move(own)] {});
            } else if (written && (!end->failed.isEmpty() || end->error != 0)) {
                written = false;
                why = platform::IoFault::reason(end->error);
                // Only the flush of its folder failed: the file stands whole at its name, and may not after a
                // power cut.
                unsure = end->failed.size() == end->notSure.size();
            }
            if (own && m_diskWait)
                leaveToDisk(run, [held = std::move(own)] {});
        }
    }
    return exportEnded(run, title, file, written, unsure, why, reportSuccess);
}

bool libraryExporter::exportEnded(exportRun &run, const QString &title, const QString &file, bool written, bool unsure,
                                  const QString &why, bool reportSuccess)
{
    // A folder made for the file that could not be synced leaves the file as unsure as its own folder would.
    if (written && !run.folderInDoubt.isEmpty() && !file.isEmpty()) {
        return exportEnded(run, title, file, false, true, run.folderInDoubt, reportSuccess);
    }
    if (unsure) {
        m_lib.showProgress(exportInDoubtLine(title, file, why));
        ++run.inDoubt;
        if (run.doubtReason.isEmpty())
            run.doubtReason = why;
        return false;
    }
    if (!written) {
        m_lib.showProgress(exportFailedLine(title) + why);
        ++run.failed;
        if (run.failReason.isEmpty())
            run.failReason = why;
    } else if (reportSuccess)
        m_lib.showProgress(QStringLiteral("导出 <") + title + QStringLiteral("成功。 "));
    return written;
}

bool libraryExporter::exportItem(qint32 id, const QString &folder, exportRun &run, bool reportSuccess)
{
    QString t;
    QString why;
    const bool item = exportableItem(id, run, t, why);
    if (item) {
        if (const std::optional<largeRow> row = largeContentRow(id))
            return exportLargeItem(id, t, *row, exportPath(folder, t, row->gs, true, run), run, reportSuccess);
    }
    if (!item || !exportLoadRow(id, run, why)) {
        m_lib.showProgress(exportFailedLine(t) + why);
        ++run.failed;
        return false;
    }
    if (!reportSuccess)
        m_lib.showProgress(QStringLiteral("正在导出 <") + t + QLatin1Char('>'));
    QByteArray plain;
    if (contentCodec::decode(m_lib.m_nrRec.nr, m_lib.m_nrRec.zed, m_lib.m_nrRec.size, m_lib.m_nrRec.crc, m_lib.m_zip,
                             plain) != contentCodec::ReadResult::ok) {
        m_lib.reportDamaged(id);
        m_lib.showProgress(exportFailedLine(t));
        ++run.failed;
        return false;
    }
    // The buffer keeps the row as stored: written into a content table again, it must still match its crc.
    const QString gs = m_lib.m_nrRec.gs;
    const QString file = exportPath(folder, t, gs, true, run);
    // A file that was there is replaced; a link is never written through, and a folder or a device is
    // never replaced by a file.
    QString held;
    pathentry::kind there = pathentry::kind::other;
    if (!file.isEmpty()) {
        const auto looked = atDisk<std::pair<QString, pathentry::kind>>(run, lookingAt(file), [file] {
            const QString refusal = platform::linkedWriteRefusal(file);
            return std::make_pair(refusal, refusal.isEmpty() ? pathentry::at(file) : pathentry::kind::other);
        });
        if (looked)
            std::tie(held, there) = *looked;
    }
    bool written = false;
    bool unsure = false; // whole at its name, but its folder could not be synced
    bool fileWritten = false;
    why.clear();
    const qint64 size = m_lib.m_nrRec.size;
    // The file is written at the disk, the bytes handed over; the answer comes back here.
    struct wrote
    {
        bool written = false;
        bool unsure = false;
        QString why;
    };
    const auto writeAtDisk = [&](std::function<bool(QString *, bool *)> write) {
        const std::optional<wrote> w = atDisk<wrote>(
            run, writingTo(file),
            [write = std::move(write)] {
                wrote r;
                r.written = write(&r.why, &r.unsure);
                return r;
            },
            true);
        if (!w) {
            // Stopped while it was being written: it may stand at its name once the disk answers, or not.
            unsure = run.stuckWriting;
            why = run.stopped;
            return false;
        }
        unsure = w->unsure;
        why = w->why;
        return w->written;
    };
    if (run.diskStopped) {
        why = run.stopped;
    } else if (there == pathentry::kind::none || there == pathentry::kind::file) {
        if (m_lib.m_cFilePath.isLinked(gs))
            fileWritten = written = writeAtDisk([file, gs, text = platform::fromAnsi(plain)](QString *w, bool *u) {
                return clsFilePath().createPathLink(file, gs, text, w, u);
            });
        else if (size > 0 && run.batch) {
            if (!plain.isEmpty()) {
                auto added = std::make_shared<bool>(false);
                written = onDisk(
                              run, writingTo(file),
                              [batch = run.batchHeld, file, plain, t, added] { *added = batch->add(file, plain, t); },
                              false) &&
                          *added;
                if (written)
                    ++run.handed;
                else if (run.diskStopped)
                    why = run.stopped;
            }
        } else if (size > 0)
            fileWritten = written = !plain.isEmpty() && writeAtDisk([file, plain](QString *w, bool *u) {
                return platform::writeFileAtomic(file, plain, w, u);
            });
        else
            written = true; // an empty item needs no file
    }
    if (!held.isEmpty())
        why = held;
    else if (!run.diskStopped && there != pathentry::kind::none && there != pathentry::kind::file)
        why = notAFileHere(file);
    if (fileWritten)
        ++run.singles;
    return exportEnded(run, t, fileWritten || unsure ? file : QString(), written, unsure, why, reportSuccess);
}

bool libraryExporter::exportableItem(qint32 id, exportRun &run, QString &title, QString &why)
{
    libraryRecords records(m_lib);
    // A category's content row holds its password, never content: a kind that cannot be read is no item. The
    // title names the file, so one that cannot be read writes none either.
    const readResult<bool> category = records.isPathResult(id);
    const readResult<QString> t = category.ok() ? records.BTByIDResult(id) : readResult<QString>::none();
    title = t.partialValue();
    if (category.isFailed() || t.isFailed()) {
        why = category.isFailed() ? category.reason() : t.reason();
        if (run.readError.isEmpty())
            run.readError = why;
        return false;
    }
    if (category.ok() && !category.value() && t.ok()) {
        // Both the small and the streamed way out read the content: refused here for both.
        why = m_lib.contentRefusal(id);
        if (why.isEmpty())
            return true;
        if (run.readError.isEmpty())
            run.readError = why;
    }
    return false;
}

bool libraryExporter::exportLoadRow(qint32 id, exportRun &run, QString &why)
{
    m_lib.m_lastError.clear();
    if (libraryRecords(m_lib).getRecByID2(id))
        return true;
    why = m_lib.m_lastError;
    if (run.readError.isEmpty())
        run.readError = why;
    return false;
}

void libraryExporter::exportSay(exportRun &run, const QString &text)
{
    if (!run.pool) {
        m_lib.showProgress(text);
        return;
    }
    run.pool->submit(
        0, [](CompressZIt &) {}, [this, text] { m_lib.showProgress(text); });
}

void libraryExporter::exportQueued(qint32 id, const QString &folder, exportRun &run)
{
    if (!run.pool || !run.batch) {
        exportItem(id, folder, run, false);
        exportCommit(run, false);
        return;
    }
    QString t;
    QString why;
    const bool item = exportableItem(id, run, t, why);
    if (item) {
        if (const std::optional<largeRow> row = largeContentRow(id)) {
            // Read here, in its turn among the others' lines: the engine's value is read on this thread.
            run.pool->submit(
                0, [](CompressZIt &) {},
                [this, id, t, row = *row, file = exportPath(folder, t, row->gs, true, run), &run] {
                    exportLargeItem(id, t, row, file, run, false);
                    exportCommit(run, false);
                });
            return;
        }
    }
    if (!item || !exportLoadRow(id, run, why)) {
        run.pool->submit(
            0, [](CompressZIt &) {},
            [this, t, why, &run] {
                m_lib.showProgress(exportFailedLine(t) + why);
                ++run.failed;
                exportCommit(run, false);
            });
        return;
    }
    struct job
    {
        QByteArray stored;
        bool zed = false;
        qint64 size = 0;
        qint32 crc = 0;
        bool damaged = false;
        QByteArray plain; // kept for a link only
        platform::DurableBatch::Part part;
        bool directOK = false; // written straight to its name in a hidden tree
    };
    auto j = std::make_shared<job>();
    j->stored = m_lib.m_nrRec.nr;
    j->zed = m_lib.m_nrRec.zed;
    j->size = m_lib.m_nrRec.size;
    j->crc = m_lib.m_nrRec.crc;
    const QString gs = m_lib.m_nrRec.gs;
    const QString file = exportPath(folder, t, gs, true, run);
    const bool linked = m_lib.m_cFilePath.isLinked(gs);
    // In a hidden tree of this export every name is one it gave out, and a file goes straight to its name:
    // the whole tree takes its own name only once it is on disk.
    const auto inTree = run.treeOf.constFind(folder);
    const bool direct = inTree != run.treeOf.cend();
    // A file that was there is replaced; a link is never written through, and a folder or a device is
    // never replaced by a file. In a folder this export made, every name is one it gave out, and a batch
    // file takes its name by a rename that checks again: nothing there needs a look first.
    // Only a folder that was there may hold a file the engine holds here.
    const bool fresh = direct || (!linked && run.madeFolders.contains(folder));
    QString held;
    pathentry::kind there = file.isEmpty() ? pathentry::kind::other : pathentry::kind::none;
    if (!file.isEmpty() && !fresh) {
        const auto looked = atDisk<std::pair<QString, pathentry::kind>>(run, lookingAt(file), [file] {
            const QString refusal = platform::linkedWriteRefusal(file);
            return std::make_pair(refusal, refusal.isEmpty() ? pathentry::at(file) : pathentry::kind::other);
        });
        if (looked)
            std::tie(held, there) = *looked;
        else
            there = pathentry::kind::other;
    }
    if (run.diskStopped)
        return;
    const bool writable = there == pathentry::kind::none || there == pathentry::kind::file;
    const bool toBatch = writable && !linked && j->size > 0;
    const qint64 bytes = j->stored.size() + (storedform::isSaneSize(j->size) ? j->size : 0);
    run.pool->submit(
        bytes,
        [j, toBatch, direct, file, batch = run.batchHeld](CompressZIt &zip) {
            const QByteArray stored = std::exchange(j->stored, QByteArray());
            if (contentCodec::decode(stored, j->zed, j->size, j->crc, zip, j->plain) != contentCodec::ReadResult::ok) {
                j->damaged = true;
                return;
            }
            // A stored size with no bytes behind it gives no file.
            if (toBatch && !j->plain.isEmpty()) {
                if (direct)
                    j->directOK = batch->writeDirect(file, j->plain);
                else
                    j->part = batch->writePart(file, j->plain);
            }
            if (toBatch)
                j->plain = QByteArray();
        },
        [this, j, id, t, gs, file, held, writable, linked, direct, tree = direct ? inTree.value() : 0, &run] {
            m_lib.showProgress(QStringLiteral("正在导出 <") + t + QLatin1Char('>'));
            bool written = false;
            bool fileWritten = false;
            bool unsure = false; // a link file whole at its name whose folder could not be synced
            QString why;
            if (j->damaged) {
                m_lib.reportDamaged(id);
            } else if (run.diskStopped) {
                why = run.stopped;
                // Its part, not adopted, goes where the disk is touched: dropping it removes its file.
                if (!j->part.isNull())
                    leaveToDisk(run, [part = std::make_shared<platform::DurableBatch::Part>(std::move(j->part))] {});
            } else if (writable) {
                if (linked) {
                    struct wrote
                    {
                        bool written = false;
                        bool unsure = false;
                        QString why;
                    };
                    const std::optional<wrote> w = atDisk<wrote>(
                        run, writingTo(file),
                        [file, gs, text = platform::fromAnsi(j->plain)] {
                            wrote r;
                            r.written = clsFilePath().createPathLink(file, gs, text, &r.why, &r.unsure);
                            return r;
                        },
                        true);
                    if (w) {
                        fileWritten = written = w->written;
                        unsure = w->unsure;
                        why = w->why;
                        if (written)
                            ++run.singles;
                    } else {
                        unsure = run.stuckWriting;
                        why = run.stopped;
                    }
                } else if (j->size > 0 && direct)
                    fileWritten = written = j->directOK;
                else if (j->size > 0) {
                    written = !j->part.isNull();
                    if (written) {
                        auto part = std::make_shared<platform::DurableBatch::Part>(std::move(j->part));
                        if (onDisk(run, writingTo(file),
                                   [batch = run.batchHeld, part, t] { batch->adopt(std::move(*part), t); }))
                            ++run.handed;
                        else {
                            written = false;
                            why = run.stopped;
                            leaveToDisk(run, [held = std::move(part)] {});
                        }
                    }
                } else
                    written = true; // an empty item needs no file
            }
            // Its file stands or falls with the tree's rename.
            if (fileWritten && direct)
                run.trees[tree].titles << t;
            if (unsure) {
                m_lib.showProgress(exportInDoubtLine(t, file, why));
                ++run.inDoubt;
            } else if (!written && run.diskStopped) {
                ++run.failed; // said once, as the export's stop
            } else if (!written) {
                const int error = run.batch->firstError();
                m_lib.showProgress(exportFailedLine(t) + (j->damaged        ? QStringLiteral("内容已损坏")
                                                          : !held.isEmpty() ? held
                                                          : !writable       ? notAFileHere(file)
                                                          : !why.isEmpty()  ? why
                                                          : error != 0      ? platform::IoFault::reason(error)
                                                                            : QString()));
                ++run.failed;
            }
            exportCommit(run, false);
        });
}

void libraryExporter::exportCommit(exportRun &run, bool force)
{
    if (!run.batch)
        return;
    struct committed
    {
        QStringList failed, unsure;
    };
    // A commit that is due syncs and renames; the rest of the time it only looks at the clock.
    const std::optional<committed> c = atDisk<committed>(
        run, flushing(),
        [batch = run.batchHeld, force] {
            committed r;
            r.failed = force ? batch->commit() : batch->commitIfDue();
            r.unsure = batch->takeUnsure();
            return r;
        },
        true);
    if (!c)
        return;
    const QStringList &failed = c->failed;
    // Files that stand whole at their names, only their folder's sync failed: neither written nor failed.
    QStringList unsure = c->unsure;
    run.batchAnswered += failed.size();
    for (const QString &t : failed) {
        if (unsure.removeOne(t)) {
            ++run.inDoubt;
            continue;
        }
        const int error = run.batch->firstError();
        m_lib.showProgress(exportFailedLine(t) + (error != 0 ? platform::IoFault::reason(error) : QString()));
        ++run.failed;
    }
}

namespace {
// Why a folder that is not there could not be made ("" when a real folder stands there now).
QString madeFolderFailure(const QString &path)
{
    QString refusal;
    const int made = platform::makeFolder(path, 0777, &refusal);
    if (made != 0 && made != EEXIST)
        return !refusal.isEmpty() ? refusal : platform::IoFault::reason(made);
    return pathentry::at(path) == pathentry::kind::folder ? QString() : QStringLiteral("已有同名的文件");
}
} // namespace

qint32 libraryExporter::exportLevel(qint32 pid, const QString &folder, exportRun &run)
{
    // Parent links come from the file: a category met twice is not written twice.
    if (run.visited.contains(pid))
        return 0;
    run.visited.insert(pid);
    const auto levelError = [this, &run](const QString &description) {
        exportSay(run, QStringLiteral("导出错误: ") + description);
    };
    // A category whose folder is not made: nothing below it is written, and the export is not whole.
    const auto folderError = [&run, &levelError](const QString &description) {
        if (run.folderError.isEmpty())
            run.folderError = description;
        levelError(description);
    };
    // A list of pid's children that could not be read whole, with the reason the reader left.
    const auto listCut = [this, &run, &levelError, pid](const QString &what, const QString &why) {
        if (run.readError.isEmpty())
            run.readError = why;
        levelError(QStringLiteral("<%1> 的%2不完整").arg(libraryRecords(m_lib).getBTByID(pid), what) +
                   (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')));
    };
    qint32 count = 0;
    std::optional<size_t> ownTree; // the hidden tree this level began
    try {
        std::vector<qint32> items;
        const readResult<qint32> listedItems = libraryRecords(m_lib).getNRSubID(pid, items, QString());
        if (listedItems.isFailed())
            listCut(QStringLiteral("内容列表"), listedItems.reason());
        const qint32 nItems = listedItems.partialValue();
        const QString sub = exportPath(folder, libraryRecords(m_lib).getBTByID(pid), QString(), false, run);
        if (sub.isEmpty()) {
            levelError(QStringLiteral("<%1> 不在导出文件夹中").arg(libraryRecords(m_lib).getBTByID(pid)));
            return 0;
        }
        const auto parentAt = run.treeOf.constFind(folder);
        const bool inTree = parentAt != run.treeOf.cend();
        const size_t parentTree = inTree ? parentAt.value() : 0; // the iterator dies with the next insert
        // Inside a hidden tree every name is one this export gave out.
        pathentry::kind there = pathentry::kind::none;
        if (!inTree) {
            const auto looked = atDisk<std::pair<QString, pathentry::kind>>(run, lookingAt(sub), [sub] {
                const QString held = dao::HeldFiles::writeRefusal(sub);
                return std::make_pair(held, held.isEmpty() ? pathentry::at(sub) : pathentry::kind::other);
            });
            if (!looked)
                return 0; // stopped: the export says so as it ends
            if (!looked->first.isEmpty()) {
                folderError(looked->first);
                return 0;
            }
            there = looked->second;
        }
        if (there == pathentry::kind::link) {
            folderError(QStringLiteral("<%1> 是符号链接, 不写入").arg(sub));
            return 0;
        }
        QString dir = sub; // where this level's files go
        if (there == pathentry::kind::none && !inTree && run.batch && run.pool) {
            // A new folder with everything below it is written as one hidden tree, then named.
            const bool sweep = !run.sweptForTrees.contains(folder);
            run.sweptForTrees.insert(folder);
            const auto begun = atDisk<std::pair<QString, int>>(
                run, QStringLiteral("正在建立文件夹<") + exportWaitName(sub) + QStringLiteral(">…"),
                [batch = run.batchHeld, folder, sub, sweep] {
                    if (sweep)
                        platform::DurableBatch::removeStaleParts(folder);
                    const QString made = batch->beginTree(sub);
                    return std::make_pair(made, made.isEmpty() ? errno : 0);
                });
            if (!begun)
                return 0;
            dir = begun->first;
            if (dir.isEmpty()) {
                folderError(
                    QStringLiteral("无法建立文件夹 <%1>: %2").arg(sub, platform::IoFault::reason(begun->second)));
                return 0;
            }
            ownTree = run.trees.size();
            run.trees.push_back({dir, sub, {}});
            run.treeOf.insert(dir, *ownTree);
        } else if (const QString why = there == pathentry::kind::none
                                           ? atDisk<QString>(run,
                                                             QStringLiteral("正在建立文件夹<") + exportWaitName(sub) +
                                                                 QStringLiteral(">…"),
                                                             [sub] { return madeFolderFailure(sub); })
                                                 .value_or(run.stopped)
                                       : there != pathentry::kind::folder ? QStringLiteral("已有同名的文件")
                                                                          : QString();
                   !why.isEmpty()) {
            if (run.diskStopped)
                return 0;
            // A folder inside a hidden tree is said by the name it is to have: the tree's is this export's own.
            const QString shown =
                inTree ? run.trees[parentTree].path + sub.mid(run.trees[parentTree].hidden.size()) : sub;
            folderError(QStringLiteral("无法建立文件夹 <%1>: %2").arg(shown, why));
            return 0;
        } else if (inTree) {
            run.treeOf.insert(sub, parentTree);
        } else if (run.batch) {
            if (!onDisk(run, lookingAt(sub),
                        [batch = run.batchHeld, folder, sub, made = there == pathentry::kind::none] {
                            if (made)
                                batch->touchFolder(folder);
                            else
                                platform::DurableBatch::removeStaleParts(sub);
                        }))
                return 0;
        }
        if (there == pathentry::kind::none)
            run.madeFolders.insert(dir);
        // Each item's line may let messages run, and a handler may close or reopen the library: its ids are
        // then another file's.
        const auto holds = [this, &run] {
            poolWaitEnded(run);
            if (run.stopped.isEmpty())
                run.stopped = m_lib.changedSince(run.opening);
            return run.stopped.isEmpty();
        };
        for (qint32 i = 1; i <= nItems && holds(); ++i, ++count)
            exportQueued(items[static_cast<size_t>(i)], dir, run);
        std::vector<qint32> cats;
        const readResult<qint32> listedCats = libraryRecords(m_lib).getLXSubID(pid, cats);
        if (listedCats.isFailed())
            listCut(QStringLiteral("分类列表"), listedCats.reason());
        const qint32 nCats = listedCats.partialValue();
        for (qint32 i = 1; i <= nCats && holds(); ++i)
            count += exportLevel(cats[static_cast<size_t>(i)], dir, run);
        exportSay(run, QStringLiteral("导出完成."));
    } catch (const dao::Error &e) {
        if (run.readError.isEmpty())
            run.readError = e.description();
        levelError(e.description());
    }
    // After every file below it was written (the jobs end in order), the tree goes to the batch to be
    // flushed and named; an error above still leaves what was written to be named.
    if (ownTree) {
        const size_t k = *ownTree;
        if (run.pool)
            run.pool->submit(
                0, [](CompressZIt &) {},
                [this, k, &run] {
                    const exportRun::tree &t = run.trees[k];
                    if (onDisk(run, flushing(),
                               [batch = run.batchHeld, t] { batch->adoptTree(t.hidden, t.path, t.titles); }))
                        run.handed += t.titles.size();
                    exportCommit(run, false);
                });
    }
    return count;
}

qint32 libraryExporter::saveToFileLX(qint32 pid, QString &path)
{
    m_exportMissed = 0;
    if (path.isEmpty())
        return 0;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    exportRun run;
    run.opening = m_lib.generation();
    run.batchHeld = std::make_shared<platform::DurableBatch>();
    run.batch = run.batchHeld.get();
    // The root's folder and every folder above it that is missing are made at the disk.
    struct rootMade
    {
        QString held;  // a file the engine holds here under the root's name
        QString error; // why the root could not be made
    };
    const std::optional<rootMade> root = atDisk<rootMade>(
        run, QStringLiteral("正在建立文件夹<") + exportWaitName(path) + QStringLiteral(">…"),
        [path, batch = run.batchHeld] {
            rootMade r;
            // A folder is never made under the name of a file the engine holds here (a journal to come included).
            r.held = dao::HeldFiles::writeRefusal(path);
            if (!r.held.isEmpty())
                return r;
            QStringList made; // folders made for the root, whose names are synced with the files
            for (QString f = QFileInfo(path).absoluteFilePath(); !QFileInfo::exists(f) && !QFileInfo(f).isSymLink();
                 f = QFileInfo(f).path())
                made << f;
            clsFilePath paths;
            if (!paths.pathExist(path) && !paths.createPath(path)) {
                const int e = errno;
                // A level above it under a name of a library's journal, log or index is refused by the folder
                // maker.
                const QString refused = platform::folderMakeRefusal(path);
                r.error = !refused.isEmpty() ? refused
                          : e != 0 && e != EEXIST
                              ? QStringLiteral("目录 <%1> 不能建立: %2").arg(path, platform::IoFault::reason(e))
                              : QStringLiteral("目录 <%1> 不能建立: 路径中有一项不是文件夹").arg(path);
                return r;
            }
            for (const QString &f : std::as_const(made))
                batch->touchFolder(QFileInfo(f).path());
            return r;
        });
    if (!root || !root->held.isEmpty() || !root->error.isEmpty()) {
        const QString why = !root ? run.stopped : !root->held.isEmpty() ? root->held : root->error;
        m_lib.m_lastError = why;
        if (!root)
            m_lib.m_lastWrite = writeOutcome::of(0, true, why);
        m_lib.showProgress(QStringLiteral("导出没有完成: ") + why);
        if (m_diskWait)
            leaveToDisk(run, [batch = std::exchange(run.batchHeld, nullptr)] {});
        return 0;
    }
    // Every name is checked against the root as an absolute path: made absolute once here, not for each file.
    const QString folder = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    run.root = folder.isEmpty() ? QStringLiteral("/") : folder;
    qint32 met = 0;
    std::shared_ptr<orderedWork::Pool> pool;
    {
        // One read transaction for every row instead of one (with its file locks) per look-up; it writes
        // nothing and is released at the end.
        std::optional<dao::Transaction> reading;
        try {
            if (m_lib.m_myDB.isOpen())
                reading.emplace(m_lib.m_myDB, dao::Transaction::Use::read);
        } catch (const dao::Error &) {
            // Without the read transaction every look-up reads on its own: slower, the same rows.
        }
        // The reading (on this thread) sets the pace; each file written takes its folder's lock and pages of
        // the system's cache, so beyond a few writers they only wait on each other. With a disk wait the files
        // are never written here: one thread would run its jobs on this one.
        const int threads = orderedWork::threadCountIsSet() ? orderedWork::threadCount()
                                                            : std::min(orderedWork::threadCount(), maxExportThreads);
        pool = std::make_shared<orderedWork::Pool>(m_diskWait ? std::max(2, threads) : threads);
        if (m_diskWait)
            pool->setTurn(
                [this, &run, what = QStringLiteral("正在导出到<") + exportWaitName(path) + QStringLiteral(">…")] {
                    if (run.poolWaitBegun < 0)
                        run.poolWaitBegun = exportClockMs() - 20;
                    if (diskTurn(run, what, run.poolWaitBegun))
                        return true;
                    // A worker's file is not waited for any more: the export ends here.
                    run.diskStopped = true;
                    run.stopped = !m_diskWait->stoppedBy().isEmpty() ? m_diskWait->stoppedBy()
                                                                     : QStringLiteral("导出已中止（等待磁盘时）");
                    return false;
                });
        run.pool = pool.get();
        met = exportLevel(pid, folder, run);
        if (!run.diskStopped)
            pool->finish();
        poolWaitEnded(run);
        run.pool = nullptr;
        if (reading) {
            try {
                reading->commit();
            } catch (const dao::Error &) {
                // Ends a transaction that only read: nothing of the export depends on it.
            }
        }
    }
    if (pool->abandoned() && !run.diskStopped) {
        run.diskStopped = true;
        run.stopped =
            !m_diskWait->stoppedBy().isEmpty() ? m_diskWait->stoppedBy() : QStringLiteral("导出已中止（等待磁盘时）");
    }
    if (!run.diskStopped) {
        pool.reset();
        exportCommit(run, true);
    }
    if (run.diskStopped) {
        // Stopped at the disk: what surely stands is what the batch's ended commits put in place and the files
        // written whole outside it; what the batch holds unanswered may still take its name, or not.
        const qint64 placed = run.batchHeld->placed();
        const qint64 open = std::max<qint64>(0, run.handed - placed - run.batchAnswered);
        const qint64 doubt = run.inDoubt + open;
        const qint64 written = run.singles + placed;
        leaveToDisk(run, [pool = std::move(pool), batch = std::exchange(run.batchHeld, nullptr)]() mutable {
            pool.reset(); // waits for its workers, stuck ones included, here
            batch->discard();
        });
        m_exportMissed = static_cast<qint32>(std::clamp<qint64>(met - written, 1, std::numeric_limits<qint32>::max()));
        m_lib.m_lastError = run.stopped;
        m_lib.m_lastWrite = writeOutcome::of(written, true, run.stopped, true).withInDoubt(doubt);
        m_lib.showProgress(QStringLiteral("导出没有完成: ") + run.stopped +
                           QStringLiteral("，已导出 %1 个文件。").arg(written) +
                           writeOutcome::inDoubtNote(doubt, QStringLiteral("个文件"), QStringLiteral("目录")));
        return met;
    }
    qint64 missed = run.failed;
    // From the root, every item of the library should have been met: the others are cut off from it (a
    // missing, negative or looping parent) or could not be listed.
    if (!run.stopped.isEmpty()) {
        m_lib.showProgress(QStringLiteral("导出没有完成: ") + run.stopped);
        m_exportMissed = 1;
        m_lib.m_lastWrite = writeOutcome::of(std::max<qint64>(0, met - run.failed), true, run.stopped, true);
        return met;
    }
    if (pid == 1 && m_lib.m_myDB.isOpen()) {
        try {
            // Items of the tree, and content rows that lost their tree row.
            dao::Snapshot s = m_lib.m_myDB.OpenRecordset(
                QStringLiteral("SELECT (SELECT count(*) FROM %1 WHERE coalesce([path], 0) = 0) + (SELECT count(*) "
                               "FROM %2 c NOT INDEXED WHERE NOT EXISTS (SELECT 1 FROM %1 t WHERE t.[id] = c.[id]))")
                    .arg(dao::Database::quoteName(m_lib.m_myTabName), dao::Database::quoteName(m_lib.m_myNRTabName)));
            const qint64 items = s.Eof() ? 0 : s.value(0).toLongLong();
            missed += std::max<qint64>(0, items - met);
        } catch (const dao::Error &e) {
            m_lib.showProgress(QStringLiteral("导出错误: ") + e.description());
            missed += 1;
        }
        // A content row under a category's tree row that is no password is an item's content nothing
        // exports: counted and named, never passed over.
        const readResult<QList<qint32>> damagedCats = libraryLocks(m_lib).categoriesWithItemContent();
        const bool listed = !damagedCats.isFailed();
        const QList<qint32> &cut = damagedCats.partialValue();
        for (const qint32 id : cut)
            m_lib.showProgress(QStringLiteral("书库已损坏: 书类 <%1> (id %2) 存有内容, 未导出")
                                   .arg(libraryRecords(m_lib).BTByID(id))
                                   .arg(id));
        missed += cut.size() + (listed ? 0 : 1);
    }
    m_exportMissed = static_cast<qint32>(std::min<qint64>(missed, std::numeric_limits<qint32>::max()));
    // A disk that failed under the files is named, so the user knows why they are missing.
    // So is a library that could not be read.
    const int diskError = run.batchHeld->firstError();
    // What is left of the batch (descriptors of its trees) is let go where the disk is touched.
    if (m_diskWait)
        leaveToDisk(run, [batch = std::exchange(run.batchHeld, nullptr)] {});
    const QString reason = diskError != 0               ? platform::IoFault::reason(diskError)
                           : !run.readError.isEmpty()   ? run.readError
                           : !run.folderError.isEmpty() ? run.folderError
                                                        : QStringLiteral("书库中有 %1 项未导出").arg(m_exportMissed);
    const bool named = diskError != 0 || !run.readError.isEmpty() || !run.folderError.isEmpty();
    // A list the library could not read leaves out what it held: the export is not whole, whatever it wrote.
    m_lib.m_lastWrite =
        writeOutcome::of(std::max<qint64>(0, met - run.failed - run.inDoubt),
                         m_exportMissed > 0 || diskError != 0 || !run.readError.isEmpty() || !run.folderError.isEmpty(),
                         reason, diskError != 0)
            .withInDoubt(run.inDoubt);
    const QString doubt = writeOutcome::inDoubtNote(run.inDoubt, QStringLiteral("个文件"), QStringLiteral("目录"));
    if (m_exportMissed > 0)
        m_lib.showProgress(QStringLiteral("书库中有 %1 项未导出.").arg(m_exportMissed) +
                           (named ? QStringLiteral(" (") + reason + QLatin1Char(')') : QString()) + doubt);
    else if (run.inDoubt > 0) // every file took its place, but a flush after the renames failed
        m_lib.showProgress(m_lib.m_lastWrite.told(QString(), QString(), QString(), QStringLiteral("保存"),
                                                  QStringLiteral("个文件"), QStringLiteral("目录")));
    else if (diskError != 0)
        m_lib.showProgress(QStringLiteral("导出没有完成: ") + reason);
    else if (!run.readError.isEmpty() || !run.folderError.isEmpty()) // what it held is not written
        m_lib.showProgress(QStringLiteral("导出没有完成: ") + reason);
    return met;
}

writeOutcome libraryExporter::saveToFileLXOutcome(qint32 pid, QString &path)
{
    // A refusal before anything is written leaves "nothing stored", never an earlier call's outcome.
    m_lib.m_lastWrite =
        writeOutcome::of(0, true, path.isEmpty() ? QStringLiteral("没有指定文件夹") : QStringLiteral("没有写入"));
    saveToFileLX(pid, path);
    return m_lib.m_lastWrite;
}

bool libraryExporter::saveToFile(qint32 id, QString &path)
{
    return saveToFileOutcome(id, path).complete();
}

writeOutcome libraryExporter::saveToFileOutcome(qint32 id, QString &path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty())
        return writeOutcome::of(0, true, QStringLiteral("没有指定文件夹"));
    exportRun run;
    run.root = path;
    run.opening = m_lib.generation();
    // A folder made for the file is on disk in the folder holding it before the file is called written; one
    // made whose sync failed stands, and so may the file in it.
    struct made
    {
        int error = 0;
        QString refused;
        bool inDoubt = false;
    };
    const std::optional<made> folder =
        atDisk<made>(run, QStringLiteral("正在建立文件夹<") + exportWaitName(path) + QStringLiteral(">…"), [path] {
            made m;
            if (!clsFilePath().pathExist(path))
                m.error = platform::makeFoldersSynced(path, &m.refused, &m.inDoubt);
            return m;
        });
    if (!folder) {
        m_lib.m_lastError = run.stopped;
        m_lib.showProgress(QStringLiteral("导出错误: ") + run.stopped);
        return writeOutcome::of(0, true, run.stopped);
    }
    if (folder->inDoubt) {
        run.folderInDoubt = platform::IoFault::reason(folder->error);
    } else if (folder->error != 0) {
        m_lib.m_lastError =
            !folder->refused.isEmpty()
                ? folder->refused
                : QStringLiteral("目录 <%1> 不能建立: %2").arg(path, platform::IoFault::reason(folder->error));
        m_lib.showProgress(QStringLiteral("导出错误: ") + m_lib.m_lastError);
        return writeOutcome::of(0, true, m_lib.m_lastError);
    }
    if (exportItem(id, path, run, true))
        return writeOutcome::of(1, false);
    if (run.inDoubt > 0 && run.diskStopped)
        return writeOutcome::unknown(1, run.stopped);
    if (run.diskStopped)
        return writeOutcome::of(0, true, run.stopped);
    if (run.inDoubt > 0)
        return writeOutcome::unknown(1, run.doubtReason);
    return writeOutcome::of(0, true, !run.failReason.isEmpty() ? run.failReason : run.readError);
}
