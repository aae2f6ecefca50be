// The settings-file engine: exact bytes after writes and deletes, reading hand-written files, refused injection.
#include "platform/IniFile.h"
#include "platform/codepage.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::IniFile;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
QByteArray ansi(const QString &s)
{
    return platform::toAnsi(s);
}

class IniEngine : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString file = dir.filePath("Settings.INI");
};
} // namespace

TEST_F(IniEngine, WritesAndDeletesGiveTheProfileLayout)
{
    ASSERT_TRUE(IniFile::writeString(file, "系统设置", "字体", "宋体"));
    EXPECT_EQ(readFile(file), ansi("[系统设置]\r\n字体=宋体\r\n"));

    ASSERT_TRUE(IniFile::writeString(file, "Window", "Left", "100"));
    // A key of an existing section goes after that section's last key, not to the end of the file.
    ASSERT_TRUE(IniFile::writeString(file, "系统设置", "size", "9"));
    EXPECT_EQ(readFile(file), ansi("[系统设置]\r\n字体=宋体\r\nsize=9\r\n[Window]\r\nLeft=100\r\n"));

    // Names match without regard to case; the file keeps the spelling it has.
    ASSERT_TRUE(IniFile::writeString(file, "WINDOW", "left", "200"));
    EXPECT_EQ(readFile(file), ansi("[系统设置]\r\n字体=宋体\r\nsize=9\r\n[Window]\r\nLeft=200\r\n"));

    // Deleting the last key keeps the header.
    ASSERT_TRUE(IniFile::deleteKey(file, "window", "LEFT"));
    EXPECT_EQ(readFile(file), ansi("[系统设置]\r\n字体=宋体\r\nsize=9\r\n[Window]\r\n"));
    EXPECT_EQ(IniFile::keyNames(file, "Window"), QStringList());
    EXPECT_EQ(IniFile::sectionNames(file), QStringList({"系统设置", "Window"}));

    // A key written into the now empty section goes right under its header.
    ASSERT_TRUE(IniFile::writeString(file, "Window", "Top", "5"));
    ASSERT_TRUE(IniFile::deleteSection(file, "系统设置"));
    EXPECT_EQ(readFile(file), ansi("[Window]\r\nTop=5\r\n"));

    // Deleting what is not there succeeds and changes nothing.
    EXPECT_TRUE(IniFile::deleteKey(file, "Window", "nothing"));
    EXPECT_TRUE(IniFile::deleteSection(file, "nothing"));
    EXPECT_EQ(readFile(file), ansi("[Window]\r\nTop=5\r\n"));
}

TEST_F(IniEngine, AWriteKeepsEveryOtherLineAsItWas)
{
    const QByteArray original = ansi("; 设置\r\n"
                                     "[A]\r\n"
                                     "  x = 1 \r\n"
                                     "; note=not a key\r\n"
                                     "\r\n"
                                     "[B]\n"
                                     "y=\"old\"\n"
                                     "plain line\n"
                                     "[d]\r"
                                     "z=1\r"
                                     "[c]\r\n"
                                     "k=v");
    writeFile(file, original);

    ASSERT_TRUE(IniFile::writeString(file, "a", "new", "2"));
    ASSERT_TRUE(IniFile::writeString(file, "B", "Y", "now"));
    ASSERT_TRUE(IniFile::writeString(file, "c", "k2", "3"));
    // Lines that end in a lone CR are lines of their own and keep that end.
    ASSERT_TRUE(IniFile::writeString(file, "d", "z", "2"));
    ASSERT_TRUE(IniFile::writeString(file, "d", "y", "3"));
    EXPECT_EQ(readFile(file), ansi("; 设置\r\n"
                                   "[A]\r\n"
                                   "  x = 1 \r\n"
                                   "new=2\r\n"
                                   "; note=not a key\r\n"
                                   "\r\n"
                                   "[B]\n"
                                   "y=now\n"
                                   "plain line\n"
                                   "[d]\r"
                                   "z=2\r"
                                   "y=3\r\n"
                                   "[c]\r\n"
                                   "k=v\r\n"
                                   "k2=3\r\n"));
}

TEST_F(IniEngine, HandWrittenFileReadsAsTheProfileFunctionsRead)
{
    writeFile(file, ansi("top=before any section\r\n"
                         "  [ Books ]  \r\n"
                         "  Title   =   红楼梦   \r\n"
                         "quoted=\"  padded  \"\r\n"
                         "single='x'\r\n"
                         "half=\"open\r\n"
                         "empty=\r\n"
                         "inner=a=b\r\n"
                         "no equals sign\r\n"
                         ";comment=1\r\n"
                         "Title=second\r\n"
                         "[books]\r\n"
                         "Title=later section\r\n"
                         "[Other]\n"
                         "k=v\n"
                         "[Mac]\r"
                         "a=1\r"
                         "b = 2 \r"
                         "\r"
                         "c=3"));
    struct Case
    {
        const char *section;
        const char *key;
        QString expected;
        QString fallback = QStringLiteral("∅");
    };
    const Case cases[] = {
        {"Books", "Title", "红楼梦"},
        {"BOOKS", "title", "红楼梦"},
        {"Books", "quoted", "  padded  "},
        {"Books", "single", "x"},
        {"Books", "half", "\"open"},
        {"Books", "empty", ""},
        {"Books", "inner", "a=b"},
        {"Books", "no equals sign", "∅"},
        {"Books", ";comment", "∅"},
        {"Other", "k", "v"},
        {"Missing", "k", "∅"},
        {"Books", "top", "∅"},
        // Lines that end in a lone CR.
        {"Mac", "a", "1"},
        {"Mac", "b", "2"},
        {"Mac", "c", "3"},
        {"mac", "A", "1"},
        // A default loses its trailing blanks, and only those; a stored value wins over it.
        {"Missing", "k", "dflt", "dflt   "},
        {"Books", "absent", "  x", "  x "},
        {"Books", "absent", "x\t", "x\t"},
        {"Books", "absent", "", "   "},
        {"Books", "Title", "红楼梦", "dflt "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IniFile::readString(file, c.section, c.key, c.fallback), c.expected) << c.section << "/" << c.key;

    EXPECT_EQ(IniFile::keyNames(file, "books"),
              QStringList({"Title", "quoted", "single", "half", "empty", "inner", "Title"}));
    EXPECT_EQ(IniFile::sectionNames(file), QStringList({"Books", "books", "Other", "Mac"}));
    EXPECT_EQ(IniFile::keyNames(file, "Mac"), QStringList({"a", "b", "c"}));
    EXPECT_EQ(IniFile::readString(dir.filePath("none.ini"), "Books", "Title", "dflt"), "dflt");
}

TEST_F(IniEngine, ChineseAndBeyondCodePageRoundTripInTheAnsiFile)
{
    const QString key = QStringLiteral("书名");
    const QString value = QStringLiteral("《红楼梦》€ 𠀀 ü");
    ASSERT_TRUE(IniFile::writeString(file, "历史", key, value));
    const QByteArray bytes = readFile(file);
    EXPECT_EQ(bytes, ansi("[历史]\r\n") + ansi(key) + "=" + ansi(value) + "\r\n");
    EXPECT_TRUE(bytes.contains("\x80")) << "the euro sign is cp936's single byte";
    EXPECT_EQ(IniFile::readString(file, "历史", key, ""), value);

    const QString longValue = QString(400, QChar(0x4E2D)) + "/end";
    ASSERT_TRUE(IniFile::writeString(file, "历史", "long", longValue));
    EXPECT_EQ(IniFile::readString(file, "历史", "long", ""), longValue);
}

TEST_F(IniEngine, LineBreaksInValuesAreRefusedAndNamesCannotAddStructure)
{
    ASSERT_TRUE(IniFile::writeString(file, "A", "k", "v"));
    const QByteArray before = readFile(file);
    for (const QString &bad : {QStringLiteral("x\r\n[evil]\r\nk=1"), QStringLiteral("x\nk=1"), QStringLiteral("x\r")})
        EXPECT_FALSE(IniFile::writeString(file, "A", "k", bad));
    EXPECT_EQ(readFile(file), before);

    ASSERT_TRUE(IniFile::writeString(file, "s]x\r\n[t", "a=b\nc", "1"));
    ASSERT_TRUE(IniFile::writeString(file, "A", "[evil]", "2"));
    EXPECT_EQ(readFile(file), QByteArray("[A]\r\nk=v\r\n_evil]=2\r\n[s_x__[t]\r\na_b_c=1\r\n"));
    EXPECT_EQ(IniFile::sectionNames(file), QStringList({"A", "s_x__[t"}));
    // The same names read back what was written under them.
    EXPECT_EQ(IniFile::readString(file, "s]x\r\n[t", "a=b\nc", ""), "1");
    EXPECT_EQ(IniFile::readString(file, "A", "[evil]", ""), "2");
}

TEST_F(IniEngine, ValueIsCutAtNulAndEmptyNamesAreRefused)
{
    ASSERT_TRUE(IniFile::writeString(file, "A", "k", QString("ab") + QChar(0) + "cd"));
    EXPECT_EQ(IniFile::readString(file, "A", "k", ""), "ab");
    EXPECT_FALSE(IniFile::writeString(file, " ", "k", "v"));
    EXPECT_FALSE(IniFile::writeString(file, "A", "  ", "v"));
}

TEST_F(IniEngine, WriteIntoAMissingFolderFailsAndCreatesNothing)
{
    const QString inMissing = dir.filePath("no/such/folder/x.ini");
    EXPECT_FALSE(IniFile::writeString(inMissing, "A", "k", "v"));
    EXPECT_FALSE(QFile::exists(inMissing));
    // A folder in the file's place cannot be read as a settings file, so nothing is written over it.
    const QString folderPath = dir.filePath("folder.ini");
    QDir().mkpath(folderPath);
    EXPECT_FALSE(IniFile::writeString(folderPath, "A", "k", "v"));
}
