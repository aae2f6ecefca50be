#pragma once
// The one exception type of the database layer. It never leaves the store: every library-object member
// catches it at its boundary.
#include <QString>

#include <exception>
#include <string>

namespace dao {
// Error numbers follow the engine the store was written against, so messages and logs read the same.
enum class ErrorCode : int {
    Engine = 3000,          // any other engine failure; the description says what
    NoCurrentRecord = 3021, // no current row (BOF, EOF, after a miss or a delete)
    DuplicateKey = 3022,    // a unique index refused the row
    FileNotFound = 3024,    // the file does not exist
    ReadOnly = 3051,        // the file cannot be opened for writing
    FieldTooSmall = 3163,   // a text longer than the field's width
    Exists = 3204,          // create: a file is already there
    DiskFull = 3026,        // the disk (or the user's quota) is full: nothing of the failed write was kept
    DiskIO = 3043,          // the disk failed a read, write or sync
    HeldHere = 3045,        // a library's file (its log, index or journal, or one this program has open) asked
                            // for as another file, or one beside such a library that keeps it from being opened
                            // again (a stray journal, a folder or a link under its log's, index's or
                            // journal's name), or a name of such a file's form that no write may take
    InvalidOperation = 3219,
    Busy = 3260,         // locked by another connection or process
    NotFound = 3265,     // no table, field, index or property of that name
    ZeroLength = 3315,   // "" in a field that does not allow it
    NotADatabase = 3343, // not a library database (not SQLite, empty, damaged)
    TypeMismatch = 3421, // a value that does not convert to the field's type
    Overflow = 6,        // a Long outside the signed 32-bit range
};

class Error : public std::exception
{
public:
    Error(ErrorCode code, const QString &description);

    ErrorCode code() const { return m_code; }
    int number() const { return static_cast<int>(m_code); }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }
    // A commit that failed at its sync: the log frames it wrote may have reached the disk, and the engine replays
    // them at the next open, so what it held may be stored after all. Only reading the file again can tell.
    bool mayBeStored() const { return m_mayBeStored; }
    void setMayBeStored() { m_mayBeStored = true; }

private:
    ErrorCode m_code;
    QString m_description;
    std::string m_what;
    bool m_mayBeStored = false;
};
} // namespace dao
