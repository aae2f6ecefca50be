/*
 * Checks the title searches of ctreebook against a small fixed tree: the item or category list
 * search, the pinyin-code search and the text reports of items and categories. Each test starts
 * from a library in its own temporary folder, built by SetUp, and the helper items() runs the item
 * list search and checks that its answered count matches the rows it listed. Wildcard keys, keys
 * shaped like SQL, locked categories and case folding are checked against fixed ids or against
 * jet_like. A large generated table checks that a search split over worker threads returns what
 * one thread returns.
 */
#include "libfixture.h"
#include "recordinglist.h"

#include "store/orderedWork.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace libfixture;
using testsinks::RecordingList;

namespace {
// root 1
//   2 文学           3 item "O'Neil 传记"   4 item "abc"   5 item "ABC 续"
//     6 诗歌 ABC     7 item "x_y 100%"     8 item "a[b 第3卷"
//   9 历史
//     10 item "' OR 1=1 --"
class TitleSearch : public ::testing::Test
{
protected:
    // Removed with its contents when the fixture is destroyed, so every test works on its own
    // library file.
    QTemporaryDir dir;
    ctreebook b;

    // Builds the tree drawn above; the titles hold a quote, "%", "_", "[" and mixed case so that
    // the wildcard and SQL tests have something to hit.
    void SetUp() override
    {
        openNewLibrary(b, dir);
        addCategory(b, 2, 1, QStringLiteral("文学"));
        addItem(b, 3, 2, QStringLiteral("O'Neil 传记"), QStringLiteral("txt"), "a");
        addItem(b, 4, 2, QStringLiteral("abc"), QStringLiteral("txt"), "b");
        addItem(b, 5, 2, QStringLiteral("ABC 续"), QStringLiteral("htm"), "c");
        addCategory(b, 6, 2, QStringLiteral("诗歌 ABC"));
        addItem(b, 7, 6, QStringLiteral("x_y 100%"), QStringLiteral("txt"), "d");
        addItem(b, 8, 6, QStringLiteral("a[b 第3卷"), QStringLiteral("txt"), "e");
        addCategory(b, 9, 1, QStringLiteral("历史"));
        addItem(b, 10, 9, QStringLiteral("' OR 1=1 --"), QStringLiteral("txt"), "f");
    }

    // Runs the item search (categories false) and returns the ids of the listed rows in order; the
    // count check names the key when the answered count and the list disagree.
    QList<qint32> items(const QString &key)
    {
        RecordingList list;
        const qint32 n = b.searchKeyToLVW(key, list, false).value();
        EXPECT_EQ(n, list.count()) << key.toStdString();
        return list.ids();
    }

    // Every row of every table, so a test can tell that nothing was changed.
    QString everything()
    {
        QString all;
        // Each table adds its row count and then every field of every row, separated by "|", so an
        // added or removed row and a changed value both alter the string.
        for (const char *table : {"tree", "nr", "note", "bookmark", "dao_fields", "dao_indexes", "dao_properties"}) {
            dao::Snapshot s = b.myDB().OpenRecordset(QStringLiteral("SELECT * FROM ") + table);
            all += table + QLatin1Char(':') + QString::number(s.RecordCount()) + QLatin1Char('\n');
            for (; !s.Eof(); s.MoveNext())
                for (int c = 0; c < s.fieldCount(); ++c)
                    all += s.value(c).toString() + QLatin1Char('|');
        }
        return all;
    }
};

TEST_F(TitleSearch, ItemsOrCategoriesWithTheirParentPathInAPreparedList)
{
    RecordingList list;
    // A stale row from an earlier search: the expected ids {4, 5} below leave no room for it, so
    // the search must empty the list before filling it.
    list.rows.push_back({QStringLiteral("99id"), QStringLiteral("an old hit")});
    // Case is ignored: "abc" finds both "abc" (4) and "ABC 续" (5), while category 6 "诗歌 ABC" is
    // left out because categories is false.
    EXPECT_EQ(b.searchKeyToLVW(QStringLiteral("abc"), list, false).value(), 2);
    EXPECT_EQ(list.tag, QStringLiteral("search"));
    EXPECT_EQ(list.columnTitles, (QStringList{QStringLiteral("标题"), QStringLiteral("父类")}));
    EXPECT_EQ(list.columnWidths, (QList<int>{100, 200}));
    ASSERT_EQ(list.ids(), (QList<qint32>{4, 5}));
    const viewsinks::ListRow &row = list.rows[0];
    // A row's key is the record id followed by "id", its text the title and its one sub-item the
    // parent category path.
    EXPECT_EQ(row.key, QStringLiteral("4id"));
    EXPECT_EQ(row.text, QStringLiteral("abc"));
    EXPECT_EQ(row.subItems, QStringList{QStringLiteral("文学")});

    // A changed list width leaves the column widths at 100 and 200.
    list.width = 301;
    // With categories true only categories are listed: "abc" now finds category 6 alone, with the
    // "path" icon and the first column titled for categories.
    EXPECT_EQ(b.searchKeyToLVW(QStringLiteral("abc"), list, true).value(), 1);
    EXPECT_EQ(list.columnTitles[0], QStringLiteral("书类名"));
    EXPECT_EQ(list.columnWidths, (QList<int>{100, 200}));
    ASSERT_EQ(list.ids(), QList<qint32>{6});
    EXPECT_EQ(list.rows[0].smallIcon, QStringLiteral("path"));
    EXPECT_EQ(list.rows[0].subItems, QStringList{QStringLiteral("文学")});
}

TEST_F(TitleSearch, KeysAreMatchedWithTheLibraryWildcards)
{
    struct Case
    {
        const char *key;
        QList<qint32> ids;
    };
    // Keys match anywhere in the title and without regard to case: "?" is one character, "*" any
    // run, "#" one digit, "[...]" a set or range and "[!...]" a negated set. "[!a]BC" finds
    // nothing because the negation ignores case too: in "abc" and "ABC 续" the "BC" follows an a or
    // an A.
    const Case cases[] = {
        {"O'Neil", {3}},
        {"o'neil", {3}},
        {"a?c", {4, 5}},
        {"b*续", {5}},
        {"第#卷", {8}},
        {"[x]_y", {7}},
        {"[!a]BC", {}},
        {"[a-b]c", {4, 5}},
        {"a[b", {8}},  // an unbalanced "[" is itself
        {"100%", {7}}, // "%" and "_" are plain characters
        {"x_y", {7}},
        {"_", {7}},
        {"*", {3, 4, 5, 7, 8, 10}},
        {"", {3, 4, 5, 7, 8, 10}},
        {"nothing", {}},
    };
    // Only items are searched, so "*" and the empty key both list the six items 3, 4, 5, 7, 8 and
    // 10 and no category.
    for (const Case &c : cases)
        EXPECT_EQ(items(QString::fromUtf8(c.key)), c.ids) << c.key;
}

TEST_F(TitleSearch, KeysThatLookLikeSqlFindOnlyWhatTheySayAndChangeNothing)
{
    // A dump of every table taken before any key is run and compared once all of them are done.
    const QString before = everything();
    struct Case
    {
        const char *key;
        QList<qint32> ids;
    };
    // The first key is the exact title of item 10, so it finds that item alone; the others match
    // no title.
    const Case cases[] = {
        {"' OR 1=1 --", {10}},
        {"' OR '1'='1", {}},
        {"x') OR (1=1", {}},
        {"'); DELETE FROM tree; --", {}},
        {"'; DROP TABLE nr; --", {}},
        {"\" OR \"\"=\"", {}},
        {"abc' UNION SELECT id, bt, pid FROM tree --", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(items(QString::fromUtf8(c.key)), c.ids) << c.key;
        RecordingList list;
        // The category and pinyin searches run on the same keys; no category may be listed, and
        // the pinyin search is checked only through the final dump.
        b.searchKeyToLVW(QString::fromUtf8(c.key), list, true).value();
        EXPECT_TRUE(list.rows.empty()) << c.key;
        b.searchPYCodeToLVW(QString::fromUtf8(c.key), list).value();
        // The text report has two header lines ending in CR LF plus one line per item found: for
        // the first key that is 2 + 1 = 3.
        EXPECT_EQ(b.searchKeyNR(QString::fromUtf8(c.key)).value().count(QStringLiteral("\r\n")), 2 + c.ids.size())
            << c.key;
    }
    EXPECT_EQ(everything(), before);
}

TEST_F(TitleSearch, PinyinCodesFindTheirRecords)
{
    // Codes are stored per record; 6 is a category, so one pinyin search lists items and
    // categories together.
    ASSERT_TRUE(b.insertPYCode(4, QStringLiteral("ABC")));
    ASSERT_TRUE(b.insertPYCode(7, QStringLiteral("xy'bfb")));
    ASSERT_TRUE(b.insertPYCode(6, QStringLiteral("sgabc")));
    ASSERT_TRUE(b.insertNode2(5, QStringLiteral("a note without a code")));
    ASSERT_TRUE(b.insertPYCode(500, QStringLiteral("abcd"))); // a note whose record is not there

    RecordingList list;
    // "ab" finds the codes "ABC" of 4 and "sgabc" of 6 regardless of case; "xy'bfb" of 7 does not
    // hold it, and record 500 has no tree row to list.
    EXPECT_EQ(b.searchPYCodeToLVW(QStringLiteral("ab"), list).value(), 2);
    EXPECT_EQ(list.tag, QStringLiteral("search"));
    EXPECT_EQ(list.columnTitles[0], QStringLiteral("标题"));
    ASSERT_EQ(list.ids(), (QList<qint32>{4, 6}));
    EXPECT_EQ(list.rows[0].text, QStringLiteral("abc"));
    EXPECT_EQ(list.rows[0].subItems, QStringList{QStringLiteral("文学")});
    EXPECT_EQ(list.rows[1].text, QStringLiteral("诗歌 ABC"));
    EXPECT_EQ(list.rows[1].smallIcon, QStringLiteral("path"));

    EXPECT_EQ(b.searchPYCodeToLVW(QStringLiteral("y'b"), list).value(), 1);
    EXPECT_EQ(list.ids(), QList<qint32>{7});
    // The parent column gives the whole path below the root, its categories joined by "/".
    EXPECT_EQ(list.rows[0].subItems, QStringList{QStringLiteral("文学/诗歌 ABC")});
    // "*" matches every note row of a record, the empty code of a note that has only a text included; a
    // record without a note row has no code at all.
    EXPECT_EQ(b.searchPYCodeToLVW(QStringLiteral("*"), list).value(), 4);
    // Record 500 stays out even of "*", as its note has no record behind it.
    EXPECT_EQ(list.ids(), (QList<qint32>{4, 5, 6, 7}));
}

TEST_F(TitleSearch, TextReportsListParentPathAndTitle)
{
    // The item report head is the two column names padded with spaces, then a rule of 57 dashes;
    // the category report uses wider padding and a rule of 66.
    const QString itemsHead = QString(12, ' ') + QStringLiteral("父目录") + QString(32, ' ') +
                              QStringLiteral("标题名\r\n") + QString(57, '-') + QStringLiteral("\r\n");
    const QString catsHead = QString(15, ' ') + QStringLiteral("父目录") + QString(40, ' ') +
                             QStringLiteral("类型名\r\n") + QString(66, '-') + QStringLiteral("\r\n");
    // Each item found gives one line: its parent path, 13 spaces and its title, ending in CR LF.
    EXPECT_EQ(b.searchKeyNR(QStringLiteral("abc")).value(), itemsHead + QStringLiteral("文学") + QString(13, ' ') +
                                                                QStringLiteral("abc\r\n文学") + QString(13, ' ') +
                                                                QStringLiteral("ABC 续\r\n"));
    EXPECT_EQ(b.searchKeyPath(QStringLiteral("诗")).value(),
              catsHead + QStringLiteral("文学") + QString(13, ' ') + QStringLiteral("诗歌 ABC\r\n"));
    // With no hit the category report is the head alone.
    EXPECT_EQ(b.searchKeyPath(QStringLiteral("nothing")).value(), catsHead);

    // A ctreebook with no library opened: the searches are read through partialValue, which gives
    // an empty text and a count of 0.
    ctreebook closed;
    EXPECT_EQ(closed.searchKeyNR(QStringLiteral("abc")).partialValue(), QString());
    RecordingList list;
    EXPECT_EQ(closed.searchKeyToLVW(QStringLiteral("abc"), list, false).partialValue(), 0);
    EXPECT_EQ(closed.searchPYCodeToLVW(QStringLiteral("abc"), list).partialValue(), 0);
}

TEST_F(TitleSearch, RecordsBelowACategoryStillClosedInThisRunAreLeftOut)
{
    qint32 id = 6;
    // The library is closed and reopened after the password is set, so category 6 starts this run
    // locked.
    ASSERT_TRUE(b.putPasswd(QStringLiteral("secret"), id));
    ASSERT_TRUE(b.insertPYCode(7, QStringLiteral("xyabc")));
    const QString path = b.myDBName();
    b.closeDB();
    ASSERT_TRUE(b.openDB(path));

    RecordingList list;
    // Items 7 and 8, below category 6, drop out of the item search.
    EXPECT_EQ(items(QStringLiteral("*")), (QList<qint32>{3, 4, 5, 10}));
    // The protected category itself shows in the tree, so it is found; what lies below it is not.
    EXPECT_EQ(b.searchKeyToLVW(QStringLiteral("诗歌"), list, true).value(), 1);
    // The code of item 7 lies below the locked category, so the pinyin search finds nothing.
    EXPECT_EQ(b.searchPYCodeToLVW(QStringLiteral("abc"), list).value(), 0);
    // Only the two header lines: item 7, whose title holds "x_y", is left out of the report too.
    EXPECT_EQ(b.searchKeyNR(QStringLiteral("x_y")).value().count(QStringLiteral("\r\n")), 2);

    // Once the password check of 6 is marked passed for this run, the items below it and the code
    // of 7 are found again.
    b.setPasswdCheckOK(6);
    EXPECT_EQ(items(QStringLiteral("*")), (QList<qint32>{3, 4, 5, 7, 8, 10}));
    EXPECT_EQ(b.searchPYCodeToLVW(QStringLiteral("abc"), list).value(), 1);
}

// Plain keys are matched by the engine's LIKE, the others by jet_like: every key finds the very items
// jet_like finds, also where a character is special to LIKE only or has a case LIKE does not know.
TEST_F(TitleSearch, PlainKeysFindWhatTheWildcardMatcherFinds)
{
    // Titles where a plain LIKE and the library's matcher could differ: case pairs outside ASCII
    // (the Kelvin sign, long s, ß, accented, fullwidth and titlecase letters), a backslash, "%",
    // "_", "]", an emoji and CJK text.
    const QStringList titles{
        QStringLiteral("aBc"),           QStringLiteral("xzy 1000"),    QStringLiteral("a\\b 反斜"),
        QStringLiteral("Kelvin \u212A"), QStringLiteral("long \u017F"), QStringLiteral("Straße"),
        QStringLiteral("Émile émile"),   QStringLiteral("ＡＢＣ全角"),  QStringLiteral("ａｂｃ全角"),
        QStringLiteral("中文书名"),      QStringLiteral("中文 Book"),   QStringLiteral("😀 emoji"),
        QStringLiteral("a]b [x]"),       QStringLiteral("%_\\ 符号"),   QStringLiteral("\u01C4 \u01C5"),
        QStringLiteral("before"),
    };
    // The new items get ids 20 to 35 under category 9; after the loop id is 36, so id - 1 is the
    // item titled "before".
    qint32 id = 20;
    for (const QString &t : titles)
        addItem(b, id++, 9, t, QStringLiteral("txt"), "z");
    // A title with a NUL inside: the engine's LIKE would stop there.
    exec(b, QStringLiteral("UPDATE tree SET bt = 'before' || char(0) || 'after' WHERE id = ?"), {id - 1});

    const char *keys[] = {"abc",  "ABC",    "b",         "_",   "%",     "100%", "x_y",    "\\",    "a\\b",   "中文",
                          "文 b", "全角",   "ａ",        "Ａ",  "😀",     "'",    "]",      "a]b",   "[x]",    "k",
                          "K",    "s",      "S",         "ß",   "é",     "É",    "\u01C5", "after", "*中文*", "**",
                          "",     "O'NEIL", "o'neil 传", "a?c", "第#卷", "e*e",  "[!a]b",  "L"};
    for (const char *k : keys) {
        const QString key = QString::fromUtf8(k);
        QList<qint32> expected;
        // The expected ids come from jet_like itself, with the key wrapped in "*" to match
        // anywhere, limited to items (path = 0) and in id order; the fixture's own items take part
        // as well.
        dao::Snapshot s =
            b.myDB().OpenRecordset(QStringLiteral("SELECT id FROM tree WHERE path = 0 AND jet_like(bt, ?) ORDER BY id"),
                                   {QLatin1Char('*') + key + QLatin1Char('*')});
        for (; !s.Eof(); s.MoveNext())
            expected << s.value(0).toInt();
        EXPECT_EQ(items(key), expected) << k;
    }
    // The text after the NUL is still searched: "after" finds item 35.
    EXPECT_EQ(items(QStringLiteral("after")), QList<qint32>{id - 1});
    EXPECT_TRUE(items(QStringLiteral("s")).contains(24)); // through the long s
}

// A large table is read in parts on the workers, through connections of their own: every key, both kinds
// of records and the text report give what one thread gives, also below a protected category, inside an
// uncommitted write (read here) and when the file no longer has its name (read here).
TEST_F(TitleSearch, ALargeTableReadInPartsGivesWhatOneThreadGives)
{
    // Adds 4,200 items with ids 100 to 4299, spread over categories 2, 6 and 9 by id % 3, titled
    // in CJK, with the Kelvin sign, with a long s or as "Book" and the id; every id divisible by
    // 500 (eight of them) is made a category.
    exec(b, QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 4299) "
                "INSERT INTO tree (id, pid, bt, path, size, attr) SELECT i, CASE i % 3 WHEN 0 THEN 2 WHEN 1 THEN 6 "
                "ELSE 9 END, CASE WHEN i % 7 = 0 THEN '中文' || i WHEN i % 11 = 0 THEN 'Kelvin ' || char(8490) "
                "WHEN i % 13 = 0 THEN 'long ' || char(383) ELSE 'Book ' || i END, i % 500 = 0, 0, 32 FROM n"));
    // Gives every new id divisible by 5 a content row in nr with format htm.
    exec(b, QStringLiteral("INSERT INTO nr (id, gs, size, zed, crc) SELECT id, 'htm', 0, 0, 0 FROM tree "
                           "WHERE id >= 100 AND id % 5 = 0"));
    // Runs one search and turns each row into one string of all its fields, so two runs compare
    // equal only if every row and their order match; the answered count is kept beside them.
    const auto outcome = [&](const QString &key, bool categories) {
        RecordingList list;
        const qint32 n = b.searchKeyToLVW(key, list, categories).value();
        QStringList rows;
        for (const viewsinks::ListRow &r : list.rows)
            rows << (QStringList{r.key, r.text, r.tag, r.smallIcon, r.largeIcon} + r.subItems).join(QLatin1Char('|'));
        // The text reports read the same way.
        if (key == QStringLiteral("中文"))
            rows << (categories ? b.searchKeyPath(key).value() : b.searchKeyNR(key).value());
        return std::make_pair(n, rows);
    };
    const QString path = b.myDBName();
    const QString aside = path + QStringLiteral(".aside");
    // Holds a transaction open across the searches of one case; reset ends it.
    std::optional<dao::Transaction> writing;
    struct Case
    {
        const char *name;
        std::function<void()> before, after;
    };
    const std::vector<Case> cases{
        {"as it is", [] {}, [] {}},
        {"below a protected category",
         [&] {
             qint32 id = 6;
             ASSERT_TRUE(b.putPasswd(QStringLiteral("secret"), id));
             b.closeDB();
             ASSERT_TRUE(b.openDB(path));
         },
         [&] { b.setPasswdCheckOK(6); }},
        {"inside an uncommitted write",
         [&] {
             // Titles of ids divisible by 17 change inside the open transaction, and the searches
             // on the same library are expected to see them.
             writing.emplace(b.myDB());
             exec(b, QStringLiteral("UPDATE tree SET bt = 'Book 中文 new' WHERE id % 17 = 0"));
         },
         [&] { writing.reset(); }},
        {"file renamed away", [&] { ASSERT_TRUE(QFile::rename(path, aside)); },
         [&] { ASSERT_TRUE(QFile::rename(aside, path)); }},
    };
    const char *keys[] = {"中文", "k", "S", "*", "B?ok 2"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        for (const char *k : keys) {
            for (const bool categories : {false, true}) {
                const QString key = QString::fromUtf8(k);
                // The same search with one thread and with eight must give the same count and
                // rows.
                orderedWork::setThreadCount(1);
                const auto one = outcome(key, categories);
                orderedWork::setThreadCount(8);
                EXPECT_EQ(outcome(key, categories), one) << k << " " << categories;
                orderedWork::setThreadCount(0);
                // The item search for "*" must list well over 2000 rows: 4,198 items in all, and
                // still about 2,800 when the 1,397 new items and items 7 and 8 below category 6
                // are locked away.
                if (QByteArray(k) == "*" && !categories) {
                    EXPECT_GT(one.first, 2000);
                }
            }
        }
        c.after();
    }
}
} // namespace
