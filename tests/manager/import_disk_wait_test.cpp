// The imports look at what they take on a worker inside the command's wait, as the file pane's commands do: a
// mount that does not answer holds the import and not the window, which says the wait with its seconds; 中止 or
// Esc ends it with nothing imported, and a disk that answers late is imported once it does. Driven through the
// menus and real drops on the library tree, behind a mount of the test's own that never answers.
#include "diskwait.h"
#include "filelistrows.h"
#include "filelistwait.h"
#include "hangingmount.h"
#include "hangsmidimport.h"
#include "managerfixture.h"
#include "pumpprobe.h"

#include "manager/FilePane.h"
#include "manager/LibraryImport.h"
#include "platform/pump.h"
#include "store/importAhead.h"
#include "store/orderedWork.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LongCommand.h"
#include "ui/mListviewDefs.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

using namespace managerfixture;

namespace {
using diskwait::StopBy;

// Drops the data on the node as a drop from another program (or from the file pane) arrives.
void dropOnTree(FormZelvaneManager &w, QTreeWidgetItem *target, QMimeData *data)
{
    ASSERT_NE(target, nullptr);
    w.tvw1->scrollToItem(target);
    testsupport::deliverDrop(w.tvw1->viewport(), w.tvw1->visualItemRect(target).center(), data);
}

class ImportDiskWait : public ManagerTest
{
protected:
    void TearDown() override
    {
        FilePaneDiskJob::setBeforeWork({});
        importAhead::setBeforeRead({});
        // Every worker a test left stuck has ended once its disk answered.
        EXPECT_TRUE(
            diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0 && importAhead::leftRunning() == 0; }));
        ManagerTest::TearDown();
    }

    // The data area's folder `name` holding 书/a.txt, 书/b.txt and 书/下/c.txt.
    QString makeShelf(const QString &name)
    {
        const QString shelf = dataPath(name);
        testsupport::writeFile(shelf + QStringLiteral("/书/a.txt"), "a");
        testsupport::writeFile(shelf + QStringLiteral("/书/b.txt"), "b");
        testsupport::writeFile(shelf + QStringLiteral("/书/下/c.txt"), "c");
        return shelf;
    }

    void watch(FormZelvaneManager &w)
    {
        QObject::connect(LibraryImport::of(&w), &LibraryImport::statusLine,
                         [this](const QString &text) { lines << text; });
    }

    QStringList lines;
};

// One road into an import, as the user takes it: the source on the disk, the library node it goes to.
struct ImportRoad
{
    const char *name;
    // Made ready while the disk answers (the pane's listing).
    std::function<void(FormZelvaneManager &, const QString &book)> prepare;
    std::function<void(ImportDiskWait &, FormZelvaneManager &, const QString &book)> run;
};

const ImportRoad importRoads[] = {
    {"导入选定目录到当前书类",
     [](FormZelvaneManager &w, const QString &book) {
         auto *folderNode = new QTreeWidgetItem(w.tvw2);
         folderNode->setText(0, QStringLiteral("书"));
         folderNode->setData(0, mListviewDefs::TagRole, book + QLatin1Char('/'));
         w.tvw2->setCurrentItem(folderNode);
     },
     [](ImportDiskWait &, FormZelvaneManager &w, const QString &) {
         w.findChild<QAction *>(QStringLiteral("menu_导入选定目录到当前书类"))->trigger();
     }},
    {"导入选定文件到当前书类",
     [](FormZelvaneManager &w, const QString &book) {
         auto *folderNode = new QTreeWidgetItem(w.tvw2);
         folderNode->setText(0, QStringLiteral("书"));
         folderNode->setData(0, mListviewDefs::TagRole, book);
         w.tvw2->setCurrentItem(folderNode);
         QApplication::processEvents();
         w.filePane()->refreshFileList();
         filelistwait::untilListed(*w.filePane());
         for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
             const QModelIndex row = filelistrows::rowOf(w.ListView1, name);
             w.ListView1->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
         }
     },
     [](ImportDiskWait &, FormZelvaneManager &w, const QString &) {
         w.findChild<QAction *>(QStringLiteral("menu_导入选定文件到当前书类"))->trigger();
     }},
    {"drop of the folder and a file (another program, or the pane)", [](FormZelvaneManager &, const QString &) {},
     [](ImportDiskWait &, FormZelvaneManager &w, const QString &book) {
         auto *data = new QMimeData;
         data->setUrls(
             {QUrl::fromLocalFile(book + QStringLiteral("/下")), QUrl::fromLocalFile(book + QStringLiteral("/a.txt"))});
         dropOnTree(w, w.tvw1->currentItem(), data);
         delete data;
     }},
    {"drop of a path as text", [](FormZelvaneManager &, const QString &) {},
     [](ImportDiskWait &, FormZelvaneManager &w, const QString &book) {
         auto *data = new QMimeData;
         data->setText(book);
         dropOnTree(w, w.tvw1->currentItem(), data);
         delete data;
     }},
};

} // namespace

// Every road into an import, its source behind a mount that never answers: the window runs its messages, says the
// wait with its seconds and 中止; 中止 or Esc ends the import with nothing stored and says so; the late answer of
// the worker, once the mount goes, is dropped.
TEST_F(ImportDiskWait, EveryImportRoadOnAHungMountWaitsVisiblyAndStops)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString shelf = makeShelf(QStringLiteral("架"));
    const QString book = shelf + QStringLiteral("/书");
    auto w = start(lib.path);
    watch(*w);
    click(*w, node(*w, lib.literature));
    std::vector<qint32> before;
    ASSERT_FALSE(w->cbooks()->getSubID(lib.literature, before).isFailed());
    for (const ImportRoad &road : importRoads) {
        for (const StopBy by : {StopBy::click, StopBy::esc}) {
            SCOPED_TRACE(std::string(road.name) + (by == StopBy::esc ? " / Esc" : " / 中止"));
            click(*w, node(*w, lib.literature));
            road.prepare(*w, book);
            testsupport::HangingMount mount;
            if (!mount.mount(book))
                GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
            lines.clear();
            const diskwait::StallMeter meter;
            const diskwait::StopWhenShown stopper(w.get(), diskwait::lastOf(&lines), by);
            road.run(*this, *w, book);
            EXPECT_TRUE(stopper.seen()) << lines.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在查看要导入的文件…")) &&
                        stopper.said().contains(QStringLiteral(" 秒）")))
                << stopper.said().toStdString();
            EXPECT_EQ(lines.value(lines.size() - 1),
                      QStringLiteral("导入已中止，没有导入任何文件（要导入的文件还没有查看完）。"))
                << lines.join(QLatin1Char('|')).toStdString();
            std::printf("[ stall ] hung mount, %s: longest %lld ms, said \"%s\"\n", road.name,
                        static_cast<long long>(meter.longest()), qPrintable(stopper.said()));
            std::vector<qint32> after;
            ASSERT_FALSE(w->cbooks()->getSubID(lib.literature, after).isFailed());
            EXPECT_EQ(after, before) << "nothing imported";
            mount.release();
            ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
            QApplication::processEvents();
            ASSERT_FALSE(w->cbooks()->getSubID(lib.literature, after).isFailed());
            EXPECT_EQ(after, before) << "the late answer imports nothing";
        }
    }
}

// The same roads on a disk that answers after a while: the wait is seen with its seconds, and once the disk
// answers the import runs to its end and says its count.
TEST_F(ImportDiskWait, EveryImportRoadOnASlowDiskImportsOnceItAnswers)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString shelf = makeShelf(QStringLiteral("架"));
    const QString book = shelf + QStringLiteral("/书");
    auto w = start(lib.path);
    watch(*w);
    const QString counts[] = {QStringLiteral("共装入 3 个文件."), QStringLiteral("共 2 个文件装入成功."),
                              QStringLiteral("共 1 个文件装入成功."), QStringLiteral("共装入 3 个文件.")};
    int at = 0;
    for (const ImportRoad &road : importRoads) {
        SCOPED_TRACE(road.name);
        // Each road into a category of its own, so that each count is of its own import.
        const qint32 into = w->cbooks()->insertPathBT(QString::fromUtf8(road.name).left(10), lib.literature, 16);
        ASSERT_GT(into, 0);
        LibraryImport::of(w.get())->reloadCategoryNode(lib.literature);
        click(*w, node(*w, into));
        road.prepare(*w, book);
        diskwait::DiskLatch disk;
        FilePaneDiskJob::setBeforeWork(disk.hold());
        lines.clear();
        const diskwait::StallMeter meter;
        QElapsedTimer clock;
        clock.start();
        const diskwait::WhenWaitShows answers(w.get(), diskwait::lastOf(&lines), [&disk](QPushButton *) {
            // The disk answers a second after the wait shows.
            QTimer::singleShot(1000, [&disk] { disk.open(); });
        });
        road.run(*this, *w, book);
        FilePaneDiskJob::setBeforeWork({});
        EXPECT_TRUE(answers.seen());
        EXPECT_TRUE(answers.said().contains(QStringLiteral(" 秒）"))) << answers.said().toStdString();
        EXPECT_EQ(lines.value(lines.size() - 1), counts[at++]) << lines.join(QLatin1Char('|')).toStdString();
        std::printf("[ stall ] slow disk (answers after %lld ms), %s: longest %lld ms\n",
                    static_cast<long long>(clock.elapsed()), road.name, static_cast<long long>(meter.longest()));
    }
}

// A disk step's wait ends when its worker does, woken by the worker's message, not at the end of its step: here a
// step of half a minute ends as soon as the worker's end arrives. Each step still runs the window's messages once,
// however soon its work is done.
TEST(DiskStepWait, EndsWhenItsWorkerDoesAndRunsTheMessagesOnce)
{
    QWidget window;
    const LongCommand command(&window);
    bool ran = false;
    QMetaObject::invokeMethod(
        &window, [&ran] { ran = true; }, Qt::QueuedConnection);
    platform::pumpMessagesUntil(30000, [] { return true; });
    EXPECT_TRUE(ran) << "a step done at once still runs the messages that wait";

    std::atomic<bool> done{false};
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    platform::pumpMessagesUntil(30000, [&done] { return done.load(); });
    const qint64 waited = clock.elapsed();
    worker.join();
    EXPECT_TRUE(done.load());
    EXPECT_LT(waited, 15000) << "the wait slept through its worker's end";
}

namespace {
struct MidImportRoad
{
    const char *name;
    const char *waitSaid; // how the wait's line begins
    const char *closing;  // the closing line, %1 the count
    bool hangsAFolder;    // the mount goes over 书/下/深 (else over 书/c.txt)
    std::function<void(FormZelvaneManager &, const QString &book)> prepare;
    std::function<void(FormZelvaneManager &, const QString &book)> run;
};
} // namespace

// An import whose disk answers for its look and then hangs mid-import, by the folder menu, the file menu and a drop:
// the window keeps running its messages (real events arrive), the wait shows what it waits for with its seconds
// and 中止; 中止 or Esc ends the import at once, the closing line says the user stopped it, and the count it says
// is exactly what the library holds: the files read before the hang, committed.
TEST_F(ImportDiskWait, AnImportWhoseMountHangsMidImportWaitsVisiblyAndKeepsWhatItCommitted)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    watch(*w);
    const MidImportRoad roads[] = {
        {"导入选定目录到当前书类", "正在读取目录<", "导入没有完成: 导入已由用户中止（等待磁盘时）, 共装入 %1 个文件.",
         true,
         [](FormZelvaneManager &w, const QString &book) {
             auto *folderNode = new QTreeWidgetItem(w.tvw2);
             folderNode->setText(0, QStringLiteral("书"));
             folderNode->setData(0, mListviewDefs::TagRole, book + QLatin1Char('/'));
             w.tvw2->setCurrentItem(folderNode);
         },
         [](FormZelvaneManager &w, const QString &) {
             w.findChild<QAction *>(QStringLiteral("menu_导入选定目录到当前书类"))->trigger();
         }},
        {"drop of the folder", "正在读取目录<", "导入没有完成: 导入已由用户中止（等待磁盘时）, 共装入 %1 个文件.", true,
         [](FormZelvaneManager &, const QString &) {},
         [](FormZelvaneManager &w, const QString &book) {
             auto *data = new QMimeData;
             data->setUrls({QUrl::fromLocalFile(book)});
             dropOnTree(w, w.tvw1->currentItem(), data);
             delete data;
         }},
        {"导入选定文件到当前书类", "正在读取文件<", "导入没有完成: 导入已由用户中止（等待磁盘时）, 已装入 %1 个文件.",
         false,
         [](FormZelvaneManager &w, const QString &book) {
             auto *folderNode = new QTreeWidgetItem(w.tvw2);
             folderNode->setText(0, QStringLiteral("书"));
             folderNode->setData(0, mListviewDefs::TagRole, book);
             w.tvw2->setCurrentItem(folderNode);
             QApplication::processEvents();
             w.filePane()->refreshFileList();
             filelistwait::untilListed(*w.filePane());
             for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}) {
                 const QModelIndex row = filelistrows::rowOf(w.ListView1, name);
                 w.ListView1->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
             }
         },
         [](FormZelvaneManager &w, const QString &) {
             w.findChild<QAction *>(QStringLiteral("menu_导入选定文件到当前书类"))->trigger();
         }},
    };
    int at = 0;
    struct allCores
    {
        ~allCores() { orderedWork::setThreadCount(0); }
    } restore;
    // With workers reading ahead, and on one thread, where each folder and file is read in its turn.
    for (const int threads : {0, 1})
        for (const MidImportRoad &road : roads) {
            orderedWork::setThreadCount(threads);
            for (const StopBy by : {StopBy::click, StopBy::esc}) {
                SCOPED_TRACE(std::string(road.name) + (by == StopBy::esc ? " / Esc" : " / 中止") +
                             (threads == 1 ? " / one thread" : ""));
                // Each run from a shelf and into a category of its own.
                const QString shelf = dataPath(QStringLiteral("架%1").arg(at));
                const QString book = shelf + QStringLiteral("/书");
                for (const char *name : {"a.txt", "b.txt", "c.txt"})
                    testsupport::writeFile(book + QLatin1Char('/') + QString::fromLatin1(name), name);
                testsupport::writeFile(book + QStringLiteral("/下/深/d.txt"), "d");
                const qint32 into = w->cbooks()->insertPathBT(QStringLiteral("入%1").arg(at++), lib.literature, 16);
                ASSERT_GT(into, 0);
                LibraryImport::of(w.get())->reloadCategoryNode(lib.literature);
                click(*w, node(*w, into));
                road.prepare(*w, book);
                testsupport::HangsMidImport hang(road.hangsAFolder ? book + QStringLiteral("/下/深")
                                                                   : book + QStringLiteral("/c.txt"),
                                                 !road.hangsAFolder);
                lines.clear();
                const diskwait::StallMeter meter;
                // A real event from inside the import's pump: the window's messages run while the disk hangs.
                bool pumped = false;
                const testsupport::PumpProbe probe(3, [&] {
                    QTest::mouseMove(w->tvw1->viewport(), QPoint(5, 5));
                    pumped = true;
                });
                const diskwait::StopWhenShown stopper(w.get(), diskwait::lastOf(&lines), by);
                road.run(*w, book);
                if (hang.tried() && !hang.mounted())
                    GTEST_SKIP() << "no mount that hangs: " << hang.why().toStdString();
                ASSERT_TRUE(hang.mounted()) << "the import read nothing after its look";
                EXPECT_TRUE(pumped);
                EXPECT_TRUE(stopper.seen()) << lines.join(QLatin1Char('|')).toStdString();
                EXPECT_TRUE(stopper.said().startsWith(QString::fromUtf8(road.waitSaid)) &&
                            stopper.said().contains(QStringLiteral(" 秒）")))
                    << stopper.said().toStdString();
                std::printf("[ stall ] mount hung mid-import, %s: longest %lld ms, said \"%s\", then \"%s\"\n",
                            road.name, static_cast<long long>(meter.longest()), qPrintable(stopper.said()),
                            qPrintable(lines.value(lines.size() - 1)));
                // What the closing line counts is what the library holds: a and b (c, or 下's tree, hung).
                const qint32 holder = road.hangsAFolder
                                          ? w->cbooks()->findPidBT(into, QStringLiteral("书"), QString()).partialValue()
                                          : into;
                ASSERT_GT(holder, 0);
                // Its items (a, b and, for a folder, c; the category 下 stands, empty: 深 hung).
                std::vector<qint32> items;
                const readResult<qint32> held = w->cbooks()->getSubID(holder, items);
                ASSERT_FALSE(held.isFailed());
                int files = 0;
                for (qint32 i = 1; i <= held.value(); ++i)
                    files += w->cbooks()->isPathResult(items[static_cast<size_t>(i)]).value() ? 0 : 1;
                const int expected = road.hangsAFolder ? 3 : 2;
                EXPECT_EQ(files, expected);
                EXPECT_EQ(held.value(), road.hangsAFolder ? 4 : 2);
                EXPECT_EQ(lines.value(lines.size() - 1), QString::fromUtf8(road.closing).arg(expected))
                    << lines.join(QLatin1Char('|')).toStdString();
                hang.release();
                ASSERT_TRUE(diskwait::turnUntil([] { return importAhead::leftRunning() == 0; }));
                QApplication::processEvents();
                std::vector<qint32> later;
                ASSERT_FALSE(w->cbooks()->getSubID(holder, later).isFailed());
                EXPECT_EQ(later, items) << "the late answer of the stuck reader imports nothing";
            }
        }
}

// A folder imported again: the categories it would take again are found by listing its folders, which happens on a
// worker as well; a mount that hangs there holds a wait the user sees and stops, and nothing is imported.
TEST_F(ImportDiskWait, AFolderImportedAgainWhoseMountHangsBeforeItsFilesWaitsVisiblyAndImportsNothing)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    watch(*w);
    const QString book = dataPath(QStringLiteral("架/书"));
    testsupport::writeFile(book + QStringLiteral("/a.txt"), "a");
    testsupport::writeFile(book + QStringLiteral("/下/深/d.txt"), "d");
    click(*w, node(*w, lib.literature));
    auto *folderNode = new QTreeWidgetItem(w->tvw2);
    folderNode->setText(0, QStringLiteral("书"));
    folderNode->setData(0, mListviewDefs::TagRole, book);
    w->tvw2->setCurrentItem(folderNode);
    w->findChild<QAction *>(QStringLiteral("menu_导入选定目录到当前书类"))->trigger();
    ASSERT_EQ(lines.value(lines.size() - 1), QStringLiteral("共装入 2 个文件."));
    const qint32 category = w->cbooks()->findPidBT(lib.literature, QStringLiteral("书"), QString()).partialValue();
    ASSERT_GT(category, 0);
    std::vector<qint32> before;
    ASSERT_FALSE(w->cbooks()->getSubID(category, before).isFailed());

    click(*w, node(*w, lib.literature));
    w->tvw2->setCurrentItem(folderNode);
    testsupport::HangsMidImport hang(book + QStringLiteral("/下/深"), false);
    lines.clear();
    const diskwait::StopWhenShown stopper(w.get(), diskwait::lastOf(&lines), StopBy::esc);
    w->findChild<QAction *>(QStringLiteral("menu_导入选定目录到当前书类"))->trigger();
    if (hang.tried() && !hang.mounted())
        GTEST_SKIP() << "no mount that hangs: " << hang.why().toStdString();
    EXPECT_TRUE(stopper.seen()) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在读取目录<")) &&
                stopper.said().contains(QStringLiteral(" 秒）")))
        << stopper.said().toStdString();
    EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("导入已由用户中止（等待磁盘时），没有导入任何文件。"))
        << lines.join(QLatin1Char('|')).toStdString();
    hang.release();
    ASSERT_TRUE(diskwait::turnUntil([] { return importAhead::leftRunning() == 0; }));
    std::vector<qint32> after;
    ASSERT_FALSE(w->cbooks()->getSubID(category, after).isFailed());
    EXPECT_EQ(after, before);
}
