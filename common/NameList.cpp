#include "common/NameList.h"

namespace {
// About what a box shows of a list without scrolling on a small screen at a large font: some ten lines of
// sixty narrow characters.
constexpr int kNameListColumns = 600;

int nameListColumns(const QString &name)
{
    int columns = 0;
    for (const QChar c : name)
        columns += c.unicode() >= 0x1100 ? 2 : 1;
    return columns;
}
} // namespace

QString NameList::within(const QStringList &names, const QString &unit)
{
    const QString comma = QStringLiteral(", ");
    QString listed;
    int used = 0;
    qsizetype shown = 0;
    for (const QString &name : names) {
        const int columns = nameListColumns(name) + (shown ? 2 : 0);
        // The first name is shown whatever its length: a list never names none.
        if (shown && used + columns > kNameListColumns)
            break;
        if (shown)
            listed += comma;
        listed += name;
        used += columns;
        ++shown;
    }
    QString out = QLatin1Char('<') + listed + QLatin1Char('>');
    if (shown < names.size())
        out += QStringLiteral("等 ") + QString::number(names.size()) + QLatin1Char(' ') + unit;
    return out;
}

QString NameList::deleteFilesQuestion(const QStringList &names)
{
    return QStringLiteral("确实要删除文件") + within(names, QStringLiteral("个文件")) + QStringLiteral("吗？");
}
