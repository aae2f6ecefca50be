/*
 * Tests two query features. jetLike matches text against wildcard patterns and is checked against
 * a table of cases. Snapshots come from OpenRecordset, where a query can use bound values and the
 * jet_like function, and the tests walk the results in both directions and check their errors.
 */
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/jetlike.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The cases show matching without case, '*' for any run, '?' for one character, '#' for one digit,
// [..] sets with ranges and '!' negation, an unclosed '[' taken literally, and SQL's '%' and '_'
// as plain characters.
TEST(DaoJetLike, Patterns)
{
    struct Case
    {
        const char *value;
        const char *pattern;
        bool match;
    };
    const Case cases[] = {
        {"abc", "abc", true},
        {"ABC", "abc", true},
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "*b*", true},
        {"abc", "*d*", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"a1c", "a#c", true},
        {"abc", "a#c", false},
        {"abc", "a[bx]c", true},
        {"aXc", "a[b-z]c", true},
        {"a1c", "a[b-z]c", false},
        {"abc", "a[!b]c", false},
        {"adc", "a[!b]c", true},
        {"a[c", "a[c", true},
        {"a[bc", "a[b*", true},
        {"", "*", true},
        {"", "?", false},
        {"中文书名", "*文*", true},
        {"x%y", "x%y", true},
        {"xzy", "x%y", false},
        {"x_y", "x_y", true},
        {"xzy", "x_y", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*c", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dao::jetLike(QString::fromUtf8(c.value), QString::fromUtf8(c.pattern)), c.match)
            << c.value << " LIKE " << c.pattern;
}

TEST(DaoSnapshot, QueriesBindTheirValuesAndReadBothWays)
{
    QTemporaryDir dir;
    dao::Database db = dao::Database::CreateDatabase(dir.filePath(QStringLiteral("s.mdb")), QString());
    db.Execute(QStringLiteral("CREATE TABLE [t]([id] INTEGER PRIMARY KEY, [bt] TEXT, [path] INTEGER)"));
    const QStringList titles{"第一章", "O'Brien", "abc", "ABD", "x"};
    for (int i = 0; i < titles.size(); ++i)
        db.Execute(QStringLiteral("INSERT INTO t VALUES(?, ?, ?)"), {i + 1, titles[i], i % 2 == 0});

    // "*b*" matches abc, ABD and O'Brien without case, but only abc (id 3) has path true, so one
    // row. The column is read back as "TITLE", although the query names it Title.
    dao::Snapshot s = db.OpenRecordset(
        QStringLiteral("SELECT [id], [bt] AS Title FROM [t] WHERE jet_like([bt], ?) AND [path] = True ORDER BY id"),
        {QStringLiteral("*b*")});
    EXPECT_EQ(s.RecordCount(), 1);
    EXPECT_EQ(s.value(QStringLiteral("TITLE")).toString(), QStringLiteral("abc"));

    // The quote travels as a bound value, so "O'*" matches O'Brien without breaking the SQL.
    s = db.OpenRecordset(QStringLiteral("SELECT id FROM t WHERE jet_like(bt, ?) ORDER BY id"), {QStringLiteral("O'*")});
    ASSERT_EQ(s.RecordCount(), 1);
    EXPECT_EQ(s.value(0).toInt(), 2);

    s = db.OpenRecordset(QStringLiteral("SELECT id FROM t ORDER BY id"));
    EXPECT_EQ(s.RecordCount(), 5);
    s.MoveLast();
    QList<int> back;
    while (!s.Bof()) {
        back << s.value(QStringLiteral("id")).toInt();
        s.MovePrevious();
    }
    EXPECT_EQ(back, (QList<int>{5, 4, 3, 2, 1}));
    // The backward walk ends at Bof, where reading fails.
    EXPECT_THROW(s.value(QStringLiteral("id")), dao::Error);
    s.MoveFirst();
    EXPECT_THROW(s.value(QStringLiteral("nosuch")), dao::Error);

    s = db.OpenRecordset(QStringLiteral("SELECT id FROM t WHERE id > 100"));
    // An empty result is at Eof and Bof at once.
    EXPECT_TRUE(s.Eof());
    EXPECT_TRUE(s.Bof());
    EXPECT_THROW(db.OpenRecordset(QStringLiteral("SELECT nonsense FROM")), dao::Error);
}
