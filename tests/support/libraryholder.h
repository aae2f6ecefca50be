#pragma once
// Another program with a library open, as a user's other tools hold one: the sqlite3 shell or Python's sqlite3,
// in log (WAL) or rollback mode, idle between statements or inside a read transaction. Each has read the library
// and waits for its next statement until the test ends it; ask() has it read again, to show it still can.
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace testsupport {
class LibraryHolder
{
public:
    enum class Program { sqliteShell, python };
    enum class Hold { idle, readTransaction };

    // A library of three rows made by the sqlite3 shell (no connection of this process touches it), in log mode
    // or in rollback mode. False when the shell is not installed.
    static bool makeLibrary(const QString &path, bool wal)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            return false;
        const QString sql = QStringLiteral("PRAGMA journal_mode=%1; CREATE TABLE t(x); "
                                           "INSERT INTO t VALUES(1),(2),(3);")
                                .arg(wal ? QStringLiteral("WAL") : QStringLiteral("DELETE"));
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {path, sql});
        return shell.waitForFinished(30000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0 &&
               QFileInfo::exists(path);
    }
    static bool available(Program program)
    {
        return !QStandardPaths::findExecutable(program == Program::python ? QStringLiteral("python3")
                                                                          : QStringLiteral("sqlite3"))
                    .isEmpty();
    }

    LibraryHolder(const QString &library, Program program, Hold hold, const QString &firstSql = QString())
    {
        if (!available(program))
            return;
        m_python = program == Program::python;
        if (m_python) {
            // Python's sqlite3 starts no transaction for a SELECT: between statements it holds no lock at all.
            const QString script = QStringLiteral("import sqlite3, sys\n"
                                                  "c = sqlite3.connect(sys.argv[1])\n"
                                                  "for line in sys.stdin:\n"
                                                  "    r = c.execute(line).fetchone()\n"
                                                  "    print(r[0] if r else '', flush=True)\n");
            m_process.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, library});
        } else {
            m_process.start(QStringLiteral("sqlite3"), {library});
        }
        if (!m_process.waitForStarted(30000))
            return;
        if (!firstSql.isEmpty())
            ask(firstSql, false);
        if (hold == Hold::readTransaction)
            ask(QStringLiteral("BEGIN"), false);
        m_holding = ask(QStringLiteral("SELECT count(*) FROM t")).toInt() > 0;
    }
    ~LibraryHolder()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished(30000);
    }
    LibraryHolder(const LibraryHolder &) = delete;
    LibraryHolder &operator=(const LibraryHolder &) = delete;

    bool holding() const { return m_holding && m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    // Runs one statement; its one-line answer ("" when it gives none or none came within the deadline). A
    // statement that gives no row is not waited for (`answers` false).
    QString ask(const QString &sql, bool answers = true)
    {
        m_process.write((sql + QStringLiteral(";\n")).toUtf8());
        m_process.waitForBytesWritten(30000);
        // Python answers every statement with a line, an empty one for a statement that gives no row.
        if (!answers && !m_python)
            return QString();
        const QDeadlineTimer deadline(30000);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    bool m_python = false;
    bool m_holding = false;
};
} // namespace testsupport
