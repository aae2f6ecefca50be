/*
 * Walks a SQLite table one row at a time in the order of a chosen index, reading each move as a
 * single ORDER BY … LIMIT 1 query built from the current row's key. Recordset is a handle over a
 * RecordsetData that holds the table description, the order's terms, the position and the edit
 * buffer. A move lands on a row and keeps its values except long binaries, which raw reads by
 * rowid when asked. AddNew or Edit opens a buffer that setValue and AppendChunk fill with already
 * checked storage values. Update writes only the fields set and then reads the written row back.
 */
#include "platform/db/Recordset.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/TableInfo.h"
#include "platform/db/oledate.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace dao {
struct RecordsetData
{
    // Empty: the table has no rows. BeforeFirst and AfterLast: off either end. OnRow: row and key
    // hold the current row. Deleted: the current row was removed, but its key and rowid stay, so
    // the next move resumes from where it stood.
    enum Pos { Empty, BeforeFirst, AfterLast, OnRow, Deleted };

    std::shared_ptr<Connection> conn;
    TableInfo info;
    bool closed = false;

    QString indexName;
    int seekable = 1;    // key values Seek takes: the index's columns
    QList<int> keyPos;   // field positions of the index's columns, the rowid column left out at the end
    QStringList terms;   // ordering terms: the key columns (text without case), then rowid
    QList<int> selected; // field positions read on landing (everything but long binaries)
    // "rowid" first, then the quoted names of the selected fields: land reads column 0 as the
    // rowid and column i+1 into selected[i].
    QString selectList;
    // An index that holds every field read on landing: walks in primary-key order read it instead of the
    // table, so they never touch the long values stored in the rows (nor their overflow pages).
    QString coveringIndex;

    Pos pos = BeforeFirst;
    QVariantList key; // raw key values of the current (or deleted) row
    qint64 rowid = 0;
    // Set only by Seek; setIndex, MoveFirst and MoveLast clear it.
    bool noMatch = false;
    QList<QVariant> row; // raw values of the current row
    // Which entries of row were read; raw fetches the others by rowid.
    QList<bool> have;

    int editMode = dbEditNone;
    // buf holds values already through storage(), set marks the fields Update writes, and chunked
    // marks the fields whose next AppendChunk appends rather than replaces.
    QList<QVariant> buf;
    QList<bool> set;
    QList<bool> chunked;
    // The row Edit began on: Update writes there even if the position has moved since.
    qint64 editRowid = 0;
    qint64 lastModified = 0;

    // Every statement runs through this check, so a closed recordset or a closed connection throws
    // InvalidOperation instead of reaching SQLite.
    Connection &c()
    {
        if (closed || !conn || !conn->isOpen())
            throw Error(ErrorCode::InvalidOperation, QStringLiteral("记录集已关闭"));
        return *conn;
    }
    QString table() const { return Connection::quote(info.name); }
    int fieldOf(const QString &name) const
    {
        // A position here indexes info.fields, row, have, buf, set and chunked alike.
        const int p = info.fieldPos(name);
        if (p < 0)
            throw Error(ErrorCode::NotFound, QStringLiteral("找不到字段 <%1>").arg(name));
        return p;
    }
    QString orderBy(bool descending) const
    {
        QStringList parts;
        for (const QString &t : terms)
            parts << (descending ? t + QStringLiteral(" DESC") : t);
        return parts.join(QStringLiteral(", "));
    }
    // Example: an index "+pid;+id" where id is the rowid column keeps pid as the only key, drops
    // id because rowid already ends the terms, and gives terms [pid, rowid] and seekable 2. Text
    // and memo keys sort without case.
    void setIndex(const QString &name)
    {
        const Index *ix = info.index(name);
        if (!ix)
            throw Error(ErrorCode::NotFound, QStringLiteral("找不到索引 <%1>").arg(name));
        indexName = ix->Name;
        keyPos.clear();
        terms.clear();
        const QStringList cols = ix->columns();
        for (int i = 0; i < cols.size(); ++i) {
            const int p = fieldOf(cols[i]);
            // The rowid column as the last key is the tie-breaker itself.
            if (i == cols.size() - 1 && info.fields[p].Name.compare(info.rowidColumn, Qt::CaseInsensitive) == 0)
                break;
            keyPos << p;
            const Field &f = info.fields[p];
            terms << Connection::quote(f.Name) +
                         (f.Type == dbText || f.Type == dbMemo ? QStringLiteral(" COLLATE NOCASE") : QString());
        }
        // Rowid always ends the order, so no two rows share a position and every step has exactly
        // one next row.
        terms << QStringLiteral("rowid");
        // All index columns, a trailing rowid column included, so Seek may give the rowid as its
        // last key; keyPos then holds one entry fewer.
        seekable = static_cast<int>(cols.size());
        pos = BeforeFirst;
        noMatch = false;
    }

    void land(Statement &s)
    {
        // Sized to every field but filled only for the selected ones; the unselected entries stay
        // unread until raw asks.
        row = QList<QVariant>(info.fields.size());
        have = QList<bool>(info.fields.size(), false);
        rowid = s.column(0).toLongLong();
        for (int i = 0; i < selected.size(); ++i) {
            row[selected[i]] = s.column(i + 1);
            have[selected[i]] = true;
        }
        // The raw key values, not typed ones, so step compares them with the stored values as
        // SQLite does.
        key.clear();
        for (int p : std::as_const(keyPos))
            key << row[p];
        pos = OnRow;
    }

    bool emptyTable()
    {
        // Tells an empty table from a walk that went past an end.
        Statement s(c(), QStringLiteral("SELECT EXISTS(SELECT 1 FROM %1)").arg(table()));
        return !(s.step() && s.column(0).toInt() != 0);
    }

    // The table for reading rows in the current order: through the covering index in primary-key order.
    QString source() const
    {
        // Used only when keyPos is empty, that is when the order is rowid alone; any other order
        // reads the table itself.
        if (coveringIndex.isEmpty() || !keyPos.isEmpty())
            return table();
        return table() + QStringLiteral(" INDEXED BY ") + Connection::quote(coveringIndex);
    }

    // Runs a query for one row and lands on it; false, position unchanged, when there is none.
    bool tryFetch(const QString &where, const QVariantList &params, bool descending)
    {
        const auto run = [&](const QString &from) {
            // Example: where "pid > ?" ascending under index pid gives SELECT rowid, … FROM t
            // WHERE pid > ? ORDER BY pid COLLATE NOCASE, rowid LIMIT 1 when pid is text.
            const QString sql =
                QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT 1")
                    .arg(selectList, from, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where,
                         orderBy(descending));
            Statement s(c(), sql);
            s.bindAll(params);
            if (!s.step())
                return false;
            land(s);
            return true;
        };
        const QString from = source();
        // No index was named, so there is nothing to fall back from: errors pass through.
        if (from == table())
            return run(from);
        try {
            return run(from);
        } catch (const Error &e) {
            // A damaged index page: the table itself may still hold the row.
            if (e.code() != ErrorCode::NotADatabase)
                throw;
            // Only NotADatabase is retried; NOT INDEXED keeps SQLite off every index for the
            // second try.
            return run(table() + QStringLiteral(" NOT INDEXED"));
        }
    }

    // As tryFetch; a miss leaves the position at `otherwise` (or Empty when the table has no rows).
    bool fetch(const QString &where, const QVariantList &params, bool descending, Pos otherwise)
    {
        // Any move drops a pending AddNew or Edit without writing it.
        editMode = dbEditNone;
        if (tryFetch(where, params, descending))
            return true;
        pos = emptyTable() ? Empty : otherwise;
        return false;
    }

    // Lands on the first row after (backward: before) the key values given for the first terms of the index
    // order, or on a row equal to them when inclusive. Each try is one index seek: the equal leading terms
    // and one term strictly beyond; Null keys sort first. (A row-value comparison would make SQLite scan
    // every row of an equal first term, so a walk through a large category would cost its square.)
    bool step(const QVariantList &keys, bool backward, bool inclusive, Pos otherwise)
    {
        editMode = dbEditNone;
        const int m = static_cast<int>(keys.size());
        // A Null key needs IS NULL, since "= ?" bound to Null matches no row.
        const auto equalPart = [&](int upTo, QStringList &conds, QVariantList &params) {
            for (int j = 0; j < upTo; ++j) {
                if (keys[j].isNull()) {
                    conds << terms[j] + QStringLiteral(" IS NULL");
                } else {
                    conds << terms[j] + QStringLiteral(" = ?");
                    params << keys[j];
                }
            }
        };
        // All keys equal, in the walk's direction, so a backward inclusive seek lands on the last
        // equal row.
        if (inclusive) {
            QStringList conds;
            QVariantList params;
            equalPart(m, conds, params);
            if (tryFetch(conds.join(QStringLiteral(" AND ")), params, backward))
                return true;
        }
        // Longest equal prefix first, so the nearest rows beyond the position are tried before
        // those in a further leading term.
        for (int i = m - 1; i >= 0; --i) {
            QStringList conds;
            QVariantList params;
            equalPart(i, conds, params);
            const QString &t = terms[i];
            if (!backward) {
                // Null sorts first, so every non-Null value lies after it.
                if (keys[i].isNull()) {
                    conds << t + QStringLiteral(" IS NOT NULL");
                } else {
                    conds << t + QStringLiteral(" > ?");
                    params << keys[i];
                }
                if (tryFetch(conds.join(QStringLiteral(" AND ")), params, false))
                    return true;
            } else if (!keys[i].isNull()) {
                QStringList less = conds;
                QVariantList lessParams = params;
                less << t + QStringLiteral(" < ?");
                lessParams << keys[i];
                if (tryFetch(less.join(QStringLiteral(" AND ")), lessParams, true))
                    return true;
                // Nulls sort below every value, so backward they come after all the smaller values
                // of this term.
                conds << t + QStringLiteral(" IS NULL");
                if (tryFetch(conds.join(QStringLiteral(" AND ")), params, true))
                    return true;
            }
        }
        pos = emptyTable() ? Empty : otherwise;
        return false;
    }

    QVariantList currentKey() const
    {
        QVariantList k = key;
        k << rowid;
        return k;
    }

    void requireRow() const
    {
        // Deleted counts too: a removed row has no values to give.
        if (pos != OnRow)
            throw Error(ErrorCode::NoCurrentRecord, QStringLiteral("没有当前记录"));
    }

    // Lazily reads an unselected field (a long binary) by the current rowid and caches it in row;
    // a row deleted since landing throws NoCurrentRecord.
    QVariant raw(int p)
    {
        requireRow();
        if (!have[p]) {
            Statement s(
                c(),
                QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(Connection::quote(info.fields[p].Name), table()));
            s.bind(1, rowid);
            if (!s.step())
                throw Error(ErrorCode::NoCurrentRecord, QStringLiteral("当前记录已被删除"));
            row[p] = s.column(0);
            have[p] = true;
        }
        return row[p];
    }

    // Turns a stored value into the field's type for reading. Examples for a Long: stored 7.0
    // reads 7, 7.5 reads Null, 3000000000 reads Null.
    static QVariant typed(const Field &f, const QVariant &v)
    {
        // Null reads as false for a Boolean, never as Null.
        if (f.Type == dbBoolean)
            return !v.isNull() && v.toLongLong() != 0;
        if (v.isNull())
            return QVariant();
        switch (f.Type) {
        case dbLong: {
            // A value that is not a whole number of 32 bits is damage: it reads as Null, never wrapped.
            if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                const qlonglong n = v.toLongLong();
                if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
                    return QVariant();
                return static_cast<int>(n);
            }
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok || !std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<qint32>::min() ||
                d > std::numeric_limits<qint32>::max())
                return QVariant();
            return static_cast<int>(d);
        }
        case dbDate:
            // Dates are stored as OLE date numbers.
            return fromOleDate(v.toDouble());
        case dbLongBinary:
            // Text stored in a long binary reads as its UTF-8 bytes.
            return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
        default:
            return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
        }
    }

    // The value as it is written, after the checks of the field's type.
    static QVariant storage(const Field &f, const QVariant &v)
    {
        // A missing Boolean is stored as 0; any other type stores SQL Null.
        if (!v.isValid() || v.isNull())
            return f.Type == dbBoolean ? QVariant(0) : QVariant();
        switch (f.Type) {
        case dbBoolean:
            // Text reads as a number if it parses ("2" gives 1, "0" gives 0), else as True or
            // False in any case; anything else is TypeMismatch.
            if (v.typeId() == QMetaType::QString) {
                const QString s = v.toString().trimmed();
                bool ok = false;
                const double n = s.toDouble(&ok);
                if (ok)
                    return n != 0 ? 1 : 0;
                if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                    return 1;
                if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                    return 0;
                throw Error(ErrorCode::TypeMismatch, QStringLiteral("<%1> 不是是/否值").arg(f.Name));
            }
            return v.toBool() ? 1 : 0;
        case dbLong: {
            double n = 0;
            bool ok = true;
            if (v.typeId() == QMetaType::Bool)
                n = v.toBool() ? -1 : 0;
            else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ||
                     v.typeId() == QMetaType::QString)
                n = v.toDouble(&ok);
            else
                n = static_cast<double>(v.toLongLong(&ok));
            if (!ok || !std::isfinite(n))
                throw Error(ErrorCode::TypeMismatch, QStringLiteral("<%1> 不是数值").arg(f.Name));
            // Rounded before the range test: 2147483647.4 stores 2147483647, 2147483648 throws
            // Overflow.
            n = std::nearbyint(n);
            if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
                throw Error(ErrorCode::Overflow, QStringLiteral("<%1> 溢出").arg(f.Name));
            return static_cast<qlonglong>(n);
        }
        case dbDate:
            // A QDateTime or QDate (at midnight) becomes an OLE number; a number is taken as one
            // already; text must be an ISO date.
            if (v.typeId() == QMetaType::QDateTime)
                return toOleDate(v.toDateTime());
            if (v.typeId() == QMetaType::QDate)
                return toOleDate(QDateTime(v.toDate(), QTime(0, 0)));
            {
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (ok)
                    return d;
                const QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODate);
                if (dt.isValid())
                    return toOleDate(dt);
            }
            throw Error(ErrorCode::TypeMismatch, QStringLiteral("<%1> 不是日期").arg(f.Name));
        case dbLongBinary:
            return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
        case dbText:
        case dbMemo:
        default: {
            const QString s = v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
            // Size counts QString characters: with Size 10, an 11-character value throws
            // FieldTooSmall. A Size of 0 sets no limit.
            if (f.Type == dbText && f.Size > 0 && s.size() > f.Size)
                throw Error(ErrorCode::FieldTooSmall,
                            QStringLiteral("字段 <%1> 太小, 不能容纳 %2 个字符").arg(f.Name).arg(s.size()));
            // Only an empty string is refused; Null was accepted above.
            if (s.isEmpty() && !f.AllowZeroLength)
                throw Error(ErrorCode::ZeroLength, QStringLiteral("字段 <%1> 不能是空字符串").arg(f.Name));
            return s;
        }
        }
    }

    // What value() shows for an unset field during AddNew. It is never written: Update sends only
    // the fields set, so the database applies its own default. A Long default that is not a number
    // shows 0.
    QVariant defaultOf(const Field &f) const
    {
        if (f.Type == dbBoolean)
            return false;
        if (!f.hasDefault)
            return QVariant();
        if (f.Type == dbDate && f.DefaultValue.compare(QLatin1String("Now()"), Qt::CaseInsensitive) == 0)
            return QDateTime::currentDateTime();
        if (f.Type == dbText || f.Type == dbMemo)
            return f.DefaultValue;
        if (f.Type == dbLong)
            return f.DefaultValue.toInt();
        return QVariant();
    }

    void requireEdit() const
    {
        if (editMode == dbEditNone)
            throw Error(ErrorCode::InvalidOperation, QStringLiteral("没有 AddNew 或 Edit 就更新记录"));
    }
};

// Leaves d null: need then throws, and the getters that check d return empty values.
Recordset::Recordset() = default;

Recordset::Recordset(const std::shared_ptr<Connection> &conn, const QString &table)
    : d(std::make_shared<RecordsetData>())
{
    d->conn = conn;
    d->info = d->c().table(table);
    // Long binaries stay out of every landing query; raw reads them only when asked.
    QStringList sel{QStringLiteral("rowid")};
    for (int i = 0; i < d->info.fields.size(); ++i) {
        if (d->info.fields[i].Type == dbLongBinary)
            continue;
        d->selected << i;
        sel << Connection::quote(d->info.fields[i].Name);
    }
    d->selectList = sel.join(QStringLiteral(", "));
    // The first non-primary index that has a SQLite index, lists every selected field (case
    // ignored) and exists in the file becomes the covering index.
    for (const dao::Index &ix : std::as_const(d->info.indexes)) {
        if (ix.Primary || ix.sqliteName.isEmpty())
            continue;
        const QStringList cols = ix.columns();
        bool covers = true;
        for (int p : std::as_const(d->selected))
            covers = covers && cols.contains(d->info.fields[p].Name, Qt::CaseInsensitive);
        if (covers && d->c().sqliteIndexExists(ix.sqliteName)) {
            d->coveringIndex = ix.sqliteName;
            break;
        }
    }
    // The order when the table has no primary index; setIndex rebuilds terms when one exists.
    d->terms << QStringLiteral("rowid");
    for (const dao::Index &ix : std::as_const(d->info.indexes))
        if (ix.Primary) {
            d->setIndex(ix.Name);
            break;
        }
    // A table without a rowid cannot be walked this way.
    Statement probe(d->c(), QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(d->table()));
    probe.step();
    // Opens on the first row, or Empty when the table has none.
    d->fetch(QString(), {}, false, RecordsetData::AfterLast);
}

bool Recordset::isOpen() const
{
    // Answers without throwing, unlike the calls that go through need.
    return d && !d->closed && d->conn && d->conn->isOpen();
}

QString Recordset::Name() const
{
    return d ? d->info.name : QString();
}

QString Recordset::Index() const
{
    return d ? d->indexName : QString();
}

namespace {
RecordsetData &need(const std::shared_ptr<RecordsetData> &d)
{
    // Null d throws here; the c() call throws for a closed recordset or connection.
    if (!d)
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("没有记录集"));
    d->c();
    return *d;
}
} // namespace

void Recordset::setIndex(const QString &name)
{
    RecordsetData &r = need(d);
    // The same index (case ignored) keeps the position.
    if (r.indexName.compare(name, Qt::CaseInsensitive) == 0 && !r.indexName.isEmpty())
        return;
    r.setIndex(name);
    // A new order starts on its first row.
    r.fetch(QString(), {}, false, RecordsetData::AfterLast);
}

// Takes 1 to seekable keys for the leading terms. Example: "42" or 42.0 for a Long key binds 42,
// so it compares equal to the stored integer; 4.5 binds as a double. Dates bind as OLE numbers, as
// they are stored.
void Recordset::Seek(const QString &op, const QVariantList &keys)
{
    RecordsetData &r = need(d);
    if (r.indexName.isEmpty())
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("没有设置索引"));
    if (keys.isEmpty() || keys.size() > r.seekable)
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("Seek 的键值个数不对"));
    const int n = static_cast<int>(keys.size());
    QVariantList params;
    for (int i = 0; i < n; ++i) {
        // Keys past keyPos address the rowid term, which seekable counts as the index's last
        // column.
        const bool isRowid = i >= r.keyPos.size();
        const Field *f = isRowid ? nullptr : &r.info.fields[r.keyPos[i]];
        QVariant k = keys[i];
        if (isRowid || f->Type == dbLong || f->Type == dbBoolean) {
            bool ok = false;
            const double v = k.toDouble(&ok);
            if (ok && std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.2e18)
                k = static_cast<qlonglong>(v);
            else if (ok)
                k = v;
        } else if (f->Type == dbDate && (k.typeId() == QMetaType::QDateTime || k.typeId() == QMetaType::QDate)) {
            k = toOleDate(k.typeId() == QMetaType::QDate ? QDateTime(k.toDate(), QTime(0, 0)) : k.toDateTime());
        }
        params << k;
    }
    const QString o = op.trimmed();
    bool found = false;
    if (o == QLatin1String("=")) {
        QStringList eq;
        for (int i = 0; i < n; ++i)
            eq << r.terms[i] + QStringLiteral(" = ?");
        found = r.fetch(eq.join(QStringLiteral(" AND ")), params, false, RecordsetData::AfterLast);
    } else if (o == QLatin1String(">=") || o == QLatin1String(">")) {
        found = r.step(params, false, o == QLatin1String(">="), RecordsetData::AfterLast);
    } else if (o == QLatin1String("<=") || o == QLatin1String("<")) {
        found = r.step(params, true, o == QLatin1String("<="), RecordsetData::AfterLast);
    } else {
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("Seek 的比较符 <%1> 无效").arg(op));
    }
    // A miss leaves AfterLast even when fetch or step found the table empty.
    r.noMatch = !found;
    if (r.noMatch)
        r.pos = RecordsetData::AfterLast;
}

bool Recordset::NoMatch() const
{
    return d && d->noMatch;
}

void Recordset::MoveFirst()
{
    RecordsetData &r = need(d);
    r.noMatch = false;
    r.fetch(QString(), {}, false, RecordsetData::AfterLast);
}

void Recordset::MoveLast()
{
    RecordsetData &r = need(d);
    r.noMatch = false;
    r.fetch(QString(), {}, true, RecordsetData::BeforeFirst);
}

// From BeforeFirst it goes to the first row; from OnRow or Deleted it steps past the current key,
// so after a Delete the walk resumes after the removed row.
void Recordset::MoveNext()
{
    RecordsetData &r = need(d);
    switch (r.pos) {
    case RecordsetData::Empty:
    case RecordsetData::AfterLast:
        throw Error(ErrorCode::NoCurrentRecord, QStringLiteral("没有当前记录"));
    case RecordsetData::BeforeFirst:
        MoveFirst();
        return;
    default:
        break;
    }
    r.step(r.currentKey(), false, false, RecordsetData::AfterLast);
}

// From AfterLast it goes to the last row; otherwise it steps backward from the current key.
void Recordset::MovePrevious()
{
    RecordsetData &r = need(d);
    switch (r.pos) {
    case RecordsetData::Empty:
    case RecordsetData::BeforeFirst:
        throw Error(ErrorCode::NoCurrentRecord, QStringLiteral("没有当前记录"));
    case RecordsetData::AfterLast:
        MoveLast();
        return;
    default:
        break;
    }
    r.step(r.currentKey(), true, false, RecordsetData::BeforeFirst);
}

bool Recordset::Eof() const
{
    // Empty counts as both Eof and Bof.
    return d && (d->pos == RecordsetData::AfterLast || d->pos == RecordsetData::Empty);
}

bool Recordset::Bof() const
{
    return d && (d->pos == RecordsetData::BeforeFirst || d->pos == RecordsetData::Empty);
}

// Counts every row of the table with a query on each call, whatever the position.
qint64 Recordset::RecordCount() const
{
    RecordsetData &r = need(d);
    Statement s(r.c(), QStringLiteral("SELECT count(*) FROM %1").arg(r.table()));
    return s.step() ? s.column(0).toLongLong() : 0;
}

// Only returns to the first row: each move already reads the table as it stands.
void Recordset::Requery()
{
    MoveFirst();
}

// Needs no current row; the position is left where it was.
void Recordset::AddNew()
{
    RecordsetData &r = need(d);
    r.editMode = dbEditAdd;
    r.buf = QList<QVariant>(r.info.fields.size());
    r.set = QList<bool>(r.info.fields.size(), false);
    r.chunked = QList<bool>(r.info.fields.size(), false);
}

// Remembers the rowid, so a move before Update does not change which row is written.
void Recordset::Edit()
{
    RecordsetData &r = need(d);
    r.requireRow();
    r.editMode = dbEditInProgress;
    r.editRowid = r.rowid;
    r.buf = QList<QVariant>(r.info.fields.size());
    r.set = QList<bool>(r.info.fields.size(), false);
    r.chunked = QList<bool>(r.info.fields.size(), false);
}

void Recordset::Update()
{
    // With no field set, an AddNew inserts DEFAULT VALUES and an Edit writes nothing but still
    // reads the row back.
    RecordsetData &r = need(d);
    r.requireEdit();
    QStringList cols;
    QVariantList params;
    for (int i = 0; i < r.info.fields.size(); ++i) {
        if (!r.set[i])
            continue;
        cols << Connection::quote(r.info.fields[i].Name);
        params << r.buf[i];
    }
    if (r.editMode == dbEditAdd) {
        QString sql;
        if (cols.isEmpty())
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(r.table());
        else
            sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                      .arg(r.table(), cols.join(QStringLiteral(", ")),
                           QStringList(cols.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        Statement s(r.c(), sql);
        s.bindAll(params);
        s.step();
        // After an insert the position stays where it was; LastModified gives the new row's rowid.
        r.lastModified = sqlite3_last_insert_rowid(r.c().handle());
        r.editMode = dbEditNone;
        return;
    }
    if (!cols.isEmpty()) {
        QStringList sets;
        for (const QString &c : std::as_const(cols))
            sets << c + QStringLiteral(" = ?");
        params << r.editRowid;
        Statement s(r.c(),
                    QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(r.table(), sets.join(QStringLiteral(", "))));
        s.bindAll(params);
        s.step();
        // Another connection may have deleted the row meanwhile: the edit did not happen.
        if (sqlite3_changes(r.c().handle()) == 0) {
            r.editMode = dbEditNone;
            r.pos = RecordsetData::Deleted;
            throw Error(ErrorCode::NoCurrentRecord, QStringLiteral("记录已被删除"));
        }
    }
    r.lastModified = r.editRowid;
    r.editMode = dbEditNone;
    // Read the row back: its key may have changed, and the position follows it. Outside a transaction the row is
    // already committed: a read that fails now leaves it written, and the failure may not read as "not stored".
    try {
        Statement s(r.c(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(r.selectList, r.table()));
        s.bind(1, r.editRowid);
        if (s.step())
            r.land(s);
        else
            r.pos = RecordsetData::Deleted;
    } catch (Error &e) {
        if (!r.c().inTransaction())
            e.setMayBeStored();
        throw;
    }
}

void Recordset::CancelUpdate()
{
    RecordsetData &r = need(d);
    // The buffer stays allocated, but with editMode none value() no longer reads it.
    r.editMode = dbEditNone;
}

int Recordset::EditMode() const
{
    return d ? d->editMode : dbEditNone;
}

void Recordset::Delete()
{
    RecordsetData &r = need(d);
    r.requireRow();
    r.editMode = dbEditNone;
    Statement s(r.c(), QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(r.table()));
    s.bind(1, r.rowid);
    s.step();
    // Deleted keeps the removed row's key and rowid, so MoveNext and MovePrevious continue from
    // its place.
    r.pos = RecordsetData::Deleted;
}

void Recordset::Close()
{
    // Only marks it closed; the connection is left open for its other users.
    if (d)
        d->closed = true;
}

// During an edit a set field shows its buffered value; during AddNew an unset field shows its
// default; otherwise the stored value of the current row, typed for the field.
QVariant Recordset::value(const QString &field) const
{
    RecordsetData &r = need(d);
    const int p = r.fieldOf(field);
    const Field &f = r.info.fields[p];
    if (r.editMode != dbEditNone && r.set[p])
        return RecordsetData::typed(f, r.buf[p]);
    if (r.editMode == dbEditAdd)
        return r.defaultOf(f);
    return RecordsetData::typed(f, r.raw(p));
}

QVariant Recordset::storedValue(const QString &field) const
{
    // The value as SQLite holds it, without typed()'s conversion.
    RecordsetData &r = need(d);
    return r.raw(r.fieldOf(field));
}

void Recordset::setValue(const QString &field, const QVariant &v)
{
    RecordsetData &r = need(d);
    r.requireEdit();
    const int p = r.fieldOf(field);
    const Field &f = r.info.fields[p];
    if (f.isAutoIncrement())
        throw Error(ErrorCode::InvalidOperation, QStringLiteral("字段 <%1> 不能更新").arg(f.Name));
    // Converted and checked at once, so a bad value throws here rather than at Update.
    r.buf[p] = RecordsetData::storage(f, v);
    r.set[p] = true;
}

void Recordset::AppendChunk(const QString &field, const QByteArray &bytes)
{
    RecordsetData &r = need(d);
    r.requireEdit();
    const int p = r.fieldOf(field);
    const Field &f = r.info.fields[p];
    if (f.Type != dbLongBinary && f.Type != dbMemo)
        throw Error(ErrorCode::TypeMismatch, QStringLiteral("字段 <%1> 不能分块写入").arg(f.Name));
    if (f.Type == dbLongBinary) {
        // The first chunk after AddNew or Edit replaces the field's value; later chunks append.
        r.buf[p] = r.chunked[p] ? QVariant(r.buf[p].toByteArray() + bytes) : QVariant(bytes);
    } else {
        const QString s = QString::fromUtf8(bytes);
        r.buf[p] = r.chunked[p] ? QVariant(r.buf[p].toString() + s) : QVariant(s);
    }
    r.set[p] = true;
    r.chunked[p] = true;
}

// Offset and count are in bytes, of the UTF-8 form for text; an offset past the end gives empty
// bytes.
QByteArray Recordset::GetChunk(const QString &field, qint64 offset, qint64 count) const
{
    RecordsetData &r = need(d);
    const int p = r.fieldOf(field);
    const QVariant v = r.raw(p);
    if (v.isNull() || offset < 0 || count <= 0)
        return QByteArray();
    const QByteArray b = v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
    return b.mid(offset, count);
}

// In bytes, the UTF-8 length for text. An unread field is measured by SQLite through length(CAST …
// AS BLOB) without fetching its value; a Null there gives 0.
qint64 Recordset::FieldSize(const QString &field) const
{
    RecordsetData &r = need(d);
    const int p = r.fieldOf(field);
    r.requireRow();
    if (r.have[p]) {
        const QVariant &v = r.row[p];
        if (v.isNull())
            return 0;
        return v.typeId() == QMetaType::QString ? v.toString().toUtf8().size() : v.toByteArray().size();
    }
    Statement s(r.c(), QStringLiteral("SELECT length(CAST(%1 AS BLOB)) FROM %2 WHERE rowid = ?")
                           .arg(Connection::quote(r.info.fields[p].Name), r.table()));
    s.bind(1, r.rowid);
    if (!s.step())
        throw Error(ErrorCode::NoCurrentRecord, QStringLiteral("当前记录已被删除"));
    return s.column(0).toLongLong();
}

QList<Field> Recordset::Fields() const
{
    return need(d).info.fields;
}

Field Recordset::field(const QString &name) const
{
    RecordsetData &r = need(d);
    return r.info.fields[r.fieldOf(name)];
}

// The rowid of the last inserted or updated row, 0 before any.
qint64 Recordset::LastModified() const
{
    return d ? d->lastModified : 0;
}
} // namespace dao
