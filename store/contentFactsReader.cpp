/*
 * Reads the comparison facts of every content row of one open library, and looks up the parent and
 * title of a list of tree ids in one query. The facts come in CRC, size and id order, through the
 * table's index of those facts when the file names one. Both readers take the database from the
 * library object at the time of the call. Each catches engine and standard exceptions and turns
 * them into a failed result that keeps what was read before the failure.
 */
#include "store/contentFactsReader.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "store/ctreebook.h"
#include "store/libformat.h"

#include <QByteArray>
#include <QVariant>

#include <exception>

namespace {
// A Null reads as 0; any other value is read as 64 bits and narrowed, so a stored value outside 32
// bits keeps only its 32-bit form.
qint32 factLong(const QVariant &v)
{
    return v.isNull() ? 0 : qint32(v.toLongLong());
}

QString notOpenText()
{
    return QStringLiteral("书库未打开");
}
} // namespace

readResult<qint64> contentFactsReader::readAll(const std::function<void(contentFact &&)> &each,
                                               const std::function<void(qint64, qint64)> &progress) const
{
    // Kept outside the try so that a failure can still report how many rows were handed on.
    qint64 i = 0;
    try {
        const dao::Database db = m_book.myDB();
        if (db.isNull() || !db.isOpen())
            return readResult<qint64>::failed(notOpenText(), 0);
        const QString table = m_book.myNRTabName();
        // When no index name comes back, the query goes without the indexed-by clause.
        const QString index = db.sqliteIndexName(table, libformat::kContentIndex);
        QString sql = QStringLiteral("select [id], [size], [gs], [crc], [zed] from ") + dao::Database::quoteName(table);
        if (!index.isEmpty())
            sql += QStringLiteral(" indexed by ") + dao::Database::quoteName(index);
        sql += QStringLiteral(" where [size]>0 order by [crc], [size], [id];");
        dao::Snapshot rs = db.OpenRecordset(sql);
        // The total is taken once, for the progress callback; a table with no such rows answers
        // none rather than a count of 0.
        const qint64 n = rs.RecordCount();
        if (n == 0)
            return readResult<qint64>::none(0);
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            contentFact f;
            f.id = factLong(rs.value(0));
            f.size = factLong(rs.value(1));
            f.gs = rs.value(2).toString().trimmed();
            f.crc = factLong(rs.value(3));
            f.zed = rs.value(4).toLongLong() != 0;
            each(std::move(f));
            ++i;
            // Fires on rows 100, 200 and so on, so a table of 250 rows reports twice and never at
            // its end.
            if (progress && i % 100 == 0)
                progress(i, n);
        }
        rs.Close();
        return readResult<qint64>::of(i);
    } catch (const dao::Error &e) {
        return readResult<qint64>::failed(e.description(), i);
    } catch (const std::exception &e) {
        return readResult<qint64>::failed(QString::fromLocal8Bit(e.what()), i);
    }
}

readResult<QHash<qint32, QPair<qint32, QString>>> contentFactsReader::titles(const QList<qint32> &ids) const
{
    using result = readResult<QHash<qint32, QPair<qint32, QString>>>;
    QHash<qint32, QPair<qint32, QString>> rows;
    if (ids.isEmpty())
        return result::none();
    // The ids travel as one JSON array bound to a single parameter: ids 5 and 12 give "[5,12]",
    // the loop's trailing comma being overwritten by the bracket. This is why an empty list must
    // return first.
    QByteArray list = "[";
    for (const qint32 id : ids)
        list += QByteArray::number(id) + ',';
    list[list.size() - 1] = ']';
    try {
        const dao::Database db = m_book.myDB();
        if (db.isNull() || !db.isOpen())
            return result::failed(notOpenText());
        dao::Snapshot rs = db.OpenRecordset(QStringLiteral("select [id], [pid], [bt] from ") +
                                                dao::Database::quoteName(m_book.myTabName()) +
                                                QStringLiteral(" where [id] in (select value from json_each(?))"),
                                            {QString::fromLatin1(list)});
        rows.reserve(qsizetype(rs.RecordCount()));
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rows.insert(factLong(rs.value(0)), {factLong(rs.value(1)), rs.value(2).toString()});
        rs.Close();
    } catch (const dao::Error &e) {
        return result::failed(e.description(), rows);
    } catch (const std::exception &e) {
        return result::failed(QString::fromLocal8Bit(e.what()), rows);
    }
    // When none of the asked ids is in the tree, the answer is none, not an empty success.
    return rows.isEmpty() ? result::none() : result::of(rows);
}
