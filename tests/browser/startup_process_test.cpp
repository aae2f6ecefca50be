// ZelvaneBrowser started as a user starts it: the built program in a process of its own, offscreen, with a
// library. It reports what it shows once its window is up; closed by its close box or ended by SIGTERM or
// SIGHUP (a logout), it saves its settings and ends normally.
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
