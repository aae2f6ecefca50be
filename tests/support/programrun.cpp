#include "programrun.h"

#include <QFile>
#include <QFileDevice>

#include <csignal>

#include <unistd.h>

namespace testsupport {
ProgramRun::ProgramRun(const QString &built, const QString &folder, const QString &name)
    : m_exe(folder + QLatin1Char('/') + name), m_folder(folder), m_environment(QProcessEnvironment::systemEnvironment())
{
    m_installed =
        ::link(QFile::encodeName(built).constData(), QFile::encodeName(m_exe).constData()) == 0 ||
        (QFile::copy(built, m_exe) &&
         QFile::setPermissions(m_exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

ProgramRun::~ProgramRun()
{
    // A test that stopped at a failed check leaves no program behind.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ProgramRun::start(const QStringList &arguments)
{
    m_process.setProcessEnvironment(m_environment);
    m_process.setWorkingDirectory(m_folder);
    m_process.start(m_exe, arguments);
    return m_process.waitForStarted(kTimeoutMs);
}

bool ProgramRun::waitForOutput(const QByteArray &what)
{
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
    if (!m_finished)
        return ::testing::AssertionFailure() << "the program did not end\n" << m_errors.toStdString();
    if (m_process.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "the program crashed\n" << m_errors.toStdString();
    if (m_process.exitCode() != 0)
        return ::testing::AssertionFailure() << "exit code " << m_process.exitCode() << "\n" << m_errors.toStdString();
    return ::testing::AssertionSuccess();
}
} // namespace testsupport
