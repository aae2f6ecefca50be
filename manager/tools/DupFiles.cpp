/*
 * Stores the list of library files as text lines in the local code page, and packs the
 * duplicate-file result into a little-endian binary file. The result holds the library count, each
 * library name, the group count, then per group its duplicate count followed by that many plus one
 * item records (the original, then its duplicates). Reader checks the bytes left before each read;
 * decodeResult touches its outputs only after the whole file has been read without fault. Both
 * files are written through writeFileAtomic; reading the result is capped by kMaxResultFile.
 */
#include "manager/tools/DupFiles.h"

#include "common/clsFilePath.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"

#include <QFileInfo>
#include <QtEndian>

namespace {
// The smallest item record: every field with empty title and format.
constexpr qint64 kMinItemBytes = 24;
// A result file larger than this is not one of ours.
constexpr qint64 kMaxResultFile = qint64(1) << 31;

// Written in little-endian order whatever the host's order.
template <typename T> void put(QByteArray &out, T value)
{
    char buf[sizeof(T)];
    qToLittleEndian(value, buf);
    out.append(buf, qsizetype(sizeof(T)));
}

// Cut to 65535 bytes so the length fits its 16-bit count.
void putText16(QByteArray &out, const QString &text)
{
    QByteArray b = platform::toAnsi(text);
    if (b.size() > 0xFFFF)
        b.truncate(0xFFFF);
    put<quint16>(out, quint16(b.size()));
    out.append(b);
}

void putItem(QByteArray &out, const DupItem &item)
{
    put<qint32>(out, item.id);
    put<qint32>(out, item.pid);
    putText16(out, item.bt);
    put<qint32>(out, item.crc);
    put<qint32>(out, item.size);
    putText16(out, item.gs);
    // True is stored as -1; the reader takes any non-zero value as true.
    put<qint16>(out, item.zed ? qint16(-1) : qint16(0));
    put<qint16>(out, item.libNo);
}

// Reads in sequence; every read checks the bytes left first.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}
    qint64 left() const { return m_bytes.size() - m_pos; }
    // A failed read leaves the position unchanged.
    template <typename T> bool get(T &value)
    {
        if (left() < qint64(sizeof(T)))
            return false;
        value = qFromLittleEndian<T>(m_bytes.constData() + m_pos);
        m_pos += qsizetype(sizeof(T));
        return true;
    }
    bool bytes(qint64 n, QByteArray &out)
    {
        if (n < 0 || left() < n)
            return false;
        out = m_bytes.mid(m_pos, qsizetype(n));
        m_pos += qsizetype(n);
        return true;
    }
    bool text16(QString &out)
    {
        quint16 n = 0;
        QByteArray b;
        if (!get(n) || !bytes(n, b))
            return false;
        out = platform::fromAnsi(b);
        return true;
    }
    // Fields in putItem's order; libNo must name one of the libCount library files, counted from
    // 1.
    bool item(DupItem &it, qint16 libCount)
    {
        qint16 zed = 0;
        if (!get(it.id) || !get(it.pid) || !text16(it.bt) || !get(it.crc) || !get(it.size) || !text16(it.gs) ||
            !get(zed) || !get(it.libNo))
            return false;
        it.zed = zed != 0;
        return it.libNo >= 1 && it.libNo <= libCount;
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};
} // namespace

namespace DupFiles {

bool saveLibraryList(const QString &path, const QStringList &paths, QString *error, bool *nameInDoubt)
{
    QByteArray out;
    for (const QString &p : paths)
        out += platform::toAnsi(p) + "\r\n";
    return platform::writeFileAtomic(path, out, error, nameInDoubt);
}

QStringList loadLibraryList(const QString &path)
{
    vb::Array1<QString> lines;
    const int n = clsFilePath().loadTxtListFile(path, lines);
    QStringList out;
    // loadTxtListFile fills a 1-based array and answers the line count.
    for (int i = 1; i <= n; ++i)
        out << lines[i];
    return out;
}

QByteArray encodeResult(const QStringList &libFiles, const DupResult &result)
{
    QByteArray out;
    put<qint16>(out, qint16(libFiles.size()));
    for (const QString &f : libFiles) {
        const QByteArray b = platform::toAnsi(f);
        // The length is stored minus one: "ab" gives 1, an empty name -1; decodeResult reads u + 1
        // bytes.
        put<qint32>(out, qint32(b.size()) - 1);
        out.append(b);
    }
    put<qint32>(out, result.groupCount());
    for (const DupGroup &g : result.groups) {
        // A group without an original writes 0 and no items; orig 5 with dupCount 2 writes items
        // 5, 6 and 7.
        const qint32 dups = g.orig >= 0 ? g.dupCount : 0;
        put<qint32>(out, dups);
        if (dups <= 0)
            continue;
        for (qint32 i = g.orig; i <= g.orig + dups; ++i)
            putItem(out, result.items[size_t(i)]);
    }
    return out;
}

bool decodeResult(const QByteArray &bytes, QStringList &libFiles, DupResult &result)
{
    Reader in(bytes);
    qint16 n = 0;
    // Each name needs at least its four-byte length, so a count the remaining bytes cannot hold
    // fails before the loop.
    if (!in.get(n) || n < 0 || qint64(n) * 4 > in.left())
        return false;
    QStringList files;
    for (qint16 k = 0; k < n; ++k) {
        qint32 u = 0;
        QByteArray b;
        if (!in.get(u) || u < -1 || !in.bytes(qint64(u) + 1, b))
            return false;
        files << platform::fromAnsi(b);
    }
    qint32 groupCount = 0;
    // A count below one is refused, and so is one the bytes left cannot back with four bytes a
    // group.
    if (!in.get(groupCount) || groupCount < 1 || qint64(groupCount) * 4 > in.left())
        return false;
    DupResult got;
    got.groups.reserve(size_t(groupCount));
    for (qint32 g = 0; g < groupCount; ++g) {
        qint32 dups = 0;
        // dups 2 needs three records of at least 24 bytes, 72 bytes left.
        if (!in.get(dups) || dups < 0 || (dups > 0 && (qint64(dups) + 1) * kMinItemBytes > in.left()))
            return false;
        DupGroup group{-1, dups};
        if (dups > 0) {
            // orig points into the decoded item list, wherever the items stood when written.
            group.orig = qint32(got.items.size());
            for (qint32 i = 0; i <= dups; ++i) {
                DupItem item;
                if (!in.item(item, n))
                    return false;
                got.items.push_back(std::move(item));
            }
        }
        got.groups.push_back(group);
    }
    // Reached only when every record was read, so a failed decode leaves libFiles and result as
    // they were.
    libFiles = files;
    result = std::move(got);
    return true;
}

bool writeResult(const QString &path, const QStringList &libFiles, const DupResult &result, QString *error,
                 bool *nameInDoubt)
{
    return platform::writeFileAtomic(path, encodeResult(libFiles, result), error, nameInDoubt);
}

bool readResult(const QString &path, QStringList &libFiles, DupResult &result)
{
    QByteArray bytes;
    if (!platform::readFileBounded(path, kMaxResultFile, bytes))
        return false;
    return decodeResult(bytes, libFiles, result);
}
} // namespace DupFiles
