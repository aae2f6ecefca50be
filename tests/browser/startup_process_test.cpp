// ZelvaneBrowser started as a user starts it: the built program in a process of its own, offscreen, with a
// library. It reports what it shows once its window is up; closed by its close box or ended by SIGTERM,
// SIGHUP (a logout) or SIGINT (Ctrl+C), it saves its settings and ends normally, also while a message box or the rest
// window is up.
#include "platform/IniFile.h"
#include "store/ctreebook.h"

#include "programrun.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

TEST(StartupProcess, OpensTheLibraryAndSavesWhenClosedOrEndedBySignal)
{
    const struct
    {
        const char *name;
        int signal; // 0: the program closes its window itself
    } cases[] = {{"close box", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/browser-startup-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        testsupport::ProgramRun program(QStringLiteral(ZELVANE_BROWSER_EXE), dir.path(),
                                        QStringLiteral("ZelvaneBrowser"));
        ASSERT_TRUE(program.installed());
        const QString lib = dir.filePath(QStringLiteral("books/lib.mdb"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(lib).absolutePath()));
        qint32 text = 0;
        {
            ctreebook book;
            ASSERT_TRUE(book.createBookMDB(lib));
            ASSERT_TRUE(book.openDB(lib));
            const qint32 category = book.insertPathBT(QStringLiteral("小说"), 1, 0);
            text = book.insertText(category, QStringLiteral("第一章"), QStringLiteral("从前有座山。"), 0);
            ASSERT_GT(text, 0);
            book.closeDB();
        }
        const QString ini = dir.filePath(QStringLiteral("ZelvaneBrowser.ini"));
        ASSERT_TRUE(platform::IniFile::writeString(ini, QStringLiteral("lib"), QStringLiteral("currBookID"),
                                                   ctreebook::recordKey(text)));

        program.environment().insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"),
                                     c.signal == 0 ? QStringLiteral("1") : QStringLiteral("report"));
        ASSERT_TRUE(program.start({lib})) << program.errorString().toStdString();
        if (c.signal != 0) {
            ASSERT_TRUE(program.waitForOutput("title=")) << program.output().constData();
            program.signal(c.signal);
        }
        program.finish();
        ASSERT_TRUE(program.endedCleanly());
        const QByteArray out = program.output();
        EXPECT_TRUE(out.contains("visible=1\n")) << out.constData();
        EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("title=ZelvaneBrowser -- ") + lib + '\n'))
            << out.constData();
        EXPECT_EQ(platform::IniFile::readString(ini, QStringLiteral("系统设置"), QStringLiteral("myDBName"), QString()),
                  lib);
        EXPECT_EQ(platform::IniFile::readString(ini, QStringLiteral("lib"), QStringLiteral("currBookID"), QString()),
                  ctreebook::recordKey(text));
        EXPECT_EQ(
            platform::IniFile::readString(ini, QStringLiteral("历史书库表"), QStringLiteral("DBFIleName1"), QString()),
            lib);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("zelv_log.txt"))));
        // Its temporary folder went with it: no empty tmp/<pid> stays in the program folder.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tmp")))) << "a temporary folder was left";
    }
}

TEST(StartupProcessModal, AMessageBoxOrTheRestWindowEndsWithTheProgram)
{
    const struct
    {
        const char *name;
        bool rest; // the rest window owed from the last run; else the start-up message about a non-library
        int signal;
    } cases[] = {{"start-up message, SIGTERM", false, SIGTERM},
                 {"start-up message, SIGHUP", false, SIGHUP},
                 {"rest window, SIGTERM", true, SIGTERM},
                 {"rest window, SIGHUP", true, SIGHUP},
                 {"start-up message, SIGINT", false, SIGINT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/browser-modal-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        testsupport::ProgramRun program(QStringLiteral(ZELVANE_BROWSER_EXE), dir.path(),
                                        QStringLiteral("ZelvaneBrowser"));
        ASSERT_TRUE(program.installed());
        const QString ini = dir.filePath(QStringLiteral("ZelvaneBrowser.ini"));
        if (c.rest) {
            ASSERT_TRUE(platform::IniFile::writeString(ini, QStringLiteral("prgControl"),
                                                       QStringLiteral("illegalEndFlag"), QStringLiteral("1")));
            ASSERT_TRUE(platform::IniFile::writeString(ini, QStringLiteral("prgControl"),
                                                       QStringLiteral("restTimeNead"), QStringLiteral("300")));
        } else {
            const QString notLibrary = dir.filePath(QStringLiteral("notes.txt"));
            QFile f(notLibrary);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a library");
            f.close();
            ASSERT_TRUE(platform::IniFile::writeString(ini, QStringLiteral("系统设置"), QStringLiteral("myDBName"),
                                                       notLibrary));
        }
        program.environment().insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
        ASSERT_TRUE(program.start({})) << program.errorString().toStdString();
        const QByteArray shown = c.rest ? QStringLiteral("modal=提示!\n").toUtf8() : QByteArray("modal=提示信息\n");
        ASSERT_TRUE(program.waitForOutput(shown)) << program.output().constData();
        program.signal(c.signal);
        // Well within the 300 s rest: the window did not wait for its time.
        program.finish(60000);
        ASSERT_TRUE(program.endedCleanly()) << "the program outlived its window";
        // The settings were saved by the close.
        EXPECT_NE(
            platform::IniFile::readString(ini, QStringLiteral("prgControl"), QStringLiteral("restTimeLen"), QString()),
            QString());
        if (c.rest) {
            // The rest cut short is still owed: the next start serves it.
            EXPECT_EQ(platform::IniFile::readString(ini, QStringLiteral("prgControl"), QStringLiteral("illegalEndFlag"),
                                                    QString()),
                      QStringLiteral("1"));
            EXPECT_GT(platform::IniFile::readString(ini, QStringLiteral("prgControl"), QStringLiteral("restTimeNead"),
                                                    QString())
                          .toDouble(),
                      200.0);
        }
    }
}
