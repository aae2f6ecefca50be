// The password dialogs driven as a user would, over a real library: the prompt opens a category only for
// the right password, the change dialog explains wrong entries and stores what it should.
#include "ui/Formps.h"
#include "ui/Form更改口令.h"
#include "ui/ModPublic_passwords.h"

#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "modaluser.h"
#include "platform/db/Recordset.h"
#include "platform/iofault.h"
#include "pumpprobe.h"
#include "store/ctreebook.h"
#include "testsupport.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {
using testsupport::Step;
using testsupport::User;

// Looks up a child line edit by its object name; the dialogs name their boxes Text1, Text2 and
// Text3, and a name that is not there gives a null pointer that the callers pass on unchecked.
QLineEdit *box(QDialog *d, const char *name)
{
    return d->findChild<QLineEdit *>(QString::fromLatin1(name));
}
// Types key by key; a character without a key of its own arrives as the text of a key press, as an input
// method delivers it.
void type(QDialog *d, const char *name, const QString &text)
{
    for (QChar c : text) {
        // For example, 'A' or a blank is pressed as a key of its own, while '文' or U+3000 goes as
        // a key event with Qt::Key_unknown that carries the character as its text.
        if (c.unicode() < 128)
            QTest::keyClick(box(d, name), c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, box(d, name), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}
void enter(QDialog *d, const char *name)
{
    // Return does whatever the dialog binds to it: in these tests it submits the prompt, and in
    // the change dialog it checks the old password and moves focus to Text2.
    QTest::keyClick(box(d, name), Qt::Key_Return);
}
void click(QDialog *d, const char *name)
{
    // A real mouse click, so the button's clicked signal fires as it would for a user; a hidden or
    // disabled button would not react.
    QTest::mouseClick(d->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
}
QString message(QDialog *d)
{
    // Label4 is the label in which the change dialog shows why it refused an entry, such as
    // 原口令不正确！.
    return d->findChild<QLabel *>(QStringLiteral("Label4"))->text();
}

// Types into the prompt and presses Enter (or clicks 确定 / 取消).
Step answer(const QString &text, const char *how = "enter")
{
    // text and how are copied into the step, because it runs only later, when the dialog opens.
    // Any value of how other than "enter" is taken as a button's object name: in these tests
    // Command1 accepts and Command2 cancels.
    return [text, how](QDialog *d) {
        type(d, "Text1", text);
        if (QString::fromLatin1(how) == QLatin1String("enter"))
            enter(d, "Text1");
        else
            click(d, how);
    };
}

// Fills the change dialog and presses 确定; the dialog must close.
Step change(const QString &oldPw, const QString &newPw, const QString &again)
{
    // The three strings are copied into the step, so they outlive the call to change() until the
    // dialog appears.
    return [=](QDialog *d) {
        type(d, "Text1", oldPw);
        type(d, "Text2", newPw);
        type(d, "Text3", again);
        click(d, "Command1");
        // If the dialog stays open, the label text is printed and shows which check refused the
        // entry.
        EXPECT_FALSE(d->isVisible()) << message(d).toStdString();
    };
}

// Each test gets a fresh library in a temporary folder: root 1, category 2 named 文学 under it, and
// one item in that category.
class PasswordDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // This file name is what the library prompts show, as in 请输入书库 书库1.mdb 口令.
        path = dir.filePath(QStringLiteral("书库1.mdb"));
        ASSERT_TRUE(book.createBookMDB(path));
        // Opened with the names tree and nr, the tables that the SQL in later tests writes into
        // directly.
        ASSERT_TRUE(book.openDB(path, QStringLiteral("tree"), QStringLiteral("nr")));
        dao::Recordset rs = book.myRS();
        // Adds the row id 2 under pid 1 with the title 文学; the category prompts name it as
        // 请输入类型<文学>口令: .
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), 2);
        rs.setValue(QStringLiteral("pid"), 1);
        rs.setValue(QStringLiteral("bt"), QStringLiteral("文学"));
        rs.setValue(QStringLiteral("path"), true);
        rs.Update();
        // The returned id is kept in item, so that the tests can ask about locks above it and
        // unlock the path down to it.
        item = book.insertRec(2, QStringLiteral("诗"), QStringLiteral("txt"), QByteArray("x"), 1, 0, false, 32);
    }
    void protect(qint32 id, const QString &pw)
    {
        qint32 cid = id;
        // A fatal assertion inside a helper returns only from protect(); the test itself goes on
        // even if storing the password failed.
        ASSERT_TRUE(book.putPasswd(pw, cid));
    }
    // The steps are handed to a User for the length of the call. The test fails unless
    // unexpected() is zero and done() is true, so a script with too many or too few steps for the
    // dialogs that open shows up.
    bool check(qint32 id, std::deque<Step> steps, const QString &title = QStringLiteral("请输入类型<文学>口令: "))
    {
        User user(std::move(steps));
        // checkPassword returns a step object; only whether it converts to true is used here. Its
        // kind is examined in the disk test.
        const bool ok = static_cast<bool>(ModPublic::checkPassword(book, id, title));
        EXPECT_EQ(user.unexpected(), 0);
        EXPECT_TRUE(user.done());
        return ok;
    }
    bool changeWith(qint32 id, std::deque<Step> steps)
    {
        User user(std::move(steps));
        // An empty string is passed as the third argument; the dialog's own label still names the
        // library file.
        const bool ok = ModPublic::changePassword(book, id, QString());
        EXPECT_EQ(user.unexpected(), 0);
        EXPECT_TRUE(user.done());
        return ok;
    }

    // Members are destroyed in reverse order, so book closes before dir deletes the folder.
    // Declaring dir after book would remove the file while the library is still open.
    QTemporaryDir dir;
    QString path;
    ctreebook book;
    qint32 item = 0;
};
} // namespace

TEST_F(PasswordDialogs, AnUnprotectedCategoryOpensWithoutADialog)
{
    // With no password set, both calls return true with no step played. Id 0 is the library as a
    // whole: once 1 is protected, check(0) asks for the library's password.
    EXPECT_TRUE(check(2, {}));
    EXPECT_TRUE(check(0, {}));
}

TEST_F(PasswordDialogs, TheRightPasswordOpensOnceForTheWholeOpening)
{
    protect(2, QStringLiteral("Abc 12"));
    EXPECT_TRUE(check(2, {[](QDialog *d) {
                          EXPECT_EQ(d->windowTitle(), QStringLiteral("请输入口令"));
                          EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Label2"))->text(),
                                    QStringLiteral("请输入类型<文学>口令: "));
                          // The blanks around the typed text are dropped, which leaves "Abc 12"
                          // with its inner space, the stored password.
                          type(d, "Text1", QStringLiteral("  Abc 12 ")); // the prompt trims what is typed
                          EXPECT_EQ(box(d, "Text1")->echoMode(), QLineEdit::Password);
                          testsupport::saveScreenshot(d, QStringLiteral("Formps"));
                          enter(d, "Text1");
                      }}));
    // Within one opening of the library a password given once is kept, so an empty script passes.
    EXPECT_TRUE(check(2, {})); // remembered: no second question
    book.closeDB();
    // Closing and reopening forgets the given password, so the dialog appears again; this time it
    // is answered with 确定 (Command1) instead of Enter.
    ASSERT_TRUE(book.openDB(path));
    EXPECT_TRUE(check(2, {answer(QStringLiteral("Abc 12"), "Command1")}));
}

TEST_F(PasswordDialogs, WrongEmptyOrCancelledNeverOpens)
{
    protect(2, QStringLiteral("Abc"));
    // Each of these refusals, a different case, an extra character, an empty entry, 取消 (Command2)
    // or Escape, returns false.
    EXPECT_FALSE(check(2, {answer(QStringLiteral("abc"))})); // case counts
    EXPECT_FALSE(check(2, {answer(QStringLiteral("Abcd"))}));
    EXPECT_FALSE(check(2, {answer(QString())}));
    EXPECT_FALSE(check(2, {answer(QStringLiteral("Abc"), "Command2")}));
    EXPECT_FALSE(check(2, {[](QDialog *d) {
                           type(d, "Text1", QStringLiteral("Abc"));
                           QTest::keyClick(d, Qt::Key_Escape);
                       }}));
    // After all those refusals the item is still counted as below a locked category.
    EXPECT_TRUE(book.isBelowLockedCategory(item).value());
}

TEST_F(PasswordDialogs, TheLibraryPromptNamesTheFile)
{
    protect(1, QStringLiteral("lib"));
    // An empty title lets the prompt build its own text, which names the library file.
    EXPECT_TRUE(check(0, {[](QDialog *d) {
                          EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Label2"))->text(),
                                    QStringLiteral("请输入书库 书库1.mdb 口令"));
                          type(d, "Text1", QStringLiteral("lib"));
                          enter(d, "Text1");
                      }},
                      QString()));
}

TEST_F(PasswordDialogs, ThePromptTrimsBlanksOnly)
{
    protect(2, QStringLiteral("Secret"));
    const struct
    {
        QString entry;
        bool opens;
    } cases[] = {
        {QStringLiteral("Secret"), true},        {QStringLiteral("  Secret   "), true},
        {QStringLiteral("Secret\u3000"), false}, // the ideographic space is a character of the password
        {QStringLiteral("\u3000Secret"), false}, {QStringLiteral("\tSecret"), false},
        {QStringLiteral("Secret\t"), false},     {QStringLiteral(" \tSecret"), false},
    };
    for (const auto &c : cases) {
        // A fresh opening of the library forgets a password given before.
        book.closeDB();
        ASSERT_TRUE(book.openDB(path));
        // Pasted, as a tab cannot be typed into the box.
        const bool opened = check(2, {[&c](QDialog *d) {
                                      box(d, "Text1")->insert(c.entry);
                                      enter(d, "Text1");
                                  }});
        EXPECT_EQ(opened, c.opens) << c.entry.toStdString();
    }
}

TEST_F(PasswordDialogs, TheChangeDialogTakesTheOldPasswordAsTypedWhenConfirmed)
{
    protect(2, QStringLiteral("old"));
    // Enter checks the old password with its surrounding blanks trimmed. 确定 compares it untrimmed,
    // so " old " is refused there until the box holds exactly "old".
    EXPECT_TRUE(changeWith(2, {[](QDialog *d) {
                               // Enter after the old password forgives blanks around it and moves on...
                               box(d, "Text1")->insert(QStringLiteral(" old "));
                               enter(d, "Text1");
                               EXPECT_TRUE(message(d).isEmpty());
                               EXPECT_EQ(d->focusWidget(), box(d, "Text2"));
                               // ...but 确定 compares it as typed.
                               type(d, "Text2", QStringLiteral("new"));
                               type(d, "Text3", QStringLiteral("new"));
                               click(d, "Command1");
                               EXPECT_TRUE(d->isVisible());
                               EXPECT_EQ(message(d), QStringLiteral("原口令不正确！"));
                               box(d, "Text1")->setText(QStringLiteral("old"));
                               click(d, "Command1");
                               EXPECT_FALSE(d->isVisible());
                           }}));
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("new")));

    // A tab belongs to the new password, as it does to what the prompt hands over.
    EXPECT_TRUE(changeWith(2, {[](QDialog *d) {
                               type(d, "Text1", QStringLiteral("new"));
                               box(d, "Text2")->insert(QStringLiteral(" new\t "));
                               box(d, "Text3")->insert(QStringLiteral(" new\t "));
                               click(d, "Command1");
                               EXPECT_FALSE(d->isVisible()) << message(d).toStdString();
                           }}));
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("new\t")));
    EXPECT_FALSE(check(2, {answer(QStringLiteral("new"))}));
    EXPECT_TRUE(check(2, {[](QDialog *d) {
                          box(d, "Text1")->insert(QStringLiteral("new\t"));
                          enter(d, "Text1");
                      }}));
}

TEST_F(PasswordDialogs, AProtectedCategoryWithoutStoredPasswordNeverOpens)
{
    // A bit is set in attr directly, without putPasswd, so the category is marked as protected
    // while no password is stored. Neither an empty entry nor any text opens it.
    book.myDB().Execute(QStringLiteral("UPDATE tree SET attr = attr | 4096 WHERE id = 2"));
    EXPECT_FALSE(check(2, {answer(QString())}));
    EXPECT_FALSE(check(2, {answer(QStringLiteral("x"))}));
}

TEST_F(PasswordDialogs, SettingChangingAndRemovingAPassword)
{
    // No password yet: the old-password box stays empty.
    EXPECT_TRUE(changeWith(2, {[](QDialog *d) {
                               EXPECT_EQ(d->windowTitle(), QStringLiteral("更改口令"));
                               EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("Label5"))->text(),
                                         QStringLiteral("更改书库 书库1.mdb 口令"));
                               type(d, "Text2", QStringLiteral("新的"));
                               type(d, "Text3", QStringLiteral("新的"));
                               testsupport::saveScreenshot(d, QStringLiteral("Form更改口令"));
                               click(d, "Command1");
                           }}));
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("新的")));

    // Spaces around the new password are stripped: " 更新 " is stored as "更新", the form the prompt
    // will send.
    EXPECT_TRUE(changeWith(2, {change(QStringLiteral("新的"), QStringLiteral(" 更新 "), QStringLiteral(" 更新 "))}));
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("更新"))); // stored trimmed, as the prompt will send it
    EXPECT_TRUE(check(2, {answer(QStringLiteral("更新"))}));

    // Both new boxes empty: the protection goes.
    EXPECT_TRUE(changeWith(2, {change(QStringLiteral("更新"), QString(), QString())}));
    qint32 id = 2;
    EXPECT_EQ(book.getPasswd(id, true), QStringLiteral("ok"));
}

// After 确定 the box goes from the screen before the new password's hash is made: the window's messages run
// (in a command, input held) while it is made, and only then is the password written.
TEST_F(PasswordDialogs, TheChangeBoxIsGoneAndPaintedOverBeforeTheHashIsMade)
{
    protect(2, QStringLiteral("old"));
    QWidget window;
    window.show();
    // The dialogs get this window as their owner. It is reset below before the local window is
    // destroyed, so that later code is left no pointer to it.
    ModPublic::setPromptOwner(&window);
    // These start at the values that fail the expectations below, so only a run of the probe, with
    // the right order inside changePassword, can make them pass.
    bool boxShown = true;
    bool inCommand = false;
    bool writtenAlready = true;
    testsupport::PumpProbe probe(1, [&] {
        boxShown = false;
        // Checks every top-level widget; any visible Form更改口令 means the box was still on screen
        // when the probe ran.
        for (QWidget *w : QApplication::topLevelWidgets())
            boxShown = boxShown || (w->isVisible() && dynamic_cast<Form更改口令 *>(w));
        inCommand = LongCommand::running();
        writtenAlready = book.verifyPasswd(2, QStringLiteral("new"));
    });
    EXPECT_TRUE(changeWith(2, {change(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new"))}));
    ModPublic::setPromptOwner(nullptr);
    // Without a probe run, the flags keep their starting values, so the test stops here rather
    // than report misleading failures.
    ASSERT_TRUE(probe.fired()) << "no message ran between the box's close and the write";
    EXPECT_FALSE(boxShown) << "the closed box was still shown while the hash was made";
    EXPECT_TRUE(inCommand);
    EXPECT_FALSE(writtenAlready) << "the password was written before the window's messages ran";
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("new")));
}

TEST_F(PasswordDialogs, WrongEntriesAreExplainedAndTheDialogStays)
{
    protect(2, QStringLiteral("old"));
    EXPECT_FALSE(changeWith(2, {[](QDialog *d) {
                                type(d, "Text1", QStringLiteral("bad"));
                                enter(d, "Text1");
                                // A wrong old password on Enter adds a request to type it again
                                // and clears Text1. On 确定 the message is shorter and the dialog
                                // stays open.
                                EXPECT_EQ(message(d), QStringLiteral("原口令不正确！, 请重新输入。"));
                                EXPECT_TRUE(box(d, "Text1")->text().isEmpty());

                                type(d, "Text1", QStringLiteral("bad"));
                                type(d, "Text2", QStringLiteral("n1"));
                                type(d, "Text3", QStringLiteral("n1"));
                                click(d, "Command1");
                                EXPECT_TRUE(d->isVisible());
                                EXPECT_EQ(message(d), QStringLiteral("原口令不正确！"));

                                box(d, "Text1")->clear();
                                type(d, "Text1", QStringLiteral("old"));
                                // Text2 still holds "n1" from before, so "n2" in Text3 fails the
                                // match check, now that the old password is right.
                                box(d, "Text3")->clear();
                                type(d, "Text3", QStringLiteral("n2"));
                                click(d, "Command1");
                                EXPECT_TRUE(d->isVisible());
                                EXPECT_EQ(message(d), QStringLiteral("新口令不正确！"));
                                testsupport::saveScreenshot(d, QStringLiteral("Form更改口令_message"));
                                // 取消 closes the dialog, so changeWith returns false and the old
                                // password is kept.
                                click(d, "Command2");
                            }}));
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("old")));

    // An unprotected category: a typed old password is wrong.
    EXPECT_FALSE(changeWith(1, {[](QDialog *d) {
                                type(d, "Text1", QStringLiteral("x"));
                                type(d, "Text2", QStringLiteral("y"));
                                type(d, "Text3", QStringLiteral("y"));
                                click(d, "Command1");
                                EXPECT_EQ(message(d), QStringLiteral("原口令不正确！"));
                                QTest::keyClick(d, Qt::Key_Escape);
                            }}));
    qint32 root = 1;
    EXPECT_EQ(book.getPasswd(root, true), QStringLiteral("ok"));
}

TEST_F(PasswordDialogs, OkIsRefusedAndCancelIsAnOrdinaryPassword)
{
    // "ok" is refused as a new password, and the message names it. "cancel" is accepted like any
    // other word, and it opens the category afterwards.
    EXPECT_TRUE(changeWith(2, {[](QDialog *d) {
                               type(d, "Text2", QStringLiteral("ok"));
                               type(d, "Text3", QStringLiteral("ok"));
                               click(d, "Command1");
                               EXPECT_TRUE(d->isVisible());
                               EXPECT_TRUE(message(d).contains(QStringLiteral("ok")));
                               type(d, "Text2", QStringLiteral("cancel"));
                               type(d, "Text3", QStringLiteral("cancel"));
                               click(d, "Command1");
                               EXPECT_FALSE(d->isVisible());
                           }}));
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("cancel")));
    EXPECT_TRUE(check(2, {answer(QStringLiteral("cancel"))}));
}

TEST_F(PasswordDialogs, AnItemHasNoPasswordDialog)
{
    // No dialog is played for an item: the change is refused at once and returns false.
    EXPECT_FALSE(changeWith(item, {}));
}

TEST_F(PasswordDialogs, AnOldDigitsFormPasswordOpensAndIsChangedToAHash)
{
    clsFilePath fp;
    // The encoded string is stored as its raw UTF-16 bytes, two per code unit, in the nr row for
    // id 2.
    const QString digits = fp.Encode(QStringLiteral("旧的"));
    book.myDB().Execute(QStringLiteral("INSERT INTO nr(id, nr) VALUES(2, ?)"),
                        {QByteArray(reinterpret_cast<const char *>(digits.utf16()), digits.size() * 2)});
    book.myDB().Execute(QStringLiteral("UPDATE tree SET attr = attr | 4096 WHERE id = 2"));
    EXPECT_TRUE(check(2, {answer(QStringLiteral("旧的"))}));
    EXPECT_TRUE(changeWith(2, {change(QStringLiteral("旧的"), QStringLiteral("新的"), QStringLiteral("新的"))}));
    qint32 id = 2;
    // After a successful change the stored form is an Argon2id hash string, and no longer the
    // older encoding.
    EXPECT_TRUE(book.getPasswd(id, true).startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("新的")));
}

TEST_F(PasswordDialogs, UnlockPathAsksForEachLockedCategoryTopDown)
{
    protect(1, QStringLiteral("lib"));
    protect(2, QStringLiteral("cat"));
    QStringList prompts;
    auto record = [&prompts](const QString &pw) {
        return [&prompts, pw](QDialog *d) {
            prompts << d->findChild<QLabel *>(QStringLiteral("Label2"))->text();
            type(d, "Text1", pw);
            enter(d, "Text1");
        };
    };
    {
        // The library's answer is accepted and the category's is wrong, so unlockPathTo fails
        // after exactly two prompts: library first, then category.
        User user({record(QStringLiteral("lib")), record(QStringLiteral("wrong"))});
        EXPECT_FALSE(ModPublic::unlockPathTo(book, item));
        EXPECT_EQ(user.played(), 2);
    }
    EXPECT_EQ(prompts,
              (QStringList{QStringLiteral("请输入书库 书库1.mdb 口令"), QStringLiteral("请输入类型<文学>口令: ")}));
    // The library's password was given: only the category is asked now.
    prompts.clear();
    {
        User user({record(QStringLiteral("cat"))});
        EXPECT_TRUE(ModPublic::unlockPathTo(book, item));
        EXPECT_EQ(user.unexpected(), 0);
    }
    EXPECT_EQ(prompts, QStringList{QStringLiteral("请输入类型<文学>口令: ")});
    // Both passwords are now remembered for this opening, so this call asks nothing; with no User
    // in scope, any dialog would block the call.
    EXPECT_TRUE(ModPublic::unlockPathTo(book, item)); // nothing left to ask
}

TEST_F(PasswordDialogs, UnlockBelowAsksEachClosedCategoryOnceAndNothingBelowARefusedOne)
{
    const qint32 a = book.insertPathBT(QStringLiteral("甲"), 2, 0);
    const qint32 a1 = book.insertPathBT(QStringLiteral("甲一"), a, 0);
    const qint32 b = book.insertPathBT(QStringLiteral("乙"), 2, 0);
    protect(a, QStringLiteral("a"));
    protect(a1, QStringLiteral("a1"));
    protect(b, QStringLiteral("b"));
    QStringList prompts;
    // An empty password rejects the dialog, which stands for a refusal; the prompt's title is
    // recorded either way.
    auto reply = [&prompts](const QString &pw) {
        return [&prompts, pw](QDialog *d) {
            prompts << d->findChild<QLabel *>(QStringLiteral("Label2"))->text();
            if (pw.isEmpty()) {
                d->reject();
                return;
            }
            type(d, "Text1", pw);
            enter(d, "Text1");
        };
    };
    const QString none;
    const struct
    {
        const char *what;
        bool whole;
        std::deque<Step> answers;
        bool result;
        int leftOut;
        QStringList asked;
        // closedCategoriesIn does not count a category inside a closed one. In the first case 甲
        // and 乙 stay closed, and 甲一 inside 甲 is not counted, which gives 2.
        int closedAfter; // what a list of 文学 leaves out afterwards
    } cases[] = {
        {"whole: the first refusal ends it", true, {reply(none)}, false, 0, {"甲"}, 2},
        {"left out: nothing asked below the refused one", false, {reply(none), reply("b")}, true, 1, {"甲", "乙"}, 1},
        {"left out: a deeper refusal", false, {reply("a"), reply("b"), reply(none)}, true, 1, {"甲", "乙", "甲一"}, 1},
        {"whole: every one given", true, {reply("a"), reply("b"), reply("a1")}, true, 0, {"甲", "乙", "甲一"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        book.closeDB(); // no password given yet
        ASSERT_TRUE(book.openDB(path, QStringLiteral("tree"), QStringLiteral("nr")));
        prompts.clear();
        // Starts at -1, so a call that never writes leftOut cannot pass as 0 or 1. It is compared
        // only when the call succeeded.
        int leftOut = -1;
        {
            User user(c.answers);
            EXPECT_EQ(static_cast<bool>(ModPublic::unlockBelow(book, 2, c.whole, &leftOut)), c.result);
            EXPECT_EQ(user.unexpected(), 0);
            EXPECT_TRUE(user.done());
        }
        QStringList expected;
        for (const QString &title : c.asked)
            expected << QStringLiteral("请输入类型<%1>口令: ").arg(title);
        EXPECT_EQ(prompts, expected);
        if (c.result) {
            EXPECT_EQ(leftOut, c.leftOut);
        }
        EXPECT_EQ(ModPublic::closedCategoriesIn(book, 2).value(), c.closedAfter);
    }
}

TEST_F(PasswordDialogs, ExpandingAProtectedNodeAsksThenFillsIt)
{
    protect(2, QStringLiteral("cat"));
    QTreeWidget tree;
    LibraryTreeSink *sink = LibraryTreeSink::of(&tree);
    // The tree is filled from root 1; the protected node 2 is then found by its key "2id", still
    // without children.
    ASSERT_TRUE(book.zlxTVW(*sink, 1, -999).ok());
    QTreeWidgetItem *node = sink->itemByKey(QStringLiteral("2id"));
    ASSERT_NE(node, nullptr);

    {
        User user({answer(QStringLiteral("dog"))});
        // A wrong password returns this status text and leaves the node empty.
        EXPECT_EQ(ModPublic::expandProtectedNode(book, &tree, QStringLiteral("2id"), true),
                  QStringLiteral("口令不正确或操作取消!"));
    }
    EXPECT_EQ(node->childCount(), 0);
    {
        User user({answer(QStringLiteral("cat"))});
        EXPECT_EQ(ModPublic::expandProtectedNode(book, &tree, QStringLiteral("2id"), true),
                  QStringLiteral("文学/1个(1K)"));
        EXPECT_EQ(user.unexpected(), 0);
    }
    EXPECT_EQ(node->childCount(), 1);
    EXPECT_TRUE(node->isExpanded());
    EXPECT_EQ(book.sizeByid(2), 1); // worked out and stored
    // A filled node, or one not in the tree, asks nothing.
    User none;
    EXPECT_EQ(ModPublic::expandProtectedNode(book, &tree, QStringLiteral("2id"), true), QString());
    EXPECT_EQ(ModPublic::expandProtectedNode(book, &tree, QStringLiteral("99id"), true), QString());
    EXPECT_EQ(none.unexpected(), 0);
}

// The stored password cannot be read while it is checked (a failing disk): neither dialog calls the typed one
// wrong. The prompt's box says the cause, and the step says the same for the status line; the change dialog
// says it in its message and stays, and a right password is taken once the disk reads again.
TEST_F(PasswordDialogs, AStoredPasswordThatCannotBeReadIsNeverCalledWrong)
{
    protect(2, QStringLiteral("old"));
    const auto failingDisk = [this] {
        // Another program's write: the next read goes to the disk, which fails from then on.
        {
            ctreebook other;
            ASSERT_TRUE(other.openDB(path, QStringLiteral("tree"), QStringLiteral("nr")));
            ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
        }
        // Armed after the other program's write, so only reads made after this point fail. It
        // stays armed until disarm().
        platform::IoFault::arm({platform::IoFault::Read, 1, EIO, true, path});
    };
    {
        const int boxes = MessageBox::shownCount();
        // The box that reports the failure is answered with OK automatically, so no user is
        // needed.
        MessageBox::setNextAnswer(MessageBox::vbOK);
        User user({[&](QDialog *d) {
            // The fault is armed inside the step, once the dialog is on screen; the failing read
            // is the one that checks the typed password.
            failingDisk();
            answer(QStringLiteral("old"))(d);
        }});
        const ModPublic::PasswordStep step =
            ModPublic::checkPassword(book, 2, QStringLiteral("请输入类型<文学>口令: "));
        // Disarmed straight after the call, so the assertions and the change dialog below start
        // with a disk that reads again.
        platform::IoFault::disarm();
        EXPECT_EQ(user.unexpected(), 0);
        EXPECT_FALSE(step);
        EXPECT_EQ(step.kind, ModPublic::PasswordStep::unreadable);
        EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
        EXPECT_EQ(MessageBox::lastText(), QStringLiteral("不能确认口令: 磁盘读写错误"));
        // The status line shows the same words as the box.
        EXPECT_EQ(step.statusText(), MessageBox::lastText());
    }
    EXPECT_TRUE(changeWith(2, {[&](QDialog *d) {
                               failingDisk();
                               type(d, "Text1", QStringLiteral("old"));
                               enter(d, "Text1");
                               // Enter with an unreadable store shows the cause in the message
                               // label instead of calling the password wrong.
                               EXPECT_EQ(message(d), QStringLiteral("不能确认原口令: 磁盘读写错误"));
                               type(d, "Text1", QStringLiteral("old"));
                               type(d, "Text2", QStringLiteral("new"));
                               type(d, "Text3", QStringLiteral("new"));
                               click(d, "Command1");
                               EXPECT_TRUE(d->isVisible());
                               EXPECT_EQ(message(d), QStringLiteral("不能确认原口令: 磁盘读写错误"));
                               testsupport::saveScreenshot(d, QStringLiteral("Form更改口令_unread"));
                               // Once the disk reads again, the same 确定 is accepted and the dialog
                               // closes, and the new password is stored.
                               platform::IoFault::disarm();
                               click(d, "Command1");
                               EXPECT_FALSE(d->isVisible()) << message(d).toStdString();
                           }}));
    EXPECT_TRUE(book.verifyPasswd(2, QStringLiteral("new")));
}
