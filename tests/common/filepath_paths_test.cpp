/*
 * Checks clsFilePath's path and text helpers against tables of inputs and exact expected results.
 * The areas covered are name, folder and extension splits, titles with and without a leading
 * number, parent folders on a real temporary tree, word lookup by position, upper bounds, path
 * shortening to a width, and starting a program without a shell. Each table test uses one fresh
 * clsFilePath and streams the input into the failure message, so a mismatch names its row. The
 * parent-folder and command tests touch the file system, so each builds its own QTemporaryDir and
 * depends on what it creates there.
 */
#include "common/clsFilePath.h"

#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
// One table row: the input handed to the helper and the exact string it must return.
struct Case
{
    QString in;
    QString want;
};

// Gives a UTF-8 std::string so gtest can print non-ASCII inputs in failure messages.
std::string pathStr(const QString &q)
{
    return q.toStdString();
}
} // namespace

// A trailing separator is kept with the last name ("/a/b/" gives "b/"). A doubled trailing one
// leaves just "/". A backslash is not a separator, so "a\\b" comes back whole.
TEST(FilePathNames, GetFileNameKeepsATrailingSeparator)
{
    clsFilePath fp;
    const Case cases[] = {
        {"/a/b.txt", "b.txt"}, {"/a/b/", "b/"}, {"b.txt", "b.txt"},        {"/", "/"}, {"", ""},
        {"a\\b", "a\\b"},      {"/a//", "/"},   {"/a/.hidden", ".hidden"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fp.GetFileName(c.in), c.want) << pathStr(c.in);
}

TEST(FilePathNames, FolderAndExtensionParts)
{
    clsFilePath fp;
    // The folder part keeps its trailing slash and is empty for a bare name. A path that already
    // ends in "/" is its own folder.
    const Case folders[] = {{"/a/b.txt", "/a/"}, {"/a/b/", "/a/b/"}, {"b.txt", ""}, {"/b", "/"}, {"", ""}};
    for (const auto &c : folders)
        EXPECT_EQ(fp.getFilePathName(c.in), c.want) << pathStr(c.in);

    // Extensions are lower-cased and come only from a dot in the final name. A dot in a folder
    // ("/a.b/readme") or a trailing dot gives none, and "x.tar.GZ" gives only "gz".
    const Case exts[] = {
        {"/a/B.TXT", "txt"}, {"/a/readme", ""}, {"/a.b/readme", ""}, {"/a/x.tar.GZ", "gz"}, {"/a/b.", ""},
        {"c.Doc", "doc"},    {"", ""},
    };
    for (const auto &c : exts)
        EXPECT_EQ(fp.getFileExtName(c.in), c.want) << pathStr(c.in);
}

TEST(FilePathNames, TitleTakesTheNameWithoutItsShortExtension)
{
    clsFilePath fp;
    // The rows fix the title rules by example. Leading blanks are trimmed and a short extension
    // after the last dot is removed. Remaining dots in longer names become underscores
    // ("01.intro.txt" gives "01_intro"). A path ending in "/" has an empty title.
    const Case cases[] = {
        {"/a/b.txt", "b"},
        {"/a/page.html", "page"},
        {"/a/my.old.file.txt", "my_old_file"},
        {"/a/ab.cdefg", "ab_cdefg"}, // five characters after the dot: no extension
        {"/a/x.a.b", "x.a"},         // both dots near the end; the last one ends the title
        {"  /a/  b.txt", "b"},
        {"/a/", ""},
        {"", ""},
        {"/a/readme", "readme"},
        {"b.txt", "b"},
        {"01.intro.txt", "01_intro"},
        // A dot of a folder name near the end of the path must not cut the name.
        {"/v1.0/ab", "ab"},
        {"/x.y/ab", "ab"},
        {"/x.y/a.b", "a"},
        {"/a.b/c", "c"},
    };
    // The false flag keeps any leading number; the next test passes true.
    for (const auto &c : cases)
        EXPECT_EQ(fp.getFileTitleName(c.in, false), c.want) << pathStr(c.in);
}

TEST(FilePathNames, TitleWithKillnumDropsALeadingNumber)
{
    clsFilePath fp;
    // With the flag set, a leading run of digits and the one underscore or dot after it are
    // dropped, so "3_b_c" gives "b_c" and "1.5_x" loses only "1.". A name of only digits and a
    // separator becomes empty. A name not starting with a digit is unchanged.
    const Case cases[] = {
        {"/a/01_intro.txt", "intro"}, {"/a/01.intro.txt", "intro"}, {"/a/ab_intro.txt", "ab_intro"},
        {"/a/12_.txt", ""},           {"/a/_intro.txt", "_intro"},  {"/a/3_b_c.txt", "b_c"},
        {"/v1.0/07_ab", "ab"},        {"/a/1.5_x.txt", "5_x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fp.getFileTitleName(c.in, true), c.want) << pathStr(c.in);
}

TEST(FilePathNames, JustPathAndParentPath)
{
    clsFilePath fp;
    // justPath strips trailing separators, so "/" becomes empty; otherwise the input comes back as
    // it is.
    const Case cases[] = {{"/a//", "/a"}, {"/", ""}, {"", ""}, {"a", "a"}, {"/a/b", "/a/b"}};
    for (const auto &c : cases)
        EXPECT_EQ(fp.justPath(c.in), c.want) << pathStr(c.in);

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Canonicalising the root means the expected strings hold no symbolic links or relative parts,
    // so they compare directly with what parentPath returns.
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + "/x/y"));
    // A real file lets the test show that parentPath answers empty for anything that is not an
    // existing folder.
    testsupport::writeFile(root + "/x/f.txt", "1");
    EXPECT_EQ(fp.parentPath(root + "/x/y"), root + "/x");
    EXPECT_EQ(fp.parentPath(root + "/x/y//"), root + "/x");
    // A missing folder also gives empty, so parentPath consults the file system rather than only
    // cutting text.
    EXPECT_EQ(fp.parentPath(root + "/x/missing"), "");
    EXPECT_EQ(fp.parentPath(root + "/x/f.txt"), ""); // a file is no folder
    EXPECT_EQ(fp.parentPath("/"), "");
    EXPECT_EQ(fp.parentPath(""), "");
    // A top-level folder has the root "/" as its parent, while the root itself has none.
    EXPECT_EQ(fp.parentPath("/tmp"), "/");
}

TEST(FilePathNames, NoDrivesAndNoSystemFolders)
{
    clsFilePath fp;
    // Drive paths, system folders and the first-letter code of Chinese text all come back empty
    // here.
    EXPECT_EQ(fp.getFnameDrivePath("/home/a.txt"), "");
    EXPECT_EQ(fp.SystemDirectory(), "");
    EXPECT_EQ(fp.WindowsDirectory(), "");
    EXPECT_EQ(fp.hzsFirstCode(QStringLiteral("汉字")), "");
}

TEST(FilePathNames, WordAtAPosition)
{
    clsFilePath fp;
    // One row: the text, the starting position, the expected word, and the value the in/out
    // position must hold afterwards (the word's 1-based start).
    struct W
    {
        QString text;
        int pos;
        QString word;
        int start;
    };
    // Positions are clamped: past the end picks the last word, and zero or negative picks the
    // first. Blanks, ASCII and full-width punctuation, and CR/LF all split words. In "one\r\ntwo",
    // "t" is character 6.
    const W cases[] = {
        {"hello world", 8, "world", 7},
        {"hello world", 6, "world", 7}, // on the blank: the word after it
        {"hello world", 99, "world", 7},
        {"hello world", 0, "hello", 1},
        {"hello world", -5, "hello", 1},
        {"", 3, "", 1},
        {"  ab cd", 1, "ab", 1}, // positions count in the trimmed text
        {QStringLiteral("你好，世界。再见"), 4, QStringLiteral("世界"), 4},
        {QStringLiteral("a,b;c:d.e"), 5, "c", 5},
        {"one\r\ntwo", 6, "two", 6},
        {"x", 1, "x", 1},
    };
    for (const auto &c : cases) {
        // Copied because getWordByPos overwrites its position argument with the word's start.
        int pos = c.pos;
        EXPECT_EQ(fp.getWordByPos(c.text, pos), c.word) << pathStr(c.text) << " @" << c.pos;
        EXPECT_EQ(pos, c.start) << pathStr(c.text) << " @" << c.pos;
    }
}

TEST(FilePathNames, UpperBounds)
{
    clsFilePath fp;
    // The upper bound is the last index (size minus one), but an empty array gives 0 rather than
    // -1.
    EXPECT_EQ(fp.uboundL({}), 0);
    EXPECT_EQ(fp.uboundL({0}), 0);
    EXPECT_EQ(fp.uboundL({0, 7, 9}), 2);
    EXPECT_EQ(fp.uboundB(QByteArray()), 0);
    EXPECT_EQ(fp.uboundB(QByteArray("abcd")), 3);
}

TEST(FilePathNames, ShortedFileNameKeepsTheNameAndFits)
{
    clsFilePath fp;
    // A null widget gives an empty result even for a generous width.
    EXPECT_EQ(fp.shortedFileName(nullptr, "/a/b.txt", 3000), "");

    QWidget w;
    const QFontMetrics fm = w.fontMetrics();
    const QString path = "/home/reader/books/very long folder name/another folder/file.txt";
    // The width limit is passed in twips, 15 per pixel plus one; for example, 100 pixels become
    // 1501 twips. The result must fit within the pixel width of the sample short form plus two
    // pixels of slack.
    const int pixels = fm.horizontalAdvance(QStringLiteral("/home/reader/.../file.txt")) + 2;
    const int twips = pixels * 15 + 1;
    const QString shortened = fp.shortedFileName(&w, path, twips);
    EXPECT_TRUE(shortened.endsWith("/file.txt")) << pathStr(shortened);
    EXPECT_TRUE(shortened.contains("...")) << pathStr(shortened);
    EXPECT_TRUE(shortened.startsWith("/home/")) << pathStr(shortened);
    EXPECT_LE(fm.horizontalAdvance(shortened), pixels);

    // Wide enough: unchanged.
    EXPECT_EQ(fp.shortedFileName(&w, path, (fm.horizontalAdvance(path) + 4) * 15 + 1), path);
    // Too narrow even for the name: the name is cut from its end.
    const QString tiny = fp.shortedFileName(&w, path, fm.horizontalAdvance(QStringLiteral("fi...")) * 15 + 1);
    EXPECT_TRUE(tiny.endsWith("...")) << pathStr(tiny);
    EXPECT_FALSE(tiny.contains("/home")) << pathStr(tiny);
}

namespace {
// Polls every 20 ms for up to 10 s, because the started program may not have finished when execCmd
// returns. Answers whether the file exists at the end.
bool waitForFile(const QString &path)
{
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(path) && t.elapsed() < 10000)
        QThread::msleep(20);
    return QFileInfo::exists(path);
}
} // namespace

TEST(FilePathNames, ExecCmdSplitsLikeAShellButRunsNoShell)
{
    clsFilePath fp;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();

    // Blank commands and a program that cannot be started return 0, while a started process
    // returns a positive value.
    EXPECT_EQ(fp.execCmd(""), 0);
    EXPECT_EQ(fp.execCmd("   "), 0);
    EXPECT_EQ(fp.execCmd(dir + "/no-such-program"), 0);

    // Quotes group an argument with a blank in it.
    EXPECT_GT(fp.execCmd("touch \"" + dir + "/a b.txt\""), 0);
    EXPECT_TRUE(waitForFile(dir + "/a b.txt"));

    // ";" is no command separator without a shell: touch receives it as part of a name.
    EXPECT_GT(fp.execCmd("touch " + dir + "/x;touch " + dir + "/y"), 0);
    // Seeing "y" shows touch ran; the next two checks show it received "x;touch" as one argument.
    EXPECT_TRUE(waitForFile(dir + "/y"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/x;touch"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/x"));
}
