#include "libfixture.h"
#include "recordinglist.h"

#include "platform/codepage.h"
#include "platform/db/Transaction.h"
#include "store/CompressZIt.h"
#include "store/libverify.h"
#include "store/orderedWork.h"
#include "store/storehooks.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace libfixture;
using testsinks::RecordingList;

namespace {
// Sets the worker count for one scope.
struct threadsFor
{
    explicit threadsFor(int n) { orderedWork::setThreadCount(n); }
    ~threadsFor() { orderedWork::setThreadCount(0); }
};

QByteArray ansi(const char *utf8)
{
    return platform::toAnsi(QString::fromUtf8(utf8));
}

// Three levels of categories with a few hundred items of either format, large and small, some holding the
// key at varying places and some damaged in each way a row can be.
class ParallelWalk : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;
    QStringList lines;

    void SetUp() override
    {
        openNewLibrary(b, dir);
        QObject::connect(&b, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { lines << text; });
        qint32 next = 2;
        std::vector<qint32> cats{1};
        for (int level = 0; level < 3; ++level) {
            std::vector<qint32> made;
            for (const qint32 parent : cats) {
                for (int k = 0; k < 3; ++k) {
                    addCategory(b, next, parent, QStringLiteral("类%1").arg(next));
                    made.push_back(next++);
                }
            }
            cats.insert(cats.end(), made.begin(), made.end());
        }
        dao::Transaction t(b.myDB());
        for (int i = 0; i < 400; ++i) {
            const qint32 id = next++;
            const qint32 parent = cats[static_cast<size_t>(i * 7) % cats.size()];
            QByteArray body = textOf(50 + (i * 997) % 20000, i % 3 ? "some words, " : "其它的字, ");
            if (i % 4 == 0)
                body.insert((i * 31) % body.size(), ansi("中文书库"));
            addItem(b, id, parent, QStringLiteral("书%1").arg(id),
                    i % 5 ? QStringLiteral("txt") : QStringLiteral("htm"), body);
        }
        t.commit();
        // Damage: a wrong crc, a cut stream, a size that is no size, and an item without its content row.
        exec(b, QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id IN (SELECT id FROM nr WHERE zed ORDER BY id "
                               "LIMIT 3)"));
        exec(b, QStringLiteral("UPDATE nr SET nr = substr(nr, 1, 10) WHERE id IN (SELECT id FROM nr WHERE zed "
                               "ORDER BY id DESC LIMIT 3)"));
        exec(b, QStringLiteral("UPDATE nr SET size = -5 WHERE id = ?"), {next - 10});
        exec(b, QStringLiteral("DELETE FROM nr WHERE id = ?"), {next - 20});
    }

    struct searchOutcome
    {
        qint32 count = 0;
        std::vector<QStringList> rows;
        QStringList messages;
    };

    searchOutcome search(const char *key, qint32 pid, const char *gs)
    {
        lines.clear();
        RecordingList list;
        searchOutcome out;
        out.count = b.searchKeyToLVWNR(QString::fromUtf8(key), list, pid, QString::fromUtf8(gs)).partialValue();
        for (const viewsinks::ListRow &r : list.rows)
            out.rows.push_back(QStringList{r.key, r.text, r.tag, r.smallIcon, r.largeIcon} + r.subItems);
        out.messages = lines;
        return out;
    }
};

TEST_F(ParallelWalk, ContentSearchGivesTheSameHitsOrderAndMessagesOnAnyNumberOfThreads)
{
    struct Case
    {
        const char *key;
        qint32 pid;
        const char *gs;
    };
    const Case cases[] = {{"中文书库", 1, ""}, {"中文书库", 1, "txt"}, {"中文", 3, "htm"}, {"words", 1, ""},
                          {"", 2, ""},         {"nothing", 1, ""}};
    for (const Case &c : cases) {
        searchOutcome one;
        {
            threadsFor t(1);
            one = search(c.key, c.pid, c.gs);
        }
        EXPECT_EQ(one.count, qint32(one.rows.size()));
        if (QByteArray(c.key) == "中文书库" && c.pid == 1 && QByteArray(c.gs).isEmpty()) {
            EXPECT_GT(one.count, 50);
            EXPECT_EQ(one.messages.size(), 7) << one.messages.join('\n').toStdString(); // each damaged item once
        }
        for (const int n : {2, 8}) {
            threadsFor t(n);
            const searchOutcome many = search(c.key, c.pid, c.gs);
            EXPECT_EQ(many.count, one.count) << c.key << " on " << n;
            EXPECT_EQ(many.rows, one.rows) << c.key << " on " << n;
            EXPECT_EQ(many.messages, one.messages) << c.key << " on " << n;
        }
    }
}

TEST_F(ParallelWalk, VerifyGivesTheSameReportOnAnyNumberOfThreads)
{
    libverify::report one;
    {
        threadsFor t(1);
        one = libverify::check(b);
    }
    EXPECT_EQ(one.items, 399);
    EXPECT_EQ(one.damaged, 7) << one.lines.join('\n').toStdString();
    EXPECT_EQ(one.withoutContent, 1);
    for (const int n : {2, 8}) {
        threadsFor t(n);
        const libverify::report many = libverify::check(b);
        EXPECT_EQ(many.items, one.items);
        EXPECT_EQ(many.bytes, one.bytes);
        EXPECT_EQ(many.damaged, one.damaged);
        EXPECT_EQ(many.lines, one.lines) << n;
    }
}

// Items are read on the workers through connections of their own unless that could give another answer:
// what the library's own connection wrote and has not committed yet, a file no longer at its name or
// replaced by another. Large items wait for room. Each way must give what one thread gives.
TEST_F(ParallelWalk, ContentRowsReadOnTheWorkersGiveWhatTheLibrarysOwnConnectionReads)
{
    const qint32 newId = 5000;
    const QString path = b.myDBName();
    const QString aside = path + QStringLiteral(".aside");
    struct Case
    {
        const char *name;
        std::function<void()> before, after;
    };
    std::optional<dao::Transaction> writing;
    const std::vector<Case> cases{
        {"large items",
         [&] {
             // Incompressible and compressible, each beyond what a worker takes in one step; one damaged.
             QByteArray noise(5 * 1024 * 1024, '\0');
             quint32 seed = 7;
             for (char &c : noise)
                 c = char((seed = seed * 1103515245u + 12345u) >> 24);
             noise.replace(noise.size() - 100, 8, ansi("中文书库"));
             addItem(b, newId, 2, QStringLiteral("大"), QStringLiteral("txt"), noise);
             QByteArray text = textOf(6 * 1024 * 1024);
             text.append(ansi("中文书库"));
             addItem(b, newId + 1, 3, QStringLiteral("长"), QStringLiteral("txt"), text);
             addItem(b, newId + 2, 4, QStringLiteral("坏"), QStringLiteral("txt"), text);
             exec(b, QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {newId + 2});
         },
         [&] {
             exec(b, QStringLiteral("DELETE FROM nr WHERE id >= ?"), {newId});
             exec(b, QStringLiteral("DELETE FROM tree WHERE id >= ?"), {newId});
         }},
        {"inside an uncommitted write",
         [&] {
             writing.emplace(b.myDB());
             addItem(b, newId, 2, QStringLiteral("新"), QStringLiteral("txt"), ansi("新的中文书库"));
             exec(b, QStringLiteral("DELETE FROM nr WHERE id IN (SELECT id FROM nr WHERE nr IS NOT NULL AND zed "
                                    "ORDER BY id LIMIT 5 OFFSET 40)"));
         },
         [&] { writing.reset(); }},
        {"file renamed away", [&] { ASSERT_TRUE(QFile::rename(path, aside)); },
         [&] { ASSERT_TRUE(QFile::rename(aside, path)); }},
        {"file replaced by another library",
         [&] {
             const QString otherPath = dir.filePath(QStringLiteral("other.mdb"));
             {
                 ctreebook other;
                 ASSERT_TRUE(other.createBookMDB(otherPath));
                 ASSERT_TRUE(other.openDB(otherPath));
                 // Every item of the other file holds the key: a worker reading it would list them all.
                 for (qint32 id = 2; id < 600; ++id)
                     addItem(other, id, 1, QStringLiteral("假"), QStringLiteral("txt"), ansi("中文书库"));
                 other.closeDB();
             }
             ASSERT_TRUE(QFile::rename(path, aside));
             ASSERT_TRUE(QFile::rename(otherPath, path));
         },
         [&] {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(aside, path));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        searchOutcome one;
        {
            threadsFor t(1);
            one = search("中文书库", 1, "");
        }
        EXPECT_GT(one.count, 50);
        for (const int n : {2, 8}) {
            threadsFor t(n);
            const searchOutcome many = search("中文书库", 1, "");
            EXPECT_EQ(many.rows, one.rows) << n;
            EXPECT_EQ(many.messages, one.messages) << n;
        }
        if (QByteArray(c.name) == "large items") {
            const auto listed = [&](qint32 id) {
                return std::any_of(one.rows.begin(), one.rows.end(),
                                   [id](const QStringList &r) { return r[2] == QString::number(id); });
            };
            EXPECT_TRUE(listed(newId));
            EXPECT_TRUE(listed(newId + 1));
            EXPECT_FALSE(listed(newId + 2));
            EXPECT_EQ(one.messages.size(), 8) << one.messages.join('\n').toStdString();
        }
        c.after();
    }
}

// A category whose rows the engine cannot list (a damaged page of the content facts index) is read here,
// item by item, after every item handed to the workers before it, and the search goes on through the window
// messages run between items: the hits and messages are those of one thread, in its order.
TEST_F(ParallelWalk, ACategoryTheEngineCannotListKeepsTheOrderOfOneThread)
{
    // Category 900, early in the walk (below category 2), holds the highest ids: their index entries lie in
    // pages of their own, which stay whole.
    addCategory(b, 900, 2, QStringLiteral("后"));
    {
        dao::Transaction t(b.myDB());
        for (qint32 id = 1000; id < 1600; ++id)
            addItem(b, id, 900, QStringLiteral("后%1").arg(id), QStringLiteral("txt"), ansi("中文书库"));
        t.commit();
    }
    const QString path = b.myDBName();
    b.closeDB();
    // Leaves of the index in key order; those holding only ids below 1000 are damaged.
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Every page in the file itself, none newer in the log.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "SELECT pageno, ncell FROM dbstat WHERE name = 'nr:facts' AND pagetype = 'leaf' "
                                 "ORDER BY path",
                                 -1, &st, nullptr),
              SQLITE_OK);
    std::vector<std::pair<qint64, qint64>> leaves;
    while (sqlite3_step(st) == SQLITE_ROW)
        leaves.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
    sqlite3_finalize(st);
    sqlite3_close(raw);
    const qint64 below = 399; // the fixture's content rows, one of its 400 items has none
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    qint64 seen = 0;
    int damaged = 0;
    for (const auto &[page, cells] : leaves) {
        seen += cells;
        if (seen > below)
            break;
        ASSERT_TRUE(file.seek((page - 1) * 4096));
        ASSERT_EQ(file.write(QByteArray(8, '\xff')), 8);
        ++damaged;
    }
    file.close();
    ASSERT_GE(damaged, 1);
    ASSERT_TRUE(b.openDB(path));

    // Window messages run before every item: ending the read transaction for them, after the engine met a
    // damaged page, must not end the search.
    struct pumpEveryItem
    {
        pumpEveryItem() { storehooks::setPumpInterval(0); }
        ~pumpEveryItem() { storehooks::setPumpInterval(-1); }
    } messages;
    searchOutcome one;
    {
        threadsFor t(1);
        one = search("中文书库", 1, "");
    }
    const auto listed = [&](qint32 id) {
        return std::any_of(one.rows.begin(), one.rows.end(),
                           [id](const QStringList &r) { return r[2] == QString::number(id); });
    };
    EXPECT_TRUE(listed(1000)); // read on the workers
    EXPECT_GT(one.count, 600); // and the fixture's hits, read here
    threadsFor t(8);
    const searchOutcome many = search("中文书库", 1, "");
    // Compared whole, reported short.
    EXPECT_TRUE(many.rows == one.rows) << many.rows.size() << " rows against " << one.rows.size();
    EXPECT_EQ(many.messages, one.messages);
}

// Window messages run before every item, so that a stop lands at a known point of the walk.
struct pumpEveryItem
{
    pumpEveryItem() { storehooks::setPumpInterval(0); }
    ~pumpEveryItem()
    {
        storehooks::setPump(nullptr);
        storehooks::setPumpInterval(-1);
    }
};

template <class T> bool isPrefix(const T &part, const T &whole)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST_F(ParallelWalk, AStoppedContentSearchKeepsItsFirstHitsInOrder)
{
    searchOutcome full;
    {
        threadsFor t(1);
        full = search("中文书库", 1, "");
    }
    ASSERT_GT(full.count, 50);
    pumpEveryItem messages;
    int pumps = 0;
    int stopAt = 0;
    storehooks::setPump([&] {
        if (++pumps == stopAt)
            b.stopSearch(); // "中止" pressed while the search runs
    });
    for (const int threads : {1, 8}) {
        for (const int at : {1, 2, 40, 250}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, stopped at message " << at);
            threadsFor t(threads);
            pumps = 0;
            stopAt = at;
            const searchOutcome stopped = search("中文书库", 1, "");
            EXPECT_EQ(stopped.count, qint32(stopped.rows.size()));
            EXPECT_LT(stopped.rows.size(), full.rows.size());
            EXPECT_TRUE(isPrefix(stopped.rows, full.rows));
            EXPECT_TRUE(isPrefix(stopped.messages, full.messages)) << stopped.messages.join('\n').toStdString();
            EXPECT_EQ(pumps, at) << "no message runs after the stop";
            if (at == 1) {
                EXPECT_EQ(stopped.count, 0);
            }
        }
    }
    // The next search starts afresh and runs to its end; the stopped one left no transaction open behind it.
    stopAt = 0;
    {
        threadsFor t(8);
        const searchOutcome again = search("中文书库", 1, "");
        EXPECT_EQ(again.rows, full.rows);
    }
    const qint32 id = b.insertText(1, QStringLiteral("新"), QStringLiteral("正文"), 0);
    ASSERT_GT(id, 0);
    dao::Database other = dao::Database::OpenDatabase(b.myDBName());
    EXPECT_EQ(other.OpenRecordset(QStringLiteral("SELECT count(*) FROM tree WHERE id = ?"), {id}).value(0).toInt(), 1);
}

TEST_F(ParallelWalk, ASearchWhoseLibraryIsClosedMeanwhileEndsWithWhatItListed)
{
    searchOutcome full;
    {
        threadsFor t(1);
        full = search("words", 1, "");
    }
    pumpEveryItem messages;
    int pumps = 0;
    storehooks::setPump([&] {
        if (++pumps == 30)
            b.closeDB();
    });
    threadsFor t(8);
    const searchOutcome cut = search("words", 1, "");
    EXPECT_EQ(pumps, 30);
    EXPECT_EQ(cut.count, qint32(cut.rows.size()));
    EXPECT_LT(cut.rows.size(), full.rows.size());
    EXPECT_TRUE(isPrefix(cut.rows, full.rows));
}

// Each item is searched in its own bytes only, however long the one before it was and wherever the key lies
// (in the scrambled head of a compressed row too), read here or on the workers.
TEST(ContentSearchItems, EachItemIsSearchedInItsOwnBytesWhateverWasReadBefore)
{
    QTemporaryDir dir;
    ctreebook b;
    openNewLibrary(b, dir);
    const QByteArray key = ansi("中文书库");
    const QByteArray half = key.left(4);
    const auto with = [&](int size, int at, const QByteArray &part) {
        QByteArray body = textOf(size, "plain words here, ");
        body.replace(at, part.size(), part);
        return body;
    };
    struct Case
    {
        QByteArray body;
        bool compress;
        bool hit;
    };
    std::vector<Case> cases;
    // Enough items before the crafted ones that these are read on the workers as well.
    for (int i = 0; i < 20; ++i)
        cases.push_back({i % 3 ? textOf(300 + 700 * i) : with(300 + 700 * i, 29 * i, key), true, i % 3 == 0});
    const std::vector<Case> crafted = {
        {with(30000, 10000, key), true, true},
        // Shorter than the one before, ending in the first half of the key whose second half the one before
        // holds just after: no hit.
        {with(10004, 10000, half), true, false},
        {with(400, 0, key), true, true},
        {with(400, 1, key), true, true},
        {with(400, 157, key), true, true}, // across the end of the scrambled head
        {with(400, 161, key), true, true},
        {with(400, 392, key), true, true}, // the last bytes
        {textOf(400), true, false},
        {with(5000, 4000, key), false, true}, // stored plain
        {with(100, 50, key), true, true},     // too short to be compressed
        {with(60000, 59990, half), true, false},
        {with(300, 290, half), true, false},
    };
    cases.insert(cases.end(), crafted.begin(), crafted.end());
    addCategory(b, 2, 1, QStringLiteral("书"));
    QList<qint32> expected;
    {
        dao::Transaction t(b.myDB());
        qint32 id = 3;
        for (const Case &c : cases) {
            addTreeRow(b, id, 2, QStringLiteral("书%1").arg(id), false, qint32(c.body.size()));
            addContentRow(b, id, QStringLiteral("txt"), c.body, c.compress);
            if (c.hit)
                expected << id;
            ++id;
        }
        t.commit();
    }
    for (const int n : {1, 2, 8}) {
        threadsFor t(n);
        RecordingList list;
        EXPECT_EQ(b.searchKeyToLVWNR(QString::fromUtf8("中文书库"), list, 1, QString()).value(), expected.size()) << n;
        EXPECT_EQ(list.ids(), expected) << n << " threads";
    }
}

TEST(OrderedWork, ResultsComeBackInOrderWithinTheBytesInFlight)
{
    for (const int threads : {1, 8}) {
        orderedWork::Pool pool(threads, 100);
        std::atomic<qint64> inFlight{0};
        qint64 most = 0;
        std::vector<int> order;
        for (int i = 0; i < 200; ++i) {
            const qint64 bytes = 10 + i % 30;
            inFlight += bytes;
            pool.submit(
                bytes,
                [i](CompressZIt &) {
                    // Later jobs finish first as often as not.
                    std::this_thread::sleep_for(std::chrono::microseconds((200 - i) % 7 * 50));
                },
                [&order, &inFlight, i, bytes] {
                    order.push_back(i);
                    inFlight -= bytes;
                });
            // What submit left in flight, the job just handed out included.
            most = std::max<qint64>(most, inFlight);
        }
        pool.finish();
        ASSERT_EQ(order.size(), 200u);
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(order[static_cast<size_t>(i)], i);
        EXPECT_LE(most, 100) << threads;
    }
}

TEST(OrderedWork, AFailedJobIsReportedWhereItsResultWouldBeTaken)
{
    orderedWork::Pool pool(4, 1000);
    std::vector<int> done;
    const auto submit = [&](int i) {
        pool.submit(
            1,
            [i](CompressZIt &) {
                if (i == 3)
                    throw std::runtime_error("bad");
            },
            [&done, i] { done.push_back(i); });
    };
    for (int i = 0; i < 3; ++i)
        submit(i);
    submit(3);
    submit(4);
    EXPECT_THROW(pool.finish(), std::runtime_error);
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
    // A job too large for the bound still runs, alone.
    orderedWork::Pool small(4, 10);
    bool ran = false;
    small.submit(
        1000, [](CompressZIt &) {}, [&ran] { ran = true; });
    small.finish();
    EXPECT_TRUE(ran);
}

TEST(OrderedWork, WorkThatLearnsItsSizeAsItRunsStaysWithinTheBound)
{
    orderedWork::Pool pool(6, 100);
    std::mutex m;
    qint64 held = 0, most = 0;
    int alone = 0;
    std::vector<int> order;
    for (int i = 0; i < 120; ++i) {
        const qint64 bytes = i % 10 == 0 ? 150 : 10 + i % 40; // some larger than the bound
        pool.submitAt(
            1,
            [&, bytes](CompressZIt &, int worker) {
                ASSERT_GE(worker, 0);
                ASSERT_LT(worker, 6);
                orderedWork::Pool::Held h(pool, bytes);
                {
                    std::lock_guard lock(m);
                    held += bytes;
                    if (bytes > 100)
                        alone += held == bytes ? 1 : 0;
                    else
                        most = std::max(most, held);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::lock_guard lock(m);
                held -= bytes;
            },
            [&order, i] { order.push_back(i); });
    }
    pool.finish();
    EXPECT_EQ(order.size(), 120u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_LE(most, 100);
    EXPECT_EQ(alone, 12) << "a holder larger than the bound runs alone";
}

TEST(OrderedWork, TheThreadCountFollowsItsOverride)
{
    orderedWork::setThreadCount(3);
    EXPECT_EQ(orderedWork::threadCount(), 3);
    orderedWork::setThreadCount(0);
    EXPECT_GE(orderedWork::threadCount(), 1);
}
} // namespace
