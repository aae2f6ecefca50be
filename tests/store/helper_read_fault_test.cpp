// The store's helpers that windows call and that read on their own (a typed password's check, a move's
// read-back, the chain of parents a goto opens, the open through the desktop), on a disk that fails each of their
// reads in turn, once and from then on, on a fresh copy of the library: every answer is the right one or a
// failure with the disk's reason, never a wrong password, a difference, a short chain or an empty item. Each table
// also counts what the plain form answered on the same run, where it is kept for the store's own use.
#include "libfixture.h"
#include "readfaultrows.h"

#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "store/libraryCopier.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace libfixture;
using platform::IoFault;

namespace {
// The reason every checked helper must give when a faulted read makes it fail; each table compares
// reason() against it and then counts the run under that reason.
const QString kHrfDisk = QStringLiteral("磁盘读写错误");

// What the user read on the runs of one table, by kind ("right", "cause: <reason>", or the misreading).
struct hrfTally
{
    // Counts of outcomes keyed by kind: after for the checked form, before for the plain form; the
    // plain form is counted only on runs with a fault (nth > 0), never on the unfaulted first run.
    std::map<std::string, int> after, before;
    // Runs of the checked form that had a fault in place; the unfaulted run with nth 0 is never
    // counted.
    int runs = 0;
    // Prints the run count, then each kind with its count; std::map keeps the kinds in byte order,
    // so two runs print their rows in the same order.
    void print(const char *helper) const
    {
        std::printf("[read-fault table] %s: %d runs\n", helper, runs);
        for (const auto &[kind, n] : after)
            std::printf("    checked form: %-40s %d\n", kind.c_str(), n);
        for (const auto &[kind, n] : before)
            std::printf("    plain form:   %-40s %d\n", kind.c_str(), n);
    }
};

// Each test gets its own temporary folder; at() names files inside it, so models and run copies
// never collide across tests.
class HelperReadFault : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const QString &name) const { return dir.filePath(name); }
    // A library at `name` made by fill.
    QString model(const QString &name, const std::function<void(ctreebook &)> &fill)
    {
        const QString path = at(name);
        ctreebook b;
        EXPECT_TRUE(b.createBookMDB(path));
        EXPECT_TRUE(b.openDB(path));
        fill(b);
        b.closeDB();
        return path;
    }
    QTemporaryDir dir;
};

// The "cause: " prefix keeps failures grouped by their reason, apart from the "right" and
// misreading kinds in the same map.
std::string hrfCause(const QString &reason)
{
    return ("cause: " + reason).toStdString();
}
} // namespace

TEST_F(HelperReadFault, ATypedPasswordIsRightOrItsReadFailedNeverWrong)
{
    const QString password = QStringLiteral("芝麻开门");
    const QString original = model(QStringLiteral("pw.mdb"), [&](ctreebook &b) {
        addCategory(b, 2, 1, QStringLiteral("保密"));
        addItem(b, 3, 2, QStringLiteral("日记"), QStringLiteral("txt"), QByteArray("secret"));
        qint32 id = 2;
        ASSERT_TRUE(b.putPasswd(password, id));
    });
    const QString path = at(QStringLiteral("pw-run.mdb"));
    hrfTally tally;
    // The lambda returns how many reads IoFault saw on the checked pass and hands that count back
    // to eachRead; the plain pass never sets it.
    readfaultrows::eachRead([&](int nth, bool sticky) -> int {
        int reads = 0;
        // The checked form runs first, then the plain form; each pass opens its own fresh copy, so
        // both face the same fault on the same library.
        for (const bool plain : {false, true}) {
            ctreebook b;
            readfaultrows::openFreshCopy(b, original, path);
            // The scope is made after the copy is opened, so the opening's own reads are not
            // faulted; only reads of this path are.
            platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, path));
            if (plain) {
                // The plain check returns only a bool, so a failed read cannot be told from a
                // wrong password; such a run is counted under that misreading.
                const bool right = b.verifyPasswd(2, password);
                if (nth > 0)
                    ++tally.before[right ? "right" : "原口令不正确 (a read failed)"];
                continue;
            }
            const readResult<bool> right = libraryLocks(b).verifyPasswdResult(2, password);
            reads = IoFault::seen();
            // The unfaulted run is the baseline: the stored password must check as right, and it
            // is not tallied.
            if (nth == 0) {
                EXPECT_TRUE(right.ok() && right.value());
                continue;
            }
            ++tally.runs;
            if (right.isFailed()) {
                EXPECT_EQ(right.reason(), kHrfDisk);
                ++tally.after[hrfCause(right.reason())];
            } else {
                // The typed password is the stored one, so any answer that is not a failure must
                // be true.
                EXPECT_TRUE(right.value()) << "a failed read taken for a wrong password";
                ++tally.after[right.value() ? "right" : "原口令不正确 (a read failed)"];
            }
        }
        return reads;
    });
    tally.print("verifyPasswd");

    // Its change in doubt, the category takes neither password and says why; the next opening reads it again.
    ctreebook b;
    readfaultrows::copyLibrary(original, path);
    ASSERT_TRUE(b.openDB(path));
    qint32 id = 2;
    {
        // Fails the first sync with EIO, once, under the test folder, so the password change
        // cannot be confirmed and is reported as in doubt.
        platform::IoFaultScope scope({IoFault::Sync, 1, EIO, false, dir.path()});
        EXPECT_EQ(libraryLocks(b).putPasswdOutcome(QStringLiteral("新口令"), id).inDoubt(), 1);
    }
    // While the change is in doubt, both the old and the new password are refused with
    // inDoubtReason() rather than judged.
    for (const QString &typed : {password, QStringLiteral("新口令")}) {
        const readResult<bool> right = libraryLocks(b).verifyPasswdResult(2, typed);
        EXPECT_TRUE(right.isFailed());
        EXPECT_EQ(right.reason(), libraryLocks::inDoubtReason());
    }
    const readResult<bool> wrong = libraryLocks(b).verifyPasswdResult(2, QString());
    EXPECT_TRUE(wrong.isFailed()) << "not even an empty entry is judged while the change is in doubt";
}

TEST_F(HelperReadFault, AMovesReadBackIsWholeDifferentOrUnread)
{
    // Category 2 holds category 3 and item 5; category 3 holds item 4. Pasting 2 under the
    // target's root copies those four records, and top is the copy's id in the target.
    const QString srcModel = at(QStringLiteral("src.mdb")), dstModel = at(QStringLiteral("dst.mdb"));
    qint32 top = 0;
    {
        ctreebook src, dst;
        ASSERT_TRUE(src.createBookMDB(srcModel));
        ASSERT_TRUE(dst.createBookMDB(dstModel));
        ASSERT_TRUE(src.openDB(srcModel));
        ASSERT_TRUE(dst.openDB(dstModel));
        addCategory(src, 2, 1, QStringLiteral("甲"));
        addCategory(src, 3, 2, QStringLiteral("乙"));
        addItem(src, 4, 3, QStringLiteral("书"), QStringLiteral("txt"), textOf(20000));
        addItem(src, 5, 2, QStringLiteral("信"), QStringLiteral("txt"), textOf(300));
        ASSERT_EQ(src.pasteLXTo(2, 1, dst), 4);
        top = src.lastCopyTopId();
        ASSERT_GT(top, 0);
        // The unfaulted read-back of the model pair must be whole before any fault is tried.
        const readResult<bool> same = libraryCopier(src).copyReadsBackResult(2, dst, top);
        ASSERT_TRUE(same.ok() && same.value());
    }
    // Each side's reads failed in turn: the source's, then the target's.
    for (const QString &side : {QStringLiteral("source"), QStringLiteral("target")}) {
        SCOPED_TRACE(side.toStdString());
        const QString srcPath = at(QStringLiteral("src-run.mdb")), dstPath = at(QStringLiteral("dst-run.mdb"));
        // Only one library's reads fail on each pass of the side loop; the other reads normally.
        const QString failing = side == QStringLiteral("source") ? srcPath : dstPath;
        hrfTally tally;
        readfaultrows::eachRead([&](int nth, bool sticky) -> int {
            int reads = 0;
            for (const bool plain : {false, true}) {
                ctreebook src, dst;
                readfaultrows::openFreshCopy(src, srcModel, srcPath);
                readfaultrows::openFreshCopy(dst, dstModel, dstPath);
                platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, failing));
                if (plain) {
                    // The plain form's false means either a difference or a failed read, and is
                    // counted as the misreading.
                    const bool whole = src.copyReadsBack(2, dst, top);
                    if (nth > 0)
                        ++tally.before[whole ? "whole" : "复制的记录读回不符 (a read failed)"];
                    continue;
                }
                const readResult<bool> same = libraryCopier(src).copyReadsBackResult(2, dst, top);
                reads = IoFault::seen();
                if (nth == 0) {
                    // Without a fault the checked form must not fail.
                    EXPECT_FALSE(same.isFailed());
                    continue;
                }
                ++tally.runs;
                if (same.isFailed()) {
                    EXPECT_EQ(same.reason(), kHrfDisk);
                    ++tally.after[hrfCause(same.reason())];
                } else {
                    ++tally.after[same.value() ? "whole" : "复制的记录读回不符 (a read failed)"];
                }
            }
            return reads;
        });
        // Without a fault the copy reads back whole, so any "differs" here is a failed read misread.
        EXPECT_EQ(tally.after.count("复制的记录读回不符 (a read failed)"), 0u);
        tally.print(side == QStringLiteral("source") ? "copyReadsBack, source's reads"
                                                     : "copyReadsBack, target's reads");
    }
    // A copy that differs, read whole, is still a difference.
    ctreebook src, dst;
    ASSERT_TRUE(src.openDB(srcModel));
    ASSERT_TRUE(dst.openDB(dstModel));
    // Changes the format of the target's nr rows whose tree row has path 0, so the copy truly
    // differs; the checked form must then succeed and answer false, which is not a failure.
    exec(dst, QStringLiteral("UPDATE nr SET gs = 'doc' WHERE id IN (SELECT id FROM tree WHERE path = 0)"));
    const readResult<bool> differs = libraryCopier(src).copyReadsBackResult(2, dst, top);
    ASSERT_TRUE(differs.ok());
    EXPECT_FALSE(differs.value());
}

TEST_F(HelperReadFault, AChainOfParentsIsWholeOrItsReadFailed)
{
    const QString original = model(QStringLiteral("tree.mdb"), [](ctreebook &b) {
        addCategory(b, 2, 1, QStringLiteral("甲"));
        addCategory(b, 3, 2, QStringLiteral("乙"));
        addCategory(b, 4, 3, QStringLiteral("丙"));
        addItem(b, 5, 4, QStringLiteral("书"), QStringLiteral("txt"), textOf(300));
    });
    const QString path = at(QStringLiteral("tree-run.mdb"));
    // The ids vector holds a leading 0, then the item and each parent up to root 1: five ids after
    // the 0, matching the count of 5.
    const std::vector<qint32> wholeChain{0, 5, 4, 3, 2, 1};
    hrfTally tally;
    readfaultrows::eachRead([&](int nth, bool sticky) -> int {
        int reads = 0;
        for (const bool plain : {false, true}) {
            ctreebook b;
            readfaultrows::openFreshCopy(b, original, path);
            platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, path));
            std::vector<qint32> ids;
            if (plain) {
                // The plain form returns only a count, so any count but 5 is a chain cut short
                // with no failure told.
                const qint32 n = b.getParentIDs(5, ids);
                if (nth > 0)
                    ++tally.before[n == 5 ? "whole chain" : "a short chain, nothing said"];
                continue;
            }
            const readResult<qint32> chain = libraryRecords(b).getParentIDsResult(5, ids);
            reads = IoFault::seen();
            if (nth == 0) {
                EXPECT_TRUE(chain.ok());
                // On the baseline run partialValue() is read, and the whole vector is compared,
                // not just the count.
                EXPECT_EQ(chain.partialValue(), 5);
                EXPECT_EQ(ids, wholeChain);
                continue;
            }
            ++tally.runs;
            if (chain.isFailed()) {
                EXPECT_EQ(chain.reason(), kHrfDisk);
                ++tally.after[hrfCause(chain.reason())];
            } else {
                // A result that is not a failure must carry all five ids.
                EXPECT_EQ(chain.value(), 5) << "a chain cut short by a failed read taken for the whole";
                ++tally.after[chain.value() == 5 ? "whole chain" : "a short chain, nothing said"];
            }
        }
        return reads;
    });
    tally.print("getParentIDs");
}

TEST_F(HelperReadFault, AnOpenThroughTheDesktopHasTheItemWholeOrNamesTheCause)
{
    QTemporaryDir app;
    ASSERT_TRUE(app.isValid());
    // Points the application path at a temporary folder; the opener is replaced by one that
    // records each file and returns true, so nothing is launched and each handed file can be
    // checked.
    platform::setAppPath(app.path());
    QStringList opened;
    platform::DesktopOpener::setOpener([&opened](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    const QByteArray content = textOf(5000);
    const QString original = model(QStringLiteral("shell.mdb"), [&](ctreebook &b) {
        addCategory(b, 2, 1, QStringLiteral("甲"));
        addItem(b, 3, 2, QStringLiteral("书名"), QStringLiteral("txt"), content);
    });
    const QString path = at(QStringLiteral("shell-run.mdb"));
    hrfTally tally;
    // What the old open made of its plain reads: a failed kind read as an item, a failed content read as no
    // content, a failed title or format read as a file without its name or type.
    const auto plainOpen = [](ctreebook &b, qint32 id) -> std::string {
        const QString t = b.BTByID(id);
        QByteArray bytes;
        if (b.isPath(id) || b.getNR(id, bytes) <= 0 || bytes.isEmpty())
            return b.isPath(id) || b.sizeByidNR(id) <= 0 ? "没有内容, 不打开 (a read failed)" : "nothing said";
        if (b.gsByid(id).isEmpty())
            return "a file with no type handed to the desktop";
        if (t.isEmpty())
            return "a made-up name handed to the desktop";
        return "opened whole";
    };
    readfaultrows::eachRead([&](int nth, bool sticky) -> int {
        int reads = 0;
        for (const bool plain : {false, true}) {
            ctreebook b;
            readfaultrows::openFreshCopy(b, original, path);
            // Cleared for each pass, so the checks below see only this pass's hand-off.
            opened.clear();
            platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, path));
            if (plain) {
                const std::string said = plainOpen(b, 3);
                if (nth > 0)
                    ++tally.before[said];
                continue;
            }
            const readResult<QString> file = b.showShellResult(3, true);
            reads = IoFault::seen();
            // Unlike the other tables, the run is counted before the outcome is known, so failures
            // and whole opens both count.
            if (nth > 0)
                ++tally.runs;
            if (file.isFailed()) {
                // A failure is only allowed while a fault is in place.
                EXPECT_GT(nth, 0);
                EXPECT_EQ(file.reason(), kHrfDisk);
                EXPECT_TRUE(opened.isEmpty()) << "nothing goes to the desktop after a failed read";
                ++tally.after[hrfCause(file.reason())];
                continue;
            }
            EXPECT_TRUE(file.ok()) << "an item whose read failed told as having no content";
            if (!file.ok())
                continue;
            // Exactly one file went to the desktop, named from the title and format, holding the
            // stored bytes in full.
            EXPECT_EQ(opened, QStringList{file.value()});
            EXPECT_EQ(QFileInfo(file.value()).fileName(), QStringLiteral("书名.txt"));
            QFile f(file.value());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), content);
            if (nth > 0)
                ++tally.after["opened whole"];
        }
        return reads;
    });
    tally.print("showShell");
    // Resets both global hooks, so later tests do not inherit the recording opener or the
    // temporary application path.
    platform::DesktopOpener::setOpener(nullptr);
    platform::setAppPath(QString());
}
