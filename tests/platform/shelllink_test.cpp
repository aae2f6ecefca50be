/*
 * Tests the reader and writer of Windows shortcut files and of internet shortcut files. Files
 * written by our serializer are read back field by field. Files assembled byte by byte with
 * Builder and its helpers check the forms the serializer never produces, and damaged, truncated
 * and mutated variants of them must be refused or read without harm. A fuzz corpus is then run
 * through both parsers, and whatever they accept must read back unchanged after serializing.
 */
#include "platform/InternetShortcut.h"
#include "platform/ShellLink.h"
#include "platform/codepage.h"

#include "testsupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Builds shortcut files by hand, field by field, in the forms Windows writes and ours does not: ANSI
// strings, link information without UTF-16 paths, network shares, item-ID lists, environment blocks.
struct Builder
{
    // Bytes appended so far; each helper writes to the end, so the order of calls is the order of
    // the fields in the file.
    QByteArray out;
    // Appends a 16-bit value low byte first, so 0x1234 becomes 34 12.
    void u16(uint16_t v)
    {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    }
    // Appends a 32-bit value little-endian, one byte per loop pass from the lowest.
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    }
    // Must be the first call on an empty Builder: the padding below fills up to 0x4C from
    // out.size(), and byte 60 is counted from the start of out.
    void header(uint32_t flags)
    {
        u32(0x4C);
        out.append(QByteArray::fromHex("0114020000000000C000000000000046"));
        u32(flags);
        // After 4 + 16 + 4 bytes, 52 zero bytes take the header to its full 0x4C (76) bytes.
        out.append(QByteArray(0x4C - out.size(), '\0'));
        out[60] = 1; // show command
    }
};

// Offsets are counted from the start of this block. The header of seven u32 fields is 0x1C bytes,
// and the volume part is 0x11 bytes (four u32 fields and a zero byte). The base path therefore
// starts at 0x2D, and the suffix starts just past the base path's terminating zero.
QByteArray ansiLinkInfo(const QByteArray &base, const QByteArray &suffix)
{
    Builder b;
    const uint32_t volumeOffset = 0x1C;
    const uint32_t baseOffset = volumeOffset + 0x11;
    const uint32_t suffixOffset = baseOffset + base.size() + 1;
    // Total block size: the offset of the suffix plus the suffix and its zero.
    const uint32_t size = suffixOffset + suffix.size() + 1;
    b.u32(size);
    b.u32(0x1C);
    b.u32(1);
    b.u32(volumeOffset);
    b.u32(baseOffset);
    // A zero network offset, because this block describes a local path.
    b.u32(0);
    b.u32(suffixOffset);
    b.u32(0x11);
    b.u32(3);
    b.u32(0x1234);
    b.u32(0x10);
    b.out.append('\0');
    b.out.append(base + '\0');
    b.out.append(suffix + '\0');
    return b.out;
}

// The inner block holds a 0x14-byte head followed by the share name. The outer block leaves volume
// and base offsets at zero and points only at the network part and the suffix. The reader must
// join these two parts into the target path.
QByteArray networkLinkInfo(const QByteArray &share, const QByteArray &suffix)
{
    Builder network;
    network.u32(0x14 + share.size() + 1);
    network.u32(0);
    network.u32(0x14);
    network.u32(0);
    network.u32(0);
    network.out.append(share + '\0');

    Builder b;
    const uint32_t networkOffset = 0x1C;
    const uint32_t suffixOffset = networkOffset + network.out.size();
    b.u32(suffixOffset + suffix.size() + 1);
    b.u32(0x1C);
    b.u32(2);
    b.u32(0);
    b.u32(0);
    b.u32(networkOffset);
    b.u32(suffixOffset);
    b.out.append(network.out);
    b.out.append(suffix + '\0');
    return b.out;
}

// A file as a Windows shell writes for a local file on a Chinese system: an item-ID list, ANSI link
// information, ANSI counted strings and an environment block.
QByteArray windowsStyleLink()
{
    // Each field is appended in file order: header, item list, link information, working folder,
    // arguments, environment block, and a closing zero u32.
    Builder b;
    b.header(0x1 | 0x2 | 0x10 | 0x20);
    // One 20-byte item whose leading size counts itself and its 0x12 filler bytes, then two zero
    // bytes ending the list: 22 bytes in all, the size the hostile-offset test relies on.
    const QByteArray idList = QByteArray::fromHex("1400") + QByteArray(0x12, 'i') + QByteArray::fromHex("0000");
    b.u16(static_cast<uint16_t>(idList.size()));
    b.out.append(idList);
    b.out.append(ansiLinkInfo(platform::toAnsi(QStringLiteral("C:\\书库\\")), platform::toAnsi("读我.txt")));
    const QByteArray dir = platform::toAnsi(QStringLiteral("C:\\书库"));
    // Counted strings carry a 16-bit byte count and no terminator; the arguments below are "/x "
    // with count 3.
    b.u16(static_cast<uint16_t>(dir.size()));
    b.out.append(dir);
    b.u16(3);
    b.out.append("/x ");
    // The environment block is 4 + 4 + 260 + 520 = 788 = 0x314 bytes, the figure the truncation
    // test subtracts from the end.
    Builder env;
    env.u32(0x314);
    env.u32(0xA0000001);
    env.out.append(QByteArray("%USERPROFILE%\\a.txt").leftJustified(260, '\0'));
    env.out.append(QByteArray(520, '\0'));
    b.out.append(env.out);
    b.u32(0);
    return b.out;
}
} // namespace

// Non-ASCII paths, a negative icon index and every scalar field must survive save and load through
// a real file.
TEST(ShellLink, WrittenFilesReadBack)
{
    platform::ShellLink link;
    link.targetPath = QStringLiteral("/home/读者/书/第一章.txt");
    link.workingDirectory = QStringLiteral("/home/读者/书");
    link.arguments = "--page 3";
    link.description = QStringLiteral("说明");
    link.iconLocation = "/usr/share/icons/a.png";
    link.iconIndex = -2;
    link.showCommand = 3;
    link.hotKey = 0x0641;

    QTemporaryDir dir;
    const QString file = dir.filePath("a.lnk");
    ASSERT_TRUE(link.save(file));
    platform::ShellLink back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.targetPath, link.targetPath);
    EXPECT_EQ(back.workingDirectory, link.workingDirectory);
    EXPECT_EQ(back.arguments, link.arguments);
    EXPECT_EQ(back.description, link.description);
    EXPECT_EQ(back.iconLocation, link.iconLocation);
    EXPECT_EQ(back.iconIndex, -2);
    EXPECT_EQ(back.showCommand, 3u);
    EXPECT_EQ(back.hotKey, 0x0641);
}

// The empty target and a target outside the 16-bit range of characters round-trip too. The stale
// working folder checks that parse resets fields that the new file leaves empty.
TEST(ShellLink, WindowsPathsAndEmptyFieldsReadBack)
{
    const QString targets[] = {QStringLiteral("C:\\Program Files\\书\\a.exe"), QString(), QStringLiteral("😀/x")};
    for (const QString &target : targets) {
        platform::ShellLink link;
        link.targetPath = target;
        platform::ShellLink back;
        back.workingDirectory = "stale";
        ASSERT_TRUE(back.parse(link.serialize()));
        EXPECT_EQ(back.targetPath, target);
        EXPECT_EQ(back.workingDirectory, "");
    }
}

// The expected target is the base path "C:\书库\" joined with the suffix "读我.txt" from the ANSI link
// information.
TEST(ShellLink, ReadsTheFormsWindowsWrites)
{
    platform::ShellLink link;
    ASSERT_TRUE(link.parse(windowsStyleLink()));
    EXPECT_EQ(link.targetPath, QStringLiteral("C:\\书库\\读我.txt"));
    EXPECT_EQ(link.workingDirectory, QStringLiteral("C:\\书库"));
    EXPECT_EQ(link.arguments, "/x ");

    Builder share;
    // Local link information is replaced by a network part; the expected target joins the share
    // and the suffix with a backslash.
    share.header(0x2 | 0x80);
    share.out.append(networkLinkInfo("\\\\server\\books", "new\\b.pdf"));
    share.u32(0);
    ASSERT_TRUE(link.parse(share.out));
    EXPECT_EQ(link.targetPath, "\\\\server\\books\\new\\b.pdf");
    EXPECT_EQ(link.workingDirectory, "");

    // The ANSI 260-byte half is left all zero, so the target can only come from the UTF-16 half
    // written just below.
    Builder envOnly; // no link information: the environment block names the target
    envOnly.header(0);
    envOnly.u32(0x314);
    envOnly.u32(0xA0000001);
    envOnly.out.append(QByteArray(260, '\0'));
    const QString envTarget = QStringLiteral("%WINDIR%\\记事本.exe");
    for (QChar c : envTarget)
        envOnly.u16(c.unicode());
    // Pads the UTF-16 half to its 520 bytes, two bytes per character written.
    envOnly.out.append(QByteArray(520 - 2 * envTarget.size(), '\0'));
    envOnly.u32(0);
    ASSERT_TRUE(link.parse(envOnly.out));
    EXPECT_EQ(link.targetPath, QStringLiteral("%WINDIR%\\记事本.exe"));
}

namespace {
// A file-entry item: short ANSI name, and a long UTF-16 name in an extension block of the given version.
QByteArray fileEntry(uint8_t type, const QByteArray &shortName, const QString &longName, uint16_t version)
{
    // The item's own 16-bit size comes first and is filled in once the item is complete.
    Builder item;
    item.u16(0); // size, set below
    item.out.append(char(type));
    item.out.append('\0');
    item.out.append(QByteArray(10, '\0')); // size, time, attributes
    QByteArray name = shortName + '\0';
    // The short name with its zero is padded to an even length.
    if (name.size() % 2)
        name.append('\0');
    item.out.append(name);
    // The block's start within the item, stored at the end of the block and again as the last two
    // bytes of the item.
    const uint16_t blockOffset = static_cast<uint16_t>(item.out.size());
    Builder block;
    block.u16(0);
    block.u16(version);
    block.u32(0xBEEF0004);
    block.out.append(QByteArray(10, '\0'));
    // The versions differ by which fixed fields precede the long name. Version 3 writes none of
    // the optional ones, while version 9 writes all of them.
    if (version >= 7)
        block.out.append(QByteArray(18, '\0'));
    block.u16(0);
    if (version >= 9)
        block.u32(0);
    if (version >= 8)
        block.u32(0);
    for (QChar c : longName)
        block.u16(c.unicode());
    block.u16(0);
    block.u16(blockOffset);
    // Only the low byte of the block size is written, which is enough for the short names used
    // here.
    block.out[0] = char(block.out.size() & 0xFF);
    item.out.append(block.out);
    item.u16(blockOffset);
    item.out[0] = char(item.out.size() & 0xFF);
    item.out[1] = char(item.out.size() >> 8);
    return item.out;
}

// Wraps the items in a list ended by two zero bytes, after a header whose flags carry only the
// item-list bit.
QByteArray idListLink(const QList<QByteArray> &items)
{
    QByteArray list;
    for (const QByteArray &i : items)
        list.append(i);
    list.append(QByteArray(2, '\0'));
    Builder b;
    b.header(0x1);
    b.u16(static_cast<uint16_t>(list.size()));
    b.out.append(list);
    b.u32(0);
    return b.out;
}
} // namespace

TEST(ShellLink, ReadsTheTargetFromTheItemList)
{
    const QByteArray root = QByteArray::fromHex("14001F50E04FD020EA3A6910A2D808002B30309D");
    const QByteArray volume = QByteArray::fromHex("19002F") + QByteArray("C:\\").leftJustified(22, '\0');
    platform::ShellLink link;
    // The volume item gives "C:\". The folder item adds its long name from a version-9 block, and
    // the file item adds its long name from a version-3 block.
    ASSERT_TRUE(link.parse(idListLink({root, volume, fileEntry(0x31, "SHUKU~1", QStringLiteral("书库"), 9),
                                       fileEntry(0x32, "DUWO~1.TXT", QStringLiteral("读我.txt"), 3)})));
    EXPECT_EQ(link.targetPath, QStringLiteral("C:\\书库\\读我.txt"));

    ASSERT_TRUE(link.parse(idListLink({root, volume, fileEntry(0x31, "OLD", QString(), 2)})));
    EXPECT_EQ(link.targetPath, "C:\\OLD"); // no long name in old blocks: the short one

    // A list that names no file-system path, or whose items are damaged, gives no target but is no error.
    QByteArray damaged = fileEntry(0x32, "A.TXT", "a.txt", 9);
    // Byte size-2 is the low byte of the trailing offset, so the extension block's start now
    // points beyond the item.
    damaged[damaged.size() - 2] = char(0xF0); // extension offset past the item
    const QList<QByteArray> lists[] = {{root}, {fileEntry(0x32, "A.TXT", "a.txt", 9)}, {root, volume, damaged}};
    ASSERT_TRUE(link.parse(idListLink(lists[0])));
    EXPECT_EQ(link.targetPath, "");
    ASSERT_TRUE(link.parse(idListLink(lists[1])));
    EXPECT_EQ(link.targetPath, "");
    ASSERT_TRUE(link.parse(idListLink(lists[2])));
    // With its extension block unusable, the damaged item still gives its short name, as an old
    // block does.
    EXPECT_EQ(link.targetPath, "C:\\A.TXT");
}

// A failed parse must leave every field as it was, which the "kept" target checks.
TEST(ShellLink, RefusesWhatIsNotAShortcut)
{
    const QByteArray good = windowsStyleLink();
    QByteArray badClsid = good;
    badClsid[10] = 'x';
    QByteArray badSize = good;
    // The leading header size no longer equals 0x4C.
    badSize[0] = 0x4D;
    const QByteArray inputs[] = {QByteArray(), QByteArray("not a shortcut"), badClsid, badSize,
                                 QByteArray("[InternetShortcut]\r\nURL=http://a/\r\n")};
    for (const QByteArray &bytes : inputs) {
        platform::ShellLink link;
        link.targetPath = "kept";
        EXPECT_FALSE(link.parse(bytes));
        EXPECT_EQ(link.targetPath, "kept");
    }
}

TEST(ShellLink, TruncatedFilesAreRefusedNotRead)
{
    // Cut anywhere before the strings end, a file is refused; cutting only the extra data keeps the rest.
    const QByteArray good = windowsStyleLink();
    // Everything after the working folder and arguments is the 0x314-byte environment block plus
    // the closing zero u32. A cut at n >= stringsEnd therefore loses only that tail.
    const qsizetype stringsEnd = good.size() - 0x314 - 4;
    for (qsizetype n = 0; n < good.size(); ++n) {
        platform::ShellLink link;
        const bool ok = link.parse(good.left(n));
        if (n < stringsEnd)
            EXPECT_FALSE(ok) << n;
        else
            EXPECT_TRUE(ok && link.workingDirectory == QStringLiteral("C:\\书库")) << n;
    }
}

TEST(ShellLink, HostileSizesAndOffsetsAreRefused)
{
    const QByteArray good = windowsStyleLink();
    // The 16-bit list size sits right after the 76-byte header, and the link information follows
    // the 2-byte size and the 22-byte list.
    const qsizetype idListSize = 76;
    const qsizetype linkInfo = 76 + 2 + 0x16;
    auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Offsets within the link information are 16 for the base-path offset and 24 for the suffix
    // offset, the fifth and seventh u32 fields.
    const QByteArray inputs[] = {
        patched(idListSize, QByteArray::fromHex("FFFF")),        // list runs past the end
        patched(linkInfo, QByteArray::fromHex("FFFFFF7F")),      // link info larger than the file
        patched(linkInfo, QByteArray::fromHex("04000000")),      // smaller than its own header
        patched(linkInfo + 16, QByteArray::fromHex("FFFFFF7F")), // base path outside the block
        patched(linkInfo + 16, QByteArray::fromHex("F0FFFFFF")), // negative when read as signed
        patched(linkInfo + 24, QByteArray::fromHex("00010000")), // suffix outside the block
    };
    for (const QByteArray &bytes : inputs) {
        platform::ShellLink link;
        EXPECT_FALSE(link.parse(bytes));
    }
    // A base path without its terminating zero inside the block.
    QByteArray unterminated = good;
    // Only the low byte of the block size is read here, which is enough while the block stays
    // below 256 bytes.
    const qsizetype infoSize = static_cast<uchar>(good[linkInfo]);
    // Every byte from the base path to the end of the block is overwritten, including both
    // terminators.
    for (qsizetype i = linkInfo + 0x1C + 0x11; i < linkInfo + infoSize; ++i)
        unterminated[i] = 'a';
    platform::ShellLink link;
    EXPECT_FALSE(link.parse(unterminated));
}

TEST(ShellLink, SurvivesThousandsOfMutations)
{
    // Deterministic mutations of valid files: flipped bits, bytes set to edge values, cuts and
    // duplications. The reader must answer for each without reading outside the bytes (the sanitizer
    // build turns any stray read into a failure).
    platform::ShellLink ours;
    ours.targetPath = QStringLiteral("/书/a.txt");
    ours.workingDirectory = "/x";
    ours.arguments = "-a";
    const QByteArray seeds[] = {windowsStyleLink(), ours.serialize()};
    // A fixed seed makes every run mutate the same way, so a failing round can be reproduced.
    QRandomGenerator rng(151);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        // Rounds alternate between the Windows-style seed and our own serialized file.
        QByteArray b = seeds[round % 2];
        const int edits = rng.bounded(1, 6);
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            const qsizetype at = rng.bounded(b.size());
            switch (rng.bounded(5)) {
            case 0:
                b[at] = char(b[at] ^ (1 << rng.bounded(8)));
                break;
            case 1:
                // Replaces a byte with one of a few boundary values and small numbers.
                b[at] = char(QList<int>{0, 0x7F, 0x80, 0xFF, 0x14, 0x1C, 0x24}[rng.bounded(7)]);
                break;
            case 2:
                b.truncate(at);
                break;
            case 3:
                b.insert(at, b.mid(rng.bounded(b.size()), rng.bounded(1, 16)));
                break;
            default:
                b.remove(at, rng.bounded(1, 8));
                break;
            }
        }
        platform::ShellLink link;
        if (link.parse(b)) {
            ++accepted;
            (void)link.serialize();
        }
    }
    EXPECT_GT(accepted, 0); // the mutations are not all caught by the header check
}

TEST(ShellLink, TextsTooLongForTheFormatAreNotWritten)
{
    platform::ShellLink link;
    link.targetPath = "/a";
    // The text is longer than a 16-bit count can hold.
    link.arguments = QString(70000, 'a');
    EXPECT_TRUE(link.serialize().isEmpty());
    link.arguments.clear();
    // An embedded zero character also makes the target unwritable.
    link.targetPath = QString("a") + QChar(0) + "b";
    EXPECT_TRUE(link.serialize().isEmpty());
    QTemporaryDir dir;
    EXPECT_FALSE(link.save(dir.filePath("x.lnk")));
    // When serialization fails, save creates no file at all.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.lnk")));
}

TEST(InternetShortcut, RoundTripAndForms)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.url");
    platform::InternetShortcut s;
    s.url = QStringLiteral("http://例子.cn/书?a=1&b=%E4%B8%AD");
    ASSERT_TRUE(s.save(file));
    EXPECT_TRUE(testsupport::readFile(file).startsWith("[InternetShortcut]\r\nURL=http://"));
    platform::InternetShortcut back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.url, s.url);

    // The parser must take a section other than the first, a lower-case section name, blanks
    // around "=", quotes around the value and a UTF-8 byte-order mark. Another section's URL must
    // be ignored.
    const std::pair<QByteArray, QString> forms[] = {
        {"[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,2\r\n[InternetShortcut]\r\nIDList=\r\nURL=https://a/"
         "\r\n",
         "https://a/"},
        {"[internetshortcut]\nurl = \"http://b/\"\n", "http://b/"},
        {"\xEF\xBB\xBF[InternetShortcut]\nURL=http://\xE4\xB8\xAD/\n", QStringLiteral("http://中/")},
        {"[Other]\r\nURL=http://no/\r\n[InternetShortcut]\r\nURL=http://yes/\r\n", "http://yes/"},
    };
    for (const auto &[bytes, want] : forms) {
        platform::InternetShortcut p;
        ASSERT_TRUE(p.parse(bytes)) << bytes.toStdString();
        EXPECT_EQ(p.url, want);
    }
    // Each of these is refused: empty input, a URL outside any section, and a URL only in another
    // section.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("URL=http://a/"), QByteArray("[Other]\nURL=http://a/")})
        EXPECT_FALSE(platform::InternetShortcut().parse(bytes));
}

TEST(InternetShortcut, BlanksAndQuotesAtTheEndsSurvive)
{
    // Parsing strips quotes and blanks, as the forms above show, so serialize must write these
    // values in a way that brings back the ends exactly.
    for (const QString url : {" http://a/ ", "\"http://a/\"", "'x'", "\"", " \"a\"", "\" a"}) {
        platform::InternetShortcut s;
        s.url = url;
        platform::InternetShortcut back;
        ASSERT_TRUE(back.parse(s.serialize())) << url.toStdString();
        EXPECT_EQ(back.url, url);
    }
}

TEST(InternetShortcut, UrlWithALineBreakIsNotWritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.url");
    testsupport::writeFile(file, "[InternetShortcut]\r\nURL=http://old/\r\n");
    platform::InternetShortcut s;
    // The line break would put a line of its own into the file, so save must refuse it.
    s.url = "http://a/\r\nIconFile=/etc/passwd";
    EXPECT_FALSE(s.save(file));
    platform::InternetShortcut back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.url, "http://old/"); // the old file is whole
}

TEST(ShellLink, FuzzCorpusReadsSafelyAndRoundTrips)
{
    // The fuzz target's corpus, run as an ordinary test: each file is read without harm, and whatever is
    // accepted is written and read back to the same fields.
    const QDir corpus(testsupport::fixture("../fuzz/corpus/shelllink"));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    int links = 0, urls = 0;
    for (const QString &name : files) {
        const QByteArray bytes = testsupport::readFile(corpus.filePath(name));
        platform::ShellLink link;
        if (link.parse(bytes)) {
            ++links;
            const QByteArray again = link.serialize();
            platform::ShellLink back;
            // A parse can accept fields that serialize refuses to write, so the round-trip is
            // checked only when bytes come out.
            if (!again.isEmpty()) {
                ASSERT_TRUE(back.parse(again)) << name.toStdString();
                EXPECT_EQ(back.targetPath, link.targetPath) << name.toStdString();
                EXPECT_EQ(back.workingDirectory, link.workingDirectory) << name.toStdString();
                EXPECT_EQ(back.arguments, link.arguments) << name.toStdString();
                EXPECT_EQ(back.iconLocation, link.iconLocation) << name.toStdString();
            }
        }
        platform::InternetShortcut shortcut;
        if (shortcut.parse(bytes)) {
            ++urls;
            platform::InternetShortcut back;
            const QByteArray again = shortcut.serialize();
            if (!again.isEmpty()) {
                ASSERT_TRUE(back.parse(again)) << name.toStdString();
                EXPECT_EQ(back.url, shortcut.url) << name.toStdString();
            }
        }
    }
    // The corpus must hold at least one accepted file of each kind, or the round-trips above would
    // check nothing.
    EXPECT_GT(links, 0);
    EXPECT_GT(urls, 0);
}
