// A library file from outside, damaged anyhow: opened read-only and walked as the verify command walks it (every
// item read through the content codec, the tree from the root, both tables compared). It may be refused or
// reported damaged; it must never take the program down.
#include "fuzztarget.h"

#include "store/ctreebook.h"
#include "store/libverify.h"

#include <QFile>

FUZZ_TARGET(library)
{
    static const QString path = QFile::decodeName(fuzz::scratchFolder()) + QStringLiteral("/书库.mdb");
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
            __builtin_trap();
    }
    ctreebook book;
    if (!book.openDBReadOnly(path))
        return 0;
    const libverify::report r = libverify::check(book);
    if (r.problems() < 0 || r.items < 0)
        __builtin_trap();
    book.closeDB();
    return 0;
}
