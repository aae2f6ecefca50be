// Cutting text files into segments: sizes, names, encodings, breaks, and when the original may go.
#include "heldlocks.h"
#include "manager/batch/TextSplit.h"
#include "platform/codepage.h"
#include "platform/db/Database.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Text of numbered lines, `bytes` long or a little longer, with the given break.
QByteArray lines(qint64 bytes, const QByteArray &brk = "\n")
{
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i)
        out += "line " + QByteArray::number(i) + " of some text for the cut" + brk;
    return out;
}

QByteArray exactly(qint64 bytes)
{
    QByteArray out = lines(bytes);
    out.truncate(bytes - 1);
    return out + "\n";
}

QStringList segmentsOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QByteArray joined(const QString &folder)
{
    QByteArray out;
    for (const QString &f : segmentsOf(folder))
        out += testsupport::readFile(folder + u'/' + f);
    return out;
}

TEST(TextSplit, FolderLimitDecidesWhichFilesAreSplit)
{
    struct Case
    {
        qint64 bytes;
        int limitK;
        bool split;
    };
    const std::vector<Case> cases = {
        {1000 * 1024, 1000, false}, {1001 * 1024, 1000, true}, {1000 * 1024 + 511, 1000, false},
        {50 * 1024, 20, false},     {51 * 1024, 20, true}, // a limit under 50 acts as 50
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, limit " << c.limitK);
        QTemporaryDir dir;
        testsupport::writeFile(dir.filePath("book.txt"), exactly(c.bytes));
        const int n = batch::splitFolder(dir.path(), c.limitK, true, {});
        EXPECT_EQ(n, c.split ? 1 : 0);
        EXPECT_EQ(QFile::exists(dir.filePath("book.txt")), !c.split);
    }
}

TEST(TextSplit, SmallSegmentSizeActsAs500K)
{
    QTemporaryDir dir;
    const QByteArray text = lines(1200 * 1024);
    testsupport::writeFile(dir.filePath("big.txt"), text);
    const batch::SplitResult r = batch::splitTextFile(dir.filePath("big.txt"), {.segmentK = 30});
    EXPECT_EQ(r.segments, 3);
    const QStringList segs = segmentsOf(dir.filePath("big"));
    ASSERT_EQ(segs, (QStringList{"big_001.txt", "big_002.txt", "big_003.txt"}));
    EXPECT_LE(QFileInfo(dir.filePath("big/big_001.txt")).size(), 500 * 1024);
    EXPECT_GT(QFileInfo(dir.filePath("big/big_001.txt")).size(), 499 * 1024);
    EXPECT_EQ(joined(dir.filePath("big")), text);
}

TEST(TextSplit, NamesAndTheOriginal)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("Novel.TXT"), lines(250 * 1024));
    batch::SplitResult r = batch::splitTextFile(dir.filePath("Novel.TXT"), {});
    EXPECT_EQ(segmentsOf(dir.filePath("Novel")), (QStringList{"Novel_001.txt", "Novel_002.txt", "Novel_003.txt"}));
    EXPECT_TRUE(r.sourceDeleted);
    EXPECT_FALSE(QFile::exists(dir.filePath("Novel.TXT")));

    // A small file given directly: one segment, and the file goes.
    testsupport::writeFile(dir.filePath("small.txt"), lines(5 * 1024));
    r = batch::splitTextFile(dir.filePath("small.txt"), {});
    EXPECT_EQ(segmentsOf(dir.filePath("small")), QStringList{"small_001.txt"});
    EXPECT_FALSE(QFile::exists(dir.filePath("small.txt")));

    // No extension: no lone dot. Segments beside the file, original kept when asked.
    testsupport::writeFile(dir.filePath("README"), lines(5 * 1024));
    r = batch::splitTextFile(dir.filePath("README"), {.ownFolder = false, .deleteSource = false});
    EXPECT_TRUE(QFile::exists(dir.filePath("README_001")));
    EXPECT_TRUE(QFile::exists(dir.filePath("README")));

    // Names split as the renaming tabs split them: a long extension stays one, other dots become "_".
    for (const auto &[file, segment] :
         {std::pair{"ch12.markdown", "ch12_001.markdown"}, std::pair{"draft.2.TXT", "draft_2_001.txt"}}) {
        testsupport::writeFile(dir.filePath(file), lines(5 * 1024));
        batch::splitTextFile(dir.filePath(file), {.ownFolder = false, .deleteSource = false});
        EXPECT_TRUE(QFile::exists(dir.filePath(segment))) << segment;
    }
}

TEST(TextSplit, SegmentFoldersAreNotSplitAgain)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("a/big.txt"), lines(2300 * 1024));
    EXPECT_EQ(batch::splitFolder(dir.path(), 1000, true, {.segmentK = 1100}), 1);
    EXPECT_EQ(segmentsOf(dir.filePath("a/big")), (QStringList{"big_001.txt", "big_002.txt", "big_003.txt"}));
    EXPECT_EQ(QDir(dir.filePath("a/big")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
}

TEST(TextSplit, CrLfBreaksStayWholeAndJoinBack)
{
    QTemporaryDir dir;
    const QByteArray text = lines(350 * 1024, "\r\n");
    testsupport::writeFile(dir.filePath("dos.txt"), text);
    // Sizes that put the cut on the LF and on the CR of a break.
    for (int k : {100, 101, 57}) {
        SCOPED_TRACE(k);
        testsupport::writeFile(dir.filePath("dos.txt"), text);
        QDir(dir.filePath("dos")).removeRecursively();
        batch::splitTextFile(dir.filePath("dos.txt"), {.segmentK = k});
        EXPECT_EQ(joined(dir.filePath("dos")), text);
        for (const QString &f : segmentsOf(dir.filePath("dos"))) {
            const QByteArray seg = testsupport::readFile(dir.filePath("dos/" + f));
            EXPECT_FALSE(seg.startsWith('\n')) << f.toStdString();
            EXPECT_FALSE(seg.contains("\r\r\n")) << f.toStdString();
        }
    }
}

TEST(TextSplit, LfTextCutsLikeCoreutilsSplit)
{
    QTemporaryDir dir;
    const QByteArray text = lines(777 * 1024);
    testsupport::writeFile(dir.filePath("unix.txt"), text);
    QDir().mkpath(dir.filePath("ref"));
    QProcess split;
    split.setWorkingDirectory(dir.filePath("ref"));
    split.start("split", {"-C", "100k", dir.filePath("unix.txt"), "x"});
    ASSERT_TRUE(split.waitForFinished());
    batch::splitTextFile(dir.filePath("unix.txt"), {.segmentK = 100});
    const QStringList ours = segmentsOf(dir.filePath("unix")), theirs = segmentsOf(dir.filePath("ref"));
    ASSERT_EQ(ours.size(), theirs.size());
    for (int i = 0; i < ours.size(); ++i)
        EXPECT_EQ(testsupport::readFile(dir.filePath("unix/" + ours[i])),
                  testsupport::readFile(dir.filePath("ref/" + theirs[i])))
            << i;
}

TEST(TextSplit, UnicodeSourcesGiveGbkSegments)
{
    const QString text = QStringLiteral("第一行：红楼梦\n第二行：水浒传\n").repeated(20);
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const std::vector<std::pair<const char *, QByteArray>> sources = {{"u8.txt", text.toUtf8()}, {"u16.txt", utf16}};
    for (const auto &[name, bytes] : sources) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        testsupport::writeFile(dir.filePath(name), bytes);
        batch::splitTextFile(dir.filePath(name), {});
        const QString title = QString::fromLatin1(name).section(u'.', 0, 0);
        const QString seg = dir.filePath(title + u'/' + title + "_001.txt");
        EXPECT_EQ(testsupport::readFile(seg), platform::toAnsi(text));
        QProcess iconv;
        iconv.start("iconv", {"-f", "GBK", "-t", "UTF-8", seg});
        ASSERT_TRUE(iconv.waitForFinished());
        EXPECT_EQ(iconv.readAllStandardOutput(), text.toUtf8());
    }
}

TEST(TextSplit, FilesThatAreNotTextOrCannotBeWrittenAreKept)
{
    QTemporaryDir dir;
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(2000, '\0') + "\n\r";
    testsupport::writeFile(dir.filePath("pic.png"), png);
    std::vector<QString> lines;
    batch::SplitResult r =
        batch::splitTextFile(dir.filePath("pic.png"), {.status = [&](const QString &t) { lines.push_back(t); }});
    EXPECT_EQ(r.outcome, batch::SplitOutcome::NotText);
    EXPECT_EQ(testsupport::readFile(dir.filePath("pic.png")), png);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pic")));
    EXPECT_EQ(lines.back(), QStringLiteral("注：只处理文本文件"));

    // A file stands where the segment folder should go: nothing can be written, the original stays.
    testsupport::writeFile(dir.filePath("blocked.txt"), ::lines(300 * 1024));
    testsupport::writeFile(dir.filePath("blocked"), "in the way");
    r = batch::splitTextFile(dir.filePath("blocked.txt"), {});
    EXPECT_EQ(r.outcome, batch::SplitOutcome::WriteFailed);
    EXPECT_TRUE(QFile::exists(dir.filePath("blocked.txt")));
}

// Texts read block by block (GBK as it stands) and texts converted whole must give the same segments as the
// whole text converted once: the encoding is decided the same way wherever its evidence lies in the file.
TEST(TextSplit, EncodingIsDecidedAsForTheWholeFileWhereverItsEvidenceLies)
{
    const QString chinese = QStringLiteral("第一行：红楼梦，水浒传，西游记，三国演义。\r\n");
    const QByteArray gbkLines = platform::toAnsi(chinese.repeated(40000)); // about 1.6 MB
    const QByteArray asciiLead = lines(1500 * 1024, "\r\n");               // beyond the first read block
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QByteArray expected; // the joined segments
    };
    const QByteArray utf8Head = chinese.repeated(100).toUtf8();  // about 6 KB of UTF-8, longer than its sample
    const QByteArray utf8Long = chinese.repeated(2000).toUtf8(); // about 120 KB of UTF-8
    const std::vector<Case> cases = {
        {"GBK text", gbkLines, gbkLines},
        {"ASCII then GBK", asciiLead + gbkLines, asciiLead + gbkLines},
        {"ASCII then UTF-8", asciiLead + utf8Long, asciiLead + platform::toAnsi(chinese.repeated(2000))},
        {"UTF-8 head then GBK: stays as it is", utf8Head + gbkLines, utf8Head + gbkLines},
        {"long UTF-8 head then GBK: stays as it is", utf8Long + gbkLines, utf8Long + gbkLines},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        testsupport::writeFile(dir.filePath("book.txt"), c.bytes);
        const batch::SplitResult r = batch::splitTextFile(dir.filePath("book.txt"), {.segmentK = 500});
        EXPECT_EQ(r.outcome, batch::SplitOutcome::Split);
        EXPECT_GT(r.segments, 1);
        EXPECT_EQ(joined(dir.filePath("book")), c.expected);
        EXPECT_FALSE(QFile::exists(dir.filePath("book.txt")));
    }
}

TEST(TextSplit, ANulByteFarIntoTheFileKeepsItWhole)
{
    QTemporaryDir dir;
    QByteArray text = platform::toAnsi(QStringLiteral("第一行：红楼梦\n").repeated(300000));
    text[text.size() - 100] = '\0';
    testsupport::writeFile(dir.filePath("late.txt"), text);
    const batch::SplitResult r = batch::splitTextFile(dir.filePath("late.txt"), {.segmentK = 500});
    EXPECT_EQ(r.outcome, batch::SplitOutcome::NotText);
    EXPECT_EQ(testsupport::readFile(dir.filePath("late.txt")), text);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("late")));
}

TEST(TextSplit, ASegmentWithoutABreakRunsToTheEndOfTheText)
{
    QTemporaryDir dir;
    const QByteArray head = platform::toAnsi(QStringLiteral("第一行\n").repeated(100000));            // about 800 KB
    const QByteArray oneLine = platform::toAnsi(QStringLiteral("没有换行的长文字").repeated(300000)); // 4.8 MB
    testsupport::writeFile(dir.filePath("long.txt"), head + oneLine);
    const batch::SplitResult r = batch::splitTextFile(dir.filePath("long.txt"), {.segmentK = 500});
    EXPECT_EQ(r.outcome, batch::SplitOutcome::Split);
    ASSERT_EQ(r.segments, 3);
    EXPECT_EQ(testsupport::readFile(dir.filePath("long/long_003.txt")).size(),
              head.size() + oneLine.size() - testsupport::readFile(dir.filePath("long/long_001.txt")).size() -
                  testsupport::readFile(dir.filePath("long/long_002.txt")).size());
    EXPECT_EQ(joined(dir.filePath("long")), head + oneLine);
}

} // namespace

namespace {
// Runs the split of `file` in a child process that the system kills once a file it writes passes
// `maxFileBytes` (SIGXFSZ): a kill in the middle of writing a segment. Answers the signal that ended it.
int splitKilledMidWrite(const QString &file, rlim_t maxFileBytes)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{maxFileBytes, maxFileBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        batch::splitTextFile(file, {.segmentK = 100});
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}
} // namespace

// A kill while a segment is being written leaves no file under a segment's name that is not a whole
// segment, keeps the original, and the next run cleans up what the killed one left and splits it whole.
TEST(TextSplit, AKilledSplitLeavesNoShortSegmentAndTheNextRunCleansUp)
{
    QTemporaryDir dir;
    const QByteArray text = lines(350 * 1024);
    const QString file = dir.filePath("novel.txt");
    testsupport::writeFile(file, text);
    const QString folder = dir.filePath("novel");

    // Killed halfway through the first segment.
    ASSERT_EQ(splitKilledMidWrite(file, 50 * 1024), SIGXFSZ);
    EXPECT_TRUE(QFile::exists(file));
    for (const QString &name : segmentsOf(folder))
        ADD_FAILURE() << name.toStdString() << " stands under a segment's name, "
                      << QFileInfo(folder + u'/' + name).size() << " bytes";

    const batch::SplitResult r = batch::splitTextFile(file, {.segmentK = 100});
    EXPECT_EQ(r.outcome, batch::SplitOutcome::Split);
    EXPECT_EQ(r.segments, 4);
    EXPECT_EQ(joined(folder), text);
    // Nothing hidden is left beside the segments.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), segmentsOf(folder));
    EXPECT_FALSE(QFile::exists(file));
}

// A segment whose name is a library this program has open (a library may have any name) is never written over:
// the split fails with what the file is, writes no segment, keeps its book, and the library stays as it was.
TEST(TextSplit, ASegmentNamedLikeAnOpenLibraryIsRefusedWithTheReason)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).canonicalPath();
    const QString library = folder + QStringLiteral("/书_002.txt");
    dao::Database db = dao::Database::CreateDatabase(library, QString());
    db.Execute(QStringLiteral("CREATE TABLE t(x)"));
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(library).constData(), &before), 0);
    const QByteArray line = platform::toAnsi(QStringLiteral("第一回 一行字\r\n"));
    QByteArray text;
    while (text.size() < 1200 * 1024)
        text += line;
    const QString book = folder + QStringLiteral("/书.txt");
    testsupport::writeFile(book, text);

    const batch::SplitResult r = batch::splitTextFile(book, {.segmentK = 500, .ownFolder = false});
    EXPECT_EQ(r.outcome, batch::SplitOutcome::WriteFailed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("本程序打开着的书库"))) << r.error.toStdString();
    EXPECT_FALSE(r.sourceDeleted);
    EXPECT_EQ(testsupport::readFile(book), text);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/书_001.txt"))) << "a segment of a failed split stayed";
    struct stat after = {};
    ASSERT_EQ(::stat(QFile::encodeName(library).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(testsupport::libraryLocksMissing(library), QString());
    db.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
}
