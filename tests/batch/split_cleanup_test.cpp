// A split that fails takes back exactly what it wrote: a user's file under a segment's name is whole afterwards,
// whichever write, sync, rename or removal of the run fails; and the window's words say what stands.
#include "manager/batch/Form批量分解文件.h"
#include "manager/batch/TextSplit.h"
#include "platform/iofault.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using platform::IoFault;

namespace {

QByteArray splitCleanupBook()
{
    QByteArray out;
    for (int i = 0; out.size() < 350 * 1024; ++i)
        out += "line " + QByteArray::number(i) + " of the book to cut\r\n";
    return out;
}

std::map<QString, QByteArray> splitCleanupFiles(const QString &root)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(root).relativeFilePath(path)] = testsupport::readFile(path);
    }
    return out;
}

// The user's own files under names the split of book.txt (four segments of 100 K) produces, and one beside.
const std::map<QString, QByteArray> kSplitUserFiles = {
    {QStringLiteral("book/book_002.txt"), "the user's own second file"},
    {QStringLiteral("book/book_004.txt"), "the user's own fourth file"},
    {QStringLiteral("book/book_005.txt"), "a name no segment takes"},
    {QStringLiteral("book/notes.txt"), "notes"},
};

struct SplitFaultRun
{
    batch::SplitResult result;
    bool fired = false;
    std::map<QString, QByteArray> before;
    std::map<QString, QByteArray> after;
};

SplitFaultRun splitWithFault(IoFault::Op op, int nth)
{
    QTemporaryDir dir;
    const QByteArray book = splitCleanupBook();
    testsupport::writeFile(dir.filePath("book.txt"), book);
    for (const auto &[name, bytes] : kSplitUserFiles)
        testsupport::writeFile(dir.filePath(name), bytes);
    SplitFaultRun run;
    run.before = splitCleanupFiles(dir.path());
    {
        platform::IoFaultScope scope({op, nth, EIO, false, dir.path()});
        run.result = batch::splitTextFile(dir.filePath("book.txt"), {.segmentK = 100});
        run.fired = IoFault::fired();
    }
    run.after = splitCleanupFiles(dir.path());
    return run;
}

} // namespace

// Every write (a segment's part, a user's file's second name), sync, rename and removal of one split fails in
// turn. A failed split leaves the folder exactly as it was; one that stands (only a folder's sync failed) or
// that finished holds the whole text in its segments and nothing hidden of its own, unless it names it.
TEST(SplitCleanup, EachFailedStepLeavesTheUsersFilesWholeAndNothingOfItsOwn)
{
    const QByteArray book = splitCleanupBook();
    std::map<batch::SplitOutcome, int> outcomes;
    for (const IoFault::Op op : {IoFault::Write, IoFault::Sync, IoFault::Rename, IoFault::Unlink}) {
        int nth = 1;
        for (;; ++nth) {
            SCOPED_TRACE(testing::Message() << "op " << int(op) << " nth " << nth);
            const SplitFaultRun run = splitWithFault(op, nth);
            if (!run.fired)
                break;
            ++outcomes[run.result.outcome];
            // Only a removal that fails leaves something of the run's, and names it.
            EXPECT_EQ(run.result.leftovers.size(), 0 + (op == IoFault::Unlink && run.result.sourceKeptWhy.isEmpty()));
            switch (run.result.outcome) {
            case batch::SplitOutcome::WriteFailed:
                EXPECT_EQ(run.after, run.before);
                EXPECT_FALSE(run.result.error.isEmpty());
                break;
            case batch::SplitOutcome::InDoubt:
            case batch::SplitOutcome::Split: {
                // The book goes only after a split surely on disk, and stays when its removal fails, said so.
                const bool bookKept =
                    run.result.outcome == batch::SplitOutcome::InDoubt || !run.result.sourceKeptWhy.isEmpty();
                EXPECT_EQ(run.after.count(QStringLiteral("book.txt")), bookKept ? 1u : 0u);
                if (bookKept) {
                    EXPECT_EQ(run.after.at(QStringLiteral("book.txt")), book);
                }
                QByteArray joined;
                for (int k = 1; k <= 4; ++k)
                    joined += run.after.at(QStringLiteral("book/book_00%1.txt").arg(k));
                EXPECT_EQ(joined, book);
                EXPECT_EQ(run.after.at(QStringLiteral("book/book_005.txt")), "a name no segment takes");
                EXPECT_EQ(run.after.at(QStringLiteral("book/notes.txt")), "notes");
                EXPECT_EQ(run.after.size(), 6u + (bookKept ? 1u : 0u) + size_t(run.result.leftovers.size()));
                break;
            }
            default:
                ADD_FAILURE() << "outcome " << int(run.result.outcome);
            }
        }
        EXPECT_GT(nth, 1) << "op " << int(op) << " never met";
    }
    EXPECT_GT(outcomes[batch::SplitOutcome::WriteFailed], 0);
    EXPECT_GT(outcomes[batch::SplitOutcome::InDoubt], 0);
}

// The removal a failed split does to take back its own segments fails too: the user's files are whole all the
// same, and the segment left behind is named.
TEST(SplitCleanup, ASegmentThatCannotBeTakenBackIsNamedAndNothingElseGoes)
{
    QTemporaryDir dir;
    const QByteArray book = splitCleanupBook();
    testsupport::writeFile(dir.filePath("book.txt"), book);
    for (const auto &[name, bytes] : kSplitUserFiles)
        testsupport::writeFile(dir.filePath(name), bytes);
    // A folder of the user's under the third segment's name: that segment cannot take its place.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("book/book_003.txt")));
    testsupport::writeFile(dir.filePath("book/book_003.txt/inside"), "kept");
    batch::SplitResult r;
    {
        platform::IoFaultScope unlinks({IoFault::Unlink, 1, EIO, true, dir.path()});
        r = batch::splitTextFile(dir.filePath("book.txt"), {.segmentK = 100});
    }
    ASSERT_EQ(r.outcome, batch::SplitOutcome::WriteFailed);
    for (const auto &[name, bytes] : kSplitUserFiles)
        EXPECT_EQ(testsupport::readFile(dir.filePath(name)), bytes) << name.toStdString();
    EXPECT_EQ(testsupport::readFile(dir.filePath("book/book_003.txt/inside")), "kept");
    EXPECT_EQ(testsupport::readFile(dir.filePath("book.txt")), book);
    // The first segment, a name of the run's own, could not go: it is named, and it is all that is left.
    ASSERT_EQ(r.leftovers.size(), 1);
    EXPECT_TRUE(r.leftovers.first().startsWith(dir.filePath("book/book_001.txt") + QStringLiteral(": 磁盘读写错误")))
        << r.leftovers.first().toStdString();
    EXPECT_EQ(splitCleanupFiles(dir.path()).size(), kSplitUserFiles.size() + 3);
}

// What the window says when the split stands but its folder could not be synced, and when the book could not be
// deleted after a whole split: neither is a plain "分解文件完成！", neither is called failed.
TEST(SplitCleanup, TheWindowSaysASplitInDoubtAndABookKept)
{
    struct Case
    {
        const char *what;
        IoFault::Op op;
        QString before;   // the text up to the book's path
        QString expected; // after the book's path
    };
    // Each fault at the last operation of its kind in a run without one.
    const std::vector<Case> cases = {
        {"folder sync", IoFault::Sync, QStringLiteral("磁盘读写错误，<"),
         QStringLiteral(">的分段是否已写入磁盘不能确定，请重新打开目录查看。原文件保留。")},
        {"book's removal", IoFault::Unlink, QStringLiteral("分解文件完成！1 个原文件没能删除："),
         QStringLiteral(": 磁盘读写错误。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int count = 0;
        {
            QTemporaryDir dry;
            testsupport::writeFile(dry.filePath("book.txt"), splitCleanupBook());
            platform::IoFaultScope scope({c.op, 0, EIO, false, dry.path()});
            batch::splitTextFile(dry.filePath("book.txt"), {.segmentK = 100});
            count = IoFault::seen();
        }
        ASSERT_GT(count, 0);
        QTemporaryDir dir;
        const QString book = dir.filePath("book.txt");
        testsupport::writeFile(book, splitCleanupBook());
        Form批量分解文件 w;
        w.setPath(book);
        {
            platform::IoFaultScope scope({c.op, count, EIO, false, dir.path()});
            QTest::mouseClick(w.Command1, Qt::LeftButton);
            ASSERT_TRUE(IoFault::fired());
        }
        const QString said = w.StatusBar1->currentMessage();
        EXPECT_EQ(said, c.before + book + c.expected);
        testsupport::saveScreenshot(&w, QStringLiteral("splitter_") + QString::fromLatin1(c.what).replace(u' ', u'_'));
        EXPECT_TRUE(QFile::exists(book));
    }
}

// Through the window, as a user splits 书.txt into its own folder where 书_002.txt of theirs already stands: a
// rename of the split fails, the split is said as failed with the book kept, and 书_002.txt is whole.
TEST(SplitCleanup, TheWindowsFailedSplitKeepsTheUsersSegmentNamedFile)
{
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("书.txt"));
    const QString users = dir.filePath(QStringLiteral("书/书_002.txt"));
    testsupport::writeFile(book, splitCleanupBook());
    testsupport::writeFile(users, "mine");
    Form批量分解文件 w;
    w.setPath(book);
    {
        platform::IoFaultScope scope({IoFault::Rename, 1, EIO, false, dir.path()});
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        ASSERT_TRUE(IoFault::fired());
    }
    EXPECT_EQ(w.StatusBar1->currentMessage(),
              QStringLiteral("分解出错 1 个文件，原文件保留：") + book + QStringLiteral(": 磁盘读写错误"));
    EXPECT_EQ(testsupport::readFile(users), "mine");
    EXPECT_EQ(testsupport::readFile(book), splitCleanupBook());
    EXPECT_EQ(splitCleanupFiles(dir.path()).size(), 2u);
}
