/*
 * Splits the engine text on ';' and strips a leading sign from each part, so "+pid; -id" gives
 * pid, id.
 */
#include "platform/db/Index.h"

namespace dao {
QStringList Index::columns() const
{
    QStringList out;
    const QStringList parts = Fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString p : parts) {
        p = p.trimmed();
        if (p.startsWith(QLatin1Char('+')) || p.startsWith(QLatin1Char('-')))
            p = p.mid(1).trimmed();
        if (!p.isEmpty())
            out << p;
    }
    return out;
}
} // namespace dao
