// The copy window's drops from outside look at what they bring on a worker inside the command's wait, as the main
// window's imports do: a mount that does not answer holds the import and not the window, whose pane panel says
// the wait with its seconds; 中止 or Esc ends it with nothing imported, and a disk that answers late is imported
// once it does. Real drops on the tree of pane 1, behind a mount of the test's own that never answers.
#include "diskwait.h"
#include "hangingmount.h"
#include "managerfixture.h"

#include "manager/tools/Form书库对拷.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LibraryTreeSink.h"

#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <memory>

using namespace managerfixture;

namespace {
using diskwait::StopBy;

// What a drop from another program brings: the folder and a file in it, or the folder's path as text.
struct CopyDropRoad
{
    const char *name;
    std::function<void(QMimeData &, const QString &book)> fill;
    const char *count; // pane 1's last line once a slow disk has answered
};

const CopyDropRoad copyDropRoads[] = {
    {"drop of a folder and a file",
     [](QMimeData &data, const QString &book) {
         data.setUrls(
             {QUrl::fromLocalFile(book + QStringLiteral("/下")), QUrl::fromLocalFile(book + QStringLiteral("/a.txt"))});
     },
     "共 1 个文件装入成功."},
    {"drop of a path as text", [](QMimeData &data, const QString &book) { data.setText(book); }, "共装入 3 个文件."},
};

class CopyWindowImportWait : public ManagerTest
{
protected:
    void TearDown() override
    {
        FilePaneDiskJob::setBeforeWork({});
        EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        if (form) {
            form->close();
            QApplication::processEvents();
        }
        main.reset();
        ManagerTest::TearDown();
    }

    Form书库对拷 *open(const QString &library)
    {
        main = start(library);
        trigger(*main, QStringLiteral("menu_书库对拷"));
        form = dynamic_cast<Form书库对拷 *>(main->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
        EXPECT_NE(form.data(), nullptr);
        return form;
    }

    // The data area's folder holding 书/a.txt, 书/b.txt and 书/下/c.txt; the path of 书.
    QString makeBook()
    {
        const QString book = dataPath(QStringLiteral("架/书"));
        testsupport::writeFile(book + QStringLiteral("/a.txt"), "a");
        testsupport::writeFile(book + QStringLiteral("/b.txt"), "b");
        testsupport::writeFile(book + QStringLiteral("/下/c.txt"), "c");
        return book;
    }

    QTreeWidgetItem *nodeOf(qint32 id)
    {
        form->bookOf(form->tvw1)->gotoSelectedID(*LibraryTreeSink::of(form->tvw1), id);
        return LibraryTreeSink::of(form->tvw1)->itemByKey(ctreebook::recordKey(id));
    }

    Qt::DropAction dropOn(qint32 id, const QMimeData &data)
    {
        QTreeWidgetItem *target = nodeOf(id);
        EXPECT_NE(target, nullptr);
        if (!target)
            return Qt::IgnoreAction;
        form->tvw1->scrollToItem(target);
        return testsupport::deliverDrop(form->tvw1->viewport(), form->tvw1->visualItemRect(target).center(), &data);
    }

    std::vector<qint32> childrenOf(qint32 id)
    {
        std::vector<qint32> ids;
        const readResult<qint32> n = form->bookOf(form->tvw1)->getSubID(id, ids);
        EXPECT_FALSE(n.isFailed());
        // The ids are at 1..n.
        std::vector<qint32> children;
        for (qint32 i = 1; !n.isFailed() && i <= n.value() && i < qint32(ids.size()); ++i)
            children.push_back(ids[size_t(i)]);
        return children;
    }

    std::unique_ptr<FormZelvaneManager> main;
    QPointer<Form书库对拷> form;
};
} // namespace

// Each drop, its source behind a mount that never answers: the window runs its messages, pane 1's panel says the
// wait with its seconds and 中止 shows on its tree; 中止 or Esc ends the drop with nothing stored and says so; the
// worker's late answer, once the mount goes, imports nothing.
TEST_F(CopyWindowImportWait, ADropFromAHungMountWaitsVisiblyAndStops)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString book = makeBook();
    ASSERT_NE(open(lib.path), nullptr);
    const std::vector<qint32> before = childrenOf(lib.literature);
    for (const CopyDropRoad &road : copyDropRoads) {
        for (const StopBy by : {StopBy::click, StopBy::esc}) {
            SCOPED_TRACE(std::string(road.name) + (by == StopBy::esc ? " / Esc" : " / 中止"));
            testsupport::HangingMount mount;
            if (!mount.mount(book))
                GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
            QMimeData data;
            road.fill(data, book);
            const diskwait::StallMeter meter;
            // 中止 is looked for on the tree the drop went to, then pressed.
            bool onTree = false;
            const diskwait::WhenWaitShows stopper(
                form, [this] { return form->panelText(1); },
                [this, by, &onTree](QPushButton *stop) {
                    onTree = stop->parentWidget() == form->tvw1;
                    diskwait::press(stop, by, form);
                });
            dropOn(lib.literature, data);
            EXPECT_TRUE(stopper.seen()) << form->panelText(1).toStdString();
            EXPECT_TRUE(onTree) << "中止 shows on the tree the drop went to";
            EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在查看要导入的文件…")) &&
                        stopper.said().contains(QStringLiteral(" 秒）")))
                << stopper.said().toStdString();
            EXPECT_EQ(form->panelText(1), QStringLiteral("导入已中止，没有导入任何文件（要导入的文件还没有查看完）。"));
            std::printf("[ stall ] copy window, hung mount, %s: longest %lld ms, said \"%s\"\n", road.name,
                        static_cast<long long>(meter.longest()), qPrintable(stopper.said()));
            EXPECT_EQ(childrenOf(lib.literature), before) << "nothing imported";
            mount.release();
            ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
            QApplication::processEvents();
            EXPECT_EQ(childrenOf(lib.literature), before) << "the late answer imports nothing";
        }
    }
}

// The same drops on a disk that answers a second after the wait shows: the wait is seen with its seconds, and once
// the disk answers the import runs to its end and says its count.
TEST_F(CopyWindowImportWait, ADropFromASlowDiskImportsOnceItAnswers)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString book = makeBook();
    ASSERT_NE(open(lib.path), nullptr);
    for (const CopyDropRoad &road : copyDropRoads) {
        SCOPED_TRACE(road.name);
        const std::vector<qint32> before = childrenOf(lib.literature);
        QMimeData data;
        road.fill(data, book);
        diskwait::DiskLatch disk;
        FilePaneDiskJob::setBeforeWork(disk.hold());
        const diskwait::StallMeter meter;
        const diskwait::WhenWaitShows answers(
            form, [this] { return form->panelText(1); },
            [this, &disk](QPushButton *) {
                testsupport::saveScreenshot(form, QStringLiteral("copy_window_import_wait"));
                QTimer::singleShot(1000, [&disk] { disk.open(); });
            });
        EXPECT_EQ(dropOn(lib.literature, data), Qt::CopyAction);
        FilePaneDiskJob::setBeforeWork({});
        EXPECT_TRUE(answers.seen());
        EXPECT_TRUE(answers.said().contains(QStringLiteral(" 秒）"))) << answers.said().toStdString();
        EXPECT_EQ(form->panelText(1), QString::fromUtf8(road.count));
        EXPECT_GT(childrenOf(lib.literature).size(), before.size());
        std::printf("[ stall ] copy window, slow disk, %s: longest %lld ms\n", road.name,
                    static_cast<long long>(meter.longest()));
    }
}
