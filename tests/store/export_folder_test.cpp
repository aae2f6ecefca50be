// Export of categories and items to folders and files: the round trip of an imported tree, names made from
// hostile titles, namesakes, files and links already in the way, and failed writes.
#include "importtree.h"
#include "libfixture.h"

#include "common/clsFilePath.h"
#include "platform/codepage.h"
#include "store/Modtree3.h"
#include "store/orderedWork.h"
#include "support/smalltmpfs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Fixture for exporting categories to folders; b, dir and lines are not declared here and are used
// through NewLibraryTest, and out is only a path, which each export has to make itself.
class ExportFolder : public libfixture::NewLibraryTest
{
protected:
    void SetUp() override
    {
        // Modtree3::clearTypeCompress is a static call, so it runs before the base SetUp opens the
        // library, and nothing an earlier test left in it reaches this one.
        Modtree3::clearTypeCompress();
        NewLibraryTest::SetUp();
        // out is only named here and is not created, so every test starts with the export having
        // to make its own target folder.
        out = dir.path() + QStringLiteral("/out");
    }
    // Every path below the temporary folder, relative to it, links included and not followed.
    QStringList everything() const
    {
        // Hidden and System bring in dot entries and links, and NoDotAndDotDot drops "." and "..",
        // so anything the export wrote, even an odd name, shows up in the list.
        QStringList all;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(dir.path()).relativeFilePath(it.next());
        // Sorting makes the list independent of the order the directory gives, so it can be
        // compared whole against a sorted expectation.
        all.sort();
        return all;
    }
    QString out;
};
} // namespace

// Round trip: the import of the fixture tree adds 9 entries, and the export of category 2 must
// give back 9, with the same bytes at the same relative paths.
TEST_F(ExportFolder, GivesBackTheImportedTree)
{
    const importtree::Tree tree = importtree::make(dir.path() + QStringLiteral("/src"));
    QString top = tree.top;
    // The import walks tree.top with the pattern "*" into parent 1; the count of 9 guards that the
    // tree was read before anything is exported.
    ASSERT_EQ(b.insertOrUpdateDirs(top, QStringLiteral("*"), 1, false), 9);

    // The target has a trailing slash and three missing levels, so it checks both that the folders
    // are made and that the trailing slash is removed from path.
    QString path = out + QStringLiteral("/not/yet/there/");
    EXPECT_EQ(b.saveToFileLX(2, path), 9);
    // saveToFileLX takes path by reference and gives it back without the trailing slash.
    EXPECT_EQ(path, out + QStringLiteral("/not/yet/there"));
    // The imported top category becomes a folder named "top" below the target.
    const QString root = path + QStringLiteral("/top");
    struct Expect
    {
        const char *file;
        QByteArray bytes;
    } files[] = {
        {"a.txt", tree.ansiText},
        {"b.bin", tree.binary},
        {"u16.doc", importtree::utf16le(tree.u16Text)},
        {"u16.txt", platform::toAnsi(tree.u16Text)},
        {".dotdir/d.txt", "in a dot folder"},
        {"中文目录/u8.txt", platform::toAnsi(tree.u8Text)},
        {"中文目录/子/deep.jpg", tree.picture},
    };
    // SCOPED_TRACE names the file in any failure, because the loop runs the same check for every
    // expected file.
    for (const Expect &e : files) {
        SCOPED_TRACE(e.file);
        EXPECT_EQ(testsupport::readFile(root + '/' + QString::fromUtf8(e.file)), e.bytes);
    }
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/emptydir")).isDir());
    // Link items come back as shortcut files holding the same link text.
    clsFilePath fp;
    // getPathLink gives the target and the work folder joined by a NUL character, so both parts of
    // the shortcut are checked in one comparison.
    EXPECT_EQ(fp.getPathLink(root + QStringLiteral("/link.lnk")), tree.linkTarget + QChar(0) + tree.linkWorkDir);
    EXPECT_EQ(fp.getPathLink(root + QStringLiteral("/web.url")), tree.url);
}

// The layout is A(2) holding items x(3), y(4), the empty item 7 and category B(5), which holds
// z(6); the four items are counted, the empty one included.
TEST_F(ExportFolder, ReportsEachItemAndEachLevelInOrder)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("A"));
    libfixture::addItem(b, 3, 2, QStringLiteral("x"), QStringLiteral("txt"), "xx");
    libfixture::addItem(b, 4, 2, QStringLiteral("y"), QStringLiteral("jpg"), "yy");
    libfixture::addCategory(b, 5, 2, QStringLiteral("B"));
    libfixture::addItem(b, 6, 5, QStringLiteral("z"), QStringLiteral("pdf"), "zz");
    libfixture::addTreeRow(b, 7, 2, QStringLiteral("empty"), false, 0);
    libfixture::addContentRow(b, 7, QStringLiteral("txt"), QByteArray());
    // Lines show that a level reports its own items, empty(7) before z(6) despite its larger id,
    // before it goes down into subcategories, and that each level ends with one "导出完成.", B's first
    // and then A's.
    EXPECT_EQ(b.saveToFileLX(2, out), 4);
    EXPECT_EQ(lines, (QStringList{"正在导出 <x>", "正在导出 <y>", "正在导出 <empty>", "正在导出 <z>", "导出完成.",
                                  "导出完成."}));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/A/B/z.pdf")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/A/empty.txt"))) << "an empty item writes no file";
}

// Each title and format becomes a single name part: "/" and a tab become "_" and a bare ".." or
// empty title becomes "_", so nothing can climb out of or leave out.
TEST_F(ExportFolder, HostileTitlesAndFormatsStayInsideTheFolder)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("lib"));
    libfixture::addCategory(b, 3, 2, QStringLiteral(".."));
    libfixture::addItem(b, 4, 3, QStringLiteral("../../../escaped"), QStringLiteral("txt"), "1");
    libfixture::addCategory(b, 5, 2, QStringLiteral("../x"));
    libfixture::addItem(b, 6, 5, QStringLiteral("/etc/passwd"), QStringLiteral(""), "2");
    // Worked example: the title ".." becomes "_", and the format "/../y" has its slashes replaced
    // to give "_.._y", so the file is "_._.._y".
    libfixture::addItem(b, 7, 2, QStringLiteral(".."), QStringLiteral("/../y"), "3");
    libfixture::addItem(b, 8, 2, QString(), QStringLiteral("txt"), "4");
    libfixture::addItem(b, 9, 2, QStringLiteral("tab\there"), QStringLiteral("txt"), "5");
    // Five items (4, 6, 7, 8, 9) are exported; categories are not counted.
    EXPECT_EQ(b.saveToFileLX(2, out), 5);

    // "out/lib/_" is the folder from the category "..", and "out/lib/_.txt" is the untitled item,
    // and the two names differ only by the extension; "_etc_passwd." keeps its dot although the
    // format is empty.
    const QStringList expected = {
        "lib.mdb",         "out",
        "out/lib",         "out/lib/_",
        "out/lib/_.txt",   "out/lib/_/.._.._.._escaped.txt",
        "out/lib/.._x",    "out/lib/.._x/_etc_passwd.",
        "out/lib/_._.._y", "out/lib/tab_here.txt",
    };
    QStringList got = everything();
    // The database's -wal and -shm files may or may not be there when the check runs, so they are
    // dropped before the comparison.
    got.removeAll(QStringLiteral("lib.mdb-wal"));
    got.removeAll(QStringLiteral("lib.mdb-shm"));
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(got, sorted);
}

// Namesakes are found after names are made safe: "a/b" becomes "a_b" first and then meets the real
// "a_b", which gets " (2)"; a second "sub" category becomes the folder "sub (2)".
TEST_F(ExportFolder, NamesakesGetNumbersAfterTheirNamesWereMadeSafe)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    libfixture::addItem(b, 3, 2, QStringLiteral("same"), QStringLiteral("txt"), "first");
    libfixture::addItem(b, 4, 2, QStringLiteral("same"), QStringLiteral("txt"), "second");
    libfixture::addItem(b, 5, 2, QStringLiteral("a/b"), QStringLiteral("txt"), "slash");
    libfixture::addItem(b, 6, 2, QStringLiteral("a_b"), QStringLiteral("txt"), "underscore");
    libfixture::addCategory(b, 7, 2, QStringLiteral("sub"));
    libfixture::addItem(b, 8, 7, QStringLiteral("one"), QStringLiteral("txt"), "in the first");
    libfixture::addCategory(b, 9, 2, QStringLiteral("sub"));
    libfixture::addItem(b, 10, 9, QStringLiteral("one"), QStringLiteral("txt"), "in the second");
    // Six items are counted; the two "sub" categories are not.
    EXPECT_EQ(b.saveToFileLX(2, out), 6);

    const QString c = out + QStringLiteral("/c/");
    EXPECT_EQ(testsupport::readFile(c + QStringLiteral("same.txt")), QByteArray("first"));
    EXPECT_EQ(testsupport::readFile(c + QStringLiteral("same (2).txt")), QByteArray("second"));
    EXPECT_EQ(testsupport::readFile(c + QStringLiteral("a_b.txt")), QByteArray("slash"));
    EXPECT_EQ(testsupport::readFile(c + QStringLiteral("a_b (2).txt")), QByteArray("underscore"));
    EXPECT_EQ(testsupport::readFile(c + QStringLiteral("sub/one.txt")), QByteArray("in the first"));
    EXPECT_EQ(testsupport::readFile(c + QStringLiteral("sub (2)/one.txt")), QByteArray("in the second"));

    // A second export replaces the files the first one wrote, and numbers them the same way again.
    libfixture::exec(b, QStringLiteral("DELETE FROM nr WHERE id = 3"));
    libfixture::addContentRow(b, 3, QStringLiteral("txt"), "first, changed");
    // The second export writes over the files of the first: same.txt holds the new text, and no
    // third number is taken for a name that only exists from the earlier run.
    EXPECT_EQ(b.saveToFileLX(2, out), 6);
    EXPECT_EQ(testsupport::readFile(c + QStringLiteral("same.txt")), QByteArray("first, changed"));
    EXPECT_FALSE(QFileInfo::exists(c + QStringLiteral("same (3).txt")));
}

// out/c/victim.txt is a link to a file outside, and out/c/linked is a link to the outside folder;
// the export must write through neither of them.
TEST_F(ExportFolder, NothingIsWrittenThroughALink)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    libfixture::addItem(b, 3, 2, QStringLiteral("victim"), QStringLiteral("txt"), "from the library");
    libfixture::addCategory(b, 4, 2, QStringLiteral("linked"));
    libfixture::addItem(b, 5, 4, QStringLiteral("inside"), QStringLiteral("txt"), "from the library");

    const QString outside = dir.path() + QStringLiteral("/outside");
    testsupport::writeFile(outside + QStringLiteral("/victim.txt"), "precious");
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/c")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim.txt"), out + QStringLiteral("/c/victim.txt")));
    ASSERT_TRUE(QFile::link(outside, out + QStringLiteral("/c/linked")));

    // Only victim counts, although its write is refused; the level behind the linked folder counts
    // nothing, so "inside" is neither written nor counted.
    EXPECT_EQ(b.saveToFileLX(2, out), 1) << "the linked level ends at once and counts nothing";
    EXPECT_EQ(testsupport::readFile(outside + QStringLiteral("/victim.txt")), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/inside.txt")));
    // The refusal names the full path of the link and the cause "已存在且不是普通文件".
    EXPECT_TRUE(lines.contains(QStringLiteral("导出 <victim失败。 <") + out +
                               QStringLiteral("/c/victim.txt> 已存在且不是普通文件")));
    // A "导出错误: " line comes from the linked level, separate from the per-item line of victim.
    EXPECT_FALSE(lines.filter(QStringLiteral("导出错误: ")).isEmpty());
}

// A folder placed at c/blocked.txt stops that one file, but the export goes on: fine.txt is still
// written and both items count.
TEST_F(ExportFolder, AFailedWriteIsReported)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    libfixture::addItem(b, 3, 2, QStringLiteral("blocked"), QStringLiteral("txt"), "content");
    libfixture::addItem(b, 4, 2, QStringLiteral("fine"), QStringLiteral("txt"), "content");
    // A folder where the file should go cannot be replaced by it.
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/c/blocked.txt")));

    EXPECT_EQ(b.saveToFileLX(2, out), 2) << "an item that gave no file still counts";
    EXPECT_TRUE(lines.contains(QStringLiteral("导出 <blocked失败。 <") + out +
                               QStringLiteral("/c/blocked.txt> 已存在且不是普通文件")));
    EXPECT_EQ(testsupport::readFile(out + QStringLiteral("/c/fine.txt")), QByteArray("content"));

    lines.clear();
    QString folder = out + QStringLiteral("/c/");
    // saveToFile exports one item by id into folder and returns false when its file could not be
    // written, with the same line as the folder export.
    EXPECT_FALSE(b.saveToFile(3, folder));
    EXPECT_EQ(lines, QStringList{QStringLiteral("导出 <blocked失败。 <") + out +
                                 QStringLiteral("/c/blocked.txt> 已存在且不是普通文件")});
    // Like saveToFileLX, saveToFile removes the trailing slash from the folder it is given.
    EXPECT_EQ(folder, out + QStringLiteral("/c"));

    lines.clear();
    EXPECT_TRUE(b.saveToFile(4, folder));
    EXPECT_EQ(lines, QStringList{QStringLiteral("导出 <fine成功。 ")});
}

// A folder the export cannot make is said with its name and the disk's cause: a file in the way, a path through a
// file, a read-only disk. Never a work folder's name.
TEST_F(ExportFolder, AFolderThatCannotBeMadeSaysItsCause)
{
    // A user's file named c sits where the category folder must go; nothing is exported and that
    // file must stay unchanged.
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    libfixture::addItem(b, 3, 2, QStringLiteral("a"), QStringLiteral("txt"), "content");
    testsupport::writeFile(out + QStringLiteral("/c"), "a user's file");
    EXPECT_EQ(b.saveToFileLX(2, out), 0);
    EXPECT_TRUE(
        lines.contains(QStringLiteral("导出错误: 无法建立文件夹 <") + out + QStringLiteral("/c>: 已有同名的文件")))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(testsupport::readFile(out + QStringLiteral("/c")), QByteArray("a user's file"));

    // Here the target itself lies below the file c, so its folder cannot be made at all, and the
    // cause is read from lastError rather than from the lines.
    QString through = out + QStringLiteral("/c/below");
    EXPECT_EQ(b.saveToFileLX(2, through), 0);
    EXPECT_EQ(b.lastError(),
              QStringLiteral("目录 <") + out + QStringLiteral("/c/below> 不能建立: 路径中有一项不是文件夹"));

    // SmallTmpfs makes a small disk whose read-only view is given; when no mount can be made the
    // path is empty and the rest of the test is skipped.
    testsupport::SmallTmpfs fs(256);
    const QString readOnly = fs.path().isEmpty() ? QString() : fs.readOnlyView();
    if (readOnly.isEmpty())
        GTEST_SKIP() << "the read-only disk needs a mount (root); the file in the way was checked";
    lines.clear();
    QString onReadOnly = readOnly;
    EXPECT_EQ(b.saveToFileLX(2, onReadOnly), 0);
    EXPECT_TRUE(
        lines.contains(QStringLiteral("导出错误: 无法建立文件夹 <") + readOnly + QStringLiteral("/c>: 磁盘只读")))
        << lines.join(u'\n').toStdString();
    // No line may name a temporary ".zelvane-part" name; the user only sees the folder that was
    // asked for.
    for (const QString &line : std::as_const(lines))
        EXPECT_FALSE(line.contains(QStringLiteral("zelvane-part"))) << line.toStdString();
}

// Both a tree row without a content row (3) and a category (2) are refused by saveToFile, and
// nothing is made in out.
TEST_F(ExportFolder, SaveToFileRefusesWhatHasNoContent)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    libfixture::addTreeRow(b, 3, 2, QStringLiteral("no row"), false);
    qint32 category = 2;
    ASSERT_TRUE(b.putPasswd(QStringLiteral("secret"), category));
    QString folder = out;
    EXPECT_FALSE(b.saveToFile(3, folder));
    EXPECT_EQ(lines.last(), QStringLiteral("导出 <no row失败。 "));
    EXPECT_FALSE(b.saveToFile(2, folder)) << "a category's row holds its password, never content";
    EXPECT_TRUE(QDir(out).isEmpty());
}

// Raising the stored crc by one makes the check of the content fail; the item still counts but no
// file is written.
TEST_F(ExportFolder, DamagedContentIsNotWritten)
{
    libfixture::addCategory(b, 2, 1, QStringLiteral("c"));
    libfixture::addItem(b, 3, 2, QStringLiteral("hurt"), QStringLiteral("txt"), libfixture::textOf(1000));
    // Changing the crc column of the nr row leaves the content as it is, so only the check can
    // tell that the row is damaged.
    libfixture::exec(b, QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = 3"));
    EXPECT_EQ(b.saveToFileLX(2, out), 1);
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/c/hurt.txt")));
    EXPECT_TRUE(lines.contains(QStringLiteral("导出 <hurt失败。 内容已损坏")));
}

// Categories 2 and 3 are each other's parent; the export from 2 goes down to q once, writes i and
// ends instead of walking round the loop.
TEST_F(ExportFolder, ALoopOfParentLinksEnds)
{
    libfixture::addCategory(b, 2, 3, QStringLiteral("p"));
    libfixture::addCategory(b, 3, 2, QStringLiteral("q"));
    libfixture::addItem(b, 4, 3, QStringLiteral("i"), QStringLiteral("txt"), "i");
    EXPECT_EQ(b.saveToFileLX(2, out), 1);
    EXPECT_EQ(testsupport::readFile(out + QStringLiteral("/p/q/i.txt")), QByteArray("i"));
}

// The same library is exported on 1, 2 and 8 threads, and counts, lines and every written byte
// must be the same each time.
TEST_F(ExportFolder, GivesTheSameFilesLinesAndCountsOnAnyNumberOfThreads)
{
    const importtree::Tree tree = importtree::make(dir.path() + QStringLiteral("/src"));
    QString top = tree.top;
    ASSERT_EQ(b.insertOrUpdateDirs(top, QStringLiteral("*"), 1, false), 9);
    // Many items, large and small, with namesakes, damaged ones, empty ones, and a category's row among them.
    libfixture::addCategory(b, 500, 1, QStringLiteral("多"));
    // Ids run from 501 to 700; titles repeat every 40 items (i = 0 and i = 40 are both "项0"), so
    // there are many namesakes.
    for (qint32 i = 0; i < 200; ++i) {
        const qint32 id = 501 + i;
        const QString title = QStringLiteral("项%1").arg(i % 40);
        // i = 7, 57, 107 and 157 (ids 508, 558, 608, 658) become empty items.
        if (i % 50 == 7) {
            libfixture::addTreeRow(b, id, 500, title, false, 0);
            libfixture::addContentRow(b, id, QStringLiteral("txt"), QByteArray());
            continue;
        }
        // Every third item (i % 3 == 0) is random binary data and the rest are text; for example i
        // = 1 gives 100 + 7919 = 8019 bytes of text, and i = 3 gives 100 + 393 = 493 random bytes
        // seeded with 3.
        libfixture::addItem(b, id, 500, title, i % 3 ? QStringLiteral("txt") : QStringLiteral("bin"),
                            i % 3 ? libfixture::textOf(100 + (i * 7919) % 30000)
                                  : importtree::randomBytes(100 + (i * 131) % 30000, unsigned(i)));
    }
    // Ids 520, 633 and 690 (i = 19, 132, 189) get a wrong crc; none of them is one of the empty
    // items.
    libfixture::exec(b, QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id IN (520, 633, 690)"));
    // Items 600 and 650 have their nr cut to its first 20 characters, but only where zed is set.
    libfixture::exec(b, QStringLiteral("UPDATE nr SET nr = substr(nr, 1, 20) WHERE id IN (600, 650) AND zed"));

    struct outcome
    {
        // met is what saveToFileLX returns and missed is what exportMissed returns afterwards.
        qint32 met = 0, missed = 0;
        QStringList lines;
        QStringList files; // path and bytes of everything written
    };
    // Each run clears the target and the lines so that nothing from an earlier run can match, and
    // it sets the thread count back to 0 at the end.
    const auto run = [&](int threads) {
        orderedWork::setThreadCount(threads);
        QDir(out).removeRecursively();
        lines.clear();
        outcome o;
        QString path = out;
        // Exporting from id 1 covers both the imported tree and category 500.
        o.met = b.saveToFileLX(1, path);
        o.missed = b.exportMissed();
        o.lines = lines;
        QDirIterator it(out, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            // Each entry is kept as its relative path plus the hex of its bytes, so one sorted
            // list compares both names and contents.
            o.files << QDir(out).relativeFilePath(f) + QLatin1Char(' ') +
                           QString::fromLatin1(testsupport::readFile(f).toHex());
        }
        o.files.sort();
        orderedWork::setThreadCount(0);
        return o;
    };
    const outcome one = run(1);
    // More than 180 files guards that the export really wrote the items, so that the thread
    // comparisons are not made on nearly empty output.
    EXPECT_GT(one.files.size(), 180);
    EXPECT_GE(one.lines.filter(QStringLiteral("失败。 ")).size(), 5) << "each damaged item is reported";
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        const outcome many = run(threads);
        EXPECT_EQ(many.met, one.met);
        EXPECT_EQ(many.missed, one.missed);
        EXPECT_EQ(many.lines, one.lines);
        EXPECT_TRUE(many.files == one.files) << "the files differ";
    }
}
