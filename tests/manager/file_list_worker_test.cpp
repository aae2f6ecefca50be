// The file list is read on a worker: a folder whose read hangs holds neither the window nor the library's open,
// the user may go elsewhere meanwhile and the hung folder's late answer is dropped; rows that come in batches
// take their places in the order the user chose while they came, selection and header mark holding; a read that
// fails is said with its cause, never shown as an empty folder. The reads are held by the lister's seam on
// latches: no clock.
#include "filelistrows.h"
#include "filelistwait.h"
#include "filepanewindow.h"
#include "managerfixture.h"

#include "manager/FileListIconView.h"
#include "manager/FileListLoader.h"
#include "manager/FileListModel.h"
#include "manager/FileListSelection.h"
#include "manager/FileListView.h"
#include "manager/FilePane.h"
#include "platform/IniFile.h"
#include "platform/iofault.h"
#include "support/testsupport.h"
#include "support/waitdeadline.h"
#include "ui/mListviewDefs.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using namespace managerfixture;

namespace {
// A latch the lister's seam waits on at one entry of one folder; it tells when the worker has come to it and,
// once opened, how far the worker went.
struct ListerGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool reached = false;
    int lastEntry = -1;

    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    [[nodiscard]] bool waitReached()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return testsupport::waitOn(
            changed, lock, [this] { return reached; }, "the worker to reach the held entry");
    }
};

// Every read of folder held at entry `at` until the gate opens, or the scope ends: then the gate opens and the
// lister's own reads come back, also when a failed ASSERT ends the test early.
struct HeldListing
{
    HeldListing(const QString &folder, int at)
        : gate(std::make_shared<ListerGate>()),
          scope([] { FileListLoader::setReadSeam({}); }, [g = gate] { g->release(); })
    {
        FileListLoader::setReadSeam([g = gate, folder, at](const QString &read, int entry) {
            if (QDir::cleanPath(read) != QDir::cleanPath(folder))
                return 0;
            std::unique_lock<std::mutex> lock(g->mutex);
            g->lastEntry = entry;
            if (entry == at) {
                g->reached = true;
                g->changed.notify_all();
                // The test's side has the deadline that fails; this one only lets the worker go.
                g->changed.wait_for(lock, testsupport::kWaitDeadline, [&] { return g->open; });
            }
            return 0;
        });
    }
    ListerGate *operator->() const { return gate.get(); }
    std::shared_ptr<ListerGate> gate;
    testsupport::SeamScope scope;
};

// Until every worker of the process has ended, then the answers they posted are taken.
void workerListWorkersEnded()
{
    testsupport::waitOffLoop([] { return FileListLoader::running() == 0; }, "the file list's workers to end");
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
}

class FileListWorkerWindow : public ManagerTest
{
};

// The kept folder hangs: the window paints, its library opens and is shown, a key typed into the title box shows,
// and the pane says it is reading. The user goes elsewhere; when the hung folder answers, its rows are dropped.
TEST_F(FileListWorkerWindow, AHungFolderHoldsNeitherTheWindowNorTheLibrary)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString hung = dataPath(QStringLiteral("挂起的目录"));
    const QString other = dataPath(QStringLiteral("别处"));
    testsupport::writeFile(hung + QStringLiteral("/甲.txt"), "a");
    testsupport::writeFile(hung + QStringLiteral("/丁.txt"), "d");
    testsupport::writeFile(other + QStringLiteral("/乙.txt"), "b");
    ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                               QStringLiteral("系统设置"), QStringLiteral("文件框目录"), hung));
    // The read hangs on its third name, with what it read before held.
    const HeldListing gate(hung, 3);

    auto w = start(lib.path);
    FilePane *pane = w->filePane();
    ASSERT_TRUE(gate->waitReached());
    ASSERT_TRUE(w->cbooks()->openOK());
    EXPECT_EQ(w->currDB(), lib.path);
    ASSERT_NE(w->tvw1->topLevelItem(0), nullptr);
    EXPECT_EQ(pane->selectedFolder(), hung);
    EXPECT_TRUE(pane->fileListReading());
    w->showPane(w->frame1);
    QApplication::processEvents();
    EXPECT_TRUE(pane->fileListNote().startsWith(QStringLiteral("正在读取…"))) << pane->fileListNote().toStdString();
    auto *note = w->ListView1->viewport()->findChild<QLabel *>(QStringLiteral("ListView1Note"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(w->ListView1->viewport()->rect().contains(note->geometry()));

    // A real key typed into the title box reaches it.
    w->Text1->clear();
    QTest::keyClicks(w->Text1, QStringLiteral("abc"));
    EXPECT_EQ(w->Text1->text(), QStringLiteral("abc"));

    // The user goes elsewhere: that folder is listed while the hung one still hangs.
    pane->fillFolderTree(other);
    w->tvw2->setCurrentItem(w->tvw2->topLevelItem(0));
    pane->showSelectedFolder();
    filelistwait::untilListed(*pane);
    EXPECT_EQ(w->panelText(1), QStringLiteral("1个文件, 0个子目录."));
    ASSERT_EQ(filelistrows::count(w->ListView1), 1);
    EXPECT_EQ(filelistrows::name(w->ListView1, 0), QStringLiteral("乙.txt"));
    EXPECT_EQ(pane->fileListNote(), QString());

    // The hung folder answers late: nothing of it reaches the list, and its worker reads no further.
    gate->release();
    workerListWorkersEnded();
    EXPECT_EQ(gate->lastEntry, 3) << "a dropped read reads on";
    ASSERT_EQ(filelistrows::count(w->ListView1), 1);
    EXPECT_EQ(filelistrows::name(w->ListView1, 0), QStringLiteral("乙.txt"));
    EXPECT_EQ(pane->fileListNote(), QString());
    EXPECT_EQ(w->panelText(1), QStringLiteral("1个文件, 0个子目录."));
    w->close();
    QApplication::processEvents();
}

// 700 files whose names, sizes and dates are in three different orders.
struct WorkerListFolder
{
    explicit WorkerListFolder(const QString &path) : folder(path)
    {
        const QDateTime base(QDate(2023, 6, 1), QTime(8, 0));
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("文件%1.txt").arg((i * 389) % kFiles, 3, 10, QLatin1Char('0'));
            const QString file = folder + QLatin1Char('/') + name;
            testsupport::writeFile(file, QByteArray(((i * 7) % 5) * 1024 + 1, 'x'));
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            EXPECT_TRUE(f.setFileTime(base.addSecs(60LL * ((i * 97) % kFiles)), QFileDevice::FileModificationTime));
            names.insert(name);
        }
    }
    static constexpr int kFiles = 700;
    QString folder;
    std::set<QString> names;
};

// Whether row a may stand before row b in the order of column, descending or not.
// The text a row shows in a column.
QString workerListCell(const QAbstractItemView *list, int row, int column)
{
    return list->model()->index(row, column).data().toString();
}

bool workerListInOrder(const QString &a, const QString &b, int column, bool descending)
{
    int c = 0;
    if (column == 1) {
        c = a.toLongLong() < b.toLongLong() ? -1 : a == b ? 0 : 1;
    } else if (column == 3) {
        const auto when = [](const QString &t) { return QDateTime::fromString(t, QStringLiteral("yyyy/M/d H:mm")); };
        c = when(a) < when(b) ? -1 : when(a) == when(b) ? 0 : 1;
    } else {
        c = a < b ? -1 : a == b ? 0 : 1;
    }
    return descending ? c >= 0 : c <= 0;
}

class FileListWorkerRows : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
};

// The user clicks a column header while the rows come: the rows already in are sorted, the later batches go to
// their places, the two selected rows stay selected and the header's mark stays on the clicked column.
TEST_F(FileListWorkerRows, RowsComingInBatchesTakeTheOrderChosenMeanwhile)
{
    const WorkerListFolder files(dir.path() + QStringLiteral("/批量"));
    const struct
    {
        int column;
        const char *why;
    } cases[] = {{3, "日期"}, {0, "名称"}, {1, "大小(K)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FilePaneControls w(QSize(900, 420), 25);
        // The worker stops after 400 names, well after the first batch.
        const HeldListing gate(files.folder, 400);
        w.pane->fillFolderTree(files.folder);
        w.tree->setCurrentItem(w.tree->topLevelItem(0));
        w.pane->refreshFileList();
        w.pane->setFileListView(3);
        w.pane->sortAscending();
        w.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        ASSERT_TRUE(gate->waitReached());
        ASSERT_TRUE(testsupport::waitUntil([&] { return filelistrows::count(w.list) >= 2; }, "the first two rows"));
        ASSERT_TRUE(w.pane->fileListReading());
        const int before = filelistrows::count(w.list);
        ASSERT_LT(before, WorkerListFolder::kFiles);
        const QModelIndex first = w.list->model()->index(0, 0);
        const QModelIndex second = w.list->model()->index(1, 0);
        const QString chosen[] = {first.data().toString(), second.data().toString()};
        QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, w.list->visualRect(first).center());
        QTest::mouseClick(w.list->viewport(), Qt::LeftButton, Qt::ControlModifier, w.list->visualRect(second).center());
        QHeaderView *header = w.list->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c.column) + header->sectionSize(c.column) / 2,
                                 header->height() / 2));
        gate->release();
        filelistwait::untilListed(*w.pane);

        ASSERT_EQ(filelistrows::count(w.list), WorkerListFolder::kFiles);
        std::set<QString> listed;
        std::set<QString> keys;
        for (int i = 0; i < filelistrows::count(w.list); ++i) {
            listed.insert(filelistrows::name(w.list, i));
            keys.insert(w.list->model()->index(i, 0).data(mListviewDefs::KeyRole).toString());
        }
        EXPECT_EQ(listed, files.names);
        EXPECT_EQ(keys.size(), static_cast<size_t>(WorkerListFolder::kFiles)) << "one key per listing position";
        // The first click after the start's ascending order is descending, on the clicked column.
        EXPECT_EQ(header->sortIndicatorSection(), c.column);
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
        EXPECT_FALSE(w.list->model()->headerData(c.column, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
        for (int i = 1; i < filelistrows::count(w.list); ++i) {
            const QString a = workerListCell(w.list, i - 1, c.column);
            const QString b = workerListCell(w.list, i, c.column);
            ASSERT_TRUE(workerListInOrder(a, b, c.column, true))
                << i << ": " << a.toStdString() << " before " << b.toStdString();
        }
        const QStringList selected = [&] {
            QStringList names = w.pane->selectedFileNames();
            names.sort();
            return names;
        }();
        QStringList expected{chosen[0], chosen[1]};
        expected.sort();
        EXPECT_EQ(selected, expected);
        EXPECT_EQ(w.pane->fileListNote(), QString());
    }
}

// A header click whose order the worker is slow to work out (held there): meanwhile the window paints and says
// it sorts, a click on a row, Ctrl+A and End are held off, the rows stay as they were; then the order shows at
// once, with the selected files and the current file where they went, and the header's mark on the column.
TEST_F(FileListWorkerRows, InputWhileAHeaderClickSortsActsOnNoRowAboutToMove)
{
    const WorkerListFolder files(dir.path() + QStringLiteral("/排序"));
    FilePaneControls w(QSize(900, 420), 25);
    w.pane->fillFolderTree(files.folder);
    w.tree->setCurrentItem(w.tree->topLevelItem(0));
    w.pane->setFileListView(3);
    w.pane->sortAscending();
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    w.pane->refreshFileList();
    filelistwait::untilListed(*w.pane);
    FileListView *list = w.list;
    const auto rowCenter = [&](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(4));
    const auto selectedNames = [&] {
        QStringList names = w.pane->selectedFileNames();
        names.sort();
        return names;
    };
    const QStringList chosen = selectedNames();
    ASSERT_EQ(chosen.size(), 2);
    const QString current = filelistrows::name(list, list->currentIndex().row());
    const QStringList order = w.names();

    // The worker waits for the test; the test's steps run in the wait's turns, once the worker is held.
    std::mutex mutex;
    std::condition_variable go;
    bool released = false;
    bool reached = false;
    FilePane::setSortSeam([&] {
        std::unique_lock lock(mutex);
        reached = true;
        go.wait(lock, [&] { return released; });
    });
    bool stepsRan = false;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, list, [&] {
        {
            const std::lock_guard lock(mutex);
            if (!reached)
                return;
        }
        steps.stop();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(0));
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_End);
        EXPECT_EQ(w.names(), order) << "no row moved yet";
        EXPECT_EQ(selectedNames(), chosen) << "the input was held off";
        EXPECT_EQ(filelistrows::name(list, list->currentIndex().row()), current);
        stepsRan = true;
        const std::lock_guard lock(mutex);
        released = true;
        go.notify_all();
    });
    steps.start(5);
    QHeaderView *header = list->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2));
    FilePane::setSortSeam({});
    ASSERT_TRUE(stepsRan);
    QStringList reversed = order;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(w.names(), reversed);
    EXPECT_EQ(selectedNames(), chosen);
    EXPECT_EQ(filelistrows::name(list, list->currentIndex().row()), current);
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Input after the sort acts on the rows as they are now.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(0));
    EXPECT_EQ(w.pane->selectedFileNames(), QStringList{reversed.front()});
}

// Ctrl+A while the rows come: the rows then in stay where they are, selected, while the later ones gather after
// them; at the end every row is in its place of the order shown and exactly the files selected are selected.
TEST_F(FileListWorkerRows, RowsSelectedWhileTheRestComeKeepTheirFilesAndTheEndPutsAllInOrder)
{
    const WorkerListFolder files(dir.path() + QStringLiteral("/全选"));
    FilePaneControls w(QSize(900, 420), 25);
    const HeldListing gate(files.folder, 400);
    w.pane->fillFolderTree(files.folder);
    w.tree->setCurrentItem(w.tree->topLevelItem(0));
    w.pane->setFileListView(3);
    w.pane->sortAscending();
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    w.pane->refreshFileList();
    ASSERT_TRUE(gate->waitReached());
    ASSERT_TRUE(testsupport::waitUntil([&] { return filelistrows::count(w.list) >= 2; }, "the first rows"));
    ASSERT_TRUE(w.pane->fileListReading());
    w.list->setFocus();
    QTest::keyClick(w.list, Qt::Key_A, Qt::ControlModifier);
    const QStringList chosen = w.names();
    ASSERT_EQ(static_cast<int>(w.list->selectionModel()->selectedRows().size()), chosen.size());

    gate->release();
    filelistwait::untilListed(*w.pane);
    const QStringList names = w.names();
    ASSERT_EQ(names.size(), WorkerListFolder::kFiles);
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()), files.names);
    for (int i = 1; i < names.size(); ++i)
        ASSERT_LT(names[i - 1], names[i]) << "ascending by name at row " << i;
    QStringList selected = w.pane->selectedFileNames();
    selected.sort();
    QStringList expected = chosen;
    expected.sort();
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(w.pane->fileListModel()->gathered(), 0);
    EXPECT_EQ(w.pane->fileListNote(), QString());
}

// Which of the rows in sight are painted as selected: a point near a row's right end (past its text and the focus
// frame) that is not the list's background.
std::vector<int> workerListPaintedSelected(QAbstractItemView *list)
{
    const QImage shot = list->viewport()->grab().toImage();
    const int x = shot.width() - 12;
    std::vector<int> painted;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        if (r.center().y() < 0 || r.center().y() >= shot.height())
            continue;
        const QColor seen = shot.pixelColor(x, r.center().y());
        if (seen != list->palette().color(QPalette::Base) && seen != list->palette().color(QPalette::AlternateBase))
            painted.push_back(row);
    }
    return painted;
}

// Files picked by mouse while the rest still come (a click, a Shift+click, a Ctrl+click), in either order: once
// the list is whole and in order, exactly those files are selected and painted so, the Ctrl+clicked one is the
// current row, and Down goes from it to the next file of the order, selecting that one alone.
TEST_F(FileListWorkerRows, ASelectionTakenMidFillHoldsItsFilesAndCurrentRowAfterTheEnd)
{
    const WorkerListFolder files(dir.path() + QStringLiteral("/选中"));
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        FilePaneControls w(QSize(900, 420), 25);
        const HeldListing gate(files.folder, 400);
        w.pane->fillFolderTree(files.folder);
        w.tree->setCurrentItem(w.tree->topLevelItem(0));
        w.pane->setFileListView(3);
        if (descending)
            w.pane->sortDescending();
        else
            w.pane->sortAscending();
        w.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        w.pane->refreshFileList();
        ASSERT_TRUE(gate->waitReached());
        ASSERT_TRUE(testsupport::waitUntil([&] { return filelistrows::count(w.list) >= 6; }, "the first rows"));
        ASSERT_TRUE(w.pane->fileListReading());
        const auto at = [&](int row) { return w.list->visualRect(w.list->model()->index(row, 0)).center(); };
        QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, at(1));
        QTest::mouseClick(w.list->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(3));
        QTest::mouseClick(w.list->viewport(), Qt::LeftButton, Qt::ControlModifier, at(5));
        QStringList chosen = {filelistrows::name(w.list, 1), filelistrows::name(w.list, 2),
                              filelistrows::name(w.list, 3), filelistrows::name(w.list, 5)};
        chosen.sort();
        const QString current = filelistrows::name(w.list, 5);
        ASSERT_EQ(w.list->currentIndex().row(), 5);

        gate->release();
        filelistwait::untilListed(*w.pane);
        const QStringList names = w.names();
        ASSERT_EQ(names.size(), WorkerListFolder::kFiles);
        for (int i = 1; i < names.size(); ++i)
            ASSERT_TRUE(descending ? names[i - 1] > names[i] : names[i - 1] < names[i]) << "row " << i;
        EXPECT_EQ(w.pane->fileListModel()->gathered(), 0);
        QStringList selected = w.pane->selectedFileNames();
        selected.sort();
        EXPECT_EQ(selected, chosen);
        const int currentRow = w.list->currentIndex().row();
        ASSERT_GE(currentRow, 0);
        EXPECT_EQ(names[currentRow], current);

        // Painted as they are: the selected rows in sight and no other.
        w.list->scrollTo(w.list->currentIndex());
        std::vector<int> expected;
        for (int row = 0; row < names.size(); ++row)
            if (filelistrows::isSelected(w.list, row) &&
                w.list->viewport()->rect().contains(w.list->visualRect(w.list->model()->index(row, 0)).center()))
                expected.push_back(row);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(workerListPaintedSelected(w.list), expected);

        w.list->setFocus();
        QTest::keyClick(w.list, Qt::Key_Down);
        ASSERT_LT(currentRow + 1, names.size());
        EXPECT_EQ(w.list->currentIndex().row(), currentRow + 1);
        EXPECT_EQ(w.pane->selectedFileNames(), QStringList{names[currentRow + 1]});
        EXPECT_EQ(workerListPaintedSelected(w.list), std::vector<int>{currentRow + 1});
    }
}

// Ctrl+A while the rest come, the selection then cut into runs by the rows placed among them at the end: the
// list paints it whole, and a key acts on the whole of it (Down selects the next row alone, and it stays so).
TEST_F(FileListWorkerRows, ASelectionCutAtTheEndShowsAndActsWhole)
{
    const WorkerListFolder files(dir.path() + QStringLiteral("/分步"));
    FilePaneControls w(QSize(900, 420), 25);
    const HeldListing gate(files.folder, 400);
    w.pane->fillFolderTree(files.folder);
    w.tree->setCurrentItem(w.tree->topLevelItem(0));
    w.pane->setFileListView(3);
    w.pane->sortAscending();
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    w.pane->refreshFileList();
    ASSERT_TRUE(gate->waitReached());
    // Enough rows selected that the rows placed among them cut the selection into many runs.
    ASSERT_TRUE(testsupport::waitUntil([&] { return filelistrows::count(w.list) >= 300; }, "300 rows"));
    w.list->setFocus();
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      w.list->visualRect(w.list->model()->index(1, 0)).center());
    QTest::keyClick(w.list, Qt::Key_A, Qt::ControlModifier);
    const QStringList chosen = w.names();
    const QString current = w.list->currentIndex().data().toString();
    ASSERT_EQ(current, filelistrows::name(w.list, 1));
    gate->release();
    filelistwait::untilListed(*w.pane);
    const QStringList names = w.names();
    ASSERT_EQ(names.size(), WorkerListFolder::kFiles);
    std::vector<int> expected;
    const QRect sight = w.list->viewport()->rect();
    for (int row = 0; row < names.size(); ++row)
        if (chosen.contains(names[row]) && sight.contains(w.list->visualRect(w.list->model()->index(row, 0)).center()))
            expected.push_back(row);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(workerListPaintedSelected(w.list), expected);

    const int currentRow = static_cast<int>(names.indexOf(current));
    ASSERT_EQ(w.list->currentIndex().row(), currentRow);
    ASSERT_LT(currentRow + 1, names.size());
    QTest::keyClick(w.list, Qt::Key_Down);
    EXPECT_EQ(w.pane->selectedFileNames(), QStringList{names[currentRow + 1]});
    QCoreApplication::processEvents();
    EXPECT_EQ(w.pane->selectedFileNames(), QStringList{names[currentRow + 1]});
}

// A select-all half-way through a fill of 3,000 files, the rest then placed among the selected ones: over 1,200
// files selected in more runs than the toolkit's part of the selection holds at once. Real input after it, in the
// details view or the small icons, acts on exactly that selection, far down the list as well: the rows selected
// after it, the current row, what is painted and what a command (Delete) acts on.
TEST_F(FileListWorkerRows, InputAfterABigSelectedFillActsOnExactlyTheSelection)
{
    constexpr int kFiles = 3000;
    const QString folder = dir.path() + QStringLiteral("/大选");
    for (int i = 0; i < kFiles; ++i)
        testsupport::writeFile(folder + QStringLiteral("/书%1.txt").arg((i * 1543) % kFiles, 4, 10, QLatin1Char('0')),
                               "x");
    enum class Input { Click, ClickUnselected, CtrlClick, ShiftClick, CtrlA, ShiftEnd, Sort, Delete };
    const struct
    {
        Input input;
        int view;
        const char *why;
    } cases[] = {{Input::Click, 3, "a click on a selected row"},
                 {Input::ClickUnselected, 3, "a click on a row not selected"},
                 {Input::CtrlClick, 3, "a Ctrl+click on a selected row"},
                 {Input::ShiftClick, 3, "a click, then a Shift+click"},
                 {Input::CtrlA, 3, "Ctrl+A"},
                 {Input::ShiftEnd, 3, "a click, then Shift+End"},
                 {Input::Sort, 3, "a click on the 名称 header"},
                 {Input::Delete, 3, "Delete"},
                 {Input::Click, 1, "small icons: a click on a selected row"},
                 {Input::CtrlClick, 1, "small icons: a Ctrl+click on a selected row"},
                 {Input::ShiftClick, 1, "small icons: a click, then a Shift+click"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FilePaneControls w(QSize(900, 420), 25);
        const HeldListing gate(folder, 1500);
        w.pane->fillFolderTree(folder);
        w.tree->setCurrentItem(w.tree->topLevelItem(0));
        w.pane->setFileListView(c.view);
        w.pane->sortAscending();
        w.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        w.pane->refreshFileList();
        ASSERT_TRUE(gate->waitReached());
        ASSERT_TRUE(testsupport::waitUntil([&] { return filelistrows::count(w.list) >= 1200; }, "1,200 rows"));
        QAbstractItemView *list = c.view == 3 ? static_cast<QAbstractItemView *>(w.list) : w.pane->ListView1Icons;
        list->setFocus();
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        const QStringList chosen = w.names();
        gate->release();
        filelistwait::untilListed(*w.pane);
        QApplication::processEvents();
        const QStringList names = w.names();
        ASSERT_EQ(names.size(), kFiles);
        const auto *selection = qobject_cast<const FileListSelection *>(list->selectionModel());
        ASSERT_NE(selection, nullptr);
        ASSERT_GT(selection->runs().size(), static_cast<size_t>(FileListSelection::kWholeRuns));
        const auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        ASSERT_EQ(sorted(w.pane->selectedFileNames()), sorted(chosen));

        // A selected row and one not selected, far from the top.
        int far = kFiles - 400;
        while (!chosen.contains(names[far]))
            ++far;
        int farOff = kFiles - 400;
        while (chosen.contains(names[farOff]))
            ++farOff;
        const auto index = [&](int row) { return list->model()->index(row, 0); };
        // In sight, and where it shows (the icon views lay their items out a thousand a turn).
        const auto click = [&](int row, Qt::KeyboardModifiers mods) {
            EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    list->scrollTo(index(row));
                    const QRect shown = list->visualRect(index(row));
                    return list->viewport()->rect().contains(shown.center()) &&
                           list->indexAt(shown.center()) == index(row);
                },
                "the row in sight"));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualRect(index(row)).center());
        };
        QStringList expected;
        int current = -1;
        QStringList actedOn;
        switch (c.input) {
        case Input::Click:
        case Input::ClickUnselected:
            current = c.input == Input::Click ? far : farOff;
            click(current, {});
            expected = {names[current]};
            break;
        case Input::CtrlClick:
            click(far, Qt::ControlModifier);
            expected = chosen;
            expected.removeOne(names[far]);
            current = far;
            break;
        case Input::ShiftClick:
            click(far, {});
            click(far + 6, Qt::ShiftModifier);
            expected = names.mid(far, 7);
            current = far + 6;
            break;
        case Input::CtrlA:
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            expected = names;
            break;
        case Input::ShiftEnd:
            click(far, {});
            QTest::keyClick(list, Qt::Key_End, Qt::ShiftModifier);
            expected = names.mid(far);
            current = kFiles - 1;
            break;
        case Input::Sort: {
            click(far, Qt::ControlModifier);
            expected = chosen;
            expected.removeOne(names[far]);
            QHeaderView *header = w.list->horizontalHeader();
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2));
            const QStringList after = w.names();
            for (int i = 1; i < after.size(); ++i)
                ASSERT_GT(after[i - 1], after[i]) << "descending by name at row " << i;
            current = static_cast<int>(after.indexOf(names[far]));
            break;
        }
        case Input::Delete:
            // What the command acts on, then what it does: the files deleted and the list read again.
            w.pane->deleteFiles = [&] {
                actedOn = w.pane->selectedFiles();
                for (const QString &file : std::as_const(actedOn))
                    EXPECT_TRUE(QFile::remove(file));
                w.pane->refreshFileList();
            };
            QTest::keyClick(list, Qt::Key_Delete);
            filelistwait::untilListed(*w.pane);
            break;
        }
        QApplication::processEvents();
        const QStringList now = w.names();
        if (c.input == Input::Delete) {
            QStringList paths;
            for (const QString &name : chosen)
                paths << folder + QLatin1Char('/') + name;
            EXPECT_EQ(sorted(actedOn), sorted(paths));
            QStringList left = names;
            for (const QString &name : chosen)
                left.removeOne(name);
            EXPECT_EQ(sorted(now), sorted(left));
            EXPECT_EQ(w.pane->selectedFileNames(), QStringList());
            // Put back for the next case.
            for (const QString &file : std::as_const(actedOn))
                testsupport::writeFile(file, "x");
            continue;
        }
        EXPECT_EQ(sorted(w.pane->selectedFileNames()), sorted(expected));
        if (current >= 0) {
            EXPECT_EQ(list->currentIndex().row(), current);
        }
        // A command on one file takes the current row when it is selected, else the first selected one.
        int one = -1;
        for (int row = 0; row < now.size() && one < 0; ++row)
            if (expected.contains(now[row]))
                one = row;
        if (current >= 0 && expected.contains(now[current]))
            one = current;
        ASSERT_GE(one, 0);
        EXPECT_EQ(w.pane->selectedFile(), folder + QLatin1Char('/') + now[one]);
        // The rows in sight painted as they are selected (the details view's own paint).
        if (c.view == 3) {
            std::vector<int> painted;
            const QRect sight = list->viewport()->rect();
            for (int row = 0; row < now.size(); ++row)
                if (expected.contains(now[row]) && sight.contains(list->visualRect(index(row)).center()))
                    painted.push_back(row);
            EXPECT_EQ(workerListPaintedSelected(list), painted);
        }
    }
}

// Lets the event loop take one turn at a time until done() holds; false, with a failure naming what, at the deadline.
bool workerListTurnsUntil(const std::function<bool()> &done, const char *what)
{
    const QDeadlineTimer bound(testsupport::kWaitDeadline);
    while (!done()) {
        if (bound.hasExpired()) {
            ADD_FAILURE() << "waited in vain for " << what;
            return false;
        }
        QCoreApplication::processEvents();
    }
    return true;
}

// A folder the worker has read whole before the window takes any of it goes into the list a share at a time: a
// key typed once the first rows show is in its box while most rows still wait, a header click between shares
// orders every row, and the end is said once all are in. A folder left between shares leaves none of its rows.
TEST_F(FileListWorkerRows, AFolderReadAtOnceGoesInOverTurnsWithKeysBetween)
{
    constexpr int kFiles = 6000;
    const QString big = dir.path() + QStringLiteral("/六千");
    std::set<QString> bigNames;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("书%1.txt").arg((i * 2459) % kFiles, 4, 10, QLatin1Char('0'));
        testsupport::writeFile(big + QLatin1Char('/') + name, "x");
        bigNames.insert(name);
    }
    const QString small = dir.path() + QStringLiteral("/别处");
    testsupport::writeFile(small + QStringLiteral("/乙.txt"), "b");

    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "the user goes elsewhere" : "the user types and sorts");
        FilePaneControls w(QSize(900, 420), 25);
        auto *box = new QLineEdit(w.window.get());
        static_cast<QBoxLayout *>(w.window->layout())->insertWidget(0, box);
        w.pane->fillFolderTree(big);
        w.tree->setCurrentItem(w.tree->topLevelItem(0));
        w.pane->setFileListView(3);
        w.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        // Held before its end, once every name is read (two dot names first): all but the last batch handed over.
        const HeldListing gate(big, kFiles + 3);
        w.pane->refreshFileList();
        ASSERT_TRUE(gate->waitReached());
        ASSERT_TRUE(workerListTurnsUntil([&] { return filelistrows::count(w.list) > 0; }, "the first rows"));
        // The rows in the list when the key reaches its box.
        int rowsAtKey = -1;
        QObject::connect(box, &QLineEdit::textChanged, box, [&] { rowsAtKey = filelistrows::count(w.list); });
        box->setFocus();
        QCoreApplication::postEvent(box,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        ASSERT_TRUE(workerListTurnsUntil([&] { return box->text() == QStringLiteral("a"); }, "the key in its box"));
        // The worker handed over all but its last batch (256 rows at most) before the window took any.
        EXPECT_GT(rowsAtKey, 0);
        EXPECT_LT(rowsAtKey, kFiles - 256) << "the key waited for the whole folder";
        EXPECT_TRUE(w.pane->fileListReading());

        if (!leave) {
            QHeaderView *header = w.list->horizontalHeader();
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2));
            gate->release();
            filelistwait::untilListed(*w.pane);
            ASSERT_EQ(filelistrows::count(w.list), kFiles);
            const QStringList names = w.names();
            EXPECT_EQ(std::set<QString>(names.begin(), names.end()), bigNames);
            for (int i = 1; i < names.size(); ++i)
                ASSERT_GT(names[i - 1], names[i]) << "descending by name at row " << i;
            EXPECT_EQ(w.pane->fileListNote(), QString());
            continue;
        }
        w.pane->fillFolderTree(small);
        w.tree->setCurrentItem(w.tree->topLevelItem(0));
        w.pane->showSelectedFolder();
        filelistwait::untilListed(*w.pane);
        gate->release();
        workerListWorkersEnded();
        EXPECT_EQ(w.names(), QStringList{QStringLiteral("乙.txt")});
        EXPECT_EQ(w.pane->fileListNote(), QString());
    }
}

// A read that fails is said with its cause: at the open nothing is listed and the list says it could not be read;
// part-way the rows read stay and the list says it is not whole. A folder that is gone is said so too, never shown
// as an empty one.
TEST_F(FileListWorkerRows, AFailedReadIsSaidNeverShownAsAnEmptyFolder)
{
    const QString folder = dir.path() + QStringLiteral("/坏盘");
    for (int i = 0; i < 300; ++i)
        testsupport::writeFile(folder + QStringLiteral("/%1.txt").arg(i), "x");
    const QString reason = platform::IoFault::reason(EIO);
    const struct
    {
        int failAt; // the entry whose read fails; -1 none, and the folder is removed first
        const char *why;
    } cases[] = {{0, "the open"}, {150, "part-way"}, {-1, "a folder gone"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FilePaneControls w;
        w.pane->fillFolderTree(c.failAt < 0 ? dir.path() + QStringLiteral("/不在了") : folder);
        w.tree->setCurrentItem(w.tree->topLevelItem(0));
        const int failAt = c.failAt;
        const testsupport::SeamScope seam([] { FileListLoader::setReadSeam({}); });
        FileListLoader::setReadSeam([failAt](const QString &, int entry) { return entry == failAt ? EIO : 0; });
        w.pane->refreshFileList();
        filelistwait::untilListed(*w.pane);
        const int rows = filelistrows::count(w.list);
        if (c.failAt == 0) {
            EXPECT_EQ(rows, 0);
            ASSERT_FALSE(w.lines.isEmpty());
            EXPECT_EQ(w.lines.last(),
                      QStringLiteral("setlvw: 无法读取目录 ") + folder + QStringLiteral("/: ") + reason);
            EXPECT_EQ(w.pane->fileListNote(), QStringLiteral("无法读取：") + reason);
        } else if (c.failAt > 0) {
            // Every name read before the failure, the two dot names aside.
            EXPECT_GE(rows, c.failAt - 3);
            EXPECT_LT(rows, c.failAt);
            ASSERT_FALSE(w.lines.isEmpty());
            EXPECT_EQ(
                w.lines.last(),
                QStringLiteral("setlvw: 目录 %1/ 没有读完（已列出%2个文件）: %3").arg(folder).arg(rows).arg(reason));
            EXPECT_EQ(w.pane->fileListNote(), QStringLiteral("没有读完：%1（已列出%2个文件）").arg(reason).arg(rows));
        } else {
            const QString gone = platform::IoFault::reason(ENOENT);
            EXPECT_EQ(rows, 0);
            ASSERT_FALSE(w.lines.isEmpty());
            EXPECT_EQ(w.lines.last(),
                      QStringLiteral("setlvw: 无法读取目录 ") + dir.path() + QStringLiteral("/不在了/: ") + gone);
            EXPECT_EQ(w.pane->fileListNote(), QStringLiteral("无法读取：") + gone);
        }
    }
}
} // namespace

// Every icon view shows a 120-character name, Chinese and Latin, that comes among 300 short ones whole, in the
// view's font: the list on one line, the grids wrapped under the large icon or beside the small one, in cells
// fitted to the names measured as they came; after the fill and when the view is chosen with the rows there; and
// after a change to a larger font, at once (the widest name measured first) and once the worker has measured the
// rest.
TEST_F(FileListWorkerRows, ALongNameShowsWholeInEveryIconView)
{
    const QString folder = dir.path() + QStringLiteral("/长名");
    for (int i = 0; i < 300; ++i)
        testsupport::writeFile(folder + QStringLiteral("/第%1章.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
    QString longName;
    for (int i = 0; longName.size() < 116; ++i)
        longName += i % 2 ? QStringLiteral("藏书目录") : QStringLiteral("Library");
    longName = longName.left(116) + QStringLiteral(".txt");
    ASSERT_EQ(longName.size(), 120);
    testsupport::writeFile(folder + QLatin1Char('/') + longName, "x");
    const struct
    {
        int view;
        const char *why;
        const char *shot;
    } views[] = {{2, "list", "list-long-name.png"},
                 {1, "small icons", "small-icons-long-name.png"},
                 {0, "large icons", "large-icons-long-name.png"}};
    enum When { ViewFirst, ViewAfter, FontGrown };
    const char *const whens[] = {", chosen before the fill", ", chosen after the fill", ", then a larger font"};
    for (const auto &v : views) {
        for (const When when : {ViewFirst, ViewAfter, FontGrown}) {
            const bool viewFirst = when == ViewFirst;
            SCOPED_TRACE(std::string(v.why) + whens[when]);
            FilePaneControls w(QSize(900, 420), 25);
            w.pane->fillFolderTree(folder);
            w.tree->setCurrentItem(w.tree->topLevelItem(0));
            if (viewFirst)
                w.pane->setFileListView(v.view);
            w.pane->refreshFileList();
            w.window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
            filelistwait::untilListed(*w.pane);
            if (!viewFirst)
                w.pane->setFileListView(v.view);
            FileListIconView *icons = w.pane->ListView1Icons;
            ASSERT_NE(icons, nullptr);
            const auto *files = qobject_cast<const FileListModel *>(icons->model());
            ASSERT_NE(files, nullptr);
            if (when == FontGrown) {
                QFont larger = icons->font();
                larger.setPixelSize(QFontInfo(larger).pixelSize() * 3 / 2);
                icons->setFont(larger);
            }
            int row = -1;
            for (int i = 0; i < icons->model()->rowCount(); ++i)
                if (icons->model()->index(i, 0).data().toString() == longName)
                    row = i;
            ASSERT_GE(row, 0);
            const auto check = [&](const char *now) {
                SCOPED_TRACE(now);
                const QModelIndex index = icons->model()->index(row, 0);
                icons->scrollTo(index);
                QApplication::processEvents();
                const QRect rect = icons->visualRect(index);
                const int text = icons->fontMetrics().horizontalAdvance(longName);
                const QSize icon = icons->iconSize();
                if (v.view == 2) {
                    EXPECT_GE(rect.width(), icon.width() + text) << "the name is cut";
                } else {
                    // The name as the view lays it out: in lines that fit the cell's width, all of them in its height.
                    QTextLayout layout(longName, icons->font());
                    FileListModel::layOutName(layout, files->nameWrapWidth());
                    EXPECT_GT(layout.lineCount(), 2) << "wrapped";
                    const QRectF lines = layout.boundingRect();
                    if (v.view == 0) {
                        EXPECT_GE(rect.width(), lines.width()) << "a line is cut";
                        EXPECT_GE(rect.height(), icon.height() + lines.height()) << "a line is left out";
                    } else {
                        EXPECT_GE(rect.width(), icon.width() + lines.width()) << "a line is cut";
                        EXPECT_GE(rect.height(), lines.height()) << "a line is left out";
                    }
                    EXPECT_LT(rect.width(), text) << "a cell as wide as the name on one line";
                }
                EXPECT_TRUE(icons->viewport()->rect().contains(rect.topLeft()));
                // Every item alike: a short name's item is as large.
                EXPECT_EQ(icons->visualRect(icons->model()->index(row == 0 ? 1 : 0, 0)).size(), rect.size());
            };
            check(when == FontGrown ? "at once" : "filled");
            if (when == FontGrown) {
                ASSERT_TRUE(testsupport::waitUntil([&] { return !files->measuring(); }, "the names measured"));
                check("measured");
            }
            if (const char *shot = std::getenv("ZELVANE_SHOTS"); shot && when == FontGrown)
                icons->window()->grab().save(QString::fromLocal8Bit(shot) + QLatin1Char('/') +
                                             QString::fromLatin1(v.shot));
        }
    }
}
