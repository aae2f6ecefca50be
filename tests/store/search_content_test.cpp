#include "libfixture.h"
#include "recordinglist.h"

#include "platform/codepage.h"
#include "platform/db/Transaction.h"
#include "store/orderedWork.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;
using testsinks::RecordingList;

namespace {
QByteArray ansiBytes(const char *utf8)
{
    return platform::toAnsi(QString::fromUtf8(utf8));
}

// root 1
//   2 书             3 "开头" 中文abc…     4 "中间" x中文…     5 "网页" htm with 中文     6 "大写" ABX
//     7 子类         8 "长文" 中文 after 2000 bytes (compressed)   9 "空" (no content row)
//       10 孙类       11 "孙" ab
//   12 别处          13 "别处" 中文
class ContentSearch : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;
    QStringList statusLines;

    void SetUp() override
    {
        openNewLibrary(b, dir);
        QObject::connect(&b, &ctreebook::showmsg,
                         [this](qintptr &, const QString &text, bool &) { statusLines << text; });
        addCategory(b, 2, 1, QStringLiteral("书"));
        addItem(b, 3, 2, QStringLiteral("开头"), QStringLiteral("txt"), ansiBytes("中文abc"));
        addItem(b, 4, 2, QStringLiteral("中间"), QStringLiteral("txt"), ansiBytes("x中文abx"));
        addItem(b, 5, 2, QStringLiteral("网页"), QStringLiteral("htm"), ansiBytes("<p>中文ab</p>"));
        addItem(b, 6, 2, QStringLiteral("大写"), QStringLiteral("txt"), "ABX");
        addCategory(b, 7, 2, QStringLiteral("子类"));
        addItem(b, 8, 7, QStringLiteral("长文"), QStringLiteral("txt"), textOf(2000) + ansiBytes("中文"));
        addTreeRow(b, 9, 7, QStringLiteral("空"), false);
        addCategory(b, 10, 7, QStringLiteral("孙类"));
        addItem(b, 11, 10, QStringLiteral("孙"), QStringLiteral("txt"), "ab");
        addCategory(b, 12, 1, QStringLiteral("别处"));
        addItem(b, 13, 12, QStringLiteral("别处"), QStringLiteral("txt"), ansiBytes("中文"));
    }

    QList<qint32> hits(const char *key, qint32 pid, const char *gs = "")
    {
        RecordingList list;
        const qint32 n = b.searchKeyToLVWNR(QString::fromUtf8(key), list, pid, QString::fromUtf8(gs)).partialValue();
        EXPECT_EQ(n, list.count()) << key;
        return list.ids();
    }
};

TEST_F(ContentSearch, KeysAreFoundAsAnsiBytesAnywhereInTheContentInPreOrder)
{
    struct Case
    {
        const char *key;
        qint32 pid;
        const char *gs;
        QList<qint32> ids;
    };
    const Case cases[] = {
        {"中文", 2, "", {3, 4, 5, 8}}, // at the first byte, inside, and after 2000 bytes of a compressed item
        {"中文", 2, "txt", {3, 4, 8}}, // the filter "txt" leaves out "htm"
        {"中文", 2, "htm", {5}},
        {"ab", 2, "", {3, 4, 5, 11}}, // the category's items first, then each subcategory's
        {"AB", 2, "", {6}},           // bytes compare with their case
        {"中文", 7, "", {8}},
        {"中文", 1, "", {3, 4, 5, 8, 13}},
        {"", 10, "", {11}}, // the empty key is in every item that has content
        {"nothing", 1, "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hits(c.key, c.pid, c.gs), c.ids) << c.key << " under " << c.pid << " filter " << c.gs;
    EXPECT_TRUE(statusLines.isEmpty()) << statusLines.join('\n').toStdString();
}

TEST_F(ContentSearch, RowsAreSetUpAsSearchHits)
{
    RecordingList list;
    EXPECT_EQ(b.searchKeyToLVWNR(QStringLiteral("中文"), list, 7, QString()).value(), 1);
    EXPECT_EQ(list.tag, QStringLiteral("search"));
    EXPECT_EQ(list.columnTitles, (QStringList{QStringLiteral("标题"), QStringLiteral("父类")}));
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0].key, QStringLiteral("8id"));
    EXPECT_EQ(list.rows[0].text, QStringLiteral("长文"));
    EXPECT_EQ(list.rows[0].subItems, QStringList{QStringLiteral("书/子类")});

    // pid 0 answers 0 and leaves the list as it was.
    EXPECT_EQ(b.searchKeyToLVWNR(QStringLiteral("中文"), list, 0, QString()).value(), 0);
    EXPECT_EQ(list.ids(), QList<qint32>{8});

    // One level appended to a list already filled, counting on from the count given.
    qint32 running = 1;
    EXPECT_EQ(b.searchKeyToLVWNR2(QStringLiteral("中文"), list, 12, QString(), running).value(), 2);
    EXPECT_EQ(running, 2);
    EXPECT_EQ(list.ids(), (QList<qint32>{8, 13}));
}

TEST_F(ContentSearch, ADamagedItemIsReportedByTitleAndTheSearchGoesOn)
{
    exec(b, QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = 4"));
    exec(b, QStringLiteral("UPDATE nr SET nr = substr(nr, 1, 20) WHERE id = 8")); // a cut zlib stream
    EXPECT_EQ(hits("中文", 2), (QList<qint32>{3, 5}));
    ASSERT_EQ(statusLines.size(), 2);
    EXPECT_TRUE(statusLines[0].contains(QStringLiteral("<中间>"))) << statusLines[0].toStdString();
    EXPECT_TRUE(statusLines[1].contains(QStringLiteral("<长文>"))) << statusLines[1].toStdString();
}

TEST_F(ContentSearch, CategoriesStillClosedInThisRunAreNotSearched)
{
    qint32 id = 7;
    ASSERT_TRUE(b.putPasswd(QStringLiteral("secret"), id));
    const QString path = b.myDBName();
    b.closeDB();
    ASSERT_TRUE(b.openDB(path));

    EXPECT_EQ(hits("ab", 2), (QList<qint32>{3, 4, 5}));
    EXPECT_EQ(hits("ab", 10), QList<qint32>{});
    b.setPasswdCheckOK(7);
    EXPECT_EQ(hits("ab", 2), (QList<qint32>{3, 4, 5, 11}));
}

// Items of a category large enough to be read on the workers, which cannot open the file again (it was moved
// away after the library was opened): each is read on the library's own connection instead, in its place, and
// the hits, their order, their paths and the damaged item's report are those of the search on the workers.
TEST(ContentSearchWorkersCannotOpen, ItemsAreReadHereWithTheSameHitsInTheSameOrder)
{
    QTemporaryDir dir;
    ctreebook b;
    openNewLibrary(b, dir);
    QStringList messages;
    QObject::connect(&b, &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) { messages << text; });
    const QByteArray key = ansiBytes("中文");
    addCategory(b, 2, 1, QStringLiteral("书"));
    addCategory(b, 3, 2, QStringLiteral("子类"));
    {
        dao::Transaction t(b.myDB());
        for (qint32 id = 10; id < 90; ++id) {
            QByteArray body = textOf(500 + 41 * id);
            if (id % 3 == 0)
                body.insert((id * 7) % body.size(), key);
            addItem(b, id, id < 60 ? 2 : 3, QStringLiteral("书%1").arg(id), QStringLiteral("txt"), body);
        }
        t.commit();
    }
    exec(b, QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = 33")); // a hit, damaged
    struct threads
    {
        threads() { orderedWork::setThreadCount(3); }
        ~threads() { orderedWork::setThreadCount(0); }
    } three;
    const auto search = [&] {
        RecordingList list;
        messages.clear();
        b.searchKeyToLVWNR(QString::fromUtf8("中文"), list, 2, QString()).partialValue();
        QStringList rows;
        for (const auto &row : list.rows)
            rows << row.tag + QLatin1Char(' ') + row.subItems.value(0);
        return rows;
    };
    const QStringList onWorkers = search();
    const QStringList reported = messages;
    ASSERT_EQ(onWorkers.size(), 25); // 12 .. 87 in steps of 3, less the damaged 33
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains(QStringLiteral("<书33>"))) << reported[0].toStdString();

    const QString path = b.myDBName();
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".moved")));
    EXPECT_EQ(search(), onWorkers);
    EXPECT_EQ(messages, reported);
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".moved"), path));
}

// The key is found wherever it lies against the blocks the content is scanned in (at the start, across a
// block's edge, in the last bytes, in content barely longer than the key) and nowhere else: places where all but
// one of the key's bytes stand, many of them in one block, are no hit.
TEST(ContentSearchPlaces, TheKeyIsFoundWhereverItLiesAndOnlyThere)
{
    QTemporaryDir dir;
    ctreebook b;
    openNewLibrary(b, dir);
    const QByteArray key = ansiBytes("山水江河");
    ASSERT_EQ(key.size(), 8);
    // The key but for the byte before its last.
    const QByteArray nearMiss = key.left(6) + 'z' + key.right(1);
    const auto filler = [](int size) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 23);
        return bytes;
    };
    addCategory(b, 2, 1, QStringLiteral("书"));
    QList<qint32> expected;
    qint32 id = 10;
    const auto item = [&](const QByteArray &content, bool hit) {
        addItem(b, id, 2, QStringLiteral("书%1").arg(id), QStringLiteral("txt"), content);
        if (hit)
            expected << id;
        ++id;
    };
    {
        dao::Transaction t(b.myDB());
        for (const int size : {8, 9, 39, 40, 41, 71, 100, 1000}) {
            for (const int at : {0, 1, 23, 24, 25, 31, 32, 33, 63, 64, size - 9, size - 8}) {
                if (at < 0 || at > size - key.size())
                    continue;
                QByteArray content = filler(size);
                item(content.replace(at, key.size(), key), true);
                content = filler(size);
                item(content.replace(at, key.size(), nearMiss), false);
            }
        }
        item(key.left(7), false);                                           // shorter than the key
        item(nearMiss.repeated(40), false);                                 // a passing pair every 8 bytes
        item(nearMiss.repeated(40) + key, true);                            // ... and the key after them
        item(nearMiss.left(5).repeated(13) + key + filler(3), true);        // pairs across the key's own place
        item(filler(31) + key.left(4) + filler(40) + key.mid(4, 3), false); // most of it, apart
        t.commit();
    }
    struct threads
    {
        threads() { orderedWork::setThreadCount(3); }
        ~threads() { orderedWork::setThreadCount(0); }
    } three;
    for (const char *k : {"山水江河", "河"}) {
        SCOPED_TRACE(k);
        RecordingList list;
        b.searchKeyToLVWNR(QString::fromUtf8(k), list, 2, QString()).value();
        EXPECT_EQ(list.ids(), expected);
    }
}

TEST(ContentSearchClosed, WithoutALibraryNothingIsFound)
{
    ctreebook b;
    RecordingList list;
    EXPECT_EQ(b.searchKeyToLVWNR(QStringLiteral("a"), list, 1, QString()).value(), 0);
    EXPECT_TRUE(list.rows.empty());
}
} // namespace
