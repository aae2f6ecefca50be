/*
 * Exercises clsFilePath's file and folder operations against a fresh temporary tree for each test:
 * listing, counting and sizing, existence and attribute checks, and creating, deleting, copying,
 * moving and renaming, plus its QVariant readers. The fixture canonicalises the temporary root,
 * and its helpers build folders, symlinks and modes, asserting that each step worked. Many trees
 * contain symlink loops or links leading outside the tree, so that walks, copies and deletes are
 * checked for not following them. Checks that depend on permissions go through asUnprivileged,
 * which forks and drops privileges when the suite runs as root.
 */
#include "common/clsFilePath.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {
// Each test gets its own clsFilePath and its own temporary folder, which is removed with the
// fixture.
class FilePathFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp stops the test before it can touch a root that does not
        // exist.
        ASSERT_TRUE(m_tmp.isValid());
        // Resolving links in the temporary location makes the full paths built by p() compare as
        // plain strings with the full paths the listings return.
        root = QFileInfo(m_tmp.path()).canonicalFilePath();
    }

    // Joins with exactly one '/', so expected full paths never contain a doubled separator.
    QString p(const QString &relative) const { return root + '/' + relative; }
    // mkpath also makes every missing parent; a failed ASSERT inside a helper returns only from
    // the helper, not from the test.
    void mkdir(const QString &relative) const { ASSERT_TRUE(QDir().mkpath(p(relative))); }
    void link(const QString &target, const QString &relative) const
    {
        // The target is stored as given and need not exist, which is how the dangling link in the
        // attribute test is made.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(p(relative)).constData()), 0);
    }
    static void chmod(const QString &path, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    // QFileInfo::exists follows links, so a link left behind by a delete, or one pointing nowhere,
    // would read as gone without the isSymLink check.
    static bool exists(const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

    clsFilePath fp;
    QString root;

private:
    QTemporaryDir m_tmp;
};

// Reads from index 1 to ubound, leaving out element 0, which the listings keep as they found it.
QStringList list(const vb::Array1<QString> &names)
{
    QStringList out;
    for (int i = 1; i <= vb::ubound(names); ++i)
        out << names[i];
    return out;
}

// Builds the text streamed into failure messages so that a wrong order shows every name.
std::string s(const QStringList &l)
{
    return l.join(" | ").toStdString();
}
} // namespace

// Expects only regular files and links to files whose extension matches without regard to case,
// with dot-names and folders (including linked ones) left out: 5 of the 10 entries.
TEST_F(FilePathFiles, FileListingFiltersSortsAndSkipsDotNames)
{
    for (const char *name : {"b.TXT", "a.txt", ".hidden.txt", "Z.txt", "_x.txt", "c.doc", "noext", "t.txt.bak"})
        writeFile(p(QString::fromUtf8("src/") + name), "x");
    mkdir("src/d.txt");
    link(p("src/a.txt"), "src/link.txt");
    mkdir("elsewhere");
    link(p("elsewhere"), "src/folderlink.txt");

    vb::Array1<QString> names;
    // Upper-cased code units: "_" (0x5F) sorts after "Z" and before nothing lower-case once upper-cased.
    EXPECT_EQ(fp.getAllFnameInPath(p("src"), "txt", names, false), 5);
    EXPECT_EQ(list(names), QStringList({"a.txt", "b.TXT", "link.txt", "Z.txt", "_x.txt"})) << s(list(names));

    // A trailing separator and an upper-case filter give the same 5, and full names join folder
    // and name with a single '/'.
    EXPECT_EQ(fp.getAllFnameInPath(p("src/"), "TXT", names, true), 5);
    EXPECT_EQ(names[1], p("src/a.txt"));

    // "*" keeps every non-dot file: the 7 plain files other than .hidden.txt, plus link.txt, make
    // 8.
    EXPECT_EQ(fp.getAllFnameInPath(p("src"), "*", names, false), 8);
    EXPECT_EQ(list(names),
              QStringList({"a.txt", "b.TXT", "c.doc", "link.txt", "noext", "t.txt.bak", "Z.txt", "_x.txt"}))
        << s(list(names));

    // An empty filter keeps only names with no extension at all.
    EXPECT_EQ(fp.getAllFnameInPath(p("src"), "", names, false), 1);
    EXPECT_EQ(names[1], "noext");
    // "?" works as a wildcard inside the extension: "t?t" matches txt and TXT, so the count is the
    // same 5 as for "txt".
    EXPECT_EQ(fp.getAllFnameInPath(p("src"), "t?t", names, false), 5);
}

TEST_F(FilePathFiles, ListingsThatFindNothingLeaveTheArrayAlone)
{
    mkdir("empty");
    mkdir("onlydirs/sub");
    // Three elements, so that the test can see both element 0 and the tail staying put.
    vb::Array1<QString> names = {"zero", "one", "two"};
    const vb::Array1<QString> before = names;
    QString folder = p("missing");
    EXPECT_EQ(fp.getAllFnameInPath(p("missing"), "*", names, true), 0);
    EXPECT_EQ(fp.getAllFnameInPath(p("empty"), "*", names, true), 0);
    // AllFiles and getAllPathInPath may rewrite their folder argument, so they are given a QString
    // variable and not a temporary.
    EXPECT_EQ(fp.AllFiles(folder, names, true), 0);
    folder = p("onlydirs");
    // A folder holding only a subfolder counts 0, since AllFiles does not descend.
    EXPECT_EQ(fp.AllFiles(folder, names, true), 0);
    folder = p("empty");
    EXPECT_EQ(fp.getAllPathInPath(folder, names, true), 0);
    folder = p("missing");
    EXPECT_EQ(fp.getAllPathInPath(folder, names, true), 0);
    EXPECT_EQ(names, before);

    // A listing that finds names keeps element 0 and ends at the count.
    writeFile(p("one/a.txt"), "x");
    EXPECT_EQ(fp.getAllFnameInPath(p("one"), "txt", names, false), 1);
    // The array is cut to count + 1: "zero" stays, "one" is replaced and "two" is dropped.
    EXPECT_EQ(names, vb::Array1<QString>({"zero", "a.txt"}));
}

// Unlike getAllFnameInPath, AllFiles counts dot-names; it does not recurse, and it strips every
// trailing separator from the folder.
TEST_F(FilePathFiles, AllFilesCountsDotNamesAndTrimsTheFolder)
{
    for (const char *name : {"b.txt", ".profile", "A.doc"})
        writeFile(p(QString::fromUtf8("f/") + name), "x");
    mkdir("f/sub");
    writeFile(p("f/sub/deep.txt"), "x");

    QString folder = p("f//");
    vb::Array1<QString> names;
    EXPECT_EQ(fp.AllFiles(folder, names, false), 3);
    // Both trailing slashes go, not just one.
    EXPECT_EQ(folder, p("f"));
    // '.' sorts before letters, and "A.doc" before "b.txt" shows that the comparison ignores case.
    EXPECT_EQ(list(names), QStringList({".profile", "A.doc", "b.txt"})) << s(list(names));
    EXPECT_EQ(fp.AllFiles(folder, names, true), 3);
    EXPECT_EQ(names[2], p("f/A.doc"));
    // subFilecount agrees with AllFiles: sub/deep.txt is one level down and is not counted.
    EXPECT_EQ(fp.subFilecount(p("f")), 3);
}

TEST_F(FilePathFiles, SubfolderListingRemovesOneSeparatorAndSkipsLinkedFolders)
{
    mkdir("g/beta");
    mkdir("g/Alpha");
    mkdir("g/.git");
    writeFile(p("g/file.txt"), "x");
    mkdir("outside");
    link(p("outside"), "g/linked");

    QString folder = p("g//");
    vb::Array1<QString> names;
    // Dot folders such as .git count, while the file and the link to "outside" do not, giving 3.
    EXPECT_EQ(fp.getAllPathInPath(folder, names, false), 3);
    // Only one of the two trailing slashes is removed here, unlike AllFiles.
    EXPECT_EQ(folder, p("g/"));
    EXPECT_EQ(list(names), QStringList({".git", "Alpha", "beta"})) << s(list(names));
    EXPECT_EQ(fp.getAllPathInPath(folder, names, true), 3);
    // The folder still ends in '/', yet the full name has a single separator.
    EXPECT_EQ(names[2], p("g/Alpha"));
    EXPECT_EQ(fp.subPathCount(p("g")), 3);
    // A missing folder has no subfolders.
    EXPECT_EQ(fp.subPathCount(p("missing")), 0);

    // The root is a folder like any other; its children join as "/name".
    folder = "/";
    // "/" is stripped to "" and its children come back as "/name"; this assumes the host has a
    // /tmp.
    EXPECT_GT(fp.getAllPathInPath(folder, names, true), 0);
    EXPECT_EQ(folder, "");
    EXPECT_TRUE(list(names).contains("/tmp")) << s(list(names));
    folder = "";
    names = {"kept"};
    EXPECT_EQ(fp.getAllPathInPath(folder, names, true), 0); // "" is no folder, not the working folder
    // getAllFnameInPath also treats "" as no folder and leaves the array alone.
    EXPECT_EQ(fp.getAllFnameInPath("", "*", names, true), 0);
    EXPECT_EQ(names, vb::Array1<QString>({"kept"}));
}

// Expects 4 files (a.txt, b.txt, c.txt and the dot file .d) and 3 folders (s1, s2, s3); neither
// link is followed, so big/x adds nothing.
TEST_F(FilePathFiles, TreeCountsAndSizeSurviveALinkLoop)
{
    writeFile(p("t/a.txt"), QByteArray(1000, 'a'));
    writeFile(p("t/s1/b.txt"), QByteArray(24, 'b'));
    writeFile(p("t/s1/s2/c.txt"), QByteArray(1, 'c'));
    writeFile(p("t/s3/.d"), QByteArray(3, 'd'));
    link(p("t"), "t/s1/s2/loop"); // a link back to the top
    writeFile(p("big/x"), QByteArray(5000, 'x'));
    link(p("big"), "t/s3/biglink");

    // The loop link would make the walk endless if it were followed as a folder.
    EXPECT_EQ(fp.pathTotalsubFiles(p("t")), 4);
    EXPECT_EQ(fp.pathTotalsubPaths(p("t")), 3);
    // The total is 1000 + 24 + 1 + 3 = 1028 bytes; the 5000 bytes behind biglink are left out.
    EXPECT_DOUBLE_EQ(fp.pathTotalSize(p("t")), 1028.0);
    EXPECT_DOUBLE_EQ(fp.pathTotalSize(p("t/")), 1028.0);
    // A missing folder gives 0 for the counts and for the size alike.
    EXPECT_EQ(fp.pathTotalsubFiles(p("missing")), 0);
    EXPECT_DOUBLE_EQ(fp.pathTotalSize(p("missing")), 0.0);
}

namespace {
// Runs `fn` where permissions bite: directly for an ordinary user, in a child that became "nobody" when the
// tests run as root. Answers fn's result (0 .. 255), or -1 when the child could not run it.
template <class Fn> int asUnprivileged(Fn fn)
{
    // An ordinary user already meets permission checks, and fn's result comes back unclipped.
    if (::geteuid() != 0)
        return fn();
    // The forked child has its own copy of the test's memory, so the lambda's captures work there,
    // but its answer comes back only through the exit status, which keeps 8 bits.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group must be dropped first, because after setuid the process may no longer change
        // its group; a failed drop exits 255.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        ::_exit(fn());
    }
    int status = 0;
    // A failed fork, a failed wait or a child killed by a signal all give -1, which matches no
    // expected value.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace

TEST_F(FilePathFiles, UnreadableSubfolderAddsNothingButTheRestCounts)
{
    writeFile(p("u/a.txt"), QByteArray(100, 'a'));
    writeFile(p("u/open/b.txt"), QByteArray(20, 'b'));
    writeFile(p("u/closed/c.txt"), QByteArray(7, 'c'));
    // The unprivileged child must be able to enter the temporary root, which may not be open to
    // other users.
    chmod(root, 0755);
    // Mode 0 makes the folder unlistable for anyone but root, which is why the walk runs
    // unprivileged.
    chmod(p("u/closed"), 0);
    // Sizes in tens of bytes so that the child's exit code carries them.
    const int size = asUnprivileged([&] { return static_cast<int>(fp.pathTotalSize(p("u")) / 10); });
    const int files = asUnprivileged([&] { return fp.pathTotalsubFiles(p("u")); });
    // Restores access before the fixture removes the tree, since a folder with mode 0 cannot be
    // emptied by a non-root owner.
    chmod(p("u/closed"), 0755);
    EXPECT_EQ(size, 12);
    // Only a.txt and open/b.txt are counted.
    EXPECT_EQ(files, 2);
}

TEST_F(FilePathFiles, ExistenceAttributesAndSizes)
{
    writeFile(p("a.txt"), "hello");
    writeFile(p(".dot"), "");
    writeFile(p("ro.txt"), "r");
    chmod(p("ro.txt"), 0444);
    mkdir("dir");
    mkdir(".cfg");
    link(p("nowhere"), "dangling");

    // One row per path: the three existence answers and the expected getFileAttr value, with -1
    // for no entry.
    struct E
    {
        QString rel;
        bool file, folder, either;
        int attr;
    };
    // Wildcards and dangling links count as nothing, and a trailing slash on a folder still finds
    // it.
    const E cases[] = {
        {"a.txt", true, false, true, 0x20},    {"dir", false, true, true, 0x10},
        {"dir/", false, true, true, 0x10},     {"missing", false, false, false, -1},
        {"*.txt", false, false, false, -1},    {".dot", true, false, true, 0x22},
        {".cfg", false, true, true, 0x12},     {"ro.txt", true, false, true, 0x21},
        {"dangling", false, false, false, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fp.fileExist(p(c.rel)), c.file) << c.rel.toStdString();
        EXPECT_EQ(fp.pathExist(p(c.rel)), c.folder) << c.rel.toStdString();
        EXPECT_EQ(fp.fileOrPathExist(p(c.rel)), c.either) << c.rel.toStdString();
        EXPECT_EQ(fp.getFileAttr(p(c.rel)), c.attr) << c.rel.toStdString();
    }
    // An empty path is neither a file nor a folder.
    EXPECT_FALSE(fp.fileExist(""));
    EXPECT_FALSE(fp.pathExist(""));

    EXPECT_EQ(fp.filesize(p("a.txt")), 5);
    EXPECT_EQ(fp.filesize(p("missing")), -1);
    // -1 stands for both a missing path and a folder.
    EXPECT_EQ(fp.filesize(p("dir")), -1);
    // Longer than a 32-bit length: refused, not wrapped.
    QFile big(p("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The file is exactly 4294967296 bytes, one more than an unsigned 32-bit count can hold.
    ASSERT_TRUE(big.resize(qint64(1) << 32));
    big.close();
    EXPECT_EQ(fp.filesize(p("big.bin")), -1);
}

// Expects a missing or empty folder to count as null, while a subfolder or a single dot file makes
// it non-null.
TEST_F(FilePathFiles, PathIsNull)
{
    mkdir("empty");
    mkdir("withsub/inner");
    writeFile(p("withdot/.x"), "");
    EXPECT_TRUE(fp.pathIsNull(p("missing")));
    EXPECT_TRUE(fp.pathIsNull(p("empty")));
    EXPECT_TRUE(fp.pathIsNull(p("empty/")));
    EXPECT_FALSE(fp.pathIsNull(p("withsub")));
    EXPECT_FALSE(fp.pathIsNull(p("withdot")));
}

TEST_F(FilePathFiles, CreatePathSkipsBlankPartsAndStopsAtAFile)
{
    // The part " b " is trimmed to "b", so no folder with spaces in its name appears.
    EXPECT_TRUE(fp.createPath(p("a/ b /c")));
    EXPECT_TRUE(QFileInfo(p("a/b/c")).isDir());
    EXPECT_FALSE(QFileInfo::exists(p("a/ b ")));

    // Empty and all-blank parts are skipped, and so is a trailing '/'.
    EXPECT_TRUE(fp.createPath(p("a//   /d/")));
    EXPECT_TRUE(QFileInfo(p("a/d")).isDir());
    EXPECT_TRUE(fp.createPath(p("a/b/c"))); // already there

    writeFile(p("file"), "x");
    // A part that is an existing file stops the walk and makes the call fail.
    EXPECT_FALSE(fp.createPath(p("file/y")));
    // The folders made before the failing one stay.
    EXPECT_FALSE(fp.createPath(p("made/") + QString(300, QLatin1Char('n')) + "/z"));
    EXPECT_TRUE(QFileInfo(p("made")).isDir());

    // A relative path starts at the working folder, and its first part is made too.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root));
    const bool made = fp.createPath("rel/ one /two");
    // The working folder is restored before any EXPECT, so later tests do not run inside this
    // root.
    QDir::setCurrent(before);
    EXPECT_TRUE(made);
    EXPECT_TRUE(QFileInfo(p("rel/one/two")).isDir());
}

TEST_F(FilePathFiles, CreateNullFileNeverTruncates)
{
    writeFile(p("keep.txt"), "content");
    EXPECT_TRUE(fp.createNullFile(p("keep.txt")));
    EXPECT_EQ(readFile(p("keep.txt")), "content");
    EXPECT_TRUE(fp.createNullFile(p("new.txt")));
    EXPECT_EQ(QFileInfo(p("new.txt")).size(), 0);
    // createFilex also creates a file that is missing.
    EXPECT_TRUE(fp.createFilex(p("new2.txt")));
    EXPECT_TRUE(QFileInfo::exists(p("new2.txt")));
    EXPECT_FALSE(fp.createNullFile(p("missing/x.txt")));
    mkdir("dir");
    // A missing parent folder and an existing folder both fail.
    EXPECT_FALSE(fp.createNullFile(p("dir")));
}

TEST_F(FilePathFiles, DelFileHonoursTheOwnerWriteBitUnlessForced)
{
    writeFile(p("ro.txt"), "r");
    chmod(p("ro.txt"), 0444);
    writeFile(p("a.txt"), "a");
    mkdir("dir");
    writeFile(p("target.txt"), "t");
    link(p("target.txt"), "link.txt");

    EXPECT_FALSE(fp.delFile(p("missing.txt"), true));
    // Without force, a file lacking its owner write bit is refused and left in place.
    EXPECT_FALSE(fp.delFile(p("ro.txt"), false));
    EXPECT_TRUE(QFileInfo::exists(p("ro.txt")));
    EXPECT_TRUE(fp.delFile(p("ro.txt"), true));
    EXPECT_FALSE(QFileInfo::exists(p("ro.txt")));

    EXPECT_FALSE(fp.delFile(p("*.txt"), true)); // no wildcards
    EXPECT_TRUE(QFileInfo::exists(p("a.txt")));
    // A folder is refused even with force.
    EXPECT_FALSE(fp.delFile(p("dir"), true));
    EXPECT_TRUE(QFileInfo(p("dir")).isDir());

    // Force is not needed here because the link itself is removed and the target stays.
    EXPECT_TRUE(fp.delFile(p("link.txt"), false)); // the link goes, its target stays
    EXPECT_EQ(readFile(p("target.txt")), "t");
}

TEST_F(FilePathFiles, DeletePathRemovesTheTreeButNothingBeyondItsLinks)
{
    writeFile(p("d/a.txt"), "a");
    writeFile(p("d/s/b.txt"), "b");
    // The tree holds a loop back to itself, a link to a folder outside it, and a link to a file
    // outside it.
    link(p("d"), "d/s/loop");
    writeFile(p("precious/keep.txt"), "keep");
    link(p("precious"), "d/s/outside");
    link(p("precious/keep.txt"), "d/filelink");

    QString folder = p("d/");
    EXPECT_TRUE(fp.deletePath(folder, false));
    // Every trailing separator is removed from the folder argument.
    EXPECT_EQ(folder, p("d"));
    EXPECT_FALSE(exists(p("d")));
    // The links are removed without being followed, so the files outside survive.
    EXPECT_EQ(readFile(p("precious/keep.txt")), "keep");

    folder = p("d");
    // A folder that is already gone gives false.
    EXPECT_FALSE(fp.deletePath(folder, true));
    folder = "/";
    EXPECT_FALSE(fp.deletePath(folder, true));
    // "/" is stripped to "" before the refusal.
    EXPECT_EQ(folder, "");

    // A linked folder given directly: the link goes, the folder it points to stays.
    link(p("precious"), "plink");
    folder = p("plink");
    EXPECT_TRUE(fp.deletePath(folder, true));
    EXPECT_FALSE(exists(p("plink")));
    EXPECT_EQ(readFile(p("precious/keep.txt")), "keep");
}

TEST_F(FilePathFiles, DeletePathWithoutForceStopsAtAReadOnlyFile)
{
    writeFile(p("r/sub/locked.txt"), "l");
    chmod(p("r/sub/locked.txt"), 0444);
    QString folder = p("r");
    // The read-only file stops a delete without force, and that file stays.
    EXPECT_FALSE(fp.deletePath(folder, false));
    EXPECT_TRUE(QFileInfo::exists(p("r/sub/locked.txt")));
    EXPECT_TRUE(fp.deletePath(folder, true));
    EXPECT_FALSE(exists(p("r")));
}

TEST_F(FilePathFiles, CopyFileIntoFoldersAndNeverOverAReadOnlyFile)
{
    writeFile(p("a/x.txt"), "new");
    // A non-default mode shows that the copy takes the source's permissions instead of defaults.
    chmod(p("a/x.txt"), 0640);
    mkdir("b");
    // A folder as the target keeps the source's file name; mode and modification time are copied
    // too.
    EXPECT_TRUE(fp.copyFile(p("a/x.txt"), p("b"), false));
    EXPECT_EQ(readFile(p("b/x.txt")), "new");
    EXPECT_EQ(QFileInfo(p("b/x.txt")).permissions(), QFileInfo(p("a/x.txt")).permissions());
    EXPECT_EQ(QFileInfo(p("b/x.txt")).lastModified(), QFileInfo(p("a/x.txt")).lastModified());

    EXPECT_TRUE(fp.copyFile(p("a/x.txt"), p("b/y.txt"), false));
    EXPECT_EQ(readFile(p("b/y.txt")), "new");
    // 250 + 4 = 254 characters, just under the 255-byte name limit.
    const QString longName = QString(250, QLatin1Char('L')) + ".txt";      // as long as a name may be
    EXPECT_FALSE(fp.copyFile(p("a/x.txt"), p("long/") + longName, false)); // no such folder yet
    mkdir("long");
    EXPECT_TRUE(fp.copyFile(p("a/x.txt"), p("long/") + longName, false));
    EXPECT_EQ(readFile(p("long/") + longName), "new");

    writeFile(p("b/old.txt"), "old");
    // Without the overwrite flag an existing target is kept, and the call fails.
    EXPECT_FALSE(fp.copyFile(p("a/x.txt"), p("b/old.txt"), false));
    EXPECT_EQ(readFile(p("b/old.txt")), "old");
    EXPECT_TRUE(fp.copyFile(p("a/x.txt"), p("b/old.txt"), true));
    EXPECT_EQ(readFile(p("b/old.txt")), "new");

    writeFile(p("b/ro.txt"), "ro");
    chmod(p("b/ro.txt"), 0444);
    // A read-only target is refused even with overwrite.
    EXPECT_FALSE(fp.copyFile(p("a/x.txt"), p("b/ro.txt"), true));
    EXPECT_EQ(readFile(p("b/ro.txt")), "ro");

    EXPECT_FALSE(fp.copyFile(p("a/x.txt"), p("a/x.txt"), true)); // onto itself
    EXPECT_EQ(readFile(p("a/x.txt")), "new");
    EXPECT_FALSE(fp.copyFile(p("a/missing.txt"), p("b"), true));
    EXPECT_FALSE(fp.copyFile(p("a/x.txt"), p("nofolder/"), true));
    // b holds x.txt, y.txt, old.txt and ro.txt; hidden files are listed too, so a dot-named
    // leftover would push the count past 4.
    EXPECT_EQ(QDir(p("b")).entryList(QDir::Hidden | QDir::Files).size(), 4); // no temporary left behind
}

TEST_F(FilePathFiles, RenamesAndMovesNeverReplace)
{
    writeFile(p("a.txt"), "a");
    writeFile(p("b.txt"), "b");
    mkdir("dir1/inner");
    mkdir("dir2");

    // An existing target makes the rename fail, and both files keep their contents.
    EXPECT_FALSE(fp.renameFile(p("a.txt"), p("b.txt")));
    EXPECT_EQ(readFile(p("a.txt")), "a");
    EXPECT_EQ(readFile(p("b.txt")), "b");
    EXPECT_TRUE(fp.renameFile(p("a.txt"), p("c.txt")));
    EXPECT_EQ(readFile(p("c.txt")), "a");
    // The source has already been renamed away.
    EXPECT_FALSE(fp.renameFile(p("a.txt"), p("d.txt")));

    EXPECT_FALSE(fp.renamePath(p("dir1"), p("dir2")));
    EXPECT_TRUE(QFileInfo(p("dir1/inner")).isDir());
    EXPECT_TRUE(fp.renamePath(p("dir1"), p("dir3")));
    EXPECT_TRUE(QFileInfo(p("dir3/inner")).isDir());

    EXPECT_TRUE(fp.moveFileToPath(p("c.txt"), p("dir2")));
    EXPECT_EQ(readFile(p("dir2/c.txt")), "a");
    writeFile(p("c.txt"), "second");
    // A file of that name in the target folder blocks the move, and both copies stay as they were.
    EXPECT_FALSE(fp.moveFileToPath(p("c.txt"), p("dir2")));
    EXPECT_EQ(readFile(p("c.txt")), "second");
    EXPECT_EQ(readFile(p("dir2/c.txt")), "a");
    // moveFileToPath refuses a folder as its source.
    EXPECT_FALSE(fp.moveFileToPath(p("dir3"), p("dir2")));

    // A target ending in '/' means "into": dir3 becomes dir2/dir3.
    EXPECT_TRUE(fp.movePath(p("dir3"), p("dir2/")));
    EXPECT_TRUE(QFileInfo(p("dir2/dir3/inner")).isDir());
    mkdir("dir4");
    // Without the trailing '/' the target is the new name, and that name already exists.
    EXPECT_FALSE(fp.movePath(p("dir4"), p("dir2/dir3")));
    // A trailing '/' on the source is ignored, and a free target name works as a rename.
    EXPECT_TRUE(fp.movePath(p("dir4/"), p("dir5")));
    EXPECT_TRUE(QFileInfo(p("dir5")).isDir());
}

TEST_F(FilePathFiles, MovesAcrossFileSystemsCopyThenDelete)
{
    // A folder on /dev/shm is used as a second file system where one is available.
    QTemporaryDir other(QStringLiteral("/dev/shm/zelvane-test-XXXXXX"));
    if (!other.isValid())
        GTEST_SKIP() << "no second file system";
    struct stat a, b;
    ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(other.path()).constData(), &b), 0);
    // Equal st_dev values mean both folders share a file system, so no cross-device move would
    // happen.
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system";

    writeFile(p("m.txt"), "move me");
    writeFile(other.path() + "/m.txt", "already there");
    // The existing target blocks the move before the source is touched.
    EXPECT_FALSE(fp.moveFileToPath(p("m.txt"), other.path()));
    EXPECT_EQ(readFile(p("m.txt")), "move me");
    EXPECT_EQ(readFile(other.path() + "/m.txt"), "already there");

    // renameFile to another file system still ends with the source gone.
    EXPECT_TRUE(fp.renameFile(p("m.txt"), other.path() + "/n.txt"));
    EXPECT_EQ(readFile(other.path() + "/n.txt"), "move me");
    EXPECT_FALSE(QFileInfo::exists(p("m.txt")));

    writeFile(p("tree/a.txt"), "a");
    writeFile(p("tree/sub/b.txt"), "b");
    link(p("tree"), "tree/sub/loop");
    // The loop link is carried over as a link, so the copy step does not recurse forever.
    EXPECT_TRUE(fp.movePath(p("tree"), other.path() + "/"));
    EXPECT_EQ(readFile(other.path() + "/tree/sub/b.txt"), "b");
    EXPECT_TRUE(QFileInfo(other.path() + "/tree/sub/loop").isSymLink());
    EXPECT_FALSE(exists(p("tree")));
}

TEST_F(FilePathFiles, CopyPathCopiesIntoTheTargetAndNotIntoItself)
{
    writeFile(p("src/a.txt"), "a");
    writeFile(p("src/sub/b.txt"), "b");
    writeFile(p("ext/e.txt"), "e");
    link(p("ext"), "src/sub/extlink");
    link(p("src"), "src/sub/loop");
    mkdir("dst");

    // The source lands under the target by its own name (dst/src); links are copied as links and
    // not followed.
    EXPECT_TRUE(fp.copyPath(p("src/"), p("dst"), false));
    EXPECT_EQ(readFile(p("dst/src/a.txt")), "a");
    EXPECT_EQ(readFile(p("dst/src/sub/b.txt")), "b");
    EXPECT_TRUE(QFileInfo(p("dst/src/sub/extlink")).isSymLink());
    EXPECT_TRUE(QFileInfo(p("dst/src/sub/loop")).isSymLink());
    EXPECT_EQ(readFile(p("src/a.txt")), "a");

    writeFile(p("src/a.txt"), "changed");
    // An existing copy is not overwritten without the flag, and the call fails.
    EXPECT_FALSE(fp.copyPath(p("src"), p("dst/"), false));
    EXPECT_EQ(readFile(p("dst/src/a.txt")), "a");
    EXPECT_TRUE(fp.copyPath(p("src"), p("dst/"), true));
    EXPECT_EQ(readFile(p("dst/src/a.txt")), "changed");

    // A target inside the source is refused before anything is created.
    EXPECT_FALSE(fp.copyPath(p("src"), p("src/sub"), true));
    EXPECT_FALSE(exists(p("src/sub/src")));
    EXPECT_FALSE(fp.copyPath(p("missing"), p("dst"), true));
    // Both a missing source and a missing target folder fail.
    EXPECT_FALSE(fp.copyPath(p("src"), p("nodst"), true));
}

TEST_F(FilePathFiles, ChangeFileExtKeepsTheFolderAndTheTitle)
{
    writeFile(p("a/b.txt"), "b");
    writeFile(p("a/my.old.file.txt"), "m");
    writeFile(p("a/taken.txt"), "t");
    writeFile(p("a/taken.doc"), "d");

    EXPECT_TRUE(fp.changeFileExt(p("a/b.txt"), "doc"));
    EXPECT_EQ(readFile(p("a/b.doc")), "b");
    // The dots in the title become underscores: "my.old.file" becomes "my_old_file".
    EXPECT_TRUE(fp.changeFileExt(p("a/my.old.file.txt"), "doc"));
    EXPECT_EQ(readFile(p("a/my_old_file.doc")), "m");
    EXPECT_FALSE(fp.changeFileExt(p("a/missing.txt"), "doc"));
    // An existing target name makes the call fail, and taken.doc keeps its content.
    EXPECT_FALSE(fp.changeFileExt(p("a/taken.txt"), "doc"));
    EXPECT_EQ(readFile(p("a/taken.doc")), "d");

    // A bare name stays in its own (the working) folder.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(p("a")));
    // A bare name is looked up and renamed inside the working folder.
    const bool ok = fp.changeFileExt("b.doc", "txt");
    QDir::setCurrent(before);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFile(p("a/b.txt")), "b");
}

TEST(FilePathFields, NullSafeReaders)
{
    clsFilePath fp;
    // Expects null to give 0, halves to round to even (12.5 to 12, 13.5 to 14), text to be parsed,
    // true to give -1, and values outside 32 bits such as 2^40 or 3e10 to give 0.
    const std::pair<QVariant, int32_t> nums[] = {
        {QVariant(), 0},
        {QVariant::fromValue(nullptr), 0},
        {QVariant(QStringLiteral("12")), 12},
        {QVariant(12.5), 12},
        {QVariant(13.5), 14},
        {QVariant(QStringLiteral("12.5")), 12},
        {QVariant(QStringLiteral("abc")), 0},
        {QVariant(qint64(1) << 40), 0},
        {QVariant(-7), -7},
        {QVariant(true), -1},
        {QVariant(3e10), 0},
    };
    for (const auto &[v, want] : nums)
        EXPECT_EQ(fp.convTnum(v), want) << v.toString().toStdString();

    // Expects null to give "", text to be trimmed, numbers to become their plain text, and
    // booleans to be capitalised, as in "False".
    const std::pair<QVariant, QString> texts[] = {
        {QVariant(), ""},
        {QVariant::fromValue(nullptr), ""},
        {QVariant(QStringLiteral("  ab c  ")), "ab c"},
        {QVariant(7), "7"},
        {QVariant(2.5), "2.5"},
        {QVariant(false), "False"},
    };
    for (const auto &[v, want] : texts)
        EXPECT_EQ(fp.convTx(v), want) << v.toString().toStdString();
}
