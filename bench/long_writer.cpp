// The long writers alone, each timed on its own (without the process's start), for A/B runs in alternating pairs
// against another build of the same code (bench/alternating-pairs.sh times whole processes; this prints the run's
// own seconds):
//   long-writer import <folder> <new library.mdb>    the folder imported under the root (insertOrUpdateDirs)
//   long-writer copy <library.mdb> <new library.mdb> the library's first category copied into a new library, as
//                                                    the copy window does (pasteLXTo)
//   long-writer copy-into <library.mdb> <library.mdb> the same into a library that is there, both open for writing
//                                                    as the copy window's two panes hold them
//   long-writer batch <library.mdb> [passes]         every item's title changed (passes times, default 1), one
//                                                    row's transaction each inside the run's batches, as the batch
//                                                    editor writes
// Prints "<command> seconds S stored N".
#include "platform/db/Database.h"
#include "platform/db/Snapshot.h"
#include "platform/db/Transaction.h"
#include "store/ctreebook.h"
#include "store/libraryWriteBatch.h"
#include "store/writeOutcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
int longWriterSaid(const char *what, const QElapsedTimer &clock, qint64 stored)
{
    std::printf("%s seconds %.3f stored %lld\n", what, double(clock.nsecsElapsed()) / 1e9,
                static_cast<long long>(stored));
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("import")) {
        ctreebook book;
        if (!book.createBookMDB(args[2]) || !book.openDB(args[2]))
            return 2;
        QString path = QFileInfo(args[1]).absoluteFilePath();
        QElapsedTimer clock;
        clock.start();
        const qint32 files = book.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false);
        return longWriterSaid("import", clock, files);
    }
    if (args.size() == 3 && (args[0] == QLatin1String("copy") || args[0] == QLatin1String("copy-into"))) {
        ctreebook from;
        ctreebook to;
        const bool into = args[0] == QLatin1String("copy-into");
        if (!(into ? from.openDB(args[1]) : from.openDBReadOnly(args[1])) || (!into && !to.createBookMDB(args[2])) ||
            !to.openDB(args[2]))
            return 2;
        const qint32 top =
            static_cast<qint32>(from.myDB()
                                    .OpenRecordset(QStringLiteral("SELECT min(id) FROM tree WHERE pid = 1 AND id > 1"))
                                    .value(0)
                                    .toLongLong());
        QElapsedTimer clock;
        clock.start();
        const writeOutcome copied = from.pasteLXToOutcome(top, 1, to);
        return longWriterSaid("copy", clock, copied.count());
    }
    if ((args.size() == 2 || args.size() == 3) && args[0] == QLatin1String("batch")) {
        const int passes = args.size() == 3 ? std::max(1, args[2].toInt()) : 1;
        ctreebook book;
        if (!book.openDB(args[1]))
            return 2;
        std::vector<qint64> ids;
        {
            dao::Snapshot rows = book.myDB().OpenRecordset(QStringLiteral("SELECT id FROM tree WHERE path = 0"));
            for (; !rows.Eof(); rows.MoveNext())
                ids.push_back(rows.value(0).toLongLong());
        }
        QElapsedTimer clock;
        clock.start();
        libraryWriteBatch batch(book);
        dao::Database db = book.myDB();
        for (int pass = 0; pass < passes; ++pass)
            for (const qint64 id : ids) {
                dao::Transaction row(db);
                db.Execute(QStringLiteral("UPDATE tree SET bt = bt || 'x' WHERE id = ?"), {id});
                row.commit();
                batch.rowStored();
                if (batch.due() && !batch.commit())
                    return 1;
            }
        batch.commit();
        return longWriterSaid("batch", clock, batch.committed());
    }
    std::fprintf(stderr, "usage: long-writer import <folder> <new library> | copy <library> <new library> | "
                         "batch <library> [passes]\n");
    return 2;
}
