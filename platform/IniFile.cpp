#include "platform/IniFile.h"

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/iofault.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {
// The profile functions trim ASCII white space only; an ideographic blank belongs to the text.
bool isAsciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\v' || u == '\f' || u == '\r' || u == '\n';
}

QString trimAscii(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isAsciiSpace(s[b]))
        ++b;
    while (e > b && isAsciiSpace(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString cutAtNul(const QString &s)
{
    const qsizetype nul = s.indexOf(QChar(0));
    return nul < 0 ? s : s.left(nul);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Line
{
    enum Kind { Other, Section, Key };
    QByteArray body; // the line's bytes without its line end
    QByteArray end;  // "\r\n", "\n" or "" for a last line without one
    Kind kind = Other;
    QString name;
    QString value;
};

Line parseLine(const QByteArray &body, const QByteArray &end)
{
    Line line;
    line.body = body;
    line.end = end;
    const QString t = trimAscii(fromAnsi(body));
    if (t.startsWith('[')) {
        line.kind = Line::Section;
        const qsizetype close = t.lastIndexOf(']');
        line.name = trimAscii(close > 0 ? t.mid(1, close - 1) : t.mid(1));
    } else if (!t.startsWith(';')) {
        const qsizetype eq = t.indexOf('=');
        if (eq >= 0) {
            line.kind = Line::Key;
            line.name = trimAscii(t.left(eq));
            QString v = trimAscii(t.mid(eq + 1));
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.mid(1, v.size() - 2);
            line.value = v;
        }
    }
    return line;
}

struct Document
{
    std::vector<Line> lines;

    // Index of the first header called `section`, or -1.
    qsizetype findSection(const QString &section) const
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Section && sameName(lines[i].name, section))
                return static_cast<qsizetype>(i);
        return -1;
    }

    // One past the last line of the section whose header is at `header`.
    qsizetype sectionEnd(qsizetype header) const
    {
        qsizetype i = header + 1;
        while (i < static_cast<qsizetype>(lines.size()) && lines[i].kind != Line::Section)
            ++i;
        return i;
    }

    qsizetype findKey(qsizetype header, const QString &key) const
    {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i)
            if (lines[i].kind == Line::Key && !lines[i].name.isEmpty() && sameName(lines[i].name, key))
                return i;
        return -1;
    }

    QByteArray bytes() const
    {
        QByteArray out;
        for (const Line &l : lines)
            out += l.body + l.end;
        return out;
    }

    // Gives the line before a new one its line end, so the new line does not join it.
    void endLineBefore(qsizetype at)
    {
        if (at > 0 && lines[at - 1].end.isEmpty())
            lines[at - 1].end = "\r\n";
    }

    void insert(qsizetype at, const QString &text)
    {
        endLineBefore(at);
        const QByteArray body = toAnsi(text);
        lines.insert(lines.begin() + at, parseLine(body, "\r\n"));
    }
};

// What identifies one state of a file: a write in place changes its size or modification time, a replacement
// its inode.
struct Stamp
{
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    static Stamp of(const struct stat &st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }
    bool operator==(const Stamp &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

enum class Refusal { NotRegular, TooLarge };

struct Cached
{
    Stamp stamp;
    std::shared_ptr<const Document> doc;
};

// The parsed files, each kept while its stamp stays, and the last refused state of each file, so that one
// refusal is reported once.
struct Cache
{
    QMutex lock;
    QHash<QString, Cached> files;
    QHash<QString, std::pair<Stamp, Refusal>> reported;
    IniFile::Reporter reporter;
};

Cache &cache()
{
    static Cache c;
    return c;
}

// A program keeps one or two settings files; more than a few paths are tests or tools, and dropping them all
// keeps the memory bounded.
constexpr qsizetype kMaxCachedFiles = 8;

void remember(const QString &path, const Stamp &stamp, std::shared_ptr<const Document> doc)
{
    Cache &c = cache();
    QMutexLocker lock(&c.lock);
    if (c.files.size() >= kMaxCachedFiles && !c.files.contains(path))
        c.files.clear();
    c.files.insert(path, Cached{stamp, std::move(doc)});
}

void forget(const QString &path)
{
    Cache &c = cache();
    QMutexLocker lock(&c.lock);
    c.files.remove(path);
}

void reportRefusal(const QString &path, const Stamp &stamp, Refusal why)
{
    Cache &c = cache();
    IniFile::Reporter reporter;
    {
        QMutexLocker lock(&c.lock);
        c.files.remove(path);
        const auto it = c.reported.constFind(path);
        if (it != c.reported.cend() && it->first == stamp && it->second == why)
            return;
        if (c.reported.size() >= kMaxCachedFiles && !c.reported.contains(path))
            c.reported.clear();
        c.reported.insert(path, {stamp, why});
        reporter = c.reporter;
    }
    const QString text =
        why == Refusal::TooLarge
            ? QStringLiteral("设置文件 <%1> 大于 %2 字节, 不读取也不改写。").arg(path).arg(IniFile::kMaxBytes)
            : QStringLiteral("设置文件 <%1> 不是普通文件, 不读取也不改写。").arg(path);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (reporter)
        reporter(text);
}

Document parse(const QByteArray &all)
{
    Document doc;
    // A line ends at CR LF, LF or a lone CR. Neither byte occurs inside a multi-byte character of the code page.
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype at = pos;
        while (at < all.size() && all[at] != '\n' && all[at] != '\r')
            ++at;
        const QByteArray body = all.mid(pos, at - pos);
        qsizetype endLength = 0;
        if (at < all.size())
            endLength = all[at] == '\r' && at + 1 < all.size() && all[at + 1] == '\n' ? 2 : 1;
        doc.lines.push_back(parseLine(body, all.mid(at, endLength)));
        pos = at + endLength;
    }
    return doc;
}

struct Loaded
{
    enum State { Missing, Read, Unreadable, Refused };
    State state = Missing;
    std::shared_ptr<const Document> doc; // never null
};

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Only a regular file of at most kMaxBytes is read: a FIFO, a device or a folder in the file's place, or a
// file too large to be settings, is reported, reads as empty and is never written over. The parsed file is kept
// until the file's stamp changes, so reading the ~100 values of a start parses the file once.
Loaded load(const QString &path)
{
    static const auto empty = std::make_shared<const Document>();
    Loaded out;
    out.doc = empty;
    if (path.isEmpty())
        return out;
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0) {
        out.state = errno == ENOENT ? Loaded::Missing : Loaded::Unreadable;
        forget(path);
        return out;
    }
    const auto refuse = [&](const struct stat &s, Refusal why) {
        reportRefusal(path, Stamp::of(s), why);
        out.state = Loaded::Refused;
        return out;
    };
    if (!S_ISREG(st.st_mode))
        return refuse(st, Refusal::NotRegular);
    if (st.st_size > IniFile::kMaxBytes)
        return refuse(st, Refusal::TooLarge);
    {
        Cache &c = cache();
        QMutexLocker lock(&c.lock);
        const auto it = c.files.constFind(path);
        if (it != c.files.cend() && it->stamp == Stamp::of(st)) {
            out.state = Loaded::Read;
            out.doc = it->doc;
            return out;
        }
    }
    // The file may have been replaced since stat: what is read is checked again through the open descriptor,
    // which never blocks on a FIFO.
    const Fd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened = {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0) {
        forget(path);
        out.state = Loaded::Unreadable;
        return out;
    }
    if (!S_ISREG(opened.st_mode))
        return refuse(opened, Refusal::NotRegular);
    if (opened.st_size > IniFile::kMaxBytes)
        return refuse(opened, Refusal::TooLarge);
    QByteArray all(static_cast<qsizetype>(opened.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < all.size()) {
        const ssize_t n = ::read(fd.get(), all.data() + got, static_cast<size_t>(all.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            forget(path);
            out.state = Loaded::Unreadable;
            return out;
        }
        if (n == 0)
            break;
        got += n;
        // The file grew while it was read.
        if (got > IniFile::kMaxBytes)
            return refuse(opened, Refusal::TooLarge);
        if (got == all.size())
            all.resize(std::min<qsizetype>(all.size() * 2, IniFile::kMaxBytes + 1));
    }
    all.truncate(got);
    auto doc = std::make_shared<const Document>(parse(all));
    struct stat after = {};
    // A file that changed while it was read is not kept: the next call reads it again.
    if (::fstat(fd.get(), &after) == 0 && Stamp::of(after) == Stamp::of(opened) && after.st_size == got)
        remember(path, Stamp::of(after), doc);
    else
        forget(path);
    out.state = Loaded::Read;
    out.doc = std::move(doc);
    return out;
}

// Only a file that was read whole, or one that does not exist, may be written: the user's file is never
// replaced by what was not read from it.
bool writable(const Loaded &l)
{
    return l.state == Loaded::Read || l.state == Loaded::Missing;
}

// The reason the last replacement of a settings file failed, for the message the user gets.
bool &lastWriteInDoubtFlag()
{
    static thread_local bool inDoubt = false;
    return inDoubt;
}

QString &lastWriteErrorText()
{
    static thread_local QString text;
    return text;
}

// Why the lock file beside a settings file could not be taken. Only a lock held by another program means
// someone else is writing; a lock file that could not be made or written is the disk's failure.
QString lockFailure(const QLockFile &lock, const QString &path, int error)
{
    if (lock.error() == QLockFile::LockFailedError)
        return QStringLiteral("另一个程序正在写这个设置文件");
    // Qt keeps no errno of the failed creation or write: the errno read at once after it says why where it is a
    // disk's answer, else the file system of the folder tells.
    if (error != 0 && error != EEXIST && error != EAGAIN && error != EINTR)
        return IoFault::reason(error);
    struct statvfs fs = {};
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY)
            return IoFault::reason(EROFS);
        if (fs.f_bavail == 0 || fs.f_favail == 0)
            return IoFault::reason(ENOSPC);
    }
    return lock.error() == QLockFile::PermissionError
               ? IoFault::reason(EACCES)
               : QStringLiteral("不能建立锁文件 <%1.lock>: 系统没有给出原因").arg(path);
}

// Replaces the file atomically (through the one file-replacing helper, so a failing disk is seen and the old
// file stays whole) and keeps the document as the file's parsed state when the file in place is the one written.
bool save(const QString &path, std::shared_ptr<const Document> doc)
{
    forget(path);
    lastWriteErrorText().clear();
    lastWriteInDoubtFlag() = false;
    if (path.isEmpty())
        return false;
    const QByteArray bytes = doc->bytes();
    QString error;
    bool inDoubt = false;
    if (!writeFileAtomic(path, bytes, &error, &inDoubt)) {
        lastWriteErrorText() = error;
        lastWriteInDoubtFlag() = inDoubt;
        return false;
    }
    struct stat now = {};
    if (::stat(QFile::encodeName(path).constData(), &now) == 0 && now.st_size == bytes.size())
        remember(path, Stamp::of(now), std::move(doc));
    return true;
}

// Removes the lines [first, end) that `find` picks out, saving only when there are any; a missing file or
// line is already deleted.
template <typename Find> bool deleteLines(const QString &path, Find find)
{
    const Loaded l = load(path);
    if (!writable(l))
        return false;
    if (l.state == Loaded::Missing)
        return true;
    const auto [first, end] = find(*l.doc);
    if (first < 0)
        return true;
    auto doc = std::make_shared<Document>(*l.doc);
    doc->lines.erase(doc->lines.begin() + first, doc->lines.begin() + end);
    return save(path, std::move(doc));
}
struct PendingWrite
{
    QString section;
    QString key;
    QString value;
};

// The writes gathered for files in a batch, by path, in the order made.
QHash<QString, std::vector<PendingWrite>> &batches()
{
    static QHash<QString, std::vector<PendingWrite>> b;
    return b;
}

QMutex &batchLock()
{
    static QMutex m;
    return m;
}
} // namespace

QString IniFile::sectionName(const QString &section)
{
    QString s = trimAscii(cutAtNul(section));
    for (QChar &c : s)
        if (c == '\r' || c == '\n' || c == ']')
            c = '_';
    return s;
}

QString IniFile::lastWriteError()
{
    return lastWriteErrorText();
}

bool IniFile::lastWriteInDoubt()
{
    return lastWriteInDoubtFlag();
}

QString IniFile::keyName(const QString &key)
{
    QString k = trimAscii(cutAtNul(key));
    for (QChar &c : k)
        if (c == '\r' || c == '\n' || c == '=')
            c = '_';
    if (k.startsWith('['))
        k[0] = '_';
    return k;
}

QString IniFile::readString(const QString &path, const QString &section, const QString &key,
                            const QString &fallbackAsGiven)
{
    // The default loses its trailing blanks, as a stored value does.
    QString fallback = fallbackAsGiven;
    while (fallback.endsWith(QLatin1Char(' ')))
        fallback.chop(1);
    {
        // A key written in the open batch reads as written.
        QMutexLocker lock(&batchLock());
        auto it = batches().constFind(path);
        if (it != batches().constEnd()) {
            const QString sec = sectionName(section);
            const QString k = keyName(key);
            for (auto w = it->rbegin(); w != it->rend(); ++w)
                if (sameName(w->section, sec) && sameName(w->key, k))
                    return parseLine(toAnsi(w->key + '=' + w->value), QByteArray()).value;
        }
    }
    const std::shared_ptr<const Document> doc = load(path).doc;
    const qsizetype s = doc->findSection(sectionName(section));
    if (s < 0)
        return fallback;
    const qsizetype k = doc->findKey(s, keyName(key));
    return k < 0 ? fallback : doc->lines[k].value;
}

QStringList IniFile::keyNames(const QString &path, const QString &section)
{
    QStringList out;
    const std::shared_ptr<const Document> doc = load(path).doc;
    const qsizetype s = doc->findSection(sectionName(section));
    if (s < 0)
        return out;
    const qsizetype end = doc->sectionEnd(s);
    for (qsizetype i = s + 1; i < end; ++i)
        if (doc->lines[i].kind == Line::Key && !doc->lines[i].name.isEmpty())
            out << doc->lines[i].name;
    return out;
}

QStringList IniFile::sectionNames(const QString &path)
{
    QStringList out;
    const std::shared_ptr<const Document> doc = load(path).doc;
    for (const Line &l : doc->lines)
        if (l.kind == Line::Section && !l.name.isEmpty())
            out << l.name;
    return out;
}

namespace {
// Sets the key in the parsed file by the rules of writeString (names already cleaned, value checked).
void applyWrite(Document &doc, const QString &sec, const QString &k, const QString &v)
{
    const qsizetype s = doc.findSection(sec);
    if (s < 0) {
        const auto at = static_cast<qsizetype>(doc.lines.size());
        doc.insert(at, '[' + sec + ']');
        doc.insert(at + 1, k + '=' + v);
        return;
    }
    const qsizetype found = doc.findKey(s, k);
    if (found >= 0) {
        Line &line = doc.lines[found];
        // The key keeps the spelling the file has; only its value changes.
        line = parseLine(toAnsi(line.name + '=' + v), line.end);
        return;
    }
    qsizetype after = s;
    const qsizetype end = doc.sectionEnd(s);
    for (qsizetype i = s + 1; i < end; ++i)
        if (doc.lines[i].kind == Line::Key)
            after = i;
    doc.insert(after + 1, k + '=' + v);
}

} // namespace

bool IniFile::writeString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    const QString sec = sectionName(section);
    const QString k = keyName(key);
    const QString v = cutAtNul(value);
    if (sec.isEmpty() || k.isEmpty() || v.contains('\r') || v.contains('\n'))
        return false;
    {
        QMutexLocker lock(&batchLock());
        auto it = batches().find(path);
        if (it != batches().end()) {
            it->push_back({sec, k, v});
            return true;
        }
    }
    const Loaded l = load(path);
    if (!writable(l))
        return false;
    auto doc = std::make_shared<Document>(*l.doc);
    applyWrite(*doc, sec, k, v);
    return save(path, std::move(doc));
}

void IniFile::beginBatch(const QString &path)
{
    QMutexLocker lock(&batchLock());
    batches()[path].clear();
}

bool IniFile::commitBatch(const QString &path)
{
    lastWriteErrorText().clear();
    lastWriteInDoubtFlag() = false;
    std::vector<PendingWrite> writes;
    {
        QMutexLocker lock(&batchLock());
        auto it = batches().find(path);
        if (it == batches().end())
            return false;
        writes = std::move(*it);
        batches().erase(it);
    }
    if (writes.empty())
        return true;
    // Another program saving the same file at once waits here, so neither loses the other's keys: the file is
    // read again under the lock and the writes applied to what is there now.
    QLockFile fileLock(path + QStringLiteral(".lock"));
    fileLock.setStaleLockTime(30000);
    errno = 0;
    if (!fileLock.tryLock(5000)) {
        const int error = errno;
        lastWriteErrorText() = lockFailure(fileLock, path, error);
        return false;
    }
    forget(path);
    const Loaded l = load(path);
    if (!writable(l)) {
        lastWriteErrorText() = QStringLiteral("这不是一个设置文件");
        return false;
    }
    auto doc = std::make_shared<Document>(*l.doc);
    for (const PendingWrite &w : writes)
        applyWrite(*doc, w.section, w.key, w.value);
    return save(path, std::move(doc));
}

void IniFile::cancelBatch(const QString &path)
{
    QMutexLocker lock(&batchLock());
    batches().remove(path);
}

bool IniFile::deleteKey(const QString &path, const QString &section, const QString &key)
{
    const QString sec = sectionName(section);
    const QString k = keyName(key);
    return deleteLines(path, [&](const Document &doc) -> std::pair<qsizetype, qsizetype> {
        const qsizetype s = doc.findSection(sec);
        const qsizetype found = s < 0 ? -1 : doc.findKey(s, k);
        return {found, found + 1};
    });
}

bool IniFile::deleteSection(const QString &path, const QString &section)
{
    const QString sec = sectionName(section);
    return deleteLines(path, [&](const Document &doc) -> std::pair<qsizetype, qsizetype> {
        const qsizetype s = doc.findSection(sec);
        return {s, s < 0 ? s : doc.sectionEnd(s)};
    });
}
void IniFile::setReporter(Reporter reporter)
{
    Cache &c = cache();
    QMutexLocker lock(&c.lock);
    c.reporter = std::move(reporter);
}
} // namespace platform
