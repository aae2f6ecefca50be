#pragma once
// The rows of the read-fault tables: a command run once to count its reads of the library file, then once with
// each read failed in turn (EIO), once only and from then on, on a fresh copy of the library each time.
#include "platform/iofault.h"
#include "store/ctreebook.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

namespace readfaultrows {
// Another program's write to the library at path: a library object open on it reads the file afresh at its next
// read, past its page cache, so that every read of the command goes to the disk. A category at the top is all
// it adds.
inline void changedElsewhere(const QString &path)
{
    ctreebook other;
    ASSERT_TRUE(other.openDB(path));
    ASSERT_GT(other.insertPathBT(QStringLiteral("别处写入"), 1, 0), 0);
    other.closeDB();
}

// A writable copy of original at path (what was there before is replaced).
inline void copyLibrary(const QString &original, const QString &path)
{
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(original, path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A copy of original at path opened on b, past its page cache.
inline void openFreshCopy(ctreebook &b, const QString &original, const QString &path)
{
    copyLibrary(original, path);
    ASSERT_TRUE(b.openDB(path));
    changedElsewhere(path);
}

// Runs row(0, true) with the reads of the file at path only counted, then row(nth, sticky) for each of them,
// once only and from then on; each row arms the fault itself with fault(nth, sticky).
inline void eachRead(const std::function<int(int nth, bool sticky)> &row)
{
    const int reads = row(0, true);
    ASSERT_GT(reads, 0) << "the command reads the file";
    for (int nth = 1; nth <= reads; ++nth) {
        for (const bool sticky : {false, true}) {
            SCOPED_TRACE(testing::Message() << "read " << nth << (sticky ? " and after" : " once"));
            row(nth, sticky);
        }
    }
}

// The plan of one row: the nth read of the file at path fails with EIO (0: every read is only counted).
inline platform::IoFault::Plan readFault(int nth, bool sticky, const QString &path)
{
    return {platform::IoFault::Read, nth, EIO, sticky, path};
}
} // namespace readfaultrows
