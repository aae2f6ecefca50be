#include "browser/quiz/ModTKtest.h"

#include "platform/apppath.h"
#include "platform/db/Error.h"
#include "platform/filesync.h"
#include "platform/iofault.h"
#include "platform/renamenoreplace.h"
#include "store/ctreebook.h"
#include "store/libformat.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace ModTKtest {
namespace {
constexpr int kAnswerLibID = 9018;
constexpr int kAnswerTableType = 91;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

dao::Field field(const dao::TableDef &tdf, const char *name, int type, const QString &def)
{
    dao::Field f = tdf.CreateField(QString::fromLatin1(name), type);
    f.setDefaultValue(def);
    f.AllowZeroLength = type == dao::dbMemo;
    return f;
}

// Makes the answer database with the table `tableName` under a hidden name and gives it its final name only once
// it is whole and on the disk: a cut or a full disk never leaves a file there that does not open. False with the
// reason in `error`; true also when another program made the file meanwhile.
bool createAnswerFile(const QString &path, const QString &tableName, QString *error)
{
    const QString hidden = ctreebook::freeHiddenName(path);
    if (hidden.isEmpty()) {
        setError(error, QStringLiteral("<%1> 无法建立").arg(path));
        return false;
    }
    try {
        dao::Database db = dao::Database::CreateDatabase(hidden, libformat::kLocale);
        QString why;
        const bool made = createAnswerTable(db, tableName, false, &why);
        db.Close();
        if (!made) {
            ctreebook::dropWorkFile(hidden);
            setError(error, QStringLiteral("无法建立答题记录表 <%1>").arg(tableName) +
                                (why.isEmpty() ? QString() : QStringLiteral("：") + why));
            return false;
        }
    } catch (const dao::Error &e) {
        ctreebook::dropWorkFile(hidden);
        setError(error, e.description());
        return false;
    }
    // What the closing could not copy back from the log would not follow the rename.
    if (QFileInfo::exists(hidden + QStringLiteral("-wal")) || QFileInfo::exists(hidden + QStringLiteral("-journal"))) {
        ctreebook::dropWorkFile(hidden);
        setError(error, QStringLiteral("答题记录库的日志文件没有清除"));
        return false;
    }
    if (const int e = platform::syncFile(hidden)) {
        ctreebook::dropWorkFile(hidden);
        setError(error, QStringLiteral("<%1> 无法写入磁盘: %2").arg(path, platform::IoFault::reason(e)));
        return false;
    }
    if (const int e = platform::renameNoReplace(hidden, path)) {
        ctreebook::dropWorkFile(hidden);
        if (e == EEXIST)
            return true;
        setError(error, QStringLiteral("<%1> 无法建立: %2").arg(path, platform::IoFault::reason(e)));
        return false;
    }
    if (const int e = platform::syncFolderOf(path)) {
        setError(error, QStringLiteral("<%1> 无法写入磁盘: %2").arg(path, platform::IoFault::reason(e)));
        return false;
    }
    return true;
}
} // namespace

QString answerDBPath()
{
    return platform::appPath() + QStringLiteral("题库答题.mdb");
}

bool isUsableTableName(const QString &tableName)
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

dao::Database openAnswerDB(const QString &tableName, QString *error)
{
    if (!isUsableTableName(tableName)) {
        setError(error, QStringLiteral("书库名 <%1> 不能作为答题记录表名").arg(tableName));
        return dao::Database();
    }
    const QString path = answerDBPath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && !createAnswerFile(path, tableName, error))
        return dao::Database();
    try {
        dao::Database db = dao::Database::OpenDatabase(path);
        QString why;
        createAnswerTable(db, tableName, false, &why);
        const bool ok = answerTableExists(db, tableName);
        db.Close();
        if (!ok) {
            setError(error, QStringLiteral("无法建立答题记录表 <%1>").arg(tableName) +
                                (why.isEmpty() ? QString() : QStringLiteral("：") + why));
            return dao::Database();
        }
        return dao::Database::OpenDatabase(path);
    } catch (const dao::Error &e) {
        setError(error, e.description());
    } catch (const std::exception &e) {
        setError(error, QString::fromLocal8Bit(e.what()));
    }
    return dao::Database();
}

bool answerTableExists(const dao::Database &db, const QString &tableName)
{
    try {
        return !db.isNull() && db.tableExists(tableName);
    } catch (const dao::Error &) {
        // Only asked where a missing table is then created or reported as missing: the caller says why.
        return false;
    }
}

bool createAnswerTable(dao::Database &db, const QString &tableName, bool replace, QString *error)
{
    if (!isUsableTableName(tableName)) {
        setError(error, QStringLiteral("书库名 <%1> 不能作为答题记录表名").arg(tableName));
        return false;
    }
    try {
        if (answerTableExists(db, tableName)) {
            if (!replace)
                return false;
            db.deleteTableDef(tableName);
        }
        dao::TableDef tdf = db.CreateTableDef(tableName);
        dao::Field id = field(tdf, "id", dao::dbLong, QStringLiteral("0"));
        id.Attributes |= dao::dbAutoIncrField;
        tdf.appendField(id);
        tdf.appendField(field(tdf, "qid", dao::dbLong, QStringLiteral("0")));
        tdf.appendField(field(tdf, "qbookid", dao::dbLong, QStringLiteral("0")));
        tdf.appendField(field(tdf, "rightanswer", dao::dbMemo, QString()));
        tdf.appendField(field(tdf, "youranswer", dao::dbMemo, QString()));
        // A byte in the record's layout; held in a Long, whose range covers it.
        tdf.appendField(field(tdf, "rn", dao::dbLong, QStringLiteral("0")));
        tdf.appendField(field(tdf, "adate", dao::dbLong, QStringLiteral("0")));
        dao::Index ix = tdf.CreateIndex(QStringLiteral("primaryKey"));
        ix.Fields = QStringLiteral("+qid;+qbookid");
        ix.Primary = true;
        ix.Unique = true;
        tdf.appendIndex(ix);
        tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZelvaneLibID"), dao::dbLong, kAnswerLibID));
        tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZelvaneLibDT"), dao::dbDate,
                                              QDateTime(QDate::currentDate(), QTime(0, 0))));
        tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZELVuser"), dao::dbText, libformat::identUser()));
        tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZELVpassword"), dao::dbText, libformat::identPassword()));
        tdf.appendProperty(tdf.CreateProperty(QStringLiteral("ZELVtableType"), dao::dbLong, kAnswerTableType));
        db.appendTableDef(tdf);
        return true;
    } catch (const dao::Error &e) {
        setError(error, e.description());
        return false;
    }
}

QString normalizeAnswer(const QString &text)
{
    QString s = text;
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    QString out;
    out.reserve(e - b);
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = s[i].unicode();
        switch (c) {
        case u'，':
        case u'；':
            out += QLatin1Char(',');
            break;
        case u'×':
        case u'*':
            out += QLatin1Char('x');
            break;
        case u'√':
            out += QLatin1Char('v');
            break;
        case u'＝':
            out += QLatin1Char('=');
            break;
        case u'÷':
            out += QLatin1Char('/');
            break;
        case u'＞':
        case u'﹥':
            out += QLatin1Char('>');
            break;
        case u'＜':
        case u'﹤':
            out += QLatin1Char('<');
            break;
        case u'﹢':
        case u'＋':
            out += QLatin1Char('+');
            break;
        case u'﹣':
        case u'－':
            out += QLatin1Char('-');
            break;
        case u'≠':
            out += QStringLiteral("<>");
            break;
        case u'≤':
            out += QStringLiteral("<=");
            break;
        case u'≥':
            out += QStringLiteral(">=");
            break;
        case u'　':
        case u' ':
            break;
        default:
            // Control characters (codes 1 to 32 in the code page, which keeps ASCII as it is) are dropped.
            if (c >= 1 && c <= 32)
                break;
            out += QChar(c);
        }
    }
    return out.toLower();
}

qint32 dayNumber(const QDate &day)
{
    return day.year() * 10000 + day.month() * 100 + day.day();
}

bool saveAnswerRecord(dao::Recordset &table, const QuestionRecord &rec, const QDate &day, QString *error)
{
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
        return true;
    } catch (const dao::Error &e) {
        setError(error, e.description());
        try {
            if (table.EditMode() != dao::dbEditNone)
                table.CancelUpdate();
        } catch (const dao::Error &) {
            // The failed write is what the caller reports; the pending row is dropped at the next AddNew or Edit.
        }
        return false;
    }
}

dao::Snapshot answersOfDay(const dao::Database &db, const QString &tableName, qint32 day, QString *error)
{
    try {
        return db.OpenRecordset(QStringLiteral("SELECT id, qid, qbookid, rightanswer, youranswer, rn, adate  From ") +
                                    dao::Database::quoteName(tableName) +
                                    QStringLiteral(" WHERE ([adate]=?) Order by qid, qbookid;"),
                                {day});
    } catch (const dao::Error &e) {
        setError(error, e.description());
        return dao::Snapshot();
    }
}

qint64 deleteAllAnswers(dao::Database &db, const QString &tableName, QString *error)
{
    if (!isUsableTableName(tableName) || !answerTableExists(db, tableName)) {
        setError(error, QStringLiteral("没有答题记录表 <%1>").arg(tableName));
        return -1;
    }
    try {
        return db.Execute(QStringLiteral("DELETE FROM ") + dao::Database::quoteName(tableName));
    } catch (const dao::Error &e) {
        setError(error, e.description());
        return -1;
    }
}
} // namespace ModTKtest
