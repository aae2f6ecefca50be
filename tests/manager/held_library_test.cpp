// A library another program holds for itself: the manager's open of it waits for that program once, one busy
// time-out in all, shows meanwhile that it waits, then refuses in a box in the user's words; the library open
// before stays. The copy window's browse button and list say the same in the pane's status line.
#include "managerfixture.h"
#include "support/otherprogramlock.h"
#include "support/testsupport.h"

#include "common/gui/CommonDialog.h"
#include "manager/tools/Form书库对拷.h"
#include "platform/IniFile.h"
#include "platform/db/BusyWait.h"
#include "platform/db/Connection.h"
#include "ui/BusyWaitNotice.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

using namespace managerfixture;

namespace {
class HeldLibrary : public ManagerTest
{
};

TEST_F(HeldLibrary, AnOpenWaitsForTheOtherProgramOnceVisiblyThenRefusesInChinese)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("first.mdb")));
    const Library held = makeLibrary(dataPath(QStringLiteral("held.mdb")));
    auto w = start(first.path);
    ASSERT_EQ(w->currDB(), first.path);
    testsupport::OtherProgramLock other(held.path);
    ASSERT_EQ(other.failure(), QString());
    QList<qint64> waits;
    QString noticeText;
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            if (QThread::currentThread() != qApp->thread())
                return false; // a reader of another thread waits unseen
            waits << waited;
            const bool passed = BusyWaitNotice::passStep(waited, step);
            if (auto *notice = qobject_cast<QLabel *>(BusyWaitNotice::shown()))
                noticeText = notice->text();
            return passed;
        },
        &BusyWaitNotice::waitEnded);
    // The wait runs the messages: a clock goes on turning.
    int ticks = 0;
    QTimer clock;
    clock.setInterval(100);
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start();
    const int boxes = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->openLibrary(held.path));
    clock.stop();
    EXPECT_GE(ticks, 20) << "the clock stood still during the wait";
    ASSERT_FALSE(waits.isEmpty()) << "the open did not wait for the other program";
    for (qsizetype i = 1; i < waits.size(); ++i)
        ASSERT_GE(waits[i], waits[i - 1]) << "the open waited a second time-out, from step " << i;
    EXPECT_LT(waits.last(), dao::Connection::busyTimeoutMs);
    EXPECT_TRUE(noticeText.startsWith(QStringLiteral("书库正被其他程序使用，正在等待…"))) << noticeText.toStdString();
    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
    const QString reason = MessageBox::lastText();
    EXPECT_TRUE(reason.contains(QStringLiteral("书库正被其他程序使用"))) << reason.toStdString();
    for (const char *engine : {"database", "locked", "busy"})
        EXPECT_FALSE(reason.contains(QLatin1String(engine), Qt::CaseInsensitive)) << reason.toStdString();
    EXPECT_EQ(w->currDB(), first.path);
    QApplication::processEvents();
    EXPECT_EQ(BusyWaitNotice::shown(), nullptr) << "the notice stayed after the wait";
    other.release();

    // Let go, the same library opens.
    EXPECT_TRUE(w->openLibrary(held.path));
    EXPECT_EQ(w->currDB(), held.path);
}

// The copy window's 书库 button and its list, given a library another program holds: each waits one time-out in
// all and says in pane 2's line that the library is held, naming it, never "not a library" and never nothing;
// the library pane 2 showed stays. Let go, the same entry of the list loads it.
TEST_F(HeldLibrary, TheCopyWindowSaysALibraryIsHeldFromItsButtonAndItsList)
{
    const Library a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
    const Library b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
    const Library held = makeLibrary(dataPath(QStringLiteral("held.mdb")));
    auto w = start(a.path);
    trigger(*w, QStringLiteral("menu_书库对拷"));
    QPointer<Form书库对拷> form =
        dynamic_cast<Form书库对拷 *>(w->findChild<QMainWindow *>(QStringLiteral("Form书库对拷")));
    ASSERT_TRUE(form);
    // Both libraries chosen once with the button: both are in the list, pane 2 shows b.
    for (const QString &file : {held.path, b.path}) {
        CommonDialog::setNextFileName(file);
        QTest::mouseClick(form->Command2, Qt::LeftButton);
        ASSERT_EQ(form->paneFile(2), file);
    }
    const auto chooseFromList = [&form](const QString &file) {
        QComboBox *list = form->Combo2;
        const int wanted = list->findText(file);
        ASSERT_GE(wanted, 0);
        // The entry next to it is made current, and the arrow key chooses it, as the user does.
        const int from = wanted == 0 ? 1 : wanted - 1;
        list->setCurrentIndex(from);
        QTest::keyClick(list, from < wanted ? Qt::Key_Down : Qt::Key_Up);
    };

    testsupport::OtherProgramLock other(held.path);
    ASSERT_EQ(other.failure(), QString());
    QList<qint64> waits;
    dao::BusyWait::setWaiter(
        [&waits](qint64 waited, int step) {
            if (QThread::currentThread() != qApp->thread())
                return false; // a reader of another thread waits unseen
            waits << waited;
            return BusyWaitNotice::passStep(waited, step);
        },
        &BusyWaitNotice::waitEnded);
    const struct
    {
        const char *name;
        std::function<void()> choose;
    } ways[] = {
        {"the 书库 button",
         [&] {
             CommonDialog::setNextFileName(held.path);
             QTest::mouseClick(form->Command2, Qt::LeftButton);
         }},
        {"the list", [&] { chooseFromList(held.path); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        waits.clear();
        way.choose();
        const QString said = form->panelText(2);
        EXPECT_TRUE(said.contains(QStringLiteral("书库正被其他程序使用"))) << said.toStdString();
        EXPECT_TRUE(said.contains(held.path)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("不是"))) << said.toStdString();
        ASSERT_FALSE(waits.isEmpty()) << "the refusal did not wait for the other program";
        for (qsizetype i = 1; i < waits.size(); ++i)
            ASSERT_GE(waits[i], waits[i - 1]) << "a second time-out was waited, from step " << i;
        EXPECT_LT(waits.last(), dao::Connection::busyTimeoutMs);
        EXPECT_EQ(form->paneFile(2), b.path) << "the pane lost the library it showed";
        EXPECT_EQ(form->Combo2->currentText(), b.path) << "the list does not name the library the pane shows";
    }
    testsupport::saveScreenshot(form, QStringLiteral("copy_window_held_library"));
    dao::BusyWait::setWaiter({}, {});
    other.release();

    chooseFromList(held.path);
    EXPECT_EQ(form->paneFile(2), held.path);
    form->close();
    QApplication::processEvents();
}

// Started on a library another program holds, with the file pane's folder kept in the settings (the folder that
// holds the library, which the pane lists): the start waits once, visibly from its first step, one time-out in
// all, then refuses. Named on the command line or remembered as the last library, alike.
TEST_F(HeldLibrary, AStartOnAHeldLibraryWaitsOnceWhateverTheSettingsKeep)
{
    const struct
    {
        const char *name;
        bool lastLibrary;
    } ways[] = {{"on the command line", false}, {"as the last library", true}};
    int run = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // The kept folder lies inside the test's own folder: what the machine's temporary folder holds is no part
        // of the figures.
        const QString folder = dataPath(QStringLiteral("书库%1").arg(run));
        ASSERT_TRUE(QDir().mkpath(folder));
        const Library held = makeLibrary(folder + QStringLiteral("/held%1.mdb").arg(run++));
        ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                                   QStringLiteral("系统设置"), QStringLiteral("文件框目录"),
                                                   QFileInfo(held.path).absolutePath()));
        ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                                   QStringLiteral("系统设置"), QStringLiteral("currDB"),
                                                   way.lastLibrary ? held.path : QString()));
        testsupport::OtherProgramLock other(held.path);
        ASSERT_EQ(other.failure(), QString());
        QElapsedTimer clock;
        qint64 firstStepAt = -1;
        QList<qint64> waits;
        bool noticeShown = false;
        dao::BusyWait::setWaiter(
            [&](qint64 waited, int step) {
                if (QThread::currentThread() != qApp->thread())
                    return false; // a reader of another thread waits unseen
                if (firstStepAt < 0)
                    firstStepAt = clock.elapsed();
                waits << waited;
                const bool passed = BusyWaitNotice::passStep(waited, step);
                noticeShown = noticeShown || BusyWaitNotice::shown();
                return passed;
            },
            &BusyWaitNotice::waitEnded);
        const int boxes = MessageBox::shownCount();
        MessageBox::setNextAnswer(MessageBox::vbOK);
        clock.start();
        auto w = start(way.lastLibrary ? QString() : held.path);
        const qint64 tookMs = clock.elapsed();
        std::printf("[ measure  ] %s: first step at %lld ms, box at %lld ms, %lld steps\n", way.name,
                    static_cast<long long>(firstStepAt), static_cast<long long>(tookMs),
                    static_cast<long long>(waits.size()));
        ASSERT_FALSE(waits.isEmpty()) << "the start did not wait visibly";
        for (qsizetype i = 1; i < waits.size(); ++i)
            ASSERT_GE(waits[i], waits[i - 1]) << "the start waited a second time-out, from step " << i;
        EXPECT_TRUE(noticeShown);
        // An unseen wait before the notice, or after it, would be a whole time-out more.
        EXPECT_LT(firstStepAt, dao::Connection::busyTimeoutMs) << "the start waited unseen before the notice";
        EXPECT_LT(tookMs, 2 * dao::Connection::busyTimeoutMs) << "the start spent more than one time-out";
        EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
        EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("书库正被其他程序使用")))
            << MessageBox::lastText().toStdString();
        EXPECT_FALSE(w->cbooks()->openOK());
        dao::BusyWait::setWaiter({}, {});
        w.reset();
    }
}
} // namespace
