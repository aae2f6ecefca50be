// ZelvaneManager started as a user starts it: the built program in a process of its own, offscreen, with a
// library whose remembered item is a sound, so the load shows it. Once its window is up the program reports
// what it shows and closes it as a user would (ZELVANE_QUIT_AFTER_LOAD). It must open and close cleanly with
// GStreamer's element plugins hidden, as on a fresh machine, and with the machine as it is.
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

TEST(StartupProcess, OpensItsWindowWithALibraryAndClosesCleanly)
{
    struct Case
    {
        const char *name;
        bool hideGStreamer;
    };
    const Case cases[] = {{"GStreamer's plugins hidden", true}, {"the environment as it is", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/startup-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        testsupport::ProgramRun program(QStringLiteral(ZELVANE_MANAGER_EXE), dir.path(),
                                        QStringLiteral("ZelvaneManager"));
        ASSERT_TRUE(program.installed());

        // A library whose last shown item is a sound.
        const QString lib = dir.filePath(QStringLiteral("books/lib.mdb"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(lib).absolutePath()));
        qint32 song = 0;
        {
            ctreebook book;
            ASSERT_TRUE(book.createBookMDB(lib));
            ASSERT_TRUE(book.openDB(lib));
            const qint32 category = book.insertPathBT(QStringLiteral("声音"), 1, 0);
            ASSERT_GT(category, 0);
            QByteArray wav = testsupport::pcmWav(300);
            song = book.insertOrUpdateBin(category, QStringLiteral("歌"), wav, static_cast<qint32>(wav.size()),
                                          QStringLiteral("wav"), 0);
            ASSERT_GT(song, 0);
            book.closeDB();
        }
        const QString ini = dir.filePath(QStringLiteral("ZelvaneManager.INI"));
        ASSERT_TRUE(platform::IniFile::writeString(ini, QStringLiteral("lib"), QStringLiteral("currBookID"),
                                                   QString::number(song)));

        QProcessEnvironment &env = program.environment();
        // The program's own choice of media back end is under test, not the one this test program made.
        env.remove(QStringLiteral("QT_MEDIA_BACKEND"));
        env.insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("1"));
        QTemporaryDir empty;
        if (c.hideGStreamer) {
            ASSERT_TRUE(empty.isValid());
            env.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), empty.path());
            env.insert(QStringLiteral("GST_PLUGIN_PATH_1_0"), empty.path());
            env.insert(QStringLiteral("GST_REGISTRY_1_0"), empty.filePath(QStringLiteral("registry.bin")));
        }
        ASSERT_TRUE(program.start({lib})) << program.errorString().toStdString();
        program.finish();
        ASSERT_TRUE(program.endedCleanly());
        const QString out = QString::fromUtf8(program.output());
        const QString err = program.errors();

        EXPECT_TRUE(out.contains(QStringLiteral("visible=1\n"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("title=Zelvane书库管理器 -- ") + lib + QLatin1Char('\n')))
            << out.toStdString();
        // The close wrote the settings: the library heads the history, the sound is still the place to return to.
        EXPECT_EQ(
            platform::IniFile::readString(ini, QStringLiteral("历史书库表"), QStringLiteral("DBFIleName1"), QString()),
            lib);
        EXPECT_EQ(platform::IniFile::readString(ini, QStringLiteral("lib"), QStringLiteral("currBookID"), QString()),
                  ctreebook::recordKey(song));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("zelvm_log.txt"))));
        // Its temporary folder went with it: no empty tmp/<pid> stays in the program folder.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tmp")))) << "a temporary folder was left";
        EXPECT_FALSE(err.contains(QStringLiteral("GST_IS_ELEMENT"))) << err.toStdString();
    }
}

TEST(StartupProcessSignal, APromptOfTheLoadEndsWithTheProgramOnSigtermSighupOrSigint)
{
    const struct
    {
        const char *name;
        int signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/startup-signal-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        testsupport::ProgramRun program(QStringLiteral(ZELVANE_MANAGER_EXE), dir.path(),
                                        QStringLiteral("ZelvaneManager"));
        ASSERT_TRUE(program.installed());
        // A library with a password: its prompt comes up during the load.
        const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
        {
            ctreebook book;
            ASSERT_TRUE(book.createBookMDB(lib));
            ASSERT_TRUE(book.openDB(lib));
            ASSERT_GT(book.insertPathBT(QStringLiteral("小说"), 1, 0), 0);
            qint32 root = 1;
            ASSERT_TRUE(book.putPasswd(QStringLiteral("secret"), root));
            book.closeDB();
        }
        program.environment().insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
        ASSERT_TRUE(program.start({lib})) << program.errorString().toStdString();
        ASSERT_TRUE(program.waitForOutput("modal=")) << program.output().constData();
        program.signal(c.signal);
        program.finish(60000);
        ASSERT_TRUE(program.endedCleanly()) << "the program outlived its window";
        // Ended as its close box ends it: the settings were written.
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("ZelvaneManager.INI"))));
    }
}

TEST(StartupProcessSignal, ABatchWindowOpenAtSigtermKeepsItsFoldersAndTheMainWindowsSettings)
{
    QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/startup-batch-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    testsupport::ProgramRun program(QStringLiteral(ZELVANE_MANAGER_EXE), dir.path(), QStringLiteral("ZelvaneManager"));
    ASSERT_TRUE(program.installed());
    const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
    {
        ctreebook book;
        ASSERT_TRUE(book.createBookMDB(lib));
        ASSERT_TRUE(book.openDB(lib));
        ASSERT_GT(book.insertPathBT(QStringLiteral("小说"), 1, 0), 0);
        book.closeDB();
    }
    // The file pane opens on this folder; the batch window starts from the pane's folder.
    const QString docs = dir.filePath(QStringLiteral("文档"));
    ASSERT_TRUE(QDir().mkpath(docs));
    const QString ini = dir.filePath(QStringLiteral("ZelvaneManager.INI"));
    ASSERT_TRUE(platform::IniFile::writeString(ini, QStringLiteral("系统设置"), QStringLiteral("文件框目录"), docs));
    ASSERT_TRUE(
        platform::IniFile::writeString(ini, QStringLiteral("别的程序"), QStringLiteral("键"), QStringLiteral("留")));

    program.environment().insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
    program.environment().insert(QStringLiteral("ZELVANE_COMMAND_AFTER_LOAD"), QStringLiteral("menu_批量处理文件2"));
    ASSERT_TRUE(program.start({lib})) << program.errorString().toStdString();
    ASSERT_TRUE(program.waitForOutput(QStringLiteral("command=menu_批量处理文件2\n").toUtf8()))
        << program.output().constData();
    program.signal(SIGTERM);
    program.finish(60000);
    ASSERT_TRUE(program.endedCleanly()) << "the program outlived its window";

    auto read = [&ini](const char *section, const char *key) {
        return platform::IniFile::readString(ini, QString::fromUtf8(section), QString::fromUtf8(key),
                                             QStringLiteral("<missing>"));
    };
    // The batch window's folder list, written while the window was still open.
    QString current = read("批量处理文件目录表", "当前");
    while (current.endsWith(QLatin1Char('/')))
        current.chop(1);
    EXPECT_EQ(current, docs);
    EXPECT_EQ(read("批量处理文件目录表", "条数"), QStringLiteral("1"));
    // The main window's own settings, and a key of another program kept.
    EXPECT_EQ(read("系统设置", "currDB"), lib);
    EXPECT_EQ(read("历史书库表", "DBFIleName1"), lib);
    EXPECT_NE(read("系统设置", "Maximised"), QStringLiteral("<missing>"));
    EXPECT_NE(read("书库框字体", "大小"), QStringLiteral("<missing>"));
    EXPECT_EQ(read("别的程序", "键"), QStringLiteral("留"));
}
