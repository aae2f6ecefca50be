// What the soak benchmarks share: another program reading the library every 100 ms, and this process's own locks
// on a file as /proc lists them.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace benchsupport {
// The other program: the shell opens the library read-only, counts its rows and ends, every 100 ms, until it
// is ended. Prints the reads and the failed reads after each.
inline int readEvery100ms(const QString &library)
{
    int reads = 0;
    int failures = 0;
    for (;;) {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {QStringLiteral("-readonly"), library, QStringLiteral("select count(*) from tree")});
        const bool ok = shell.waitForFinished(30000) && shell.exitCode() == 0;
        ++reads;
        failures += ok ? 0 : 1;
        if (!ok)
            std::fprintf(stderr, "read failed: %s\n", shell.readAllStandardError().constData());
        std::printf("%d %d\n", reads, failures);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Whether this process holds a record lock covering `byte` of `file` (any when byte < 0), from the locks its open
// file descriptions list in /proc/self/fdinfo.
inline bool holdsLock(const QString &file, qint64 byte)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    const QString tag = QStringLiteral("%1:%2:%3")
                            .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                            .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                            .arg(quint64(st.st_ino));
    const QDir fdinfo(QStringLiteral("/proc/self/fdinfo"));
    for (const QString &fd : fdinfo.entryList(QDir::Files)) {
        QFile f(fdinfo.filePath(fd));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.startsWith("lock:"))
                continue;
            const QList<QByteArray> p = line.mid(5).simplified().split(' ');
            if (p.size() < 8 || QString::fromLatin1(p.at(5)) != tag)
                continue;
            const qint64 start = p.at(6).toLongLong();
            const qint64 end = p.at(7) == "EOF" ? -1 : p.at(7).toLongLong();
            if (byte < 0 || (start <= byte && (end < 0 || byte <= end)))
                return true;
        }
    }
    return false;
}
} // namespace benchsupport
