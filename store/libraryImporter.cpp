#include "store/libraryImporter.h"

#include "store/ctreebook.h"
#include "store/libraryRecords.h"
#include "store/libraryTreeEditor.h"
#include "store/libraryWriteBatch.h"

#include "platform/batchclock.h"
#include "platform/codepage.h"
#include "platform/db/Blob.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/Snapshot.h"
#include "platform/diskname.h"
#include "platform/iofault.h"
#include "platform/spoolfile.h"
#include "store/Modtree3.h"
#include "store/contentCodec.h"
#include "store/importAhead.h"
#include "store/importDiskWait.h"
#include "store/orderedWork.h"
#include "store/storedform.h"
#include "store/streamEncoder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {
// Width of nr.gs: a longer format cannot be stored, and cutting it would export the file under another type.
constexpr int importGsWidth = 6;
// A folder import commits after this many files or folders, or once its batch is this old, whichever
// comes first (on the batch clock, platform/batchclock.h): few enough that a kill loses little, and window
// messages still run several times a second.
constexpr int batchRows = 500;
constexpr qint64 batchMs = 250;
// A wait for the disk this long commits the open batch first: another program is not held off by a disk that
// does not answer, and a stop then keeps every file read before it.
constexpr qint64 batchClosedAfterMs = 250;
// Import workers left stuck in a disk that does not answer, at most: a new import waits (seen, stoppable) for one
// of them to end before it starts more.
constexpr int maxLeftRunning = 4;

const QString txtFormat = QStringLiteral("txt");
const QString lnkFormat = QStringLiteral("lnk");

// Keeps the first id a key was given: the look-up answers the first such item in id order.
void keepFirst(QHash<quint64, qint32> &ids, quint64 key, qint32 id)
{
    if (!ids.contains(key))
        ids.insert(key, id);
}

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The wait for a file's disk, its name kept apart from the sentence.
QString readingFile(const QString &fname)
{
    return QStringLiteral("正在读取文件<") + QChar(0x2068) + fname + QChar(0x2069) + QStringLiteral(">…");
}

// Pieces a large content is read, written and copied in.
constexpr qint64 streamPiece = qint64(1) << 20;

// Closes a file descriptor at the end of a scope; only read from, so its close has nothing to report.
struct fdCloser
{
    int fd;
    ~fdCloser() { ::close(fd); }
};

// Opens a file to import without ever blocking (a pipe that slipped in between the listing and now is
// refused, not waited for) and checks that it is a regular file the store can hold: the descriptor, or -1
// with the reason in why.
int openImportFile(const QByteArray &native, struct stat &st, QString &why, clsFilePath &paths)
{
    const auto failed = [&why](const QString &what, int err) {
        why = what + QStringLiteral(" (") + platform::IoFault::reason(err) + QLatin1Char(')');
        return -1;
    };
    // A library this program has open (or its log and index) is never read as a plain file: the close would drop
    // the engine's locks on it, and its bytes change under the read anyway.
    const int fd = dao::HeldFiles::openUnlessHeld(native, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == EBUSY) {
        why = QStringLiteral("是本程序打开着的书库的文件，不能导入");
        return -1;
    }
    if (fd < 0)
        return failed(QStringLiteral("无法打开"), errno);
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return failed(QStringLiteral("无法读取"), e);
    }
    // Only a regular file is read: a pipe or a device would block or never end.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        why = QStringLiteral("不是普通文件");
        return -1;
    }
    // The size is checked before reading, so a file the store cannot hold is never loaded.
    if (st.st_size > storedform::maxContentSize) {
        ::close(fd);
        why = QStringLiteral("文件太大 (最大 %1)").arg(paths.lenMstr(storedform::maxContentSize, false));
        return -1;
    }
    return fd;
}

qint32 importAttr(const struct stat &st, const QString &fname, clsFilePath &paths)
{
    qint32 attr = 0x20;
    if ((st.st_mode & S_IWUSR) == 0)
        attr |= 0x01;
    if (paths.GetFileName(fname).startsWith(QLatin1Char('.')))
        attr |= 0x02;
    return attr;
}

// Reads up to `size` bytes, going on after a short read: the count (0 at the end), or -1 with errno.
qint64 readSome(int fd, char *data, qint64 size)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// True when a file is large enough to go into the library piece by piece and is stored as it is. A text
// whose bytes are converted (UTF-16, UTF-8) is read whole, as the conversion needs; whether it is one is
// told by its head when the head holds a non-ASCII byte early enough for the UTF-8 test's whole sample.
// Anything that cannot be looked at goes the whole way, which reports why.
bool streamsFromFile(const QByteArray &native, const QString &gs, clsFilePath &paths)
{
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= contentCodec::streamThreshold() ||
        st.st_size > storedform::maxContentSize)
        return false;
    if (gs != txtFormat)
        return true;
    QString why;
    const int fd = openImportFile(native, st, why, paths);
    if (fd < 0)
        return false;
    fdCloser closeAtEnd{fd};
    QByteArray head(static_cast<qsizetype>(std::min<qint64>(st.st_size, streamPiece)), Qt::Uninitialized);
    const qint64 got = readSome(fd, head.data(), head.size());
    if (got <= 0)
        return false;
    head.truncate(static_cast<qsizetype>(got));
    constexpr qsizetype sampleRoom = 64 * 1024; // well beyond the UTF-8 test's sample
    const auto high = std::find_if(head.cbegin(), head.cend(), [](char c) { return (c & 0x80) != 0; });
    if (high == head.cend() || (high - head.cbegin()) + sampleRoom > head.size())
        return false;
    return !paths.binIsUnicode(head) && !paths.binIsUTF8(head);
}

} // namespace

libraryImporter::libraryImporter(openLibrary &library, std::function<void()> letMessagesRun)
    : m_lib(library), m_letMessagesRun(std::move(letMessagesRun))
{}

libraryImporter::libraryImporter(ctreebook &library, std::function<void()> letMessagesRun)
    : libraryImporter(library.openLib(), std::move(letMessagesRun))
{}

libraryImporter::~libraryImporter() = default;

// ---- content into the stored form, then to a record writer ----

qint32 libraryImporter::storeContent(recWriter writer, qint32 id, qint32 pid, const QString &bt, const QString &gs,
                                     bool mayCompress, QByteArray &plain, qint32 attr)
{
    if (!m_lib.m_openOK || plain.isEmpty() || !storedform::isSaneSize(plain.size()))
        return 0;
    auto stored = contentCodec::encode(std::move(plain), mayCompress, m_lib.m_zip);
    if (!stored)
        return 0;
    plain = stored->bytes;
    return writeStored(writer, id, pid, bt, gs, stored, attr);
}

qint32 libraryImporter::writeStored(recWriter writer, qint32 id, qint32 pid, const QString &bt, const QString &gs,
                                    const std::optional<contentCodec::StoredContent> &stored, qint32 attr)
{
    if (!m_lib.m_openOK || !stored)
        return 0;
    switch (writer) {
    case recWriter::insert:
        return m_lib.insertRec(pid, bt, gs, stored->bytes, stored->size, stored->crc, stored->zed, attr);
    case recWriter::update:
        return m_lib.updateRec(id, pid, bt, gs, stored->bytes, stored->size, stored->crc, stored->zed, attr);
    case recWriter::insertOrUpdate:
        return m_lib.insertOrUpdateRec(pid, bt, gs, stored->bytes, stored->size, stored->crc, stored->zed, attr);
    }
    return 0;
}

void libraryImporter::reportNotImported(const QString &name, const QString &why)
{
    ++m_importSkipped;
    m_lib.showProgress(QStringLiteral("未导入 <%1>: %2").arg(name, why));
}

bool libraryImporter::readImportFile(const QByteArray &native, const QString &fname, QByteArray &bytes, qint32 &attr,
                                     QString &why, clsFilePath &paths)
{
    struct stat st;
    const int fd = openImportFile(native, st, why, paths);
    if (fd < 0)
        return false;
    fdCloser closeAtEnd{fd};
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    // Read to the end, also when the file grew meanwhile, but never past what the store holds.
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > storedform::maxContentSize) {
                why = QStringLiteral("文件太大 (最大 %1)").arg(paths.lenMstr(storedform::maxContentSize, false));
                return false;
            }
            bytes.resize(got + 65536);
        }
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            why = QStringLiteral("无法读取 (") + platform::IoFault::reason(errno) + QLatin1Char(')');
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    if (bytes.isEmpty()) {
        why = QStringLiteral("文件是空的");
        return false;
    }
    attr = importAttr(st, fname, paths);
    return true;
}

bool libraryImporter::spoolImportFile(const QByteArray &native, const QString &fname, bool compress,
                                      const QString &spoolFolder, platform::SpoolFile &spool,
                                      contentCodec::StoredContent &stored, qint32 &attr, QString &why,
                                      clsFilePath &paths)
{
    struct stat st;
    const int fd = openImportFile(native, st, why, paths);
    if (fd < 0)
        return false;
    fdCloser closeAtEnd{fd};
    // The scratch file goes beside the library: that disk must take the bytes anyway.
    if (const int e = spool.open(spoolFolder)) {
        why = QStringLiteral("无法建立临时文件 (") + platform::IoFault::reason(e) + QLatin1Char(')');
        return false;
    }
    int spoolError = 0;
    const streamEncoder::Sink toSpool = [&spool, &spoolError](const char *data, int64_t size) {
        spoolError = spool.append(data, size);
        return spoolError == 0;
    };
    // The scramble key comes from the length, so the length is the one taken before reading: a file that
    // changes its length meanwhile is refused rather than stored under a wrong key.
    streamEncoder encoder(st.st_size, compress);
    QByteArray piece(static_cast<qsizetype>(streamPiece), Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const qint64 n = readSome(fd, piece.data(), piece.size());
        if (n < 0) {
            why = QStringLiteral("无法读取 (") + platform::IoFault::reason(errno) + QLatin1Char(')');
            return false;
        }
        if (n == 0) {
            ok = encoder.finish(toSpool);
            break;
        }
        if (!(ok = encoder.add(piece.constData(), n, toSpool)))
            break;
    }
    if (!ok) {
        if (spoolError != 0)
            why = QStringLiteral("无法写入临时文件 (") + platform::IoFault::reason(spoolError) + QLatin1Char(')');
        else
            why = QStringLiteral("读取时文件改变了大小: ") + encoder.error();
        return false;
    }
    stored.bytes.clear();
    stored.size = static_cast<int32_t>(st.st_size);
    stored.crc = encoder.crc();
    stored.zed = encoder.zed();
    attr = importAttr(st, fname, paths);
    return true;
}

importPrepared libraryImporter::prepareFile(const QString &fname, const QString &gs, bool linkFormat, bool aslink,
                                            bool compress, const QByteArray &native, clsFilePath &paths,
                                            CompressZIt &zip)
{
    importPrepared ready;
    QByteArray bytes;
    qint32 attr = 32;
    if (!linkFormat && aslink) {
        bytes = platform::toAnsi(fname);
        const qint32 fileAttr = native.isEmpty() ? paths.getFileAttr(fname) : -1;
        if (fileAttr > 0)
            attr = fileAttr;
    } else {
        const QByteArray onDisk = native.isEmpty() ? platform::pathOnDisk(fname) : native;
        if (!linkFormat && streamsFromFile(onDisk, gs, paths)) {
            ready.result = importPrepared::outcome::streamed;
            return ready;
        }
        if (!readImportFile(onDisk, fname, bytes, attr, ready.why, paths)) {
            ready.result = importPrepared::outcome::refused;
            return ready;
        }
        if (linkFormat) {
            bytes = platform::toAnsi(paths.linkTextOf(QFileInfo(fname).suffix(), bytes));
            if (bytes.isEmpty()) {
                ready.result = importPrepared::outcome::refused;
                ready.why = QStringLiteral("不是可读的快捷方式");
                return ready;
            }
        } else if (gs == txtFormat) {
            if (paths.binIsUnicode(bytes))
                paths.unicode2ANSI(bytes);
            else if (paths.binIsUTF8(bytes))
                paths.UTF82ANSI(bytes);
        }
    }
    if (bytes.isEmpty())
        return ready; // nothing
    ready.attr = attr;
    ready.result = importPrepared::outcome::tooLarge;
    if (!storedform::isSaneSize(bytes.size()))
        return ready;
    ready.content = contentCodec::encode(std::move(bytes), compress, zip);
    if (ready.content)
        ready.result = importPrepared::outcome::stored;
    return ready;
}

qint32 libraryImporter::storeFile(recWriter writer, qint32 id, qint32 pid, const QString &fname, QString gs,
                                  bool linkFormat, bool aslink, bool keepTitle, const QByteArray &native)
{
    if (!m_lib.m_openOK || fname.isEmpty())
        return 0;
    if (!linkFormat && aslink)
        gs = lnkFormat;
    // A file given by its name is asked about on the worker first (below).
    if (!native.isEmpty() && gs.size() > importGsWidth) {
        reportNotImported(fname, QStringLiteral("格式 \"%1\" 超过 %2 个字符").arg(gs).arg(importGsWidth));
        return 0;
    }
    const bool compress = Modtree3::isCompressType(gs);
    std::optional<importPrepared> ready;
    // A file given by its name is one of a file list read ahead (its rule is the one insertFile gives it); one
    // whose format is too long was not handed out, and is asked about below.
    if (m_importAhead && (!native.isEmpty() || gs.size() <= importGsWidth)) {
        bool stopped = false;
        // A list's file is known by its name's bytes as written: nothing is asked of the disk here.
        ready = m_importAhead->take(native.isEmpty() ? QFile::encodeName(fname) : native, gs, compress,
                                    turnFor(readingFile(fname)), &stopped);
        diskWaitEnded();
        if (stopped) {
            stopWaiting();
            return 0;
        }
    }
    if (!ready) {
        // Read on a worker of its own: the file itself, and for a file given by its name whether it is one of the
        // open library's (named for what it is before any test of its name: "mdb-shm" is no format too long, it is
        // the index). A file of a folder import was decided with its folder, once for all its files.
        struct answer
        {
            bool held = false;
            importPrepared ready;
        };
        auto got = std::make_shared<answer>();
        const bool byName = native.isEmpty();
        if (!onWorker(readingFile(fname), [got, byName, fname, gs, linkFormat, aslink, compress, native] {
                clsFilePath paths;
                CompressZIt zip;
                got->held = byName && dao::HeldFiles::holds(fname);
                if (!got->held && gs.size() <= importGsWidth)
                    got->ready = prepareFile(fname, gs, linkFormat, aslink, compress, native, paths, zip);
            }))
            return 0;
        if (got->held) {
            reportNotImported(fname, QStringLiteral("是本程序打开着的书库的文件，不能导入"));
            return 0;
        }
        if (gs.size() > importGsWidth) {
            reportNotImported(fname, QStringLiteral("格式 \"%1\" 超过 %2 个字符").arg(gs).arg(importGsWidth));
            return 0;
        }
        ready = std::move(got->ready);
    }
    auto spool = std::make_shared<platform::SpoolFile>();
    switch (ready->result) {
    case importPrepared::outcome::refused:
        reportNotImported(fname, ready->why);
        return 0;
    case importPrepared::outcome::nothing:
        return 0;
    case importPrepared::outcome::stored:
    case importPrepared::outcome::tooLarge:
        break;
    case importPrepared::outcome::streamed: {
        struct answer
        {
            bool ok = false;
            contentCodec::StoredContent content;
            qint32 attr = 32;
            QString why;
        };
        auto got = std::make_shared<answer>();
        const QString spoolFolder = QFileInfo(m_lib.m_myDB.Name()).absolutePath();
        if (!onWorker(readingFile(fname), [got, spool, native, fname, compress, spoolFolder] {
                const QByteArray file = native.isEmpty() ? platform::pathOnDisk(fname) : native;
                clsFilePath paths;
                got->ok = spoolImportFile(file, fname, compress, spoolFolder, *spool, got->content, got->attr, got->why,
                                          paths);
            }))
            return 0;
        if (!got->ok) {
            reportNotImported(fname, got->why);
            return 0;
        }
        ready->content = got->content;
        ready->attr = got->attr;
        m_lib.m_spooledNr = spool.get();
        break;
    }
    }
    // Only this file's row is filled from the scratch file.
    struct unspool
    {
        const platform::SpoolFile *&spooled;
        ~unspool() { spooled = nullptr; }
    } unspoolAtEnd{m_lib.m_spooledNr};
    const qint32 attr = ready->attr;
    const QString title = keepTitle ? QString() : m_lib.m_cFilePath.getFileTitleName(fname, false).left(m_lib.m_btSize);
    qint32 stored = 0;
    m_lib.m_lastError.clear();
    if (writer == recWriter::insertOrUpdate && m_importDepth > 0) {
        // Inside a folder import the item to rewrite comes from the category's cached children.
        const qint32 known = importChildLookup(pid, title, gs);
        if (known > 0) {
            stored = writeStored(recWriter::update, known, pid, title, gs, ready->content, attr);
        } else if (known == 0) {
            stored = writeStored(recWriter::insert, 0, pid, title, gs, ready->content, attr);
            if (stored > 0)
                importChildAdded(pid, stored, title, gs);
        } else {
            stored = writeStored(writer, id, pid, title, gs, ready->content, attr);
        }
    } else {
        stored = writeStored(writer, id, pid, title, gs, ready->content, attr);
    }
    if (stored == 0)
        reportNotImported(fname, m_lib.m_lastError.isEmpty() ? QStringLiteral("无法写入书库")
                                                             : QStringLiteral("无法写入书库: ") + m_lib.m_lastError);
    return stored;
}

quint64 libraryImporter::titleDigest(const QString &bt)
{
    return qHash(bt, size_t(0x5bd1e9955bd1e995ULL));
}

quint64 libraryImporter::titleFormatDigest(const QString &bt, const QString &gs)
{
    return qHash(gs, qHash(bt, size_t(0x9e3779b97f4a7c15ULL)));
}

qint32 libraryImporter::importChildLookup(qint32 pid, const QString &bt, const QString &gs)
{
    if (!m_importChildren || m_importChildren->pid != pid) {
        m_importChildren.reset();
        if (!m_lib.m_myDB.isOpen())
            return -1;
        try {
            importChildren children;
            children.pid = pid;
            // The same answer findNrBT gives: the first item in id order with that title whose stored format,
            // trimmed and lower-cased, is gs; any format when gs is "".
            dao::Snapshot rows = m_lib.m_myDB.OpenRecordset(
                QStringLiteral("SELECT t.id, t.bt, n.gs FROM %1 t LEFT JOIN %2 n ON n.id = t.id "
                               "WHERE t.pid = ? AND t.path = 0 ORDER BY t.id")
                    .arg(dao::Database::quoteName(m_lib.m_myTabName), dao::Database::quoteName(m_lib.m_myNRTabName)),
                {pid});
            for (; !rows.Eof(); rows.MoveNext()) {
                const qint32 id = rows.value(0).toInt();
                const QString title = rows.value(1).toString();
                const QString format =
                    rows.value(2).isNull() ? QString() : rows.value(2).toString().trimmed().toLower();
                keepFirst(children.byTitle, titleDigest(title), id);
                keepFirst(children.byTitleAndFormat, titleFormatDigest(title, format), id);
            }
            m_importChildren = std::move(children);
        } catch (const dao::Error &e) {
            m_lib.m_lastError = e.description();
            return -1;
        }
    }
    const qint32 id = gs.isEmpty() ? m_importChildren->byTitle.value(titleDigest(bt), 0)
                                   : m_importChildren->byTitleAndFormat.value(titleFormatDigest(bt, gs), 0);
    if (id == 0)
        return 0;
    // Two titles may share a digest: only the row itself says it is the item; else the library is asked.
    return importChildIs(id, pid, bt, gs) ? id : -1;
}

bool libraryImporter::importChildIs(qint32 id, qint32 pid, const QString &bt, const QString &gs)
{
    try {
        dao::Snapshot row = m_lib.m_myDB.OpenRecordset(
            QStringLiteral("SELECT t.pid, t.path, t.bt, n.gs FROM %1 t LEFT JOIN %2 n ON n.id = t.id WHERE t.id = ?")
                .arg(dao::Database::quoteName(m_lib.m_myTabName), dao::Database::quoteName(m_lib.m_myNRTabName)),
            {id});
        if (row.Eof() || row.value(0).toInt() != pid || row.value(1).toBool() || row.value(2).toString() != bt)
            return false;
        return gs.isEmpty() || (!row.value(3).isNull() && row.value(3).toString().trimmed().toLower() == gs);
    } catch (const dao::Error &e) {
        // Not confirmed: the caller then asks the library, which reports a failing read itself.
        m_lib.m_lastError = e.description();
        return false;
    }
}

void libraryImporter::importChildAdded(qint32 pid, qint32 id, const QString &bt, const QString &gs)
{
    if (!m_importChildren || m_importChildren->pid != pid)
        return;
    keepFirst(m_importChildren->byTitle, titleDigest(bt), id);
    keepFirst(m_importChildren->byTitleAndFormat, titleFormatDigest(bt, gs), id);
}

// ---- items ----

qint32 libraryImporter::insertText(qint32 pid, const QString &bt, const QString &txtstr, qint32 attrs)
{
    QByteArray bytes = platform::toAnsi(txtstr);
    return storeContent(recWriter::insert, 0, pid, bt.left(m_lib.m_btSize), txtFormat,
                        Modtree3::isCompressType(txtFormat), bytes, attrs != 0 ? attrs : 32);
}

qint32 libraryImporter::insertFile(qint32 pid, const QString &fname, const QString &gsname, bool aslink)
{
    const QString gs = (gsname.isEmpty() ? m_lib.m_cFilePath.getFileExtName(fname) : gsname).toLower();
    return storeFile(recWriter::insert, 0, pid, fname, gs, m_lib.m_cFilePath.isLinked(gs), aslink, false);
}

qint32 libraryImporter::updateFile(qint32 id, qint32 pid, const QString &fname, const QString &gsname, bool onlynr,
                                   bool aslink)
{
    const QString gs = (gsname.isEmpty() ? m_lib.m_cFilePath.getFileExtName(fname) : gsname).toLower();
    return storeFile(recWriter::update, id, pid, fname, gs, m_lib.m_cFilePath.isLinked(gs), aslink, onlynr);
}

qint32 libraryImporter::insertOrUpdateFile(qint32 pid, const QString &fname, const QString &gsname, bool aslink)
{
    return importFile(pid, fname, QByteArray(), gsname, aslink);
}

qint32 libraryImporter::importFile(qint32 pid, const QString &fname, const QByteArray &native, const QString &gsname,
                                   bool aslink)
{
    const bool pattern = gsname.isEmpty() || gsname.contains(QLatin1Char('*'));
    const QString gs = (pattern ? m_lib.m_cFilePath.getFileExtName(fname) : gsname).toLower();
    const bool linkFormat = gs == QLatin1String("url") || gs == lnkFormat;
    return storeFile(recWriter::insertOrUpdate, 0, pid, fname, gs, linkFormat, aslink, false, native);
}

qint32 libraryImporter::updateBinData(qint32 id, qint32 pid, QByteArray &bytes, qint32 n, const QString &gsname)
{
    if (n <= 0 || n > bytes.size())
        return 0;
    const QString gs = gsname.toLower();
    QByteArray plain = bytes.left(n);
    if (gs == txtFormat) {
        if (m_lib.m_cFilePath.binIsUnicode(plain))
            m_lib.m_cFilePath.unicode2ANSI(plain);
        else if (m_lib.m_cFilePath.binIsUTF8(plain))
            m_lib.m_cFilePath.UTF82ANSI(plain);
    }
    const qint32 answer =
        storeContent(recWriter::update, id, pid, QString(), gs, Modtree3::isCompressType(gs), plain, 32);
    if (answer > 0)
        bytes = plain;
    return answer;
}

qint32 libraryImporter::insertOrUpdateBin(qint32 pid, const QString &bt, QByteArray &bytes, qint32 n, const QString &gs,
                                          qint32 attr)
{
    if (n <= 0 || n > bytes.size())
        return 0;
    QByteArray plain = bytes.left(n);
    const qint32 answer = storeContent(recWriter::insertOrUpdate, 0, pid, bt.left(m_lib.m_btSize), gs,
                                       Modtree3::isCompressType(gs), plain, attr != 0 ? attr : 32);
    if (answer > 0)
        bytes = plain;
    return answer;
}

// ---- categories and empty items ----

qint32 libraryImporter::insertPathBT(const QString &bt, qint32 pid, qint32 attr)
{
    return takeCategory(bt, pid, attr, false);
}

qint32 libraryImporter::takeCategory(const QString &bt, qint32 pid, qint32 attr, bool leaveClosed)
{
    if (!m_lib.m_openOK)
        return 0;
    // Looked for under the title it is stored with, so that a long title finds its category again.
    const QString title = bt.left(m_lib.m_btSize);
    const readResult<qint32> found = findCategory(pid, title);
    // A look-up that could not be read may have missed the category: making it again would make a second one.
    if (found.isFailed()) {
        m_lib.m_lastError = found.reason();
        return 0;
    }
    if (found.value() > 0) {
        // What a password keeps closed is not written into without it, whoever started the import.
        if (leaveClosed && m_lib.isLockedCategory(found.value()))
            return -1;
        return found.value();
    }
    // Protection is given by a password, never by a copied attribute.
    return insertTreeRow(pid, title, (attr != 0 ? attr : 16) & ~ctreebook::passwdAttr, true);
}

readResult<std::vector<qint32>> libraryImporter::categoriesReused(const QString &path, qint32 pid)
{
    std::vector<qint32> found;
    if (!m_lib.m_openOK)
        return readResult<std::vector<qint32>>::failed(QStringLiteral("没有打开的书库"), found);
    const QString folder = path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
    QString why;
    bool ok = false;
    m_stoppedWaiting.clear();
    try {
        ok = categoriesReusedBelow(folder, platform::pathOnDisk(folder), pid, found, why);
    } catch (const dao::Error &e) {
        why = storeFailureReason(e);
    }
    if (!ok)
        return readResult<std::vector<qint32>>::failed(why, found);
    return found.empty() ? readResult<std::vector<qint32>>::none(found) : readResult<std::vector<qint32>>::of(found);
}

bool libraryImporter::categoriesReusedBelow(const QString &path, const QByteArray &native, qint32 pid,
                                            std::vector<qint32> &out, QString &why)
{
    // The title and the look-up takeCategory takes.
    const readResult<qint32> found = findCategory(pid, m_lib.m_cFilePath.GetFileName(path).left(m_lib.m_btSize));
    if (found.isFailed()) {
        why = found.reason();
        return false;
    }
    // A category the import makes is new, and so is everything it makes below it.
    if (found.value() <= 0)
        return true;
    out.push_back(found.value());
    // The listing importDirsLevel takes: its folders by their bytes, named as it names them.
    // Listed on a worker, as the import lists it: a mount that stopped answering since the look holds a wait the
    // user sees and can stop.
    struct answer
    {
        bool ok = false;
        int error = 0;
        importAhead::Entries listed;
    };
    auto got = std::make_shared<answer>();
    const QString what = QStringLiteral("正在读取目录<") + QChar(0x2068) + path + QChar(0x2069) + QStringLiteral(">…");
    if (!onWorker(what, [got, native] {
            got->ok = importAhead::listHere(native, QStringLiteral("*"), got->listed);
            got->error = got->ok ? 0 : errno;
        })) {
        why = m_stoppedWaiting.isEmpty() ? m_importReason : m_stoppedWaiting;
        return false;
    }
    if (!got->ok) {
        why = QStringLiteral("无法读取目录<%1> (%2)").arg(path, platform::IoFault::reason(got->error));
        return false;
    }
    for (const clsFilePath::folderEntry &e : *got->listed) {
        if (e.type == clsFilePath::folderEntry::kind::folder &&
            !categoriesReusedBelow(path + QLatin1Char('/') + e.name, native + '/' + e.native, found.value(), out, why))
            return false;
    }
    return true;
}

readResult<qint32> libraryImporter::findCategory(qint32 pid, const QString &title)
{
    if (!m_lib.m_myDB.isOpen())
        return readResult<qint32>::none(0);
    try {
        // The engine compares the titles while it walks the parent's children on the pid index, so a folder
        // holding many files is not read row by row into memory again for each of its subfolders.
        dao::Snapshot rows = m_lib.m_myDB.OpenRecordset(
            QStringLiteral("SELECT id, bt FROM %1 WHERE pid = ? AND path <> 0 AND bt = ? ORDER BY id")
                .arg(dao::Database::quoteName(m_lib.m_myTabName)),
            {pid, title});
        // The title is compared here once more, character for character, as every look-up of a child does.
        for (; !rows.Eof(); rows.MoveNext())
            if (rows.value(1).toString() == title)
                return readResult<qint32>::of(rows.value(0).toInt());
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
    return readResult<qint32>::none(0);
}

qint32 libraryImporter::insertNRBT(const QString &bt, qint32 pid, const QString &gs, qint32 attr,
                                   const QByteArray &plain)
{
    if (!m_lib.m_openOK)
        return 0;
    if (!storedform::isSaneSize(plain.size())) {
        m_lib.m_lastError = QStringLiteral("内容太大");
        return 0;
    }
    const QString title = bt.left(m_lib.m_btSize);
    const readResult<qint32> found = libraryRecords(m_lib).findPidBT(pid, title, gs);
    if (found.isFailed()) {
        m_lib.m_lastError = found.reason();
        return 0;
    }
    if (found.value() > 0)
        return found.value();
    const QString format = gs.left(importGsWidth);
    std::optional<contentCodec::StoredContent> stored;
    if (!plain.isEmpty()) {
        stored = contentCodec::encode(plain, Modtree3::isCompressType(format), m_lib.m_zip);
        if (!stored) {
            m_lib.m_lastError = QStringLiteral("内容太大");
            return 0;
        }
    }
    // The item and its content row are one commit: an item never stands without its content, and a content
    // row never without its item.
    return m_lib.writeWithNewID([&](qint32 id) {
        m_lib.m_myRS.AddNew();
        m_lib.m_myRS.setValue(QStringLiteral("id"), id);
        m_lib.m_myRS.setValue(QStringLiteral("bt"), title);
        m_lib.m_myRS.setValue(QStringLiteral("attr"), (attr != 0 ? attr : 32) & ~ctreebook::passwdAttr);
        m_lib.m_myRS.setValue(QStringLiteral("path"), false);
        m_lib.m_myRS.setValue(QStringLiteral("pid"), pid);
        m_lib.m_myRS.setValue(QStringLiteral("size"), stored ? stored->size : 0);
        m_lib.m_myRS.Update();
        if (stored) {
            m_lib.writeContentRow(id, format, stored->bytes, stored->size, stored->crc, stored->zed);
            return;
        }
        m_lib.editOrAddByID(m_lib.m_nrRS, id);
        m_lib.m_nrRS.setValue(QStringLiteral("gs"), format);
        m_lib.m_nrRS.setValue(QStringLiteral("size"), 0);
        m_lib.m_nrRS.setValue(QStringLiteral("zed"), false);
        m_lib.m_nrRS.setValue(QStringLiteral("CRC"), 0);
        m_lib.m_nrRS.Update();
    });
}

qint32 libraryImporter::insertTreeRow(qint32 pid, const QString &title, qint32 attr, bool path)
{
    return m_lib.writeWithNewID([&](qint32 id) {
        m_lib.m_myRS.AddNew();
        m_lib.m_myRS.setValue(QStringLiteral("id"), id);
        m_lib.m_myRS.setValue(QStringLiteral("bt"), title);
        m_lib.m_myRS.setValue(QStringLiteral("attr"), attr);
        m_lib.m_myRS.setValue(QStringLiteral("path"), path);
        m_lib.m_myRS.setValue(QStringLiteral("pid"), pid);
        m_lib.m_myRS.setValue(QStringLiteral("size"), 0);
        m_lib.m_myRS.Update();
    });
}

qint32 libraryImporter::insertPath(const QString &path, qint32 pid)
{
    qint32 current = pid;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.trimmed().isEmpty())
            continue;
        current = insertPathBT(part, current, 0);
        // Going on under 0 would hang the rest of the chain beside the root.
        if (current <= 0)
            return 0;
    }
    return current;
}

bool libraryImporter::renamePathBT(qint32 id, const QString &bt)
{
    return m_lib.m_openOK && libraryTreeEditor(m_lib).changeBT(id, bt).complete();
}

// ---- waits for the sources' disk ----

bool libraryImporter::diskTurn(const QString &what, qint64 begun, quint64 generation)
{
    m_diskWaiting = true;
    const qint64 waited = monotonicMs() - begun;
    // A long wait commits what is read so far: the library is not held for a disk that may never answer.
    if (!m_diskBatchClosed && m_importDepth > 0 && waited >= batchClosedAfterMs && !m_importFailed) {
        m_diskBatchClosed = true;
        endImportBatch();
        if (m_importFailed)
            return false;
    }
    const bool goOn = !m_lib.m_importDiskWait || m_lib.m_importDiskWait->waiting(what, waited);
    // A close of the window or a termination signal stops the wait as it stops the import; messages ran, so the
    // library may have been closed or replaced meanwhile: the import ends there, saying so. A file stored on its
    // own (no import running) is held to the library of its own wait's start, not to an earlier import's.
    if (!goOn || m_lib.m_importStop)
        return false;
    return m_importDepth > 0 ? importLibraryHolds() : m_lib.changedSince(generation).isEmpty();
}

importAhead::Turn libraryImporter::turnFor(const QString &what)
{
    return [this, what, begun = monotonicMs(), generation = m_lib.generation()] {
        return diskTurn(what, begun, generation);
    };
}

void libraryImporter::diskWaitEnded()
{
    if (!m_diskWaiting)
        return;
    m_diskWaiting = false;
    if (m_lib.m_importDiskWait)
        m_lib.m_importDiskWait->waited();
    // Messages ran meanwhile: what was cached of the library may have changed.
    m_importChildren.reset();
    if (m_diskBatchClosed) {
        m_diskBatchClosed = false;
        if (!m_importFailed && importLibraryHolds())
            beginImportBatch();
    }
}

void libraryImporter::stopWaiting()
{
    QString why = QStringLiteral("导入已中止");
    if (m_lib.m_importDiskWait && !m_lib.m_importDiskWait->stoppedBy().isEmpty())
        why = m_lib.m_importDiskWait->stoppedBy();
    if (m_stoppedWaiting.isEmpty())
        m_stoppedWaiting = why;
    importFailed(why);
}

bool libraryImporter::onWorker(const QString &what, std::function<void()> work)
{
    struct state
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto shared = std::make_shared<state>();
    try {
        // Detached: a call stuck in a disk that does not answer cannot be ended; it holds all it touches.
        std::thread([shared, work = std::move(work), running = importAhead::countRunning()] {
            importAhead::beforeRead();
            work();
            {
                std::lock_guard lock(shared->mutex);
                shared->finished = true;
            }
            shared->done.notify_all();
        }).detach();
    } catch (const std::system_error &e) {
        // Nothing is read on this thread instead: the import ends with the cause.
        importFailed(QStringLiteral("无法开始读取 (") + platform::IoFault::reason(e.code().value()) + QLatin1Char(')'));
        return false;
    }
    const importAhead::Turn turn = turnFor(what);
    bool goOn = true;
    {
        std::unique_lock lock(shared->mutex);
        while (!shared->finished) {
            if (shared->done.wait_for(lock, std::chrono::milliseconds(20), [&] { return shared->finished; }))
                break;
            lock.unlock();
            goOn = turn();
            lock.lock();
            if (!goOn)
                break;
        }
    }
    diskWaitEnded();
    if (!goOn)
        stopWaiting();
    return goOn;
}

bool libraryImporter::importFolder(const QString &path, const QByteArray &native, const QString &gs,
                                   importAhead::Folder &out)
{
    const QString what = QStringLiteral("正在读取目录<") + QChar(0x2068) + path + QChar(0x2069) + QStringLiteral(">…");
    if (m_importAhead) {
        const importAhead::got got = m_importAhead->folder(native, out, turnFor(what));
        diskWaitEnded();
        if (got == importAhead::got::stopped) {
            stopWaiting();
            return false;
        }
        if (got == importAhead::got::had)
            return true;
    }
    auto found = std::make_shared<importAhead::Folder>();
    if (!onWorker(what, [found, native, gs] { *found = importAhead::folderHere(native, gs); }))
        return false;
    out = *found;
    return true;
}

void libraryImporter::beginFileList(const QStringList &paths, bool aslink)
{
    endFileList();
    const int threads = orderedWork::threadCount();
    if (threads <= 1 || paths.size() < 2)
        return;
    std::vector<std::pair<QString, QByteArray>> files;
    files.reserve(static_cast<size_t>(paths.size()));
    for (const QString &path : paths)
        files.emplace_back(path, QFile::encodeName(path)); // its key; the worker finds the file itself
    // The rule insertFile gives each file of its name, decided here with the settings it reads.
    auto rules = std::make_shared<QHash<QString, importAhead::fileRule>>();
    for (const QString &path : paths) {
        importAhead::fileRule rule;
        rule.gs = m_lib.m_cFilePath.getFileExtName(path).toLower();
        rule.linkFormat = m_lib.m_cFilePath.isLinked(rule.gs);
        if (!rule.linkFormat && aslink)
            rule.gs = lnkFormat;
        rule.refused = rule.gs.size() > importGsWidth;
        rule.compress = Modtree3::isCompressType(rule.gs);
        rules->insert(path, rule);
    }
    const auto ruleOf = [rules](const QString &fname) { return rules->value(fname); };
    const auto prepare = [aslink](const QString &fname, const importAhead::fileRule &rule, const QByteArray &,
                                  clsFilePath &paths, CompressZIt &zip) {
        // A file given by its name is asked about first, as storeFile asks.
        if (dao::HeldFiles::holds(fname)) {
            importPrepared held;
            held.result = importPrepared::outcome::refused;
            held.why = QStringLiteral("是本程序打开着的书库的文件，不能导入");
            return held;
        }
        return prepareFile(fname, rule.gs, rule.linkFormat, aslink, rule.compress, QByteArray(), paths, zip);
    };
    m_importAhead =
        std::make_unique<importAhead>(std::move(files), ruleOf, prepare, threads, orderedWork::kMaxBytesInFlight);
}

void libraryImporter::endFileList()
{
    if (m_importDepth == 0)
        importAhead::endOrLeave(std::move(m_importAhead));
}

// ---- folders ----

void libraryImporter::importFailed(const QString &reason)
{
    if (!m_importFailed)
        m_importReason = reason.isEmpty() ? QStringLiteral("写入失败") : reason;
    m_importFailed = true;
}

void libraryImporter::beginImportBatch()
{
    m_importBatchRows = 0;
    m_importBatchStart = platform::batchClockMs();
    // The begin waits one busy time-out for another program's write to end (dao::BusyWait::retry).
    try {
        if (m_lib.m_myDB.isOpen())
            m_importBatch = std::make_shared<dao::Transaction>(m_lib.m_myDB);
    } catch (const dao::Error &e) {
        // Each file then commits in its own transaction (which waits in turn), or fails there and is reported.
        m_lib.m_lastError = e.description();
        m_importBatch.reset();
    }
}

bool libraryImporter::importLibraryHolds()
{
    const QString why = m_lib.changedSince(m_importGeneration);
    if (why.isEmpty())
        return true;
    // The change is the reason, also when a write it cut short failed first.
    m_importFailed = true;
    m_importReason = why;
    // The close rolled the open batch back: none of its files is in the file the import started on.
    m_importPending = 0;
    m_importBatch.reset();
    return false;
}

bool libraryImporter::importStopAsked()
{
    if (!m_lib.m_importStop)
        return false;
    importFailed(QStringLiteral("导入已中止"));
    return true;
}

void libraryImporter::endImportBatch()
{
    if (!importLibraryHolds())
        return;
    // What was stored stays, also when the import ended early; what a failed commit held is rolled back and
    // not counted.
    if (m_importBatch) {
        try {
            m_importBatch->commit();
            m_importCommitted += m_importPending;
        } catch (const dao::Error &e) {
            m_lib.m_lastError = e.description();
            importFailed(e.description());
            // A sync that failed may have left the batch's files in the file all the same.
            if (e.mayBeStored())
                m_importInDoubt += m_importPending;
        }
        m_importBatch.reset();
    } else {
        m_importCommitted += m_importPending;
    }
    m_importPending = 0;
}

std::optional<std::pair<qint64, qint64>> libraryImporter::changeStampOrNothing() const
{
    try {
        if (m_lib.m_myDB.isOpen())
            return m_lib.m_myDB.changeStamp();
    } catch (const dao::Error &) {
        // No stamp: the cached children are then read again, which is always right.
    }
    return std::nullopt;
}

void libraryImporter::importBatchStep()
{
    ++m_importBatchRows;
    if (m_importBatchRows < batchRows && platform::batchClockMs() - m_importBatchStart < batchMs)
        return;
    // Committed before the window's messages run: a handler may close the library, or the process may be
    // ended while it waits for the user.
    endImportBatch();
    // Handlers that run now, and another program let in, may add, move or delete records: the cached children
    // stay only when nothing at all was written meanwhile, so a large folder is not read again after every batch.
    std::optional<std::pair<qint64, qint64>> before;
    const dao::Connection *connection = m_lib.m_myDB.connection().get();
    if (m_importChildren)
        before = changeStampOrNothing();
    if (!m_importFailed)
        m_importYield.afterCommit(m_lib.m_myDB);
    if (m_letMessagesRun)
        m_letMessagesRun();
    // The batch just committed is the safe point a stop waits for: no next batch begins.
    if (!importLibraryHolds() || importStopAsked())
        return;
    if (!before || m_lib.m_myDB.connection().get() != connection || changeStampOrNothing() != before)
        m_importChildren.reset();
    beginImportBatch();
}

qint32 libraryImporter::insertOrUpdateDirs(QString &path, const QString &gs, qint32 pid, bool aslink)
{
    return importDirs(path, platform::pathOnDisk(path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path), gs, pid,
                      aslink);
}

writeOutcome libraryImporter::insertOrUpdateDirsOutcome(QString &path, const QString &gs, qint32 pid, bool aslink)
{
    // A refusal before anything is written leaves "nothing stored", never an earlier call's outcome.
    m_lib.m_lastWrite = writeOutcome::of(0, true, QStringLiteral("没有写入"));
    insertOrUpdateDirs(path, gs, pid, aslink);
    return m_lib.m_lastWrite;
}

qint32 libraryImporter::importDirs(QString &path, const QByteArray &native, const QString &gs, qint32 pid, bool aslink)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const bool outermost = m_importDepth == 0;
    if (outermost) {
        m_importSkipped = 0;
        m_importPending = m_importCommitted = m_importInDoubt = 0;
        m_importFailed = false;
        m_importReason.clear();
        m_importChildren.reset();
        m_importGeneration = m_lib.generation();
        m_importYield = writerYield();
        m_stoppedWaiting.clear();
        m_diskWaiting = m_diskBatchClosed = false;
        // Workers of earlier imports stuck in a disk that does not answer are not added to without bound.
        if (importAhead::leftRunning() >= maxLeftRunning) {
            const importAhead::Turn turn = turnFor(QStringLiteral("正在等待先前的导入读完磁盘（磁盘无响应）…"));
            bool goOn = true;
            while (goOn && importAhead::leftRunning() >= maxLeftRunning) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                goOn = turn();
            }
            diskWaitEnded();
            if (!goOn)
                stopWaiting();
        }
        beginImportBatch();
        // Files are read and compressed on the workers a step ahead, folders listed there; everything else stays
        // here. On one thread each folder and file is read in its turn, by a worker of its own. Either way nothing
        // of the sources' disk is waited for here but through turns.
        if (const int threads = orderedWork::threadCount(); threads > 1 && !m_importFailed) {
            const auto compress = Modtree3::compressRuleNow();
            const auto ruleOf = [gs, aslink, compress](const QString &fname) {
                clsFilePath paths;
                const bool pattern = gs.isEmpty() || gs.contains(QLatin1Char('*'));
                importAhead::fileRule rule;
                rule.gs = (pattern ? paths.getFileExtName(fname) : gs).toLower();
                rule.linkFormat = rule.gs == QLatin1String("url") || rule.gs == lnkFormat;
                if (!rule.linkFormat && aslink)
                    rule.gs = lnkFormat;
                rule.refused = rule.gs.size() > importGsWidth;
                rule.compress = compress(rule.gs);
                return rule;
            };
            const auto prepare = [aslink](const QString &fname, const importAhead::fileRule &rule,
                                          const QByteArray &file, clsFilePath &paths, CompressZIt &zip) {
                return prepareFile(fname, rule.gs, rule.linkFormat, aslink, rule.compress, file, paths, zip);
            };
            m_importAhead = std::make_unique<importAhead>(path, native, gs, ruleOf, prepare, threads,
                                                          orderedWork::kMaxBytesInFlight);
        }
    }
    ++m_importDepth;
    qint32 count = importDirsLevel(path, native, gs, pid, aslink);
    --m_importDepth;
    if (outermost) {
        // Never waited for here: a walk or worker stuck in the disk is left to end on its own.
        importAhead::endOrLeave(std::move(m_importAhead));
        endImportBatch();
        m_importChildren.reset();
        // Only files whose batch committed were imported.
        count = m_importCommitted;
        if (m_importFailed)
            m_lib.showProgress(QStringLiteral("导入没有完成: %1, 已存入 %2 个文件。").arg(m_importReason).arg(count) +
                               writeOutcome::inDoubtNote(m_importInDoubt, QStringLiteral("个文件")));
        else if (m_importSkipped > 0)
            m_lib.showProgress(QStringLiteral("共导入 %1 个文件, 未导入 %2 个。").arg(count).arg(m_importSkipped));
        m_lib.m_lastWrite = writeOutcome::of(count, m_importFailed || m_importSkipped > 0,
                                             m_importFailed ? m_importReason
                                                            : QStringLiteral("有 %1 个文件未导入").arg(m_importSkipped),
                                             m_importFailed)
                                .withInDoubt(m_importInDoubt);
    }
    return count;
}

qint32 libraryImporter::importDirsLevel(const QString &path, const QByteArray &native, const QString &gs, qint32 pid,
                                        bool aslink)
{
    if (m_importFailed || !importLibraryHolds() || importStopAsked())
        return 0;
    try {
        importAhead::Folder folder;
        if (!importFolder(path, native, gs, folder)) {
            m_lib.m_msg.clear();
            return 0;
        }
        if (!folder.looked) {
            // A folder that cannot be looked at (gone with its disk since it was listed) is not read: no empty
            // category stands for it, and it is reported with the cause.
            reportNotImported(path, QStringLiteral("无法读取目录 (") + platform::IoFault::reason(folder.lookError) +
                                        QLatin1Char(')'));
            m_lib.m_msg.clear();
            return 0;
        }
        qint32 folderAttr = 0x10;
        if (folder.readOnly)
            folderAttr |= 0x01;
        if (m_lib.m_cFilePath.GetFileName(path).startsWith(QLatin1Char('.')))
            folderAttr |= 0x02;
        m_lib.m_lastErrorCode = 0;
        const qint32 c = takeCategory(m_lib.m_cFilePath.GetFileName(path), pid, folderAttr, true);
        if (c < 0) {
            // Asked for before the import began, unless it appeared since: it is left out, and said so.
            reportNotImported(path, QStringLiteral("带口令的类型未打开"));
            m_lib.m_msg.clear();
            return 0;
        }
        if (c == 0) {
            importFailed(m_lib.m_lastError.isEmpty() ? QStringLiteral("无法建立书类<%1>").arg(path)
                                                     : m_lib.m_lastError);
            m_lib.m_msg.clear();
            return 0;
        }
        qint32 count = 0;
        // Read by the bytes of the names: a name that is not UTF-8 still opens. Only regular files (and links
        // to them) are read; everything else that matches is reported. A linked folder is never entered,
        // so a link loop or a link to "/" imports nothing.
        if (!folder.listed)
            reportNotImported(path, QStringLiteral("无法读取目录 (") + platform::IoFault::reason(folder.listError) +
                                        QLatin1Char(')'));
        const std::vector<clsFilePath::folderEntry> &entries = *folder.entries;
        using kind = clsFilePath::folderEntry::kind;
        // The open library's files in this folder (itself, its log, index, journal and side file), by name, asked
        // once for the folder rather than by two looks at the disk for each of its files. Another name of one (a
        // hard link) is refused by its read, which opens no file the engine holds.
        const bool heldByFolder = dao::HeldFiles::installed();
        const QList<QByteArray> &heldHere = folder.held;
        for (const clsFilePath::folderEntry &e : entries) {
            if (m_importFailed)
                break;
            // Dot-names are hidden files, never imported.
            if (e.type == kind::folder || e.name.startsWith(QLatin1Char('.')))
                continue;
            const QString f = path + QLatin1Char('/') + e.name;
            if (e.type == kind::other) {
                reportNotImported(f, e.what);
                continue;
            }
            m_lib.m_lastErrorCode = 0;
            if (heldByFolder ? heldHere.contains(e.native) : dao::HeldFiles::holds(f)) {
                reportNotImported(f, QStringLiteral("是本程序打开着的书库的文件，不能导入"));
            } else if (importFile(c, f, native + '/' + e.native, gs, aslink) != 0) {
                ++count;
                ++m_importPending;
            } else if (m_lib.m_lastErrorCode != 0 && !m_lib.isRecordErrorCode(m_lib.m_lastErrorCode)) {
                // The library takes no more writes (a full disk): the import ends here.
                importFailed(m_lib.m_lastError);
                break;
            }
            m_lib.showProgress(QStringLiteral("正在导入文件: ") + f);
            // A listener of the line may have let messages run.
            if (!importLibraryHolds())
                break;
            importBatchStep();
        }
        for (const clsFilePath::folderEntry &e : entries) {
            if (m_importFailed)
                break;
            if (e.type != kind::folder)
                continue;
            QString sub = path + QLatin1Char('/') + e.name;
            count += importDirs(sub, native + '/' + e.native, gs, c, aslink);
            importBatchStep();
        }
        // pid names a category of the file the import started on, not of one opened since.
        if (m_lib.changedSince(m_importGeneration).isEmpty()) {
            qint32 parent = pid;
            m_lib.updateParent(parent);
        }
        m_lib.m_msg.clear();
        return count;
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        importFailed(e.description());
    } catch (const std::exception &e) {
        importFailed(QString::fromLocal8Bit(e.what()));
    }
    m_lib.m_msg.clear();
    return 0;
}

qint16 libraryImporter::loadFromFileLX(qint32 pid, const QString &pathx, const QString &gsname)
{
    QString folder = pathx;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QString pattern = gsname.isEmpty() ? QStringLiteral("*") : gsname;
    vb::Array1<QString> names;
    const int n = m_lib.m_cFilePath.getAllFnameInPath(folder, pattern, names, true);
    if (n <= 0)
        return 0;
    m_lib.m_cFilePath.sortfnamesByStr(names, n);
    const quint64 generation = m_lib.generation();
    for (int i = 1; i <= n; ++i) {
        const QString &name = names[static_cast<size_t>(i)];
        if (!name.isEmpty())
            insertOrUpdateFile(pid, name, QString(), false);
        if (m_letMessagesRun)
            m_letMessagesRun();
        if (const QString why = m_lib.changedSince(generation); !why.isEmpty()) {
            m_lib.showProgress(QStringLiteral("导入没有完成: ") + why);
            break;
        }
    }
    return static_cast<qint16>(std::min(n, 32767));
}
