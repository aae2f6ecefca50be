#include "libfixture.h"
#include "recordinglist.h"

#include "platform/codepage.h"
#include "platform/db/Transaction.h"
#include "platform/iofault.h"
#include "store/orderedWork.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

using namespace libfixture;
using testsinks::RecordingList;

namespace {
struct searchBatchesThreads
{
    explicit searchBatchesThreads(int n) { orderedWork::setThreadCount(n); }
    ~searchBatchesThreads() { orderedWork::setThreadCount(0); }
};

QByteArray searchBatchesAnsi(const char *utf8)
{
    return platform::toAnsi(QString::fromUtf8(utf8));
}

// Bytes that do not compress: their stored form is as large as they are.
QByteArray searchBatchesNoise(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}
} // namespace

// Items whose stored bytes fill a hand-off to the workers, or do not fit in what is left of it, or are too
// large to be read in one step, among small ones: each is searched in its own bytes, on any number of threads.
TEST(ContentSearchBatches, ItemsOfEveryStoredSizeAreSearchedInTheirOwnBytes)
{
    QTemporaryDir dir;
    ctreebook b;
    openNewLibrary(b, dir);
    const QByteArray key = searchBatchesAnsi("中文书库");
    struct Case
    {
        int size;
        bool noise; // incompressible
        int keyAt;  // -1: no key
    };
    std::vector<Case> cases;
    // Enough small items first that the rest are read through the walk's own reader.
    for (int i = 0; i < 20; ++i)
        cases.push_back({2000 + 100 * i, false, i % 4 ? -1 : 100 * i});
    const std::vector<Case> sized = {
        {40 * 1024, true, -1},
        {40 * 1024, true, 40 * 1024 - 8}, // together past half a hand-off
        {300, false, 0},
        {70 * 1024, true, 35 * 1024}, // more than a hand-off has left
        {200, false, -1},
        {200 * 1024, true, -1}, // more than a whole hand-off
        {500, false, 492},
        {2500 * 1024, true, 2400 * 1024}, // too large for one step
        {300, false, -1},
        {90 * 1024, true, 10},
        {100 * 1024, true, -1},
        {120 * 1024, true, 120 * 1024 - 8},
        {30 * 1024, false, 15 * 1024},
        {600, true, -1},
    };
    cases.insert(cases.end(), sized.begin(), sized.end());
    addCategory(b, 2, 1, QStringLiteral("书"));
    QList<qint32> expected;
    {
        dao::Transaction t(b.myDB());
        qint32 id = 3;
        for (const Case &c : cases) {
            // An item without the key holds its first half at its end, and the next begins with the second:
            // only bytes running on from one item into the next would make a hit.
            QByteArray body = c.noise ? searchBatchesNoise(c.size, quint32(id)) : textOf(c.size);
            body.replace(0, 4, key.mid(4));
            body.replace(body.size() - 4, 4, key.left(4));
            if (c.keyAt >= 0) {
                body.replace(c.keyAt, key.size(), key);
                expected << id;
            }
            addTreeRow(b, id, 2, QStringLiteral("书%1").arg(id), false, qint32(body.size()));
            addContentRow(b, id, QStringLiteral("txt"), body);
            ++id;
        }
        t.commit();
    }
    for (const int n : {1, 2, 8}) {
        searchBatchesThreads t(n);
        RecordingList list;
        b.clearLastError();
        EXPECT_EQ(b.searchKeyToLVWNR(QString::fromUtf8("中文书库"), list, 1, QString()), expected.size()) << n;
        EXPECT_EQ(list.ids(), expected) << n << " threads";
        EXPECT_TRUE(b.lastError().isEmpty()) << b.lastError().toStdString();
    }
}

// Reads of the library file that fail from some point of the walk on (a failing disk) are reported, the items it kept
// from being read are no hits, and nothing is listed that the search without the failure would not list, in its order.
TEST(ContentSearchBatches, AReadFailingPartWayIsReportedAndInventsNoHit)
{
    QTemporaryDir dir;
    ctreebook b;
    openNewLibrary(b, dir);
    const QByteArray key = searchBatchesAnsi("中文书库");
    addCategory(b, 2, 1, QStringLiteral("书"));
    {
        dao::Transaction t(b.myDB());
        for (qint32 id = 3; id < 203; ++id) {
            QByteArray body = id % 7 ? textOf(3000 + 37 * id) : searchBatchesNoise(20000 + 91 * id, quint32(id));
            if (id % 3 == 0)
                body.replace((id * 13) % (body.size() - 8), key.size(), key);
            addTreeRow(b, id, 2, QStringLiteral("书%1").arg(id), false, qint32(body.size()));
            addContentRow(b, id, QStringLiteral("txt"), body);
        }
        t.commit();
    }
    QStringList messages;
    QObject::connect(&b, &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) { messages << text; });
    const auto search = [&] {
        RecordingList list;
        messages.clear();
        b.clearLastError();
        b.searchKeyToLVWNR(QString::fromUtf8("中文书库"), list, 1, QString());
        return list.ids();
    };
    searchBatchesThreads t(2);
    int reads = 0;
    QList<qint32> whole;
    {
        platform::IoFaultScope counting({platform::IoFault::Read, 0, EIO, false, b.myDBName()});
        whole = search();
        reads = platform::IoFault::seen();
    }
    ASSERT_EQ(whole.size(), 67);
    ASSERT_GT(reads, 40);
    int failedInside = 0;
    for (int nth = reads / 4; nth < reads; nth += reads / 12) {
        SCOPED_TRACE(nth);
        platform::IoFaultScope failing({platform::IoFault::Read, nth, EIO, true, b.myDBName()});
        const QList<qint32> hits = search();
        ASSERT_TRUE(platform::IoFault::fired());
        // In the same order, each one a hit of the whole search.
        qsizetype at = 0;
        for (const qint32 id : hits) {
            while (at < whole.size() && whole[at] != id)
                ++at;
            ASSERT_LT(at, whole.size()) << "item " << id << " listed out of order or invented";
            ++at;
        }
        if (hits.size() < whole.size()) {
            ++failedInside;
            EXPECT_FALSE(b.lastError().isEmpty()) << "a hit was lost without a word";
            // A disk that fails is no damage of the items it kept from being read.
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        }
    }
    EXPECT_GT(failedInside, 0);
}
