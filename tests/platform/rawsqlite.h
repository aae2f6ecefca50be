#pragma once
// SQLite alone, beside the database layer: for tests that build or inspect a file as another program (or
// an older version) would have.
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace rawsqlite {
// Runs SQL on the file at path in its own connection.
inline void rawSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    const QString msg = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << msg.toStdString();
}
} // namespace rawsqlite
