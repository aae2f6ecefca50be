#pragma once
// Another program with a library open: the sqlite3 shell, started on the file, having read it (so that its log
// and index are there), and waiting for its next command until the test ends it.
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

namespace testsupport {
class ShellHolding
{
public:
    explicit ShellHolding(const QString &library)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            return;
        m_shell.start(QStringLiteral("sqlite3"), {library});
        if (!m_shell.waitForStarted(30000))
            return;
        m_shell.write("SELECT count(*) FROM sqlite_master;\n");
        m_holding = QTest::qWaitFor(
            [&] {
                return QFileInfo::exists(library + QStringLiteral("-wal")) &&
                       QFileInfo::exists(library + QStringLiteral("-shm"));
            },
            30000);
    }
    ~ShellHolding()
    {
        if (m_shell.state() == QProcess::NotRunning)
            return;
        m_shell.write(".quit\n");
        m_shell.closeWriteChannel();
        if (!m_shell.waitForFinished(30000))
            m_shell.kill();
    }
    ShellHolding(const ShellHolding &) = delete;
    ShellHolding &operator=(const ShellHolding &) = delete;

    // False when the shell is not installed or did not get the library open.
    bool holding() const { return m_holding && m_shell.state() == QProcess::Running; }

private:
    QProcess m_shell;
    bool m_holding = false;
};
} // namespace testsupport
