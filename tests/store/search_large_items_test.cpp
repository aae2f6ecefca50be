// Whole novels beside small chapters: large items go to every worker one by one, items larger than a worker
// keeps buffers for wait for room, and a stored stream longer than its plain bytes is read another way. Whatever
// path an item takes and however many workers there are, the hits and the damage reports come out in the
// walk's order, as one thread gives them.
#include "libfixture.h"
#include "recordinglist.h"

#include "platform/codepage.h"
#include "platform/db/Transaction.h"
#include "store/librarySearch.h"
#include "store/orderedWork.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;
using testsinks::RecordingList;

namespace {
// Bytes that do not compress: their stored stream is longer than they are.
QByteArray largeItemsNoise(int size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator g(seed);
    g.fillRange(reinterpret_cast<quint32 *>(out.data()), size / 4);
    return out;
}

constexpr int kLargeItemsMB = 1024 * 1024;

// root 1
//   2 "长篇": 12 items read on the walk's thread (too few for workers): chapters and novels of 0.6 to 1 MB,
//             one novel damaged
//     3 "续": 24 items read on the workers: chapters, novels of 1 MB, one of 9 MB that compresses, one of 9 MB
//             that does not, one damaged, one without a content row
//   4 "别处": chapters
class LargeItemsSearch : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;
    QStringList messages;
    const QByteArray key = platform::toAnsi(QString::fromUtf8("中文"));
    QList<qint32> expectedHits;
    QList<qint32> damaged;

    void SetUp() override
    {
        openNewLibrary(b, dir);
        QObject::connect(&b, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { messages << text; });
        addCategory(b, 2, 1, QStringLiteral("长篇"));
        addCategory(b, 3, 2, QStringLiteral("续"));
        addCategory(b, 4, 1, QStringLiteral("别处"));
        dao::Transaction t(b.myDB());
        // The key at the start, in the middle or in the last bytes, or nowhere.
        const auto item = [&](qint32 id, qint32 pid, QByteArray body, int where) {
            if (where == 1)
                body.insert(0, key);
            else if (where == 2)
                body.insert(body.size() / 2 + id % 7, key);
            else if (where == 3)
                body.append(key);
            addItem(b, id, pid, QStringLiteral("书%1").arg(id), QStringLiteral("txt"), body);
        };
        // In the walk's order: 2's items, then 3's, then 4's.
        const int sizes2[] = {2000,       600 * 1024, 3000,          kLargeItemsMB, 700 * 1024, 900,
                              800 * 1024, 5000,       kLargeItemsMB, 1500,          650 * 1024, 4000};
        for (int i = 0; i < 12; ++i)
            item(10 + i, 2, textOf(sizes2[i]), i % 4);
        for (int i = 0; i < 24; ++i) {
            const qint32 id = 100 + i;
            if (id == 110) {
                addTreeRow(b, id, 3, QStringLiteral("书%1").arg(id), false);
                continue;
            }
            if (id == 105)
                item(id, 3, textOf(9 * kLargeItemsMB, "Nine megabytes of a long novel. "), 2);
            else if (id == 113)
                item(id, 3, largeItemsNoise(9 * kLargeItemsMB, 113), 3);
            else
                item(id, 3, textOf(i % 2 == 0 ? 3000 + 100 * i : kLargeItemsMB + 1000 * i), i % 4);
        }
        for (int i = 0; i < 5; ++i)
            item(200 + i, 4, textOf(2500 + 10 * i), i % 2 == 0 ? 2 : 0);
        t.commit();
        // Damaged novels that hold the key, one read here and one on a worker: named, never a hit.
        damaged = {13, 117};
        for (const qint32 id : damaged)
            exec(b, QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {id});
        for (int i = 0; i < 12; ++i)
            if (i % 4 != 0 && !damaged.contains(10 + i))
                expectedHits << 10 + i;
        for (int i = 0; i < 24; ++i)
            if ((i % 4 != 0 || 100 + i == 105 || 100 + i == 113) && 100 + i != 110 && !damaged.contains(100 + i))
                expectedHits << 100 + i;
        for (int i = 0; i < 5; i += 2)
            expectedHits << 200 + i;
    }

    struct found
    {
        QStringList rows; // "<id> <parent path>" in listing order
        QStringList messages;
        QList<qint32> ids;
    };

    found search(int threads)
    {
        workerCount using_(threads);
        RecordingList list;
        messages.clear();
        const qint32 n = b.searchKeyToLVWNR(QString::fromUtf8("中文"), list, 1, QString()).partialValue();
        EXPECT_EQ(n, list.count());
        found out;
        for (const auto &row : list.rows)
            out.rows << row.tag + QLatin1Char(' ') + row.subItems.value(0);
        out.messages = messages;
        out.ids = list.ids();
        return out;
    }
};
} // namespace

TEST_F(LargeItemsSearch, NovelsAndChaptersMixedComeOutInTheWalksOrderOnAnyNumberOfWorkers)
{
    const found one = search(1);
    EXPECT_EQ(one.ids, expectedHits);
    ASSERT_EQ(one.messages.size(), damaged.size()) << one.messages.join(QLatin1Char('|')).toStdString();
    for (qsizetype i = 0; i < damaged.size(); ++i)
        EXPECT_TRUE(one.messages[i].contains(QStringLiteral("<书%1>").arg(damaged[i])))
            << one.messages[i].toStdString();
    // Several rounds: the workers' timing differs from one to the next, the outcome must not.
    for (const int threads : {3, 6, 8}) {
        const found many = search(threads);
        EXPECT_EQ(many.rows.join(QLatin1Char('|')).toStdString(), one.rows.join(QLatin1Char('|')).toStdString())
            << threads << " threads";
        EXPECT_EQ(many.messages.join(QLatin1Char('|')).toStdString(), one.messages.join(QLatin1Char('|')).toStdString())
            << threads << " threads";
    }
}

// The outcome names the damaged novels by title and counts only the hits listed.
TEST_F(LargeItemsSearch, TheOutcomeNamesTheDamagedNovels)
{
    workerCount six(6);
    RecordingList list;
    const contentSearchOutcome told =
        librarySearch(b).searchKeyToLVWNROutcome(QString::fromUtf8("中文"), list, 1, QStringLiteral("txt"));
    EXPECT_EQ(told.hits, expectedHits.size());
    EXPECT_EQ(told.damaged, (QStringList{QStringLiteral("书13"), QStringLiteral("书117")}));
    EXPECT_TRUE(told.unfinished.isEmpty()) << told.unfinished.toStdString();
}
