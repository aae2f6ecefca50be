/*
 * Opens the file, asks each listed table whether it exists and, when a property name is given,
 * reads that table property as a number, filling present and propertyOf in the order of the
 * tables. Any Error from opening or asking ends the probe: both lists are emptied, the description
 * becomes the failure and read stays false.
 */
#include "platform/db/TableProbe.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"

#include <QVariant>

namespace dao {
TableProbe probeTables(const QString &path, const QStringList &tables, const QString &property)
{
    TableProbe p;
    try {
        Database db = Database::OpenDatabase(path);
        for (const QString &name : tables) {
            const bool there = db.tableExists(name);
            qint64 value = 0;
            if (there && !property.isEmpty()) {
                try {
                    value = db.tableDef(name).propertyValue(property).toLongLong();
                } catch (const Error &e) {
                    // A table without the property keeps 0; any other failure is the probe's.
                    if (e.code() != ErrorCode::NotFound)
                        throw;
                }
            }
            p.present << there;
            p.propertyOf << value;
        }
        db.Close();
        p.read = true;
    } catch (const Error &e) {
        // Partial answers are dropped, so either both lists are empty or each has one entry per
        // table.
        p.present.clear();
        p.propertyOf.clear();
        p.failure = e.description();
    }
    return p;
}
} // namespace dao
