/*
 * Opens a read-write connection of its own to the library, then takes the lock Hold asks for
 * inside a transaction that writes. release() commits and closes, and the destructor calls it.
 */
#include "otherprogramlock.h"

#include <QFile>

#include <sqlite3.h>

namespace testsupport {

OtherProgramLock::OtherProgramLock(const QString &path, Hold hold)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        m_failure = QStringLiteral("open");
        return;
    }
    const bool all = hold == Hold::everything;
    // The update writes a row onto itself, which makes the transaction a writing one; in exclusive
    // locking mode the connection keeps its lock until it closes.
    for (const char *sql : {all ? "PRAGMA locking_mode=EXCLUSIVE" : "PRAGMA locking_mode=NORMAL",
                            all ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", "UPDATE tree SET bt = bt WHERE id = 1"}) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            m_failure = QString::fromLatin1(sql);
            return;
        }
    }
}

OtherProgramLock::~OtherProgramLock()
{
    release();
}

void OtherProgramLock::release()
{
    if (m_db) {
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

} // namespace testsupport
