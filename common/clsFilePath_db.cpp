#include "common/clsFilePath.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/fileexists.h"

namespace {
// ZelvaneLibID of the table, 0 when the table or the property is missing.
qint64 libID(const dao::Database &db, const QString &table)
{
    try {
        return db.tableDef(table).propertyValue(QStringLiteral("ZelvaneLibID")).toLongLong();
    } catch (const dao::Error &) {
        return 0;
    }
}
} // namespace

bool clsFilePath::dbContainTab(const QString &file, const QString &tableName)
{
    if (!platform::isExistingFile(file) || tableName.isEmpty())
        return false;
    try {
        dao::Database db = dao::Database::OpenDatabase(file);
        const bool found = db.tableExists(tableName);
        db.Close();
        return found;
    } catch (const dao::Error &) {
        return false;
    }
}

bool clsFilePath::isTreeBookDB(const QString &file)
{
    if (!platform::isExistingFile(file))
        return false;
    return dbContainTab(file, QStringLiteral("tree")) && dbContainTab(file, QStringLiteral("nr"));
}

bool clsFilePath::isZELVFile(const QString &file)
{
    if (!isTreeBookDB(file))
        return false;
    try {
        dao::Database db = dao::Database::OpenDatabase(file);
        const bool ok = libID(db, QStringLiteral("tree")) == 2018 && libID(db, QStringLiteral("nr")) == 3018;
        db.Close();
        return ok;
    } catch (const dao::Error &) {
        return false;
    }
}

bool clsFilePath::isDualLXBookDB(const QString &file)
{
    if (!platform::isExistingFile(file))
        return false;
    return dbContainTab(file, QStringLiteral("zlx")) && dbContainTab(file, QStringLiteral("lx")) &&
           dbContainTab(file, QStringLiteral("分类文章"));
}
