// The two-library copy window's five copying commands onto a target library whose disk fills up: the source
// keeps every item, the target passes the engine's check and the project's verify, the count shown is what
// the target really holds, and the window says the command failed and why. The move of the issue (30 items
// of 20 KB onto a nearly full 600 KB disk) also runs on a real tmpfs when the test may mount one.
#include "managerfixture.h"

#include "copywindowsteps.h"

#include "common/gui/CommonDialog.h"
#include "manager/tools/Form书库对拷.h"
#include "platform/iofault.h"
#include "smalltmpfs.h"
#include "store/contentCodec.h"
#include "testsupport.h"
#include "ui/LibraryNodeMime.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

#include <cstdio>
#include <map>

using namespace managerfixture;
using platform::IoFault;

namespace {
qint32 addItem(ctreebook &b, qint32 pid, const QString &title, const QByteArray &content)
{
    CompressZIt zip;
    const auto stored = contentCodec::encode(content, false, zip);
    EXPECT_TRUE(stored);
    return b.insertRec(pid, title, QStringLiteral("txt"), stored->bytes, stored->size, stored->crc, stored->zed, 32);
}

qint64 rows(const QString &path, const QString &sql = QStringLiteral("SELECT count(*) FROM tree"))
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path)) << path.toStdString();
    dao::Snapshot s = b.myDB().OpenRecordset(sql);
    return s.Eof() ? -1 : s.value(0).toLongLong();
}

// The number in "共 n 条" of a status text; -1 when there is none.
int shownCount(const QString &text)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("共 (\\d+) 条")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class CopyWindowFaultTest : public ManagerTest
{
public:
    std::unique_ptr<FormZelvaneManager> main;
    QPointer<Form书库对拷> form;
    QString source, target, targetDir;
    qint32 bigCategory = 0, inbox = 0;

    void SetUp() override
    {
        ManagerTest::SetUp();
        source = dataPath(QStringLiteral("甲.mdb"));
        ctreebook k;
        ASSERT_TRUE(k.createBookMDB(source));
        ASSERT_TRUE(k.openDB(source));
        bigCategory = k.insertPathBT(QStringLiteral("大类"), 1, 16);
        for (int i = 0; i < 30; ++i)
            ASSERT_GT(addItem(k, bigCategory, QStringLiteral("书%1").arg(i), noise(20 * 1024, i + 1)), 0);
        k.closeDB();
    }
    void TearDown() override
    {
        if (form) {
            form->close();
            QApplication::processEvents();
        }
        main.reset();
        ManagerTest::TearDown();
    }

    // The target: 收件 with three items, four records of its own, in folder.
    void makeTarget(const QString &folder)
    {
        targetDir = folder;
        target = folder + QStringLiteral("/乙.mdb");
        ctreebook k;
        ASSERT_TRUE(k.createBookMDB(target));
        ASSERT_TRUE(k.openDB(target));
        inbox = k.insertPathBT(QStringLiteral("收件"), 1, 16);
        for (int i = 0; i < 3; ++i)
            ASSERT_GT(addItem(k, inbox, QStringLiteral("旧%1").arg(i), noise(2000, 100 + i)), 0);
        k.closeDB();
    }

    void openWindow()
    {
        main = start(source);
        QAction *a = main->findChild<QAction *>(QStringLiteral("menu_书库对拷"));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QApplication::processEvents();
        form = dynamic_cast<Form书库对拷 *>(main->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
        ASSERT_TRUE(form);
        ASSERT_TRUE(form->loadLibraryIntoPane(target, 2));
    }

    void press(QTreeWidget *tree, qint32 id)
    {
        copywindowsteps::press(form, tree, id);
        ASSERT_EQ(form->currTvw(), tree);
    }

    void run(const char *command) { copywindowsteps::run(form, command); }

    // Drags 大类 from pane 1 onto 收件 of pane 2, as the platform delivers a drop.
    void dragOntoInbox() { copywindowsteps::dragOnto(form, source, bigCategory, inbox); }

    // After a failed command: the source whole, the target sound with what the window counted.
    void expectNothingLost(qint64 targetBefore, const QString &shown, const QString &into)
    {
        EXPECT_EQ(rows(source, QStringLiteral("SELECT count(*) FROM tree WHERE pid = %1").arg(bigCategory)), 30);
        expectSound(source);
        expectSound(into);
        const qint64 stored = rows(into) - targetBefore;
        EXPECT_EQ(shownCount(shown), stored) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("移动到"))) << "no text of a finished copy: " << shown.toStdString();
    }
};
} // namespace

// The case, with the disk filling up under the target at every tenth write of the copy.
TEST_F(CopyWindowFaultTest, MoveOntoAFullDiskKeepsTheSourceAndSaysItFailed)
{
    ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("target"))));
    makeTarget(dataPath(QStringLiteral("target")));
    openWindow();
    const qint64 before = rows(target);
    const int asked = MessageBox::shownCount();
    press(form->tvw1, bigCategory);
    press(form->tvw2, inbox);
    {
        platform::IoFaultScope scope({IoFault::Write, 10, ENOSPC, true, targetDir});
        run("menu_移动选定对象");
        EXPECT_TRUE(IoFault::fired());
    }
    EXPECT_EQ(MessageBox::shownCount(), asked) << "no question to delete what was not copied";
    const QString shown = form->panelText(2);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("移动失败: 磁盘空间不足。<大类>没有删除"))) << shown.toStdString();
    expectNothingLost(before, shown, target);
    form->resize(900, 500);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(form, QStringLiteral("copy_window_move_failed")).isEmpty());
}

// A move whose copy is whole but whose source cannot be deleted (the source's disk fails): the items stand in
// both libraries, and the window says that instead of calling them moved.
TEST_F(CopyWindowFaultTest, AMoveWhoseSourceDeleteFailsSaysTheItemsAreInBothLibraries)
{
    ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("target"))));
    makeTarget(dataPath(QStringLiteral("target")));
    openWindow();
    const qint64 before = rows(target);
    press(form->tvw1, bigCategory);
    press(form->tvw2, inbox);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    {
        platform::IoFaultScope scope({IoFault::Write, 1, ENOSPC, true, source});
        run("menu_移动选定对象");
        EXPECT_TRUE(IoFault::fired());
    }
    EXPECT_EQ(form->panelText(1), QStringLiteral("<大类>删除失败: 磁盘空间不足。"));
    const QString shown = form->panelText(2);
    EXPECT_EQ(shown, QStringLiteral(
                         "移动没有完成, <大类>现在两个书库中都有: 共 31 条记录已复制, 原处没有删除 (磁盘空间不足)。"));
    expectNothingLost(before, shown, target);
    form->resize(900, 500);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(form, QStringLiteral("copy_window_move_source_kept")).isEmpty());
}

// The same move for real: a 600 KB tmpfs with about 130 KB left under the target.
TEST_F(CopyWindowFaultTest, MoveOntoARealFullTmpfsKeepsTheSource)
{
    testsupport::SmallTmpfs fs(600);
    if (fs.path().isEmpty())
        GTEST_SKIP() << "needs root to mount a small tmpfs; the injected case covers the move";
    makeTarget(fs.path());
    testsupport::leaveRoom(fs.path(), 130 * 1024);
    openWindow();
    const qint64 before = rows(target);
    const int asked = MessageBox::shownCount();
    press(form->tvw1, bigCategory);
    press(form->tvw2, inbox);
    MessageBox::setNextAnswer(MessageBox::vbYes); // what the user answered, were they asked
    run("menu_移动选定对象");
    EXPECT_EQ(MessageBox::shownCount(), asked);
    const QString shown = form->panelText(2);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("移动失败: 磁盘空间不足"))) << shown.toStdString();
    form->close();
    QApplication::processEvents();
    main.reset();
    QFile::remove(fs.path() + QStringLiteral("/filler"));
    expectNothingLost(before, shown, target);
}

// Every copying command of the window, each at several failure points of its writes.
TEST_F(CopyWindowFaultTest, EveryCopyingCommandReportsAFullDisk)
{
    struct Case
    {
        const char *name;
        int panel;                                      // where the window reports
        const char *failedText;                         // how its report starts
        std::function<void(CopyWindowFaultTest &)> act; // presses and runs the command
        bool newLibrary;                                // the target is a new file made by the command
    };
    const QList<Case> cases = {
        {"复制选定对象", 2, "复制失败: 磁盘空间不足。",
         [](CopyWindowFaultTest &t) {
             t.press(t.form->tvw1, t.bigCategory);
             t.press(t.form->tvw2, t.inbox);
             t.run("menu复制选定对象");
         },
         false},
        {"移动选定对象", 2, "移动失败: 磁盘空间不足。",
         [](CopyWindowFaultTest &t) {
             t.press(t.form->tvw1, t.bigCategory);
             t.press(t.form->tvw2, t.inbox);
             t.run("menu_移动选定对象");
         },
         false},
        {"drag copy", 2, "复制失败: 磁盘空间不足",
         [](CopyWindowFaultTest &t) {
             t.press(t.form->tvw2, t.inbox);
             t.dragOntoInbox();
         },
         false},
        {"合并到对方书库", 1, "合并失败: 磁盘空间不足。",
         [](CopyWindowFaultTest &t) {
             t.press(t.form->tvw1, 1);
             t.run("menu_合并到对方书库");
         },
         false},
        {"两库合并到新书库", 1, "合并失败: 磁盘空间不足。",
         [](CopyWindowFaultTest &t) {
             t.press(t.form->tvw1, 1);
             CommonDialog::setNextFileName(t.targetDir + QStringLiteral("/新.mdb"));
             t.run("menu_两库合并到新书库");
         },
         true},
    };
    // Writes a new library costs before anything is merged into it.
    int makeWrites = 0;
    {
        QTemporaryDir scratch;
        platform::IoFaultScope scope({IoFault::Write, 0, ENOSPC, true, scratch.path()});
        ctreebook k;
        ASSERT_TRUE(k.createBookMDB(scratch.filePath(QStringLiteral("x.mdb"))));
        ASSERT_TRUE(k.openDB(scratch.filePath(QStringLiteral("x.mdb"))));
        k.closeDB();
        makeWrites = IoFault::seen();
    }
    int round = 0;
    for (const Case &c : cases) {
        for (const int n : {1, 7, 40}) {
            SCOPED_TRACE(QStringLiteral("%1 at write %2").arg(QString::fromUtf8(c.name)).arg(n).toStdString());
            const QString folder = dataPath(QStringLiteral("t%1").arg(++round));
            ASSERT_TRUE(QDir().mkpath(folder));
            makeTarget(folder);
            openWindow();
            const QString into = c.newLibrary ? targetDir + QStringLiteral("/新.mdb") : target;
            const qint64 before = c.newLibrary ? 1 : rows(target);
            const int asked = MessageBox::shownCount();
            {
                platform::IoFaultScope scope(
                    {IoFault::Write, (c.newLibrary ? makeWrites : 0) + n, ENOSPC, true, targetDir});
                c.act(*this);
                EXPECT_TRUE(IoFault::fired());
            }
            EXPECT_EQ(MessageBox::shownCount(), asked);
            const QString shown = form->panelText(c.panel);
            EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.failedText))) << shown.toStdString();
            form->close();
            QApplication::processEvents();
            main.reset();
            expectNothingLost(before, shown, into);
        }
    }
}

// The two merges with the source library's reads failing, each read in turn, once and from then on: a merge
// the window calls done holds every record of both sides; otherwise it says "合并失败: <reason>" with the
// count the file holds. Never a library left out and called done.
TEST_F(CopyWindowFaultTest, AMergeWhoseSourceCannotBeReadIsNeverCalledDone)
{
    struct Case
    {
        const char *name;
        const char *command;
        bool newLibrary;
    };
    const Case cases[] = {{"合并到对方书库", "menu_合并到对方书库", false},
                          {"两库合并到新书库", "menu_两库合并到新书库", true}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One run: a fresh target, the window, another program's write to the source so that its reads go to the
        // disk, then the command with the plan armed on the source's file alone.
        const auto once = [&](IoFault::Plan plan, QString &shown, qint64 &added, qint64 &whole) {
            const QString folder = dataPath(QStringLiteral("m%1").arg(++round));
            EXPECT_TRUE(QDir().mkpath(folder));
            makeTarget(folder);
            openWindow();
            {
                ctreebook other;
                EXPECT_TRUE(other.openDB(source));
                EXPECT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
            }
            const QString into = c.newLibrary ? folder + QStringLiteral("/新.mdb") : target;
            const qint64 before = c.newLibrary ? 1 : rows(target);
            whole = rows(source) - 1 + (c.newLibrary ? rows(target) - 1 : 0);
            press(form->tvw1, 1);
            if (c.newLibrary)
                CommonDialog::setNextFileName(into);
            plan.under = source;
            {
                platform::IoFaultScope scope(plan);
                run(c.command);
                plan.nth = IoFault::seen();
            }
            shown = form->panelText(1);
            form->close();
            QApplication::processEvents();
            main.reset();
            added = rows(into) - before;
            return plan.nth;
        };
        QString shown;
        qint64 added = 0, whole = 0;
        const int reads = once({IoFault::Read, 0, EIO, false, QString()}, shown, added, whole);
        ASSERT_GT(reads, 0);
        EXPECT_EQ(added, whole);
        EXPECT_EQ(shownCount(shown), whole) << shown.toStdString();
        int told = 0;
        // The first reads (the top list among them) each, then points spread over the rest: each run starts the
        // windows afresh.
        QList<int> points;
        for (int k = 1; k <= reads; k += k < 3 ? 1 : std::max(1, reads / 3))
            points << k;
        for (const bool sticky : {false, true}) {
            for (const int k : points) {
                SCOPED_TRACE(
                    QStringLiteral("read %1 of %2%3").arg(k).arg(reads).arg(sticky ? ", sticky" : "").toStdString());
                once({IoFault::Read, k, EIO, sticky, QString()}, shown, added, whole);
                EXPECT_EQ(shownCount(shown), added) << shown.toStdString();
                if (shown.startsWith(QStringLiteral("合并失败: "))) {
                    told += shown.startsWith(QStringLiteral("合并失败: 磁盘读写错误。")) ? 1 : 0;
                } else {
                    EXPECT_EQ(added, whole) << "called done: " << shown.toStdString();
                }
            }
        }
        EXPECT_GT(told, 0);
    }
}

// A move on a source whose reads fail, each in turn, once and from then on: the copy either fails and keeps the
// source, or is read back; a read-back whose read failed keeps the source and says the read's cause, never that
// the copy differs, and the window never says done for less than a whole move.
TEST_F(CopyWindowFaultTest, AMoveOnAFailingDiskNamesTheCauseNeverAMismatch)
{
    // A small source of its own: three items under 大类.
    source = dataPath(QStringLiteral("丙.mdb"));
    {
        ctreebook k;
        ASSERT_TRUE(k.createBookMDB(source));
        ASSERT_TRUE(k.openDB(source));
        bigCategory = k.insertPathBT(QStringLiteral("大类"), 1, 16);
        for (int i = 0; i < 3; ++i)
            ASSERT_GT(addItem(k, bigCategory, QStringLiteral("书%1").arg(i), noise(3000, i + 1)), 0);
    }
    const QString model = dataPath(QStringLiteral("丙-model.mdb"));
    ASSERT_TRUE(QFile::copy(source, model));
    int round = 0;
    for (const bool onTarget : {false, true}) {
        SCOPED_TRACE(onTarget ? "the target's reads" : "the source's reads");
        std::map<std::string, int> said;
        const auto once = [&](IoFault::Plan plan) {
            QFile::remove(source);
            EXPECT_TRUE(QFile::copy(model, source));
            QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const QString folder = dataPath(QStringLiteral("mv%1").arg(++round));
            EXPECT_TRUE(QDir().mkpath(folder));
            makeTarget(folder);
            openWindow();
            for (const QString &path : {source, target}) {
                ctreebook other;
                EXPECT_TRUE(other.openDB(path));
                EXPECT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
            }
            press(form->tvw1, bigCategory);
            press(form->tvw2, inbox);
            MessageBox::setNextAnswer(MessageBox::vbYes); // the question before the source is deleted
            plan.under = onTarget ? target : source;
            {
                platform::IoFaultScope scope(plan);
                run("menu_移动选定对象");
                plan.nth = IoFault::seen();
            }
            MessageBox::dropNextAnswers();
            const QString shown = form->panelText(2);
            form->close();
            QApplication::processEvents();
            main.reset();
            return std::make_pair(plan.nth, shown);
        };
        const auto [reads, whole] = once({IoFault::Read, 0, EIO, false, QString()});
        ASSERT_GT(reads, 0);
        EXPECT_FALSE(whole.contains(QStringLiteral("失败")) || whole.contains(QStringLiteral("没有完成")))
            << whole.toStdString();
        int runs = 0;
        for (const bool sticky : {false, true}) {
            for (int k = 1; k <= reads; ++k) {
                SCOPED_TRACE(
                    QStringLiteral("read %1 of %2%3").arg(k).arg(reads).arg(sticky ? ", sticky" : "").toStdString());
                const QString shown = once({IoFault::Read, k, EIO, sticky, QString()}).second;
                ++runs;
                EXPECT_FALSE(shown.contains(QStringLiteral("读回不符"))) << "a failed read told as a mismatch";
                if (shown.contains(QStringLiteral("无法读回复制的记录"))) {
                    EXPECT_TRUE(shown.startsWith(
                        QStringLiteral("移动没有完成: 无法读回复制的记录: 磁盘读写错误。<大类>没有删除")))
                        << shown.toStdString();
                    ++said["read-back not read, source kept, cause named"];
                } else if (shown.contains(QStringLiteral("失败")) || shown.contains(QStringLiteral("没有完成"))) {
                    EXPECT_TRUE(shown.contains(QStringLiteral("磁盘读写错误"))) << shown.toStdString();
                    ++said["stopped before the read-back, cause named"];
                } else {
                    ++said["moved"];
                }
            }
        }
        std::printf("[read-fault table] copy window 移动, %s reads: %d runs\n", onTarget ? "target" : "source", runs);
        for (const auto &[kind, n] : said)
            std::printf("    %-50s %d\n", kind.c_str(), n);
    }
}
