// The export of a category or an item into a folder of the file pane writes at its target's disk on a thread of its
// own, inside the command's wait: a target on a mount that never answers holds the export and not the window, which
// says the wait with its seconds; 中止 or Esc ends it, and the closing line counts only the files that stand at their
// names, saying those that may. Driven through the menu 导出, behind a mount of the test's own that never answers,
// and behind a disk held at each of the export's steps in turn.
#include "diskwait.h"
#include "hangingmount.h"
#include "managerfixture.h"

#include "manager/FilePane.h"
#include "store/diskErrands.h"
#include "store/importAhead.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/mListviewDefs.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QRegularExpression>

#include <atomic>
#include <cstdio>

using namespace managerfixture;

namespace {
using diskwait::StopBy;

class ExportDiskWait : public ManagerTest
{
protected:
    void TearDown() override
    {
        diskErrands::setBeforeErrand({});
        // Every worker a test left stuck has ended once its disk answered.
        EXPECT_TRUE(
            diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0 && importAhead::leftRunning() == 0; }));
        ManagerTest::TearDown();
    }

    // Makes `folder` the file pane's chosen folder, as a node of its folder tree.
    static void chooseFolder(FormZelvaneManager &w, const QString &folder)
    {
        auto *folderNode = new QTreeWidgetItem(w.tvw2);
        folderNode->setText(0, QFileInfo(folder).fileName());
        folderNode->setData(0, mListviewDefs::TagRole, folder);
        w.tvw2->setCurrentItem(folderNode);
    }

    static QString panel(FormZelvaneManager &w) { return w.panelText(1); }

    // The files below folder, by their paths inside it, hidden ones (a part, a tree not yet named) left out.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList out;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next().mid(folder.size() + 1);
            if (!f.startsWith(QLatin1Char('.')) && !f.contains(QStringLiteral("/.")))
                out << f;
        }
        return out;
    }
};

QString isolated(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}
} // namespace

// A category and an item exported into a folder whose files stand on a mount that never answers: the window runs its
// messages and says the wait with its seconds and 中止; 中止 or Esc ends the export, the closing line says it was
// stopped and counts nothing it did not write; the late answer, once the mount goes, writes nothing false.
TEST_F(ExportDiskWait, AnExportIntoAHungMountWaitsVisiblyAndStops)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QString out = dataPath(QStringLiteral("导出"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QByteArray before("the user's own file");
    struct Road
    {
        const char *name;
        qint32 id;
        QString hung; // what the mount goes over
        bool overFile;
        QString closing; // the closing line
    };
    const Road roads[] = {
        {"a category", lib.literature, out + QStringLiteral("/文学"), false,
         QStringLiteral("项目<文学>导出到目录 ") + out +
             QStringLiteral("没有完成: 导出已由用户中止（等待磁盘时），已导出 0 个文件。")},
        {"an item", lib.readme, out + QStringLiteral("/说明.txt"), true,
         QStringLiteral("项目<说明>导出到目录 ") + out + QStringLiteral("没有完成: 导出已由用户中止（等待磁盘时）")},
    };
    for (const Road &road : roads) {
        for (const StopBy by : {StopBy::click, StopBy::esc}) {
            SCOPED_TRACE(std::string(road.name) + (by == StopBy::esc ? " / Esc" : " / 中止"));
            if (road.overFile)
                testsupport::writeFile(road.hung, before);
            else
                ASSERT_TRUE(QDir().mkpath(road.hung));
            QTreeWidgetItem *item = node(*w, road.id);
            ASSERT_NE(item, nullptr);
            click(*w, item);
            chooseFolder(*w, out);
            testsupport::HangingMount mount;
            if (!mount.mount(road.hung, road.overFile))
                GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
            const diskwait::StallMeter meter;
            // The wait as the window shows it, once, just before 中止 is pressed.
            const bool shot = by == StopBy::click && !road.overFile;
            FormZelvaneManager *window = w.get();
            const diskwait::WhenWaitShows stopper(
                window, [window] { return panel(*window); },
                [window, by, shot](QPushButton *stop) {
                    if (shot) {
                        QDir().mkpath(QStringLiteral(ZELVANE_SHOTS));
                        window->grab().save(QStringLiteral(ZELVANE_SHOTS "/export-disk-wait.png"));
                    }
                    diskwait::press(stop, by, window);
                });
            trigger(*w, QStringLiteral("menu_导出"));
            EXPECT_TRUE(stopper.seen()) << panel(*w).toStdString();
            EXPECT_TRUE(
                stopper.said().startsWith(QStringLiteral("正在查看<") + isolated(road.hung) + QStringLiteral(">…（")) &&
                stopper.said().endsWith(QStringLiteral(" 秒）")))
                << stopper.said().toStdString();
            EXPECT_EQ(panel(*w), road.closing);
            std::printf("[ stall ] export of %s into a hung mount: longest %lld ms, said \"%s\"\n", road.name,
                        static_cast<long long>(meter.longest()), qPrintable(stopper.said()));
            EXPECT_LT(meter.longest(), 1000);
            mount.release();
            ASSERT_TRUE(diskwait::turnUntil([] { return importAhead::leftRunning() == 0; }));
            QApplication::processEvents();
            // The stuck look's late answer writes nothing: the export ended at the stop.
            if (road.overFile)
                EXPECT_EQ(testsupport::readFile(road.hung), before);
            else
                EXPECT_TRUE(filesBelow(road.hung).isEmpty()) << filesBelow(road.hung).join(u' ').toStdString();
            if (road.overFile)
                QFile::remove(road.hung);
            else
                QDir(road.hung).removeRecursively();
        }
    }
}

// The export of the whole library held at each of its disk steps in turn (a look, a folder made, a file written, a
// batch synced and named), as a mount that stops answering there would: the wait shows and Esc stops it; the count
// said is of files that stand whole at their names, and once the disk answers no more than the count and the files
// said to be in doubt stand there, every one whole.
TEST_F(ExportDiskWait, AnExportStoppedAtEachDiskStepCountsOnlyWhatStands)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    // The steps of a whole export, counted on a disk that answers.
    std::atomic<int> steps{0};
    diskErrands::setBeforeErrand([&steps] { ++steps; });
    const QString whole = dataPath(QStringLiteral("全部"));
    ASSERT_TRUE(QDir().mkpath(whole));
    chooseFolder(*w, whole);
    trigger(*w, QStringLiteral("menu_导出"));
    ASSERT_TRUE(panel(*w).endsWith(QStringLiteral("完成."))) << panel(*w).toStdString();
    const QStringList all = filesBelow(whole);
    ASSERT_EQ(all.size(), 2) << all.join(u' ').toStdString();
    const int total = steps.load();
    ASSERT_GT(total, 3);
    const QRegularExpression counted(
        QStringLiteral("已导出 (\\d+) 个文件。(最后一批 (\\d+) 个文件是否已保存不能确定)?"));
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE(QStringLiteral("held at step %1 of %2").arg(n).arg(total).toStdString());
        const QString out = dataPath(QStringLiteral("导出%1").arg(n));
        ASSERT_TRUE(QDir().mkpath(out));
        chooseFolder(*w, out);
        diskwait::DiskLatch disk;
        std::atomic<int> at{0};
        diskErrands::setBeforeErrand([&at, n, hold = disk.hold()] {
            if (++at == n)
                hold();
        });
        const diskwait::StallMeter meter;
        const diskwait::StopWhenShown stopper(
            w.get(), [&w] { return panel(*w); }, StopBy::esc);
        trigger(*w, QStringLiteral("menu_导出"));
        EXPECT_TRUE(stopper.seen()) << panel(*w).toStdString();
        EXPECT_TRUE(stopper.said().contains(QStringLiteral(" 秒）"))) << stopper.said().toStdString();
        const QString closing = panel(*w);
        const QRegularExpressionMatch m = counted.match(closing);
        ASSERT_TRUE(m.hasMatch()) << closing.toStdString();
        EXPECT_TRUE(closing.contains(QStringLiteral("没有完成: 导出已由用户中止（等待磁盘时）")))
            << closing.toStdString();
        const int said = m.captured(1).toInt();
        const int doubt = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        // What the line counts stands already.
        EXPECT_LE(said, filesBelow(out).size()) << closing.toStdString();
        std::printf("[ stall ] export held at step %d of %d: longest %lld ms, said \"%s\"\n", n, total,
                    static_cast<long long>(meter.longest()), qPrintable(closing));
        EXPECT_LT(meter.longest(), 1000);
        disk.open();
        ASSERT_TRUE(diskwait::turnUntil([] { return importAhead::leftRunning() == 0; }));
        diskErrands::setBeforeErrand({});
        const QStringList stand = filesBelow(out);
        EXPECT_GE(stand.size(), said);
        EXPECT_LE(stand.size(), said + doubt) << closing.toStdString() << " / " << stand.join(u' ').toStdString();
        for (const QString &f : stand)
            EXPECT_EQ(testsupport::readFile(out + u'/' + f), testsupport::readFile(whole + u'/' + f))
                << f.toStdString();
    }
}
