// The library batch editor commits a run's rows in batches: one disk sync per batch, not per row. A stop keeps
// every row done and says so; a failed commit rolls back only its own batch, whose rows stay in the list, and the
// count shown is of the rows the library really holds.
#include "batchfixture.h"
#include "libraryfixture.h"

#include "platform/db/Transaction.h"
#include "platform/iofault.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QThread>

#include <functional>

using namespace batchfixture;
using platform::IoFault;

namespace {
constexpr int kCommitRows = 1000;
constexpr int kCommitBatch = 100;

struct CommitLibrary
{
    QTemporaryDir dir;
    QString path;
    ctreebook book;
    std::vector<qint32> ids;
    Form批量修改书库 w;

    explicit CommitLibrary(int rows = kCommitRows, int batch = kCommitBatch)
    {
        path = dir.filePath(QStringLiteral("lib.mdb"));
        EXPECT_TRUE(book.createBookMDB(path));
        EXPECT_TRUE(book.openDB(path));
        const qint32 cat = book.insertPathBT(QStringLiteral("大类"), 1, 0);
        {
            dao::Transaction t(book.myDB());
            for (int i = 0; i < rows; ++i)
                ids.push_back(book.insertText(cat, QStringLiteral("标题%1").arg(i), QStringLiteral("内容"), 0));
            t.commit();
        }
        w.setCbook(&book);
        // Batches by their rows only, so that the test does not depend on the machine's speed.
        w.setRunBatchLimits(batch, 3600 * 1000);
        for (size_t i = 0; i < ids.size(); ++i)
            w.addRow(0, ids[i], QStringLiteral("新%1").arg(i), QString(), QString());
        w.fillRowList(0, 2);
    }

    // Lists every item again, those where `refused` holds with no new title (the library refuses them).
    void listRefusing(const std::function<bool(size_t i)> &refused)
    {
        w.clearRows(0);
        for (size_t i = 0; i < ids.size(); ++i)
            w.addRow(0, ids[i], refused(i) ? QString() : QStringLiteral("新%1").arg(i), QString(), QString());
        w.fillRowList(0, 2);
    }

    // The titles renamed, as another connection reads the file.
    int renamedOnDisk() const
    {
        ctreebook b;
        EXPECT_TRUE(b.openDBReadOnly(path));
        int n = 0;
        for (const qint32 id : ids)
            n += b.BTByID(id).startsWith(u'新') ? 1 : 0;
        return n;
    }

    // Clicks 实施改名 with every row still listed selected; calls `atRow` as the status announces each row.
    void run(const std::function<void(int row)> &atRow)
    {
        selectAll(w.lvws[0]);
        int announced = 0;
        const QMetaObject::Connection c = QObject::connect(&w, &BatchFrame::statusShown, &w, [&](const QString &t) {
            if (t.startsWith(QStringLiteral("正在处理<")))
                atRow(++announced);
        });
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("Command21")), Qt::LeftButton);
        QObject::disconnect(c);
    }
};

TEST(BatchCommit, AStopKeepsTheRowsDoneAndAFailureRollsBackOnlyItsBatch)
{
    CommitLibrary f;

    // A stop after 450 rows: all 450 are stored, in a few syncs, and the status says the run was stopped.
    int syncs = 0;
    {
        platform::IoFaultScope count({IoFault::Sync, 0, 0, true, f.dir.path()});
        f.run([&](int row) {
            if (row == 450)
                QTest::mouseClick(f.w.Command49, Qt::LeftButton);
        });
        syncs = IoFault::seen();
    }
    EXPECT_EQ(f.w.statusText(), QStringLiteral("已中止。共更改 450 个文档."));
    EXPECT_EQ(f.renamedOnDisk(), 450);
    EXPECT_EQ(f.w.lvws[0]->topLevelItemCount(), kCommitRows - 450);
    EXPECT_LE(syncs, 450 / kCommitBatch + 2) << "one sync per batch, not per row";

    // The next run over the 550 rows left: the disk fills while its third batch is open. The two batches before
    // stand and are counted; the third is rolled back and its rows stay listed, to be run again.
    f.run([&](int row) {
        if (row == 2 * kCommitBatch + 50)
            IoFault::arm({IoFault::Write, 1, ENOSPC, true, f.dir.path()});
    });
    ASSERT_TRUE(IoFault::fired());
    IoFault::disarm();
    const QString shown = f.w.statusText();
    EXPECT_EQ(shown,
              QStringLiteral("出错中止: 磁盘空间不足。最后一批未提交的 %1 项已撤销，仍在列表中。共更改 %2 个文档.")
                  .arg(kCommitBatch)
                  .arg(2 * kCommitBatch))
        << shown.toStdString();
    EXPECT_EQ(f.renamedOnDisk(), 450 + 2 * kCommitBatch);
    EXPECT_EQ(f.w.lvws[0]->topLevelItemCount(), kCommitRows - 450 - 2 * kCommitBatch);
    // What the window still lists is exactly what the library did not take.
    {
        ctreebook b;
        ASSERT_TRUE(b.openDBReadOnly(f.path));
        for (int i = 0; i < f.w.lvws[0]->topLevelItemCount(); ++i) {
            const int row = BatchFrame::rowOf(f.w.lvws[0]->topLevelItem(i));
            ASSERT_GE(row, 0);
            EXPECT_EQ(b.BTByID(f.w.rows(0)[static_cast<size_t>(row)].id), f.w.rows(0)[static_cast<size_t>(row)].title);
        }
    }

    // Once the disk has room again the rest goes through.
    f.run([](int) {});
    EXPECT_EQ(f.w.statusText(), QStringLiteral("共更改 %1 个文档.").arg(kCommitRows - 450 - 2 * kCommitBatch));
    EXPECT_EQ(f.renamedOnDisk(), kCommitRows);
    EXPECT_EQ(f.w.lvws[0]->topLevelItemCount(), 0);
    f.book.closeDB();
    libraryfixture::expectSound(f.path);
}

// A commit whose sync failed may be in the file at the next open all the same (its log frames reached the disk
// and are replayed): the window says of that batch neither that it was stored nor that it was undone, and what
// it counts is stored whatever the file holds then. The disk fails from the commit's sync on, and either mends
// before the library is closed or stays failing through the close.
TEST(BatchCommit, ABatchWhoseSyncFailedIsSaidToBeUnknownNeverUndone)
{
    for (const bool mendedBeforeClose : {true, false}) {
        SCOPED_TRACE(mendedBeforeClose ? "mended before the close" : "failing through the close");
        CommitLibrary f;
        f.run([&](int row) {
            if (row == 2 * kCommitBatch + 50)
                IoFault::arm({IoFault::Sync, 1, EIO, true, f.dir.path()});
        });
        ASSERT_TRUE(IoFault::fired());
        const QString shown = f.w.statusText();
        EXPECT_EQ(shown, QStringLiteral("出错中止: 磁盘读写错误。最后一批 %1 项是否已保存不能确定，请重新打开书库查看。"
                                        "共更改 %2 个文档.")
                             .arg(kCommitBatch)
                             .arg(2 * kCommitBatch))
            << shown.toStdString();
        // The rows not counted stay listed, to be looked at and run again.
        EXPECT_EQ(f.w.lvws[0]->topLevelItemCount(), kCommitRows - 2 * kCommitBatch);
        if (mendedBeforeClose)
            IoFault::disarm();
        f.book.closeDB();
        IoFault::disarm();
        const int stored = f.renamedOnDisk();
        EXPECT_TRUE(stored == 2 * kCommitBatch || stored == 3 * kCommitBatch) << stored;
        libraryfixture::expectSound(f.path);
    }
}

// Rows leave the list only once their batch is stored, whatever else lies between them: rows left unselected,
// rows the library refuses (no new title) and rows a stop left undone all stay listed, in their order, and
// those still to do stay selected for the next run.
TEST(BatchCommit, TheListKeepsExactlyTheRowsNotStoredAcrossBatches)
{
    CommitLibrary f;
    const auto refused = [](size_t i) { return i % 11 == 5; };
    const auto unselected = [](size_t i) { return i % 7 == 3 || (i >= 400 && i < 430); };
    f.listRefusing(refused);
    QTreeWidget *list = f.w.lvws[0];
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setSelected(!unselected(static_cast<size_t>(i)));

    // The run goes bottom first; it is stopped as it reaches row 200, so rows 0-199 are never tried.
    const QMetaObject::Connection c = QObject::connect(&f.w, &BatchFrame::statusShown, &f.w, [&](const QString &t) {
        if (t == QStringLiteral("正在处理<标题200> ..."))
            QTest::mouseClick(f.w.Command49, Qt::LeftButton);
    });
    QTest::mouseClick(f.w.findChild<QPushButton *>(QStringLiteral("Command21")), Qt::LeftButton);
    QObject::disconnect(c);

    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(f.path));
    std::vector<size_t> stayed;
    int stored = 0;
    for (size_t i = 0; i < f.ids.size(); ++i) {
        const bool renamed = b.BTByID(f.ids[i]) == QStringLiteral("新%1").arg(i);
        EXPECT_EQ(renamed, i >= 200 && !refused(i) && !unselected(i)) << i;
        if (renamed)
            ++stored;
        else
            stayed.push_back(i);
    }
    EXPECT_EQ(f.w.statusText(), QStringLiteral("已中止。共更改 %1 个文档.").arg(stored));
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(stayed.size()));
    for (size_t p = 0; p < stayed.size(); ++p) {
        const QTreeWidgetItem *item = list->topLevelItem(static_cast<int>(p));
        ASSERT_EQ(BatchFrame::rowOf(item), static_cast<int>(stayed[p])) << p;
        EXPECT_EQ(item->isSelected(), !unselected(stayed[p])) << stayed[p];
    }
}

// A run lets window messages run only now and then, not after every row; a click on 中止 that waits in the
// message queue (as the user's click does) still stops the run at the next of them, and the count is of the rows
// stored.
TEST(BatchCommit, AStopWaitingInTheMessageQueueEndsTheRunAtTheNextPump)
{
    CommitLibrary f;
    f.w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.w));
    QPushButton *stop = f.w.Command49;
    const QPoint at = stop->rect().center();
    f.run([&](int row) {
        if (row == 2) {
            QCoreApplication::postEvent(stop, new QMouseEvent(QEvent::MouseButtonPress, at, stop->mapToGlobal(at),
                                                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(stop, new QMouseEvent(QEvent::MouseButtonRelease, at, stop->mapToGlobal(at),
                                                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        }
        // However fast the rows go and however little processor time they took, after a pause longer than the
        // longest a run goes without a pump (a quarter second) the window is due to let messages run.
        if (row == 300)
            QThread::msleep(300);
    });
    const int stored = f.renamedOnDisk();
    EXPECT_GE(stored, 2);
    EXPECT_LE(stored, 300);
    EXPECT_EQ(f.w.statusText(), QStringLiteral("已中止。共更改 %1 个文档.").arg(stored));
    EXPECT_EQ(f.w.lvws[0]->topLevelItemCount(), kCommitRows - stored);
}

// The window's own loops outside the executor (批量改名, the title tab, 删除前导空行) batch the same way: a run of
// many rows makes a sync per batch.
TEST(BatchCommit, TheOtherWritingLoopsSyncOncePerBatch)
{
    CommitLibrary f;
    for (size_t i = 0; i < f.ids.size(); ++i)
        f.w.addRow(7, f.ids[i], QString(), QString(), QString());
    f.w.fillRowList(7, 2);
    QTreeWidget *list = f.w.lvws[7];
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setText(0, QStringLiteral("批%1").arg(i));
    selectAll(list);
    int syncs = 0;
    {
        platform::IoFaultScope count({IoFault::Sync, 0, 0, true, f.dir.path()});
        QTest::mouseClick(f.w.findChild<QPushButton *>(QStringLiteral("Command9")), Qt::LeftButton);
        syncs = IoFault::seen();
    }
    EXPECT_EQ(f.w.statusText(), QStringLiteral("共改名 %1 个标题，0 个未改名。").arg(kCommitRows));
    EXPECT_LE(syncs, kCommitRows / kCommitBatch + 2);
    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(f.path));
    EXPECT_EQ(b.BTByID(f.ids.back()), QStringLiteral("批%1").arg(kCommitRows - 1));
}

// The title tab's batch whose commit failed at its sync: its rows are said in doubt, and neither counted as
// renamed nor as left alone.
TEST(BatchCommit, TitleRowsWhoseCommitIsInDoubtAreNotCountedAsUnrenamed)
{
    CommitLibrary f;
    for (size_t i = 0; i < f.ids.size(); ++i)
        f.w.addRow(7, f.ids[i], QString(), QString(), QString());
    f.w.fillRowList(7, 2);
    QTreeWidget *list = f.w.lvws[7];
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setText(0, QStringLiteral("批%1").arg(i));
    selectAll(list);
    {
        platform::IoFaultScope scope({IoFault::Sync, 2, EIO, true, f.dir.path()});
        QTest::mouseClick(f.w.findChild<QPushButton *>(QStringLiteral("Command9")), Qt::LeftButton);
        ASSERT_TRUE(IoFault::fired());
    }
    const QString shown = f.w.statusText();
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^出错中止: 磁盘读写错误。最后一批 (\\d+) 项是否已保存不能确定，请重新打开书库查看。"
                           "共改名 (\\d+) 个标题，(\\d+) 个未改名。$"))
            .match(shown);
    ASSERT_TRUE(m.hasMatch()) << shown.toStdString();
    const int inDoubt = m.captured(1).toInt();
    const int renamed = m.captured(2).toInt();
    EXPECT_GT(inDoubt, 0);
    EXPECT_EQ(renamed + inDoubt + m.captured(3).toInt(), kCommitRows) << shown.toStdString();
}
} // namespace

// 全选 selects every row of the list at once; a run over them renames exactly the rows with a new title, and the
// rows it leaves (refused, in runs and one by one) stay listed in order and selected, held as one range per run
// of rows however many batches took rows out from between them.
TEST(BatchCommit, SelectAllThenARunLeavesExactlyTheRefusedRowsSelected)
{
    constexpr int rows = 150;
    CommitLibrary f(rows, 20);
    const auto refused = [](size_t i) { return i % 9 == 4 || (i >= 60 && i < 70); };
    f.listRefusing(refused);
    QTreeWidget *list = f.w.lvws[0];
    f.w.show();
    f.w.SSTab1->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.w));

    QTest::mouseClick(f.w.findChild<QPushButton *>(QStringLiteral("Command36_13")), Qt::LeftButton);
    EXPECT_EQ(list->selectedItems().size(), rows);
    EXPECT_EQ(list->selectionModel()->selection().size(), 1);

    QTest::mouseClick(f.w.findChild<QPushButton *>(QStringLiteral("Command21")), Qt::LeftButton);
    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(f.path));
    std::vector<int> stayed;
    for (size_t i = 0; i < f.ids.size(); ++i) {
        const bool renamed = b.BTByID(f.ids[i]) == QStringLiteral("新%1").arg(i);
        EXPECT_EQ(renamed, !refused(i)) << i;
        if (!renamed)
            stayed.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(f.w.statusText(), QStringLiteral("共更改 %1 个文档.").arg(rows - static_cast<int>(stayed.size())));
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(stayed.size()));
    for (size_t p = 0; p < stayed.size(); ++p) {
        EXPECT_EQ(BatchFrame::rowOf(list->topLevelItem(static_cast<int>(p))), stayed[p]) << p;
        EXPECT_TRUE(list->topLevelItem(static_cast<int>(p))->isSelected()) << p;
    }
    EXPECT_EQ(list->selectionModel()->selection().size(), 1);
}

namespace {
// The texts the window's status line shows as it is painted during a run.
class RunStatusPaints : public QObject
{
public:
    explicit RunStatusPaints(BatchFrame &w) : m_w(w) { w.StatusBar1->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && m_w.busy())
            texts << m_w.statusText();
        return QObject::eventFilter(watched, e);
    }

private:
    BatchFrame &m_w;
};
} // namespace

// With no one reading each row's status text, a run still paints the row in hand in its status line at its
// pumps, and ends with the count.
TEST(BatchCommit, ARunPaintsTheRowInHandInItsStatusLine)
{
    CommitLibrary f;
    f.w.show();
    f.w.SSTab1->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.w));
    selectAll(f.w.lvws[0]);
    RunStatusPaints painted(f.w);
    QTest::mouseClick(f.w.findChild<QPushButton *>(QStringLiteral("Command21")), Qt::LeftButton);
    const QRegularExpression inHand(QStringLiteral("^正在处理<标题(\\d+)> \\.\\.\\.$"));
    int rowsPainted = 0;
    for (const QString &t : painted.texts) {
        const QRegularExpressionMatch m = inHand.match(t);
        if (!m.hasMatch())
            continue;
        ++rowsPainted;
        EXPECT_LT(m.captured(1).toInt(), kCommitRows) << t.toStdString();
    }
    EXPECT_GE(rowsPainted, 1) << painted.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f.w.statusText(), QStringLiteral("共更改 %1 个文档.").arg(kCommitRows));
    EXPECT_EQ(f.renamedOnDisk(), kCommitRows);
}
