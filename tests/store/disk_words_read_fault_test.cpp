// A disk that fails a read is named as the disk's error, never as a damaged library: each read of a delete, a
// copy, a move and a merge between two libraries is failed in turn, once and from then on, on fresh copies. The
// user reads "磁盘读写错误" in the answer and on the status lines, and the files read back whole afterwards.
#include "libfixture.h"
#include "readfaultrows.h"

#include "platform/iofault.h"
#include "store/libraryCopier.h"
#include "store/libverify.h"
#include "store/writeOutcome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace libfixture;
using platform::IoFault;

namespace {
const QString kDwDiskError = QStringLiteral("磁盘读写错误");
const QString kDwDamage = QStringLiteral("损坏");

// What one row of a command said: its answers' reasons and every status line of both libraries.
struct dwTold
{
    QStringList reasons;
    QStringList lines;
    bool failed = false;
};

class DiskWordsReadFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("run")));
        source = dir.filePath(QStringLiteral("source.mdb"));
        // 大类 (id 2): three texts and 小类 (id 20) with one more.
        struct dwRecord
        {
            qint32 id, pid;
            const char *title;
            int size; // 0: a category
        };
        const dwRecord records[] = {{2, 1, "大类", 0},     {10, 2, "书一", 2000}, {11, 2, "书二", 2001},
                                    {12, 2, "书三", 2002}, {20, 2, "小类", 0},    {21, 20, "附", 700}};
        ctreebook b;
        ASSERT_TRUE(b.createBookMDB(source));
        ASSERT_TRUE(b.openDB(source));
        for (const dwRecord &r : records) {
            if (r.size == 0)
                addCategory(b, r.id, r.pid, QString::fromUtf8(r.title));
            else
                addItem(b, r.id, r.pid, QString::fromUtf8(r.title), QStringLiteral("txt"), textOf(r.size));
        }
        b.closeDB();
        target = dir.filePath(QStringLiteral("target.mdb"));
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(target));
    }

    // Runs act on fresh copies of both libraries, with every read of either failed in turn; each row's
    // answers and status lines never name damage for a disk that failed, and a failure names the disk.
    void eachRead(const std::function<void(ctreebook &from, ctreebook &to, dwTold &told)> &act)
    {
        const QString folder = dir.filePath(QStringLiteral("run"));
        const QString from = folder + QStringLiteral("/a.mdb");
        const QString to = folder + QStringLiteral("/b.mdb");
        int failures = 0;
        readfaultrows::eachRead([&](int nth, bool sticky) {
            dwTold told;
            int seen = 0;
            {
                readfaultrows::copyLibrary(source, from);
                readfaultrows::copyLibrary(target, to);
                ctreebook a, b;
                EXPECT_TRUE(a.openDB(from));
                EXPECT_TRUE(b.openDB(to));
                readfaultrows::changedElsewhere(from);
                readfaultrows::changedElsewhere(to);
                for (ctreebook *book : {&a, &b})
                    QObject::connect(book, &ctreebook::showmsg,
                                     [&told](qintptr &, const QString &text, bool &) { told.lines << text; });
                platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, folder));
                act(a, b, told);
                seen = IoFault::seen();
            }
            if (nth == 0) {
                EXPECT_FALSE(told.failed) << told.reasons.join(QLatin1Char('\n')).toStdString();
            }
            for (const QString &reason : std::as_const(told.reasons)) {
                EXPECT_FALSE(reason.contains(kDwDamage)) << reason.toStdString();
                EXPECT_TRUE(reason.contains(kDwDiskError)) << reason.toStdString();
            }
            for (const QString &line : std::as_const(told.lines))
                EXPECT_FALSE(line.contains(kDwDamage)) << line.toStdString();
            failures += told.failed ? 1 : 0;
            // The disk reads again: neither file was damaged by the fault.
            for (const QString &path : {from, to}) {
                ctreebook back;
                EXPECT_TRUE(back.openDB(path));
                const libverify::report r = libverify::check(back);
                EXPECT_EQ(r.problems(), 0) << r.lines.join(QLatin1Char('\n')).toStdString();
            }
            return seen;
        });
        EXPECT_GT(failures, 0) << "some read failed a row";
    }

    static void note(dwTold &told, const writeOutcome &done)
    {
        if (done.complete())
            return;
        told.failed = true;
        told.reasons << done.reason();
    }

    QTemporaryDir dir;
    QString source, target;
};
} // namespace

TEST_F(DiskWordsReadFault, DeletingACategorySaysTheDiskFailed)
{
    eachRead([](ctreebook &a, ctreebook &, dwTold &told) { note(told, a.deletePathOutcome(2)); });
}

TEST_F(DiskWordsReadFault, CopyAndMoveSayTheDiskFailed)
{
    eachRead([](ctreebook &a, ctreebook &b, dwTold &told) {
        const writeOutcome copied = libraryCopier(a).pasteLXToOutcome(2, 1, b);
        note(told, copied);
        // A move deletes its source only after a whole copy.
        if (copied.complete())
            note(told, a.deletePathOutcome(2));
    });
}

TEST_F(DiskWordsReadFault, MergeSaysTheDiskFailed)
{
    eachRead([](ctreebook &a, ctreebook &b, dwTold &told) { note(told, libraryCopier(a).mergeBookToOutcome(b)); });
}
