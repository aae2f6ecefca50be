// ZelvaneBrowser started as a user starts it: the built program in a process of its own, offscreen, with a
// library. It reports what it shows once its window is up; closed by its close box or ended by SIGTERM or
// SIGHUP (a logout), it saves its settings and ends normally, also while a message box or the rest window is up.
#include "platform/IniFile.h"
#include "store/ctreebook.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {
// Generous: the sanitizer build starts slowly on a busy machine.
constexpr int kTimeoutMs = 180000;

bool installProgram(const QString &folder, QString &exe)
{
    const QString built = QStringLiteral(ZELVANE_BROWSER_EXE);
    exe = folder + QStringLiteral("/ZelvaneBrowser");
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(exe).constData()) == 0)
        return true;
    return QFile::copy(built, exe) &&
           QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Reads the program's output until it holds `what`; false when the program ends or stays silent first.
bool waitForOutput(QProcess &program, QByteArray &out, const QByteArray &what)
{
    while (!out.contains(what) && program.waitForReadyRead(kTimeoutMs))
        out += program.readAllStandardOutput();
    return out.contains(what);
}
} // namespace

TEST(StartupProcess, OpensTheLibraryAndSavesWhenClosedOrEndedBySignal)
{
    const struct
    {
        const char *name;
        int signal; // 0: the program closes its window itself
    } cases[] = {{"close box", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/browser-startup-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        QString exe;
        ASSERT_TRUE(installProgram(dir.path(), exe));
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

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"),
                   c.signal == 0 ? QStringLiteral("1") : QStringLiteral("report"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        program.start(exe, {lib});
        ASSERT_TRUE(program.waitForStarted(kTimeoutMs)) << program.errorString().toStdString();
        QByteArray out;
        if (c.signal != 0) {
            while (!out.contains("title=") && program.waitForReadyRead(kTimeoutMs))
                out += program.readAllStandardOutput();
            ASSERT_TRUE(out.contains("title=")) << out.constData();
            ::kill(static_cast<pid_t>(program.processId()), c.signal);
        }
        const bool finished = program.waitForFinished(kTimeoutMs);
        if (!finished) {
            program.kill();
            program.waitForFinished(5000);
        }
        out += program.readAllStandardOutput();
        const QString err = QString::fromUtf8(program.readAllStandardError());
        ASSERT_TRUE(finished) << "the program did not end\n" << err.toStdString();
        ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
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
                 {"rest window, SIGHUP", true, SIGHUP}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/browser-modal-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        QString exe;
        ASSERT_TRUE(installProgram(dir.path(), exe));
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        program.start(exe, {});
        ASSERT_TRUE(program.waitForStarted(kTimeoutMs)) << program.errorString().toStdString();
        QByteArray out;
        const QByteArray shown = c.rest ? QStringLiteral("modal=提示!\n").toUtf8() : QByteArray("modal=提示信息\n");
        const bool up = waitForOutput(program, out, shown);
        if (!up)
            program.kill();
        ASSERT_TRUE(up) << out.constData();
        ::kill(static_cast<pid_t>(program.processId()), c.signal);
        // Well within the 300 s rest: the window did not wait for its time.
        const bool finished = program.waitForFinished(60000);
        if (!finished) {
            program.kill();
            program.waitForFinished(5000);
        }
        const QString err = QString::fromUtf8(program.readAllStandardError());
        ASSERT_TRUE(finished) << "the program outlived its window\n" << err.toStdString();
        ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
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
