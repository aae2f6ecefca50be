// The questions a command asks in its run are real boxes answered with the mouse and keys inside the command:
// the password of a protected category met by a copy (the copy window's copy, the main tree's copy into the
// pre-store library) and the batch editor's question whether a merge replaces a document. What the user answered
// is done, and what the window says is what the files hold; a close of the command's window or of the main
// window, or SIGTERM, while the question is open answers it as its cancel would, and the window closes only once
// the command has ended, with nothing lost and no other library touched.
#include "managerfixture.h"

#include "manager/BatchLaunchers.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/tools/Form书库对拷.h"
#include "store/storehooks.h"
#include "support/pumpprobe.h"
#include "ui/Formps.h"
#include "ui/LongCommand.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <csignal>

#include <signal.h>
#include <unistd.h>

using namespace managerfixture;

namespace {
// How the open question is met.
enum class Meet { Confirm, Cancel, CommandWindowClose, MainWindowClose, Sigterm };

struct QuestionCase
{
    const char *name;
    Meet meet;
};

const QuestionCase kQuestionCases[] = {
    {"answered yes", Meet::Confirm},
    {"answered no", Meet::Cancel},
    {"the command window's close box", Meet::CommandWindowClose},
    {"the main window's close box", Meet::MainWindowClose},
    {"SIGTERM", Meet::Sigterm},
};

// Meets each modal dialog that opens, once, with act; a dialog still open after ten seconds is rejected and the
// test fails instead of waiting for ever.
class QuestionWatch
{
public:
    explicit QuestionWatch(std::function<void(QDialog *)> act) : m_act(std::move(act))
    {
        m_since.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            if (!d->property("questionMet").toBool()) {
                d->setProperty("questionMet", true);
                ++m_met;
                m_act(d);
            } else if (m_since.elapsed() > 10000) {
                m_hung = true;
                d->reject();
            }
        });
        m_timer.start();
    }
    int met() const { return m_met; }
    bool hung() const { return m_hung; }

private:
    std::function<void(QDialog *)> m_act;
    QTimer m_timer;
    QElapsedTimer m_since;
    int m_met = 0;
    bool m_hung = false;
};

// Types text into box key by key, as a user's input method hands it over.
void typeInto(QWidget *box, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void clickCancelOfPrompt(QDialog *d)
{
    auto *prompt = qobject_cast<Formps *>(d);
    ASSERT_NE(prompt, nullptr) << "not a password prompt: " << d->metaObject()->className();
    QTest::mouseClick(prompt->Command2, Qt::LeftButton);
}

class CommandQuestions : public ManagerTest
{
protected:
    void TearDown() override
    {
        storehooks::setPumpInterval(100);
        w.reset();
        EXPECT_EQ(MessageBox::dropNextAnswers(), 0) << "a queued answer was never asked for";
        ManagerTest::TearDown();
    }

    // Meets the open question as the case says: confirm answers yes, cancel no; the others intrude.
    void meetQuestion(Meet meet, QWidget *commandWindow, const std::function<void()> &confirm,
                      const std::function<void()> &cancel)
    {
        switch (meet) {
        case Meet::Confirm:
            confirm();
            break;
        case Meet::Cancel:
            cancel();
            break;
        case Meet::CommandWindowClose:
            EXPECT_FALSE(commandWindow->close()) << "closed under its question";
            break;
        case Meet::MainWindowClose:
            EXPECT_FALSE(w->close()) << "closed under the question";
            break;
        case Meet::Sigterm:
            ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
            break;
        }
    }

    // After a close or a signal met the question: the window it was meant for closes, from the event loop.
    void expectClosedAfterTheCommand(Meet meet, const QPointer<QWidget> &commandWindow)
    {
        if (meet == Meet::CommandWindowClose) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !commandWindow || !commandWindow->isVisible(); }, 5000));
        } else if (meet == Meet::MainWindowClose || meet == Meet::Sigterm) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !w->isVisible(); }, 5000));
        }
    }

    // The protected category's prompt, answered with its password typed and 确定 clicked.
    static void typeSecretPassword(QDialog *d)
    {
        auto *prompt = qobject_cast<Formps *>(d);
        ASSERT_NE(prompt, nullptr) << d->metaObject()->className();
        typeInto(prompt->Text1, kSecretPassword);
        QTest::mouseClick(prompt->Command1, Qt::LeftButton);
    }

    std::unique_ptr<FormZelvaneManager> w;
};

// The copy window's 复制选定对象 with the protected 保密资料 of a chosen in pane 1 and c's root in pane 2: its
// password is asked inside the command. The right password typed copies the category and its item, also when the
// window's close box is clicked during the copy (it closes afterwards), and the count shown is what c holds; 取消
// copies nothing; a close or SIGTERM while the prompt is open cancels it and the window closes after the command.
TEST_F(CommandQuestions, ACopyMeetingAProtectedCategoryAsksInsideTheCommand)
{
    DefaultSignalsAfter restore;
    int run = 0;
    for (const QuestionCase &k : kQuestionCases) {
        SCOPED_TRACE(k.name);
        w.reset();
        const QString folder = QStringLiteral("copy%1").arg(run++);
        ASSERT_TRUE(QDir().mkpath(dataPath(folder)));
        const Library a = makeLibrary(dataPath(folder + QStringLiteral("/甲.mdb")));
        const Library c = makeLibrary(dataPath(folder + QStringLiteral("/丙.mdb")));
        const QStringList aBefore = titlesBelow(a.path);
        const QStringList cBefore = titlesBelow(c.path);
        w = start(a.path);
        ModUI::closeOnTerminationSignals(*w);
        click(*w, node(*w, a.literature));
        QApplication::processEvents();
        trigger(*w, QStringLiteral("menu_书库对拷"));
        QPointer<Form书库对拷> form =
            dynamic_cast<Form书库对拷 *>(w->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
        ASSERT_TRUE(form);
        ASSERT_TRUE(form->loadLibraryIntoPane(c.path, 2));
        QApplication::processEvents();
        {
            // Choosing the closed category asks for its password too: refused there, it stays closed.
            QuestionWatch refuse(clickCancelOfPrompt);
            for (auto [tree, id] : {std::pair{form->tvw1, a.secret}, std::pair{form->tvw2, 1}}) {
                form->bookOf(tree)->gotoSelectedID(*LibraryTreeSink::of(tree), id);
                QApplication::processEvents();
                QTreeWidgetItem *n = form->nodeOfId(tree, id);
                ASSERT_NE(n, nullptr);
                tree->scrollToItem(n);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
                QApplication::processEvents();
            }
            EXPECT_FALSE(refuse.hung());
        }
        ASSERT_EQ(form->tvw2->currentItem(), form->nodeOfId(form->tvw2, 1));
        // Every store line pumps: a close during the copy that follows a right password arrives there too.
        storehooks::setPumpInterval(0);
        std::unique_ptr<testsupport::PumpProbe> duringCopy;
        if (k.meet == Meet::Confirm)
            duringCopy = std::make_unique<testsupport::PumpProbe>(1, [&form] { EXPECT_FALSE(form->close()); });
        bool askedInside = false;
        QuestionWatch answer([&](QDialog *d) {
            askedInside = LongCommand::running();
            meetQuestion(
                k.meet, form, [d] { typeSecretPassword(d); }, [d] { clickCancelOfPrompt(d); });
        });
        QAction *copy = form->pmenu->findChild<QAction *>(QStringLiteral("menu复制选定对象"));
        ASSERT_NE(copy, nullptr);
        copy->trigger();
        EXPECT_FALSE(answer.hung()) << "the prompt stayed open";
        EXPECT_EQ(answer.met(), 1);
        EXPECT_TRUE(askedInside) << "the password was asked outside the command";
        EXPECT_FALSE(LongCommand::running());
        EXPECT_TRUE(form) << "the copy window was deleted under the command";
        if (!form)
            continue;
        const QStringList cAfter = titlesBelow(c.path);
        EXPECT_EQ(titlesBelow(a.path), aBefore) << "the source library changed";
        if (k.meet == Meet::Confirm) {
            // The close asked during the copy waited for it: the copy is whole and its count is what c holds.
            EXPECT_TRUE(duringCopy->fired());
            EXPECT_EQ(cAfter, (cBefore + QStringList{QStringLiteral("保密资料"), QStringLiteral("日记")}));
            const QString said = form->panelText(2);
            EXPECT_TRUE(said.startsWith(QStringLiteral("共 %1 条记录").arg(cAfter.size() - cBefore.size())))
                << said.toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&form] { return !form || !form->isVisible(); }, 5000));
        } else {
            EXPECT_EQ(cAfter, cBefore) << "copied without its password";
        }
        expectClosedAfterTheCommand(k.meet, form.data());
        w.reset();
        expectSound(a.path);
        expectSound(c.path);
    }
}

// The main tree's copy into the pre-store library (当前选项存到预存库) of the closed 保密资料: its password is asked
// inside the command, and the pre-store library gets the category and its item only when it was typed.
TEST_F(CommandQuestions, APreStoreCopyOfAProtectedCategoryAsksInsideTheCommand)
{
    DefaultSignalsAfter restore;
    int run = 0;
    for (const QuestionCase &k : kQuestionCases) {
        if (k.meet == Meet::CommandWindowClose)
            continue; // the main window is the command's own
        SCOPED_TRACE(k.name);
        w.reset();
        const QString folder = QStringLiteral("prestore%1").arg(run++);
        ASSERT_TRUE(QDir().mkpath(dataPath(folder)));
        const Library a = makeLibrary(dataPath(folder + QStringLiteral("/甲.mdb")));
        const Library c = makeLibrary(dataPath(folder + QStringLiteral("/丙.mdb")));
        const QStringList aBefore = titlesBelow(a.path);
        const QStringList cBefore = titlesBelow(c.path, c.literature);
        w = start(c.path);
        ModUI::closeOnTerminationSignals(*w);
        click(*w, node(*w, c.literature));
        trigger(*w, QStringLiteral("menu_将当前库设为预存库"));
        {
            // The library opens where it was left, and choosing the closed category asks for its password too:
            // refused there, it stays closed.
            QuestionWatch refuse(clickCancelOfPrompt);
            ASSERT_TRUE(w->openLibrary(a.path));
            QApplication::processEvents();
            click(*w, node(*w, a.secret));
            QApplication::processEvents();
            EXPECT_FALSE(refuse.hung());
        }
        ASSERT_EQ(w->tvw1->currentItem(), node(*w, a.secret));
        bool askedInside = false;
        QuestionWatch answer([&](QDialog *d) {
            askedInside = LongCommand::running();
            meetQuestion(
                k.meet, w.get(), [d] { typeSecretPassword(d); }, [d] { clickCancelOfPrompt(d); });
        });
        trigger(*w, QStringLiteral("menu_当前选项存到预存库"));
        EXPECT_FALSE(answer.hung()) << "the prompt stayed open";
        EXPECT_EQ(answer.met(), 1);
        EXPECT_TRUE(askedInside) << "the password was asked outside the command";
        EXPECT_FALSE(LongCommand::running());
        const QStringList cAfter = titlesBelow(c.path, c.literature);
        EXPECT_EQ(titlesBelow(a.path), aBefore) << "the source library changed";
        const QString said = w->panelText(1);
        if (k.meet == Meet::Confirm) {
            EXPECT_EQ(cAfter, (cBefore + QStringList{QStringLiteral("保密资料"), QStringLiteral("日记")}));
            EXPECT_EQ(said, QStringLiteral("共 %1 条记录从 保密资料 移动到 文学").arg(cAfter.size() - cBefore.size()));
        } else {
            EXPECT_EQ(cAfter, cBefore) << "stored without its password";
            EXPECT_EQ(said, QStringLiteral("口令不正确或操作取消!"));
        }
        expectClosedAfterTheCommand(k.meet, w.get());
        w.reset();
        expectSound(a.path);
        expectSound(c.path);
    }
}

// The batch editor's 内容合并 into a title that its category already holds asks "主题已经存在，要覆盖吗？" inside
// the run. 是 replaces that document with the merged text and, with 删除原主题, deletes the merged ones; 否, a
// close of the editor or of the main window, and SIGTERM leave every document as it was, and the window closes
// once the run has ended.
TEST_F(CommandQuestions, AMergeAskingToReplaceADocumentAsksInsideTheRun)
{
    DefaultSignalsAfter restore;
    const QStringList texts{QStringLiteral("甲文"), QStringLiteral("乙文"), QStringLiteral("丙文")};
    int run = 0;
    for (const QuestionCase &k : kQuestionCases) {
        SCOPED_TRACE(k.name);
        w.reset();
        const QString folder = QStringLiteral("merge%1").arg(run++);
        ASSERT_TRUE(QDir().mkpath(dataPath(folder)));
        const Library a = makeLibrary(dataPath(folder + QStringLiteral("/甲.mdb")));
        const Library other = makeLibrary(dataPath(folder + QStringLiteral("/乙.mdb")));
        {
            ctreebook lib;
            ASSERT_TRUE(lib.openDB(a.path));
            for (int i = 0; i < texts.size(); ++i)
                ASSERT_GT(lib.insertText(a.novels, QStringLiteral("第%1章").arg(i + 1), texts[i], 0), 0);
            ASSERT_GT(lib.insertText(a.poems, QStringLiteral("全书"), QStringLiteral("旧的全书"), 0), 0);
        }
        const QStringList novelsBefore = titlesBelow(a.path, a.novels);
        const QStringList otherBefore = titlesBelow(other.path);
        w = start(a.path);
        ModUI::closeOnTerminationSignals(*w);
        click(*w, node(*w, a.literature));
        click(*w, node(*w, a.novels));
        trigger(*w, QStringLiteral("menu_批量修改书库内容"));
        QPointer<Form批量修改书库> editor = BatchLaunchers::of(w.get())->libraryEditor();
        ASSERT_TRUE(editor);
        ASSERT_EQ(editor->getSourceLxid(), a.novels);
        editor->SSTab1->setCurrentIndex(13);
        QTest::mouseClick(editor->Command34, Qt::LeftButton);
        ASSERT_EQ(editor->List1_0->count(), texts.size() + 1); // 红楼梦 and the three chapters
        editor->List1_0->setFocus();
        QTest::keyClick(editor->List1_0, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(editor->List1_0->selectedItems().size(), editor->List1_0->count());
        if (!editor->Check9->isChecked())
            QTest::mouseClick(editor->Check9, Qt::LeftButton);
        ASSERT_TRUE(editor->Check9->isChecked());
        editor->Text30->clear();
        typeInto(editor->Text30, QStringLiteral("红楼梦"));
        bool askedInside = false;
        QuestionWatch answer([&](QDialog *d) {
            auto *box = qobject_cast<QMessageBox *>(d);
            ASSERT_NE(box, nullptr) << d->metaObject()->className();
            EXPECT_EQ(box->text(), QStringLiteral("主题已经存在，要覆盖吗？"));
            askedInside = LongCommand::running();
            meetQuestion(
                k.meet, editor, [box] { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); },
                [box] { QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton); });
        });
        QTest::mouseClick(editor->Command35, Qt::LeftButton);
        EXPECT_FALSE(answer.hung()) << "the question stayed open";
        EXPECT_EQ(answer.met(), 1);
        EXPECT_TRUE(askedInside) << "the question was asked outside the run";
        EXPECT_FALSE(LongCommand::running());
        ASSERT_TRUE(editor);
        const QStringList novelsAfter = titlesBelow(a.path, a.novels);
        if (k.meet == Meet::Confirm) {
            // The merged document took the old one's place; the chapters went into it and are gone.
            EXPECT_EQ(novelsAfter, QStringList{QStringLiteral("红楼梦")});
            EXPECT_EQ(editor->statusText(), QStringLiteral("选定文档被合并到<红楼梦>。"));
            ctreebook check;
            ASSERT_TRUE(check.openDBReadOnly(a.path));
            const QString merged = check.getTextNR(a.novel);
            for (const QString &text : texts)
                EXPECT_TRUE(merged.contains(text)) << text.toStdString() << " not in " << merged.toStdString();
            EXPECT_TRUE(merged.contains(kNovelText)) << merged.toStdString();
        } else {
            EXPECT_EQ(novelsAfter, novelsBefore) << "a document changed without 是";
            ctreebook check;
            ASSERT_TRUE(check.openDBReadOnly(a.path));
            EXPECT_EQ(check.getTextNR(a.novel), kNovelText);
        }
        EXPECT_EQ(titlesBelow(a.path, a.poems), (QStringList{QStringLiteral("静夜思"), QStringLiteral("全书")}));
        EXPECT_EQ(titlesBelow(other.path), otherBefore);
        expectClosedAfterTheCommand(k.meet, editor.data());
        w.reset();
        expectSound(a.path);
    }
}
} // namespace
