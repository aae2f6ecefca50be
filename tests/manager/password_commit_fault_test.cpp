// The three password commands of the main window on a failing disk.
// With each sync of the command failed in turn (once and from then on), a commit whose sync failed may hold the
// new password at the next open or not: the window never calls it a cancel or a failure; it says the change is
// unknown, and until the library is opened again no check takes the old password (or the old lack of one) as
// certain. Each run is read back as a crash at that moment leaves the file and after a normal close.
// With each read of 清除所有子类口令 failed in turn, no category is ever opened without the library password.
#include "managerfixture.h"

#include "crashcopy.h"
#include "display/TextView.h"
#include "platform/iofault.h"
#include "readfaultrows.h"
#include "store/libraryLocks.h"
#include "ui/Form更改口令.h"

#include <QDir>
#include <QFile>
#include <QTextDocument>

using namespace managerfixture;
using platform::IoFault;

namespace {
const QString kNewPassword = QStringLiteral("新口令");
const QString kChangeUnknown = QStringLiteral("磁盘读写错误，口令是否已更改不能确定，请重新打开书库查看。");
const QString kClearUnknown = QStringLiteral("磁盘读写错误，子类口令是否已清除不能确定，请重新打开书库查看。");
const QString kRefusedInDoubt = QStringLiteral("不能确认口令: 口令是否已更改不能确定，请重新打开书库查看。");
const QString kNoLibraryPassword = QStringLiteral("本书库无口令，请先设置书库口令，无书库口令不能更改子类口令！");

// Fills Form更改口令 with the old and the new password and confirms.
Step changeTo(const QString &old, const QString &fresh)
{
    return [old, fresh](QDialog *d) {
        auto *dialog = dynamic_cast<Form更改口令 *>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->Text1->setText(old);
        dialog->Text2->setText(fresh);
        dialog->Text3->setText(fresh);
        dialog->Command1->click();
    };
}

// Which password the category's row holds in the file at path, opened afresh (a log beside it replayed):
// "old", "new", "none" (no flag) or what else it found.
QString passwordIn(const QString &path, qint32 id, const QString &old)
{
    ctreebook b;
    EXPECT_TRUE(b.openDB(path)) << path.toStdString();
    qint32 cid = id;
    const readResult<QString> mark = b.getPasswdResult(cid, true);
    if (mark.isFailed())
        return QStringLiteral("unreadable");
    if (mark.value() == QLatin1String("ok"))
        return QStringLiteral("none");
    if (b.verifyPasswd(id, old))
        return QStringLiteral("old");
    if (b.verifyPasswd(id, kNewPassword))
        return QStringLiteral("new");
    return QStringLiteral("other");
}

class PasswordCommitFaultTest : public ManagerTest
{
protected:
    // A copy of the library file and its log into folder, as a crash now would leave them.
    static QString crashCopy(const QString &path, const QString &folder)
    {
        return testsupport::libraryAsACrashLeavesIt(path, folder + QStringLiteral("/crash.mdb"));
    }
};

struct PasswordCase
{
    const char *command;
    qint32 Library::*category; // whose password changes (root: nullptr)
    bool clearsAll;
};
} // namespace

TEST_F(PasswordCommitFaultTest, AChangeWhoseSyncFailedIsUnknownAndClosedUntilTheLibraryIsOpenedAgain)
{
    const PasswordCase cases[] = {
        {"menu_更改书库口令", nullptr, false},
        {"menu_更改选定类型口令", &Library::secret, false},
        {"menu_清除所有子类口令", nullptr, true},
    };
    int round = 0, runs = 0, unknown = 0, newAfterCrash = 0;
    for (const PasswordCase &c : cases) {
        SCOPED_TRACE(c.command);
        // One run of the command with the plan armed on the library's folder; what the window said.
        const auto once = [&](const IoFault::Plan &armed, Library &lib, QString &shown,
                              std::unique_ptr<FormZelvaneManager> &w) {
            const QString folder = dataPath(QStringLiteral("r%1").arg(++round));
            EXPECT_TRUE(QDir().mkpath(folder));
            // A name of its own: the window goes back to the place last read in a library of that name.
            lib = makeLibrary(folder + QStringLiteral("/藏书%1.mdb").arg(round), true);
            User user({typePassword(kLibraryPassword)});
            w = start(lib.path);
            EXPECT_TRUE(user.done());
            const qint32 id = c.category ? lib.*c.category : 1;
            const QString old = id == 1 ? kLibraryPassword : kSecretPassword;
            if (id != 1) {
                user.add(typePassword(kSecretPassword));
                click(*w, node(*w, id));
                EXPECT_TRUE(user.done());
            }
            if (!c.clearsAll)
                user.add(changeTo(old, kNewPassword));
            IoFault::Plan plan = armed;
            plan.under = folder;
            int seen = 0;
            {
                platform::IoFaultScope scope(plan);
                trigger(*w, QString::fromUtf8(c.command));
                seen = IoFault::seen();
            }
            EXPECT_TRUE(user.done());
            EXPECT_EQ(user.unexpected(), 0);
            shown = w->panelText(1);
            return seen;
        };
        Library lib;
        QString shown;
        std::unique_ptr<FormZelvaneManager> w;
        const int syncs = once({IoFault::Sync, 0, 0, true, QString()}, lib, shown, w);
        w.reset();
        ASSERT_GT(syncs, 0) << shown.toStdString();
        for (int n = 1; n <= syncs; ++n) {
            for (const bool sticky : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "sync " << n << " of " << syncs << (sticky ? " and after" : " once"));
                once({IoFault::Sync, n, EIO, sticky, QString()}, lib, shown, w);
                ++runs;
                const qint32 id = c.category ? lib.*c.category : 1;
                const QString old = id == 1 ? kLibraryPassword : kSecretPassword;
                const bool inDoubt = shown.startsWith(c.clearsAll ? kClearUnknown : kChangeUnknown);
                unknown += inDoubt ? 1 : 0;
                EXPECT_FALSE(shown.contains(QStringLiteral("取消"))) << shown.toStdString();
                if (inDoubt) {
                    // The same run takes neither password: the category (or, for the library's, everything) stays
                    // closed and says why, and the old password is not accepted.
                    // An item the tree shows from before the change is opened: the way to it is refused, with the
                    // reason, and nothing is asked.
                    const qint32 inside = c.category ? lib.diary : lib.readme;
                    User nobody;
                    const int boxes = MessageBox::shownCount();
                    MessageBox::setNextAnswer(MessageBox::vbOK);
                    doubleClick(*w, node(*w, inside));
                    QApplication::processEvents();
                    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
                    EXPECT_EQ(MessageBox::lastText(), kRefusedInDoubt);
                    EXPECT_EQ(nobody.unexpected(), 0) << "no password asked";
                    EXPECT_FALSE(w->rt1->document()->toPlainText().contains(
                        c.category ? QStringLiteral("今天天气很好") : QStringLiteral("这是一个测试书库")));
                    qint32 cid = c.clearsAll ? lib.secret : id;
                    EXPECT_TRUE(libraryLocks(*w->cbooks()).getPasswdResult(cid, false).isFailed());
                    EXPECT_FALSE(libraryLocks(*w->cbooks()).verifyPasswd(id, old));
                    EXPECT_TRUE(libraryLocks(*w->cbooks()).isBelowLockedCategory(inside).value());
                } else {
                    EXPECT_EQ(shown,
                              c.clearsAll ? QStringLiteral("子类口令已全部被清除。") : QStringLiteral("口令更改成功!"));
                }
                const QString crashed = crashCopy(lib.path, dataPath(QStringLiteral("crash%1").arg(round)));
                w.reset();
                for (const auto &[how, path] :
                     {std::pair{"as a crash leaves it", crashed}, std::pair{"after a normal close", lib.path}}) {
                    SCOPED_TRACE(how);
                    const QString holds =
                        passwordIn(path, c.clearsAll ? lib.secret : id, c.clearsAll ? kSecretPassword : old);
                    const QString rootHolds = passwordIn(path, 1, kLibraryPassword);
                    if (c.clearsAll) {
                        // Every flag goes, or none does.
                        EXPECT_EQ(holds == QLatin1String("none"), rootHolds == QLatin1String("none"));
                        if (!inDoubt) {
                            EXPECT_EQ(holds, QStringLiteral("none"));
                        } else {
                            EXPECT_TRUE(holds == QLatin1String("none") || holds == QLatin1String("old"))
                                << holds.toStdString();
                        }
                        newAfterCrash += inDoubt && holds == QLatin1String("none") && path == crashed ? 1 : 0;
                    } else if (!inDoubt) {
                        EXPECT_EQ(holds, QStringLiteral("new"));
                    } else {
                        EXPECT_TRUE(holds == QLatin1String("old") || holds == QLatin1String("new"))
                            << holds.toStdString();
                        newAfterCrash += holds == QLatin1String("new") && path == crashed ? 1 : 0;
                    }
                    expectSound(path);
                }
            }
        }
    }
    EXPECT_GT(unknown, 0);
    EXPECT_GT(newAfterCrash, 0) << "a crash can leave the change that was called unknown";
    std::cout << "[ password sync table ] " << runs << " runs, " << unknown << " unknown, " << newAfterCrash
              << " held the change after a crash\n";
}

// 清除所有子类口令 with each of its reads failed in turn, once and from then on. On a library without a
// password: the stop, or the refusal with the disk's reason; every category stays closed. On a library opened
// with its password: every flag cleared and said so, or none and the refusal said.
TEST_F(PasswordCommitFaultTest, ClearingAllRestsOnOneCheckedReadOfTheLibrarysMark)
{
    for (const bool withLibraryPassword : {false, true}) {
        SCOPED_TRACE(withLibraryPassword ? "library password" : "no library password");
        const QString original =
            dataPath(withLibraryPassword ? QStringLiteral("有口令.mdb") : QStringLiteral("无口令.mdb"));
        const Library lib = makeLibrary(original, withLibraryPassword);
        // Six more closed categories beside 保密资料.
        std::vector<qint32> closed{lib.secret};
        {
            ctreebook b;
            ASSERT_TRUE(b.openDB(original));
            for (int i = 0; i < 6; ++i) {
                qint32 id = b.insertPathBT(QStringLiteral("锁%1").arg(i), i % 2 ? lib.literature : 1, 0);
                ASSERT_TRUE(b.putPasswd(kSecretPassword, id));
                closed.push_back(id);
            }
            b.closeDB();
        }
        int round = 0, refused = 0;
        readfaultrows::eachRead([&](int nth, bool sticky) {
            const QString path = dataPath(QStringLiteral("c%1-%2.mdb").arg(withLibraryPassword).arg(++round));
            readfaultrows::copyLibrary(original, path);
            User user;
            if (withLibraryPassword)
                user.add(typePassword(kLibraryPassword));
            auto w = start(path);
            EXPECT_TRUE(user.done());
            readfaultrows::changedElsewhere(path);
            int reads = 0;
            {
                platform::IoFaultScope scope(readfaultrows::readFault(nth, sticky, path));
                trigger(*w, QStringLiteral("menu_清除所有子类口令"));
                reads = IoFault::seen();
            }
            EXPECT_EQ(user.unexpected(), 0) << "the password was given at the open";
            const QString shown = w->panelText(1);
            w.reset();
            int open = 0;
            for (const qint32 id : closed)
                open += passwordIn(path, id, kSecretPassword) == QLatin1String("none") ? 1 : 0;
            if (shown == QStringLiteral("子类口令已全部被清除。")) {
                EXPECT_TRUE(withLibraryPassword) << "cleared without a library password";
                EXPECT_EQ(open, static_cast<int>(closed.size()));
            } else {
                EXPECT_EQ(open, 0) << shown.toStdString();
                if (!withLibraryPassword) {
                    // The stop, or the refusal: a failed read never passes for a library that has a password.
                    EXPECT_TRUE(shown == QStringLiteral("不能确认口令: 磁盘读写错误") || shown == kNoLibraryPassword)
                        << shown.toStdString();
                    if (nth == 0) {
                        EXPECT_EQ(shown, kNoLibraryPassword);
                    }
                } else {
                    // A failed read never passes for a library without one; the clearing's own read may fail.
                    EXPECT_TRUE(shown == QStringLiteral("不能确认口令: 磁盘读写错误") ||
                                shown == QStringLiteral("子类口令清除失败：磁盘读写错误"))
                        << shown.toStdString();
                }
                refused += shown.startsWith(QStringLiteral("不能确认口令")) ? 1 : 0;
            }
            return reads;
        });
        EXPECT_GT(refused, 0) << "a failed read was met and refused";
    }
}
