// The look into a database file that answers instead of throwing: which tables it holds, a number each keeps as a
// property, and why it could not answer.
#include "platform/db/Database.h"
#include "platform/db/TableProbe.h"
#include "platform/iofault.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Builds tables tree and nr, gives only tree the dbLong property ZelvaneLibID = 2018, and closes
// the database so the probe opens the file on its own.
QString makeProbeFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("probe.mdb"));
    dao::Database db = dao::Database::CreateDatabase(path, QStringLiteral(";LANGID=0x0804;CP=936;COUNTRY=0"));
    for (const char *name : {"tree", "nr"}) {
        dao::TableDef tdf = db.CreateTableDef(QString::fromLatin1(name));
        tdf.appendField(tdf.CreateField(QStringLiteral("id"), dao::dbLong));
        if (QByteArray(name) == "tree")
            tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZelvaneLibID"), dao::dbLong, 2018));
        db.appendTableDef(tdf);
    }
    db.Close();
    return path;
}
} // namespace

TEST(TableProbe, AnswersTablesAndPropertiesAndWhyItCouldNot)
{
    QTemporaryDir dir;
    const QString path = makeProbeFile(dir);
    // "TREE" finds tree, so names match without case. The results are lists parallel to the
    // requested names, and lx is absent.
    const dao::TableProbe p = dao::probeTables(
        path, {QStringLiteral("TREE"), QStringLiteral("nr"), QStringLiteral("lx")}, QStringLiteral("ZelvaneLibID"));
    ASSERT_TRUE(p.read) << p.failure.toStdString();
    EXPECT_EQ(p.present, (QList<bool>{true, true, false}));
    EXPECT_EQ(p.propertyOf, (QList<qint64>{2018, 0, 0})) << "a table without the property, or no table, keeps 0";

    const struct
    {
        const char *name;
        QByteArray bytes; // what the file holds; empty: no file
    } unreadable[] = {{"missing", QByteArray()}, {"not a database", QByteArray(4096, 'x')}};
    for (const auto &c : unreadable) {
        const QString other = dir.filePath(QString::fromLatin1(c.name));
        if (!c.bytes.isEmpty()) {
            QFile f(other);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        const dao::TableProbe q = dao::probeTables(other, {QStringLiteral("tree")});
        EXPECT_FALSE(q.read) << c.name;
        EXPECT_FALSE(q.failure.isEmpty()) << c.name;
        EXPECT_TRUE(q.present.isEmpty()) << c.name;
    }

    {
        // Injects a read fault with EIO on path for the lifetime of the scope; fired() confirms
        // that the probe hit it.
        platform::IoFaultScope scope({platform::IoFault::Read, 1, EIO, true, path});
        const dao::TableProbe q = dao::probeTables(path, {QStringLiteral("tree")}, QStringLiteral("ZelvaneLibID"));
        EXPECT_TRUE(platform::IoFault::fired());
        EXPECT_FALSE(q.read);
        EXPECT_FALSE(q.failure.isEmpty());
        EXPECT_TRUE(q.present.isEmpty());
    }
    // Once the scope ends, the same file probes again, so the failure is not remembered.
    EXPECT_TRUE(dao::probeTables(path, {QStringLiteral("tree")}).read) << "the disk reads again";
}
