// The main window's commands on a disk that fails a read, each read of the command failed in turn (once and
// from then on): 删除 of a category with a protected category below it never deletes it while the password is
// refused, a search says it did not finish instead of "0 found", and the pre-store and import targets are set
// or say why not. A search hit that no walk from the root reaches says why it cannot be shown.
#include "filelistrows.h"
#include "filelistwait.h"
#include "managerfixture.h"
#include "readfaultrows.h"

#include "manager/FilePane.h"
#include "platform/iofault.h"
#include "store/ctreebook.h"
#include "support/testsupport.h"
#include "ui/ReportListSink.h"
#include "ui/mListviewDefs.h"

#include <QComboBox>
#include <QDir>

#include <functional>

using namespace managerfixture;
using platform::IoFault;

namespace {
class ListingFaultWindowTest : public ManagerTest
{
protected:
    // 文学 with a protected 秘密节 (two texts) below it and two open texts in 小说, beside the fixture's own
    // records.
    void SetUp() override
    {
        ManagerTest::SetUp();
        original = dataPath(QStringLiteral("藏书.mdb"));
        lib = makeLibrary(original);
        ctreebook b;
        ASSERT_TRUE(b.openDB(original));
        hidden = b.insertPathBT(QStringLiteral("秘密节"), lib.literature, 0);
        for (const char *t : {"密卷一", "密卷二"})
            ASSERT_GT(b.insertText(hidden, QString::fromUtf8(t), QStringLiteral("x"), 0), 0);
        for (const char *t : {"公开卷一", "公开卷二"})
            ASSERT_GT(b.insertText(lib.novels, QString::fromUtf8(t), QStringLiteral("x"), 0), 0);
        qint32 id = hidden;
        ASSERT_TRUE(b.putPasswd(QStringLiteral("pw"), id));
        b.closeDB();
    }

    // Starts a window on a fresh copy, runs `act` with the nth read failed (0: only counted) and hands the
    // window's status line and the file to `check`; answers the reads counted.
    int run(int nth, bool sticky, const std::function<void(FormZelvaneManager &)> &prepare,
            const std::function<void(FormZelvaneManager &)> &act,
            const std::function<void(const QString &status, ctreebook &readBack)> &check)
    {
        const QString path = dataPath(QStringLiteral("row%1.mdb").arg(rows++));
        readfaultrows::copyLibrary(original, path);
        int seen = 0;
        QString status;
        {
            auto w = start(path);
            prepare(*w);
            readfaultrows::changedElsewhere(path);
            {
                platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, path));
                act(*w);
                seen = IoFault::seen();
            }
            status = w->panelText(1);
        }
        ctreebook back;
        EXPECT_TRUE(back.openDB(path));
        check(status, back);
        back.closeDB();
        return seen;
    }

    void eachRead(const std::function<void(FormZelvaneManager &)> &prepare,
                  const std::function<void(FormZelvaneManager &)> &act,
                  const std::function<void(const QString &status, ctreebook &readBack)> &check)
    {
        readfaultrows::eachRead([&](int nth, bool sticky) { return run(nth, sticky, prepare, act, check); });
    }

    QString original;
    Library lib;
    qint32 hidden = 0;
    int rows = 0;
};
} // namespace

TEST_F(ListingFaultWindowTest, DeleteWithThePasswordRefusedKeepsTheCategoryWhateverReadFails)
{
    eachRead([this](FormZelvaneManager &w) { w.tvw1->setCurrentItem(node(w, lib.literature)); },
             [](FormZelvaneManager &w) {
                 const int boxes = MessageBox::shownCount();
                 // A box that says why the walk was refused is answered as a user closes it.
                 MessageBox::setNextAnswer(MessageBox::vbOK);
                 {
                     // Every password prompt is refused; a walk that could not list asks none.
                     User user({cancelPrompt()});
                     trigger(w, QStringLiteral("menu_删除"));
                     EXPECT_LE(user.played(), 1);
                     EXPECT_EQ(user.unexpected(), 0);
                 }
                 MessageBox::dropNextAnswers();
                 if (MessageBox::shownCount() > boxes) {
                     EXPECT_NE(MessageBox::lastText(), QStringLiteral("确实要删除<文学>吗？"))
                         << "the confirmation comes only after every password";
                 }
             },
             [this](const QString &status, ctreebook &back) {
                 EXPECT_FALSE(status.contains(QStringLiteral("删除成功"))) << status.toStdString();
                 EXPECT_TRUE(back.isPath(lib.literature));
                 EXPECT_TRUE(back.isPath(hidden));
                 std::vector<qint32> items;
                 const readResult<qint32> kept = back.getNRSubID(hidden, items, QString());
                 EXPECT_EQ(kept.value(), 2);
             });
}

TEST_F(ListingFaultWindowTest, ATitleSearchSaysItDidNotFinishInsteadOfZeroFound)
{
    eachRead([](FormZelvaneManager &) {},
             [](FormZelvaneManager &w) {
                 w.Text1->setText(QStringLiteral("卷"));
                 const int at = w.Combo4->findText(QStringLiteral("查找标题"));
                 ASSERT_GE(at, 0);
                 testsupport::chooseInCombo(w.Combo4, at);
                 QApplication::processEvents();
             },
             [](const QString &status, ctreebook &) {
                 // The two open texts are found; the two in the protected category stay hidden.
                 if (status.contains(QStringLiteral("查找没有完成"))) {
                     EXPECT_TRUE(status.contains(QStringLiteral("磁盘读写错误"))) << status.toStdString();
                 } else {
                     EXPECT_TRUE(status.startsWith(QStringLiteral("共找到 2 条记录。"))) << status.toStdString();
                 }
             });
}

TEST_F(ListingFaultWindowTest, ThePreStoreTargetIsSetOrSaysWhy)
{
    eachRead(
        [this](FormZelvaneManager &w) {
            click(w, node(w, lib.literature));
            click(w, node(w, lib.novels));
            // An item stands for the category that holds it.
            w.tvw1->setCurrentItem(node(w, lib.novel));
        },
        [](FormZelvaneManager &w) { trigger(w, QStringLiteral("menu_将当前库设为预存库")); },
        [](const QString &status, ctreebook &) {
            if (!status.startsWith(QStringLiteral("当前书库已被设为预存库"))) {
                EXPECT_EQ(status, QStringLiteral("预存库没有设置: 磁盘读写错误"));
            }
        });
}

// 导入选定文件到当前书类 aimed at an item stores into the item's category, or says why it stored nothing.
TEST_F(ListingFaultWindowTest, AnImportAimedAtAnItemGoesIntoItsCategoryOrSaysWhy)
{
    const QString folder = dataPath(QStringLiteral("散文"));
    ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::writeFile(folder + QStringLiteral("/背影.txt"), "我与父亲不相见");
    eachRead(
        [this, &folder](FormZelvaneManager &w) {
            auto *folderNode = new QTreeWidgetItem(w.tvw2);
            folderNode->setData(0, mListviewDefs::TagRole, folder);
            w.tvw2->setCurrentItem(folderNode);
            QApplication::processEvents();
            // The pane lists the folder; the user selects the file.
            w.filePane()->refreshFileList();
            filelistwait::untilListed(*w.filePane());
            const QModelIndex row = filelistrows::rowOf(w.ListView1, QStringLiteral("背影.txt"));
            ASSERT_TRUE(row.isValid());
            w.ListView1->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // The target is 说明, an item under the root.
            w.tvw1->setCurrentItem(node(w, lib.readme));
        },
        [](FormZelvaneManager &w) { trigger(w, QStringLiteral("menu_导入选定文件到当前书类")); },
        [](const QString &status, ctreebook &back) {
            dao::Snapshot s = back.myDB().OpenRecordset(QStringLiteral("SELECT pid FROM tree WHERE bt = ?"),
                                                        {QStringLiteral("背影")});
            QList<qint32> parents;
            for (; !s.Eof(); s.MoveNext())
                parents << s.value(0).toInt();
            EXPECT_LE(parents.size(), 1);
            EXPECT_TRUE(parents.isEmpty() || parents.first() == 1) << "stored under the item's own category";
            if (status == QStringLiteral("共 1 个文件装入成功.")) {
                EXPECT_EQ(parents, QList<qint32>{1});
            } else {
                // A failure with its reason: the disk's, also for a read failed inside the import's own write.
                EXPECT_TRUE(status.startsWith(QStringLiteral("导入失败: ")) &&
                            status.size() > QStringLiteral("导入失败: ").size())
                    << status.toStdString();
                EXPECT_TRUE(status.contains(QStringLiteral("磁盘读写错误"))) << status.toStdString();
            }
        });
}

// Through damage a category became its own ancestor: a title search still finds the item inside, and a double
// click on the hit says why the tree cannot show it instead of doing nothing.
TEST_F(ListingFaultWindowTest, AHitInsideALoopedTreeSaysWhyItCannotBeShown)
{
    const QString path = dataPath(QStringLiteral("环.mdb"));
    readfaultrows::copyLibrary(original, path);
    qint32 inner = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(path));
        const qint32 outer = b.insertPathBT(QStringLiteral("环甲"), 1, 0);
        const qint32 middle = b.insertPathBT(QStringLiteral("环乙"), outer, 0);
        inner = b.insertText(middle, QStringLiteral("环中书"), QStringLiteral("x"), 0);
        ASSERT_GT(inner, 0);
        b.myDB().Execute(QStringLiteral("UPDATE tree SET pid = ? WHERE id = ?"), {middle, outer});
        b.closeDB();
    }
    auto w = start(path);
    w->Text1->setText(QStringLiteral("环中"));
    testsupport::chooseInCombo(w->Combo4, w->Combo4->findText(QStringLiteral("查找标题")));
    QApplication::processEvents();
    ASSERT_EQ(w->ListView2->topLevelItemCount(), 1) << w->panelText(1).toStdString();
    QTreeWidgetItem *hit = w->ListView2->topLevelItem(0);
    const QPoint at = w->ListView2->visualItemRect(hit).center();
    QTest::mouseClick(w->ListView2->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w->ListView2->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(w->panelText(1), QStringLiteral("不能定位<环中书>: 它的上级书类首尾相连成环，书库的目录已损坏"));
    EXPECT_EQ(node(*w, inner), nullptr);
}
