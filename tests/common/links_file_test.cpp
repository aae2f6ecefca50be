/*
 * Tests clsFilePath's shortcut handling, where a link text is a target, then a NUL, then an
 * optional working folder. getLinkPath splits that text, and isURL tells URLs from paths.
 * createPathLink writes .lnk or .url files by kind, and getPathLink reads them back into the same
 * text. The tests expect a rewrite to keep the saved fields the text leaves out, unknown kinds to
 * write nothing, and failures to answer false or empty text.
 */
#include "common/clsFilePath.h"
#include "platform/ShellLink.h"

#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Separator between a link's target and its working folder in every text these tests build.
const QChar nul(0);
}

TEST(LinksFile, LinkTextsSplitAtTheFirstNul)
{
    clsFilePath fp;
    const struct
    {
        QString text, target, dir;
    } cases[] = {
        {"/a/b.txt", "/a/b.txt", ""},
        {QString("/a/b.txt") + nul + "/a", "/a/b.txt", "/a"},
        {QString("/a/b.txt") + nul, "/a/b.txt", ""},
        {QString(nul) + "/a", "", "/a"},
        {QString("t") + nul + "d1" + nul + "d2", "t", QString("d1") + nul + "d2"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        // dir starts as "old" each time, so even the empty case checks that getLinkPath overwrites
        // it; only the first NUL splits, so "t\0d1\0d2" gives target "t" and folder "d1\0d2".
        QString dir = "old";
        EXPECT_EQ(fp.getLinkPath(c.text, dir), c.target);
        EXPECT_EQ(dir, c.dir);
    }
}

TEST(LinksFile, IsUrl)
{
    clsFilePath fp;
    EXPECT_TRUE(fp.isURL("HTTP://A.CN/"));
    EXPECT_TRUE(fp.isURL("/home/x/http:/y"));
    EXPECT_FALSE(fp.isURL("https://a.cn/"));
    EXPECT_FALSE(fp.isURL("/home/x/a.txt"));
    EXPECT_FALSE(fp.isURL(""));
}

TEST(LinksFile, ShortcutFilesRoundTrip)
{
    clsFilePath fp;
    QTemporaryDir dir;
    const QString lnk = dir.filePath(QStringLiteral("第一章.lnk"));
    const QString text = QStringLiteral("/home/读者/书/第一章.txt") + nul + QStringLiteral("/home/读者/书");
    ASSERT_TRUE(fp.createPathLink(lnk, "lnk", text));
    EXPECT_EQ(fp.getPathLink(lnk), text);

    // "link" writes the same kind of file; a text without NUL reads back with the NUL and no folder.
    const QString lnk2 = dir.filePath("b.LNK");
    ASSERT_TRUE(fp.createPathLink(lnk2, "link", "C:\\books\\a.pdf"));
    EXPECT_EQ(fp.getPathLink(lnk2), QString("C:\\books\\a.pdf") + nul);

    const QString url = dir.filePath("site.url");
    ASSERT_TRUE(fp.createPathLink(url, "url", "http://例子.cn/?q=1"));
    EXPECT_EQ(fp.getPathLink(url), QStringLiteral("http://例子.cn/?q=1"));

    // Shortcut files are data: never executable, never a symlink.
    for (const QString &f : {lnk, lnk2, url}) {
        const QFileInfo info(f);
        EXPECT_FALSE(info.isSymLink());
        EXPECT_FALSE(info.isExecutable());
    }
}

TEST(LinksFile, RewritingAShortcutKeepsWhatTheTextDoesNotSay)
{
    clsFilePath fp;
    QTemporaryDir dir;
    const QString lnk = dir.filePath("a.lnk");
    platform::ShellLink link;
    link.targetPath = "/old";
    link.workingDirectory = "/work";
    link.arguments = "-v";
    ASSERT_TRUE(link.save(lnk));

    // Text without a NUL keeps the working folder and arguments already saved; text ending in a
    // NUL with nothing after it clears the folder.
    ASSERT_TRUE(fp.createPathLink(lnk, "lnk", "/new"));
    EXPECT_EQ(fp.getPathLink(lnk), QString("/new") + nul + "/work");
    ASSERT_TRUE(link.load(lnk));
    EXPECT_EQ(link.arguments, "-v");

    ASSERT_TRUE(fp.createPathLink(lnk, "lnk", QString("/new") + nul));
    EXPECT_EQ(fp.getPathLink(lnk), QString("/new") + nul);
}

TEST(LinksFile, OtherKindsWriteNothing)
{
    clsFilePath fp;
    QTemporaryDir dir;
    // Kinds match case-sensitively, so "LNK" and "Url" are unknown; an unknown kind answers true
    // yet creates no file.
    for (const QString kind : {"LNK", "Url", "desktop", ""}) {
        const QString file = dir.filePath("x_" + kind + ".lnk");
        EXPECT_TRUE(fp.createPathLink(file, kind, "/a"));
        EXPECT_FALSE(QFile::exists(file)) << kind.toStdString();
    }
}

TEST(LinksFile, FailuresAnswerFalseOrEmpty)
{
    clsFilePath fp;
    QTemporaryDir dir;
    EXPECT_FALSE(fp.createPathLink(dir.filePath("no/such/folder/a.lnk"), "lnk", "/a"));
    // A URL holding a line break is refused, and no partial file is left.
    EXPECT_FALSE(fp.createPathLink(dir.filePath("a.url"), "url", "http://a/\nIconFile=x"));
    EXPECT_FALSE(QFile::exists(dir.filePath("a.url")));

    const QString txt = dir.filePath("a.txt");
    testsupport::writeFile(txt, "hello");
    const QString fakeLnk = dir.filePath("fake.lnk");
    testsupport::writeFile(fakeLnk, "hello");
    const QString fakeUrl = dir.filePath("fake.url");
    testsupport::writeFile(fakeUrl, "hello");
    // Plain files, files that only carry a shortcut extension, a missing file and a folder all
    // read back as empty text.
    for (const QString &f : {txt, fakeLnk, fakeUrl, dir.filePath("missing.lnk"), dir.path()})
        EXPECT_EQ(fp.getPathLink(f), "") << f.toStdString();
}
