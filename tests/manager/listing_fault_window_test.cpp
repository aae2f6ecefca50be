// The main window's commands on a disk that fails a read, each read of the command failed in turn (once and
// from then on): 删除 of a category with a protected category below it never deletes it while the password is
// refused, and a search says it did not finish instead of "0 found".
#include "managerfixture.h"
#include "readfaultrows.h"

#include "platform/iofault.h"
#include "store/ctreebook.h"
#include "support/testsupport.h"

#include <QComboBox>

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
