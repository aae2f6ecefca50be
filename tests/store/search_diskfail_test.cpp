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
struct searchDiskFailThreads
{
    explicit searchDiskFailThreads(int n) { orderedWork::setThreadCount(n); }
    ~searchDiskFailThreads() { orderedWork::setThreadCount(0); }
};

QByteArray searchDiskFailAnsi(const char *utf8)
{
    return platform::toAnsi(QString::fromUtf8(utf8));
}

// Bytes that do not compress: their stored form is as large as they are.
QByteArray searchDiskFailNoise(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}
} // namespace

// Reads of the library file that fail from some point of the walk on (a failing disk) are reported, the items it kept
// from being read are no hits, and nothing is listed that the search without the failure would not list, in its order.
TEST(ContentSearchDiskFail, AReadFailingPartWayIsReportedAndInventsNoHit)
{
    QTemporaryDir dir;
    ctreebook b;
    openNewLibrary(b, dir);
    const QByteArray key = searchDiskFailAnsi("中文书库");
    addCategory(b, 2, 1, QStringLiteral("书"));
    {
        dao::Transaction t(b.myDB());
        for (qint32 id = 3; id < 203; ++id) {
            QByteArray body = id % 7 ? textOf(3000 + 37 * id) : searchDiskFailNoise(20000 + 91 * id, quint32(id));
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
        b.searchKeyToLVWNR(QString::fromUtf8("中文书库"), list, 1, QString()).partialValue();
        return list.ids();
    };
    searchDiskFailThreads t(2);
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
    int fired = 0;
    for (int nth = reads / 4; nth < reads; nth += reads / 12) {
        SCOPED_TRACE(nth);
        platform::IoFaultScope failing({platform::IoFault::Read, nth, EIO, true, b.myDBName()});
        const QList<qint32> hits = search();
        // How many reads a search makes varies a little with the workers' timing: a run that ended before
        // its nth read met no failure and is no case.
        if (!platform::IoFault::fired())
            continue;
        ++fired;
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
    EXPECT_GT(fired, 6);
    EXPECT_GT(failedInside, 0);
}
