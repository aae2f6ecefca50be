#pragma once
// Another program holding a library for itself: a connection of its own, in exclusive locking mode, inside a
// write transaction that has written, so that nobody else can read or write the file until it lets go. Or, with
// Hold::writes, a program in the middle of a write: others read the file meanwhile, and every write waits.
#include <QString>

struct sqlite3;

namespace testsupport {

class OtherProgramLock
{
public:
    enum class Hold { everything, writes };
    explicit OtherProgramLock(const QString &path, Hold hold = Hold::everything);
    ~OtherProgramLock();
    OtherProgramLock(const OtherProgramLock &) = delete;
    OtherProgramLock &operator=(const OtherProgramLock &) = delete;

    // The other program ends: whatever it held goes with its connection.
    void release();
    // "" when the lock is held, else the step that failed.
    QString failure() const { return m_failure; }

private:
    sqlite3 *m_db = nullptr;
    QString m_failure;
};

} // namespace testsupport
