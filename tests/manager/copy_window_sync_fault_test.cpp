// The copy window's copying commands with each disk sync of the command failing in turn, once and from then on.
// A commit whose sync failed may be in the file at the next open or not: the window counts only what surely
// stands and names the rest as unknown. Each run is read back twice: as a crash at that moment would leave the
// files (the log beside each library replayed at the next open) and after a normal close. In both, what the
// window counted ≤ what the file holds ≤ that count + what it named unknown; a move never says its items are in
// both libraries or that the source was kept unless the source holds them, and "失败" is never said of a command
// of which anything stands.
#include "managerfixture.h"

#include "copywindowsteps.h"

#include "common/gui/CommonDialog.h"
#include "crashcopy.h"
#include "manager/tools/Form书库对拷.h"
#include "platform/iofault.h"
#include "store/contentCodec.h"
#include "testsupport.h"
#include "ui/LibraryNodeMime.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

using namespace managerfixture;
using platform::IoFault;

namespace {
constexpr int kSyncItems = 12;

// The number matched by the pattern's first group in text; 0 when it does not match.
int syncNumberIn(const QString &text, const QString &pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The library at path as a crash now would leave it, copied into folder under its own name.
void copyAsACrashLeavesIt(const QString &path, const QString &folder)
{
    testsupport::libraryAsACrashLeavesIt(path, folder + QLatin1Char('/') + QFileInfo(path).fileName());
}

// The first value of sql on the library at path, opened for writing so that a log left beside it is replayed.
qint64 syncCount(const QString &path, const QString &sql)
{
    if (!QFileInfo::exists(path))
        return 0;
    ctreebook b;
    EXPECT_TRUE(b.openDB(path)) << path.toStdString();
    dao::Snapshot s = b.myDB().OpenRecordset(sql);
    return s.Eof() ? -1 : s.value(0).toLongLong();
}

class CopyWindowSyncFaultTest : public ManagerTest
{
public:
    std::unique_ptr<FormZelvaneManager> main;
    QPointer<Form书库对拷> form;
    QString sourceTemplate, targetTemplate;
    QString source, target, runDir;
    qint32 bigCategory = 0, inbox = 0;

    void SetUp() override
    {
        ManagerTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("templates"))));
        sourceTemplate = dataPath(QStringLiteral("templates/甲.mdb"));
        ctreebook k;
        ASSERT_TRUE(k.createBookMDB(sourceTemplate));
        ASSERT_TRUE(k.openDB(sourceTemplate));
        bigCategory = k.insertPathBT(QStringLiteral("大类"), 1, 16);
        CompressZIt zip;
        for (int i = 0; i < kSyncItems; ++i) {
            const auto stored = contentCodec::encode(noise(4096, i + 1), false, zip);
            ASSERT_TRUE(stored);
            ASSERT_GT(k.insertRec(bigCategory, QStringLiteral("书%1").arg(i), QStringLiteral("txt"), stored->bytes,
                                  stored->size, stored->crc, stored->zed, 32),
                      0);
        }
        k.closeDB();
        targetTemplate = dataPath(QStringLiteral("templates/乙.mdb"));
        ASSERT_TRUE(k.createBookMDB(targetTemplate));
        ASSERT_TRUE(k.openDB(targetTemplate));
        inbox = k.insertPathBT(QStringLiteral("收件"), 1, 16);
        ASSERT_GT(k.insertText(inbox, QStringLiteral("旧"), QStringLiteral("旧的内容"), 0), 0);
        k.closeDB();
    }
    void TearDown() override
    {
        closeAll();
        ManagerTest::TearDown();
    }
    void closeAll()
    {
        if (form) {
            form->close();
            QApplication::processEvents();
        }
        main.reset();
    }

    // Fresh copies of both libraries in a folder of the run's own, and the window open on them.
    void openRun(int round)
    {
        runDir = dataPath(QStringLiteral("run%1").arg(round));
        ASSERT_TRUE(QDir().mkpath(runDir + QStringLiteral("/crash")));
        source = runDir + QStringLiteral("/甲.mdb");
        target = runDir + QStringLiteral("/乙.mdb");
        for (const auto &[from, to] : {std::pair{sourceTemplate, source}, std::pair{targetTemplate, target}}) {
            ASSERT_TRUE(QFile::copy(from, to));
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        }
        main = start(source);
        QAction *a = main->findChild<QAction *>(QStringLiteral("menu_书库对拷"));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QApplication::processEvents();
        form = dynamic_cast<Form书库对拷 *>(main->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
        ASSERT_TRUE(form);
        ASSERT_TRUE(form->loadLibraryIntoPane(target, 2));
    }

    void press(QTreeWidget *tree, qint32 id) { copywindowsteps::press(form, tree, id); }

    void run(const char *command) { copywindowsteps::run(form, command); }

    // Drags 大类 from pane 1 onto 收件 of pane 2, as the platform delivers a drop.
    void dragOntoInbox() { copywindowsteps::dragOnto(form, source, bigCategory, inbox); }
};

// One command of the table.
struct SyncCase
{
    const char *name;
    int panel;       // where the window reports
    bool move;       // the source is deleted once the copy stands
    bool newLibrary; // the target is a new file the command makes (its making is not part of the table)
    std::function<void(CopyWindowSyncFaultTest &)> act;
};

// What one run left in one of the two states it is read back in.
struct SyncState
{
    const char *how;
    QString made;           // the target's file in that state
    qint64 added = 0;       // records the target holds beyond what it had
    qint64 sourceItems = 0; // items still under the source's category
};
} // namespace

TEST_F(CopyWindowSyncFaultTest, EachFailedSyncIsCountedAsWhatSurelyStandsAndNamedUnknownBeyond)
{
    const QString newName = QStringLiteral("/新.mdb");
    const QList<SyncCase> cases = {
        {"复制选定对象", 2, false, false,
         [](CopyWindowSyncFaultTest &t) {
             t.press(t.form->tvw1, t.bigCategory);
             t.press(t.form->tvw2, t.inbox);
             t.run("menu复制选定对象");
         }},
        {"移动选定对象", 2, true, false,
         [](CopyWindowSyncFaultTest &t) {
             t.press(t.form->tvw1, t.bigCategory);
             t.press(t.form->tvw2, t.inbox);
             MessageBox::setNextAnswer(MessageBox::vbYes);
             t.run("menu_移动选定对象");
         }},
        {"drag copy", 2, false, false,
         [](CopyWindowSyncFaultTest &t) {
             t.press(t.form->tvw2, t.inbox);
             t.dragOntoInbox();
         }},
        {"合并到对方书库", 1, false, false,
         [](CopyWindowSyncFaultTest &t) {
             t.press(t.form->tvw1, 1);
             t.run("menu_合并到对方书库");
         }},
        {"两库合并到新书库", 1, false, true,
         [newName](CopyWindowSyncFaultTest &t) {
             t.press(t.form->tvw1, 1);
             CommonDialog::setNextFileName(t.runDir + newName);
             t.run("menu_两库合并到新书库");
         }},
    };
    // Syncs a new library costs before anything is merged into it.
    int makeSyncs = 0;
    {
        QTemporaryDir scratch;
        platform::IoFaultScope scope({IoFault::Sync, 0, 0, true, scratch.path()});
        ctreebook k;
        ASSERT_TRUE(k.createBookMDB(scratch.filePath(QStringLiteral("x.mdb"))));
        ASSERT_TRUE(k.openDB(scratch.filePath(QStringLiteral("x.mdb"))));
        makeSyncs = IoFault::seen();
        IoFault::disarm();
        k.closeDB();
    }
    const QString kTreeRows = QStringLiteral("SELECT count(*) FROM tree");
    const QString kSourceItems = QStringLiteral("SELECT count(*) FROM tree WHERE pid = %1").arg(bigCategory);
    int round = 0, runs = 0, inDoubtRuns = 0, storedAfterCrash = 0;
    for (const SyncCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The command's syncs, counted on a run that fails none; the whole copy adds the category and its items.
        openRun(++round);
        const qint64 targetBefore = c.newLibrary ? 1 : syncCount(target, kTreeRows);
        int total = 0;
        {
            platform::IoFaultScope scope({IoFault::Sync, 0, 0, true, runDir});
            c.act(*this);
            total = IoFault::seen() - (c.newLibrary ? makeSyncs : 0);
        }
        const QString whole = form->panelText(c.panel);
        MessageBox::dropNextAnswers();
        closeAll();
        const QString into = c.newLibrary ? runDir + newName : target;
        const qint64 wholeCount = syncCount(into, kTreeRows) - targetBefore;
        ASSERT_GE(wholeCount, kSyncItems + 1) << whole.toStdString();
        ASSERT_GT(total, 0) << "the command syncs: " << whole.toStdString();
        for (int n = 1; n <= total; ++n) {
            for (const bool sticky : {false, true}) {
                SCOPED_TRACE(QStringLiteral("sync %1 of %2%3")
                                 .arg(n)
                                 .arg(total)
                                 .arg(sticky ? " and after" : " once")
                                 .toStdString());
                openRun(++round);
                const QString made = c.newLibrary ? runDir + newName : target;
                {
                    platform::IoFaultScope scope(
                        {IoFault::Sync, (c.newLibrary ? makeSyncs : 0) + n, EIO, sticky, runDir});
                    c.act(*this);
                }
                const QString shown = form->panelText(c.panel);
                // A move whose copy did not stand asks nothing: its answer is not left for the next run.
                MessageBox::dropNextAnswers();
                const QString crashDir = runDir + QStringLiteral("/crash");
                copyAsACrashLeavesIt(source, crashDir);
                copyAsACrashLeavesIt(made, crashDir);
                closeAll();
                ++runs;
                const int counted = syncNumberIn(shown, QStringLiteral("共 (\\d+) 条"));
                const int unknown = syncNumberIn(shown, QStringLiteral("最后一批 (\\d+) 条记录是否已保存不能确定"));
                const bool deleteUnknown = shown.contains(QStringLiteral("原处是否已删除不能确定"));
                const bool done = !shown.contains(QStringLiteral("没有完成")) &&
                                  !shown.contains(QStringLiteral("失败")) && !deleteUnknown;
                inDoubtRuns += unknown > 0 || deleteUnknown ? 1 : 0;
                std::cout << "[ sync row ] " << c.name << " sync " << n << "/" << total << (sticky ? "+" : "") << ": "
                          << shown.toStdString() << "\n";
                const QString sourceAfterCrash = crashDir + QStringLiteral("/甲.mdb");
                const QString madeAfterCrash = crashDir + QLatin1Char('/') + QFileInfo(made).fileName();
                const SyncState states[] = {
                    {"as a crash leaves it", madeAfterCrash, syncCount(madeAfterCrash, kTreeRows) - targetBefore,
                     syncCount(sourceAfterCrash, kSourceItems)},
                    {"after a normal close", made, syncCount(made, kTreeRows) - targetBefore,
                     syncCount(source, kSourceItems)},
                };
                if (states[0].added > counted)
                    ++storedAfterCrash;
                for (const SyncState &s : states) {
                    SCOPED_TRACE(s.how);
                    if (c.newLibrary && !QFileInfo::exists(s.made))
                        continue;
                    // Shown ≤ stored ≤ shown + in doubt.
                    EXPECT_LE(counted, s.added) << shown.toStdString();
                    EXPECT_LE(s.added, counted + unknown) << shown.toStdString();
                    if (done) {
                        EXPECT_EQ(s.added, wholeCount) << shown.toStdString();
                    }
                    if (shown.contains(QStringLiteral("失败"))) {
                        EXPECT_EQ(s.added, 0) << "failed, yet stored: " << shown.toStdString();
                    }
                    if (c.move) {
                        // "In both", "not deleted": only when the source holds its items.
                        if (shown.contains(QStringLiteral("两个书库中都有")) ||
                            shown.contains(QStringLiteral("没有删除"))) {
                            EXPECT_EQ(s.sourceItems, kSyncItems) << shown.toStdString();
                        }
                        if (done) {
                            EXPECT_EQ(s.sourceItems, 0) << shown.toStdString();
                        }
                        // The source's state unknown: the copy is whole in the target, whatever the source holds.
                        if (deleteUnknown) {
                            EXPECT_EQ(s.added, wholeCount) << shown.toStdString();
                            EXPECT_TRUE(shown.contains(QStringLiteral("请重新打开两个书库查看")))
                                << shown.toStdString();
                        }
                    } else {
                        EXPECT_EQ(s.sourceItems, kSyncItems);
                    }
                    expectSound(s.made);
                }
                if (!done) {
                    EXPECT_FALSE(shown.contains(QStringLiteral("移动到"))) << shown.toStdString();
                }
            }
        }
    }
    // The table reached the cases it is about: runs named in doubt, and among them ones the file then held.
    EXPECT_GT(inDoubtRuns, 0);
    EXPECT_GT(storedAfterCrash, 0);
    std::cout << "[ sync table ] " << runs << " runs, " << inDoubtRuns << " in doubt, " << storedAfterCrash
              << " held more than counted after a crash\n";
}

// The move: the commit that deletes the source fails at its sync. The source may be gone: the window
// never says the items are in both libraries; it says the source's state is unknown and asks for a reopen
// before anything is deleted. After a crash the source holds none of them and the target all.
TEST_F(CopyWindowSyncFaultTest, AMoveWhoseSourceDeleteIsInDoubtNeverSaysTheItemsAreInBoth)
{
    for (const bool sticky : {false, true}) {
        SCOPED_TRACE(sticky ? "from then on" : "once");
        openRun(sticky ? 2 : 1);
        press(form->tvw1, bigCategory);
        press(form->tvw2, inbox);
        MessageBox::setNextAnswer(MessageBox::vbYes);
        {
            platform::IoFaultScope scope({IoFault::Sync, 1, EIO, sticky, source});
            run("menu_移动选定对象");
            EXPECT_TRUE(IoFault::fired());
        }
        EXPECT_EQ(form->panelText(1), QStringLiteral("磁盘读写错误，<大类>是否已删除不能确定，请重新打开书库查看。"));
        EXPECT_EQ(form->panelText(2),
                  QStringLiteral("移动没有完成: <大类>共 %1 条记录已复制，磁盘读写错误，原处是否已删除不能确定，"
                                 "请重新打开两个书库查看。在此之前不要删除任何一处。")
                      .arg(kSyncItems + 1));
        if (sticky) {
            form->resize(900, 500);
            QApplication::processEvents();
            EXPECT_FALSE(testsupport::saveScreenshot(form, QStringLiteral("copy_window_move_in_doubt")).isEmpty());
        }
        copyAsACrashLeavesIt(source, runDir + QStringLiteral("/crash"));
        closeAll();
        EXPECT_EQ(syncCount(runDir + QStringLiteral("/crash/甲.mdb"),
                            QStringLiteral("SELECT count(*) FROM tree WHERE pid = %1").arg(bigCategory)),
                  0);
        EXPECT_EQ(syncCount(target, QStringLiteral("SELECT count(*) FROM tree")) -
                      syncCount(targetTemplate, QStringLiteral("SELECT count(*) FROM tree")),
                  kSyncItems + 1);
    }
}
