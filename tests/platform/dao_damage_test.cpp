// What the layer makes of values and catalogs it did not write: Long values beyond 32 bits, a catalog whose
// types do not fit the columns, an index added to a table that exists, and a file opened to read only.
#include "../platform/rawsqlite.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// SetUp writes table nr with six rows through SQL literals, so its size column holds values that a
// Long field would not take when written through a Recordset. It then closes the file, so each
// test opens it afresh from disk.
class DaoDamage : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString file;

    void SetUp() override
    {
        file = dir.filePath(QStringLiteral("d.mdb"));
        dao::Database db = dao::Database::CreateDatabase(file, QString());
        dao::TableDef t = db.CreateTableDef(QStringLiteral("nr"));
        dao::Field id = t.CreateField(QStringLiteral("id"), dao::dbLong);
        t.appendField(id);
        t.appendField(t.CreateField(QStringLiteral("size"), dao::dbLong));
        t.appendField(t.CreateField(QStringLiteral("nr"), dao::dbLongBinary));
        dao::Field gs = t.CreateField(QStringLiteral("gs"), dao::dbText, 6);
        gs.AllowZeroLength = true;
        t.appendField(gs);
        dao::Index pk = t.CreateIndex(QStringLiteral("primaryKey"));
        pk.Fields = QStringLiteral("+id");
        pk.Primary = pk.Unique = true;
        t.appendIndex(pk);
        db.appendTableDef(t);
        // The size values are 10; 1099511627776 (2^40, beyond 32 bits); the text 'abc';
        // -2147483648, the smallest 32-bit value; the real 2.5; and NULL.
        db.Execute(QStringLiteral("INSERT INTO nr(id, size, nr, gs) VALUES(1, 10, x'00', 'txt'), "
                                  "(2, 1099511627776, x'00', 'txt'), (3, 'abc', x'00', 'txt'), (4, -2147483648, "
                                  "x'00', 'txt'), (5, 2.5, x'00', 'txt'), (6, NULL, x'00', 'txt')"));
        db.Close();
    }
    // Hashes the whole file with SHA-256, so a change to any byte shows up as a different hash.
    QByteArray hashOf() const
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
};

TEST_F(DaoDamage, ALongThatIsNotA32BitWholeNumberReadsAsNull)
{
    dao::Database db = dao::Database::OpenDatabase(file);
    dao::Recordset rs = db.OpenTable(QStringLiteral("nr"));
    const QList<QPair<int, QVariant>> cases = {
        {1, 10}, {2, QVariant()}, {3, QVariant()}, {4, int(-2147483648LL)}, {5, QVariant()}, {6, QVariant()}};
    for (const auto &c : cases) {
        rs.Seek(QStringLiteral("="), c.first);
        // A NoMatch here would mean the row itself is missing, not that its value read as null.
        ASSERT_FALSE(rs.NoMatch());
        EXPECT_EQ(rs.value(QStringLiteral("size")), c.second) << "id " << c.first;
    }
}

TEST_F(DaoDamage, CatalogTypesThatDoNotFitTheColumnsAreReportedAndTheColumnsWin)
{
    // The catalog is changed outside the layer. size gets 10, the number that text fields carry in
    // the catalog listing of dao_database_test, and gs gets 99.
    rawsqlite::rawSql(file, "UPDATE dao_fields SET type = 10 WHERE name = 'size'; "
                            "UPDATE dao_fields SET type = 99 WHERE name = 'gs'");
    dao::Database db = dao::Database::OpenDatabase(file);
    const QStringList damage = db.catalogMismatches(QStringLiteral("nr"));
    // Both altered rows are reported, and the first names its column as table.column.
    ASSERT_EQ(damage.size(), 2);
    EXPECT_TRUE(damage[0].contains(QStringLiteral("nr.size")));
    // The column's own type wins: size still reports dbLong and reads 10 as an int, and gs still
    // reads as text.
    EXPECT_EQ(db.tableDef(QStringLiteral("nr")).field(QStringLiteral("size")).Type, dao::dbLong);
    dao::Recordset rs = db.OpenTable(QStringLiteral("nr"));
    rs.Seek(QStringLiteral("="), 1);
    EXPECT_EQ(rs.value(QStringLiteral("size")), QVariant(10));
    EXPECT_EQ(rs.value(QStringLiteral("gs")).toString(), QStringLiteral("txt"));
}

TEST_F(DaoDamage, AnIndexAddedToATableIsBuiltAndCatalogued)
{
    dao::Database db = dao::Database::OpenDatabase(file);
    dao::TableDef t = db.tableDef(QStringLiteral("nr"));
    dao::Index ix = t.CreateIndex(QStringLiteral("facts"));
    ix.Fields = QStringLiteral("+id;+gs;+size");
    t.appendIndex(ix);
    // The SQLite index is named after its table and the index joined by a colon, and the catalog
    // row keeps the field list exactly as it was given.
    EXPECT_EQ(db.sqliteIndexName(QStringLiteral("nr"), QStringLiteral("facts")), QStringLiteral("nr:facts"));
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT fields FROM dao_indexes WHERE name = 'facts'")).value(0),
              QVariant(QStringLiteral("+id;+gs;+size")));
    // A second append under the same name must throw DuplicateKey; ADD_FAILURE records the case
    // where nothing is thrown.
    try {
        t.appendIndex(ix);
        ADD_FAILURE() << "a second index of that name was added";
    } catch (const dao::Error &e) {
        EXPECT_EQ(e.code(), dao::ErrorCode::DuplicateKey);
    }
}

TEST_F(DaoDamage, AFileOpenedToReadIsNeverWritten)
{
    // Without the catalog tables, and with the file readable only by its owner, any write the
    // layer made on open or close would change the hash taken next.
    rawsqlite::rawSql(file, "DROP TABLE dao_fields; DROP TABLE dao_indexes; DROP TABLE dao_properties");
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    const QByteArray before = hashOf();
    dao::Database db = dao::Database::OpenDatabaseReadOnly(file);
    EXPECT_TRUE(db.isReadOnly());
    dao::Recordset rs = db.OpenTable(QStringLiteral("nr"));
    // The table is still read in full, all six rows, even though its catalog rows are gone.
    EXPECT_EQ(rs.RecordCount(), 6);
    // Returns the code that was thrown, or Engine when nothing is thrown, so a call that quietly
    // succeeds fails the comparison with ReadOnly.
    const auto code = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const dao::Error &e) {
            return e.code();
        }
        return dao::ErrorCode::Engine;
    };
    EXPECT_EQ(code([&] { db.Execute(QStringLiteral("DELETE FROM nr")); }), dao::ErrorCode::ReadOnly);
    EXPECT_EQ(code([&] {
                  dao::TableDef t = db.tableDef(QStringLiteral("nr"));
                  t.appendProperty(t.CreateProperty(QStringLiteral("p"), dao::dbLong, 1));
              }),
              dao::ErrorCode::ReadOnly);
    db.Close();
    // The file must be byte-for-byte the same after the read-only session closes.
    EXPECT_EQ(hashOf(), before);
}
} // namespace
