#pragma once
// A library file as a crash at this moment would leave it: the file and its write-ahead log, copied while the
// library stays open, so that the next open replays whatever commit reached the log. The copy's open and close
// of the files leave the engine's locks alone: it takes them per open file description (platform/db/HeldFiles.h).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {
// Copies the library at `path` (and its log, when there is one) to `to`, replacing what stood there; answers `to`.
inline QString libraryAsACrashLeavesIt(const QString &path, const QString &to)
{
    EXPECT_TRUE(QDir().mkpath(QFileInfo(to).path()));
    for (const char *suffix : {"", "-wal"}) {
        QFile::remove(to + QLatin1String(suffix));
        if (QFileInfo::exists(path + QLatin1String(suffix))) {
            EXPECT_TRUE(QFile::copy(path + QLatin1String(suffix), to + QLatin1String(suffix)))
                << (path + QLatin1String(suffix)).toStdString();
        }
    }
    return to;
}
} // namespace testsupport
