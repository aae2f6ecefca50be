#include "store/answerDatabase.h"

#include "platform/apppath.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/HeldFiles.h"
#include "platform/filesync.h"
#include "platform/iofault.h"
#include "platform/renamenoreplace.h"
#include "store/ctreebook.h"
#include "store/libformat.h"

#include <QDateTime>
#include <QFileInfo>
#include <QVariant>

#include <cerrno>
#include <exception>

namespace {
constexpr int kAnswerLibID = 9018;
constexpr int kAnswerTableType = 91;

dao::Field answerField(const dao::TableDef &tdf, const char *name, int type, const QString &def)
{
    dao::Field f = tdf.CreateField(QString::fromLatin1(name), type);
    f.setDefaultValue(def);
    f.AllowZeroLength = type == dao::dbMemo;
    return f;
}

QString notUsableText(const QString &tableName)
{
    return QStringLiteral("书库名 <%1> 不能作为答题记录表名").arg(tableName);
}

QString tableNotMadeText(const QString &tableName, const QString &why)
{
    return QStringLiteral("无法建立答题记录表 <%1>").arg(tableName) +
           (why.isEmpty() ? QString() : QStringLiteral("：") + why);
}

// Throws dao::Error.
bool tableExistsIn(const dao::Database &db, const QString &tableName)
{
    return !db.isNull() && db.tableExists(tableName);
}

// Makes the answer table in db; false when it is there and not `replace`d. Throws dao::Error.
bool makeTable(dao::Database &db, const QString &tableName, bool replace)
{
    if (tableExistsIn(db, tableName)) {
        if (!replace)
            return false;
        db.deleteTableDef(tableName);
    }
    dao::TableDef tdf = db.CreateTableDef(tableName);
    dao::Field id = answerField(tdf, "id", dao::dbLong, QStringLiteral("0"));
    id.Attributes |= dao::dbAutoIncrField;
    tdf.appendField(id);
    tdf.appendField(answerField(tdf, "qid", dao::dbLong, QStringLiteral("0")));
    tdf.appendField(answerField(tdf, "qbookid", dao::dbLong, QStringLiteral("0")));
    tdf.appendField(answerField(tdf, "rightanswer", dao::dbMemo, QString()));
    tdf.appendField(answerField(tdf, "youranswer", dao::dbMemo, QString()));
    // A byte in the record's layout; held in a Long, whose range covers it.
    tdf.appendField(answerField(tdf, "rn", dao::dbLong, QStringLiteral("0")));
    tdf.appendField(answerField(tdf, "adate", dao::dbLong, QStringLiteral("0")));
    dao::Index ix = tdf.CreateIndex(QStringLiteral("primaryKey"));
    ix.Fields = QStringLiteral("+qid;+qbookid");
    ix.Primary = true;
    ix.Unique = true;
    tdf.appendIndex(ix);
    tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZelvaneLibID"), dao::dbLong, kAnswerLibID));
    tdf.appendProperty(
        tdf.CreateProperty(QStringLiteral("ZelvaneLibDT"), dao::dbDate, QDateTime(QDate::currentDate(), QTime(0, 0))));
    tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZELVuser"), dao::dbText, libformat::identUser()));
    tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZELVpassword"), dao::dbText, libformat::identPassword()));
    tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZELVtableType"), dao::dbLong, kAnswerTableType));
    db.appendTableDef(tdf);
    return true;
}

// Makes the answer database with the table `tableName` under a hidden name and gives it its final name only once
// it is whole and on the disk: a cut or a full disk never leaves a file there that does not open. "" when made,
// also when another program made the file meanwhile; else the reason.
QString createAnswerFile(const QString &path, const QString &tableName)
{
    // Another program that made it meanwhile has it open: the door refuses it as in use, and it is used as made.
    const auto madeMeanwhile = [&path] {
        return dao::HeldFiles::heldWriteRefusal(path).isEmpty() && dao::HeldFiles::formRefusal(path).isEmpty() &&
               QFileInfo::exists(path);
    };
    if (const QString held = dao::HeldFiles::writeRefusal(path); !held.isEmpty())
        return madeMeanwhile() ? QString() : held;
    const QString hidden = ctreebook::freeHiddenName(path);
    if (hidden.isEmpty())
        return QStringLiteral("<%1> 无法建立").arg(path);
    try {
        dao::Database db = dao::Database::CreateDatabase(hidden, libformat::kLocale);
        try {
            makeTable(db, tableName, false);
        } catch (const dao::Error &e) {
            db.Close();
            ctreebook::dropWorkFile(hidden);
            return tableNotMadeText(tableName, e.description());
        }
        db.Close();
    } catch (const dao::Error &e) {
        ctreebook::dropWorkFile(hidden);
        return e.description();
    }
    // What the closing could not copy back from the log would not follow the rename.
    if (QFileInfo::exists(hidden + QStringLiteral("-wal")) || QFileInfo::exists(hidden + QStringLiteral("-journal"))) {
        ctreebook::dropWorkFile(hidden);
        return QStringLiteral("答题记录库的日志文件没有清除");
    }
    if (const int e = platform::syncFile(hidden)) {
        ctreebook::dropWorkFile(hidden);
        return QStringLiteral("<%1> 无法写入磁盘: %2").arg(path, platform::IoFault::reason(e));
    }
    if (const int e = platform::renameNoReplace(hidden, path)) {
        ctreebook::dropWorkFile(hidden);
        if (e == EEXIST || madeMeanwhile())
            return QString();
        if (const QString held = dao::HeldFiles::writeRefusal(path); !held.isEmpty())
            return held;
        return QStringLiteral("<%1> 无法建立: %2").arg(path, platform::IoFault::reason(e));
    }
    if (const int e = platform::syncFolderOf(path))
        return QStringLiteral("<%1> 无法写入磁盘: %2").arg(path, platform::IoFault::reason(e));
    return QString();
}

answerRecord rowOf(const dao::Snapshot &s)
{
    answerRecord r;
    r.id = s.value(QStringLiteral("id")).toInt();
    r.qid = s.value(QStringLiteral("qid")).toInt();
    r.qbookid = s.value(QStringLiteral("qbookid")).toInt();
    r.rightAnswer = s.value(QStringLiteral("rightanswer")).toString();
    r.yourAnswer = s.value(QStringLiteral("youranswer")).toString();
    r.rn = s.value(QStringLiteral("rn")).toInt();
    r.adate = s.value(QStringLiteral("adate")).toInt();
    return r;
}
} // namespace

struct answerDatabase::data
{
    dao::Database db;
    dao::Recordset table;
    QString tableName;
};

answerDatabase::answerDatabase() : d(std::make_unique<data>())
{}

answerDatabase::~answerDatabase()
{
    close();
}

QString answerDatabase::path()
{
    return platform::appPath() + QStringLiteral("题库答题.mdb");
}

bool answerDatabase::isUsableTableName(const QString &tableName)
{
    if (tableName.trimmed().isEmpty())
        return false;
    if (tableName.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return false;
    for (const char *own : {"dao_fields", "dao_indexes", "dao_properties"})
        if (tableName.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

qint32 answerDatabase::dayNumber(const QDate &day)
{
    return day.year() * 10000 + day.month() * 100 + day.day();
}

readResult<bool> answerDatabase::open(const QString &tableName)
{
    close();
    if (!isUsableTableName(tableName))
        return readResult<bool>::failed(notUsableText(tableName), false);
    const QString file = path();
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink()) {
        const QString why = createAnswerFile(file, tableName);
        if (!why.isEmpty())
            return readResult<bool>::failed(why, false);
    }
    QString failure;
    try {
        dao::Database db = dao::Database::OpenDatabase(file);
        QString why;
        try {
            makeTable(db, tableName, false);
        } catch (const dao::Error &e) {
            // Whether the table is there after all is asked next; the reason goes with a table still missing.
            why = e.description();
        }
        const bool there = tableExistsIn(db, tableName);
        db.Close();
        if (!there)
            return readResult<bool>::failed(tableNotMadeText(tableName, why), false);
        // A connection of its own for the records, which sees the table as the file now holds it.
        db = dao::Database::OpenDatabase(file);
        dao::Recordset rs = db.OpenTable(tableName);
        rs.setIndex(QStringLiteral("primaryKey"));
        d->db = db;
        d->table = rs;
        d->tableName = tableName;
        return readResult<bool>::of(true);
    } catch (const dao::Error &e) {
        failure = e.description();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    close();
    return readResult<bool>::failed(failure, false);
}

bool answerDatabase::isOpen() const
{
    return !d->table.isNull();
}

QString answerDatabase::tableName() const
{
    return d->tableName;
}

void answerDatabase::close()
{
    try {
        if (!d->table.isNull())
            d->table.Close();
    } catch (const dao::Error &) {
        // Every record was committed by its own write: closing the table's statement loses nothing.
    }
    try {
        if (!d->db.isNull())
            d->db.Close();
    } catch (const dao::Error &) {
        // As above: nothing is pending on the connection; the handle is dropped below either way.
    }
    d->table = dao::Recordset();
    d->db = dao::Database();
    d->tableName.clear();
}

writeOutcome answerDatabase::createTable(const QString &tableName, bool replace)
{
    if (!isUsableTableName(tableName))
        return writeOutcome::of(0, true, notUsableText(tableName));
    if (d->db.isNull())
        return writeOutcome::of(0, true, QStringLiteral("答题记录库没有打开"));
    const bool own = tableName.compare(d->tableName, Qt::CaseInsensitive) == 0;
    try {
        if (own && replace) {
            // The table's recordset goes with the table; a new one is opened on the new table.
            d->table.Close();
            d->table = dao::Recordset();
        }
        const bool made = makeTable(d->db, tableName, replace);
        if (own && d->table.isNull()) {
            dao::Recordset rs = d->db.OpenTable(tableName);
            rs.setIndex(QStringLiteral("primaryKey"));
            d->table = rs;
        }
        return writeOutcome::of(made ? 1 : 0, false);
    } catch (const dao::Error &e) {
        return writeOutcome::ofWrite(false, e.description(), e.mayBeStored());
    }
}

readResult<bool> answerDatabase::hasTable(const QString &tableName) const
{
    try {
        return readResult<bool>::of(tableExistsIn(d->db, tableName));
    } catch (const dao::Error &e) {
        return readResult<bool>::failed(e.description(), false);
    }
}

writeOutcome answerDatabase::save(const answerRecord &rec, const QDate &day)
{
    if (d->table.isNull())
        return writeOutcome::of(0, true, QStringLiteral("答题记录库没有打开"));
    dao::Recordset &table = d->table;
    try {
        table.Seek(QStringLiteral("="), QVariantList{rec.qid, rec.qbookid});
        if (table.NoMatch()) {
            table.AddNew();
            table.setValue(QStringLiteral("qid"), rec.qid);
            table.setValue(QStringLiteral("qbookid"), rec.qbookid);
        } else {
            table.Edit();
        }
        table.setValue(QStringLiteral("adate"), dayNumber(day));
        table.setValue(QStringLiteral("rn"), rec.rn ? 1 : 0);
        table.setValue(QStringLiteral("youranswer"), rec.yourAnswer);
        table.setValue(QStringLiteral("rightanswer"), rec.rightAnswer);
        table.Update();
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        try {
            if (table.EditMode() != dao::dbEditNone)
                table.CancelUpdate();
        } catch (const dao::Error &) {
            // The failed write is what is reported; the pending row is dropped at the next AddNew or Edit.
        }
        // A row whose commit failed at its sync may stand.
        return writeOutcome::ofWrite(false, e.description(), e.mayBeStored());
    }
}

readResult<QList<answerRecord>> answerDatabase::answersOfDay(qint32 day) const
{
    QList<answerRecord> rows;
    if (d->db.isNull())
        return readResult<QList<answerRecord>>::failed(QStringLiteral("答题记录库没有打开"));
    try {
        dao::Snapshot s = d->db.OpenRecordset(
            QStringLiteral("SELECT id, qid, qbookid, rightanswer, youranswer, rn, adate  From ") +
                dao::Database::quoteName(d->tableName) + QStringLiteral(" WHERE ([adate]=?) Order by qid, qbookid;"),
            {day});
        for (; !s.Eof(); s.MoveNext())
            rows << rowOf(s);
    } catch (const dao::Error &e) {
        return readResult<QList<answerRecord>>::failed(e.description(), rows);
    }
    return rows.isEmpty() ? readResult<QList<answerRecord>>::none() : readResult<QList<answerRecord>>::of(rows);
}

writeOutcome answerDatabase::deleteAll()
{
    if (d->db.isNull())
        return writeOutcome::of(0, true, QStringLiteral("答题记录库没有打开"));
    try {
        if (!tableExistsIn(d->db, d->tableName))
            return writeOutcome::of(0, true, QStringLiteral("没有答题记录表 <%1>").arg(d->tableName));
        return writeOutcome::of(d->db.Execute(QStringLiteral("DELETE FROM ") + dao::Database::quoteName(d->tableName)),
                                false);
    } catch (const dao::Error &e) {
        return writeOutcome::ofWrite(false, e.description(), e.mayBeStored());
    }
}
