/*
 * Tests Modtree3's shared static table of compression flags for file formats: how the loader fills
 * it from key texts, how entries are read and set, and how isCompressType decides. The table and
 * the every-format switch are shared static state, so the fixture resets both around each test.
 * The tests check that an empty table compresses everything, that a format without its own exact
 * entry follows the 其它 entry, and that the switch overrides the table.
 */
#include "store/Modtree2.h"
#include "store/Modtree3.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {
// Fills the table as the manager's settings loader does, from a map of key texts.
void loadFrom(const QHash<QString, QString> &keys)
{
    // The callback is asked for each type name, and a key absent from the map yields an empty text
    // through QHash::value.
    Modtree3::loadTypeCompress([&](const QString &type) { return keys.value(type); });
}

class CompressTypeTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both are reset because a switch left on would make every later isCompressType true,
        // whatever the table holds.
        Modtree3::setCompressEveryFormat(false);
        Modtree3::clearTypeCompress();
    }
    void TearDown() override
    {
        Modtree3::setCompressEveryFormat(false);
        Modtree3::clearTypeCompress();
    }
};
} // namespace

TEST_F(CompressTypeTable, EmptyTableCompressesEveryFormat)
{
    EXPECT_EQ(Modtree3::getTypeCompress("txt"), -1);
    EXPECT_EQ(Modtree3::getTypeCompress("其它"), -1);
    for (const char *format : {"txt", "jpg", "", "TXT", "其它"})
        EXPECT_TRUE(Modtree3::isCompressType(QString::fromUtf8(format))) << format;
    Modtree3::setTypeCompress("txt", 0); // no entry: nothing changes
    EXPECT_EQ(Modtree3::getTypeCompress("txt"), -1);
    EXPECT_TRUE(Modtree3::isCompressType("txt"));
}

TEST_F(CompressTypeTable, LoaderReadsElevenTypesInOrder)
{
    EXPECT_EQ(Modtree3::compressTypeNames(),
              QStringList({"txt", "doc", "exe", "pdf", "jpg", "rtf", "mp3", "rar", "zip", "7z", "其它"}));
    // Traced: "70000" exceeds 16 bits and "abc" is no number, so jpg and pdf stay 0, while " 1 "
    // with its spaces still reads as 1.
    loadFrom(
        {{"txt", "1"}, {"doc", "0"}, {"exe", " 1 "}, {"pdf", "abc"}, {"jpg", "70000"}, {"rtf", "-1"}, {"其它", "0"}});
    struct Case
    {
        const char *type;
        int flag;
    };
    // A key that is missing or not a 16-bit number leaves the entry at 0.
    const Case cases[] = {{"txt", 1}, {"doc", 0}, {"exe", 1},  {"pdf", 0},  {"jpg", 0}, {"rtf", -1},
                          {"mp3", 0}, {"7z", 0},  {"其它", 0}, {"bmp", -1}, {"TXT", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(Modtree3::getTypeCompress(QString::fromUtf8(c.type)), c.flag) << c.type;
}

TEST_F(CompressTypeTable, FormatsWithoutExactEntryFollowOther)
{
    // 其它 is loaded as 0, so formats without an entry of their own start out uncompressed.
    loadFrom({{"txt", "1"}, {"doc", "0"}, {"其它", "0"}});
    struct Case
    {
        const char *format;
        bool otherOff;
        bool otherOn;
    };
    const Case cases[] = {
        {"txt", true, true},   // own entry
        {"doc", false, false}, // own entry
        {"bmp", false, true},  // no entry
        {"TXT", false, true},  // the lookup is exact: capitals have no entry
        {"", false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Modtree3::isCompressType(QString::fromUtf8(c.format)), c.otherOff) << c.format;
    Modtree3::setTypeCompress("其它", 1); // the manager's "压缩" box
    EXPECT_EQ(Modtree3::getTypeCompress("其它"), 1);
    for (const Case &c : cases)
        EXPECT_EQ(Modtree3::isCompressType(QString::fromUtf8(c.format)), c.otherOn) << c.format;
}

TEST_F(CompressTypeTable, BrowserRuleCompressesEveryFormatWhateverTheTable)
{
    loadFrom({{"txt", "0"}, {"其它", "0"}});
    EXPECT_FALSE(Modtree3::isCompressType("txt"));
    Modtree3::setCompressEveryFormat(true);
    EXPECT_TRUE(Modtree3::compressEveryFormat());
    for (const char *format : {"txt", "bmp", "doc", ""}) {
        EXPECT_TRUE(Modtree3::isCompressType(format)) << format;
        // Modtree2 answers true here too, following the same switch as Modtree3.
        EXPECT_TRUE(Modtree2::isCompressType(format)) << format;
    }
    Modtree3::setCompressEveryFormat(false);
    EXPECT_FALSE(Modtree3::isCompressType("txt"));
}
