// A split that fails takes back exactly what it wrote: a user's file under a segment's name is whole afterwards,
// whichever write, sync, rename or removal of the run fails; and the window's words say what stands.
#include "manager/batch/Form批量分解文件.h"
#include "manager/batch/TextSplit.h"
#include "platform/apppath.h"
#include "platform/iofault.h"
#include "powercut.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <unistd.h>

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

namespace {
// A process id no process has any more: a program that ran and ended.
pid_t splitEndedPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    if (!p.waitForStarted())
        return 0;
    const pid_t pid = pid_t(p.processId());
    p.waitForFinished();
    return pid;
}

// The hidden second name a run with process id `pid` gives `path`.
QString splitKeepOf(const QString &path, pid_t pid)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".zelvane-keep-") +
           QString::number(pid);
}
} // namespace

// A disk that fails from some call on, every later call of that kind failing too: whatever the split could not
// take back, no user's file is lost, and one not under its own name is named with where it is, each one.
TEST(SplitCleanup, OnADiskThatStaysFailingEveryUsersFileIsUnderItsNameOrNamedWhereItIs)
{
    int runs = 0;
    int displacedRuns = 0;
    for (const IoFault::Op op : {IoFault::Write, IoFault::Sync, IoFault::Rename, IoFault::Unlink}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "op " << int(op) << " failing from " << nth);
            QTemporaryDir dir;
            testsupport::writeFile(dir.filePath("book.txt"), splitCleanupBook());
            for (const auto &[name, bytes] : kSplitUserFiles)
                testsupport::writeFile(dir.filePath(name), bytes);
            batch::SplitResult r;
            bool fired = false;
            {
                platform::IoFaultScope scope({op, nth, EIO, true, dir.path()});
                r = batch::splitTextFile(dir.filePath("book.txt"), {.segmentK = 100});
                fired = IoFault::fired();
            }
            if (!fired)
                break;
            ++runs;
            // A split that stands replaced the user's files under its segments' names on purpose; any other left
            // each one at its name or, where it could not be put back, names it with where it is.
            const bool stands = r.outcome == batch::SplitOutcome::Split || r.outcome == batch::SplitOutcome::InDoubt;
            int away = 0;
            for (const auto &[name, bytes] : kSplitUserFiles) {
                const QString path = dir.filePath(name);
                if (stands || testsupport::readFile(path) == bytes)
                    continue;
                ++away;
                const QString keep = splitKeepOf(path, ::getpid());
                EXPECT_EQ(testsupport::readFile(keep), bytes) << name.toStdString();
                const QString line = r.displaced.join(u'|');
                EXPECT_TRUE(line.contains(QStringLiteral("原有文件<") + path + QStringLiteral(">现在只在<") + keep))
                    << line.toStdString();
            }
            EXPECT_EQ(r.displaced.size(), away);
            displacedRuns += away > 0;
            // The next split, the disk whole again, puts each one back whose name is free, and names the rest.
            if (away > 0) {
                for (const auto &[name, bytes] : kSplitUserFiles)
                    if (testsupport::readFile(dir.filePath(name)) != bytes)
                        QFile::remove(dir.filePath(name)); // the failed run's segment, gone for the test's sake
                QStringList restored, displaced, left;
                batch::recoverKeptFiles(dir.filePath("book"), restored, displaced, left);
                EXPECT_EQ(restored.size(), away);
                EXPECT_TRUE(displaced.isEmpty()) << displaced.join(u'|').toStdString();
                for (const auto &[name, bytes] : kSplitUserFiles)
                    EXPECT_EQ(testsupport::readFile(dir.filePath(name)), bytes) << name.toStdString();
            }
        }
    }
    std::printf("split on a disk failing from its Nth call: %d runs, %d left a user's file under a hidden name "
                "(named each time)\n",
                runs, displacedRuns);
    EXPECT_GT(runs, 10);
}

// What a killed or cut-off run leaves at its placing step, found by the next split: the user's file goes back
// when its name is free, its second name goes when the name still is that file, and when another file took the
// name both are named. A keep of a run still going is left alone.
TEST(SplitCleanup, TheNextSplitPutsBackWhatAnEndedRunLeftHidden)
{
    const pid_t ended = splitEndedPid();
    ASSERT_GT(ended, 0);
    struct Case
    {
        const char *what;
        pid_t pid;
        bool nameHoldsSameFile;
        QByteArray atName; // another file at the name ("" none)
        QByteArray expectAtName;
        bool keepStays;
        bool displaced;
        bool restored;
    };
    const std::vector<Case> cases = {
        {"killed after the segment took the name, name now free", ended, false, "", "mine", false, false, true},
        {"killed before the segment took the name", ended, true, "", "mine", false, false, false},
        {"killed after the segment took the name", ended, false, "segment", "segment", true, true, false},
        {"a run still going (this process's parent)", ::getppid(), false, "", "", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("书_002.txt"));
        const QString keep = splitKeepOf(path, c.pid);
        testsupport::writeFile(keep, "mine");
        if (c.nameHoldsSameFile)
            ASSERT_EQ(::link(QFile::encodeName(keep).constData(), QFile::encodeName(path).constData()), 0);
        else if (!c.atName.isEmpty())
            testsupport::writeFile(path, c.atName);
        QStringList restored, displaced, left;
        batch::recoverKeptFiles(dir.path(), restored, displaced, left);
        EXPECT_TRUE(left.isEmpty());
        EXPECT_EQ(QFileInfo::exists(path) ? testsupport::readFile(path) : QByteArray(), c.expectAtName);
        EXPECT_EQ(QFileInfo::exists(keep), c.keepStays);
        if (c.keepStays) {
            EXPECT_EQ(testsupport::readFile(keep), "mine");
        }
        EXPECT_EQ(restored, c.restored ? QStringList{path} : QStringList{});
        ASSERT_EQ(displaced.size(), c.displaced ? 1 : 0);
        if (c.displaced) {
            EXPECT_EQ(displaced.first(),
                      QStringLiteral("原有文件<%1>现在只在<%2>（<%1>处已是另一个文件）").arg(path, keep));
        }
    }
}

// Through the window: a split of 书.txt into its folder, where a killed run left 书_002.txt's owner hidden under
// a taken name and 书_009.txt's under a free one. The status names the first with where it is, and says the
// second was put back; the split itself goes on.
TEST(SplitCleanup, TheWindowNamesAUsersFileAnEndedRunLeftHidden)
{
    const pid_t ended = splitEndedPid();
    ASSERT_GT(ended, 0);
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("书.txt"));
    testsupport::writeFile(book, splitCleanupBook());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("书"))));
    const QString taken = dir.filePath(QStringLiteral("书/书_002.txt"));
    const QString free = dir.filePath(QStringLiteral("书/书_009.txt"));
    testsupport::writeFile(taken, "an old segment");
    testsupport::writeFile(splitKeepOf(taken, ended), "mine, 002");
    testsupport::writeFile(splitKeepOf(free, ended), "mine, 009");
    Form批量分解文件 w;
    w.setPath(book);
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    const QString said = w.StatusBar1->currentMessage();
    EXPECT_EQ(said, QStringLiteral("分解文件完成！原有文件<%1>现在只在<%2>（<%1>处已是另一个文件）。"
                                   "已放回上次分解中断时留下的原有文件 1 个：<%3>。")
                        .arg(taken, splitKeepOf(taken, ended), free));
    // Said whole, however long the paths: the status bar holds one line, the closing words wrap.
    EXPECT_EQ(w.LabelDone->text(), said);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.LabelDone->isVisible());
    EXPECT_GE(w.LabelDone->height(), w.LabelDone->heightForWidth(w.LabelDone->width()));
    testsupport::saveScreenshot(&w, QStringLiteral("splitter_user_file_left_hidden"));
    EXPECT_EQ(testsupport::readFile(splitKeepOf(taken, ended)), "mine, 002");
    EXPECT_EQ(testsupport::readFile(free), "mine, 009");
    EXPECT_FALSE(QFileInfo::exists(splitKeepOf(free, ended)));
}

// Through the window, on a disk whose renames fail from some call on: where 书_002.txt of the user's could not be
// put back, the closing words name it and the hidden name it is under, whole, besides the failed split.
TEST(SplitCleanup, TheWindowNamesAUsersFileItCouldNotPutBack)
{
    int named = 0;
    for (int nth = 1; nth < 12; ++nth) {
        SCOPED_TRACE(testing::Message() << "renames failing from " << nth);
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("书.txt"));
        const QString users = dir.filePath(QStringLiteral("书/书_002.txt"));
        testsupport::writeFile(book, splitCleanupBook());
        testsupport::writeFile(users, "mine");
        Form批量分解文件 w;
        w.setPath(book);
        {
            platform::IoFaultScope scope({IoFault::Rename, nth, EIO, true, dir.path()});
            QTest::mouseClick(w.Command1, Qt::LeftButton);
            if (!IoFault::fired())
                break;
        }
        EXPECT_EQ(testsupport::readFile(book), splitCleanupBook());
        if (testsupport::readFile(users) == "mine")
            continue;
        ++named;
        const QString keep = splitKeepOf(users, ::getpid());
        EXPECT_EQ(testsupport::readFile(keep), "mine");
        const QString said = w.LabelDone->text();
        EXPECT_TRUE(
            said.contains(QStringLiteral("原有文件<%1>现在只在<%2>（未能放回：磁盘读写错误）").arg(users, keep)))
            << said.toStdString();
        EXPECT_EQ(w.StatusBar1->currentMessage(), said);
    }
    EXPECT_GT(named, 0);
}

// A power cut at any call of a split that keeps a user's file under a hidden name: in every state the disk can be
// left in, a hidden name that stands has the record of its folder in the program folder beside it, whole, so that
// the next start knows where to look; and the user's bytes are under their name or the hidden one.
TEST(SplitCleanup, APowerCutNeverLeavesAHiddenNameWithoutItsRecord)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    const QString app = root + QStringLiteral("/app/");
    ASSERT_TRUE(QDir().mkpath(app));
    testsupport::writeFile(root + QStringLiteral("/work/book.txt"), splitCleanupBook());
    testsupport::writeFile(root + QStringLiteral("/work/book/book_002.txt"), "the user's own second file");
    platform::setAppPath(app);
    int withKeep = 0;
    int states = 0;
    {
        testsupport::PowerCutRecorder recorder(root);
        const batch::SplitResult r = batch::splitTextFile(root + QStringLiteral("/work/book.txt"), {.segmentK = 100});
        recorder.stop();
        ASSERT_EQ(r.outcome, batch::SplitOutcome::Split) << r.error.toStdString();
        for (const testsupport::CutState &s : recorder.cutStates()) {
            ++states;
            bool keep = false;
            bool userBytes = false;
            for (const auto &[path, bytes] : s.files) {
                keep = keep || path.contains(".zelvane-keep-");
                userBytes = userBytes || bytes == "the user's own second file";
            }
            // Until the split stands whole, the user's file is somewhere.
            if (!s.files.count("work/book/book_004.txt")) {
                EXPECT_TRUE(userBytes) << s.describe().toStdString();
            }
            if (!keep)
                continue;
            ++withKeep;
            bool recorded = false;
            for (const auto &[path, bytes] : s.files)
                recorded = recorded || (path.startsWith("app/splitkeeps/") && !path.contains("/.") &&
                                        bytes == (root + QStringLiteral("/work/book")).toUtf8());
            EXPECT_TRUE(recorded) << s.describe().toStdString();
        }
    }
    platform::setAppPath(QString());
    std::printf("split with a user's file under a segment's name: %d cut states, %d with its hidden name\n", states,
                withKeep);
    EXPECT_GT(withKeep, 0);
}
