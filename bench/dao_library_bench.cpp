// The database layer under the loads a library sees: walking a large category in index order, reading fields
// by id, and storing items one transaction each under the two journal set-ups a library could use.
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
dao::Database makeTree(const QString &file)
{
    dao::Database db = dao::Database::CreateDatabase(file, QString());
    dao::TableDef t = db.CreateTableDef(QStringLiteral("tree"));
    for (const char *name : {"id", "pid"}) {
        dao::Field f = t.CreateField(QString::fromLatin1(name), dao::dbLong);
        f.setDefaultValue(QStringLiteral("0"));
        t.appendField(f);
    }
    dao::Field bt = t.CreateField(QStringLiteral("bt"), dao::dbText, 70);
    bt.AllowZeroLength = true;
    t.appendField(bt);
    t.appendField(t.CreateField(QStringLiteral("nr"), dao::dbLongBinary));
    dao::Index pk = t.CreateIndex(QStringLiteral("primaryKey"));
    pk.Fields = QStringLiteral("+id");
    pk.Primary = pk.Unique = true;
    t.appendIndex(pk);
    dao::Index pid = t.CreateIndex(QStringLiteral("pid"));
    pid.Fields = QStringLiteral("+pid;+id");
    t.appendIndex(pid);
    db.appendTableDef(t);
    return db;
}

void fill(dao::Database &db, int children)
{
    dao::Transaction tx(db);
    db.Execute(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 2 UNION ALL SELECT x + 1 FROM c WHERE x < ?) "
                              "INSERT INTO tree(id, pid, bt) SELECT x, 1, 'title ' || x FROM c"),
               {children + 1});
    tx.commit();
}

// Every child of one category, in id order: each step must cost the same however large the category is.
void BM_WalkCategory(benchmark::State &state)
{
    QTemporaryDir dir;
    dao::Database db = makeTree(dir.filePath(QStringLiteral("w.mdb")));
    fill(db, static_cast<int>(state.range(0)));
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    rs.setIndex(QStringLiteral("pid"));
    for (auto _ : state) {
        rs.Seek(QStringLiteral("="), 1);
        qint64 n = 0;
        while (!rs.Eof() && rs.value(QStringLiteral("pid")).toInt() == 1) {
            ++n;
            rs.MoveNext();
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkCategory)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadTitleById(benchmark::State &state)
{
    QTemporaryDir dir;
    dao::Database db = makeTree(dir.filePath(QStringLiteral("r.mdb")));
    fill(db, 100000);
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    int id = 2;
    for (auto _ : state) {
        rs.Seek(QStringLiteral("="), id);
        benchmark::DoNotOptimize(rs.value(QStringLiteral("bt")));
        id = id * 7 % 100000 + 2;
    }
}
BENCHMARK(BM_ReadTitleById);

// One item (tree row plus 16 KB of content) per transaction, as an import stores them. Arg 0: write-ahead log
// synced at each commit (what libraries use); 1: rollback journal with synchronous=FULL.
void BM_StoreItems(benchmark::State &state)
{
    QTemporaryDir dir;
    dao::Database db = makeTree(dir.filePath(QStringLiteral("s.mdb")));
    if (state.range(0) == 1) {
        db.Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        db.Execute(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    const QByteArray content(16384, 'x');
    int id = 1;
    for (auto _ : state) {
        dao::Transaction tx(db);
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), ++id);
        rs.setValue(QStringLiteral("pid"), 1);
        rs.setValue(QStringLiteral("bt"), QStringLiteral("item"));
        rs.AppendChunk(QStringLiteral("nr"), content);
        rs.Update();
        tx.commit();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreItems)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
