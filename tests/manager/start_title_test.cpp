// The manager's title names a library only while that library is open: a start whose library, named on the
// command line or remembered as the last one, is held by another program or refused by its password shows the
// plain title, and so does a later open refused by its password, which leaves nothing open.
#include "common/gui/CommonDialog.h"
#include "managerfixture.h"
#include "support/otherprogramlock.h"
#include "testsupport.h"

#include "platform/IniFile.h"
#include "platform/codepage.h"
#include "ui/FormLoad.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <optional>

using namespace managerfixture;

namespace {
const QString kPlainTitle = QStringLiteral("Zelvane书库管理器");

Step titlePressCancel()
{
    return [](QDialog *d) {
        auto *cancel = d->findChild<QPushButton *>(QStringLiteral("Command2"));
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    };
}

class StartTitle : public ManagerTest
{
protected:
    // A run that opens the library (typing its password when it has one) and closes, so that the next start
    // without a command line opens it as the last library.
    void remember(const QString &path, bool protectedLibrary)
    {
        User user;
        if (protectedLibrary)
            user.add(typePassword(kLibraryPassword));
        auto w = start(path);
        ASSERT_EQ(w->windowTitle(), kPlainTitle + QStringLiteral(" -- ") + path);
        w->close();
        QApplication::processEvents();
    }
};

TEST_F(StartTitle, ALibraryRefusedAtStartIsNotNamedInTheTitle)
{
    enum class Refusal { Held, WrongPassword, Cancelled };
    struct Case
    {
        const char *name;
        Refusal refusal;
        bool lastLibrary; // named by the settings, not by the command line
    };
    const Case cases[] = {
        {"held by another program, on the command line", Refusal::Held, false},
        {"held by another program, as the last library", Refusal::Held, true},
        {"a wrong password, on the command line", Refusal::WrongPassword, false},
        {"取消 at the password, as the last library", Refusal::Cancelled, true},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Library lib = makeLibrary(dataPath(QStringLiteral("库%1.mdb").arg(run++)), c.refusal != Refusal::Held);
        if (c.lastLibrary)
            remember(lib.path, c.refusal != Refusal::Held);
        std::optional<testsupport::OtherProgramLock> other;
        User user;
        if (c.refusal == Refusal::Held) {
            other.emplace(lib.path);
            ASSERT_EQ(other->failure(), QString());
            MessageBox::setNextAnswer(MessageBox::vbOK);
        } else {
            user.add(c.refusal == Refusal::Cancelled ? titlePressCancel() : typePassword(QStringLiteral("不对")));
        }
        const int boxes = MessageBox::shownCount();
        auto w = start(c.lastLibrary ? QString() : lib.path);
        EXPECT_EQ(user.unexpected(), 0);
        if (c.refusal == Refusal::Held) {
            EXPECT_EQ(MessageBox::shownCount(), boxes + 1) << "the refusal was not said";
            EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("书库正被其他程序使用")))
                << MessageBox::lastText().toStdString();
        } else {
            EXPECT_EQ(user.played(), 1);
            EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
        }
        EXPECT_FALSE(w->cbooks()->openOK());
        EXPECT_EQ(w->tvw1->topLevelItemCount(), 0);
        EXPECT_EQ(w->windowTitle(), kPlainTitle);
        if (run == 1)
            testsupport::saveScreenshot(w.get(), QStringLiteral("manager_start_refused_title"));
        w.reset();
        other.reset();
    }
}

// An open library named in the title is closed by a later open whose password is refused: the title names none.
TEST_F(StartTitle, ALaterOpenRefusedByItsPasswordLeavesThePlainTitle)
{
    const Library open = makeLibrary(dataPath(QStringLiteral("开着.mdb")));
    const Library locked = makeLibrary(dataPath(QStringLiteral("密库.mdb")), true);
    auto w = start(open.path);
    ASSERT_EQ(w->windowTitle(), kPlainTitle + QStringLiteral(" -- ") + open.path);
    {
        User user({titlePressCancel()});
        CommonDialog::setNextFileName(locked.path);
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_FALSE(w->cbooks()->openOK());
    EXPECT_EQ(w->windowTitle(), kPlainTitle);
    // Given, it opens and is named.
    {
        User user({typePassword(kLibraryPassword)});
        CommonDialog::setNextFileName(locked.path);
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_TRUE(w->cbooks()->openOK());
    EXPECT_EQ(w->windowTitle(), kPlainTitle + QStringLiteral(" -- ") + locked.path);
}

// A start whose library is no library, or is gone (named on the command line, or the last one, removed since),
// says so as the browser does: a box naming the file, over the splash, and a line in the log; the window then
// shows no library under the plain title.
TEST_F(StartTitle, AStartWithAFileThatIsNoLibraryOrIsGoneSaysItInABoxAndTheLog)
{
    const QString garbage = dataPath(QStringLiteral("笔记.mdb"));
    testsupport::writeFile(garbage, "not a database at all");
    const QString gone = dataPath(QStringLiteral("已删除.mdb"));
    const QString said = QStringLiteral("文件<") + garbage + QStringLiteral(">不是一个书库！不能载入");
    const QString saidGone = QStringLiteral("书库文件<") + gone + QStringLiteral(">不存在！不能载入");
    // A remembered library that is not where it was is looked for in the program's folder.
    const QString saidGoneHere =
        QStringLiteral("书库文件<") + appFile(QStringLiteral("已删除.mdb")) + QStringLiteral(">不存在！不能载入");
    struct Case
    {
        const char *what;
        QString commandLine;
        QString remembered;
        QString text;
    };
    const Case cases[] = {
        {"no library on the command line", garbage, QString(), said},
        {"a file gone on the command line", gone, QString(), saidGone},
        {"the last library, gone since", QString(), gone, saidGoneHere},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.remembered.isEmpty()) {
            ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                                       QStringLiteral("系统设置"), QStringLiteral("currDB"),
                                                       c.remembered));
        }
        // Each start writes its own log, as the program's does.
        ModUI::prepareProcess();
        QPointer<FormLoad> splash = new FormLoad;
        splash->show();
        QString shown;
        bool splashShown = true;
        User user({[&](QDialog *d) {
            ASSERT_NE(qobject_cast<QMessageBox *>(d), nullptr) << "not a message box";
            if (auto *label = d->findChild<QLabel *>(QStringLiteral("MessageBoxTextLabel")))
                shown = label->text().remove(QChar(0x2068)).remove(QChar(0x2069));
            splashShown = splash && splash->isVisible();
            testsupport::saveScreenshot(d, QStringLiteral("manager_start_refused_%1").arg(++row));
            auto *box = qobject_cast<QMessageBox *>(d);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }});
        auto w = start(c.commandLine, splash);
        EXPECT_EQ(user.played(), 1) << "no box";
        EXPECT_EQ(user.unexpected(), 0);
        EXPECT_EQ(shown, c.text);
        EXPECT_FALSE(splashShown) << "the splash stood over the box";
        EXPECT_EQ(w->windowTitle(), kPlainTitle);
        EXPECT_EQ(w->tvw1->topLevelItemCount(), 0);
        const QString log = platform::fromAnsi(testsupport::readFile(appFile(QStringLiteral("zelvm_log.txt"))));
        EXPECT_TRUE(log.contains(QStringLiteral("打开书库出错：") + c.text)) << log.toStdString();
        w->close();
        QApplication::processEvents();
    }
}
} // namespace
