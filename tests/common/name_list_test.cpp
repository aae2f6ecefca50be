// A delete question names its files only as far as a box shows them without scrolling, and says how many there are.
#include "common/NameList.h"

#include <gtest/gtest.h>

namespace {
QStringList nameListNumbered(int n, const QString &pattern)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << pattern.arg(i);
    return names;
}
} // namespace

TEST(NameList, AFewFilesAreAllNamedAndManyAreCountedAfterTheFirst)
{
    EXPECT_EQ(NameList::deleteFilesQuestion({QStringLiteral("a.txt"), QStringLiteral("b"), QStringLiteral("x.y.txt")}),
              QStringLiteral("确实要删除文件<a.txt, b, x.y.txt>吗？"));
    EXPECT_EQ(NameList::deleteFilesQuestion({QStringLiteral("书.txt")}), QStringLiteral("确实要删除文件<书.txt>吗？"));

    struct Case
    {
        const char *what;
        QStringList names;
    };
    const QList<Case> many = {
        {"10,000 short names", nameListNumbered(10000, QStringLiteral("file%1.txt"))},
        {"100,000 short names", nameListNumbered(100000, QStringLiteral("f%1"))},
        {"wide names", nameListNumbered(500, QStringLiteral("第%1章 读书笔记与摘抄.txt"))},
    };
    for (const Case &c : many) {
        SCOPED_TRACE(c.what);
        const QString asked = NameList::deleteFilesQuestion(c.names);
        const QString tail = QStringLiteral(">等 %1 个文件吗？").arg(c.names.size());
        ASSERT_TRUE(asked.endsWith(tail)) << asked.right(40).toStdString();
        const QString list = asked.mid(QStringLiteral("确实要删除文件<").size()).chopped(tail.size());
        const QStringList shown = list.split(QStringLiteral(", "));
        // The first names, whole and in order; about a screenful of them, never the whole list.
        ASSERT_GT(shown.size(), 1);
        EXPECT_LT(shown.size(), c.names.size());
        EXPECT_EQ(shown, c.names.mid(0, shown.size()));
        EXPECT_LE(list.size(), 700);
    }
    // A wide character takes two columns: fewer wide names than narrow ones of the same length.
    const int narrow = NameList::within(nameListNumbered(1000, QStringLiteral("abcdefgh%1")), QStringLiteral("个"))
                           .count(QStringLiteral(", "));
    const int wide =
        NameList::within(nameListNumbered(1000, QStringLiteral("读书笔记摘抄文件%1")), QStringLiteral("个"))
            .count(QStringLiteral(", "));
    EXPECT_LT(wide, narrow);
}

TEST(NameList, ANameLongerThanTheScreenfulIsStillNamedWhole)
{
    const QString longName = QString(2000, QLatin1Char('n'));
    EXPECT_EQ(NameList::deleteFilesQuestion({longName}),
              QStringLiteral("确实要删除文件<") + longName + QStringLiteral(">吗？"));
    EXPECT_EQ(NameList::within({longName, QStringLiteral("b")}, QStringLiteral("个文件")),
              QLatin1Char('<') + longName + QStringLiteral(">等 2 个文件"));
}
