#pragma once
// A look into a database file that answers instead of throwing, for the helpers below the store that only ask
// what kind of file a path holds: whether it opens, which of some tables it has and a number each of them keeps
// as a property. The file is opened shared as OpenDatabase opens it, and closed before the answer.
#include <QList>
#include <QString>
#include <QStringList>

namespace dao {
struct TableProbe
{
    bool read = false;        // the file opened and answered every question
    QString failure;          // why not ("" when read)
    QList<bool> present;      // per table asked: the file holds it (compared without case)
    QList<qint64> propertyOf; // per table asked: the property's value as a number, 0 when it lacks it
};

// Asks the file at `path` for each of `tables` and, when `property` is not "", that table property's value.
TableProbe probeTables(const QString &path, const QStringList &tables, const QString &property = QString());
} // namespace dao
