// Commands on whole library files: new, personal, copy, and the recomputed category size.
#include "managerfixture.h"

#include "common/clsFilePath.h"
#include "common/gui/CommonDialog.h"
#include "manager/LibraryFileCommands.h"
#include "platform/iofault.h"
#include "support/fakehome.h"
#include "support/modaluser.h"
#include "support/testsupport.h"
#include "ui/ModPublicMain.h"

#include <QAction>
#include <QDir>
#include <QFile>

#include <vector>

using namespace managerfixture;

namespace {
// Each helper opens the file with a ctreebook of its own and closes it before returning, so a
// check reads what the file holds rather than what the window's open book has in memory.
class LibraryFileCommandsTest : public ManagerTest
{
protected:
    // Titles and attributes of the root's children, in the library's order.
    static std::vector<std::pair<QString, qint32>> topCategories(const QString &path)
    {
        std::vector<std::pair<QString, qint32>> out;
        ctreebook b;
        // EXPECT rather than ASSERT because gtest's ASSERT_* only returns from void functions; a
        // failed open is recorded and the reads below still run.
        EXPECT_TRUE(b.openDB(path));
        std::vector<qint32> ids;
        // getSubID fills ids and returns the count, and the loop reads ids[1]…ids[n], so the list
        // is 1-based and slot 0 is never read: for six children, n is 6 and ids must hold at least
        // seven slots.
        const qint32 n = b.getSubID(1, ids).value();
        for (qint32 i = 1; i <= n; ++i)
            out.emplace_back(b.BTByID(ids[static_cast<size_t>(i)]), b.attrByid(ids[static_cast<size_t>(i)]));
        b.closeDB();
        return out;
    }

    // The sum of the sizes of the category's own children (of a category holding only items: its total).
    static qint32 childrenSize(ctreebook &book, qint32 category)
    {
        // Only the direct children are added, each by the size stored for it, with no walk further
        // down; for a category holding only items, that sum is its whole total.
        std::vector<qint32> ids;
        const qint32 n = book.getSubID(category, ids).value();
        qint32 total = 0;
        for (qint32 i = 1; i <= n; ++i)
            total += book.sizeByid(ids[static_cast<size_t>(i)]);
        return total;
    }

    // Counts every record of the tree; a new empty library gives 1, its root alone, as the
    // new-library tests below check.
    static qint32 recordCount(const QString &path)
    {
        ctreebook b;
        EXPECT_TRUE(b.openDB(path));
        const qint32 n = b.treeRecCount();
        b.closeDB();
        return n;
    }
};

TEST_F(LibraryFileCommandsTest, APersonalLibraryHasItsSixCategoriesInOrderAndIsOpened)
{
    auto w = start(QString());
    const QString file = dataPath(QStringLiteral("个人.mdb"));
    // The queued name is what the next save dialog answers, so the command runs without a real
    // dialog.
    CommonDialog::setNextFileName(file);
    trigger(*w, QStringLiteral("menu_新建个人资料库"));

    // lastFileRequest keeps what the dialog was last asked for, here its title.
    EXPECT_EQ(CommonDialog::lastFileRequest().title, QStringLiteral("请输入个人资料库文件名"));
    const auto cats = topCategories(file);
    ASSERT_EQ(cats.size(), 6u);
    for (size_t i = 0; i < cats.size(); ++i) {
        // Compared in position, so both the names and their order must match
        // LibraryFileCommands::personalCategories.
        EXPECT_EQ(cats[i].first, LibraryFileCommands::personalCategories.at(static_cast<qsizetype>(i)));
        EXPECT_EQ(cats[i].second, 32) << "personal categories carry attribute 32";
    }
    EXPECT_EQ(w->currDB(), file);
    // The history may keep the name lowercased, so either spelling is accepted.
    EXPECT_TRUE(w->historyList().contains(file.toLower()) || w->historyList().contains(file));
    // The tree shows them under the root, in the same order.
    QTreeWidgetItem *root = node(*w, 1);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 6);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("我的文档"));
    EXPECT_EQ(root->child(5)->text(0), QStringLiteral("我的图书"));
}

// 个人资料库 with each write and each sync below it failed in turn (once, and from then on): the creation, the root
// row its first open writes and its categories are one making, said done, in doubt in the one form, or failed with
// the reason; never failed without one, and never opened unless done.
TEST_F(LibraryFileCommandsTest, APersonalLibraryOnAFailingDiskSaysWhatStandsAndWhy)
{
    auto w = start(QString());
    int run = 0;
    // Each run gets a folder of its own (p1, p2, …), so a file half made by one run never stands
    // at the next run's name, and the fault plan is aimed at that folder through under.
    const auto make = [&](const platform::IoFault::Plan &plan, int &seen) {
        const QString folder = dataPath(QStringLiteral("p%1").arg(++run));
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/个人.mdb");
        CommonDialog::setNextFileName(file);
        platform::IoFault::Plan armed = plan;
        armed.under = folder;
        {
            // The fault lasts only while the command runs, and seen is read before the scope ends
            // and takes the count with it.
            platform::IoFaultScope scope(armed);
            trigger(*w, QStringLiteral("menu_新建个人资料库"));
            seen = platform::IoFault::seen();
        }
        return file;
    };
    const struct
    {
        platform::IoFault::Op op;
        int error;
        const char *name;
    } kinds[] = {{platform::IoFault::Write, ENOSPC, "write"}, {platform::IoFault::Sync, EIO, "sync"}};
    int inDoubt = 0, failed = 0;
    for (const auto &k : kinds) {
        int calls = 0;
        // A first run with no error fails nothing and only counts the matching calls; that count
        // bounds the nth below.
        const QString counted = make({k.op, 0, 0, true, QString()}, calls);
        // Made whole, it is opened (and the panel then speaks of the tree).
        ASSERT_EQ(w->currDB(), counted);
        ASSERT_GT(calls, 0);
        // Every counted call is failed once and then from that call on: with 3 calls, six runs.
        for (int nth = 1; nth <= calls; ++nth) {
            for (const bool sticky : {false, true}) {
                SCOPED_TRACE(testing::Message() << k.name << ' ' << nth << (sticky ? " and every later" : ""));
                int seen = 0;
                const QString file = make({k.op, nth, k.error, sticky, QString()}, seen);
                const QString what = QStringLiteral("个人资料库<") + file + u'>';
                const QString said = w->panelText(1);
                // Opened means the command took it as made, so all six categories must be in the
                // file.
                if (w->currDB() == file) {
                    EXPECT_EQ(topCategories(file).size(), 6u) << "opened though not made whole";
                    continue;
                }
                // The in-doubt form ends with the fixed sentence and puts its reason before the
                // name, so it never starts with the name and never uses the word for failure.
                if (said.endsWith(what + QStringLiteral("是否已建立不能确定，请重新打开书库查看。"))) {
                    ++inDoubt;
                    EXPECT_FALSE(said.startsWith(what)) << "the reason comes first: " << said.toStdString();
                    EXPECT_FALSE(said.contains(QStringLiteral("失败"))) << said.toStdString();
                    continue;
                }
                ++failed;
                // A failure must give a reason after the head; a head with nothing after it fails
                // the check.
                const QString head = what + QStringLiteral("建立失败: ");
                EXPECT_TRUE(said.startsWith(head) && said.size() > head.size()) << said.toStdString();
            }
        }
    }
    // The counts gather over both kinds and every nth, so each outcome only has to show somewhere
    // among all the runs.
    EXPECT_GT(inDoubt, 0) << "a commit whose sync failed, the first open's root row among them";
    EXPECT_GT(failed, 0);
}

TEST_F(LibraryFileCommandsTest, ThePersonalLibraryIsProposedInTheWorkFolderOrTheDocumentsFolderWithItsName)
{
    ASSERT_TRUE(QDir(dataPath(QString())).mkdir(QStringLiteral("库")));
    const QString folder = dataPath(QStringLiteral("库"));
    // A home of the test's own, with its documents folder.
    const QString documents = dataPath(QStringLiteral("家/Documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    // For the test's life the home folder is 家, whose Documents the proposal falls back to.
    const testsupport::FakeHome fakeHome(dataPath(QStringLiteral("家")));
    const Library open = makeLibrary(dataPath(QStringLiteral("库/藏书.mdb")));
    auto w = start(QString());
    // The open dialog remembers the library chosen in it; no later proposal may offer that file.
    CommonDialog::setNextFileName(open.path);
    // Clicking Command1 runs the open dialog, which takes the queued name and opens that library.
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    ASSERT_EQ(w->currDB(), open.path);
    // Opening leaves the work folder empty, so every proposal below comes from the case's own work
    // folder.
    EXPECT_EQ(ModPublic::workPath(), QString()) << "opening a library leaves the work folder alone";

    struct Case
    {
        QString workFolder;
        bool personalExists;
        QString folder;
        QString fileName;
    };
    const QString name = QStringLiteral("个人资料库");
    // An empty work folder and one at the root both give Documents; the library folder, with or
    // without its trailing separator, gives itself; the name stays the same even when a file of
    // that name already stands there.
    const Case cases[] = {
        {QString(), false, documents, name},
        // The root is never proposed: a quick Enter would write there.
        {QStringLiteral("/藏书.mdb"), false, documents, name},
        {folder + QLatin1Char('/'), false, folder, name},
        {folder, false, folder, name},
        {folder + QLatin1Char('/'), true, folder, QStringLiteral("个人资料库")},
        {folder, true, folder, QStringLiteral("个人资料库")},
    };
    for (const Case &c : cases) {
        ModPublic::setWorkPath(c.workFolder);
        // Whichever spelling is set, the work folder reads back with one trailing separator.
        EXPECT_TRUE(!c.workFolder.startsWith(folder) || ModPublic::workPath() == folder + QLatin1Char('/'))
            << "the work folder keeps its separator";
        if (c.personalExists)
            testsupport::writeFile(folder + QStringLiteral("/个人资料库.mdb"), "x");
        CommonDialog::setNextFileName(QString());
        trigger(*w, QStringLiteral("menu_新建个人资料库"));
        const CommonDialog::FileRequest asked = CommonDialog::lastFileRequest();
        const std::string label = c.workFolder.toStdString() + (c.personalExists ? " (exists)" : "");
        EXPECT_EQ(asked.title, QStringLiteral("请输入个人资料库文件名")) << label;
        EXPECT_FALSE(asked.open) << label;
        EXPECT_EQ(asked.folder, c.folder) << label;
        EXPECT_EQ(asked.fileName, c.fileName) << label;
        // Removed so the next case starts without the file.
        QFile::remove(folder + QStringLiteral("/个人资料库.mdb"));

        // A new empty library proposes no name at all.
        CommonDialog::setNextFileName(QString());
        trigger(*w, QStringLiteral("menu_建立新书库"));
        EXPECT_EQ(CommonDialog::lastFileRequest().fileName, QString()) << label;
    }
    EXPECT_EQ(w->currDB(), open.path);
    // Cleared so the last check below can only come from the home folder.
    ModPublic::setWorkPath(QString());

    // Without a documents folder: the home folder.
    ASSERT_TRUE(QDir(documents).removeRecursively());
    CommonDialog::setNextFileName(QString());
    trigger(*w, QStringLiteral("menu_新建个人资料库"));
    EXPECT_EQ(CommonDialog::lastFileRequest().folder, dataPath(QStringLiteral("家")));
}

TEST_F(LibraryFileCommandsTest, TheOpenDialogPutsTheWindowPointerBackOnEveryWayOut)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString text = dataPath(QStringLiteral("文本.mdb"));
    testsupport::writeFile(text, "plain text");
    auto w = start(QString());
    // The three ways out: cancelled, a file that is no library, and a library.
    for (const QString &chosen : {QString(), text, lib.path}) {
        CommonDialog::setNextFileName(chosen);
        // A file that is no library is said in a box.
        if (chosen == text)
            MessageBox::setNextAnswer(MessageBox::vbOK);
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        // Both the window's own cursor and the application's override are checked, since the open
        // may leave either behind.
        EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor) << chosen.toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << chosen.toStdString();
    }
    EXPECT_EQ(w->currDB(), lib.path);

    // While the user chooses in the real dialog (minutes, perhaps), nothing is busy: the hourglass is the open's.
    Qt::CursorShape whileChoosing = Qt::WaitCursor;
    bool overrideWhileChoosing = true;
    {
        // The handler runs inside the real dialog while it is up, reads both cursors there and
        // rejects it.
        User chooser({[&](QDialog *d) {
            whileChoosing = w->cursor().shape();
            overrideWhileChoosing = QApplication::overrideCursor() != nullptr;
            d->reject();
        }});
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        EXPECT_EQ(chooser.played(), 1);
    }
    EXPECT_EQ(whileChoosing, Qt::ArrowCursor) << "the window was busy while the dialog was up";
    EXPECT_FALSE(overrideWhileChoosing);
    EXPECT_EQ(w->currDB(), lib.path);

    // While the library it opens asks for its password, the window shows the hourglass.
    const Library locked = makeLibrary(dataPath(QStringLiteral("有口令.mdb")), true);
    Qt::CursorShape meanwhile = Qt::ArrowCursor;
    User user({typePassword(kLibraryPassword, [&](QDialog *) { meanwhile = w->cursor().shape(); })});
    CommonDialog::setNextFileName(locked.path);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(meanwhile, Qt::WaitCursor);
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(w->currDB(), locked.path);
}

TEST_F(LibraryFileCommandsTest, ANewLibraryIsCreatedOpenedAndRemembered)
{
    auto w = start(QString());
    const QString file = dataPath(QStringLiteral("新书库.mdb"));
    CommonDialog::setNextFileName(file);
    // On success createNewLibrary returns the name it made; on refusal it returns an empty string,
    // as the next test shows.
    EXPECT_EQ(LibraryFileCommands::createNewLibrary(w.get()), file);
    EXPECT_EQ(w->currDB(), file);
    EXPECT_EQ(recordCount(file), 1) << "an empty library holds its root only";
    // The first history entry shows the file name without its folder.
    EXPECT_EQ(w->findChild<QAction *>(QStringLiteral("menu_历史书库文件s_0"))->text(), QStringLiteral("新书库.mdb"));
}

TEST_F(LibraryFileCommandsTest, CancelledDialogsChangeNothing)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QString before = w->panelText(1);
    for (const QString &name : {QStringLiteral("menu_建立新书库"), QStringLiteral("menu_新建个人资料库"),
                                QStringLiteral("menu_复制当前书库")}) {
        CommonDialog::setNextFileName(QString());
        trigger(*w, name);
        EXPECT_EQ(w->currDB(), lib.path) << name.toStdString();
        // The panel text is unchanged, so a cancel says nothing.
        EXPECT_EQ(w->panelText(1), before) << name.toStdString();
    }
}

TEST_F(LibraryFileCommandsTest, AnExistingFileIsReplacedOnlyAfterTheQuestion)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const Library other = makeLibrary(dataPath(QStringLiteral("旧库.mdb")));
    const qint32 full = recordCount(other.path);
    auto w = start(lib.path);

    CommonDialog::setNextFileName(other.path);
    MessageBox::setNextAnswer(MessageBox::vbNo);
    // Declining the question ends the command: nothing is returned, the panel says it failed, and
    // the old file keeps every record.
    EXPECT_EQ(LibraryFileCommands::createNewLibrary(w.get()), QString());
    EXPECT_EQ(MessageBox::lastText(), other.path + QStringLiteral(" 存在. 要覆盖吗?"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("书库<") + other.path + QStringLiteral(">建立失败!"));
    EXPECT_EQ(recordCount(other.path), full) << "declining keeps the old library whole";
    EXPECT_EQ(w->currDB(), lib.path);

    CommonDialog::setNextFileName(other.path);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    EXPECT_EQ(LibraryFileCommands::createNewLibrary(w.get()), other.path);
    // Accepting replaces the file with an empty library, its root alone.
    EXPECT_EQ(recordCount(other.path), 1);
    EXPECT_EQ(w->currDB(), other.path);
}

TEST_F(LibraryFileCommandsTest, ACopyHoldsEveryRecordAndLeavesTheOpenLibraryOpen)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const Library old = makeLibrary(dataPath(QStringLiteral("目标.mdb")));
    const qint32 full = recordCount(lib.path);
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(old.path));
        // An extra category in the target: if it were kept, the category lists below would differ,
        // so equal lists show the target was replaced and not merged into.
        b.insertPathBT(QStringLiteral("多余"), 1, 0);
        b.closeDB();
    }
    auto w = start(lib.path);
    CommonDialog::setNextFileName(old.path);
    const int boxes = MessageBox::shownCount();
    trigger(*w, QStringLiteral("menu_复制当前书库"));
    EXPECT_EQ(MessageBox::shownCount(), boxes) << "a copy replaces the target without a question";
    EXPECT_EQ(w->panelText(1), QStringLiteral("新书库<") + old.path + QStringLiteral(">复制成功!"));
    EXPECT_EQ(recordCount(old.path), full);
    EXPECT_EQ(topCategories(old.path), topCategories(lib.path));
    EXPECT_EQ(w->currDB(), lib.path);
    // The copy is not opened, so it does not enter the history.
    EXPECT_FALSE(w->historyList().contains(old.path));
}

TEST_F(LibraryFileCommandsTest, CopyingOntoItsOwnFileIsRefusedWhateverTheSpelling)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString link = dataPath(QStringLiteral("别名.mdb"));
    ASSERT_TRUE(QFile::link(lib.path, link));
    const qint32 full = recordCount(lib.path);
    auto w = start(lib.path);
    // The same file spelled through ./ and, in the loop below, through a link: the refusal must
    // hold for each spelling.
    const QString dotted = dataPath(QStringLiteral(".")) + QStringLiteral("/./藏书.mdb");
    // The save dialog says it before anything is asked or written, and asks for another name (cancelled here).
    for (const QString &target : {lib.path, dotted, link}) {
        const int shown = MessageBox::shownCount();
        CommonDialog::setNextFileName(target);
        // The second queued answer cancels the dialog's ask for another name; dropNextAnswers
        // giving 0 shows both answers were used.
        CommonDialog::setNextFileName(QString());
        MessageBox::setNextAnswer(MessageBox::vbOK);
        trigger(*w, QStringLiteral("menu_复制当前书库"));
        EXPECT_EQ(MessageBox::shownCount(), shown + 1);
        EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("本程序打开着的书库")))
            << MessageBox::lastText().toStdString();
        EXPECT_EQ(CommonDialog::dropNextAnswers(), 0);
        EXPECT_EQ(recordCount(lib.path), full) << target.toStdString();
    }
    // The open library still answers.
    EXPECT_EQ(w->cbooks()->BTByID(lib.literature), QStringLiteral("文学"));
}

TEST_F(LibraryFileCommandsTest, RecomputedSizeStoresZeroForAnEmptiedCategory)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    ASSERT_GT(w->cbooks()->sizeByid(lib.literature), 0);
    // With the novel and the poem gone, the literature category keeps a stale nonzero total that
    // the recompute must set to 0.
    ASSERT_TRUE(w->cbooks()->deletePath(lib.novel));
    ASSERT_TRUE(w->cbooks()->deletePath(lib.poem));

    trigger(*w, QStringLiteral("menu_重新计算类大小"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("新大小为: 0K"));
    EXPECT_EQ(w->cbooks()->sizeByid(lib.literature), 0) << "no stale total may stay behind";

    // A non-empty category gets the sum of everything below it.
    click(*w, node(*w, lib.pictures));
    // A stale 1 is stored first, so a recompute that stores nothing would leave it, and the check
    // below would see it.
    w->cbooks()->changeSize(lib.pictures, 1);
    trigger(*w, QStringLiteral("menu_重新计算类大小"));
    const qint32 total = childrenSize(*w->cbooks(), lib.pictures);
    ASSERT_GT(total, 1);
    EXPECT_EQ(w->cbooks()->sizeByid(lib.pictures), total);
    // The panel shows the stored total in the form lenKstr gives it.
    EXPECT_EQ(w->panelText(1), QStringLiteral("新大小为: ") + clsFilePath().lenKstr(total, false));
}

// Whatever read of the command fails, it never shows a total it could not read (as 0K) nor stores one: either
// the true total is shown and stored, or the failure is said and the stored total stays.
TEST_F(LibraryFileCommandsTest, ARecomputedSizeThatCannotBeReadIsNeitherShownNorStored)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.pictures));
    const qint32 total = childrenSize(*w->cbooks(), lib.pictures);
    ASSERT_GT(total, 1);
    const QString shown = QStringLiteral("新大小为: ") + clsFilePath().lenKstr(total, false);
    const auto recompute = [&](const platform::IoFault::Plan &plan) {
        // The stale 1 again; the check after a failed read expects this value to stay.
        w->cbooks()->changeSize(lib.pictures, 1);
        {
            // Another program's write makes the command's reads go to the disk.
            ctreebook other;
            EXPECT_TRUE(other.openDB(lib.path));
            // A write through a second book, so the window's book must read the file again.
            EXPECT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
            other.closeDB();
        }
        // A read that fails before the walk (the look at the category's lock) is told in a box: closed.
        testsupport::User boxes;
        // The panel is cleared first, so an empty panel after the command means the failure went
        // to a box.
        w->showmsg(QString(), 0);
        platform::IoFaultScope scope(plan);
        trigger(*w, QStringLiteral("menu_重新计算类大小"));
        return platform::IoFault::seen();
    };
    // A first pass fails no read and counts the reads under the data folder; it must show and
    // store the true total.
    const int reads = recompute({platform::IoFault::Read, 0, EIO, false, dataPath(QString())});
    ASSERT_EQ(w->panelText(1), shown);
    ASSERT_GT(reads, 0);
    int refused = 0;
    for (int k = 1; k <= reads; ++k) {
        // Each pass fails only the k-th read, once.
        recompute({platform::IoFault::Read, k, EIO, false, dataPath(QString())});
        const QString said = w->panelText(1);
        if (said == shown) {
            EXPECT_EQ(w->cbooks()->sizeByid(lib.pictures), total) << k;
            continue;
        }
        // Only a failure said in the panel is counted; one said in a box leaves the panel empty.
        refused += said.isEmpty() ? 0 : 1;
        EXPECT_FALSE(said.startsWith(QStringLiteral("新大小为"))) << k << ": " << said.toStdString();
        EXPECT_EQ(w->cbooks()->sizeByid(lib.pictures), 1) << k << ": " << said.toStdString();
    }
    EXPECT_GT(refused, 0) << "no failed read reached the command";
}

// A size the full disk refuses is not shown as the new size.
TEST_F(LibraryFileCommandsTest, ARecomputedSizeTheDiskRefusesIsReportedAsNotSaved)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    w->cbooks()->changeSize(lib.literature, 1);
    {
        // Every write from the first on fails as a full disk, so the new total can never be
        // stored.
        platform::IoFaultScope full({platform::IoFault::Write, 1, ENOSPC, true, dataPath(QString())});
        trigger(*w, QStringLiteral("menu_重新计算类大小"));
        // fired shows a write really was failed, so the message below comes from the refused save.
        EXPECT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(w->panelText(1), QStringLiteral("新大小保存失败：磁盘空间不足"));
    // The stored value stays the 1 set before.
    EXPECT_EQ(w->cbooks()->sizeByid(lib.literature), 1);
}

TEST_F(LibraryFileCommandsTest, SizeOfAProtectedCategoryNotOpenedAsksForItsPassword)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    // A stale 7 that only a recompute reading below the category could change.
    w->cbooks()->changeSize(lib.secret, 7);
    // Selected with the right button: no click ran, nothing was asked yet.
    w->tvw1->setCurrentItem(node(*w, lib.secret));
    {
        // Cancelling the password prompt must end the command before anything below the category
        // is read.
        User user({cancelPrompt()});
        trigger(*w, QStringLiteral("menu_重新计算类大小"));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(w->cbooks()->sizeByid(lib.secret), 7) << "refused: nothing below it is read";
    {
        User user({typePassword(kSecretPassword)});
        trigger(*w, QStringLiteral("menu_重新计算类大小"));
        EXPECT_EQ(user.played(), 1);
    }
    // With the password typed, the total is read from below, replacing the 7 with the diary's
    // size.
    EXPECT_EQ(w->cbooks()->sizeByid(lib.secret), w->cbooks()->sizeByid(lib.diary));
}
} // namespace
