#include "platform/ShellLink.h"
#include "platform/atomicfile.h"

#include "platform/codepage.h"

#include <optional>

namespace platform {
namespace {
// Layout of a shortcut file: a 76-byte header, then (each only when its flag is set) the item-ID list, the
// link information, the counted strings in a fixed order, and extra-data blocks ending in a block of size
// less than 4. All numbers are little-endian.
constexpr uint32_t headerSize = 0x4C;
constexpr unsigned char linkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

enum LinkFlag : uint32_t {
    HasLinkTargetIDList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
};

enum LinkInfoFlag : uint32_t {
    VolumeIDAndLocalBasePath = 0x1,
    CommonNetworkRelativeLinkAndPathSuffix = 0x2,
};

constexpr uint32_t environmentBlockSignature = 0xA0000001;
constexpr uint32_t environmentBlockSize = 0x314; // 8 + 260 ANSI bytes + 520 UTF-16 bytes
constexpr uint32_t driveFixed = 3;

// Bounds-checked reads over one range of the file; every answer is empty when it would leave the range.
class Bytes
{
public:
    Bytes(const QByteArray &data, qsizetype begin, qsizetype end) : m_data(data), m_begin(begin), m_end(end) {}

    qsizetype size() const { return m_end - m_begin; }

    // A sub-range [offset, offset + length) of this range.
    std::optional<Bytes> sub(qsizetype offset, qsizetype length) const
    {
        if (offset < 0 || length < 0 || offset > size() || length > size() - offset)
            return std::nullopt;
        return Bytes(m_data, m_begin + offset, m_begin + offset + length);
    }

    std::optional<uint8_t> u8(qsizetype offset) const
    {
        if (offset < 0 || offset >= size())
            return std::nullopt;
        return static_cast<uint8_t>(at(offset));
    }

    std::optional<uint16_t> u16(qsizetype offset) const
    {
        if (offset < 0 || offset > size() - 2)
            return std::nullopt;
        return static_cast<uint16_t>(at(offset) | at(offset + 1) << 8);
    }

    std::optional<uint32_t> u32(qsizetype offset) const
    {
        if (offset < 0 || offset > size() - 4)
            return std::nullopt;
        return static_cast<uint32_t>(at(offset)) | static_cast<uint32_t>(at(offset + 1)) << 8 |
               static_cast<uint32_t>(at(offset + 2)) << 16 | static_cast<uint32_t>(at(offset + 3)) << 24;
    }

    // An ANSI string ending in a zero byte that must lie inside the range.
    std::optional<QString> ansiz(qsizetype offset) const
    {
        if (offset < 0 || offset >= size())
            return std::nullopt;
        for (qsizetype i = offset; i < size(); ++i)
            if (at(i) == 0)
                return fromAnsi(m_data.constData() + m_begin + offset, i - offset);
        return std::nullopt;
    }

    // A UTF-16LE string ending in a zero code unit that must lie inside the range.
    std::optional<QString> utf16z(qsizetype offset) const
    {
        if (offset < 0 || offset >= size())
            return std::nullopt;
        QString s;
        for (qsizetype i = offset; i + 1 < size(); i += 2) {
            const char16_t unit = static_cast<char16_t>(at(i) | at(i + 1) << 8);
            if (unit == 0)
                return s;
            s.append(QChar(unit));
        }
        return std::nullopt;
    }

    // Text of a fixed-size field that may end early in a zero.
    QString ansiField(qsizetype offset, qsizetype length) const
    {
        qsizetype n = 0;
        while (n < length && at(offset + n) != 0)
            ++n;
        return fromAnsi(m_data.constData() + m_begin + offset, n);
    }
    QString utf16Field(qsizetype offset, qsizetype units) const
    {
        QString s;
        for (qsizetype i = 0; i < units; ++i) {
            const char16_t unit = static_cast<char16_t>(at(offset + 2 * i) | at(offset + 2 * i + 1) << 8);
            if (unit == 0)
                break;
            s.append(QChar(unit));
        }
        return s;
    }

    QString utf16(qsizetype offset, qsizetype units) const
    {
        QString s(units, Qt::Uninitialized);
        for (qsizetype i = 0; i < units; ++i)
            s[i] = QChar(static_cast<char16_t>(at(offset + 2 * i) | at(offset + 2 * i + 1) << 8));
        return s;
    }
    QString ansi(qsizetype offset, qsizetype length) const
    {
        return fromAnsi(m_data.constData() + m_begin + offset, length);
    }

private:
    // Callers have checked the offset.
    unsigned int at(qsizetype offset) const { return static_cast<unsigned char>(m_data.at(m_begin + offset)); }

    const QByteArray &m_data;
    qsizetype m_begin;
    qsizetype m_end;
};

// The target that a link-information structure names; empty when the structure is damaged. A structure
// with neither a local path nor a network share gives an empty text.
std::optional<QString> linkInfoTarget(const Bytes &info)
{
    const auto headerLen = info.u32(4);
    const auto flags = info.u32(8);
    const auto localBaseOffset = info.u32(16);
    const auto networkOffset = info.u32(20);
    const auto suffixOffset = info.u32(24);
    if (!headerLen || !flags || !localBaseOffset || !networkOffset || !suffixOffset)
        return std::nullopt;
    const bool hasUnicode = *headerLen >= 0x24;
    std::optional<uint32_t> localBaseUnicode, suffixUnicode;
    if (hasUnicode) {
        localBaseUnicode = info.u32(28);
        suffixUnicode = info.u32(32);
        if (!localBaseUnicode || !suffixUnicode)
            return std::nullopt;
    }

    auto suffix = [&]() -> std::optional<QString> {
        if (hasUnicode && *suffixUnicode != 0)
            return info.utf16z(*suffixUnicode);
        if (*suffixOffset == 0)
            return QString();
        return info.ansiz(*suffixOffset);
    };

    if (*flags & VolumeIDAndLocalBasePath) {
        std::optional<QString> base;
        if (hasUnicode && *localBaseUnicode != 0)
            base = info.utf16z(*localBaseUnicode);
        else
            base = info.ansiz(*localBaseOffset);
        const auto tail = suffix();
        if (!base || !tail)
            return std::nullopt;
        return *base + *tail;
    }
    if (*flags & CommonNetworkRelativeLinkAndPathSuffix) {
        const auto networkSize = info.u32(*networkOffset);
        if (!networkSize || *networkSize < 0x14)
            return std::nullopt;
        const auto network = info.sub(*networkOffset, *networkSize);
        if (!network)
            return std::nullopt;
        const auto netNameOffset = network->u32(8);
        if (!netNameOffset)
            return std::nullopt;
        std::optional<QString> netName;
        if (*netNameOffset > 0x14) {
            const auto netNameUnicode = network->u32(20);
            if (!netNameUnicode)
                return std::nullopt;
            netName = network->utf16z(*netNameUnicode);
        } else {
            netName = network->ansiz(*netNameOffset);
        }
        const auto tail = suffix();
        if (!netName || !tail)
            return std::nullopt;
        if (tail->isEmpty() || netName->endsWith(u'\\'))
            return *netName + *tail;
        return *netName + u'\\' + *tail;
    }
    return QString();
}

// The long name in a file entry's extension block (signature 0xBEEF0004); its place depends on the
// block's version.
std::optional<QString> longName(const Bytes &item, qsizetype blockOffset)
{
    const auto block = item.sub(blockOffset, item.size() - blockOffset);
    if (!block || block->u32(4) != 0xBEEF0004u)
        return std::nullopt;
    const auto version = block->u16(2);
    if (!version || *version < 3)
        return std::nullopt;
    qsizetype nameOffset = 18;
    if (*version >= 7)
        nameOffset += 18; // reserved, file reference, reserved
    nameOffset += 2;      // size of the localised name
    if (*version >= 9)
        nameOffset += 4;
    if (*version >= 8)
        nameOffset += 4;
    return block->utf16z(nameOffset);
}

// The file-system path that an item-ID list names: a volume item ("C:\") followed by file entries.
// Empty when the list names anything else (a control panel, a network place) or is damaged.
QString idListTarget(const Bytes &list)
{
    QString path;
    bool volume = false;
    for (qsizetype off = 0;;) {
        const auto itemSize = list.u16(off);
        if (!itemSize || *itemSize == 0)
            break;
        const auto item = list.sub(off, *itemSize);
        if (*itemSize < 3 || !item)
            return {};
        off += *itemSize;
        const uint8_t type = *item->u8(2);
        if (type == 0x1F && !volume) // the computer or desktop folder itself
            continue;
        if ((type & 0x70) == 0x20 && !volume) {
            const auto name = item->ansiz(3);
            if (!name)
                return {};
            path = *name;
            volume = true;
            continue;
        }
        if ((type & 0x70) != 0x30 || !volume)
            return {};
        std::optional<QString> name;
        if (const auto extension = item->u16(*itemSize - 2); extension && *extension >= 14)
            name = longName(*item, *extension);
        if (!name || name->isEmpty())
            name = (type & 0x04) ? item->utf16z(14) : item->ansiz(14);
        if (!name || name->isEmpty())
            return {};
        if (!path.endsWith(u'\\'))
            path += u'\\';
        path += *name;
    }
    return volume ? path : QString();
}

void putU16(QByteArray &out, uint16_t v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void putU32(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void setU32(QByteArray &out, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putUtf16(QByteArray &out, const QString &s)
{
    for (QChar c : s)
        putU16(out, c.unicode());
}

// The link information of a local target: volume, base path in ANSI and in UTF-16, empty suffixes.
QByteArray localLinkInfo(const QString &target)
{
    QByteArray info;
    constexpr uint32_t infoHeader = 0x24;
    for (uint32_t i = 0; i < infoHeader; i += 4)
        putU32(info, 0);
    setU32(info, 4, infoHeader);
    setU32(info, 8, VolumeIDAndLocalBasePath);

    setU32(info, 12, static_cast<uint32_t>(info.size()));
    putU32(info, 0x11); // volume size: 16 bytes of fields and an empty label
    putU32(info, driveFixed);
    putU32(info, 0); // serial number
    putU32(info, 0x10);
    info.append('\0');

    setU32(info, 16, static_cast<uint32_t>(info.size()));
    info.append(toAnsi(target));
    info.append('\0');
    setU32(info, 24, static_cast<uint32_t>(info.size()));
    info.append('\0');
    setU32(info, 28, static_cast<uint32_t>(info.size()));
    putUtf16(info, target);
    putU16(info, 0);
    setU32(info, 32, static_cast<uint32_t>(info.size()));
    putU16(info, 0);

    setU32(info, 0, static_cast<uint32_t>(info.size()));
    return info;
}
} // namespace

bool ShellLink::parse(const QByteArray &bytes)
{
    const Bytes file(bytes, 0, bytes.size());
    if (file.size() < headerSize || file.u32(0) != headerSize)
        return false;
    for (int i = 0; i < 16; ++i)
        if (static_cast<unsigned char>(bytes.at(4 + i)) != linkClsid[i])
            return false;
    const uint32_t flags = *file.u32(20);

    ShellLink link;
    link.iconIndex = static_cast<int32_t>(*file.u32(56));
    link.showCommand = *file.u32(60);
    link.hotKey = *file.u16(64);

    qsizetype pos = headerSize;
    QString idTarget;
    if (flags & HasLinkTargetIDList) {
        const auto listSize = file.u16(pos);
        if (!listSize || !file.sub(pos + 2, *listSize))
            return false;
        idTarget = idListTarget(*file.sub(pos + 2, *listSize));
        pos += 2 + *listSize;
    }

    QString infoTarget;
    if (flags & HasLinkInfo) {
        const auto infoSize = file.u32(pos);
        if (!infoSize || *infoSize < 0x1C)
            return false;
        const auto info = file.sub(pos, *infoSize);
        if (!info)
            return false;
        const auto target = linkInfoTarget(*info);
        if (!target)
            return false;
        infoTarget = *target;
        pos += *infoSize;
    }

    const bool unicode = flags & IsUnicode;
    const std::pair<uint32_t, QString *> strings[] = {
        {HasName, &link.description},    {HasRelativePath, &link.relativePath}, {HasWorkingDir, &link.workingDirectory},
        {HasArguments, &link.arguments}, {HasIconLocation, &link.iconLocation},
    };
    for (const auto &[flag, field] : strings) {
        if (!(flags & flag))
            continue;
        const auto count = file.u16(pos);
        if (!count)
            return false;
        const qsizetype length = unicode ? 2 * qsizetype(*count) : *count;
        if (!file.sub(pos + 2, length))
            return false;
        *field = unicode ? file.utf16(pos + 2, *count) : file.ansi(pos + 2, *count);
        pos += 2 + length;
    }

    QString environmentTarget;
    while (true) {
        const auto blockSize = file.u32(pos);
        if (!blockSize || *blockSize < 8)
            break;
        const auto block = file.sub(pos, *blockSize);
        if (!block)
            break;
        if (block->u32(4) == environmentBlockSignature && *blockSize >= environmentBlockSize) {
            environmentTarget = block->utf16Field(268, 260);
            if (environmentTarget.isEmpty())
                environmentTarget = block->ansiField(8, 260);
        }
        pos += *blockSize;
    }

    // The link information names the target most plainly; a shortcut without it still names its target
    // in the environment block or the item-ID list.
    link.targetPath = !infoTarget.isEmpty() ? infoTarget : !environmentTarget.isEmpty() ? environmentTarget : idTarget;
    *this = link;
    return true;
}

QByteArray ShellLink::serialize() const
{
    if (targetPath.contains(QChar(0)))
        return {};
    const std::pair<uint32_t, const QString *> strings[] = {
        {HasName, &description},    {HasRelativePath, &relativePath}, {HasWorkingDir, &workingDirectory},
        {HasArguments, &arguments}, {HasIconLocation, &iconLocation},
    };
    uint32_t flags = IsUnicode;
    if (!targetPath.isEmpty())
        flags |= HasLinkInfo;
    for (const auto &[flag, field] : strings) {
        if (field->size() > 0xFFFF)
            return {};
        if (!field->isEmpty())
            flags |= flag;
    }

    QByteArray out;
    putU32(out, headerSize);
    out.append(reinterpret_cast<const char *>(linkClsid), sizeof linkClsid);
    putU32(out, flags);
    putU32(out, 0); // file attributes of the target: unknown here
    for (int i = 0; i < 3 * 8 + 4; ++i)
        out.append('\0'); // creation, access and write times, target size
    putU32(out, static_cast<uint32_t>(iconIndex));
    putU32(out, showCommand);
    putU16(out, hotKey);
    for (int i = 0; i < 10; ++i)
        out.append('\0');

    if (flags & HasLinkInfo)
        out.append(localLinkInfo(targetPath));
    for (const auto &[flag, field] : strings) {
        if (!(flags & flag))
            continue;
        putU16(out, static_cast<uint16_t>(field->size()));
        putUtf16(out, *field);
    }
    putU32(out, 0); // end of extra data
    return out;
}

bool ShellLink::load(const QString &file)
{
    QByteArray bytes;
    return readFileBounded(file, maxFileSize, bytes) && parse(bytes);
}

bool ShellLink::save(const QString &file, QString *error, bool *nameInDoubt) const
{
    if (nameInDoubt)
        *nameInDoubt = false;
    const QByteArray bytes = serialize();
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("链接文字不能写成快捷方式");
        return false;
    }
    return writeFileAtomic(file, bytes, error, nameInDoubt);
}
} // namespace platform
