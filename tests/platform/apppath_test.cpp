/*
 * Tests the platform path helpers. Setting an app path makes appPath end in a slash and tmpDir a
 * per-process folder under its tmp/. tmpDir, clearTmpDir and removeTmpDir clear away folders of
 * dead processes while live and non-numeric ones stay. nextTmpNumber stays in 1 to 30.
 * safeFileName replaces separators and control characters and cuts names to a byte limit, and
 * isInsideFolder rejects paths that climb out. Each test sets the app path back to an empty string
 * so that later tests do not see the override.
 */
#include "platform/apppath.h"
#include "platform/safefilename.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

TEST(AppPath, OverrideEndsInSlashAndTmpIsPerProcess)
{
    QTemporaryDir dir;
    platform::setAppPath(dir.path());
    EXPECT_EQ(platform::appPath(), dir.path() + '/');
    const QString tmp = platform::tmpDir();
    EXPECT_TRUE(tmp.startsWith(dir.path() + QStringLiteral("/tmp/")));
    EXPECT_TRUE(tmp.endsWith(QString::number(QCoreApplication::applicationPid()) + '/'));
    // The process's folder has neither the group nor the other read bit set.
    EXPECT_EQ(QFileInfo(tmp).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    platform::setAppPath(QString());
}

TEST(AppPath, StaleFoldersOfDeadProcessesGoAndOthersStay)
{
    QTemporaryDir dir;
    platform::setAppPath(dir.path());
    const QString root = dir.path() + QStringLiteral("/tmp/");
    QDir().mkpath(root + QStringLiteral("999999999/x")); // no such process
    QDir().mkpath(root + QStringLiteral("1"));           // init is alive
    QDir().mkpath(root + QStringLiteral("notapid"));
    // This first tmpDir call sweeps tmp/: the numeric name with no live process goes, with its
    // contents, while pid 1 and the non-numeric name stay.
    platform::tmpDir();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("999999999")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("1")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("notapid")));

    QFile f(platform::tmpDir() + QStringLiteral("a.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // clearTmpDir removes the file from this process's folder, but the live process's folder
    // beside it is kept.
    platform::clearTmpDir();
    EXPECT_FALSE(f.exists());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("1")));
    platform::setAppPath(QString());
}

// At exit the process's folder goes whole, with those of dead processes; the tmp folder goes when nothing else
// is in it, and a process that never used its folder makes none.
TEST(AppPath, RemovingTheTmpFolderAtExitLeavesNoEmptyFolder)
{
    const struct
    {
        const char *name;
        bool used;         // the process made its folder and wrote a file in it
        QString sibling;   // another folder under tmp/ ("": none)
        bool siblingStays; // its process is alive, or it names none
    } cases[] = {
        {"never used", false, QString(), false},
        {"used, alone", true, QString(), false},
        {"used, beside a dead process's folder", true, QStringLiteral("999999999"), false},
        {"used, beside a live process's folder", true, QStringLiteral("1"), true},
        {"never used, a dead process's folder left", false, QStringLiteral("999999998"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        platform::setAppPath(dir.path());
        const QString root = dir.path() + QStringLiteral("/tmp/");
        if (!c.sibling.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(root + c.sibling + QStringLiteral("/x")));
        }
        if (c.used) {
            QFile f(platform::tmpDir() + QStringLiteral("a.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
        }
        QString why;
        EXPECT_TRUE(platform::removeTmpDir(&why)) << why.toStdString();
        EXPECT_FALSE(QFileInfo::exists(root + QString::number(QCoreApplication::applicationPid())));
        // With no sibling, root + "" is tmp/ itself, so the isEmpty guard keeps this check from
        // testing the wrong folder.
        EXPECT_EQ(QFileInfo::exists(root + c.sibling), c.siblingStays && !c.sibling.isEmpty());
        // tmp/ is left only when a live process's folder is still in it. The "never used" case
        // shows that removal succeeds even when no folder was made.
        EXPECT_EQ(QFileInfo::exists(root), c.siblingStays);
        // Used again after, it is made again.
        EXPECT_TRUE(QFileInfo(platform::tmpDir()).isDir());
        platform::setAppPath(QString());
    }
}

TEST(AppPath, TmpCounterRotatesOneToThirty)
{
    std::set<int> seen;
    for (int i = 0; i < 60; ++i) {
        const int n = platform::nextTmpNumber();
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 30);
        seen.insert(n);
    }
    // 60 calls are two rounds of 30, so exactly 30 distinct values means each number from 1 to 30
    // came up.
    EXPECT_EQ(seen.size(), 30u);
}

TEST(SafeFileName, Table)
{
    struct Case
    {
        QString in, out;
    };
    // Slashes and control characters, NUL included, become underscores. An empty name, "." or ".."
    // becomes "_", and a backslash is kept.
    const Case cases[] = {
        {QStringLiteral("书名.txt"), QStringLiteral("书名.txt")},
        {QStringLiteral("a/b"), QStringLiteral("a_b")},
        {QStringLiteral("../../x"), QStringLiteral(".._.._x")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("_etc_passwd")},
        {QString(), QStringLiteral("_")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QStringLiteral(".."), QStringLiteral("_")},
        {QStringLiteral("a\nb\tc") + QChar(0) + 'd', QStringLiteral("a_b_c_d")},
        {QStringLiteral("a\\b"), QStringLiteral("a\\b")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::safeFileName(c.in), c.out) << c.in.toStdString();
}

TEST(SafeFileName, CutsToTheByteLimitWithoutSplittingCharacters)
{
    const QString longName = QString(200, QChar(0x4E2D)) + QString::fromUcs4(U"\U0001F600");
    const QString cut = platform::safeFileName(longName);
    EXPECT_LE(cut.toUtf8().size(), 255);
    // Each CJK character is 3 UTF-8 bytes, so 255 / 3 = 85 whole characters fit; the 4-byte emoji
    // at the end is dropped whole.
    EXPECT_EQ(cut, QString(85, QChar(0x4E2D)));
    const QString emoji = QString::fromUcs4(U"\U0001F600\U0001F600");
    // A limit of 6 bytes holds one 4-byte emoji, and the second is dropped rather than split.
    EXPECT_EQ(platform::safeFileName(emoji, 6), QString::fromUcs4(U"\U0001F600"));
}

TEST(SafeFileName, InsideFolder)
{
    EXPECT_TRUE(platform::isInsideFolder(QStringLiteral("/tmp/a"), QStringLiteral("/tmp/a/b.txt")));
    // The path begins with the folder's text, but its ".." leads out of the folder.
    EXPECT_FALSE(platform::isInsideFolder(QStringLiteral("/tmp/a"), QStringLiteral("/tmp/a/../b.txt")));
    // /tmp/ab shares the text prefix of /tmp/a but is another folder.
    EXPECT_FALSE(platform::isInsideFolder(QStringLiteral("/tmp/a"), QStringLiteral("/tmp/ab/c")));
    // The folder itself does not count as inside itself.
    EXPECT_FALSE(platform::isInsideFolder(QStringLiteral("/tmp/a"), QStringLiteral("/tmp/a")));
}
