// ZelvaneManager's 使用手册 while the desktop is slow to say which program takes the manual (xdg-mime stands in as
// a script that never answers): SIGTERM or SIGINT ends the process with its window. The questions still out are
// killed, none is asked again after the signal, nothing is handed to the desktop, and the settings are saved.
#include "platform/IniFile.h"
#include "store/ctreebook.h"

#include "programrun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {
// The lines of the fake xdg-mime's log: "<pid> <type>" for each question asked.
QStringList manualSignalAsked(const QString &log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

TEST(ManualSignalProcess, ASignalDuringTheDesktopsLookUpEndsTheProcessWithItsWindow)
{
    const struct
    {
        const char *name;
        int signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(QStringLiteral(ZELVANE_TEST_WORK) + QStringLiteral("/manual-signal-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        testsupport::ProgramRun program(QStringLiteral(ZELVANE_MANAGER_EXE), dir.path(),
                                        QStringLiteral("ZelvaneManager"));
        ASSERT_TRUE(program.installed());
        const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
        {
            ctreebook book;
            ASSERT_TRUE(book.createBookMDB(lib));
        }
        {
            QFile manual(dir.filePath(QStringLiteral("ZelvaneManager使用手册.doc")));
            ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
            manual.write("manual");
        }
        // The desktop's look-up: notes each question and never answers it.
        const QString bin = dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        const QString log = dir.filePath(QStringLiteral("asked.log"));
        {
            QFile script(bin + QStringLiteral("/xdg-mime"));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\necho \"$$ $3\" >> '" + QFile::encodeName(log) + "'\nexec sleep 600\n");
            script.close();
            ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        program.environment().insert(QStringLiteral("PATH"),
                                     bin + QLatin1Char(':') + program.environment().value(QStringLiteral("PATH")));
        program.environment().insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("report"));
        program.environment().insert(QStringLiteral("ZELVANE_COMMAND_AFTER_LOAD"), QStringLiteral("menu_showMenual"));
        ASSERT_TRUE(program.start({lib})) << program.errorString().toStdString();
        // The signal comes while the questions are out (the command's report follows the command).
        const QDeadlineTimer asked(testsupport::ProgramRun::kTimeoutMs);
        while (manualSignalAsked(log).isEmpty() && !asked.hasExpired())
            QThread::msleep(20);
        ASSERT_FALSE(manualSignalAsked(log).isEmpty()) << "the desktop was never asked";
        program.signal(c.signal);
        program.finish();
        ASSERT_TRUE(program.endedCleanly()) << "the program outlived its window";
        EXPECT_TRUE(program.output().contains("command=menu_showMenual\n")) << program.output().constData();
        // Each type was asked once: nothing was asked again after the signal, and no question is left running.
        const QStringList lines = manualSignalAsked(log);
        QStringList types;
        for (const QString &line : lines) {
            const QString type = line.section(QLatin1Char(' '), 1);
            EXPECT_FALSE(types.contains(type)) << "asked again: " << type.toStdString();
            types << type;
            const pid_t pid = line.section(QLatin1Char(' '), 0, 0).toInt();
            EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << "a question still runs: " << line.toStdString();
        }
        const QString ini = dir.filePath(QStringLiteral("ZelvaneManager.INI"));
        EXPECT_EQ(platform::IniFile::readString(ini, QStringLiteral("系统设置"), QStringLiteral("currDB"), QString()),
                  lib);
    }
}
