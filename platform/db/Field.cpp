/*
 * Builds a field's SQL column declaration. sqlDeclaration chooses the SQL type by the field's type
 * code, and defaultClause turns DefaultValue into a DEFAULT clause, or into nothing.
 */
#include "platform/db/Field.h"

namespace dao {
// Size is kept only for Text; for any other type it is forced to 0.
Field::Field(const QString &name, int type, int size) : Name(name), Type(type), Size(type == dbText ? size : 0)
{}

namespace {
// Doubles each single quote and then wraps the text in single quotes, so O'Neil becomes 'O''Neil'.
QString sqlLiteral(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString defaultClause(const Field &f)
{
    if (!f.hasDefault)
        return QString();
    const QString d = f.DefaultValue.trimmed();
    if (f.Type == dbDate && d.compare(QLatin1String("Now()"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" DEFAULT (julianday('now','localtime') - 2415018.5)");
    if (f.Type == dbText || f.Type == dbMemo) {
        QString s = f.DefaultValue;
        // Example: "abc", with the double quotes, becomes DEFAULT 'abc'.
        if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
            s = s.mid(1, s.size() - 2);
        return QStringLiteral(" DEFAULT ") + sqlLiteral(s);
    }
    // Any other default must parse as a number: "0" gives DEFAULT 0, while "abc" gives no clause.
    bool ok = false;
    const double n = d.toDouble(&ok);
    if (ok)
        return QStringLiteral(" DEFAULT ") + QString::number(n, 'g', 17);
    return QString();
}
} // namespace

QString Field::sqlDeclaration(bool rowidKey) const
{
    switch (Type) {
    case dbBoolean:
        // A Boolean column gets NOT NULL DEFAULT 0 whatever DefaultValue holds.
        return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    case dbLong:
        // A rowid key takes no DEFAULT clause.
        if (rowidKey)
            return isAutoIncrement() ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                     : QStringLiteral("INTEGER PRIMARY KEY");
        return QStringLiteral("INTEGER") + defaultClause(*this);
    case dbDate:
        return QStringLiteral("REAL") + defaultClause(*this);
    case dbLongBinary:
        return QStringLiteral("BLOB");
    case dbText:
    case dbMemo:
    default:
        return QStringLiteral("TEXT") + defaultClause(*this);
    }
}
} // namespace dao
