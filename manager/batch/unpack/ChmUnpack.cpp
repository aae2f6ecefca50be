#include "manager/batch/unpack/ChmUnpack.h"

#include "manager/batch/unpack/EntryPath.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chm_lib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

namespace batch {
namespace {

// ---- the file's own structure, read before chmlib sees it ----
//
// Layout (all little-endian): the "ITSF" header gives the directory's offset and length and where section 0
// (stored, uncompressed) starts. The directory is an "ITSP" header followed by fixed-size chunks; "PMGL" chunks
// list entries as (name length, name, section, offset, length), the numbers in the variable-length ENCINT
// form. The LZX settings are two entries of section 0: the control data ("LZXC": window size, reset interval,
// windows per reset) and the reset table (block length and the offsets of the blocks).

const QByteArray kControlData = "::DataSpace/Storage/MSCompressed/ControlData";
const QByteArray kResetTable =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

constexpr quint64 kMaxDirectory = 64ULL * 1024 * 1024;

struct Entry
{
    quint64 section = 0, offset = 0, length = 0;
};

quint32 u32(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint64 u64(const QByteArray &b, qsizetype at)
{
    return quint64(u32(b, at)) | quint64(u32(b, at + 4)) << 32;
}

std::optional<quint64> encint(const QByteArray &b, qsizetype &at, qsizetype end)
{
    quint64 value = 0;
    for (int i = 0; i < 9 && at < end; ++i) {
        const auto c = static_cast<unsigned char>(b.at(at++));
        value = value << 7 | (c & 0x7F);
        if (!(c & 0x80))
            return value;
    }
    return std::nullopt;
}

std::optional<QByteArray> readAt(QFile &f, quint64 offset, quint64 length)
{
    if (offset > quint64(f.size()) || length > quint64(f.size()) - offset || !f.seek(qint64(offset)))
        return std::nullopt;
    QByteArray b = f.read(qint64(length));
    if (quint64(b.size()) != length)
        return std::nullopt;
    return b;
}

bool isPowerOfTwo(quint64 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

QString checkControlData(const QByteArray &c)
{
    if (c.size() < 0x18 || c.mid(4, 4) != "LZXC")
        return QStringLiteral("LZX 控制数据无效");
    const quint32 version = u32(c, 8);
    quint64 reset = u32(c, 12);
    quint64 window = u32(c, 16);
    const quint64 perReset = u32(c, 20);
    // Version 2 counts in units of 32 K; version 1 in bytes. Nothing else is a format chmlib decodes.
    if (version == 2) {
        reset *= 0x8000;
        window *= 0x8000;
    } else if (version != 1) {
        return QStringLiteral("LZX 控制数据版本 %1 无效").arg(version);
    }
    // The LZX decoder takes windows of 2^15 to 2^21 bytes; resets fall on whole half-windows.
    if (!isPowerOfTwo(window) || window < (1u << 15) || window > (1u << 21))
        return QStringLiteral("LZX 窗口大小 %1 无效").arg(window);
    if (reset == 0 || reset % (window / 2) != 0 || perReset == 0 || perReset > 0xFFFF)
        return QStringLiteral("LZX 重置间隔无效");
    if (reset / (window / 2) * perReset > 0xFFFFFFFFULL)
        return QStringLiteral("LZX 重置间隔无效");
    return {};
}

QString checkResetTable(const QByteArray &t)
{
    if (t.size() < 0x28)
        return QStringLiteral("LZX 重置表无效");
    const quint32 version = u32(t, 0);
    const quint64 blocks = u32(t, 4);
    const quint64 tableOffset = u32(t, 12);
    const quint64 uncompressed = u64(t, 16);
    const quint64 blockLength = u64(t, 32);
    if (version != 2 || blockLength == 0 || blockLength > (1u << 21))
        return QStringLiteral("LZX 重置表无效");
    // Every block the content claims must have its offset in the table.
    if (tableOffset > quint64(t.size()) || blocks > (quint64(t.size()) - tableOffset) / 8 ||
        (uncompressed + blockLength - 1) / blockLength > blocks)
        return QStringLiteral("LZX 重置表无效");
    return {};
}

} // namespace

QString chmStructureFault(const QString &chmPath)
{
    QFile f(chmPath);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("不能读取");
    const std::optional<QByteArray> head = readAt(f, 0, 0x58);
    if (!head || !head->startsWith("ITSF"))
        return QStringLiteral("不是 chm 文件");
    const quint32 version = u32(*head, 4);
    const quint64 dirOffset = u64(*head, 0x48);
    const quint64 dirLength = u64(*head, 0x50);
    quint64 dataOffset = dirOffset + std::min(dirLength, kMaxDirectory);
    if (version >= 3) {
        const std::optional<QByteArray> more = readAt(f, 0x58, 8);
        if (!more)
            return QStringLiteral("文件头不完整");
        dataOffset = u64(*more, 0);
    }
    if (dirLength < 0x54 || dirLength > kMaxDirectory)
        return QStringLiteral("目录长度无效");
    const std::optional<QByteArray> dir = readAt(f, dirOffset, dirLength);
    if (!dir || !dir->startsWith("ITSP"))
        return QStringLiteral("目录无效");
    const quint64 headerLength = u32(*dir, 8);
    const quint64 chunk = u32(*dir, 0x10);
    if (headerLength < 0x54 || chunk < 0x14 || headerLength > dirLength)
        return QStringLiteral("目录无效");
    // Every whole chunk the directory holds is looked at, whatever its count field says.
    const quint64 chunks = (dirLength - headerLength) / chunk;

    std::optional<Entry> control, table;
    bool compressed = false;
    for (quint64 i = 0; i < chunks; ++i) {
        const auto base = qsizetype(headerLength + i * chunk);
        if (dir->mid(base, 4) != "PMGL")
            continue;
        const quint32 freeSpace = u32(*dir, base + 4);
        if (freeSpace > chunk - 0x14)
            return QStringLiteral("目录无效");
        const qsizetype end = base + qsizetype(chunk - freeSpace);
        qsizetype at = base + 0x14;
        while (at < end) {
            const std::optional<quint64> nameLength = encint(*dir, at, end);
            if (!nameLength || *nameLength > quint64(end - at))
                return QStringLiteral("目录无效");
            const QByteArray name = dir->mid(at, qsizetype(*nameLength));
            at += qsizetype(*nameLength);
            const std::optional<quint64> section = encint(*dir, at, end);
            const std::optional<quint64> offset = encint(*dir, at, end);
            const std::optional<quint64> length = encint(*dir, at, end);
            if (!section || !offset || !length)
                return QStringLiteral("目录无效");
            const Entry e{*section, *offset, *length};
            if (name == kControlData)
                control = e;
            else if (name == kResetTable)
                table = e;
            else if (e.section == 1 && e.length > 0)
                compressed = true;
        }
    }
    // A file that stores everything in section 0 never reaches the LZX decoder.
    if (!compressed && !control && !table)
        return {};
    if (!control || !table || control->section != 0 || table->section != 0)
        return QStringLiteral("缺少 LZX 控制数据");
    const quint64 limit = 1024 * 1024;
    if (control->length > limit || table->length > 16 * limit)
        return QStringLiteral("LZX 控制数据无效");
    const auto content = [&](const Entry &e) -> std::optional<QByteArray> {
        if (dataOffset > quint64(f.size()) || e.offset > quint64(f.size()) - dataOffset)
            return std::nullopt;
        return readAt(f, dataOffset + e.offset, e.length);
    };
    const std::optional<QByteArray> c = content(*control);
    const std::optional<QByteArray> t = content(*table);
    if (!c || !t)
        return QStringLiteral("LZX 控制数据越出文件");
    const QString fault = checkControlData(*c);
    return fault.isEmpty() ? checkResetTable(*t) : fault;
}

namespace {
int collectUnit(chmFile *, chmUnitInfo *ui, void *context)
{
    static_cast<std::vector<chmUnitInfo> *>(context)->push_back(*ui);
    return CHM_ENUMERATOR_CONTINUE;
}
} // namespace

namespace {
// A failure of the disk, its errno after a tab: the program that reads these lines says the cause in words.
QString withCause(const QString &text, int error)
{
    return error != 0 ? text + u'\t' + QString::number(error) : text;
}
} // namespace

int unpackChm(const QString &chmPath, const QString &folder, QStringList &skipped, QString &error)
{
    const QString fault = chmStructureFault(chmPath);
    if (!fault.isEmpty()) {
        error = fault;
        return kChmDamaged;
    }
    const qint64 chmSize = QFileInfo(chmPath).size();
    std::unique_ptr<chmFile, decltype(&chm_close)> chm(chm_open(QFile::encodeName(chmPath).constData()), &chm_close);
    if (!chm) {
        error = QStringLiteral("不能读取 chm 文件");
        return kChmDamaged;
    }
    std::vector<chmUnitInfo> units;
    if (chm_enumerate(chm.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, &collectUnit, &units) == 0) {
        error = QStringLiteral("chm 文件已损坏");
        return kChmDamaged;
    }
    std::vector<unsigned char> buffer(64 * 1024);
    for (chmUnitInfo &ui : units) {
        ui.path[CHM_MAX_PATHLEN] = '\0';
        const QString name = QString::fromUtf8(ui.path);
        // Names inside a .chm are rooted at "/": one leading slash is the file's own root, not the disk's.
        const QString rel = safeEntryPath(name.startsWith(u'/') ? name.mid(1) : name);
        if (rel.isEmpty()) {
            skipped << name + QStringLiteral("：路径越出目标目录");
            continue;
        }
        // The lengths come from the file itself: an uncompressed entry must lie within the file, and a
        // compressed one cannot plausibly unpack to more than a fixed multiple of it.
        const bool plain = ui.space == CHM_UNCOMPRESSED;
        if ((plain && ui.length > quint64(chmSize)) || ui.length > quint64(chmSize) * kChmMaxExpansion) {
            error = name + QStringLiteral("：长度超出文件");
            return kChmDamaged;
        }
        const QString dest = folder + u'/' + rel;
        // Not platform::makeFolder: this helper links no platform code and writes only in its caller's fresh work
        // folder.
        errno = 0;
        if (!QDir().mkpath(QFileInfo(dest).path())) {
            skipped << withCause(name + QStringLiteral("：目录不能建立"), errno);
            continue;
        }
        QFile out(dest);
        errno = 0;
        if (!out.open(QIODevice::WriteOnly)) {
            skipped << withCause(name + QStringLiteral("：不能写入"), errno);
            continue;
        }
        for (quint64 at = 0; at < ui.length;) {
            const LONGINT64 want = LONGINT64(std::min<quint64>(buffer.size(), ui.length - at));
            const LONGINT64 got = chm_retrieve_object(chm.get(), &ui, buffer.data(), at, want);
            if (got <= 0) {
                error = name + QStringLiteral("：chm 文件已损坏");
                return kChmDamaged;
            }
            errno = 0;
            if (out.write(reinterpret_cast<const char *>(buffer.data()), got) != got) {
                error = withCause(name + QStringLiteral("：不能写入"), errno);
                return kChmWriteFailed;
            }
            at += quint64(got);
        }
        errno = 0;
        if (!out.flush()) {
            error = withCause(name + QStringLiteral("：不能写入"), errno);
            return kChmWriteFailed;
        }
        out.close();
    }
    return kChmUnpacked;
}

} // namespace batch
