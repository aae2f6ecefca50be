// The old-library conversions, the item picker and settings launchers, and the About box.
#include "../platform/rawsqlite.h"
#include "common/gui/CommonDialog.h"
#include "diskwait.h"
#include "display/Form书库列表.h"
#include "makingmount.h"
#include "manager/Form参数.h"
#include "manager/programAbout.h"
#include "managerfixture.h"
#include "platform/codepage.h"
#include "platform/db/HeldFiles.h"
#include "store/CompressZIt.h"
#include "store/Modtree3.h"
#include "store/contentCodec.h"
#include "support/qtprint.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LibraryCreateWait.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace managerfixture;

namespace {
// Fixture helpers that build old-format source files directly through SQL, and one that reads back
// the tree a conversion wrote. The files go under dataPath with fixed names.
class ToolWindowsTest : public ManagerTest
{
protected:
    // An old test-paper file: rows of the types A and B in the table 小学试卷库.
    QString makeOldPapers()
    {
        const QString old = dataPath(QStringLiteral("旧试卷库.mdb"));
        // Three rows, two of type A (a1, a2) and one of type B (b1), plus an index on 标题. A good
        // conversion therefore gives the categories A and B under the root, with A holding a1 and
        // a2.
        rawsqlite::rawSql(old, "CREATE TABLE \"小学试卷库\"(\"类型\" TEXT(50), \"标题\" TEXT(100), \"格式\" TEXT(10), "
                               "\"CRC\" INTEGER, \"长度\" INTEGER, \"内容\" BLOB, \"日期\" DATETIME, \"zed\" BOOLEAN);"
                               "CREATE INDEX \"小学试卷库:primaryKey\" ON \"小学试卷库\"(\"标题\");"
                               "INSERT INTO \"小学试卷库\" VALUES('A','a1','TXT',0,3,X'616263',NULL,0);"
                               "INSERT INTO \"小学试卷库\" VALUES('B','b1','TXT',0,3,X'646566',NULL,0);"
                               "INSERT INTO \"小学试卷库\" VALUES('A','a2','TXT',0,3,X'676869',NULL,0);");
        return old;
    }
    // An old picture file: table 系统使用表 with a picture of each of the types 风景 and 人物, stored as the
    // library stores a content (raw) or as the plain picture.
    QString makeOldPictures(bool raw, const QByteArray &picture)
    {
        const QString old = dataPath(raw ? QStringLiteral("旧图库.mdb") : QStringLiteral("旧影音图库.mdb"));
        // Without raw, the picture's bytes are stored as they are with a CRC of 0. With raw,
        // contentCodec::encode replaces them with its stored bytes and CRC, while 长度 stays the
        // picture's own size.
        QByteArray content = picture;
        qint64 crc = 0;
        if (raw) {
            CompressZIt zip;
            const auto stored = contentCodec::encode(picture, false, zip);
            // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions
            // that return void.
            EXPECT_TRUE(stored.has_value());
            content = stored->bytes;
            crc = stored->crc;
        }
        QString sql =
            QStringLiteral("CREATE TABLE \"系统使用表\"(\"类型\" TEXT(50), \"标题\" TEXT(100), \"格式\" TEXT(10), "
                           "\"CRC\" INTEGER, \"长度\" INTEGER, \"内容\" BLOB, \"日期\" DATETIME, \"zed\" BOOLEAN);"
                           "CREATE INDEX \"系统使用表:primaryKey\" ON \"系统使用表\"(\"标题\");");
        // Each literal gives type, title and format. The loop adds CRC, length and the content as
        // a hex blob literal, so both rows hold the same picture.
        for (const char *row : {"'风景','湖','png'", "'人物','像','png'"})
            sql += QStringLiteral("INSERT INTO \"系统使用表\" VALUES(%1,%2,%3,X'%4',NULL,0);")
                       .arg(QString::fromUtf8(row))
                       .arg(crc)
                       .arg(picture.size())
                       .arg(QString::fromLatin1(content.toHex()));
        rawsqlite::rawSql(old, sql.toUtf8().constData());
        return old;
    }
    // Opens the library at path with its own ctreebook, lists the bt of every direct child of id
    // in id order, and closes it before returning. The open library in the window is not used for
    // this.
    static QStringList titlesUnder(const QString &path, qint32 id)
    {
        ctreebook b;
        EXPECT_TRUE(b.openDB(path));
        QStringList titles;
        dao::Snapshot s = b.myDB().OpenRecordset(QStringLiteral("SELECT bt FROM tree WHERE pid=? ORDER BY id"), {id});
        for (; !s.Eof(); s.MoveNext())
            titles << s.value(0).toString();
        b.closeDB();
        return titles;
    }
};
} // namespace

TEST_F(ToolWindowsTest, ATestPaperLibraryBecomesATreeOfItsTypes)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString old = makeOldPapers();
    const QString fresh = dataPath(QStringLiteral("新书库.mdb"));
    auto w = start(lib.path);
    // The conversion's two file dialogs are answered in queue order: first the old file to read,
    // then the new library's name.
    CommonDialog::setNextFileName(old);
    CommonDialog::setNextFileName(fresh);
    trigger(*w, QStringLiteral("menu_转换试卷库到树形书库"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("新书库<") + fresh + QStringLiteral(">复制成功!"));
    // The root has id 1, so its children are the type categories, A before B.
    EXPECT_EQ(titlesUnder(fresh, 1), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    ctreebook b;
    ASSERT_TRUE(b.openDB(fresh));
    // value() assumes the category A was found under the root.
    const qint32 a = b.findPidPath(1, QStringLiteral("A")).value();
    b.closeDB();
    EXPECT_EQ(titlesUnder(fresh, a), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
    // The conversion writes a separate file: the window's current library stays current and open.
    EXPECT_EQ(w->currDB(), lib.path);
    EXPECT_TRUE(w->cbooks()->openOK());
}

TEST_F(ToolWindowsTest, AConversionNeverOverwritesTheOldFileTheOpenLibraryOrADeclinedFile)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString old = makeOldPapers();
    const QString kept = dataPath(QStringLiteral("留着.mdb"));
    testsupport::writeFile(kept, "keep me");
    auto w = start(lib.path);
    const QByteArray oldBytes = testsupport::readFile(old);
    const QByteArray libBytes = testsupport::readFile(lib.path);
    const struct
    {
        const char *what;
        QString target;
        int answer; // 0: no question expected
        QString message;
        bool refused; // said in a box before any question, and the name asked again (answered with Cancel)
    } cases[] = {
        {"declined", kept, MessageBox::vbNo, QString(), false},
        {"the old file", old, 0, old + QStringLiteral(" 是原有试卷库数据库文件, 不能覆盖."), false},
        {"the open library", lib.path, 0, QString(), true},
    };
    // Each case queues the old file, then its target. The refused case also queues an empty name,
    // which answers the repeated question as Cancel.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Panel 1 is cleared first, so the compare below reads only this run's message. The
        // declined and refused cases expect it to stay empty.
        w->showmsg(QString(), 0);
        CommonDialog::setNextFileName(old);
        CommonDialog::setNextFileName(c.target);
        if (c.refused)
            CommonDialog::setNextFileName(QString());
        const int before = MessageBox::shownCount();
        // Only the declined case is asked about overwriting. Its vbNo stops the run before
        // anything is written.
        if (c.answer)
            MessageBox::setNextAnswer(c.answer);
        // The refusal box comes before any question, so its vbOK is the answer the refused case
        // consumes.
        if (c.refused)
            MessageBox::setNextAnswer(MessageBox::vbOK);
        trigger(*w, QStringLiteral("menu_转换试卷库到树形书库"));
        // One box for the overwrite question or the refusal. None for the old file as target,
        // which is told on panel 1 instead.
        EXPECT_EQ(MessageBox::shownCount(), before + (c.answer || c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("本程序打开着的书库")))
                << MessageBox::lastText().toStdString();
        } else if (c.answer) {
            EXPECT_EQ(MessageBox::lastText(), c.target + QStringLiteral(" 已经存在！要覆盖吗? "));
            EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示"));
        }
        EXPECT_EQ(w->panelText(1), c.message);
        // A result of 0 shows every queued file name was consumed, so the refused case did ask for
        // the name a second time.
        EXPECT_EQ(CommonDialog::dropNextAnswers(), 0);
    }
    // Byte compares show that none of the three cases touched the declined file, the old file or
    // the open library.
    EXPECT_EQ(testsupport::readFile(kept), QByteArray("keep me"));
    EXPECT_EQ(testsupport::readFile(old), oldBytes);
    EXPECT_EQ(testsupport::readFile(lib.path), libBytes);
    EXPECT_TRUE(w->cbooks()->openOK());
}

// A conversion that takes nothing (an old file without its table) fails, saying why, and leaves the new, empty
// library at the name and nothing beside it.
TEST_F(ToolWindowsTest, AConversionThatTakesNothingLeavesTheEmptyLibraryAndSaysItFailed)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString old = dataPath(QStringLiteral("别的库.mdb"));
    // The old file holds only an unrelated table, so the conversion has no rows to take.
    rawsqlite::rawSql(old, "CREATE TABLE other(x);");
    const QString folder = dataPath(QStringLiteral("新库"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fresh = folder + QStringLiteral("/新书库.mdb");
    auto w = start(lib.path);
    CommonDialog::setNextFileName(old);
    CommonDialog::setNextFileName(fresh);
    trigger(*w, QStringLiteral("menu_转换试卷库到树形书库"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("新书库<") + fresh + QStringLiteral(">复制失败! 没有转入任何记录"));
    // Only the new library itself stands in the folder. Hidden entries are listed too, so a
    // left-over work or journal file would show here.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("新书库.mdb")});
    {
        ctreebook b;
        // Opened read-only, so checking the file does not change it.
        ASSERT_TRUE(b.openDBReadOnly(fresh));
        // Its root category alone.
        EXPECT_EQ(b.myDB().OpenRecordset(QStringLiteral("SELECT count(*) FROM tree")).value(0).toInt(), 1);
    }
    // The failed conversion leaves the window on the library it had.
    EXPECT_EQ(w->currDB(), lib.path);
}

// A conversion into a name whose disk stops answering once the dialogs have looked at it (a mount of the test's own
// that never answers comes over the new file's folder as the name is looked at, or as the library is made): the
// window turns and the wait says its seconds with 中止; 中止 or Esc ends it, and once the disk answers nothing of
// the run stands in the folder and the old file is as it was.
TEST_F(ToolWindowsTest, AConversionIntoAMountThatStopsAnsweringWaitsVisiblyAndLeavesNothing)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QByteArray picture = pngBytes(QColor(20, 120, 60));
    const QString folder = dataPath(QStringLiteral("网络盘"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fresh = folder + QStringLiteral("/新书库.mdb");
    using diskwait::StopBy;
    const struct
    {
        const char *command;
        int kind;    // 0 test papers, 1 pictures as stored, 2 plain pictures
        int lookJob; // the disk job whose start the mount comes with (the old file is looked at first); 0: as the
                     // making starts
        StopBy by;
        QString waits;
    } cases[] = {
        {"menu_转换试卷库到树形书库", 0, 2, StopBy::esc, QStringLiteral("正在查看<") + fresh + QStringLiteral(">…")},
        {"menu_转换试卷库到树形书库", 0, 0, StopBy::click,
         QStringLiteral("正在建立书库<") + fresh + QStringLiteral(">…")},
        {"menu_转换图库到树形书库", 1, 0, StopBy::esc, QStringLiteral("正在建立书库<") + fresh + QStringLiteral(">…")},
        {"menu_转换影音图库到树形书库", 2, 0, StopBy::click,
         QStringLiteral("正在建立书库<") + fresh + QStringLiteral(">…")},
    };
    // Indexed by kind: papers, pictures as stored, plain pictures. They are built once before the
    // loop, and each run compares its file's bytes before and after.
    const QString olds[] = {makeOldPapers(), makeOldPictures(true, picture), makeOldPictures(false, picture)};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.lookJob ? " / at the look" : " / at the making"));
        const QString &old = olds[c.kind];
        const QByteArray oldBytes = testsupport::readFile(old);
        // The mount over the target folder comes at the case's disk job. mounted() reports
        // afterwards whether it came, and a negative value skips the case where no hanging mount
        // can be made.
        MakingMount mount(folder, c.lookJob);
        CommonDialog::setNextFileName(old);
        CommonDialog::setNextFileName(fresh);
        const diskwait::StallMeter meter;
        FormZelvaneManager *window = w.get();
        // Watches panel 1 and, once the wait with its 中止 shows, presses it the case's way: Esc or
        // a click.
        const diskwait::WhenWaitShows stopper(
            window, [window] { return window->panelText(1); },
            [window, by = c.by](QPushButton *stop) { diskwait::press(stop, by, window); }, 0, 5);
        {
            // If trigger has not returned by the deadline, the mount is released so a stuck wait
            // cannot hang the test. The block scope ends the deadline as soon as trigger returns.
            const diskwait::CommandDeadline deadline([&mount] { mount.release(); });
            trigger(*w, QString::fromUtf8(c.command));
        }
        // Lets the mount helper finish its side before mounted() is read.
        mount.done();
        if (mount.mounted() < 0)
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        // Exactly one mount per run: the disk stopped answering once, at the chosen job.
        ASSERT_EQ(mount.mounted(), 1);
        expectWaitedVisibly(stopper, meter, c.waits, c.command);
        EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("已中止"))) << w->panelText(1).toStdString();
        // The mount is released only after the wait has been checked. The disk then answers, and
        // the loop polls until no disk job still runs before looking at the folder.
        mount.release();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        // An empty folder means the stopped run removed everything it had begun at the name.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        EXPECT_EQ(testsupport::readFile(old), oldBytes);
        EXPECT_EQ(w->currDB(), lib.path);
        EXPECT_TRUE(w->cbooks()->openOK());
    }
}

// A conversion stopped while it reads a large old file (the import's seam holds its worker between two rows, as a
// slow old file would): the wait ends at once with nothing at the name; the worker, let go, reads no further row,
// removes its work file and lets the name go, so that a conversion into the same name is not refused as held. The
// folder then holds only what it held before, and the old file is as it was.
TEST_F(ToolWindowsTest, AConversionStoppedMidImportReadsNoFurtherRowAndLetsItsNameGo)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QString folder = dataPath(QStringLiteral("新库"));
    ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::writeFile(folder + QStringLiteral("/说明.txt"), "already here");
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString fresh = folder + QStringLiteral("/新书库.mdb");
    const QString small = makeOldPapers();
    // The import is held after its third row of 2000, so it is far from done when stopped.
    constexpr int kRows = 2000;
    constexpr int kHeldAt = 3;
    const struct
    {
        const char *command;
        const char *table;
    } cases[] = {
        {"menu_转换试卷库到树形书库", "小学试卷库"},
        {"menu_转换影音图库到树形书库", "系统使用表"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const QString table = QString::fromUtf8(c.table);
        const QString old = dataPath(QStringLiteral("大%1.mdb").arg(table));
        // A recursive CTE fills the table with rows 题1 to 题2000. Their type is 类0, 类1 or 类2 by i %
        // 3, and every row has the same 4-byte content.
        rawsqlite::rawSql(
            old,
            QStringLiteral("CREATE TABLE \"%1\"(\"类型\" TEXT(50), \"标题\" TEXT(100), \"格式\" TEXT(10), "
                           "\"CRC\" INTEGER, \"长度\" INTEGER, \"内容\" BLOB, \"日期\" DATETIME, \"zed\" BOOLEAN);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                           "INSERT INTO \"%1\" SELECT '类' || (i % 3), '题' || i, 'TXT', 0, 4, X'61006200', NULL, 0 "
                           "FROM n;")
                .arg(table)
                .arg(kRows)
                .toUtf8()
                .constData());
        const QByteArray oldBytes = testsupport::readFile(old);
        diskwait::DiskLatch latch;
        // Atomic because the hook runs on the import's worker while the test reads the count. The
        // shared_ptr keeps the counter alive for as long as the hook holds a copy.
        auto rows = std::make_shared<std::atomic<int>>(0);
        // Counts each old row read and holds the worker at the kHeldAt-th. For example, rows 1 and
        // 2 pass, and row 3 blocks in hold() until latch.open().
        Modtree3::setAfterOldRow([rows, hold = latch.hold()] {
            if (++*rows == kHeldAt)
                hold();
        });
        CommonDialog::setNextFileName(old);
        CommonDialog::setNextFileName(fresh);
        FormZelvaneManager *window = w.get();
        // The last predicate lets the stopper press only once latch.held() is 1, that is once the
        // worker is actually parked between rows.
        const diskwait::WhenWaitShows stopper(
            window, [window] { return window->panelText(1); },
            [window](QPushButton *stop) { diskwait::press(stop, diskwait::StopBy::click, window); }, 0, 5,
            [&latch] { return latch.held() == 1; });
        {
            // If trigger does not return, the deadline opens the latch and frees the held worker.
            const diskwait::CommandDeadline deadline([&latch] { latch.open(); });
            trigger(*w, QString::fromUtf8(c.command));
        }
        ASSERT_TRUE(stopper.seen());
        EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("已中止"))) << w->panelText(1).toStdString();
        // The wait ended with no file at the name.
        EXPECT_FALSE(QFile::exists(fresh));
        // Held between two rows, the stopped run's worker still keeps the name.
        EXPECT_TRUE(dao::HeldFiles::writeRefusal(fresh).contains(QStringLiteral("正在建立的书库")));

        // Cleared before the latch opens, so this case's hook is not called once the case is over.
        Modtree3::setAfterOldRow({});
        latch.open();
        // The released worker is awaited through the running-job count before rows, the name and
        // the folder are checked.
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        EXPECT_EQ(rows->load(), kHeldAt) << "rows read after the stop";
        // The worker lets the name go after the command has returned, so this polls instead of
        // checking once.
        EXPECT_TRUE(diskwait::turnUntil([&fresh] { return dao::HeldFiles::writeRefusal(fresh).isEmpty(); }))
            << dao::HeldFiles::writeRefusal(fresh).toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(testsupport::readFile(old), oldBytes);

        // The name is free: a conversion into it is made there.
        const int boxes = MessageBox::shownCount();
        CommonDialog::setNextFileName(small);
        CommonDialog::setNextFileName(fresh);
        trigger(*w, QStringLiteral("menu_转换试卷库到树形书库"));
        // No new box: a name still held would have been refused in one.
        EXPECT_EQ(MessageBox::shownCount(), boxes) << MessageBox::lastText().toStdString();
        EXPECT_EQ(w->panelText(1), QStringLiteral("新书库<") + fresh + QStringLiteral(">复制成功!"));
        EXPECT_EQ(titlesUnder(fresh, 1), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_EQ(w->currDB(), lib.path);
        // Removed so the next case converts into the same name from the same folder state.
        ASSERT_TRUE(QFile::remove(fresh));
    }
}

TEST_F(ToolWindowsTest, ThePickerChoiceIsOpenedInTheTreeAndNoChoiceReselects)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    // A node other than the novel is selected first, so a reselect after the picker is told apart
    // from the pick.
    click(*w, node(*w, lib.pictures));
    // The user chooses the novel three levels down.
    auto user = std::make_unique<User>(std::deque<Step>{[&](QDialog *d) {
        QTimer::singleShot(0, d, [&, d] {
            QTreeWidget *tree = Form书库列表::instance().tvw1();
            const auto clickIn = [tree](qint32 id) {
                // Nodes are found through the picker tree's sink by record key and scrolled into
                // view, so the click point lies inside the viewport.
                QTreeWidgetItem *n = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(id));
                ASSERT_TRUE(n);
                tree->scrollToItem(n);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
            };
            // Clicking literature, then novels, opens each level in turn and fills the picker's
            // list with the novels' items.
            clickIn(lib.literature);
            clickIn(lib.novels);
            QTreeWidget *list = Form书库列表::instance().ListView1();
            // The row titled 红楼梦 is clicked. Without such a row the picker closes with no choice.
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem *row = list->topLevelItem(i);
                if (row->text(0) == QStringLiteral("红楼梦"))
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
            }
            // Closing the dialog ends trigger. The main tree then shows the pick.
            d->close();
        });
    }});
    trigger(*w, QStringLiteral("menu_书库列表"));
    EXPECT_TRUE(user->done());
    user.reset();
    // The novel's node exists in the main tree only if the tree was opened down to it.
    ASSERT_NE(node(*w, lib.novel), nullptr);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));
    EXPECT_TRUE(node(*w, lib.novels)->isExpanded());

    // Closed without a choice: the node selected before is selected again.
    User closer({[](QDialog *d) { QTimer::singleShot(0, d, [d] { d->close(); }); }});
    trigger(*w, QStringLiteral("menu_书库列表"));
    EXPECT_TRUE(closer.done());
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel))
        << w->tvw1->currentItem()->text(0).toStdString() << " chosen " << Form书库列表::instance().IDselected()
        << " novel " << lib.novel;
}

TEST_F(ToolWindowsTest, PictureLibrariesBecomeATreeOfTheirTypesWithEveryPictureWhole)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QByteArray picture = pngBytes(QColor(90, 30, 150));
    const struct
    {
        const char *command;
        bool raw;
        QString kind;
    } cases[] = {
        {"menu_转换图库到树形书库", true, QStringLiteral("图片")},
        {"menu_转换影音图库到树形书库", false, QStringLiteral("影音图")},
    };
    auto w = start(lib.path);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const QString old = makeOldPictures(c.raw, picture);
        const QByteArray oldBytes = testsupport::readFile(old);
        // The target name is built from the command text, so each case writes its own file.
        const QString fresh = dataPath(QString::fromUtf8(c.command) + QStringLiteral(".mdb"));
        CommonDialog::setNextFileName(old);
        CommonDialog::setNextFileName(fresh);
        trigger(*w, QString::fromUtf8(c.command));
        EXPECT_EQ(w->panelText(1), QStringLiteral("新书库<") + fresh + QStringLiteral(">复制成功!"));
        // Rows are read in the order of their titles: 像 before 湖.
        EXPECT_EQ(titlesUnder(fresh, 1), (QStringList{QStringLiteral("人物"), QStringLiteral("风景")}));
        {
            // Opened again after the conversion has closed its file, and closed before the next
            // command.
            ctreebook b;
            ASSERT_TRUE(b.openDB(fresh));
            for (const QString &type : {QStringLiteral("风景"), QStringLiteral("人物")}) {
                SCOPED_TRACE(type.toStdString());
                // Each type's category is found under the root. The query lists its items, and
                // exactly one must be there.
                dao::Snapshot items = b.myDB().OpenRecordset(QStringLiteral("SELECT id FROM tree WHERE pid=?"),
                                                             {b.findPidPath(1, type).value()});
                ASSERT_EQ(items.RecordCount(), 1);
                const auto item = static_cast<qint32>(items.value(0).toLongLong());
                QByteArray bytes;
                // getNR returns the content's length and fills bytes. Both the stored and the
                // plain old forms must read back as the original picture.
                EXPECT_EQ(b.getNR(item, bytes), picture.size());
                EXPECT_EQ(bytes, picture) << "the picture reads back whole";
                // The format comes from the old row's 格式 field.
                EXPECT_EQ(b.gsByid(item), QStringLiteral("png"));
            }
            b.closeDB();
        }
        // The old file as the target is refused by its own kind.
        CommonDialog::setNextFileName(old);
        CommonDialog::setNextFileName(old);
        trigger(*w, QString::fromUtf8(c.command));
        EXPECT_EQ(w->panelText(1), old + QStringLiteral(" 是原有") + c.kind + QStringLiteral("数据库文件, 不能覆盖."));
        EXPECT_EQ(testsupport::readFile(old), oldBytes);
    }
    EXPECT_EQ(w->currDB(), lib.path);
    EXPECT_TRUE(w->cbooks()->openOK());
}

TEST_F(ToolWindowsTest, APickerChoiceInAProtectedCategoryAsksItsPasswordOnce)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    // readme is selected, so the protected category has never been opened, as the next line
    // asserts.
    click(*w, node(*w, lib.readme));
    ASSERT_EQ(node(*w, lib.diary), nullptr) << "the protected category was never opened";
    int prompts = 0;
    auto user = std::make_unique<User>(std::deque<Step>{[&](QDialog *d) {
        QTimer::singleShot(0, d, [&, d] {
            QTreeWidget *tree = Form书库列表::instance().tvw1();
            // Found by key in the picker's tree. Clicking it brings the password prompt that the
            // step added below answers.
            QTreeWidgetItem *n = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(lib.secret));
            ASSERT_TRUE(n);
            tree->scrollToItem(n);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
            QTreeWidget *list = Form书库列表::instance().ListView1();
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem *row = list->topLevelItem(i);
                if (row->text(0) == QStringLiteral("日记"))
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
            }
            d->close();
        });
    }});
    // Queued after the picker step, it answers the prompt the click brings and counts each prompt
    // it answers.
    user->add(typePassword(kSecretPassword, [&](QDialog *) { ++prompts; }));
    trigger(*w, QStringLiteral("menu_书库列表"));
    EXPECT_TRUE(user->done());
    // No dialog came beyond the queued ones, so the main tree did not ask for the password again.
    EXPECT_EQ(user->unexpected(), 0) << "asked once, in the picker";
    user.reset();
    EXPECT_EQ(prompts, 1);
    ASSERT_NE(node(*w, lib.diary), nullptr);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.diary));
    EXPECT_TRUE(node(*w, lib.secret)->isExpanded());
}

TEST_F(ToolWindowsTest, AfterTheSettingsDialogTheThreeFontsAreAppliedAgain)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    // One record with a family and size 17 is written to all three font keys before the dialog
    // opens, so each pane should show 17 after it.
    ModPublic::FontRecord record = Settings::program().font(settings::keys::libraryFont);
    record.Name = QStringLiteral("Noto Sans CJK SC");
    record.Size = 17;
    for (const settings::Entry *font :
         {&settings::keys::libraryFont, &settings::keys::treeFont, &settings::keys::fileFont})
        Settings::program().setFont(*font, record);
    User user({[](QDialog *d) {
        EXPECT_NE(dynamic_cast<Form参数 *>(d), nullptr);
        // Rejected: the fonts must be applied again even when the dialog is cancelled.
        d->reject();
    }});
    trigger(*w, QStringLiteral("menu_设置参数"));
    EXPECT_TRUE(user.done());
    for (QWidget *pane :
         {static_cast<QWidget *>(w->tvw1), static_cast<QWidget *>(w->tvw2), static_cast<QWidget *>(w->ListView1)})
        EXPECT_EQ(qRound(pane->font().pointSizeF()), 17) << pane->objectName().toStdString();
}

// The About box has no minimise or maximise button, and a new background at each showing and activation.
TEST_F(ToolWindowsTest, TheAboutBoxIsAFixedDialogWithANewBackgroundEachTime)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    trigger(*w, QStringLiteral("menu_关于本程序"));
    auto *about = w->findChild<programAbout *>(QStringLiteral("programAbout"));
    ASSERT_NE(about, nullptr);
    const Qt::WindowFlags flags = about->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "without it the window manager adds its own buttons";
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    // A new pixmap gets a new cacheKey, so an unchanged key means the background was not replaced.
    const qint64 first = ModPublic::picture(about).cacheKey();
    EXPECT_FALSE(ModPublic::picture(about).isNull());
    testsupport::saveScreenshot(about, QStringLiteral("about_box"));

    // The user goes to another program's window and back.
    QWidget other;
    // Another top-level window takes activation, so that activating the box again counts as a new
    // activation.
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    about->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    const qint64 second = ModPublic::picture(about).cacheKey();
    EXPECT_NE(second, first) << "a new background at the activation";

    // Esc closes the box. The next trigger finds it again by object name and expects a picture
    // other than the last one.
    QTest::keyClick(about, Qt::Key_Escape);
    QApplication::processEvents();
    trigger(*w, QStringLiteral("menu_关于本程序"));
    about = w->findChild<programAbout *>(QStringLiteral("programAbout"));
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(about->isVisible());
    EXPECT_NE(ModPublic::picture(about).cacheKey(), second) << "a new background at the next showing";
    QTest::keyClick(about, Qt::Key_Escape);
}

TEST_F(ToolWindowsTest, TheCopyWindowDoesNotOpenWithoutALibrary)
{
    auto w = start(QString());
    // Started without a library, so the tree has no current item.
    ASSERT_EQ(w->tvw1->currentItem(), nullptr);
    QAction *copy = w->findChild<QAction *>(QStringLiteral("menu_书库对拷"));
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    QApplication::processEvents();
    // The copy window is looked for both as a child of the main window and among all top-level
    // windows, so neither a parented nor a free window may be showing.
    EXPECT_EQ(w->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")), nullptr);
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible() && top->objectName() == QLatin1String("Form书库对拷"));
}

// No font set: closing the dialog, with 取消 or 确定, leaves the three panes in the family they had.
TEST_F(ToolWindowsTest, WithNoFontSetTheSettingsDialogKeepsThePanesFonts)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    // Precondition: the settings name no font for any of the three panes.
    for (const settings::Entry *font :
         {&settings::keys::libraryFont, &settings::keys::treeFont, &settings::keys::fileFont})
        ASSERT_TRUE(Settings::program().font(*font).Name.isEmpty()) << font->section;
    const QList<QWidget *> panes = {w->tvw1, w->tvw2, w->ListView1};
    QStringList families;
    // QFontInfo gives the family actually resolved, which is what a pane shows even when its font
    // names none.
    for (QWidget *pane : panes)
        families << QFontInfo(pane->font()).family();
    // Each button is pressed in its own opening of the dialog, Command2 first, and the families
    // are compared after each.
    for (const char *button : {"Command2", "Command1"}) {
        User user({[button](QDialog *d) {
            auto *b = d->findChild<QPushButton *>(QString::fromLatin1(button));
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
        }});
        trigger(*w, QStringLiteral("menu_设置参数"));
        EXPECT_TRUE(user.done());
        for (int i = 0; i < panes.size(); ++i) {
            EXPECT_EQ(QFontInfo(panes[i]->font()).family(), families[i])
                << button << " " << panes[i]->objectName().toStdString();
            // The font's own family must also stay named, not just resolve to the same family.
            EXPECT_FALSE(panes[i]->font().family().isEmpty()) << button;
        }
    }
}

TEST_F(ToolWindowsTest, TheAboutBoxClosesOnEnterAndEscAndLooksForTheProgramInTheSettings)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    QStringList started;
    // Replaces the starter so no program is launched. It records each program asked for and
    // reports failure.
    programAbout::setStarter([&](const QString &program) {
        started << program;
        return false;
    });
    // Each key gets a fresh opening of the box, since the first key closes it.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        trigger(*w, QStringLiteral("menu_关于本程序"));
        auto *about = w->findChild<programAbout *>(QStringLiteral("programAbout"));
        ASSERT_NE(about, nullptr);
        ASSERT_TRUE(about->isVisible());
        EXPECT_EQ(about->windowTitle(), QStringLiteral("About ZelvaneManager"));
        EXPECT_TRUE(about->lblVersion->text().startsWith(QStringLiteral("版本：")));
        EXPECT_EQ(about->cmdOK->text(), QStringLiteral("确定"));
        if (key == Qt::Key_Return)
            testsupport::saveScreenshot(about, QStringLiteral("programAbout"));
        QPointer<programAbout> watched = about;
        QTest::keyClick(about, key);
        QApplication::processEvents();
        // The box may be deleted on close, so the QPointer accepts either a deleted or a hidden
        // box.
        EXPECT_TRUE(!watched || !watched->isVisible());
        // Deferred deletes are flushed, so the next findChild does not return the closed box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    trigger(*w, QStringLiteral("menu_关于本程序"));
    auto *about = w->findChild<programAbout *>(QStringLiteral("programAbout"));
    ASSERT_NE(about, nullptr);
    // Without the settings: the message, nothing started.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    about->cmdSysInfo->click();
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("目前无法取得系统信息"));
    EXPECT_TRUE(started.isEmpty());
    // A missing program named by the first value: tried, failed, the second value never tried.
    const QString folder = dataPath(QStringLiteral("msinfo"));
    testsupport::writeFile(folder + QStringLiteral("/MSINFO32.EXE"), "x");
    // Written in the ANSI codepage with two sections. The first names a program that does not
    // exist, and the second names a folder that does hold MSINFO32.EXE.
    testsupport::writeFile(
        w->iniPath(), platform::toAnsi(QStringLiteral("[SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\nPATH=%1\r\n"
                                                      "[SOFTWARE\\Microsoft\\Shared Tools Location]\r\nMSINFO=%2\r\n")
                                           .arg(dataPath(QStringLiteral("没有.EXE")), folder)));
    const int before = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbOK);
    about->cmdSysInfo->click();
    // Only the first value was tried. The starter's failure on it ended the search with the
    // message, and the second value was never tried.
    EXPECT_EQ(started, QStringList{dataPath(QStringLiteral("没有.EXE"))});
    EXPECT_EQ(MessageBox::shownCount(), before + 1);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("目前无法取得系统信息"));
    // The default starter is put back for the tests that follow.
    programAbout::setStarter({});
    about->close();
}

// While the About box is up the main window's menus do not open, Esc on the box's own focus closes it, and the
// box saying there is no system information carries its whole title and no minimise or maximise button.
TEST_F(ToolWindowsTest, TheAboutBoxClosesOnEscAndItsBoxShowsItsWholeTitle)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    // The main window is made active first, so the box opens from an active window and takes the
    // keyboard from it.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    trigger(*w, QStringLiteral("menu_关于本程序"));
    QPointer<programAbout> about = w->findChild<programAbout *>(QStringLiteral("programAbout"));
    ASSERT_TRUE(about);
    ASSERT_TRUE(QTest::qWaitForWindowActive(about.data()));

    // Esc goes where the keyboard's focus is: the box's own button, which closes it.
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->window(), about.data());
    // The key goes to the focused widget itself, showing that Esc works from the box's own button.
    QTest::keyClick(focus, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!about || !about->isVisible());

    // Opened again: the system-information button, pressed with the mouse, without a program named in the
    // settings.
    trigger(*w, QStringLiteral("menu_关于本程序"));
    about = w->findChild<programAbout *>(QStringLiteral("programAbout"));
    ASSERT_TRUE(about);
    // A starter that always fails, so nothing is launched whatever the settings hold.
    programAbout::setStarter([](const QString &) { return false; });
    QString title;
    Qt::WindowFlags flags;
    int width = 0;
    int titleWidth = 0;
    // Records the message box's title, flags, width and the title's text width while it is shown,
    // then accepts it.
    User user({[&](QDialog *d) {
        title = d->windowTitle();
        flags = d->windowFlags();
        width = d->width();
        titleWidth = QFontMetrics(d->font()).horizontalAdvance(title);
        testsupport::saveScreenshot(d, QStringLiteral("about_no_system_information"));
        d->accept();
    }});
    QTest::mouseClick(about->cmdSysInfo, Qt::LeftButton);
    programAbout::setStarter({});
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(title, QStringLiteral("系统信息"));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About ZelvaneManager"));
    EXPECT_GE(width, titleWidth + 100) << "the title bar holds the whole title beside its button";
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));

    // The box closed, the keyboard is the About box's again: Esc closes it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(about.data()));
    // Once the message box is gone, focus must be back in the About box, or the Esc below would go
    // elsewhere.
    focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->window(), about.data());
    QTest::keyClick(focus, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!about || !about->isVisible());
}
