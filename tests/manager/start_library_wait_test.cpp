// The start's library on a mount that never answers, named on the command line or kept from the last run: the
// window paints, says what it waits for with its seconds, and 中止, Esc or a close of the window ends the wait; a
// close closes the window. A library on a mount whose shared mappings fail is refused with the reason, before the
// engine maps anything: the program lives.
#include "managerfixture.h"

#include "diskwait.h"
#include "hangingmount.h"
#include "mappingfailsmount.h"
#include "platform/IniFile.h"
#include "platform/codepage.h"
#include "platform/db/SharedMapping.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>

#include <cstdio>
#include <memory>

using namespace managerfixture;

namespace {
class StartLibraryWait : public ManagerTest
{
protected:
    void TearDown() override
    {
        EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        dao::SharedMapping::forget();
        ManagerTest::TearDown();
    }
};

TEST_F(StartLibraryWait, ALibraryOnAMountThatNeverAnswersWaitsVisiblyAndStops)
{
    ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("网络盘"))));
    const Library lib = makeLibrary(dataPath(QStringLiteral("网络盘/藏书.mdb")));
    const struct
    {
        const char *name;
        bool commandLine;
        bool close; // a close of the window, else Esc on 中止
    } cases[] = {
        {"command line, Esc", true, false},
        {"last library, Esc", false, false},
        {"command line, close", true, true},
        {"last library, close", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                                   QStringLiteral("系统设置"), QStringLiteral("currDB"),
                                                   c.commandLine ? QString() : lib.path));
        testsupport::HangingMount mount;
        if (!mount.mount(lib.path, true))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        auto w = std::make_unique<FormZelvaneManager>();
        w->resize(1000, 700);
        w->show();
        // From inside the start's wait: once its 中止 shows, the user stops it.
        const auto panel = [&w] { return w->panelText(1); };
        const diskwait::WhenWaitShows user(
            w.get(), panel,
            [&](QPushButton *stop) {
                testsupport::saveScreenshot(w.get(), QStringLiteral("manager_start_library_hung"));
                diskwait::press(stop, c.close ? diskwait::StopBy::close : diskwait::StopBy::esc, w.get());
            },
            0, 5, [&panel] { return panel().contains(QStringLiteral("秒")); });
        QElapsedTimer clock;
        clock.start();
        w->formLoad(c.commandLine ? lib.path : QString(), nullptr);
        QApplication::processEvents();
        const QString said = user.said();
        std::printf("[ start ] %s: the start's load ended %lld ms after it began, said \"%s\"\n", c.name,
                    static_cast<long long>(clock.elapsed()), qPrintable(said));
        EXPECT_TRUE(said.contains(QStringLiteral("正在查看书库"))) << said.toStdString();
        EXPECT_TRUE(said.contains(lib.path)) << said.toStdString();
        EXPECT_FALSE(w->cbooks()->openOK());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelvane书库管理器"));
        if (c.close) {
            EXPECT_TRUE(diskwait::turnUntil([&] { return !w->isVisible(); }));
        } else {
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("已中止"))) << w->panelText(1).toStdString();
        }
        w->close();
        w.reset();
        mount.release();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
    }
}

TEST_F(StartLibraryWait, ALibraryWhoseMountFailsSharedMappingsIsRefusedWithTheReason)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString place = dataPath(QStringLiteral("用户空间盘"));
    ASSERT_TRUE(QDir().mkpath(place));
    testsupport::MappingFailsMount mount;
    if (!mount.mount(place))
        GTEST_SKIP() << "no mount of the test's own: " << mount.why().toStdString();
    const QString there = place + QStringLiteral("/藏书.mdb");
    ASSERT_TRUE(QFile::copy(lib.path, there));
    dao::SharedMapping::forget();
    MessageBox::setNextAnswer(MessageBox::vbOK);
    auto w = start(there);
    EXPECT_FALSE(w->cbooks()->openOK());
    // Said in a box, with the library's name and the reason.
    EXPECT_TRUE(MessageBox::lastText().contains(there)) << MessageBox::lastText().toStdString();
    EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("共享的内存映射")))
        << MessageBox::lastText().toStdString();
    const QByteArray log = testsupport::readFile(appFile(QStringLiteral("zelvm_log.txt")));
    EXPECT_TRUE(log.contains(platform::toAnsi(QStringLiteral("共享的内存映射")))) << log.toStdString();
    EXPECT_TRUE(log.contains(platform::toAnsi(there))) << log.toStdString();
    // The library on the mount is as it was, and nothing was made beside it.
    EXPECT_EQ(testsupport::readFile(there), testsupport::readFile(lib.path));
    EXPECT_EQ(QDir(place).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("藏书.mdb")});
    w->close();
    w.reset();
}
} // namespace
