// The duplicate finder's files: the library list and the result file, byte for byte, and damaged result
// files that must change nothing.
#include "dupfixture.h"

#include "manager/tools/DupFiles.h"
#include "platform/codepage.h"
#include "testsupport.h"

namespace {
// The size follows from the id (1000 + id) and pid and format are fixed, so records differ only in
// the given fields.
DupItem item(qint32 id, const QString &bt, qint32 crc, qint16 libNo, bool zed = false)
{
    DupItem it;
    it.id = id;
    it.pid = 2;
    it.bt = bt;
    it.crc = crc;
    it.size = 1000 + id;
    it.gs = QStringLiteral("txt");
    it.zed = zed;
    it.libNo = libNo;
    return it;
}

// Three groups: one with two duplicates, one without (stored as its 0 only), one with one.
DupResult sampleResult()
{
    DupResult r;
    r.items = {item(1, QStringLiteral("红楼梦"), -3, 1),
               item(2, QStringLiteral("红楼梦"), -3, 2, true),
               item(3, QString(), -3, 2),
               item(4, QStringLiteral("单"), 5, 1),
               item(5, QStringLiteral("a"), 9, 1),
               item(6, QStringLiteral("b"), 9, 1)};
    // Each pair is an original's index into items and its duplicate count: items 0 to 2, item 3
    // alone, items 4 and 5.
    r.groups = {{0, 2}, {3, 0}, {4, 1}};
    return r;
}
} // namespace

TEST(DupFiles, TheSmallestResultFileIsEighteenBytes)
{
    DupResult empty;
    const QByteArray bytes = DupFiles::encodeResult({QStringLiteral("/d/a.mdb")}, empty);
    // The library count, one path's length field, its eight bytes and a group count of 0: 2 + 4 +
    // 8 + 4 = 18.
    EXPECT_EQ(bytes.toHex(' '), QByteArray("01 00 07 00 00 00 2f 64 2f 61 2e 6d 64 62 00 00 00 00"));
    // No groups: it cannot be loaded.
    QStringList files{QStringLiteral("keep")};
    DupResult result = sampleResult();
    EXPECT_FALSE(DupFiles::decodeResult(bytes, files, result));
    // A refused decode leaves both outputs as they were, files and the three sample groups alike.
    EXPECT_EQ(files, QStringList{QStringLiteral("keep")});
    EXPECT_EQ(result.groupCount(), 3);
}

TEST(DupFiles, AResultComesBackWholeWithChineseInAnsi)
{
    const DupResult saved = sampleResult();
    const QStringList libs{QStringLiteral("/书库/甲.mdb"), QStringLiteral("/书库/乙.mdb")};
    const QByteArray bytes = DupFiles::encodeResult(libs, saved);

    // The title of three Chinese characters is six ANSI bytes, right after id and pid of the first item.
    const int firstItem = 2 + 2 * 4 + platform::toAnsi(libs[0]).size() + platform::toAnsi(libs[1]).size() + 4 + 4;
    // The title length is a little-endian 16-bit count of ANSI bytes, here 6.
    EXPECT_EQ(bytes.mid(firstItem + 8, 2).toHex(), QByteArray("0600"));
    EXPECT_EQ(platform::fromAnsi(bytes.mid(firstItem + 10, 6)), QStringLiteral("红楼梦"));

    QStringList files;
    DupResult loaded;
    ASSERT_TRUE(DupFiles::decodeResult(bytes, files, loaded));
    EXPECT_EQ(files, libs);
    ASSERT_EQ(loaded.groupCount(), 3);
    EXPECT_EQ(loaded.groups[1].orig, -1) << "a group without duplicates keeps no original";
    EXPECT_EQ(loaded.groups[1].dupCount, 0);
    // Every stored record in order, fields and all.
    std::vector<DupItem> expected = saved.items;
    // Item 3 is the group without duplicates, which is not stored, so the loaded items skip it.
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(loaded.items, expected);
}

TEST(DupFiles, DamagedResultFilesAreRefusedAndChangeNothing)
{
    const QByteArray good =
        DupFiles::encodeResult({QStringLiteral("/a.mdb"), QStringLiteral("/b.mdb")}, sampleResult());
    const auto le32 = [](qint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
        return b;
    };
    // Offsets: n at 0, the two paths at 2 and 12, G at 22, the first dupCount at 26, the first item at 30.
    const int groupCountAt = 22, firstDupCountAt = 26, firstLibNoAt = 30 + 4 + 4 + 2 + 6 + 4 + 4 + 2 + 3 + 2;
    QByteArray badLibNo = good, zeroLibNo = good, hugeGroups = good, hugeDups = good, hugePath = good,
               negativePath = good, negativeCount = good;
    badLibNo[firstLibNoAt] = 3;
    zeroLibNo[firstLibNoAt] = 0;
    hugeGroups.replace(groupCountAt, 4, le32(0x7FFFFFFF));
    hugeDups.replace(firstDupCountAt, 4, le32(0x10000000));
    hugePath.replace(2, 4, le32(0x7FFFFFF0));
    negativePath.replace(2, 4, le32(-2));
    // Byte 1 is the high byte of the 16-bit library count; 0xFF there makes the count negative.
    negativeCount[1] = char(0xFF);
    const QList<QPair<const char *, QByteArray>> cases = {
        {"truncated in an item", good.left(good.size() - 3)},
        {"truncated in a path", good.left(8)},
        {"empty", QByteArray()},
        {"library number past the list", badLibNo},
        {"library number 0", zeroLibNo},
        {"huge group count", hugeGroups},
        {"huge duplicate count", hugeDups},
        {"huge path length", hugePath},
        {"path length below -1", negativePath},
        {"negative library count", negativeCount},
    };
    {
        QStringList files;
        DupResult r;
        ASSERT_TRUE(DupFiles::decodeResult(good, files, r)) << "the unchanged file is good";
        // The first item's library number is 1, so 3 points past the two-library list and 0 lies
        // below its 1-based range.
        EXPECT_EQ(good.mid(firstLibNoAt, 2).toHex(), QByteArray("0100"));
    }
    for (const auto &[name, bytes] : cases) {
        QStringList files{QStringLiteral("before")};
        DupResult result = sampleResult();
        EXPECT_FALSE(DupFiles::decodeResult(bytes, files, result)) << name;
        EXPECT_EQ(files, QStringList{QStringLiteral("before")}) << name;
        EXPECT_EQ(result.items, sampleResult().items) << name;
    }
}

TEST(DupFiles, SavingReplacesAnOldFileAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("datacompare.bin"));
    ASSERT_TRUE(DupFiles::writeResult(path, {QStringLiteral("/a.mdb")}, sampleResult()));
    // The second list is longer and in another order; reading back shows it replaced the first
    // file rather than extending it.
    ASSERT_TRUE(DupFiles::writeResult(path, {QStringLiteral("/b.mdb"), QStringLiteral("/a.mdb")}, sampleResult()));
    QStringList files;
    DupResult loaded;
    ASSERT_TRUE(DupFiles::readResult(path, files, loaded));
    EXPECT_EQ(files, (QStringList{QStringLiteral("/b.mdb"), QStringLiteral("/a.mdb")}));
    // A missing file fails and leaves files as the earlier read set them.
    EXPECT_FALSE(DupFiles::readResult(dir.filePath(QStringLiteral("none.bin")), files, loaded));
    EXPECT_EQ(files.size(), 2);
}

TEST(DupFiles, TheLibraryListIsOneTrimmedPathALine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mdblist.txt"));
    ASSERT_TRUE(DupFiles::saveLibraryList(path, {QStringLiteral("/书库/甲.mdb"), QStringLiteral("/b.mdb")}));
    // Saved in the ANSI code page with CRLF after every path, the last included.
    EXPECT_EQ(testsupport::readFile(path), platform::toAnsi(QStringLiteral("/书库/甲.mdb")) + "\r\n/b.mdb\r\n");
    // Blank and whitespace-only lines are dropped, outer spaces trimmed, inner spaces kept, and LF
    // endings read like CRLF.
    testsupport::writeFile(path, "\r\n   /a.mdb  \r\n\r\n  \n/b c.mdb\n");
    EXPECT_EQ(DupFiles::loadLibraryList(path), (QStringList{QStringLiteral("/a.mdb"), QStringLiteral("/b c.mdb")}));
}
