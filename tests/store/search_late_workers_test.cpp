// The content search reads its first items on the walk's own thread and hands the rest to workers once the
// walk has met enough of them. Wherever that happens (part way through the walk, when a larger category takes
// it past that point, or never, for a small search) the hits and the damage reports come out as one thread
// gives them.
#include "libfixture.h"
#include "recordinglist.h"

#include "platform/codepage.h"
#include "platform/db/Transaction.h"
#include "store/orderedWork.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;
using testsinks::RecordingList;

namespace {
struct lateWorkersThreads
{
    explicit lateWorkersThreads(int n) { orderedWork::setThreadCount(n); }
    ~lateWorkersThreads() { orderedWork::setThreadCount(0); }
};

struct lateWorkersOutcome
{
    QStringList rows; // "<id> <parent path>" in listing order
    QStringList messages;
};

class LateWorkersSearch : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;
    QStringList messages;
    const QByteArray key = platform::toAnsi(QString::fromUtf8("中文"));

    void SetUp() override
    {
        openNewLibrary(b, dir);
        QObject::connect(&b, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { messages << text; });
        // Below 2: two small categories read here, then one of 30 items that takes the walk past the point
        // where the workers take over, and a child of it.
        addCategory(b, 2, 1, QStringLiteral("大"));
        addCategory(b, 3, 2, QStringLiteral("甲"));
        addCategory(b, 4, 2, QStringLiteral("乙"));
        addCategory(b, 5, 2, QStringLiteral("丙"));
        addCategory(b, 6, 5, QStringLiteral("丁"));
        // Below 7: eight items in all, too few for workers.
        addCategory(b, 7, 1, QStringLiteral("小"));
        addCategory(b, 8, 7, QStringLiteral("戊"));
        addCategory(b, 9, 7, QStringLiteral("己"));
        dao::Transaction t(b.myDB());
        const auto items = [&](qint32 pid, qint32 from, qint32 n) {
            for (qint32 id = from; id < from + n; ++id) {
                QByteArray body = textOf(300 + 37 * (id % 50));
                if (id % 2 == 0)
                    body.insert((id * 11) % body.size(), key);
                addItem(b, id, pid, QStringLiteral("书%1").arg(id), QStringLiteral("txt"), body);
            }
        };
        items(3, 100, 5);
        items(4, 200, 6);
        items(5, 300, 30);
        items(6, 400, 12);
        items(8, 500, 4);
        items(9, 600, 4);
        t.commit();
        // Damaged hits: one read before the workers take over, two after, one in the small search; and an item
        // whose content row is gone.
        for (const qint32 id : {102, 326, 404, 602})
            exec(b, QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {id});
        exec(b, QStringLiteral("DELETE FROM nr WHERE id = 310"));
    }

    lateWorkersOutcome search(qint32 pid, int threads)
    {
        lateWorkersThreads using_(threads);
        RecordingList list;
        messages.clear();
        b.searchKeyToLVWNR(QString::fromUtf8("中文"), list, pid, QString()).partialValue();
        lateWorkersOutcome out;
        for (const auto &row : list.rows)
            out.rows << row.tag + QLatin1Char(' ') + row.subItems.value(0);
        out.messages = messages;
        return out;
    }
};
} // namespace

TEST_F(LateWorkersSearch, HitsAndDamageComeOutAsOneThreadGivesThemWhereverTheWorkersStart)
{
    struct lateWorkersCase
    {
        const char *what;
        qint32 pid;
        int hits;
        QList<qint32> damaged;
    };
    const lateWorkersCase cases[] = {
        // 100..104: 2 hits less the damaged 102 -> 2 (100, 104); 200..205: 3; 300..329: 15 less 310 (no
        // content) and the damaged 326 -> 13; 400..411: 6 less the damaged 404 -> 5.
        {"grows past the point in the middle of a category", 2, 2 + 3 + 13 + 5, {102, 326, 404}},
        // 500..503: 2; 600..603: 2 less the damaged 602 -> 1.
        {"never reaches it", 7, 3, {602}},
    };
    for (const lateWorkersCase &c : cases) {
        SCOPED_TRACE(c.what);
        const lateWorkersOutcome one = search(c.pid, 1);
        ASSERT_EQ(one.rows.size(), c.hits) << one.rows.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(one.messages.size(), c.damaged.size()) << one.messages.join(QLatin1Char('|')).toStdString();
        for (qsizetype i = 0; i < c.damaged.size(); ++i)
            EXPECT_TRUE(one.messages[i].contains(QStringLiteral("<书%1>").arg(c.damaged[i])))
                << one.messages[i].toStdString();
        // Several rounds: the workers' timing differs from one to the next, the outcome must not.
        for (const int threads : {2, 4, 4, 8}) {
            const lateWorkersOutcome many = search(c.pid, threads);
            EXPECT_EQ(many.rows.join(QLatin1Char('|')).toStdString(), one.rows.join(QLatin1Char('|')).toStdString())
                << threads << " threads";
            EXPECT_EQ(many.messages.join(QLatin1Char('|')).toStdString(),
                      one.messages.join(QLatin1Char('|')).toStdString())
                << threads << " threads";
        }
    }
}
