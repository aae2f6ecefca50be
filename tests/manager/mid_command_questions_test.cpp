// The questions a command asks in the middle of its run are real boxes answered with real keys and clicks: the
// duplicate finder's password prompts in its search and in its delete rules, and the import's prompt for its
// target category. Answered, the command goes on or leaves the category out as answered, and says so; a close of
// the window or SIGTERM while the prompt is open answers it as its cancel would, the command ends at its next safe
// point with a count equal to what its library file holds, and the window closes only after the command. No other
// library is touched. An import asks for every protected category it would take again, as the import itself finds
// them, whatever bytes name the folders on the disk.
#include "managerfixture.h"

#include "common/gui/CommonDialog.h"
#include "manager/LibraryImport.h"
#include "manager/tools/Form书库对拷.h"
#include "manager/tools/Form处理相同内容.h"
#include "platform/codepage.h"
#include "platform/diskname.h"
#include "support/testsupport.h"
#include "support/wmclose.h"
#include "ui/Formps.h"
#include "ui/LongCommand.h"
#include "ui/mListviewDefs.h"

#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace managerfixture;

namespace {
// What meets the prompt: real input in it, or an intrusion while it is open.
// CloseBoxThenTypeRight: the close box of the command's window, through the window manager, under the open prompt
// (the platform drops it: the prompt stays), then the right password typed.
enum class MidqAct {
    TypeRight,
    TypeWrong,
    ClickCancel,
    CloseToolWindow,
    CloseMainWindow,
    Sigterm,
    CloseBoxThenTypeRight
};

bool midqIntrudes(MidqAct act)
{
    return act == MidqAct::CloseToolWindow || act == MidqAct::CloseMainWindow || act == MidqAct::Sigterm;
}

bool midqOpens(MidqAct act)
{
    return act == MidqAct::TypeRight || act == MidqAct::CloseBoxThenTypeRight;
}

struct MidqCase
{
    const char *name;
    MidqAct act;
};

// Rows of the library file, read by an object of the test's own: the items below pid (direct children), or every
// item when pid is 0.
int midqItems(const QString &path, qint32 pid = 0)
{
    ctreebook b;
    EXPECT_TRUE(b.openDBReadOnly(path)) << path.toStdString();
    const QString sql = pid > 0 ? QStringLiteral("SELECT COUNT(*) FROM tree WHERE path = 0 AND pid = ?")
                                : QStringLiteral("SELECT COUNT(*) FROM tree WHERE path = 0");
    return pid > 0 ? b.myDB().OpenRecordset(sql, {pid}).value(0).toInt() : b.myDB().OpenRecordset(sql).value(0).toInt();
}

// Watches the modal windows while a command runs. The first password prompt is met with the case's act, by real
// keys and clicks in the prompt or by an intrusion while it is open; a prompt after an intrusion is left alone
// (the hold answers it); the finder's question on closing is answered 否 with a click.
class MidqDriver
{
public:
    MidqDriver(MidqAct act, QString password, QString shot, std::function<void()> intrude)
        : m_act(act), m_password(std::move(password)), m_shot(std::move(shot)), m_intrude(std::move(intrude))
    {
        m_since.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    int prompts() const { return m_prompts.size(); }
    QString prompt(int i) const { return m_prompts.value(i); }
    // Prompts that stayed open after the intrusion until the test gave up on them.
    bool hung() const { return m_hung; }
    bool intruded() const { return m_intruded; }
    // The prompt was still open right after a close under it.
    bool stayed() const { return m_stayed; }
    int saveQuestions() const { return m_saveQuestions; }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *ps = qobject_cast<Formps *>(modal); ps && ps->isVisible() && !ps->property("midqSeen").toBool()) {
            ps->setProperty("midqSeen", true);
            m_prompts << ps->Label2->text();
            if (m_prompts.size() == 1) {
                if (!m_shot.isEmpty())
                    testsupport::saveScreenshot(ps, m_shot);
                answer(ps);
            } else if (!m_intruded) {
                QTest::mouseClick(ps->Command2, Qt::LeftButton);
            }
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->isVisible() &&
                                                            box->text().contains(QStringLiteral("要保存搜索结果")) &&
                                                            !box->property("midqSeen").toBool()) {
            box->setProperty("midqSeen", true);
            ++m_saveQuestions;
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            return;
        }
        if (modal && m_since.elapsed() > 10000) {
            // Neither answered nor cancelled: the test fails instead of waiting for ever.
            m_hung = true;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
    }

    void answer(Formps *ps)
    {
        switch (m_act) {
        case MidqAct::TypeRight:
        case MidqAct::TypeWrong:
            testsupport::typeText(ps->Text1, m_act == MidqAct::TypeRight ? m_password : QStringLiteral("不对的口令"));
            QTest::keyClick(ps->Text1, Qt::Key_Return);
            break;
        case MidqAct::ClickCancel:
            QTest::mouseClick(ps->Command2, Qt::LeftButton);
            break;
        case MidqAct::CloseBoxThenTypeRight:
            m_intrude();
            m_stayed = QApplication::activeModalWidget() == ps && ps->isVisible();
            testsupport::typeText(ps->Text1, m_password);
            QTest::keyClick(ps->Text1, Qt::Key_Return);
            break;
        default:
            m_intruded = true;
            m_intrude();
            break;
        }
    }

    MidqAct m_act;
    QString m_password;
    QString m_shot;
    std::function<void()> m_intrude;
    QStringList m_prompts;
    QTimer m_timer;
    QElapsedTimer m_since;
    bool m_hung = false;
    bool m_intruded = false;
    bool m_stayed = false;
    int m_saveQuestions = 0;
};

// The menu of the window's menu bar that holds action.
QMenu *midqMenuHolding(QMainWindow *window, QAction *action)
{
    for (QAction *title : window->menuBar()->actions())
        if (title->menu() && title->menu()->actions().contains(action))
            return title->menu();
    return nullptr;
}

class MidCommandQuestion : public ManagerTest
{
protected:
    void TearDown() override
    {
        w.reset();
        EXPECT_EQ(MessageBox::dropNextAnswers(), 0) << "a queued answer was never asked for";
        ManagerTest::TearDown();
    }

    // a is the main window's library; b another one, with a library password when asked; c is never listed.
    void begin(const QString &tag, bool bLocked = false, const std::function<void(ctreebook &)> &fill = {})
    {
        w.reset();
        ASSERT_TRUE(QDir().mkpath(dataPath(tag)));
        a = makeLibrary(dataPath(tag + QStringLiteral("/甲.mdb")));
        b = makeLibrary(dataPath(tag + QStringLiteral("/乙.mdb")), bLocked);
        c = makeLibrary(dataPath(tag + QStringLiteral("/丙.mdb")));
        if (fill) {
            ctreebook lib;
            ASSERT_TRUE(lib.openDB(a.path));
            fill(lib);
            lib.closeDB();
        }
        // Each case's library has the same name, and the window opens it where the last case left it, which may
        // be inside a protected category: that prompt is not the one under test, 取消 leaves the tree at its top.
        QTimer refuse;
        refuse.setInterval(5);
        QObject::connect(&refuse, &QTimer::timeout, [] {
            if (auto *ps = qobject_cast<Formps *>(QApplication::activeModalWidget()); ps && ps->isVisible())
                QTest::mouseClick(ps->Command2, Qt::LeftButton);
        });
        refuse.start();
        w = start(a.path);
        refuse.stop();
        ASSERT_EQ(w->currDB(), a.path);
        QApplication::processEvents();
        ModUI::closeOnTerminationSignals(*w);
        cDigest = testsupport::fileDigest(c.path);
    }

    std::function<void()> intrusion(MidqAct act, const QPointer<QWidget> &tool)
    {
        return [this, act, tool] {
            switch (act) {
            case MidqAct::CloseToolWindow:
                ASSERT_TRUE(tool);
                EXPECT_FALSE(tool->close()) << "closed inside the command";
                break;
            case MidqAct::CloseMainWindow:
                EXPECT_FALSE(w->close()) << "closed inside the command";
                break;
            case MidqAct::Sigterm:
                ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
                break;
            case MidqAct::CloseBoxThenTypeRight:
                testsupport::closeAsWindowManager(tool ? tool.data() : w.get());
                break;
            default:
                break;
            }
        };
    }

    // After the command: the window asked to close closes now, from the event loop, and not before.
    void expectClosedAfter(MidqAct act, const QPointer<QWidget> &tool)
    {
        if (act == MidqAct::CloseToolWindow) {
            EXPECT_TRUE(tool && tool->isVisible()) << "the window closed inside the command";
            EXPECT_TRUE(QTest::qWaitFor([&tool] { return !tool; }, 5000)) << "the window did not close after it";
        } else if (act == MidqAct::CloseMainWindow || act == MidqAct::Sigterm) {
            EXPECT_TRUE(w->isVisible()) << "the main window closed inside the command";
            EXPECT_TRUE(QTest::qWaitFor([this] { return !w->isVisible(); }, 5000))
                << "the main window did not close after it";
        } else {
            QApplication::processEvents();
            EXPECT_TRUE(w->isVisible());
            if (tool) {
                EXPECT_TRUE(tool->isVisible());
            }
        }
    }

    // Drops the folder at the point of the library tree as a drop from a file manager arrives.
    void dropFolder(const QPoint &at, const QString &folder)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(folder)});
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->tvw1->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->tvw1->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->tvw1->viewport(), &drop);
        testsupport::runDropJobs();
    }

    // The finder, opened from the main window's menu on its library.
    QPointer<Form处理相同内容> openFinder()
    {
        trigger(*w, QStringLiteral("menu_处理相同内容"));
        QPointer<Form处理相同内容> finder = w->dupFinder();
        EXPECT_TRUE(finder);
        if (finder) {
            EXPECT_EQ(finder->List1->count(), 1);
        }
        return finder;
    }

    // Chooses the delete rule in the finder's menu 删除操作 with the mouse; the rule has run when this returns.
    void clickRule(Form处理相同内容 *finder, const QString &caption)
    {
        QAction *rule = finder->findChild<QAction *>(QStringLiteral("menu_") + caption);
        ASSERT_NE(rule, nullptr) << caption.toStdString();
        QMenu *menu = midqMenuHolding(finder, rule);
        ASSERT_NE(menu, nullptr);
        QMenuBar *bar = finder->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) << "the menu did not open";
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(rule).center());
    }

    Library a, b, c;
    QByteArray cDigest;
    std::unique_ptr<FormZelvaneManager> w;
};

// The finder searches the main window's library and a second one with a library password. The second one's prompt
// comes after the first library was read. The right password typed searches it; a wrong one, 取消, a close of
// the finder or of the main window, or SIGTERM while the prompt is open leave it out, and the finder says so.
// A search has no stop of its own: it ends, and the window asked to close closes after it. A search writes
// nothing, in neither library.
TEST_F(MidCommandQuestion, TheFindersSearchMeetsALibraryPasswordAndGoesOnOrLeavesTheLibraryOutAsAnswered)
{
    DefaultSignalsAfter restore;
    const MidqCase cases[] = {
        {"the right password typed", MidqAct::TypeRight},
        {"a wrong password typed", MidqAct::TypeWrong},
        {"取消 clicked", MidqAct::ClickCancel},
        {"the finder's close box while the prompt is open", MidqAct::CloseToolWindow},
        {"the main window's close box while the prompt is open", MidqAct::CloseMainWindow},
        {"SIGTERM while the prompt is open", MidqAct::Sigterm},
        {"the finder's close box under the prompt, then the right password", MidqAct::CloseBoxThenTypeRight},
    };
    int run = 0;
    for (const MidqCase &k : cases) {
        SCOPED_TRACE(k.name);
        begin(QStringLiteral("search%1").arg(run++), true);
        const int aItems = midqItems(a.path);
        const QByteArray bDigest = testsupport::fileDigest(b.path);
        QPointer<Form处理相同内容> finder = openFinder();
        ASSERT_TRUE(finder);
        CommonDialog::setNextFileName(b.path);
        QTest::mouseClick(finder->Command1, Qt::LeftButton);
        ASSERT_EQ(finder->List1->count(), 2);

        MidqDriver driver(k.act, kLibraryPassword,
                          run == 1 ? QStringLiteral("finder_search_library_prompt") : QString(),
                          intrusion(k.act, finder.data()));
        QTest::mouseClick(finder->Command3, Qt::LeftButton);
        EXPECT_FALSE(LongCommand::running());
        EXPECT_FALSE(driver.hung()) << "the prompt stayed open";
        EXPECT_EQ(driver.stayed(), k.act == MidqAct::CloseBoxThenTypeRight) << "the prompt went with a dropped close";
        ASSERT_EQ(driver.prompts(), 1) << "the second library's password was asked once";
        EXPECT_TRUE(driver.prompt(0).contains(QStringLiteral("乙"))) << driver.prompt(0).toStdString();
        ASSERT_TRUE(finder) << "the finder was deleted under its command";

        // Both libraries hold the same six items; the second one searched pairs each with its copy. The two
        // diaries lie in a category with a password: listed without their titles, and said so.
        const int pairs = midqOpens(k.act) ? 6 : 0;
        EXPECT_EQ(finder->lvw2->topLevelItemCount(), pairs);
        EXPECT_EQ(finder->panelText(3), QStringLiteral("共%1条.").arg(pairs));
        if (midqOpens(k.act)) {
            EXPECT_EQ(finder->panelText(1),
                      QStringLiteral("数据准备完成。其中2条在未打开的带口令类型中，未显示标题。"));
            EXPECT_NE(finder->panelText(2), QStringLiteral("口令不正确或操作取消!"));
        } else {
            EXPECT_EQ(finder->panelText(2), QStringLiteral("口令不正确或操作取消!")) << "the library left out unsaid";
            EXPECT_EQ(finder->panelText(1), QStringLiteral("数据准备完成。"));
        }
        expectClosedAfter(k.act, finder.data());
        // The close, done after the search, asks whether to keep its result: a click on 否.
        EXPECT_EQ(driver.saveQuestions(), k.act == MidqAct::CloseToolWindow ? 1 : 0);
        if (finder) {
            MessageBox::setNextAnswer(MessageBox::vbNo);
            finder->close();
        }
        w.reset();
        EXPECT_EQ(midqItems(a.path), aItems);
        EXPECT_EQ(testsupport::fileDigest(b.path), bDigest) << "a search wrote to the library it searched";
        EXPECT_EQ(testsupport::fileDigest(c.path), cDigest);
    }
}

// Ten books in 小说 have copies: seven in 诗词, three in the protected 保密资料. A delete rule deletes the open
// copies, and asks once for 保密资料 at its first copy there: the right password deletes those too; a wrong one or
// 取消 keeps all three, and the count says why. A close or SIGTERM while the prompt is open answers it as 取消 and
// stops the rule after that pair: the pairs it had not reached stay. Every count shown is what the file lost.
TEST_F(MidCommandQuestion, TheFindersDeleteRulesMeetAProtectedCategoryAndDeleteOrKeepItsCopiesAsAnswered)
{
    DefaultSignalsAfter restore;
    struct RuleCase
    {
        const char *rule;
        MidqAct act;
    };
    const RuleCase cases[] = {
        // Each rule that walks every pair runs at least once: the right password for three, each other answer once.
        {"删除大小相同", MidqAct::TypeRight},
        {"删除大小与标题相同", MidqAct::TypeRight},
        {"删除全部", MidqAct::TypeRight},
        {"删除大小与格式相同", MidqAct::TypeWrong},
        {"删除大小标题格式相同", MidqAct::ClickCancel},
        {"删除大小相同", MidqAct::CloseToolWindow},
        {"删除全部", MidqAct::CloseMainWindow},
        {"删除大小与标题相同", MidqAct::Sigterm},
    };
    constexpr int kBooks = 10;
    constexpr int kLocked = 3;
    int run = 0;
    for (const RuleCase &k : cases) {
        SCOPED_TRACE(std::string(k.rule) + " / act " + std::to_string(int(k.act)));
        begin(QStringLiteral("rule%1").arg(run++), false, [this](ctreebook &lib) {
            for (int i = 0; i < kBooks; ++i) {
                const QString title = QStringLiteral("书%1").arg(i, 2, 10, QLatin1Char('0'));
                const QString text = QStringLiteral("第%1本书的内容。").arg(i).repeated(10);
                ASSERT_GT(lib.insertText(a.novels, title, text, 0), 0);
                ASSERT_GT(lib.insertText(i < kBooks - kLocked ? a.poems : a.secret, title, text, 0), 0);
            }
        });
        const QByteArray bDigest = testsupport::fileDigest(b.path);
        QPointer<Form处理相同内容> finder = openFinder();
        ASSERT_TRUE(finder);
        QTest::mouseClick(finder->Command3, Qt::LeftButton);
        ASSERT_EQ(finder->lvw2->topLevelItemCount(), kBooks);
        QApplication::processEvents();
        // The rule walks the pairs from the last row up; with the prompt refused it stops after the first copy in
        // 保密资料, having deleted the open copies of the rows below it.
        int openBeforePrompt = -1;
        for (int r = finder->pairs().count() - 1, open = 0; r >= 0 && openBeforePrompt < 0; --r) {
            if (finder->pairs().at(r).dup.pid == a.secret)
                openBeforePrompt = open;
            else
                ++open;
        }
        ASSERT_GE(openBeforePrompt, 0);
        const int itemsBefore = midqItems(a.path);

        MidqDriver driver(k.act, kSecretPassword, run == 1 ? QStringLiteral("finder_rule_category_prompt") : QString(),
                          intrusion(k.act, finder.data()));
        clickRule(finder, QString::fromUtf8(k.rule));
        EXPECT_FALSE(LongCommand::running());
        EXPECT_FALSE(driver.hung()) << "the prompt stayed open";
        EXPECT_EQ(driver.stayed(), k.act == MidqAct::CloseBoxThenTypeRight) << "the prompt went with a dropped close";
        ASSERT_EQ(driver.prompts(), 1) << "保密资料 was asked for once";
        EXPECT_EQ(driver.prompt(0), QStringLiteral("请输入类型<保密资料>口令: "));
        ASSERT_TRUE(finder) << "the finder was deleted under its command";

        const QString said = finder->panelText(2);
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^共删除(\\d+)条记录\\.$")).match(said);
        ASSERT_TRUE(m.hasMatch()) << said.toStdString();
        const int deleted = m.captured(1).toInt();
        const int lockedLeft = midqItems(a.path, a.secret) - 1; // 日记 besides the copies
        if (midqOpens(k.act)) {
            EXPECT_EQ(deleted, kBooks);
            EXPECT_EQ(lockedLeft, 0);
            EXPECT_EQ(finder->panelText(1), QStringLiteral("删除完成。"));
        } else if (!midqIntrudes(k.act)) {
            EXPECT_EQ(deleted, kBooks - kLocked);
            EXPECT_EQ(lockedLeft, kLocked);
            EXPECT_EQ(finder->panelText(1),
                      QStringLiteral("删除完成。另有%1对因口令不正确或操作取消，未删除。").arg(kLocked));
        } else {
            EXPECT_EQ(deleted, openBeforePrompt) << "the rule did not stop after the pair in hand";
            EXPECT_EQ(lockedLeft, kLocked);
            EXPECT_EQ(finder->panelText(1), QStringLiteral("删除完成。另有1对因口令不正确或操作取消，未删除。"));
        }
        EXPECT_EQ(midqItems(a.path), itemsBefore - deleted) << "the count is not what the file lost";
        EXPECT_EQ(midqItems(a.path, a.novels), kBooks + 1) << "an original was deleted"; // and 红楼梦
        EXPECT_EQ(finder->lvw2->topLevelItemCount(), kBooks - deleted);
        EXPECT_EQ(finder->panelText(3), QStringLiteral("共剩余%1条记录.").arg(kBooks - deleted));

        expectClosedAfter(k.act, finder.data());
        // Closing the finder asks whether to keep what is left of the search: a click on 否.
        EXPECT_EQ(driver.saveQuestions(), k.act == MidqAct::CloseToolWindow ? 1 : 0);
        if (finder) {
            MessageBox::setNextAnswer(MessageBox::vbNo);
            finder->close();
        }
        w.reset();
        expectSound(a.path);
        EXPECT_EQ(testsupport::fileDigest(b.path), bDigest);
        EXPECT_EQ(testsupport::fileDigest(c.path), cDigest);
    }
}

// A folder dropped on the protected 保密资料 asks for its password inside the import: typed, the folder is
// imported and the count is what the file holds; a wrong one, 取消, the main window's close box or SIGTERM while
// the prompt is open store nothing and say so, and the window closes after the import.
TEST_F(MidCommandQuestion, AnImportIntoAProtectedCategoryAsksForItAndStoresOrRefusesAsAnswered)
{
    DefaultSignalsAfter restore;
    const MidqCase cases[] = {
        {"the right password typed", MidqAct::TypeRight},
        {"a wrong password typed", MidqAct::TypeWrong},
        {"取消 clicked", MidqAct::ClickCancel},
        {"the main window's close box while the prompt is open", MidqAct::CloseMainWindow},
        {"SIGTERM while the prompt is open", MidqAct::Sigterm},
        {"the main window's close box under the prompt, then the right password", MidqAct::CloseBoxThenTypeRight},
    };
    const QString folder = dataPath(QStringLiteral("机密"));
    for (const QString &name : {QStringLiteral("甲.txt"), QStringLiteral("乙.txt"), QStringLiteral("丙.txt")})
        testsupport::writeFile(folder + QLatin1Char('/') + name, name.toUtf8().repeated(20));
    int run = 0;
    for (const MidqCase &k : cases) {
        SCOPED_TRACE(k.name);
        begin(QStringLiteral("import%1").arg(run++));
        const QByteArray bDigest = testsupport::fileDigest(b.path);
        QStringList lines;
        QObject::connect(LibraryImport::of(w.get()), &LibraryImport::statusLine,
                         [&lines](const QString &text) { lines << text; });
        const int itemsBefore = midqItems(a.path);

        MidqDriver driver(k.act, kSecretPassword, run == 1 ? QStringLiteral("import_target_prompt") : QString(),
                          intrusion(k.act, nullptr));
        QTreeWidgetItem *target = node(*w, a.secret);
        ASSERT_NE(target, nullptr);
        w->tvw1->scrollToItem(target);
        const QPoint at = w->tvw1->visualItemRect(target).center();
        dropFolder(at, folder);

        EXPECT_FALSE(LongCommand::running());
        EXPECT_FALSE(driver.hung()) << "the prompt stayed open";
        EXPECT_EQ(driver.stayed(), k.act == MidqAct::CloseBoxThenTypeRight) << "the prompt went with a dropped close";
        ASSERT_EQ(driver.prompts(), 1);
        EXPECT_EQ(driver.prompt(0), QStringLiteral("请输入类型<保密资料>口令: "));
        ASSERT_FALSE(lines.isEmpty());
        const QString last = lines.last();
        ctreebook check;
        ASSERT_TRUE(check.openDBReadOnly(a.path));
        const qint32 made = check.findPidPath(a.secret, QStringLiteral("机密")).value();
        check.closeDB();
        if (midqOpens(k.act)) {
            ASSERT_GT(made, 0);
            EXPECT_EQ(last, QStringLiteral("共装入 %1 个文件.").arg(midqItems(a.path, made)));
            EXPECT_EQ(midqItems(a.path, made), 3);
            EXPECT_EQ(midqItems(a.path), itemsBefore + 3);
        } else {
            EXPECT_EQ(last, QStringLiteral("口令不正确或操作取消!"));
            EXPECT_EQ(made, 0) << "a refused category was written to";
            EXPECT_EQ(midqItems(a.path), itemsBefore);
        }
        expectClosedAfter(k.act, nullptr);
        w.reset();
        expectSound(a.path);
        EXPECT_EQ(testsupport::fileDigest(b.path), bDigest);
        EXPECT_EQ(testsupport::fileDigest(c.path), cDigest);
    }
}
} // namespace

namespace {
// 文学 holds the protected 私藏 with the letter 信. A folder 私藏 holding 信.txt dropped on 文学 would take that
// category again and replace the letter: the import asks for 私藏 first. Typed, the letter is replaced; 取消 or
// SIGTERM while the prompt is open write nothing there, and say so.
TEST_F(MidCommandQuestion, AnImportThatWouldWriteIntoAProtectedCategoryBelowItsTargetAsksForItFirst)
{
    DefaultSignalsAfter restore;
    const MidqCase cases[] = {
        {"the right password typed", MidqAct::TypeRight},
        {"取消 clicked", MidqAct::ClickCancel},
        {"SIGTERM while the prompt is open", MidqAct::Sigterm},
    };
    const QString folder = dataPath(QStringLiteral("私藏"));
    testsupport::writeFile(folder + QStringLiteral("/信.txt"), QByteArray("replaced letter"));
    const QString kept = QStringLiteral("不给别人看的信。");
    int run = 0;
    for (const MidqCase &k : cases) {
        SCOPED_TRACE(k.name);
        qint32 hidden = 0, letter = 0;
        begin(QStringLiteral("reuse%1").arg(run++), false, [&](ctreebook &lib) {
            hidden = lib.insertPathBT(QStringLiteral("私藏"), a.literature, 0);
            ASSERT_GT(hidden, 0);
            letter = lib.insertText(hidden, QStringLiteral("信"), kept, 0);
            ASSERT_GT(letter, 0);
            qint32 id = hidden;
            ASSERT_TRUE(lib.putPasswd(kSecretPassword, id));
        });
        QStringList lines;
        QObject::connect(LibraryImport::of(w.get()), &LibraryImport::statusLine,
                         [&lines](const QString &text) { lines << text; });
        const int itemsBefore = midqItems(a.path);
        MidqDriver driver(k.act, kSecretPassword, QString(), intrusion(k.act, nullptr));
        QTreeWidgetItem *target = node(*w, a.literature);
        ASSERT_NE(target, nullptr);
        const QPoint at = w->tvw1->visualItemRect(target).center();
        dropFolder(at, folder);

        EXPECT_FALSE(LongCommand::running());
        EXPECT_FALSE(driver.hung());
        ASSERT_EQ(driver.prompts(), 1) << "the import wrote into a protected category without asking";
        EXPECT_EQ(driver.prompt(0), QStringLiteral("请输入类型<私藏>口令: "));
        ASSERT_FALSE(lines.isEmpty());
        ctreebook check;
        ASSERT_TRUE(check.openDBReadOnly(a.path));
        const QString text = check.getTextNR(letter);
        check.closeDB();
        if (midqOpens(k.act)) {
            EXPECT_EQ(text, QStringLiteral("replaced letter"));
            EXPECT_EQ(lines.last(), QStringLiteral("共装入 1 个文件."));
        } else {
            EXPECT_EQ(text, kept) << "a protected item was replaced without its password";
            EXPECT_EQ(lines.last(), QStringLiteral("口令不正确或操作取消!"));
        }
        EXPECT_EQ(midqItems(a.path), itemsBefore);
        expectClosedAfter(k.act, nullptr);
        w.reset();
        expectSound(a.path);
        EXPECT_EQ(testsupport::fileDigest(c.path), cDigest);
    }
}
} // namespace

namespace {
// A folder made on another system names its subfolder in the ANSI code page, or in bytes of no encoding.
enum class ImportNaming { Utf8, Ansi, NoEncoding };
enum class ImportPath { DropOnTree, FolderMenu, CopyWindowDrop };

QByteArray importNameBytes(ImportNaming naming)
{
    switch (naming) {
    case ImportNaming::Utf8:
        return QStringLiteral("秘密节").toUtf8();
    case ImportNaming::Ansi:
        return platform::toAnsi(QStringLiteral("秘密节"));
    case ImportNaming::NoEncoding:
        break;
    }
    // 0xFF starts no character in the code page and none in UTF-8.
    return platform::toAnsi(QStringLiteral("秘")) + "\xFF" + platform::toAnsi(QStringLiteral("节"));
}

void writeBytesFile(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

// <parent>/第一章 holding 公开新.txt and the subfolder named by these bytes, which holds 秘1.txt and 新秘.txt.
QString makeChapterFolder(const QString &parent, const QByteArray &subName)
{
    const QString chapter = parent + QStringLiteral("/第一章");
    EXPECT_TRUE(QDir().mkpath(chapter));
    testsupport::writeFile(chapter + QStringLiteral("/公开新.txt"), QByteArray("public"));
    // Made by its bytes: Qt's own names are UTF-8 only.
    const QByteArray sub = QFile::encodeName(chapter) + '/' + subName;
    EXPECT_EQ(::mkdir(sub.constData(), 0755), 0) << sub.constData();
    writeBytesFile(sub + '/' + QFile::encodeName(QStringLiteral("秘1.txt")), QByteArray("replaced secret"));
    writeBytesFile(sub + '/' + QFile::encodeName(QStringLiteral("新秘.txt")), QByteArray("new secret"));
    return chapter;
}
} // namespace

namespace {
struct ImportNamingRow
{
    const char *name;
    ImportNaming naming;
    bool reused;
};
const ImportNamingRow kImportNamings[] = {
    {"Utf8", ImportNaming::Utf8, true},
    {"Ansi", ImportNaming::Ansi, true},
    {"NoEncoding", ImportNaming::NoEncoding, false},
};
const std::pair<const char *, ImportPath> kImportPaths[] = {
    {"DropOnTree", ImportPath::DropOnTree},
    {"FolderMenu", ImportPath::FolderMenu},
    {"CopyWindowDrop", ImportPath::CopyWindowDrop},
};

// One naming of the folders by one way in: a test of its own, so that CTest spreads the table over the cores.
class MidCommandImportNaming : public MidCommandQuestion, public ::testing::WithParamInterface<std::tuple<int, int>>
{
};

// 文学/第一章/秘密节 is protected and holds 秘1. A folder 第一章 whose subfolder 秘密节 is named in UTF-8 or in the
// ANSI code page, imported onto 文学 by each way in, takes that category again: its password is asked before
// anything is written, and a refusal imports nothing, not even the files beside it. A subfolder named in bytes of
// no encoding is no 秘密节: it becomes a category of its own, and the protected one is never touched.
TEST_P(MidCommandImportNaming, AnImportAsksForEveryProtectedCategoryItTakesAgainWhateverBytesNameItsFolders)
{
    const ImportNamingRow &n = kImportNamings[std::get<0>(GetParam())];
    const ImportPath path = kImportPaths[std::get<1>(GetParam())].second;
    const MidqCase acts[] = {
        {"the right password typed", MidqAct::TypeRight},
        {"取消 clicked", MidqAct::ClickCancel},
    };
    const QString kept = QStringLiteral("只给自己看。");
    int run = 0;
    const QByteArray subName = importNameBytes(n.naming);
    const QString secretTitle = platform::nameFromDisk(subName);
    const QString source = dataPath(QStringLiteral("src%1").arg(int(n.naming)));
    const QString folder = makeChapterFolder(source, subName);
    for (const MidqCase &k : acts) {
        SCOPED_TRACE(k.name);
        qint32 chapter = 0, hidden = 0, secret = 0;
        begin(QStringLiteral("gbk%1").arg(run++), false, [&](ctreebook &lib) {
            chapter = lib.insertPathBT(QStringLiteral("第一章"), a.literature, 0);
            hidden = lib.insertPathBT(secretTitle, chapter, 0);
            ASSERT_GT(hidden, 0);
            secret = lib.insertText(hidden, QStringLiteral("秘1"), kept, 0);
            ASSERT_GT(secret, 0);
            qint32 id = hidden;
            ASSERT_TRUE(lib.putPasswd(kSecretPassword, id));
        });
        const int itemsBefore = midqItems(a.path);
        QStringList lines;
        QObject::connect(LibraryImport::of(w.get()), &LibraryImport::statusLine,
                         [&lines](const QString &text) { lines << text; });
        QPointer<Form书库对拷> copier;
        if (path == ImportPath::CopyWindowDrop) {
            trigger(*w, QStringLiteral("menu_书库对拷"));
            copier = w->findChild<Form书库对拷 *>(QStringLiteral("Form书库对拷"));
            ASSERT_TRUE(copier);
        }
        MidqDriver driver(k.act, kSecretPassword, QString(), intrusion(k.act, nullptr));
        if (path == ImportPath::DropOnTree) {
            QTreeWidgetItem *target = node(*w, a.literature);
            ASSERT_NE(target, nullptr);
            w->tvw1->scrollToItem(target);
            dropFolder(w->tvw1->visualItemRect(target).center(), folder);
        } else if (path == ImportPath::FolderMenu) {
            auto *folderNode = new QTreeWidgetItem(w->tvw2);
            folderNode->setText(0, QStringLiteral("第一章"));
            folderNode->setData(0, mListviewDefs::TagRole, folder + QLatin1Char('/'));
            w->tvw2->setCurrentItem(folderNode);
            click(*w, node(*w, a.literature));
            trigger(*w, QStringLiteral("menu_导入选定目录到当前书类"));
        } else {
            QTreeWidget *tree = copier->tvw1;
            copier->bookOf(tree)->gotoSelectedID(*LibraryTreeSink::of(tree), a.literature);
            QTreeWidgetItem *target = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(a.literature));
            ASSERT_NE(target, nullptr);
            tree->scrollToItem(target);
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(folder)});
            testsupport::deliverDrop(tree->viewport(), tree->visualItemRect(target).center(), &data);
        }
        const QString last =
            path == ImportPath::CopyWindowDrop ? copier->panelText(1) : (lines.isEmpty() ? QString() : lines.last());
        if (copier) {
            copier->close();
            QApplication::processEvents();
        }

        EXPECT_FALSE(driver.hung());
        ctreebook check;
        ASSERT_TRUE(check.openDBReadOnly(a.path));
        const QString secretText = check.getTextNR(secret);
        const int inHidden = midqItems(a.path, hidden);
        check.closeDB();
        if (!n.reused) {
            // Nothing to ask: the folder is a new category beside the protected one.
            EXPECT_EQ(driver.prompts(), 0);
            EXPECT_EQ(secretText, kept);
            EXPECT_EQ(inHidden, 1);
            EXPECT_EQ(last, QStringLiteral("共装入 3 个文件."));
            EXPECT_EQ(midqItems(a.path), itemsBefore + 3);
        } else {
            EXPECT_EQ(driver.prompts(), 1) << "the import wrote into a protected category without asking";
            EXPECT_EQ(driver.prompt(0), QStringLiteral("请输入类型<秘密节>口令: "));
            if (midqOpens(k.act)) {
                EXPECT_EQ(secretText, QStringLiteral("replaced secret"));
                EXPECT_EQ(inHidden, 2);
                EXPECT_EQ(last, QStringLiteral("共装入 3 个文件."));
                EXPECT_EQ(midqItems(a.path), itemsBefore + 2);
            } else {
                EXPECT_EQ(secretText, kept) << "a protected item was replaced without its password";
                EXPECT_EQ(inHidden, 1) << "an item was added to a protected category without its password";
                EXPECT_EQ(last, QStringLiteral("口令不正确或操作取消!"));
                EXPECT_EQ(midqItems(a.path), itemsBefore) << "a refusal imports nothing";
            }
        }
        w.reset();
        expectSound(a.path);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryNamingAndWayIn, MidCommandImportNaming,
                         ::testing::Combine(::testing::Range(0, int(std::size(kImportNamings))),
                                            ::testing::Range(0, int(std::size(kImportPaths)))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &info) {
                             return std::string(kImportNamings[std::get<0>(info.param)].name) + "_" +
                                    kImportPaths[std::get<1>(info.param)].first;
                         });
} // namespace
