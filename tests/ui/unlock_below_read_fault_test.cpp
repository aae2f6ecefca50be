// The walk that asks for the passwords below a category, with each of its reads failed in turn: a level it
// cannot list may hold a protected category, so the step is refused as a refused password refuses it, and the
// user is told why; the count of closed categories says it could not be told instead of "none".
#include "ui/ModPublic_passwords.h"

#include "common/MessageBox.h"
#include "platform/iofault.h"
#include "readfaultrows.h"
#include "store/ctreebook.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::IoFault;

namespace {
class UnlockBelowReadFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        original = dir.filePath(QStringLiteral("original.mdb"));
        ctreebook b;
        ASSERT_TRUE(b.createBookMDB(original));
        ASSERT_TRUE(b.openDB(original));
        shelf = b.insertPathBT(QStringLiteral("书架"), 1, 0);
        const qint32 open = b.insertPathBT(QStringLiteral("普通节"), shelf, 0);
        ASSERT_GT(b.insertText(open, QStringLiteral("普通卷"), QStringLiteral("x"), 0), 0);
        // The protected one lies a level down, so the walk must list two levels to find it.
        const qint32 deeper = b.insertPathBT(QStringLiteral("深处"), open, 0);
        secret = b.insertPathBT(QStringLiteral("秘密节"), deeper, 0);
        ASSERT_GT(b.insertText(secret, QStringLiteral("秘密卷"), QStringLiteral("x"), 0), 0);
        qint32 id = secret;
        ASSERT_TRUE(b.putPasswd(QStringLiteral("pw"), id));
        b.closeDB();
    }

    // Runs `walk` on a fresh copy with the nth read failed (0: only counted); the reads counted.
    int row(int nth, bool sticky, const std::function<void(ctreebook &)> &walk)
    {
        const QString path = dir.filePath(QStringLiteral("row%1.mdb").arg(rows++));
        ctreebook b;
        readfaultrows::openFreshCopy(b, original, path);
        int seen = 0;
        {
            platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, path));
            walk(b);
            seen = IoFault::seen();
        }
        EXPECT_TRUE(b.isBelowLockedCategory(secret).value()) << "no password was given";
        return seen;
    }

    QTemporaryDir dir;
    QString original;
    qint32 shelf = 0, secret = 0;
    int rows = 0;
};
} // namespace

TEST_F(UnlockBelowReadFault, AWalkThatCannotListALevelRefusesAsARefusedPasswordDoes)
{
    // Every prompt is refused: the walk may answer True only after seeing that nothing below is protected,
    // which it never may here.
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "the whole subtree or nothing" : "closed ones left out");
        readfaultrows::eachRead([&](int nth, bool sticky) {
            return row(nth, sticky, [&](ctreebook &b) {
                // A box that says why the walk was refused is answered as a user closes it.
                MessageBox::setNextAnswer(MessageBox::vbOK);
                const int boxesBefore = MessageBox::shownCount();
                int asked = 0;
                int leftOut = -1;
                const bool answer =
                    static_cast<bool>(ModPublic::unlockBelow(b, shelf, whole, &leftOut, [&asked](int32_t) {
                        ++asked;
                        return false;
                    }));
                if (whole) {
                    EXPECT_FALSE(answer) << "the protected category below was never opened";
                } else if (answer) {
                    EXPECT_EQ(leftOut, 1) << "a walk that went through counts the closed one";
                }
                if (nth == 0) {
                    EXPECT_EQ(asked, 1);
                    EXPECT_EQ(MessageBox::shownCount(), boxesBefore);
                }
                const bool told = MessageBox::dropNextAnswers() == 0;
                EXPECT_EQ(told, MessageBox::shownCount() > boxesBefore);
                if (!answer && asked == 0) {
                    // Refused without a prompt: only a read that failed does that, and the user reads why.
                    EXPECT_GT(MessageBox::shownCount(), boxesBefore);
                    EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("磁盘读写错误")))
                        << MessageBox::lastText().toStdString();
                }
            });
        });
    }
}

TEST_F(UnlockBelowReadFault, ClosedCategoriesAreCountedOrSaidUnknownNeverNone)
{
    readfaultrows::eachRead([&](int nth, bool sticky) {
        return row(nth, sticky, [&](ctreebook &b) {
            const readResult<int> closed = ModPublic::closedCategoriesIn(b, shelf);
            if (closed.isFailed()) {
                EXPECT_NE(nth, 0);
                EXPECT_EQ(closed.reason(), QStringLiteral("磁盘读写错误"));
                EXPECT_TRUE(ModPublic::leftOutNote(closed).contains(QStringLiteral("磁盘读写错误")));
            } else {
                EXPECT_EQ(closed.value(), 1);
            }
        });
    });
}

// A password change on a category whose mark cannot be read: a mark read as "no password" would take an empty
// old password. It changes nothing and says why; no dialog opens.
TEST_F(UnlockBelowReadFault, APasswordChangeWhoseMarkCannotBeReadChangesNothingAndSaysWhy)
{
    // The reads of what the change reads before its dialog, counted on their own: a counting run of the change
    // itself would open the dialog.
    int reads = 0;
    {
        ctreebook b;
        readfaultrows::openFreshCopy(b, original, dir.filePath(QStringLiteral("count.mdb")));
        platform::IoFaultScope scope(readfaultrows::readFault(0, true, dir.filePath(QStringLiteral("count.mdb"))));
        qint32 cid = secret;
        ASSERT_TRUE(libraryRecords(b).isPathResult(secret).ok());
        ASSERT_FALSE(libraryLocks(b).getPasswdResult(cid, true).isFailed());
        reads = IoFault::seen();
    }
    ASSERT_GT(reads, 0);
    // From each of those reads on, the disk fails: the change never reaches its dialog.
    for (int nth = 1; nth <= reads; ++nth) {
        SCOPED_TRACE(nth);
        row(nth, true, [&](ctreebook &b) {
            MessageBox::setNextAnswer(MessageBox::vbOK);
            const int boxesBefore = MessageBox::shownCount();
            EXPECT_FALSE(ModPublic::changePassword(b, secret, QString()));
            EXPECT_EQ(MessageBox::shownCount(), boxesBefore + 1);
            EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("不能确认口令: 磁盘读写错误")))
                << MessageBox::lastText().toStdString();
        });
    }
}
