// File-type classes: membership, the class of a format, kinds, and typed extension lists.
#include "common/ModPublic.h"
#include "common/clsFilePath.h"

#include <gtest/gtest.h>

namespace {
// Resets the shared file-type table before and after each test, because setFileTypeExts changes
// what every clsFilePath reader sees and would otherwise leak into later tests.
class FileTypes : public ::testing::Test
{
protected:
    void SetUp() override { ModPublic::resetFileTypeTable(); }
    void TearDown() override { ModPublic::resetFileTypeTable(); }
    clsFilePath fp;
};
} // namespace

TEST_F(FileTypes, TableDefaultsAndKeys)
{
    // There are nine classes, numbered 1 to 9. Slots outside that range read as empty and refuse
    // to be set.
    EXPECT_EQ(ModPublic::fileTypeCount, 9);
    EXPECT_EQ(ModPublic::fileTypeExts(1), QStringLiteral("txt;vbp;bas;frm;cls;c;cpp;h;dsr"));
    EXPECT_EQ(ModPublic::fileTypeExts(9), QStringLiteral("url;lnk;link"));
    EXPECT_EQ(ModPublic::fileTypeNames(1), QStringLiteral("定义文本类型"));
    EXPECT_EQ(ModPublic::fileTypeNames(6), QStringLiteral("定义realPlayer类型"));
    EXPECT_EQ(ModPublic::fileTypeNames(9), QStringLiteral("定义链接类型"));
    for (int slot : {0, 10, 11, 12, -1, 13})
        EXPECT_EQ(ModPublic::fileTypeExts(slot), QString()) << slot;
    EXPECT_FALSE(ModPublic::setFileTypeExts(0, QStringLiteral("x")));
    EXPECT_FALSE(ModPublic::setFileTypeExts(10, QStringLiteral("x")));

    // A changed list is what every reader sees, until the table is reset.
    ASSERT_TRUE(ModPublic::setFileTypeExts(1, QStringLiteral("md")));
    EXPECT_TRUE(fp.isTxtLiked(QStringLiteral("md")));
    // Replacing a list removes its old entries, so "txt" stops counting as text.
    EXPECT_FALSE(fp.isTxtLiked(QStringLiteral("txt")));
    ModPublic::resetFileTypeTable();
    EXPECT_TRUE(fp.isTxtLiked(QStringLiteral("txt")));
    // A slot's default list can be read independently of the current table.
    EXPECT_EQ(ModPublic::defaultFileTypeExts(7), QStringLiteral("pdf"));
}

TEST_F(FileTypes, Membership)
{
    // Matching ignores case but not surrounding blanks, a leading dot or a partial entry. An empty
    // extension is not text under the default table.
    EXPECT_TRUE(fp.isTxtLiked(QStringLiteral("TXT")));
    EXPECT_FALSE(fp.isTxtLiked(QStringLiteral(" txt")));
    EXPECT_FALSE(fp.isTxtLiked(QStringLiteral(".txt")));
    EXPECT_FALSE(fp.isTxtLiked(QStringLiteral("tx")));
    EXPECT_FALSE(fp.isTxtLiked(QString()));
    EXPECT_TRUE(fp.isJpgLiked(QStringLiteral("png")));
    EXPECT_TRUE(fp.isDocLiked(QStringLiteral("docx")));
    EXPECT_TRUE(fp.isWMPLiked(QStringLiteral("mp3")));
    // One extension can satisfy more than one check: "mp3" passes both isWMPLiked and isRMLiked.
    EXPECT_TRUE(fp.isRMLiked(QStringLiteral("mp3")));
    EXPECT_TRUE(fp.isHtmLiked(QStringLiteral("frm")));
    EXPECT_TRUE(fp.isLinked(QStringLiteral("lnk")));
    // isBookGS answers false for each of these class numbers outside 1 to 9.
    for (int16_t n : {int16_t(0), int16_t(10), int16_t(12), int16_t(-1), int16_t(13)})
        EXPECT_FALSE(fp.isBookGS(QStringLiteral("txt"), n)) << n;

    // Entries are trimmed of blanks but not lower-cased.
    ModPublic::setFileTypeExts(2, QStringLiteral(" raw ;Tiff"));
    EXPECT_TRUE(fp.isJpgLiked(QStringLiteral("raw")));
    // Entries keep their case, so a stored "Tiff" is not matched by "tiff", even though "TXT"
    // matched the lower-case default "txt".
    EXPECT_FALSE(fp.isJpgLiked(QStringLiteral("tiff")));
}

TEST_F(FileTypes, ClassOfAFormat)
{
    // getGsType trims and ignores case, returns a class from 1 to 9, and returns 0 for an unknown
    // or empty extension. "frm", which isHtmLiked also accepts, gives class 1.
    const std::pair<const char *, int> cases[] = {
        {"txt", 1},  {"frm", 1}, {"JPG", 2},   {" doc ", 3}, {"mp3", 4}, {"avi", 4}, {"rm", 6},
        {"html", 8}, {"url", 9}, {" PDF ", 7}, {"swf", 5},   {"xyz", 0}, {"", 0},
    };
    for (const auto &[ext, want] : cases)
        EXPECT_EQ(fp.getGsType(QString::fromUtf8(ext)), want) << ext;
    // PDF and Flash come from their fixed formats, whatever their lists hold.
    ModPublic::setFileTypeExts(7, QStringLiteral("xps"));
    ModPublic::setFileTypeExts(5, QString());
    EXPECT_EQ(fp.getGsType(QStringLiteral("pdf")), 7);
    EXPECT_EQ(fp.getGsType(QStringLiteral("swf")), 5);
    EXPECT_EQ(fp.getGsType(QStringLiteral("xps")), 0);
}

TEST_F(FileTypes, Kinds)
{
    // The kind may be a class number as text or an extension. "0" stands for no class, so an
    // unknown extension matches it and a known one does not.
    EXPECT_TRUE(fp.gsIsLiked(QStringLiteral("jpg"), QStringLiteral("2")));
    EXPECT_FALSE(fp.gsIsLiked(QStringLiteral("jpg"), QStringLiteral("1")));
    EXPECT_TRUE(fp.gsIsLiked(QStringLiteral("xyz"), QStringLiteral("0")));
    EXPECT_FALSE(fp.gsIsLiked(QStringLiteral("txt"), QStringLiteral("0")));
    EXPECT_TRUE(fp.gsIsLiked(QStringLiteral(" JPG"), QStringLiteral("jpg ")));
    // Two extensions are compared directly after trimming and ignoring case, not by class, so
    // "jpg" and "png" differ. An empty kind never matches.
    EXPECT_FALSE(fp.gsIsLiked(QStringLiteral("jpg"), QString()));
    EXPECT_FALSE(fp.gsIsLiked(QStringLiteral("jpg"), QStringLiteral("png")));
}

TEST_F(FileTypes, NormalizeTypedList)
{
    // normalizeExtList trims, lower-cases, drops "*." prefixes and accepts commas or semicolons.
    // It removes empty entries and joins the rest with ";".
    const std::pair<const char *, const char *> cases[] = {
        {"  TXT;Doc  ", "txt;doc"},
        {"*.htm;*.html", "htm;html"},
        {"*.TXT, *.Doc", "txt;doc"},
        {"txt;;doc", "txt;doc"},
        {";txt;", "txt"},
        {"", ""},
        {" , ", ""},
    };
    for (const auto &[typed, want] : cases)
        EXPECT_EQ(ModPublic::normalizeExtList(QString::fromUtf8(typed)), QString::fromUtf8(want)) << typed;

    // A typed list no longer makes names without an extension count as text.
    ModPublic::setFileTypeExts(1, ModPublic::normalizeExtList(QStringLiteral("txt, doc")));
    EXPECT_FALSE(fp.isTxtLiked(QString()));
    // getGsType agrees and gives class 0 for the empty extension.
    EXPECT_EQ(fp.getGsType(QString()), 0);
}
