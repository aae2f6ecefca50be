#include "store/dictionaryFile.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"

#include <QHash>

#include <optional>

struct dictionaryFile::data
{
    QString path;
    std::optional<dao::Database> db;
    // By table name as asked; only the tables that opened.
    QHash<QString, dao::Recordset> tables;
};

dictionaryFile::dictionaryFile() : d(std::make_unique<data>())
{}

dictionaryFile::~dictionaryFile()
{
    close();
}

readResult<int> dictionaryFile::open(const QString &path, const QStringList &tables)
{
    close();
    try {
        d->db = dao::Database::OpenDatabaseReadOnly(path);
    } catch (const dao::Error &e) {
        d->db.reset();
        return readResult<int>::failed(e.description(), 0);
    }
    d->path = path;
    QString failure;
    for (const QString &name : tables) {
        try {
            dao::Recordset rs = d->db->OpenTable(name);
            rs.setIndex(QStringLiteral("primaryKey"));
            d->tables.insert(name, rs);
        } catch (const dao::Error &e) {
            // A table the file lacks is no failure: that table only answers nothing.
            if (e.code() != dao::ErrorCode::NotFound && failure.isEmpty())
                failure = e.description();
        }
    }
    const int opened = int(d->tables.size());
    return failure.isEmpty() ? readResult<int>::of(opened) : readResult<int>::failed(failure, opened);
}

void dictionaryFile::close()
{
    for (dao::Recordset &rs : d->tables) {
        try {
            rs.Close();
        } catch (const dao::Error &) {
            // Read-only: closing a read statement loses nothing, so a failure has nothing to tell.
        }
    }
    d->tables.clear();
    try {
        if (d->db)
            d->db->Close();
    } catch (const dao::Error &) {
        // Read-only connection: nothing written can be lost by a failed close; the handle is dropped below either way.
    }
    d->db.reset();
    d->path.clear();
}

bool dictionaryFile::isOpen() const
{
    return d->db.has_value();
}

QString dictionaryFile::path() const
{
    return d->path;
}

bool dictionaryFile::hasTable(const QString &table) const
{
    return d->tables.contains(table);
}

readResult<QVariantList> dictionaryFile::find(const QString &table, const QString &headword, const QStringList &fields)
{
    const auto it = d->tables.find(table);
    if (it == d->tables.end())
        return readResult<QVariantList>::none();
    try {
        dao::Recordset &rs = *it;
        rs.Seek(QStringLiteral("="), headword);
        if (rs.NoMatch())
            return readResult<QVariantList>::none();
        QVariantList values;
        values.reserve(fields.size());
        for (const QString &f : fields)
            values << rs.value(f);
        return readResult<QVariantList>::of(values);
    } catch (const dao::Error &e) {
        return readResult<QVariantList>::failed(e.description());
    }
}
