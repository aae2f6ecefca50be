/*
 * Installs a built program into a folder of its own, runs it there as a separate process with the
 * offscreen platform, and collects its output and how it ended. A ProgramRun is used in order:
 * construct (install), optionally change environment(), start(), then waitForOutput() or signal()
 * as the test needs, and finish() before endedCleanly(). The output gathered by waitForOutput()
 * and finish() accumulates in one buffer. The free helpers build on this: runClosingAfterLoad()
 * writes settings, runs the program to its end and checks it showed its window, while savedFrame()
 * and wholeOnScreen() check the window frame it saved.
 */
#include "programrun.h"

#include "platform/IniFile.h"

#include <QFile>
#include <QFileDevice>
#include <QGuiApplication>
#include <QScreen>

#include <csignal>

#include <unistd.h>

namespace testsupport {
ProgramRun::ProgramRun(const QString &built, const QString &folder, const QString &name)
    : m_exe(folder + QLatin1Char('/') + name), m_folder(folder), m_environment(QProcessEnvironment::systemEnvironment())
{
    // A hard link is tried first; when it fails, a copy given owner read, write and execute
    // permissions is used instead, and a failed permission change also leaves the program counted
    // as not installed.
    m_installed =
        ::link(QFile::encodeName(built).constData(), QFile::encodeName(m_exe).constData()) == 0 ||
        (QFile::copy(built, m_exe) &&
         QFile::setPermissions(m_exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Inserted after the copy of the system environment, so it overrides any inherited platform; a
    // caller can still replace it through environment() before start().
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

ProgramRun::~ProgramRun()
{
    // A test that stopped at a failed check leaves no program behind.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // A bounded wait, so a process that ignores the kill cannot hang the destructor.
        m_process.waitForFinished(5000);
    }
}

bool ProgramRun::start(const QStringList &arguments)
{
    // The environment is applied here, so changes made through environment() count only when made
    // before start().
    m_process.setProcessEnvironment(m_environment);
    m_process.setWorkingDirectory(m_folder);
    m_process.start(m_exe, arguments);
    return m_process.waitForStarted(kTimeoutMs);
}

bool ProgramRun::waitForOutput(const QByteArray &what)
{
    // The loop stops once the accumulated output holds the text, or once no new output comes
    // within kTimeoutMs; text read by an earlier call still counts.
    while (!m_output.contains(what) && m_process.waitForReadyRead(kTimeoutMs))
        m_output += m_process.readAllStandardOutput();
    if (m_output.contains(what))
        return true;
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}

void ProgramRun::signal(int number)
{
    ::kill(static_cast<pid_t>(m_process.processId()), number);
}

bool ProgramRun::finish(int timeoutMs)
{
    // False when the timeout passed; the kill below keeps it false, so endedCleanly() reports that
    // the program did not end.
    m_finished = m_process.waitForFinished(timeoutMs);
    if (!m_finished) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_output += m_process.readAllStandardOutput();
    m_errors += QString::fromUtf8(m_process.readAllStandardError());
    return m_finished;
}

::testing::AssertionResult ProgramRun::endedCleanly() const
{
    // Checked in this order: not ended, then crashed, then a nonzero exit code, each with the
    // error output.
    if (!m_finished)
        return ::testing::AssertionFailure() << "the program did not end\n" << m_errors.toStdString();
    if (m_process.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "the program crashed\n" << m_errors.toStdString();
    if (m_process.exitCode() != 0)
        return ::testing::AssertionFailure() << "exit code " << m_process.exitCode() << "\n" << m_errors.toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult runClosingAfterLoad(const QString &built, const QString &folder, const QString &name,
                                               const QString &settingsName, const QString &section,
                                               const QList<std::pair<QString, QString>> &keys, const QString &library)
{
    ProgramRun program(built, folder, name);
    if (!program.installed())
        return ::testing::AssertionFailure() << "the program could not be put into " << folder.toStdString();
    const QString settings = folder + QLatin1Char('/') + settingsName;
    for (const auto &[key, value] : keys)
        if (!platform::IniFile::writeString(settings, section, key, value))
            return ::testing::AssertionFailure() << "could not write " << key.toStdString();
    program.environment().insert(QStringLiteral("ZELVANE_QUIT_AFTER_LOAD"), QStringLiteral("1"));
    if (!program.start({library}))
        return ::testing::AssertionFailure() << program.errorString().toStdString();
    // The result is not needed here: endedCleanly() reads the same flag.
    program.finish();
    const ::testing::AssertionResult ended = program.endedCleanly();
    if (!ended)
        return ended;
    if (!program.output().contains("visible=1\n"))
        return ::testing::AssertionFailure() << "the window was not shown\n" << program.output().constData();
    return ::testing::AssertionSuccess();
}

QRect savedFrame(const QString &settingsFile, const QString &section)
{
    auto pixels = [&](const char *key) {
        // Twips divided by 15 give pixels, truncated: 3000 gives 200 and 3010 also gives 200; a
        // missing key reads as empty and becomes 0.
        return platform::IniFile::readString(settingsFile, section, QString::fromLatin1(key), QString()).toInt() / 15;
    };
    return QRect(pixels("Left"), pixels("Top"), pixels("Width"), pixels("Height"));
}

::testing::AssertionResult wholeOnScreen(const QRect &frame)
{
    // The available area shrunk by four pixels on every side: 0,0 1920x1080 becomes 4,4 1912x1072.
    const QRect inside = QGuiApplication::primaryScreen()->availableGeometry().adjusted(4, 4, -4, -4);
    if (inside.contains(frame) && frame.width() >= 200 && frame.height() >= 200)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
                                         << frame.height() << " is not whole inside " << inside.x() << ',' << inside.y()
                                         << ' ' << inside.width() << 'x' << inside.height();
}
} // namespace testsupport
