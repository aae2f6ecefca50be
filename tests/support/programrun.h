#pragma once
// One of the built programs run as a user starts it: in a process of its own, offscreen, from a folder of its
// own, with its output read and its end waited for.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>

namespace testsupport {
class ProgramRun
{
public:
    // Generous: the sanitizer build starts slowly on a busy machine. A program that hangs fails the test
    // instead of stopping the test run.
    static constexpr int kTimeoutMs = 180000;

    // Puts the program built at `built` into `folder` as `name` (a hard link, else a copy), so that its program
    // folder (settings, log, temporary files) is that folder. The environment starts as this process's, with
    // the offscreen platform.
    ProgramRun(const QString &built, const QString &folder, const QString &name);
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    bool installed() const { return m_installed; }
    QProcessEnvironment &environment() { return m_environment; }

    // Starts the program in its folder; false when it does not start (the reason in errorString()).
    bool start(const QStringList &arguments);
    QString errorString() const { return m_process.errorString(); }
    // The running program's process id (0 when it does not run).
    qint64 processId() const { return m_process.processId(); }

    // Reads the output until it holds `what`; false when the program ends or stays silent first, and then the
    // program is ended, so that the test does not wait for it again.
    bool waitForOutput(const QByteArray &what);
    // Sends the signal to the program, as the system does at a logout or a kill.
    void signal(int number);
    // Waits for the end, at most `timeoutMs`; a program still running then is killed. True when it ended by
    // itself; the rest of its output is read in either case.
    bool finish(int timeoutMs = kTimeoutMs);

    // Ended by itself, normally, with exit code 0; a failure says how, with the program's error output.
    ::testing::AssertionResult endedCleanly() const;

    QByteArray output() const { return m_output; }
    QString errors() const { return m_errors; }

private:
    QString m_exe;
    QString m_folder;
    bool m_installed = false;
    bool m_finished = false;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QByteArray m_output;
    QString m_errors;
};

// Runs the program built at `built` from folder (as name) on library, with keys written to section of its
// settings file (in folder) first; the program closes its window once the load is over. Answers whether it
// started and ended cleanly.
::testing::AssertionResult runClosingAfterLoad(const QString &built, const QString &folder, const QString &name,
                                               const QString &settingsName, const QString &section,
                                               const QList<std::pair<QString, QString>> &keys, const QString &library);
// The outer frame, in pixels, that a program saved in section of its settings file: Left, Top, Width and Height
// are twips.
QRect savedFrame(const QString &settingsFile, const QString &section);
// The frame lies whole on the primary screen, four pixels off its edges, and is at least 200 × 200 pixels (the
// smallest size a window restores to).
::testing::AssertionResult wholeOnScreen(const QRect &frame);
} // namespace testsupport
