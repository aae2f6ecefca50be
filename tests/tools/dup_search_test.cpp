// The duplicate search: order by signed CRC, originals from the lowest library and the smallest size, one
// library listed twice, libraries without rows and with a refused password.
#include "dupfixture.h"

#include "manager/tools/DupPairs.h"
#include "manager/tools/DupSearch.h"
#include "platform/iofault.h"
#include "store/contentFactsReader.h"

#include <QFile>
#include <QRandomGenerator>

using namespace dupfixture;

namespace {
// Test fixture that builds libraries in a temporary folder and runs the search on them; libs,
// result and panels are members, so each check reads what the latest run left in them.
class DupSearchTest : public ::testing::Test
{
protected:
    // Creates the library file with one object, then opens it with a second one, and gives every
    // library category 2 under 1, the parent all test rows use.
    QString library(const QString &name, const std::function<void(ctreebook &)> &fill)
    {
        const QString path = dir.filePath(name);
        {
            // The inner block ends the creating object's life before the same path is opened again
            // below.
            ctreebook maker;
            EXPECT_TRUE(maker.createBookMDB(path));
        }
        ctreebook b;
        EXPECT_TRUE(b.openDB(path));
        libfixture::addCategory(b, 2, 1, QStringLiteral("文学"));
        // fill adds rows while the library is open; it is closed afterwards so the search opens it
        // on its own.
        fill(b);
        b.closeDB();
        return path;
    }
    DupPairs run(const QStringList &paths)
    {
        DupSearchHooks hooks;
        // Every status text lands in panels under its panel number, in the order sent; the tests
        // read panel 1 for progress and panel 2 for per-library errors.
        hooks.status = [this](const QString &text, int panel) { panels[panel] << text; };
        DupSearch::search(paths, libs, result, hooks);
        DupPairs pairs;
        // Pairs come only from the groups the search left in result.
        pairs.fill(result);
        return pairs;
    }
    // "library:id" of each pair, original then duplicate.
    static QStringList describe(const DupPairs &pairs)
    {
        // For example, original row 12 of library 1 with its duplicate row 11 of library 1 reads
        // "1:12>1:11".
        QStringList out;
        for (const DupPair &p : pairs.rows())
            out << QStringLiteral("%1:%2>%3:%4").arg(p.orig.libNo).arg(p.orig.id).arg(p.dup.libNo).arg(p.dup.id);
        return out;
    }

    QTemporaryDir dir;
    DupLibraries libs;
    DupResult result;
    QMap<int, QStringList> panels;
};
} // namespace

// Worked through: CRC -2^31 holds 22 (library 2) and 30 (library 3), so the lower library gives
// the original; -5 holds 11 (size 300) and 12 (size 200), so 12 leads; 7 holds 10, 20 and 21, with
// 15 skipped for size 0; 42 holds 17 and 16 of equal size; 99 alone gives no pair; 2^31-1 comes
// last.
TEST_F(DupSearchTest, PairsFollowSignedCrcLibraryAndSizeOrder)
{
    const QString a = library(QStringLiteral("a.mdb"), [](ctreebook &b) {
        addFactsRow(b, 10, 2, QStringLiteral("甲"), QStringLiteral("txt"), 100, 7);
        addFactsRow(b, 11, 2, QStringLiteral("大"), QStringLiteral("txt"), 300, -5); // same CRC, larger
        // Row 12 is added after 11 yet becomes the original, because within one CRC the size
        // decides, not the order rows went in.
        addFactsRow(b, 12, 2, QStringLiteral("小"), QStringLiteral("doc"), 200, -5);
        addFactsRow(b, 13, 2, QStringLiteral("最大"), QStringLiteral("txt"), 50, 2147483647);
        addFactsRow(b, 14, 2, QStringLiteral("单"), QStringLiteral("txt"), 50, 99); // occurs once
        addFactsRow(b, 15, 2, QStringLiteral("空"), QStringLiteral("txt"), 0, 7);   // size 0: not searched
        addFactsRow(b, 17, 2, QStringLiteral("后"), QStringLiteral("txt"), 5, 42);  // equal CRC and size: id order
        // Row 16 is added after 17 but leads its pair, so the tie is settled by id.
        addFactsRow(b, 16, 2, QStringLiteral("先"), QStringLiteral("txt"), 5, 42);
    });
    const QString b = library(QStringLiteral("b.mdb"), [](ctreebook &b) {
        addFactsRow(b, 20, 2, QStringLiteral("乙"), QStringLiteral("txt"), 100, 7);
        addFactsRow(b, 21, 2, QStringLiteral("丙"), QStringLiteral("txt"), 999, 7); // other size, same CRC
        // The lowest 32-bit value is written as -2147483647 - 1 because the literal 2147483648
        // does not fit an int before the minus applies.
        addFactsRow(b, 22, 2, QStringLiteral("负"), QStringLiteral("txt"), 10, -2147483647 - 1);
        addFactsRow(b, 23, 2, QStringLiteral("最大2"), QStringLiteral("txt"), 50, 2147483647);
    });
    const QString c = library(QStringLiteral("c.mdb"), [](ctreebook &b) {
        addFactsRow(b, 30, 2, QStringLiteral("负2"), QStringLiteral("txt"), 10, -2147483647 - 1);
    });

    // Libraries are numbered by their place in the list: a is 1, b is 2, c is 3.
    const DupPairs pairs = run({a, b, c});
    EXPECT_EQ(describe(pairs),
              (QStringList{QStringLiteral("2:22>3:30"), // the lowest CRC first
                           QStringLiteral("1:12>1:11"), // within a library the smaller size
                           QStringLiteral("1:10>2:20"), // one original, two duplicates
                           QStringLiteral("1:10>2:21"), QStringLiteral("1:16>1:17"), QStringLiteral("1:13>2:23")}));
    // Every CRC makes a group: -2^31, -5, 7, 42, 99, 2^31-1.
    EXPECT_EQ(result.groupCount(), 6);
    EXPECT_EQ(pairs.at(0).key, QStringLiteral("k1"));
    EXPECT_EQ(pairs.at(5).key, QStringLiteral("k6"));
    // Titles and parents of the records in pairs are looked up.
    EXPECT_EQ(pairs.at(1).orig.bt, QStringLiteral("小"));
    EXPECT_EQ(pairs.at(1).orig.pid, 2);
    EXPECT_EQ(pairs.at(1).orig.gs, QStringLiteral("doc"));
    // Pair 2 is 1:10>2:20, and row 20 was added with size 100.
    EXPECT_EQ(pairs.at(2).dup.size, 100);
}

TEST_F(DupSearchTest, ALibraryWithoutRowsIsReportedAndTheOthersSearched)
{
    // The first library has only a size-0 row, so it gives nothing to search; it still takes
    // number 1, which is why a and b pair as 2 and 3.
    const QString empty = library(QStringLiteral("empty.mdb"), [](ctreebook &b) {
        addFactsRow(b, 10, 2, QStringLiteral("零"), QStringLiteral("txt"), 0, 7);
    });
    const QString a = library(QStringLiteral("a.mdb"), [](ctreebook &b) {
        addFactsRow(b, 10, 2, QStringLiteral("甲"), QStringLiteral("txt"), 100, 7);
    });
    const QString b = library(QStringLiteral("b.mdb"), [](ctreebook &b) {
        addFactsRow(b, 20, 2, QStringLiteral("乙"), QStringLiteral("txt"), 100, 7);
    });
    const DupPairs pairs = run({empty, a, b});
    // The empty library is reported on panel 2 with the getAllNRInfo prefix, and the search goes
    // on.
    ASSERT_FALSE(panels[2].isEmpty());
    EXPECT_TRUE(panels[2].first().startsWith(QStringLiteral("getAllNRInfo: ")));
    EXPECT_EQ(describe(pairs), QStringList{QStringLiteral("2:10>3:20")});
}

TEST_F(DupSearchTest, AMissingLibraryEndsTheSearchEmpty)
{
    // Unlike a library with no rows, a path that cannot be opened drops the whole search: the two
    // equal rows of a give no group.
    const QString a = library(QStringLiteral("a.mdb"), [](ctreebook &b) {
        addFactsRow(b, 10, 2, QStringLiteral("甲"), QStringLiteral("txt"), 100, 7);
        addFactsRow(b, 11, 2, QStringLiteral("乙"), QStringLiteral("txt"), 100, 7);
    });
    const DupPairs pairs = run({a, dir.filePath(QStringLiteral("missing.mdb"))});
    EXPECT_EQ(pairs.count(), 0);
    EXPECT_EQ(result.groupCount(), 0);
    ASSERT_FALSE(panels[2].isEmpty());
    EXPECT_TRUE(panels[2].last().startsWith(QStringLiteral("findSames: ")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.mdb")))) << "a search never creates a library";
}

TEST_F(DupSearchTest, ALibraryListedTwiceIsSearchedOnce)
{
    // Three spellings of one file follow: the path itself, a link to it, and a path through
    // sub/..; each time the second entry must be recognised as the first library.
    const QString a = library(QStringLiteral("a.mdb"), [](ctreebook &b) {
        addFactsRow(b, 10, 2, QStringLiteral("甲"), QStringLiteral("txt"), 100, 7);
    });
    const QString link = dir.filePath(QStringLiteral("link.mdb"));
    ASSERT_TRUE(QFile::link(a, link));
    // The path is only built here; the sub folder is made on the next line so the path resolves
    // when it is opened.
    const QString other = dir.filePath(QStringLiteral("sub/../a.mdb"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));

    for (const QString &again : {a, link, other}) {
        panels.clear();
        // a holds one row, so a pair here could only come from reading a twice.
        const DupPairs pairs = run({a, again});
        EXPECT_EQ(pairs.count(), 0) << again.toStdString();
        // These checks hold on each of the three runs, so libs does not grow from one search to
        // the next.
        ASSERT_EQ(libs.size(), 2u);
        EXPECT_NE(libs[0], nullptr);
        EXPECT_EQ(libs[1], nullptr) << "its number stays reserved";
        // The report names the path as it was listed, not as it resolves.
        EXPECT_TRUE(panels[2].contains(QStringLiteral("findSames: ") + again));
    }
}

TEST_F(DupSearchTest, ARefusedLibraryPasswordLeavesThatLibraryOut)
{
    // Three libraries with one equal row each; b's password is refused, so only a and c can pair.
    const QString a = library(QStringLiteral("a.mdb"), [](ctreebook &b) {
        addFactsRow(b, 10, 2, QStringLiteral("甲"), QStringLiteral("txt"), 100, 7);
    });
    const QString b = library(QStringLiteral("b.mdb"), [](ctreebook &b) {
        addFactsRow(b, 20, 2, QStringLiteral("乙"), QStringLiteral("txt"), 100, 7);
    });
    const QString c = library(QStringLiteral("c.mdb"), [](ctreebook &b) {
        addFactsRow(b, 30, 2, QStringLiteral("丙"), QStringLiteral("txt"), 100, 7);
    });
    DupSearchHooks hooks;
    hooks.status = [this](const QString &text, int panel) { panels[panel] << text; };
    // The hook is called with each open library; b is told apart by the path myDBName returns.
    hooks.libraryPassword = [b](ctreebook &book) {
        // A default PasswordStep is what this test gives as a refusal; every other library gets
        // open().
        return book.myDBName() != b ? ModPublic::PasswordStep::open() : ModPublic::PasswordStep{};
    };
    DupSearch::search({a, b, c}, libs, result, hooks);
    DupPairs pairs;
    pairs.fill(result);
    // c keeps number 3 although b was left out.
    EXPECT_EQ(describe(pairs), QStringList{QStringLiteral("1:10>3:30")});
    EXPECT_TRUE(panels[2].contains(QStringLiteral("口令不正确或操作取消!")));
    EXPECT_EQ(libs[1], nullptr);
}

TEST_F(DupSearchTest, TheMergeReportsHowFarItHasCome)
{
    // Two libraries of 225 rows each, all with a size of at least 10, so all 450 rows reach the
    // merge; the expected texts fix both how many progress reports appear and their percentages.
    const auto fill = [](qint32 first) {
        // Each library gets its own id range, 10 to 234 and 1000 to 1224, while the CRC repeats
        // every 50 rows, so the two libraries share CRCs 0 to 49.
        return [first](ctreebook &b) {
            for (qint32 i = 0; i < 225; ++i)
                addFactsRow(b, first + i, 2, QStringLiteral("条目%1").arg(i), QStringLiteral("txt"), 10 + i, i % 50);
        };
    };
    run({library(QStringLiteral("a.mdb"), fill(10)), library(QStringLiteral("b.mdb"), fill(1000))});
    // Only the merge's reports are kept; other panel 1 texts do not count.
    const QStringList merging = panels[1].filter(QStringLiteral("正在重排数据"));
    EXPECT_EQ(merging,
              (QStringList{QStringLiteral("正在重排数据......."), QStringLiteral("正在重排数据 ......已完成 44%。"),
                           QStringLiteral("正在重排数据 ......已完成 89%。")}));
    EXPECT_EQ(result.items.size(), size_t(450));
}

// The merge of per-library blocks must be the k-way merge: lowest CRC head first, the lower library on a tie.
TEST(DupMerge, EqualsTheKWayMergeOnRandomData)
{
    // A fixed seed makes every round reproducible, so a failing round number can be run again.
    QRandomGenerator rng(20261212);
    for (int round = 0; round < 50; ++round) {
        // 1 to 5 libraries with 0 to 39 items each, so empty blocks and single libraries both
        // occur.
        const int libsCount = 1 + int(rng.bounded(5));
        std::vector<std::vector<DupItem>> blocks;
        blocks.resize(size_t(libsCount));
        std::vector<DupItem> all;
        qint32 id = 0;
        for (int k = 1; k <= libsCount; ++k) {
            auto &block = blocks[size_t(k - 1)];
            const int n = int(rng.bounded(40));
            for (int i = 0; i < n; ++i) {
                DupItem it;
                it.id = ++id;
                // CRCs fall in -4..4, and about one in ten is moved to 2147482996..2147483004,
                // near the top of qint32 without overflow; the narrow range forces many ties
                // within and across libraries.
                it.crc = qint32(rng.bounded(9)) - 4 + (rng.bounded(10) == 0 ? 2147483000 : 0);
                // Sizes 0 to 4 make equal sizes frequent, so the order of equal keys matters.
                it.size = qint32(rng.bounded(5));
                it.libNo = qint16(k);
                block.push_back(it);
            }
            // Each block is put in the order the merge takes as input, CRC then size; stable_sort
            // keeps equal keys in id order.
            std::stable_sort(block.begin(), block.end(), [](const DupItem &a, const DupItem &b) {
                return a.crc != b.crc ? a.crc < b.crc : a.size < b.size;
            });
            // all is the blocks laid end to end in library order, the input that mergeByCrc
            // reorders in place.
            all.insert(all.end(), block.begin(), block.end());
        }
        // The reference: repeatedly take the head with the smallest CRC, the lowest library on a tie.
        std::vector<DupItem> expected;
        std::vector<size_t> pos(size_t(libsCount), 0);
        for (;;) {
            int best = -1;
            // The strict < keeps the first library seen on equal head CRCs, which is the lower
            // one, and rows leave a block in that block's order.
            for (int k = 0; k < libsCount; ++k) {
                if (pos[size_t(k)] < blocks[size_t(k)].size() &&
                    (best < 0 || blocks[size_t(k)][pos[size_t(k)]].crc < blocks[size_t(best)][pos[size_t(best)]].crc))
                    best = k;
            }
            if (best < 0)
                break;
            expected.push_back(blocks[size_t(best)][pos[size_t(best)]++]);
        }
        DupSearch::mergeByCrc(all, {});
        ASSERT_EQ(all, expected) << "round " << round;

        std::vector<DupGroup> groups;
        // groups holds runs of equal CRC in the merged items: orig is the index of a run's first
        // item, dupCount how many follow it.
        const qint32 count = DupSearch::groupEqualCrc(all, groups, {});
        qint32 members = 0;
        for (const DupGroup &g : groups) {
            members += 1 + g.dupCount;
            for (qint32 d = 1; d <= g.dupCount; ++d)
                EXPECT_EQ(all[size_t(g.orig + d)].crc, all[size_t(g.orig)].crc);
        }
        // Summing 1 + dupCount over all groups must count every item once, so single items form
        // groups too.
        EXPECT_EQ(members, qint32(all.size()));
        EXPECT_EQ(count, qint32(groups.size()));
    }
}

// A library whose rows the disk does not read is reported with the reason and left out; the others are searched.
TEST_F(DupSearchTest, ALibraryTheDiskDoesNotReadIsReportedWithTheReason)
{
    using platform::IoFault;
    // a has two equal rows; the other library has 300 rows of size 100 spread over CRCs 7, 8 and
    // 9.
    const QString a = library(QStringLiteral("a.mdb"), [](ctreebook &b) {
        addFactsRow(b, 10, 2, QStringLiteral("甲"), QStringLiteral("txt"), 100, 7);
        addFactsRow(b, 11, 2, QStringLiteral("甲2"), QStringLiteral("txt"), 100, 7);
    });
    const QString failing = library(QStringLiteral("failing.mdb"), [](ctreebook &b) {
        for (int i = 0; i < 300; ++i)
            addFactsRow(b, 100 + i, 2, QStringLiteral("项%1").arg(i), QStringLiteral("txt"), 100, 7 + (i % 3));
    });
    DupSearchHooks hooks;
    hooks.status = [this](const QString &text, int panel) { panels[panel] << text; };
    // Armed once the library is open, so only the reading of its rows meets the failing disk.
    hooks.libraryPassword = [&](ctreebook &book) {
        // The hook gets each library once it is open; only the failing one arms the read fault,
        // bound to its own path.
        if (book.myDBName() == failing)
            IoFault::arm({IoFault::Read, 1, EIO, true, failing});
        return ModPublic::PasswordStep::open();
    };
    DupSearch::search({a, failing}, libs, result, hooks);
    EXPECT_TRUE(IoFault::fired());
    IoFault::disarm();
    // The only panel 2 text is the prefix and the reason the fault gives, so no later error is
    // reported.
    EXPECT_EQ(panels[2], QStringList{QStringLiteral("getAllNRInfo: 磁盘读写错误")});
    ASSERT_EQ(result.items.size(), 2u);
    for (const DupItem &item : result.items)
        EXPECT_EQ(item.libNo, 1) << "no row of the library that failed";
    // Drops the libraries held from the failed search before searching again.
    libs.clear();
    // The disk reads again: the library is searched whole.
    panels.clear();
    run({a, failing});
    // 302 is a's 2 rows plus the 300 of the library that failed before.
    EXPECT_EQ(result.items.size(), size_t(302));
    EXPECT_TRUE(panels[2].isEmpty()) << panels[2].join('\n').toStdString();
}

// The store's reader of the facts answers a failed read as a failure with its reason, not as a library without
// rows or items without titles.
TEST_F(DupSearchTest, TheFactsReaderAnswersAFailedReadWithItsReason)
{
    using platform::IoFault;
    // Row 11 has size 0: readAll does not hand it, but its title can still be looked up.
    const QString path = library(QStringLiteral("a.mdb"), [](ctreebook &b) {
        addFactsRow(b, 10, 2, QStringLiteral("甲"), QStringLiteral("txt"), 100, 7);
        addFactsRow(b, 11, 2, QStringLiteral("零"), QStringLiteral("txt"), 0, 7);
    });
    ctreebook book;
    ASSERT_TRUE(book.openDB(path));
    const contentFactsReader reader(book);
    QList<qint32> ids;
    // readAll hands each row of nonzero size to the callback and returns how many it handed.
    EXPECT_EQ(reader.readAll([&](contentFact &&f) { ids << f.id; }).value(), 1);
    EXPECT_EQ(ids, QList<qint32>{10}) << "a row of size 0 is not handed";
    // Of ids 10, 11 and 99 two come back; 99 has no row and is simply absent, not a failure.
    const auto titles = reader.titles({10, 11, 99});
    ASSERT_TRUE(titles.ok());
    // Each title comes with its parent id, 2 here.
    EXPECT_EQ(titles.value().value(10), qMakePair(qint32(2), QStringLiteral("甲")));
    EXPECT_EQ(titles.value().size(), 2);
    {
        // Another connection writes, so the next read of this one goes to the disk.
        ctreebook other;
        ASSERT_TRUE(other.openDB(path));
        addFactsRow(other, 12, 2, QStringLiteral("乙"), QStringLiteral("txt"), 50, 9);
        other.closeDB();
    }
    {
        // The scope arms a read fault on this path for the block and disarms it on leaving.
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, path});
        const readResult<qint64> read = reader.readAll([](contentFact &&) {});
        EXPECT_TRUE(read.isFailed());
        EXPECT_EQ(read.reason(), QStringLiteral("磁盘读写错误"));
        const auto failedTitles = reader.titles({10});
        EXPECT_TRUE(failedTitles.isFailed());
        EXPECT_EQ(failedTitles.reason(), QStringLiteral("磁盘读写错误"));
        EXPECT_TRUE(IoFault::fired());
    }
    // With the fault gone the count is 2, rows 10 and 12, since 11 still has size 0.
    EXPECT_EQ(reader.readAll([](contentFact &&) {}).value(), 2);
    book.closeDB();
    ctreebook closed;
    // A book that was never opened fails with its own reason rather than reading as empty.
    const readResult<qint64> notOpen = contentFactsReader(closed).readAll([](contentFact &&) {});
    EXPECT_TRUE(notOpen.isFailed());
    EXPECT_EQ(notOpen.reason(), QStringLiteral("书库未打开"));
}

// Titles the disk does not give for the pairs found are reported, not left blank without a word.
TEST_F(DupSearchTest, TitlesTheDiskDoesNotGiveAreReported)
{
    using platform::IoFault;
    // One library with two equal rows, so the search finds a pair and has titles to look up.
    const QString a = library(QStringLiteral("a.mdb"), [](ctreebook &b) {
        addFactsRow(b, 10, 2, QStringLiteral("甲"), QStringLiteral("txt"), 100, 7);
        addFactsRow(b, 11, 2, QStringLiteral("甲2"), QStringLiteral("txt"), 100, 7);
    });
    DupSearchHooks hooks;
    hooks.status = [&](const QString &text, int panel) {
        panels[panel] << text;
        // Once the rows are read: another program writes into the library, so the titles are read from the disk,
        // which fails from then on.
        if (text.startsWith(QStringLiteral("正在重排数据"))) {
            ctreebook other;
            ASSERT_TRUE(other.openDB(a));
            addFactsRow(other, 12, 2, QStringLiteral("乙"), QStringLiteral("txt"), 50, 9);
            other.closeDB();
            IoFault::arm({IoFault::Read, 1, EIO, true, a});
        }
    };
    DupSearch::search({a}, libs, result, hooks);
    EXPECT_TRUE(IoFault::fired());
    IoFault::disarm();
    ASSERT_FALSE(panels[2].isEmpty());
    // The first panel 2 text is the title lookup's, so reading the rows raised no error.
    EXPECT_EQ(panels[2].first(), QStringLiteral("fillTitles: 磁盘读写错误"));
}
