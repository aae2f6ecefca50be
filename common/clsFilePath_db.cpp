/*
 * Decides what kind of database a file is from the tables it holds. Each check first requires an
 * existing file, then asks dao::probeTables for a fixed list of tables and accepts the file only
 * when the probe read it and found every listed table; isZELVFile also compares per-table values.
 */
#include "common/clsFilePath.h"

#include "platform/db/TableProbe.h"
#include "platform/fileexists.h"

namespace {
// True when the file opens and holds every one of `tables`.
bool holdsAll(const dao::TableProbe &p)
{
    // An unreadable file fails, whatever was listed.
    if (!p.read)
        return false;
    for (const bool there : p.present)
        if (!there)
            return false;
    return true;
}
} // namespace

bool clsFilePath::dbContainTab(const QString &file, const QString &tableName)
{
    if (!platform::isExistingFile(file) || tableName.isEmpty())
        return false;
    return holdsAll(dao::probeTables(file, {tableName}));
}

bool clsFilePath::isTreeBookDB(const QString &file)
{
    if (!platform::isExistingFile(file))
        return false;
    return holdsAll(dao::probeTables(file, {QStringLiteral("tree"), QStringLiteral("nr")}));
}

bool clsFilePath::isZELVFile(const QString &file)
{
    if (!platform::isExistingFile(file))
        return false;
    const dao::TableProbe p =
        dao::probeTables(file, {QStringLiteral("tree"), QStringLiteral("nr")}, QStringLiteral("ZelvaneLibID"));
    // Both tables must be present, and the values probed for them under ZelvaneLibID must be 2018
    // for tree and 3018 for nr, in the order listed.
    return holdsAll(p) && p.propertyOf[0] == 2018 && p.propertyOf[1] == 3018;
}

bool clsFilePath::isDualLXBookDB(const QString &file)
{
    if (!platform::isExistingFile(file))
        return false;
    return holdsAll(dao::probeTables(file, {QStringLiteral("zlx"), QStringLiteral("lx"), QStringLiteral("分类文章")}));
}
