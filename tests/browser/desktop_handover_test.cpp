// Items and commands that hand a file to the desktop: when no program is registered for the type, or the
// launcher does not start, the status panel says what could not be opened and why.
#include "browserfixture.h"

#include "platform/DesktopOpener.h"
#include "platform/codepage.h"
#include "pumpprobe.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {
using namespace browserfixture;

class BrowserDesktopHandover : public NoDesktopProgramTest
{
};

TEST_F(BrowserDesktopHandover, OpenWithTheSystemAndTheCategoryListSayWhyNothingOpened)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    w->Timer1->stop();
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    click(*w, node(*w, lib.novel));
    const QString why = QStringLiteral("没有能打开<txt>文件的程序");

    // 主菜单 ▸ 用操作系统打开, by its key.
    w->statusMsg(QString(), 1);
    QTest::keyClick(w.get(), Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(w->panelText(1), why);

    // 列表选定类型: the outline goes out as a text file.
    w->statusMsg(QString(), 1);
    w->tvw1->setCurrentItem(node(*w, lib.literature));
    trigger(*w, QStringLiteral("menu_列表选定类型tvw1"));
    EXPECT_EQ(w->panelText(1), why);
    EXPECT_TRUE(m_opened.isEmpty());

    // A program is known but the launcher does not start.
    platform::DesktopOpener::setProgramQuery(
        [](const QString &) { return std::optional<QString>(QStringLiteral("viewer.desktop")); });
    m_launcherStarts = false;
    trigger(*w, QStringLiteral("menu_列表选定类型tvw1"));
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(w->panelText(1),
              QStringLiteral("文件<") + m_opened[0] + QStringLiteral(">不能打开: 桌面的启动程序没有启动"));
    closeWindow(w);
}

// A desktop slow to say which program takes a type (a stand-in xdg-mime first on PATH that sleeps a second before
// it answers): 用操作系统打开 (Ctrl+W) asks it on a worker while the window keeps turning and says what it waits
// for; Esc on 中止 hands nothing over, and asked again, the file goes to the desktop once it has answered.
class BrowserSlowDesktop : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        ASSERT_TRUE(m_bin.isValid());
        const QString tool = m_bin.path() + QStringLiteral("/xdg-mime");
        testsupport::writeFile(tool, "#!/bin/sh\nsleep 1\necho viewer.desktop\n");
        ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ":" + m_path);
        platform::DesktopOpener::forgetPrograms();
        platform::DesktopOpener::setOpener([this](const QUrl &url) {
            m_opened << url.toLocalFile();
            return true;
        });
        platform::DesktopOpener::setProgramQuery(&platform::DesktopOpener::registeredProgram);
    }
    void TearDown() override
    {
        const QDeadlineTimer bound(20000);
        while (FilePaneDiskJob::running() > 0 && !bound.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(FilePaneDiskJob::running(), 0);
        platform::DesktopOpener::setOpener({});
        platform::DesktopOpener::setProgramQuery({});
        platform::DesktopOpener::setReporter({});
        platform::DesktopOpener::forgetPrograms();
        qputenv("PATH", m_path);
        BrowserTest::TearDown();
    }
    QTemporaryDir m_bin;
    QByteArray m_path;
    QStringList m_opened;
};

TEST_F(BrowserSlowDesktop, AHandOverWaitsForTheDesktopOffTheWindowThreadAndCanBeStopped)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    click(*w, node(*w, lib.novel));
    const struct
    {
        const char *name;
        bool stop;
    } cases[] = {{"Esc on 中止", true}, {"waited for", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::DesktopOpener::forgetPrograms();
        m_opened.clear();
        w->statusMsg(QString(), 1);
        // Counts the window's turns inside the wait; never fires.
        testsupport::PumpProbe turns(1 << 30, [] {});
        QString said;
        QTimer user;
        user.setInterval(5);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto *stop = w->findChild<QPushButton *>(QStringLiteral("FilePaneStop"));
            if (!stop || !stop->isVisible() || !w->panelText(1).contains(QStringLiteral("秒")))
                return;
            user.stop();
            said = w->panelText(1);
            if (c.stop) {
                testsupport::saveScreenshot(w.get(), QStringLiteral("browser_handover_wait"));
                QTest::keyClick(stop, Qt::Key_Escape);
            }
        });
        user.start();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(w.get(), Qt::Key_W, Qt::ControlModifier);
        QApplication::processEvents();
        std::printf("[ desktop ] %s: the hand-over ended %lld ms after the key, the window turned %d times\n", c.name,
                    static_cast<long long>(clock.elapsed()), turns.pumpsSeen());
        EXPECT_GT(turns.pumpsSeen(), 10) << "the window did not turn while the desktop was asked";
        EXPECT_TRUE(said.contains(QStringLiteral("交给桌面"))) << said.toStdString();
        if (c.stop) {
            EXPECT_TRUE(m_opened.isEmpty());
            EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("已中止"))) << w->panelText(1).toStdString();
        } else {
            ASSERT_EQ(m_opened.size(), 1);
            EXPECT_TRUE(m_opened[0].endsWith(QStringLiteral(".txt"))) << m_opened[0].toStdString();
            EXPECT_FALSE(w->panelText(1).contains(QStringLiteral("交给桌面"))) << "the wait is still said after it";
        }
        const QDeadlineTimer bound(20000);
        while (FilePaneDiskJob::running() > 0 && !bound.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    closeWindow(w);
}
} // namespace
