// A damaged library whose categories nest 60,000 deep: every downward walk ends its way down at the depth
// limit, says so, and still handles everything beside the chain.
#include "libfixture.h"
#include "recordinglist.h"

#include <gtest/gtest.h>

using namespace libfixture;
using testsinks::RecordingList;

namespace {
constexpr qint32 chainTop = 10;
constexpr qint32 chainBottom = 60009; // 60,000 categories, each under the one before
const QString tooDeep = QStringLiteral("以下的书类超过 10000 层");

// root 1                          (depth 0)
//   2 "A" txt                     root's item
//   3 "empty"                     empty category
//   10 "L10" … 60009 "L60009"     the chain: L<k> lies at depth k - 9
//     4 "D" txt                   under L10
//     5 "side" under L500, 6 "B" txt in it
//     7 "hollow" under L600, empty
//     8 "C" txt under L40000, beyond the limit
class DeepChain : public NewLibraryTest
{
protected:
    void SetUp() override
    {
        NewLibraryTest::SetUp();
        exec(b,
             QStringLiteral("INSERT INTO tree(id, pid, bt, path, size, attr) "
                            "WITH RECURSIVE c(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                            "SELECT i, CASE WHEN i = ? THEN 1 ELSE i - 1 END, 'L' || i, 1, 0, 16 FROM c"),
             {chainTop, chainBottom, chainTop});
        addItem(b, 2, 1, QStringLiteral("A"), QStringLiteral("txt"), "needle a");
        addCategory(b, 3, 1, QStringLiteral("empty"));
        addItem(b, 4, chainTop, QStringLiteral("D"), QStringLiteral("txt"), "needle dd");
        addCategory(b, 5, 500, QStringLiteral("side"));
        addItem(b, 6, 5, QStringLiteral("B"), QStringLiteral("txt"), "needle bbb");
        addCategory(b, 7, 600, QStringLiteral("hollow"));
        addItem(b, 8, 40000, QStringLiteral("C"), QStringLiteral("txt"), "needle cccc");
        lines.clear();
    }

    qint64 rows(const QString &where, const QVariantList &params = {})
    {
        return count(b, QStringLiteral("SELECT count(*) FROM tree WHERE ") + where, params);
    }
    qint64 chainRows() { return rows(QStringLiteral("id BETWEEN ? AND ?"), {chainTop, chainBottom}); }
    bool reported() const { return !lines.filter(tooDeep).isEmpty(); }
};

TEST_F(DeepChain, SizesCountsAndItemListsStopAtTheLimitAndCountEverythingBeside)
{
    EXPECT_EQ(b.sizePid(1, true), 8 + 9 + 10); // A, D, B; C lies beyond the limit
    EXPECT_TRUE(reported());
    lines.clear();
    EXPECT_EQ(b.countPid(1, true, true).value(), 3);
    EXPECT_TRUE(reported());
    lines.clear();
    std::vector<qint32> ids;
    EXPECT_EQ(b.getAllNRSubID(1, ids, QString()).value(), 3);
    EXPECT_EQ(ids, (std::vector<qint32>{0, 2, 4, 6}));
    EXPECT_TRUE(reported());
    // A start inside the chain measures its depth from there: C lies 5,000 levels below L35000.
    lines.clear();
    EXPECT_EQ(b.countPid(35000, true, true).value(), 1);
    EXPECT_TRUE(reported());
}

TEST_F(DeepChain, ReadMarksReachTheLimitAndEveryItemBeside)
{
    EXPECT_TRUE(b.changeReaded(1, true));
    EXPECT_TRUE(reported());
    EXPECT_EQ(rows(QStringLiteral("readed = 1 AND id IN (1, 2, 3, 4, 5, 6, 7, 10009)")), 8);
    EXPECT_EQ(rows(QStringLiteral("readed = 1 AND id IN (8, 10010)")), 0);
}

TEST_F(DeepChain, OutlineStaysSmallWithItsIndentCapped)
{
    const QString text = b.listLX(1, 0).value();
    EXPECT_TRUE(reported());
    const QStringList outline = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_TRUE(outline.contains(QString(256, QLatin1Char(' ')) + QStringLiteral("L10010")));
    EXPECT_FALSE(text.contains(QStringLiteral("L10011")));
    EXPECT_TRUE(outline.contains(QString(256, QLatin1Char(' ')) + QStringLiteral("B")));
    qsizetype widest = 0;
    for (const QString &line : outline) {
        qsizetype blanks = 0;
        while (blanks < line.size() && line.at(blanks) == QLatin1Char(' '))
            ++blanks;
        widest = std::max(widest, blanks);
    }
    EXPECT_EQ(widest, 256);
    // The first levels still step by 8.
    ASSERT_GE(outline.size(), 4);
    EXPECT_EQ(outline.mid(1, 3), (QStringList{QStringLiteral("        A"), QStringLiteral("        empty"),
                                              QStringLiteral("        L10")}));
    EXPECT_TRUE(outline.contains(QStringLiteral("                L11")));
}

TEST_F(DeepChain, ContentSearchAndReplacementHandleTheItemsBesideTheChain)
{
    RecordingList list;
    EXPECT_EQ(b.searchKeyToLVWNR(QStringLiteral("needle"), list, 1, QString()).value(), 3);
    EXPECT_EQ(list.ids(), (QList<qint32>{2, 4, 6}));
    EXPECT_TRUE(reported());

    lines.clear();
    b.replaceStrLXsub(1, QStringLiteral("needle\\#/pin"));
    EXPECT_TRUE(reported());
    EXPECT_EQ(contentOf(b, 2), QByteArray("pin a"));
    EXPECT_EQ(contentOf(b, 4), QByteArray("pin dd"));
    EXPECT_EQ(contentOf(b, 6), QByteArray("pin bbb"));
    EXPECT_EQ(contentOf(b, 8), QByteArray("needle cccc"));
}

TEST_F(DeepChain, EmptyCategoriesBesideTheChainGoAndTheChainStays)
{
    EXPECT_TRUE(b.delNullPath(1));
    EXPECT_TRUE(reported());
    EXPECT_TRUE(lines.contains(QStringLiteral("empty 已被删除！")));
    EXPECT_TRUE(lines.contains(QStringLiteral("hollow 已被删除！")));
    EXPECT_EQ(rows(QStringLiteral("id IN (3, 7)")), 0);
    // Its end was never seen, so no part of the chain is taken for empty.
    EXPECT_EQ(chainRows(), chainBottom - chainTop + 1);
    EXPECT_EQ(rows(QStringLiteral("id IN (2, 4, 5, 6, 8)")), 5);
}

TEST_F(DeepChain, DeleteTakesWhatItReachesAndLeavesNothingCutOff)
{
    EXPECT_FALSE(b.deletePath(chainTop));
    EXPECT_TRUE(reported());
    EXPECT_EQ(rows(QStringLiteral("id IN (4, 5, 6, 7)")), 0);
    // Every category above the part it could not reach keeps its row: nothing hangs under a missing parent.
    EXPECT_EQ(chainRows(), chainBottom - chainTop + 1);
    EXPECT_EQ(rows(QStringLiteral("id IN (2, 8)")), 2);
    EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM nr WHERE id IN (4, 6)")), 0);
}

TEST_F(DeepChain, SubtreeCopyWritesTheReachablePart)
{
    ctreebook target;
    openNewLibrary(target, dir, QStringLiteral("target.mdb"));
    const qint32 written = b.pasteLXTo(chainTop, 1, target);
    EXPECT_TRUE(reported());
    // L10 … L10010 (depth 0 … 10000 from the copied record), then D, side, B and hollow.
    EXPECT_EQ(written, 10001 + 4);
    EXPECT_EQ(
        count(target, QStringLiteral("SELECT count(*) FROM tree WHERE bt IN ('L10010', 'D', 'side', 'B', 'hollow')")),
        5);
    EXPECT_EQ(count(target, QStringLiteral("SELECT count(*) FROM tree WHERE bt IN ('L10011', 'C')")), 0);
    QByteArray bytes;
    const qint32 copiedB = static_cast<qint32>(count(target, QStringLiteral("SELECT id FROM tree WHERE bt = 'B'")));
    EXPECT_GT(target.getNR(copiedB, bytes), 0);
    EXPECT_EQ(bytes, QByteArray("needle bbb"));
}
} // namespace
