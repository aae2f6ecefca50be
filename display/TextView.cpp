#include "display/TextView.h"

#include "platform/codepage.h"
#include "platform/iofault.h"
#include "platform/largebuffers.h"
#include "platform/scratchfolder.h"
#include "platform/spoolfile.h"
#include "store/CompressZIt.h"
#include "ui/LongCommand.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// A note over the text in a tip's colours: seen whatever colours the pane's text and background have.
void textViewNoteColours(QLabel &note)
{
    QPalette pal = note.palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    note.setPalette(pal);
    note.setBackgroundRole(QPalette::Window);
    note.setFrameShape(QFrame::Box);
}

// Pieces of about this many bytes are counted one at a time.
constexpr qsizetype kPieceBytes = 64 * 1024;
// How far past a piece's nominal end a line end is looked for before any other safe byte will do.
constexpr qsizetype kLookBytes = 256 * 1024;
constexpr int kPollMs = 20;
// How long the memory of a large text just closed is kept for the next one.
constexpr int kSpareKeepMs = 10000;

// The counting pools keep their threads once started: starting a handful anew costs milliseconds, while
// someone waits for a place.
QThreadPool &fillPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(TextView::workerCount());
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Inflating a stored content runs at the window's own priority: someone is waiting for it.
QThreadPool &readPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

// Counting for a place someone waits for: all cores but the window's own.
QThreadPool &hurryPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

std::atomic<qsizetype> &spoolFrom()
{
    static std::atomic<qsizetype> bytes{TextView::kSpoolFrom};
    return bytes;
}

// Frees the memory kept for the next large text once it has waited long enough, looking again while some is
// kept. Asked for whenever a large text is let go: whichever thread lets go of it last hands it back.
void dropSpareWhenStale()
{
    static bool scheduled = false; // the window's thread only
    if (scheduled)
        return;
    scheduled = true;
    QTimer::singleShot(kSpareKeepMs + 1000, qApp, [] {
        scheduled = false;
        if (platform::dropStaleLargeByteArray(kSpareKeepMs))
            dropSpareWhenStale();
    });
}

// Starts the threads that hurry the counting once, off the window's thread and after a first large text is
// on screen (starting threads holds up the window's own memory faults meanwhile), so that a place asked for
// later finds them ready.
void warmHurryPool()
{
    static std::once_flag once;
    std::call_once(once, [] {
        readPool().start([] {
            for (int i = 0; i < hurryPool().maxThreadCount(); ++i)
                hurryPool().start([] {});
        });
    });
}

// A byte below '0' other than CR is a character of its own in the code page: it is never the second or fourth
// byte of a sequence, so a piece may end after it. A line end is preferred.
bool safeEnd(unsigned char b)
{
    return b < 0x30 && b != '\r';
}

qsizetype pieceEnd(const char *data, qsizetype size, qsizetype from)
{
    if (size - from <= kPieceBytes)
        return size;
    const qsizetype target = from + kPieceBytes;
    const qsizetype look = qMin(kLookBytes, size - target);
    if (const void *nl = std::memchr(data + target, '\n', static_cast<size_t>(look)))
        return static_cast<const char *>(nl) - data + 1;
    for (qsizetype i = target; i < target + look; ++i)
        if (safeEnd(static_cast<unsigned char>(data[i])))
            return i + 1;
    // A very long run of multi-byte characters: the piece ends at the next safe byte, wherever it is.
    for (qsizetype i = target + look; i < size; ++i)
        if (safeEnd(static_cast<unsigned char>(data[i])))
            return i + 1;
    return size;
}

// For each lead byte 0x81..0xFE and following byte 0x40..0xFE: whether the code page decoding makes the pair one
// character. Made once, from the decoding itself, so the count below never differs from it.
const std::vector<unsigned char> &pairIsOneChar()
{
    static const std::vector<unsigned char> table = [] {
        std::vector<unsigned char> t(126 * 191, 0);
        char pair[2];
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                pair[0] = static_cast<char>(lead);
                pair[1] = static_cast<char>(trail);
                t[(lead - 0x81) * 191 + (trail - 0x40)] = platform::fromAnsi(pair, 2).size() == 1 ? 1 : 0;
            }
        return t;
    }();
    return table;
}

// The same, indexed by the two bytes as one big-endian 16-bit number (lead * 256 + trail), 0 for any pair whose
// first byte is no lead: one look per pair where bytes are taken eight at a time.
const std::vector<unsigned char> &pairByNumber()
{
    static const std::vector<unsigned char> table = [] {
        std::vector<unsigned char> t(65536, 0);
        const unsigned char *pairs = pairIsOneChar().data();
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail)
                t[lead * 256 + trail] = pairs[(lead - 0x81) * 191 + (trail - 0x40)];
        return t;
    }();
    return table;
}

// Whether every pair of a lead byte 0x81..0xFE and a following byte 0x80..0xFE is one character: then eight
// such bytes from a character's start are four characters without looking each pair up.
bool highPairsAllOne()
{
    static const bool all = [] {
        const unsigned char *byNumber = pairByNumber().data();
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x80; trail <= 0xFE; ++trail)
                if (!byNumber[lead * 256 + trail])
                    return false;
        return true;
    }();
    return all;
}

// Whether a byte of w is zero.
inline bool hasZeroByte(uint64_t w)
{
    return ((w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL) != 0;
}

// The characters a piece decodes to, line ends counted once, without decoding it: -1 when the piece holds
// anything but ASCII and two-byte characters (four-byte forms, bytes that decode as nothing), which is then
// decoded to be counted.
qsizetype quickCount(const char *data, qsizetype n)
{
    const unsigned char *pairs = pairIsOneChar().data();
    const unsigned char *byNumber = pairByNumber().data();
    const bool highAllOne = highPairsAllOne();
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    qsizetype chars = 0;
    for (qsizetype i = 0; i < n;) {
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            // Eight ASCII bytes without a CR: one character each.
            if ((w & 0x8080808080808080ULL) == 0 && !hasZeroByte(w ^ 0x0D0D0D0D0D0D0D0DULL)) {
                chars += 8;
                i += 8;
                continue;
            }
            // Eight bytes 0x81..0xFE from a character's start: four pairs, four characters when each pair is one.
            if ((w & 0x8080808080808080ULL) == 0x8080808080808080ULL && !hasZeroByte(w ^ 0x8080808080808080ULL) &&
                !hasZeroByte(~w)) {
                const unsigned char *q = p + i;
                if (highAllOne || byNumber[q[0] << 8 | q[1]] + byNumber[q[2] << 8 | q[3]] + byNumber[q[4] << 8 | q[5]] +
                                          byNumber[q[6] << 8 | q[7]] ==
                                      4) {
                    chars += 4;
                    i += 8;
                    continue;
                }
            }
        }
        const unsigned char b = p[i];
        if (b < 0x80) {
            // CR LF is one line end.
            if (!(b == '\r' && i + 1 < n && p[i + 1] == '\n'))
                ++chars;
            ++i;
            continue;
        }
        if (b == 0x80 || b == 0xFF || i + 1 >= n)
            return -1;
        const unsigned char t = p[i + 1];
        if (t < 0x40 || t == 0xFF || !pairs[(b - 0x81) * 191 + (t - 0x40)])
            return -1;
        ++chars;
        i += 2;
    }
    return chars;
}
} // namespace

QString TextView::oneCharLineEnds(QString text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// How a worker tells the view that its part is done, at once rather than at the next look of the poll; the
// view is forgotten under the lock when it goes, so no call reaches a view that is gone.
struct TextView::Wake
{
    std::mutex mutex;
    TextView *view = nullptr;

    void post()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (view)
            QMetaObject::invokeMethod(view, &TextView::pollFilling, Qt::QueuedConnection);
    }
    void forget()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        view = nullptr;
    }
};

// A stored content streamed into a scratch file by a worker, which cuts and counts the pieces as the bytes go
// by; the view takes them from here.
struct TextView::Spooling
{
    platform::SpoolFile file; // appended by the worker only; read by anyone at offsets the worker has published
    std::mutex mutex;
    std::condition_variable cv;
    // Pieces cut and counted and not yet taken by the view: end byte and characters, from piece `taken` on.
    std::vector<qsizetype> ends;
    std::vector<qsizetype> counts;
    size_t taken = 0;
    bool posted = false; // a wake is on its way
    bool done = false;
    storedRowStream::Result result = storedRowStream::Result::ok;
    QString why;        // of a failed read
    int spoolError = 0; // the scratch file could not be made or written: errno
    std::atomic<bool> cancel{false};
};

// The bytes and their pieces, shared with the worker threads that count them; it outlives the view while a
// worker still holds it.
struct TextView::Source
{
    // The whole text's bytes; of a text read through a scratch file, only its start.
    QByteArray bytes;
    std::shared_ptr<Spooling> spool;
    qsizetype total = 0; // bytes of the whole text
    mutable std::atomic<int> readError{0};
    std::vector<qsizetype> cuts; // piece k is bytes [cuts[k], cuts[k + 1])
    std::unique_ptr<std::atomic<qsizetype>[]> counts;
    std::atomic<size_t> next{0};
    // Pieces whose count is stored; the worker that stores the last one wakes the view.
    std::atomic<size_t> counted{0};
    std::atomic<bool> cancel{false};
    std::shared_ptr<Wake> wake;
    bool hurried = false; // the window's thread only
    // Views showing this source (the window's thread only): it is stopped when the last one lets it go.
    int views = 0;
    // The read whole has replaced the start in bytes (the window's thread only).
    bool wholeTaken = false;

    // Whatever is not kept is freed here, on the thread that lets the source go last.
    ~Source() { QByteArray drop = platform::recycleLargeByteArray(std::move(bytes)); }

    size_t pieces() const { return cuts.empty() ? 0 : cuts.size() - 1; }
    QString decode(size_t k) const
    {
        if (cuts[k + 1] <= bytes.size() || !spool)
            return oneCharLineEnds(platform::fromAnsi(bytes.constData() + cuts[k], cuts[k + 1] - cuts[k]));
        QByteArray piece(cuts[k + 1] - cuts[k], Qt::Uninitialized);
        qsizetype got = 0;
        int error = 0;
        while (got < piece.size() && error == 0) {
            const qint64 n = spool->file.readAt(cuts[k] + got, piece.data() + got, piece.size() - got);
            if (n <= 0)
                error = n < 0 ? errno : EIO;
            else
                got += n;
        }
        if (error != 0) {
            // The scratch file is the view's own and was written whole: a read that fails is a failing disk.
            // The characters stay where they are counted, marked as unreadable, and the view says why.
            readError = error;
            return QString(qMax<qsizetype>(0, counts[k].load(std::memory_order_acquire)), QChar::ReplacementCharacter);
        }
        return oneCharLineEnds(platform::fromAnsi(piece.constData(), piece.size()));
    }
    qsizetype count(size_t k) const
    {
        const qsizetype quick = quickCount(bytes.constData() + cuts[k], cuts[k + 1] - cuts[k]);
        return quick >= 0 ? quick : decode(k).size();
    }
    // Counts pieces until none is left or the view is gone.
    void work()
    {
        for (;;) {
            if (cancel.load(std::memory_order_relaxed))
                return;
            const size_t k = next.fetch_add(1);
            if (k >= pieces())
                return;
            if (counts[k].load(std::memory_order_acquire) < 0)
                counts[k].store(count(k), std::memory_order_release);
            if (counted.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces() && wake)
                wake->post();
        }
    }
    // Counts every piece not counted yet here and on helpers, and waits for the pieces other workers hold.
    void countAll()
    {
        std::vector<std::thread> helpers;
        helpers.reserve(static_cast<size_t>(qMax(0, QThread::idealThreadCount() - 1)));
        for (int i = 1; i < QThread::idealThreadCount(); ++i) {
            try {
                helpers.emplace_back([this] { work(); });
            } catch (const std::system_error &) {
                break; // no more threads to be had: those started and this one count it all the same
            }
        }
        work();
        for (std::thread &t : helpers)
            t.join();
        // A piece another worker took is counted here too: the same bytes give the same count.
        for (size_t k = 0; k < pieces(); ++k)
            if (counts[k].load(std::memory_order_acquire) < 0)
                counts[k].store(count(k), std::memory_order_release);
    }
};

void TextView::spoolContent(Spooling &spooling, const StreamWhole &streamWhole, Wake &wake)
{
    const auto finish = [&](storedRowStream::Result result, const QString &why, int spoolError) {
        {
            const std::lock_guard<std::mutex> lock(spooling.mutex);
            spooling.result = result;
            spooling.why = why;
            spooling.spoolError = spoolError;
            spooling.done = true;
            spooling.cv.notify_all();
        }
        wake.post();
    };
    const QString folder = platform::scratchFolder();
    if (folder.isEmpty())
        return finish(storedRowStream::Result::stopped, QString(), ENOENT);
    if (const int e = spooling.file.open(folder))
        return finish(storedRowStream::Result::stopped, QString(), e);
    // Bytes not yet cut into pieces, and where they start in the whole; pieces are cut by the rules the view
    // cuts a content's start by, so the pieces of the start it shows are the same.
    QByteArray carry;
    qsizetype base = 0;
    int spoolError = 0;
    const auto cut = [&](bool whole) {
        const char *data = carry.constData();
        const qsizetype size = carry.size();
        std::vector<qsizetype> ends, counts;
        qsizetype at = 0;
        while (at < size) {
            const qsizetype end = pieceEnd(data, size, at);
            // A safe end not in hand yet waits for more bytes.
            if (!whole && (size - at <= kPieceBytes + kLookBytes || end == size))
                break;
            const qsizetype quick = quickCount(data + at, end - at);
            const qsizetype count =
                quick >= 0 ? quick : oneCharLineEnds(platform::fromAnsi(data + at, end - at)).size();
            if (const int e = spooling.file.append(data + at, end - at)) {
                spoolError = e;
                return false;
            }
            ends.push_back(base + end);
            counts.push_back(count);
            at = end;
        }
        carry.remove(0, at);
        base += at;
        if (ends.empty())
            return true;
        bool post = false;
        {
            const std::lock_guard<std::mutex> lock(spooling.mutex);
            spooling.ends.insert(spooling.ends.end(), ends.begin(), ends.end());
            spooling.counts.insert(spooling.counts.end(), counts.begin(), counts.end());
            post = !spooling.posted;
            spooling.posted = true;
        }
        if (post)
            wake.post();
        return true;
    };
    const streamDecoder::Sink sink = [&](const char *data, int64_t size) {
        if (spooling.cancel.load(std::memory_order_relaxed))
            return false;
        carry.append(data, static_cast<qsizetype>(size));
        return carry.size() < 4 * (kPieceBytes + kLookBytes) || cut(false);
    };
    QString why;
    storedRowStream::Result result = streamWhole(sink, why);
    if (result == storedRowStream::Result::ok && !cut(true))
        result = storedRowStream::Result::stopped;
    finish(result, why, spoolError);
}

TextView::Reading::~Reading()
{
    QByteArray drop = platform::recycleLargeByteArray(std::move(bytes));
}

void TextView::setSpoolFrom(qsizetype bytes)
{
    spoolFrom() = bytes > 0 ? bytes : kSpoolFrom;
}

int TextView::workerCount()
{
    // A quarter of the cores, two at most: the window and the rest of the desktop keep theirs.
    return qBound(1, QThread::idealThreadCount() / 4, 2);
}

int TextView::tasksRunning()
{
    return fillPool().activeThreadCount() + readPool().activeThreadCount() + hurryPool().activeThreadCount();
}

TextView::TextView(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setObjectName(QStringLiteral("textScrollBar"));
    m_bar->setRange(0, 0);
    connect(m_bar, &QScrollBar::actionTriggered, this, &TextView::barAction);
    m_progress = new QLabel(viewport());
    m_progress->setObjectName(QStringLiteral("fillProgress"));
    m_progress->setAutoFillBackground(true);
    m_progress->setMargin(2);
    textViewNoteColours(*m_progress);
    m_progress->hide();
    m_wake = std::make_shared<Wake>();
    m_wake->view = this;
    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &TextView::pollFilling);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Scrolled by the reader: the top is wherever that put it.
        if (!m_loadingWindow)
            m_keptTop = -1;
        keepWindow();
        syncBar();
    });
    // The box lays its text out after it is set: whether it fits is known only then.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TextView::syncBar);
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (!m_loadingWindow && (removed != 0 || added != 0)) {
            m_dirty = true;
            m_keptTop = -1;
        }
    });
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (!m_settingAll)
            m_allSelected = false;
    });
    placeBar();
}

TextView::~TextView()
{
    m_wake->forget();
    releaseSource();
}

void TextView::releaseSource()
{
    if (!m_source)
        return;
    // Another view still reads it: its counting and its stream go on for that one.
    if (--m_source->views > 0)
        return;
    m_source->cancel = true;
    if (m_spooling)
        m_spooling->cancel = true;
}

// ---- the model ----

void TextView::reset()
{
    releaseSource();
    m_spooling.reset();
    m_spoolNotice.clear();
    if (m_reading || (m_source && m_source->bytes.size() > kStreamFrom))
        dropSpareWhenStale();
    // A large text's memory is kept at once for the next text, which is often about to be read into it.
    QByteArray drop;
    if (m_source && m_source.use_count() == 1 && m_source->bytes.size() > kStreamFrom)
        drop = platform::recycleLargeByteArray(std::move(m_source->bytes));
    // The rest goes on a worker: handing tens of megabytes back to the system holds up the thread that
    // does it, and this one is about to show the next text.
    if (m_source || m_reading || m_whole.size() > kWindow || !drop.isNull())
        readPool().start([source = std::move(m_source), reading = std::move(m_reading), whole = std::move(m_whole),
                          drop = std::move(drop)] {});
    m_source.reset();
    m_reading.reset();
    m_wholeTaken = false;
    m_damaged = false;
    m_charStart.assign(1, 0);
    m_whole.clear();
    m_decoded = true;
    m_edits.clear();
    m_pieceCache.clear();
    m_dirty = false;
    m_allSelected = false;
    m_pendingStart = -1;
    m_keptTop = -1;
    m_endNotice = false;
    m_poll->stop();
    progressOverText();
    m_progress->hide();
}

void TextView::setAnsiText(const QByteArray &bytes)
{
    reset();
    openSource(bytes, true);
}

bool TextView::setStoredText(const contentCodec::StoredContent &row, const ReadWhole &readWhole,
                             const StreamWhole &streamWhole)
{
    // The whole is inflated from now on, while the start is decoded and shown here.
    const bool streamed = row.size > kHeadBytes;
    // The old text goes first: its memory is the likeliest home for the new one.
    reset();
    if (streamWhole && row.size >= spoolFrom()) {
        QByteArray head;
        if (contentCodec::decodeHead(row, kHeadBytes, head) != contentCodec::ReadResult::ok) {
            setWholeText(QString());
            return false;
        }
        auto spooling = std::make_shared<Spooling>();
        readPool().start([spooling, streamWhole, wake = m_wake] { spoolContent(*spooling, streamWhole, *wake); });
        m_spooling = spooling;
        openSource(head, false);
        m_source->spool = spooling;
        m_source->total = row.size;
        m_poll->start();
        return true;
    }
    auto reading = std::make_shared<Reading>();
    if (streamed) {
        readPool().start([reading, row, readWhole, wake = m_wake] {
            CompressZIt zip;
            QByteArray plain;
            uint32_t headCrc = 0;
            contentCodec::StoredContent whole = row;
            const bool inflated = (!readWhole || readWhole(whole)) &&
                                  contentCodec::decodeUnchecked(whole.bytes, whole.zed, whole.size, zip, plain,
                                                                headCrc) == contentCodec::ReadResult::ok;
            if (inflated) {
                // Handed over before the check, which only reads them: counting starts while it runs.
                {
                    const std::lock_guard<std::mutex> lock(reading->mutex);
                    reading->bytes = plain;
                    reading->inflated = true;
                }
                wake->post();
            }
            const bool ok = inflated && contentCodec::matchesCrc(plain, headCrc, whole.crc);
            {
                const std::lock_guard<std::mutex> lock(reading->mutex);
                reading->ok = ok;
                reading->done = true;
                reading->cv.notify_all();
            }
            wake->post();
            // The last holder of the whole when the view has let it go already: kept for the next text.
            QByteArray drop = platform::recycleLargeByteArray(std::move(plain));
        });
    }
    QByteArray head;
    CompressZIt zip;
    QByteArray plain;
    // Short: read and checked here, as any content is (it is given whole).
    if ((!streamed && readWhole) || contentCodec::decodeHead(row, kHeadBytes, head) != contentCodec::ReadResult::ok ||
        (!streamed &&
         contentCodec::decode(row.bytes, row.zed, row.size, row.crc, zip, plain) != contentCodec::ReadResult::ok)) {
        // Nothing of the old text stays as if it were this one's.
        setWholeText(QString());
        return false;
    }
    if (!streamed) {
        setAnsiText(plain);
        return true;
    }
    m_reading = reading;
    openSource(head, false);
    m_poll->start();
    return true;
}

void TextView::openSource(const QByteArray &bytes, bool whole)
{
    auto source = std::make_shared<Source>();
    source->wake = m_wake;
    source->views = 1;
    source->bytes = bytes;
    source->cuts.push_back(0);
    m_source = source;
    m_decoded = false;
    cutPieces(whole);
    // The first window now: its pieces are decoded here and kept for the window.
    const size_t n = source->pieces();
    size_t k = 0;
    while (k < n && m_charStart.back() < m_window + m_snap) {
        QString piece = source->decode(k);
        source->counts[k].store(piece.size(), std::memory_order_release);
        m_charStart.push_back(m_charStart.back() + piece.size());
        m_pieceCache.emplace_back(k, std::move(piece));
        ++k;
    }
    source->next = k;
    source->counted = k;
    if (m_pieceCache.size() > 2)
        m_pieceCache.erase(m_pieceCache.begin(), m_pieceCache.end() - 2);
    m_winStart = m_winEnd = -1;
    loadWindow(0);
    syncBar();
    if (whole)
        startFilling();
}

void TextView::cutPieces(bool whole)
{
    Source &source = *m_source;
    const char *data = source.bytes.constData();
    const qsizetype size = source.bytes.size();
    const size_t before = source.pieces();
    for (qsizetype at = source.cuts.back(); at < size;) {
        const qsizetype end = pieceEnd(data, size, at);
        // Of only the start of a content, a piece is cut where the whole content would cut it too: where a
        // line end or a safe byte lies within the bytes in hand that the whole's cut would look at.
        if (!whole && (size - at <= kPieceBytes + kLookBytes || end > at + kPieceBytes + kLookBytes))
            break;
        source.cuts.push_back(end);
        at = end;
    }
    const size_t n = source.pieces();
    auto counts = std::make_unique<std::atomic<qsizetype>[]>(n);
    // Counts already stored stay: another view on the source may have them and this one not yet.
    for (size_t k = 0; k < n; ++k)
        counts[k].store(k < before && source.counts  ? source.counts[k].load(std::memory_order_acquire)
                        : k + 1 < m_charStart.size() ? m_charStart[k + 1] - m_charStart[k]
                                                     : -1,
                        std::memory_order_relaxed);
    source.counts = std::move(counts);
    source.counted = qMax(source.counted.load(), qMin(n, m_charStart.size() - 1));
}

bool TextView::takeWhole(bool wait)
{
    if (m_spooling)
        return takeSpool(wait);
    if (!m_reading)
        return true;
    std::shared_ptr<Reading> reading = m_reading;
    bool inflated = false, done = false;
    {
        std::unique_lock<std::mutex> lock(reading->mutex);
        if (wait)
            reading->cv.wait(lock, [&] { return reading->done; });
        inflated = reading->inflated;
        done = reading->done;
    }
    if (inflated && !m_wholeTaken && (!done || reading->ok)) {
        m_wholeTaken = true;
        if (!m_source->wholeTaken) {
            // Cut and counted while its checksum is taken; it counts as whole only when that matches.
            // The start already cut and counted stays: the whole begins with the same bytes.
            m_source->wholeTaken = true;
            m_source->bytes = reading->bytes;
            cutPieces(true);
            startFilling();
            if (m_pendingStart < 0)
                warmHurryPool();
        } else {
            // Another view on the source took it: its workers count for this one too.
            m_poll->start();
        }
    }
    if (!done)
        return false;
    m_reading.reset();
    if (!reading->ok) {
        showDamaged();
        return true;
    }
    // Checked: what the workers counted from it stands; the poll ends the filling when they have all ended.
    return true;
}

void TextView::showDamaged()
{
    // Damaged: nothing of it stays on screen as if it were the content.
    setWholeText(QString());
    m_damaged = true;
    progressOverText();
    m_progress->setText(QStringLiteral("内容已损坏, 无法读取"));
    m_progress->adjustSize();
    m_progress->move(4, 4);
    m_progress->show();
    emit damaged();
}

QString TextView::endNoticeText() const
{
    return QStringLiteral("文本还在读入（%1%），后面还有内容，读完后再按 Ctrl+End 到末尾").arg(readPercent());
}

int TextView::readPercent() const
{
    if (!m_source || m_source->cuts.size() < m_charStart.size())
        return 0;
    const qsizetype total = qMax(m_source->total, m_source->bytes.size());
    const qsizetype done = m_source->cuts[m_charStart.size() - 1];
    return total > 0 ? static_cast<int>(qMin<qsizetype>(99, done * 100 / total)) : 0;
}

void TextView::endProgress()
{
    m_endNotice = false;
    // What was read is all there is: that stays said while the text is shown.
    if (m_spoolNotice.isEmpty()) {
        progressOverText();
        m_progress->hide();
        return;
    }
    // It stays while the text is read: above the text, in a margin of its own, so that it hides no line.
    if (m_progress->parentWidget() != this) {
        m_progress->setParent(this);
        // Drawn as over the text, in the text's colours, not in the frame's.
        m_progress->setPalette(viewport()->palette());
        m_progress->setBackgroundRole(viewport()->backgroundRole());
        m_progress->setFrameShape(QFrame::NoFrame);
    }
    m_progress->setText(m_spoolNotice);
    m_progress->adjustSize();
    m_progress->show();
    placeBar();
}

void TextView::progressOverText()
{
    if (m_progress->parentWidget() == viewport())
        return;
    m_progress->setParent(viewport());
    textViewNoteColours(*m_progress);
    placeBar();
}

void TextView::showProgress(const QString &text)
{
    progressOverText();
    m_progress->setText(text);
    m_progress->adjustSize();
    placeProgress();
    m_progress->show();
}

void TextView::placeProgress()
{
    // The note of Ctrl+End stands at the top: the end of what has been read is the bottom line, the one the
    // reader went to look at.
    m_progress->move(4, m_endNotice ? 4 : qMax(0, viewport()->height() - m_progress->height() - 4));
}

void TextView::dropPendingPlace()
{
    // The reader moved while a place waited for the counting (the last reading place, put back as the text
    // opened): the move stands, and that place is no longer taken when the counting reaches it.
    if (m_pendingStart < 0)
        return;
    m_pendingStart = -1;
    if (!m_endNotice)
        endProgress();
}

bool TextView::spooled() const
{
    return m_spooling || (m_source && m_source->spool) || !m_spoolNotice.isEmpty();
}

bool TextView::takeSpool(bool wait)
{
    if (!m_spooling || !m_source)
        return true;
    const std::shared_ptr<Spooling> spooling = m_spooling;
    std::vector<qsizetype> ends, counts;
    size_t first = 0;
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(spooling->mutex);
        if (wait)
            spooling->cv.wait(lock, [&] { return spooling->done; });
        ends.swap(spooling->ends);
        counts.swap(spooling->counts);
        first = spooling->taken;
        spooling->taken += ends.size();
        spooling->posted = false;
        done = spooling->done;
    }
    Source &source = *m_source;
    if (!ends.empty()) {
        // Pieces of the start are cut already, the same way; the rest follow them.
        for (size_t i = 0; i < ends.size(); ++i)
            if (first + i + 1 >= source.cuts.size())
                source.cuts.push_back(ends[i]);
        const size_t n = source.pieces();
        auto all = std::make_unique<std::atomic<qsizetype>[]>(n);
        for (size_t k = 0; k < n; ++k) {
            qsizetype c = k < first + counts.size() && k >= first ? counts[k - first] : -1;
            if (c < 0 && source.counts && k < first)
                c = source.counts[k].load(std::memory_order_acquire);
            all[k].store(c, std::memory_order_relaxed);
        }
        source.counts = std::move(all);
        source.next = n; // nothing is left for counting workers
        source.counted = n;
    }
    if (!done)
        return false;
    m_spooling.reset();
    switch (spooling->result) {
    case storedRowStream::Result::ok:
        return true;
    case storedRowStream::Result::damaged:
    case storedRowStream::Result::failed:
        showDamaged();
        return true;
    case storedRowStream::Result::stopped:
        break;
    }
    const int error = spooling->spoolError;
    keepStartOnly(error != 0 ? platform::IoFault::reason(error) : QStringLiteral("读取已中止"));
    return true;
}

void TextView::keepStartOnly(const QString &why)
{
    // The scratch file is dropped; the pieces of the start the view holds in memory stay.
    Source &source = *m_source;
    // Every piece of the start in memory is counted, whether the writer reached it or not.
    for (size_t k = m_charStart.size() - 1; k < source.pieces() && source.cuts[k + 1] <= source.bytes.size(); ++k) {
        const qsizetype c = source.counts[k].load(std::memory_order_acquire);
        m_charStart.push_back(m_charStart.back() + (c >= 0 ? c : source.count(k)));
    }
    size_t keep = 0;
    while (keep < source.pieces() && source.cuts[keep + 1] <= source.bytes.size())
        ++keep;
    const qsizetype top = topPosition();
    source.cuts.resize(keep + 1);
    source.next = keep;
    source.counted = keep;
    source.spool.reset();
    m_charStart.resize(keep + 1);
    // Edits kept over what is no longer there keep only what can still be read.
    m_edits.clampSource(m_charStart.back());
    m_pieceCache.erase(std::remove_if(m_pieceCache.begin(), m_pieceCache.end(),
                                      [keep](const auto &cached) { return cached.first >= keep; }),
                       m_pieceCache.end());
    m_pendingStart = -1;
    if (m_winEnd > modelLength() && !m_dirty)
        loadWindow(qMin(top, modelLength()));
    m_spoolNotice = QStringLiteral("无法写入临时文件（%1），只显示了开头部分，其余未读入").arg(why);
    endProgress();
    syncBar();
}

void TextView::setWholeText(const QString &text)
{
    reset();
    m_whole = oneCharLineEnds(text);
    m_winStart = m_winEnd = -1;
    loadWindow(0);
    syncBar();
}

void TextView::showSourceOf(TextView &other)
{
    if (&other == this)
        return;
    other.commitEdits();
    reset();
    m_spoolNotice = other.m_spoolNotice;
    m_damaged = other.m_damaged;
    if (other.m_decoded || !other.m_source) {
        // Implicitly shared: no copy of the characters.
        m_whole = other.m_whole;
    } else {
        m_source = other.m_source;
        ++m_source->views;
        m_spooling = other.m_spooling;
        m_reading = other.m_reading;
        m_wholeTaken = other.m_wholeTaken;
        m_decoded = false;
        // The other view's edits, over the same text read: their typed strings are shared, not copied.
        m_edits = other.m_edits;
        // The pieces counted so far; the rest are taken as the other view's are.
        const Source &source = *m_source;
        for (size_t k = 0; k < source.pieces(); ++k) {
            const qsizetype c = source.counts[k].load(std::memory_order_acquire);
            if (c < 0)
                break;
            m_charStart.push_back(m_charStart.back() + c);
        }
    }
    m_winStart = m_winEnd = -1;
    loadWindow(0);
    if (filling())
        m_poll->start();
    endProgress();
    syncBar();
}

TextView::SourceKind TextView::sourceKind() const
{
    if (m_decoded)
        return SourceKind::decoded;
    return m_spooling || m_source->spool ? SourceKind::scratchFile : SourceKind::bytes;
}

void TextView::startFilling()
{
    if (!m_source || m_charStart.size() - 1 >= m_source->pieces()) {
        if (m_source && !m_reading)
            emit filled();
        return;
    }
    const std::shared_ptr<Source> source = m_source;
    if (m_pendingStart >= 0)
        hurry();
    for (int i = 0; i < workerCount(); ++i)
        fillPool().start([source] {
            // Below the window's own thread, so counting never takes the cores the window needs to answer.
            if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10) != 0)
                qWarning("TextView: the reading thread keeps its priority (%s)", std::strerror(errno));
            source->work();
        });
    m_poll->start();
}

void TextView::hurry()
{
    // Someone waits for a place far into the text: more cores count, at the window's own priority, while
    // the counting lasts. Nothing to do before the whole is read; startFilling comes back here then.
    if (!m_source || (m_reading && !m_wholeTaken) || m_spooling || m_source->spool || m_source->hurried ||
        m_charStart.size() - 1 >= m_source->pieces())
        return;
    m_source->hurried = true;
    const std::shared_ptr<Source> source = m_source;
    for (int i = 0; i < hurryPool().maxThreadCount(); ++i)
        hurryPool().start([source] { source->work(); });
}

void TextView::pollFilling()
{
    if (m_spooling)
        takeSpool(false);
    else if (m_reading && !takeWhole(false) && !m_wholeTaken)
        return;
    if (!m_source) {
        m_poll->stop();
        return;
    }
    const size_t n = m_source->pieces();
    size_t k = m_charStart.size() - 1;
    while (k < n) {
        const qsizetype c = m_source->counts[k].load(std::memory_order_acquire);
        if (c < 0)
            break;
        m_charStart.push_back(m_charStart.back() + c);
        ++k;
    }
    applyPending();
    if (m_endNotice && m_pendingStart < 0) {
        m_progress->setText(endNoticeText());
        m_progress->adjustSize();
    }
    syncBar();
    if (k >= n && !m_reading && !m_spooling) {
        m_poll->stop();
        endProgress();
        emit filled();
    }
}

void TextView::completeFilling()
{
    if (!filling())
        return;
    takeWhole(true);
    if (!m_source || m_decoded)
        return; // damaged, or edits joined: nothing is left to count
    if (!m_source->spool && m_spoolNotice.isEmpty())
        m_source->countAll();
    pollFilling();
}

bool TextView::filling() const
{
    if (m_reading || m_spooling)
        return true;
    return m_source && !m_decoded && m_charStart.size() - 1 < m_source->pieces();
}

qsizetype TextView::modelLength() const
{
    return m_decoded ? m_whole.size() : m_edits.length(m_charStart.back());
}

qsizetype TextView::length() const
{
    return modelLength() + (m_dirty ? windowLength() - (m_winEnd - m_winStart) : 0);
}

qsizetype TextView::windowLength() const
{
    return qMax(0, document()->characterCount() - 1);
}

QString TextView::decodePiece(size_t piece) const
{
    for (const auto &cached : m_pieceCache)
        if (cached.first == piece)
            return cached.second;
    QString text = m_source->decode(piece);
    if (m_pieceCache.size() >= 2)
        m_pieceCache.erase(m_pieceCache.begin());
    m_pieceCache.emplace_back(piece, text);
    return text;
}

QString TextView::modelMid(qsizetype from, qsizetype n) const
{
    if (m_decoded)
        return m_whole.mid(from, n);
    if (m_edits.empty())
        return sourceMid(from, n);
    QString out;
    out.reserve(qMax<qsizetype>(0, qMin(n, modelLength() - from)));
    m_edits.visit(from, n, m_charStart.back(), [&](qsizetype sourceStart, qsizetype count, QStringView typed) {
        if (sourceStart >= 0)
            out += sourceMid(sourceStart, count);
        else
            out += typed;
    });
    return out;
}

QString TextView::sourceMid(qsizetype from, qsizetype n) const
{
    const qsizetype end = qMin(from + n, m_charStart.back());
    QString out;
    if (from >= end)
        return out;
    out.reserve(end - from);
    size_t k = std::upper_bound(m_charStart.begin(), m_charStart.end(), from) - m_charStart.begin() - 1;
    for (qsizetype at = from; at < end; ++k) {
        const QString piece = decodePiece(k);
        const qsizetype local = at - m_charStart[k];
        const qsizetype take = qMin(end, m_charStart[k + 1]) - at;
        out += QStringView(piece).mid(local, take);
        at += take;
    }
    return out;
}

QString TextView::decodeAll() const
{
    if (m_decoded)
        return m_whole;
    // With edits kept: asked for whole (a copy of everything), so taken in order, a piece at a time.
    if (!m_edits.empty())
        return modelMid(0, modelLength());
    const std::shared_ptr<Source> source = m_source;
    const size_t n = source->pieces();
    std::vector<QString> parts(n);
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t k = next.fetch_add(1); k < n; k = next.fetch_add(1))
            parts[k] = source->decode(k);
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < workerCount(); ++i)
        helpers.emplace_back(run);
    run();
    for (std::thread &t : helpers)
        t.join();
    qsizetype total = 0;
    for (const QString &p : parts)
        total += p.size();
    QString all;
    all.reserve(total);
    for (QString &p : parts) {
        all += p;
        p = QString();
    }
    return all;
}

QString TextView::windowText() const
{
    // The raw text keeps every character; only the paragraph marks between blocks become line ends again.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void TextView::commitEdits()
{
    if (!m_dirty)
        return;
    const QString edited = windowText();
    if (m_decoded) {
        m_whole.replace(m_winStart, m_winEnd - m_winStart, edited);
    } else {
        // Only what differs from the text the window was given is kept: the rest stays a range of the source,
        // so a character typed costs a character, not the window. A pair of surrogates stays on one side.
        const QString before = modelMid(m_winStart, m_winEnd - m_winStart);
        const qsizetype most = qMin(before.size(), edited.size());
        qsizetype same = 0;
        while (same < most && before.at(same) == edited.at(same))
            ++same;
        if (same > 0 && edited.at(same - 1).isHighSurrogate())
            --same;
        qsizetype tail = 0;
        while (tail < most - same && before.at(before.size() - 1 - tail) == edited.at(edited.size() - 1 - tail))
            ++tail;
        if (tail > 0 && edited.at(edited.size() - tail).isLowSurrogate())
            --tail;
        // The text past the window may still be read behind it: it follows the edits as it is counted.
        m_edits.replace(m_winStart + same, before.size() - same - tail, edited.mid(same, edited.size() - same - tail),
                        m_charStart.back());
    }
    m_winEnd = m_winStart + edited.size();
    m_dirty = false;
    applyPending();
}

QString TextView::wholeText()
{
    // Never the start alone: the whole is waited for, and a damaged content or one of which only the start
    // could be shown gives nothing.
    completeFilling();
    if (!m_spoolNotice.isEmpty())
        return QString();
    commitEdits();
    return decodeAll();
}

bool TextView::writeText(const std::function<bool(const QString &slice)> &take, QString &why)
{
    completeFilling();
    if (!m_spoolNotice.isEmpty()) {
        why = m_spoolNotice;
        return false;
    }
    if (m_damaged) {
        why = QStringLiteral("内容已损坏, 无法读取");
        return false;
    }
    const std::shared_ptr<Source> source = m_decoded ? nullptr : m_source;
    const bool wasHandingOut = m_handingOut;
    m_handingOut = true;
    const auto handedOut = qScopeGuard([this, wasHandingOut] { m_handingOut = wasHandingOut; });
    // A piece that cannot be read back decodes as marks: the text handed on would not be the text.
    const auto unreadable = [&] {
        if (!source || source->readError.load() == 0)
            return false;
        why = QStringLiteral("无法读回临时文件（%1）").arg(platform::IoFault::reason(source->readError));
        return true;
    };
    constexpr qsizetype slice = 1 << 20;
    const auto giveRange = [&](qsizetype from, qsizetype to) {
        for (qsizetype at = from; at < to;) {
            qsizetype n = qMin(slice, to - at);
            QString part = modelMid(at, n);
            // A pair of surrogates stays in one slice: alone, either half would be encoded as nothing.
            if (at + n < to && !part.isEmpty() && part.back().isHighSurrogate()) {
                part += modelMid(at + n, 1);
                ++n;
            }
            if (unreadable() || !take(part))
                return false;
            at += n;
        }
        return true;
    };
    // Edits still in the window stand in for the part of the text the window holds.
    if (m_dirty)
        return giveRange(0, m_winStart) && !unreadable() && take(windowText()) && giveRange(m_winEnd, modelLength()) &&
               !unreadable();
    return giveRange(0, modelLength()) && !unreadable();
}

// ---- the window ----

qsizetype TextView::snapBack(qsizetype pos) const
{
    // Edges on line ends, so the lines wrap as they would in the whole text.
    if (pos <= 0)
        return 0;
    const qsizetype from = qMax<qsizetype>(0, pos - m_snap);
    const QString before = modelMid(from, pos - from + 1);
    const qsizetype nl = QStringView(before).left(pos - from).lastIndexOf(QLatin1Char('\n'));
    if (nl >= 0)
        return from + nl + 1;
    return before.size() > pos - from && before.at(pos - from).isLowSurrogate() ? pos - 1 : pos;
}

qsizetype TextView::snapForward(qsizetype pos) const
{
    const qsizetype n = modelLength();
    if (pos >= n)
        return n;
    const QString after = modelMid(pos, qMin(m_snap, n - pos));
    const qsizetype nl = after.indexOf(QLatin1Char('\n'));
    if (nl >= 0)
        return pos + nl;
    return !after.isEmpty() && after.at(0).isLowSurrogate() ? pos + 1 : pos;
}

void TextView::loadWindow(qsizetype centre)
{
    commitEdits();
    const qsizetype n = modelLength();
    centre = qBound<qsizetype>(0, centre, n);
    qsizetype start = qMax<qsizetype>(0, centre - m_margin);
    qsizetype end = qMin(n, centre + m_margin);
    // At either end of the text the window still holds two margins' worth.
    if (end == n)
        start = qMax<qsizetype>(0, n - 2 * m_margin);
    if (start == 0)
        end = qMin(n, 2 * m_margin);
    start = snapBack(start);
    end = snapForward(end);
    const bool wasLoading = m_loadingWindow;
    m_loadingWindow = true;
    m_winStart = start;
    m_winEnd = end;
    setPlainText(modelMid(start, end - start));
    colourWindow();
    // Laid out now, whole: one window is small, and the scroll range is final.
    document()->pageCount();
    m_loadingWindow = wasLoading;
}

qsizetype TextView::lineTop(qsizetype local) const
{
    QTextDocument *doc = document();
    const QTextBlock block = doc->findBlock(static_cast<int>(local));
    if (!block.isValid())
        return 0;
    const QRectF box = doc->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(static_cast<int>(local - block.position()));
    return static_cast<qsizetype>(box.top() + (line.isValid() ? line.y() : 0));
}

qsizetype TextView::topLocal(int y) const
{
    // One pixel down: a line whose top lies on the edge belongs to the top, not the line above it.
    return cursorForPosition(QPoint(0, y + 1)).position();
}

void TextView::keepWindow()
{
    if (m_loadingWindow || m_handingOut || m_winStart < 0)
        return;
    const qsizetype top = topLocal();
    const qsizetype bottom = topLocal(viewport()->height() - 2);
    const bool nearStart = m_winStart > 0 && top < m_margin / 2;
    const bool nearEnd = m_winEnd < modelLength() && bottom > windowLength() - m_margin / 2;
    if (!nearStart && !nearEnd)
        return;
    if (m_dirty) {
        // Edits are joined into the text before any of the window is given up.
        const QTextCursor c = textCursor();
        const qsizetype anchor = m_winStart + c.anchor(), position = m_winStart + c.position();
        const qsizetype topChar = m_winStart + top;
        commitEdits();
        m_loadingWindow = true;
        loadWindow(topChar);
        setLocalSelection(anchor - m_winStart, position - m_winStart);
        verticalScrollBar()->setValue(static_cast<int>(lineTop(topChar - m_winStart)));
        m_loadingWindow = false;
        return;
    }
    // The window grows by a piece at the edge the view nears and gives up text at the other, so only the new
    // piece is laid out; the same line stays at the same pixel.
    m_loadingWindow = true;
    QScrollBar *bar = verticalScrollBar();
    const qsizetype offset = bar->value() - lineTop(top);
    const qsizetype topChar = m_winStart + top;
    const QTextCursor c = textCursor();
    const qsizetype anchor = m_winStart + c.anchor(), position = m_winStart + c.position();
    if (nearEnd) {
        const qsizetype end = snapForward(qMin(modelLength(), m_winStart + bottom + m_margin));
        insertPiece(windowLength(), modelMid(m_winEnd, end - m_winEnd));
        m_winEnd = end;
        if (m_winEnd - m_winStart > m_window) {
            const qsizetype cut = snapBack(qMin(topChar - m_margin, m_winEnd - m_window));
            if (cut > m_winStart) {
                QTextCursor range(document());
                range.setPosition(static_cast<int>(cut - m_winStart), QTextCursor::KeepAnchor);
                range.removeSelectedText();
                m_winStart = cut;
            }
        }
    } else {
        const qsizetype start = snapBack(qMax<qsizetype>(0, topChar - m_margin));
        insertPiece(0, modelMid(start, m_winStart - start));
        m_winStart = start;
        if (m_winEnd - m_winStart > m_window) {
            const qsizetype cut = snapForward(qMax(m_winStart + bottom + m_margin, m_winStart + m_window));
            if (cut < m_winEnd) {
                QTextCursor range(document());
                range.setPosition(static_cast<int>(cut - m_winStart));
                range.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                range.removeSelectedText();
                m_winEnd = cut;
            }
        }
    }
    document()->pageCount();
    setLocalSelection(anchor - m_winStart, position - m_winStart);
    bar->setValue(static_cast<int>(lineTop(topChar - m_winStart) + offset));
    m_loadingWindow = false;
}

void TextView::insertPiece(qsizetype local, const QString &piece)
{
    QTextCursor at(document());
    at.setPosition(static_cast<int>(local));
    if (!m_textColour.isValid()) {
        at.insertText(piece);
        return;
    }
    QTextCharFormat format = at.charFormat();
    format.setForeground(m_textColour);
    at.insertText(piece, format);
}

void TextView::colourWindow()
{
    if (!m_textColour.isValid())
        return;
    // A new colour is no edit of the text.
    const bool wasLoading = m_loadingWindow;
    m_loadingWindow = true;
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setForeground(m_textColour);
    all.mergeCharFormat(format);
    // What the box is given next takes the colour too.
    QTextCharFormat current = currentCharFormat();
    current.setForeground(m_textColour);
    setCurrentCharFormat(current);
    m_loadingWindow = wasLoading;
}

void TextView::setTextColour(const QColor &colour)
{
    m_textColour = colour;
    if (m_winStart < 0)
        return;
    const qsizetype caret = textCursor().selectionStart();
    colourWindow();
    setLocalSelection(caret, caret);
}

void TextView::setWindowing(qsizetype window, qsizetype margin, qsizetype snap)
{
    m_window = window;
    m_margin = margin;
    m_snap = snap;
}

void TextView::setLocalSelection(qsizetype anchor, qsizetype position)
{
    const qsizetype len = windowLength();
    const bool wasLoading = m_loadingWindow;
    m_loadingWindow = true;
    QScrollBar *bar = verticalScrollBar();
    const int keep = bar->value();
    QTextCursor c(document());
    c.setPosition(static_cast<int>(qBound<qsizetype>(0, anchor, len)));
    c.setPosition(static_cast<int>(qBound<qsizetype>(0, position, len)), QTextCursor::KeepAnchor);
    setTextCursor(c);
    // Placing the caret does not move the view: whoever places it places the view too.
    bar->setValue(keep);
    m_loadingWindow = wasLoading;
}

void TextView::placeAtTop(qsizetype pos)
{
    pos = qBound<qsizetype>(0, pos, length());
    const qsizetype n = modelLength();
    const bool inside = m_winStart >= 0 && pos >= m_winStart && pos <= m_winEnd &&
                        (m_winStart == 0 || pos - m_winStart >= m_margin / 2) &&
                        (m_winEnd == n || m_winEnd - pos >= m_margin / 2);
    if (!inside)
        loadWindow(pos);
    m_loadingWindow = true;
    verticalScrollBar()->setValue(static_cast<int>(lineTop(pos - m_winStart)));
    m_loadingWindow = false;
    keepWindow();
    m_keptTop = pos;
    syncBar();
}

qsizetype TextView::placeToKeep() const
{
    // A place still waited for is put at the top when it is reached, at whatever width the box has then.
    if (m_pendingStart >= 0 || m_winStart < 0 || length() == 0)
        return -1;
    return topPosition();
}

void TextView::keepPlace(qsizetype keep)
{
    if (keep < 0 || m_handingOut)
        return;
    // The box lays a new width out only as far as the screen: the line's pixel is known once it is all laid out.
    document()->pageCount();
    placeAtTop(keep);
}

void TextView::select(qsizetype start, qsizetype count, bool atTop)
{
    start = qMax<qsizetype>(0, start);
    count = qMax<qsizetype>(0, count);
    if (filling() && start + count > modelLength()) {
        // Beyond the counted text: the place waits for the counting, which says how far it is.
        m_pendingStart = start;
        m_pendingCount = count;
        m_pendingTop = atTop;
        progressOverText();
        m_progress->setText(QStringLiteral("正在读入文本，读完后转到上次的位置…"));
        m_progress->adjustSize();
        m_progress->move(4, qMax(0, viewport()->height() - m_progress->height() - 4));
        m_progress->show();
        hurry();
        return;
    }
    m_pendingStart = -1;
    endProgress();
    const qsizetype total = length();
    start = qMin(start, total);
    const qsizetype end = qMin(total, start + count);
    if (atTop) {
        placeAtTop(start);
    } else {
        const bool inside = m_winStart >= 0 && start >= m_winStart && end <= m_winStart + windowLength();
        if (!inside)
            placeAtTop(start);
    }
    setLocalSelection(start - m_winStart, end - m_winStart);
    if (!atTop)
        ensureCursorVisible();
    syncBar();
}

void TextView::applyPending()
{
    if (m_pendingStart < 0)
        return;
    if (filling() && m_pendingStart + m_pendingCount > modelLength()) {
        const qsizetype total = m_source ? qMax(m_source->total, m_source->bytes.size()) : 0;
        const qsizetype done = m_source ? m_source->cuts[m_charStart.size() - 1] : 0;
        m_progress->setText(
            QStringLiteral("正在读入文本 %1%，读完后转到上次的位置…").arg(total > 0 ? done * 100 / total : 100));
        m_progress->adjustSize();
        return;
    }
    const qsizetype start = m_pendingStart;
    m_pendingStart = -1;
    select(start, m_pendingCount, m_pendingTop);
}

qsizetype TextView::selectionStart() const
{
    if (m_pendingStart >= 0)
        return m_pendingStart;
    return m_winStart + textCursor().selectionStart();
}

qsizetype TextView::selectionEnd() const
{
    if (m_pendingStart >= 0)
        return m_pendingStart + m_pendingCount;
    return m_winStart + textCursor().selectionEnd();
}

qsizetype TextView::topPosition() const
{
    if (m_pendingStart >= 0)
        return m_pendingStart;
    const qsizetype top = m_winStart + topLocal();
    // The place put at the top stays the place while it is on screen: inside the top line after a new wrapping,
    // or lower only where the text's end keeps it from the top.
    if (m_keptTop >= top && m_keptTop <= m_winStart + windowLength()) {
        QTextCursor at(document());
        at.setPosition(static_cast<int>(m_keptTop - m_winStart));
        if (viewport()->rect().intersects(cursorRect(at)))
            return m_keptTop;
    }
    return top;
}

qsizetype TextView::readingPos() const
{
    if (m_pendingStart >= 0)
        return m_pendingStart;
    const QTextCursor cursor = textCursor();
    if (viewport()->rect().intersects(cursorRect(cursor)))
        return m_winStart + cursor.selectionStart();
    return topPosition();
}

bool TextView::findText(const QString &key, QTextDocument::FindFlags flags)
{
    if (key.isEmpty())
        return false;
    const Qt::CaseSensitivity cs =
        flags.testFlag(QTextDocument::FindCaseSensitively) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool back = flags.testFlag(QTextDocument::FindBackward);
    // The window first, then the text beyond it in slices that overlap by the key's length.
    if (QTextEdit::find(key, flags)) {
        syncBar();
        return true;
    }
    // Edits are kept beside the text read, never joined into it: the window stays as it is.
    commitEdits();
    if (m_source && !m_decoded && (m_spooling || m_source->spool || !m_spoolNotice.isEmpty()))
        return findInPieces(key, cs, back);
    // Beyond the window the search covers the whole text, however much of it has been counted yet.
    completeFilling();
    const qsizetype total = modelLength();
    const qsizetype slice = 1 << 20;
    if (!back) {
        for (qsizetype from = m_winStart + windowLength() - key.size() + 1; from < total; from += slice) {
            from = qMax<qsizetype>(0, from);
            const QString part = modelMid(from, slice + key.size() - 1);
            const qsizetype hit = part.indexOf(key, 0, cs);
            if (hit >= 0) {
                select(from + hit, key.size());
                return true;
            }
        }
    } else {
        for (qsizetype to = m_winStart + key.size() - 1; to > 0; to -= slice) {
            const qsizetype from = qMax<qsizetype>(0, to - slice - key.size() + 1);
            const QString part = modelMid(from, qMin(to, total) - from);
            const qsizetype hit = part.lastIndexOf(key, -1, cs);
            if (hit >= 0) {
                select(from + hit, key.size());
                return true;
            }
        }
    }
    return false;
}

bool TextView::findInPieces(const QString &key, Qt::CaseSensitivity cs, bool back)
{
    const std::shared_ptr<Source> source = m_source;
    constexpr qsizetype slice = 1 << 20;
    QElapsedTimer since;
    since.start();
    // Messages run between slices, so the find is a command of its own: a close or a signal meanwhile stops it
    // and is carried out after it, never under this frame.
    bool stopped = false;
    LongCommand command(this, [&stopped] { stopped = true; });
    // The window answers between slices, and the reading goes on; false when stopped or another text came.
    const auto breathe = [&](qsizetype done, qsizetype of, bool wait) {
        if (!wait && since.elapsed() < 50)
            return true;
        showProgress(QStringLiteral("正在查找 %1%…").arg(of > 0 ? qMin<qsizetype>(100, done * 100 / of) : 100));
        if (wait)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 50);
        else
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        since.restart();
        return !stopped && m_source == source && !m_decoded;
    };
    qsizetype at = -1;
    bool gone = false;
    if (!back) {
        qsizetype from = qMax<qsizetype>(0, m_winStart + windowLength() - key.size() + 1);
        for (;;) {
            // A slice beyond what is counted yet waits for the counting to reach it.
            while (filling() && from + key.size() > modelLength())
                if (!breathe(from, qMax(modelLength(), from), true)) {
                    gone = true;
                    break;
                }
            if (gone)
                break;
            const qsizetype total = modelLength();
            if (from + key.size() > total)
                break;
            const qsizetype n = qMin(slice + key.size() - 1, total - from);
            const qsizetype hit = modelMid(from, n).indexOf(key, 0, cs);
            if (hit >= 0) {
                at = from + hit;
                break;
            }
            from += qMax<qsizetype>(1, n - key.size() + 1);
            if (!breathe(from, total, false)) {
                gone = true;
                break;
            }
        }
    } else {
        for (qsizetype to = m_winStart + key.size() - 1; to > 0; to -= slice) {
            const qsizetype from = qMax<qsizetype>(0, to - slice - key.size() + 1);
            const qsizetype hit = modelMid(from, qMin(to, modelLength()) - from).lastIndexOf(key, -1, cs);
            if (hit >= 0) {
                at = from + hit;
                break;
            }
            if (!breathe(m_winStart - from, m_winStart, false)) {
                gone = true;
                break;
            }
        }
    }
    if (gone && !(stopped && m_source == source && !m_decoded))
        return false;
    if (m_pendingStart < 0)
        endProgress();
    if (at < 0)
        return false;
    select(at, key.size());
    return true;
}

// ---- the whole text's scroll bar ----

void TextView::placeBar()
{
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const bool notice = m_progress && m_progress->parentWidget() == this && !m_progress->isHidden();
    const int top = notice ? m_progress->height() : 0;
    setViewportMargins(0, top, w, 0);
    const QRect r = contentsRect();
    m_bar->setGeometry(r.right() - w + 1, r.top(), w, r.height());
    if (notice)
        m_progress->setGeometry(r.left(), r.top(), r.width() - w, top);
}

void TextView::resizeEvent(QResizeEvent *event)
{
    // Lines wrap anew at a new width: the character read stays at the top, where the box would keep the pixel.
    const qsizetype keep = event->oldSize().width() != event->size().width() ? placeToKeep() : -1;
    const bool wasLoading = m_loadingWindow;
    m_loadingWindow = true;
    QTextEdit::resizeEvent(event);
    m_loadingWindow = wasLoading;
    placeBar();
    if (m_progress->isVisible() && m_progress->parentWidget() == viewport())
        placeProgress();
    keepPlace(keep);
    syncBar();
}

void TextView::changeEvent(QEvent *event)
{
    // A new font lays the lines out anew: the character read stays at the top, as through a new width.
    if (event->type() != QEvent::FontChange && event->type() != QEvent::ApplicationFontChange) {
        QTextEdit::changeEvent(event);
        return;
    }
    const qsizetype keep = placeToKeep();
    const bool wasLoading = m_loadingWindow;
    m_loadingWindow = true;
    QTextEdit::changeEvent(event);
    m_loadingWindow = wasLoading;
    keepPlace(keep);
    syncBar();
}

void TextView::syncBar()
{
    if (m_winStart < 0)
        return;
    if (m_source && m_source->readError.load() != 0 && m_spoolNotice.isEmpty()) {
        m_spoolNotice = QStringLiteral("无法读回临时文件（%1），部分文字无法显示")
                            .arg(platform::IoFault::reason(m_source->readError));
        endProgress();
    }
    const qsizetype top = m_winStart + topLocal();
    const qsizetype bottom = m_winStart + topLocal(viewport()->height() - 2);
    const qsizetype total = length();
    // A text wholly in the box that fits it has nothing to scroll: no thumb, as the box's own bar would show.
    const bool fits = m_winStart == 0 && windowLength() >= total && verticalScrollBar()->maximum() == 0;
    // The last page shown is the end of the bar, its thumb at the bottom as a box's own bar has it: the first
    // character at the top lies a page short of the end, which in a long text would leave the thumb short of it.
    bool atEnd = false;
    if (!fits && m_winEnd >= modelLength()) {
        const QRectF last = document()->documentLayout()->blockBoundingRect(document()->lastBlock());
        atEnd = last.bottom() - verticalScrollBar()->value() <= viewport()->height() + 1;
    }
    const int maximum = fits ? 0 : static_cast<int>(qMin<qsizetype>(total, INT_MAX));
    const QSignalBlocker block(m_bar);
    m_bar->setRange(0, maximum);
    m_bar->setPageStep(static_cast<int>(qBound<qsizetype>(1, bottom - top, qsizetype(INT_MAX))));
    m_bar->setSingleStep(qMax(1, static_cast<int>((bottom - top) / 20)));
    m_bar->setValue(atEnd ? maximum : static_cast<int>(qMin<qsizetype>(top, INT_MAX)));
}

void TextView::barAction(int action)
{
    if (action != QAbstractSlider::SliderNoAction)
        dropPendingPlace();
    QScrollBar *inner = verticalScrollBar();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub:
        // Steps move the box by lines and pages, as its own bar would.
        inner->triggerAction(static_cast<QAbstractSlider::SliderAction>(action));
        break;
    case QAbstractSlider::SliderToMinimum:
        placeAtTop(0);
        break;
    case QAbstractSlider::SliderToMaximum:
        placeAtTop(length());
        break;
    case QAbstractSlider::SliderMove:
        placeAtTop(snapBack(m_bar->sliderPosition()));
        return; // the bar stays where it is dragged
    default:
        return;
    }
    m_bar->setSliderPosition(static_cast<int>(qMin<qsizetype>(m_winStart + topLocal(), INT_MAX)));
}

// ---- keys and the clipboard ----

void TextView::keyPressEvent(QKeyEvent *event)
{
    const bool select = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        dropPendingPlace();
        break;
    default:
        break;
    }
    if (event == QKeySequence::SelectAll) {
        m_settingAll = true;
        selectAll();
        m_allSelected = true;
        m_settingAll = false;
        event->accept();
        return;
    }
    if (event == QKeySequence::MoveToStartOfDocument || event == QKeySequence::SelectStartOfDocument) {
        const qsizetype anchor = select ? m_winStart + textCursor().anchor() : 0;
        placeAtTop(0);
        setLocalSelection(anchor - m_winStart, 0);
        event->accept();
        return;
    }
    if (event == QKeySequence::MoveToEndOfDocument || event == QKeySequence::SelectEndOfDocument) {
        const qsizetype total = length();
        const qsizetype anchor = select ? m_winStart + textCursor().anchor() : total;
        placeAtTop(total);
        setLocalSelection(anchor - m_winStart, total - m_winStart);
        ensureCursorVisible();
        // The end of what has been read so far, not of the text: said until the rest is read.
        if (filling()) {
            m_endNotice = true;
            showProgress(endNoticeText());
        }
        event->accept();
        return;
    }
    if (m_allSelected && (event == QKeySequence::Copy || event == QKeySequence::Cut)) {
        // Everything selected copies the whole text, not only the window the box holds.
        QApplication::clipboard()->setText(wholeText());
        if (event == QKeySequence::Cut && !isReadOnly())
            setWholeText(QString());
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TextView::wheelEvent(QWheelEvent *event)
{
    dropPendingPlace();
    QTextEdit::wheelEvent(event);
}

QMimeData *TextView::createMimeDataFromSelection() const
{
    if (!m_allSelected)
        return QTextEdit::createMimeDataFromSelection();
    auto *data = new QMimeData;
    data->setText(const_cast<TextView *>(this)->wholeText());
    return data;
}
