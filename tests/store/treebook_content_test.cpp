/*
 * Checks the content rows behind ctreebook: reading them back through getNR, getNRfull and
 * getCurrNR, replacing them through updateTxtNR and putNR under the setZed flag, refusing damaged
 * rows, and the zip helpers. Each test gets a newly opened library from the fixture. The fixture
 * collects every showmsg text, so a test can count the reports a failure produces. tamper edits
 * one stored nr row directly through a Recordset: the row changes without passing through the
 * encoder, so the reading checks are what has to catch it.
 */
#include "libfixture.h"

#include "platform/db/Snapshot.h"
#include "store/Modcrc32.h"
#include "store/storedform.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace libfixture;

namespace {
QByteArray contentRandomBytes(int size)
{
    // The generator is seeded with the size, so a given size always yields the same bytes.
    QRandomGenerator rng(static_cast<quint32>(size));
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(rng.bounded(256));
    return bytes;
}

class ContentRows : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;
    QStringList messages;
    void SetUp() override
    {
        openNewLibrary(b, dir);
        QObject::connect(&b, &ctreebook::showmsg,
                         [this](qintptr &, const QString &text, bool &) { messages.append(text); });
    }
    // Changes one field of a stored content row behind the codec's back.
    void tamper(qint32 id, const std::function<void(dao::Recordset &)> &change)
    {
        // Positions on the row by the primaryKey index and fails the test if the id is absent.
        // Edit has to come before the change, and Update after it, for the change to be written.
        dao::Recordset nr = b.nrRS();
        nr.setIndex(QStringLiteral("primaryKey"));
        nr.Seek(QStringLiteral("="), id);
        ASSERT_FALSE(nr.NoMatch());
        nr.Edit();
        change(nr);
        nr.Update();
    }
};
} // namespace

TEST_F(ContentRows, EveryContentReadsBackUnchanged)
{
    const QList<QByteArray> contents = {
        "x", textOf(255), textOf(256), contentRandomBytes(300), textOf(200000), contentRandomBytes(70000)};
    qint32 id = 10;
    for (const QByteArray &plain : contents) {
        SCOPED_TRACE(plain.size());
        ++id;
        addItem(b, id, 1, QStringLiteral("item%1").arg(id), QStringLiteral("bin"), plain);
        QByteArray out;
        EXPECT_EQ(b.getNR(id, out), plain.size());
        EXPECT_EQ(out, plain);
        QString gs;
        bool readed = true;
        QDateTime dt;
        qint32 pid = -1, crc = 0;
        out.clear();
        EXPECT_EQ(b.getNRfull(id, out, gs, readed, dt, pid, crc), plain.size());
        EXPECT_EQ(out, plain);
        EXPECT_EQ(gs, QStringLiteral("bin"));
        EXPECT_EQ(pid, 1);
        EXPECT_FALSE(readed);
        EXPECT_TRUE(dt.isValid());
        QByteArray scrambled = plain;
        // The CRC reported is that of the scrambled plain content, not of the stored bytes.
        b.encodeNr(scrambled, static_cast<qint32>(plain.size()));
        EXPECT_EQ(crc, Modcrc32::crc32(scrambled));
    }
    // Good reads produce no showmsg text at all.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ContentRows, ReplacingContentFollowsTheObjectsFlag)
{
    addItem(b, 2, 1, QStringLiteral("t"), QStringLiteral("txt"), "old");
    struct Case
    {
        int size;
        bool flag;
        bool zed;
    };
    // With the flag set, 255 bytes stay plain and 256 bytes are compressed. With the flag cleared,
    // 256 bytes stay plain.
    const Case cases[] = {{255, true, false}, {256, true, true}, {256, false, false}, {5000, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.flag);
        b.setZed(c.flag);
        const QByteArray plain = textOf(c.size);
        QByteArray bytes = plain;
        ASSERT_TRUE(b.updateTxtNR(2, bytes, c.size));
        EXPECT_EQ(b.zedByID(2), c.zed);
        EXPECT_EQ(bytes, storedBytesOf(b, 2)); // the caller's array now holds the stored form
        EXPECT_EQ(b.sizeByidNR(2), c.size);
        QByteArray out;
        EXPECT_EQ(b.getNR(2, out), c.size);
        EXPECT_EQ(out, plain);
    }
    // The tree row is not touched.
    EXPECT_EQ(b.sizeByid(2), 3);
}

TEST_F(ContentRows, ReplacingRefusesEmptyShortOrMissing)
{
    addItem(b, 2, 1, QStringLiteral("t"), QStringLiteral("txt"), "keep");
    QByteArray bytes("abc");
    // A count of 0, a count larger than the array and an unknown id are all refused, and the
    // caller's array stays "abc".
    EXPECT_FALSE(b.updateTxtNR(2, bytes, 0));
    EXPECT_FALSE(b.updateTxtNR(2, bytes, 4)); // fewer bytes than n
    EXPECT_FALSE(b.updateTxtNR(99, bytes, 3));
    EXPECT_EQ(bytes, QByteArray("abc"));
    QByteArray empty;
    EXPECT_FALSE(b.putNR(2, empty));
    QByteArray out;
    EXPECT_EQ(b.getNR(2, out), 4);
    EXPECT_EQ(out, QByteArray("keep"));
    QByteArray whole("whole array");
    ASSERT_TRUE(b.putNR(2, whole));
    EXPECT_EQ(b.getNR(2, out), 11);
    EXPECT_EQ(out, QByteArray("whole array"));
}

TEST_F(ContentRows, DamagedRowsAreReportedAndNeverReturned)
{
    const QByteArray text = textOf(4000);
    struct Case
    {
        const char *name;
        bool compressed;
        std::function<void(dao::Recordset &)> change;
    };
    // Flips one bit at the given offset of the stored bytes and writes the whole array back
    // through AppendChunk.
    auto flipAt = [](qsizetype at) {
        return [at](dao::Recordset &nr) {
            QByteArray b = nr.value(QStringLiteral("nr")).toByteArray();
            b[at] = static_cast<char>(b[at] ^ 0x10);
            nr.AppendChunk(QStringLiteral("nr"), b);
        };
    };
    auto cutBy = [](int n) {
        return [n](dao::Recordset &nr) {
            QByteArray b = nr.value(QStringLiteral("nr")).toByteArray();
            b.chop(n);
            nr.AppendChunk(QStringLiteral("nr"), b);
        };
    };
    auto setSize = [](qint32 size) {
        return [size](dao::Recordset &nr) { nr.setValue(QStringLiteral("size"), size); };
    };
    const Case cases[] = {
        {"stream byte flipped", true, flipAt(100)},
        {"stream truncated", true, cutBy(20)},
        {"stream size lied up", true, setSize(4001)},
        {"stream size lied down", true, setSize(3999)},
        {"plain byte flipped", false, flipAt(3000)},
        {"plain scrambled head flipped", false, flipAt(3)},
        {"plain truncated", false, cutBy(1)},
        {"plain size lied down", false, setSize(3000)},
        {"crc lied", false, [](dao::Recordset &nr) { nr.setValue(QStringLiteral("crc"), 12345); }},
        {"negative size", false, setSize(-7)},
        {"huge size", true, setSize(2000000000)},
        {"plain row marked compressed", false, [](dao::Recordset &nr) { nr.setValue(QStringLiteral("zed"), true); }},
    };
    // Each case gets its own item, with ids from 11 upward.
    qint32 id = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const QString title = QStringLiteral("损坏%1").arg(id);
        addTreeRow(b, id, 1, title, false, 4000);
        addContentRow(b, id, QStringLiteral("txt"), text, c.compressed);
        tamper(id, c.change);
        messages.clear();

        // Preset to "stale" so that each failing read is seen to empty the array, not just leave
        // it alone.
        QByteArray out("stale");
        EXPECT_EQ(b.getNR(id, out), 0);
        EXPECT_TRUE(out.isEmpty());
        QString gs;
        bool readed = false;
        QDateTime dt;
        qint32 pid = 0, crc = 0;
        out = "stale";
        // Failure returns -1, yet pid is still filled from the tree row.
        EXPECT_EQ(b.getNRfull(id, out, gs, readed, dt, pid, crc), -1);
        EXPECT_TRUE(out.isEmpty());
        EXPECT_EQ(pid, 1);
        dao::Recordset nr = b.nrRS();
        nr.Seek(QStringLiteral("="), id);
        out = "stale";
        EXPECT_EQ(b.getCurrNR(out), 0);
        EXPECT_TRUE(out.isEmpty());

        // The three failed reads give three messages, and each names the item's title in angle
        // brackets.
        ASSERT_EQ(messages.size(), 3);
        for (const QString &m : std::as_const(messages))
            EXPECT_TRUE(m.contains(QStringLiteral("<") + title + QStringLiteral(">"))) << m.toStdString();
    }
}

TEST_F(ContentRows, MissingContentRowAnswersFailureButStillReadsTheTreeRow)
{
    addTreeRow(b, 5, 1, QStringLiteral("bare"), false);
    QByteArray out;
    QString gs = "unset";
    bool readed = true;
    QDateTime dt;
    qint32 pid = 0, crc = 7;
    // Without a content row the read fails with -1, but pid, readed and dt still come from the
    // tree row. gs keeps its earlier value, and no message is shown.
    EXPECT_EQ(b.getNRfull(5, out, gs, readed, dt, pid, crc), -1);
    EXPECT_EQ(pid, 1);
    EXPECT_FALSE(readed);
    EXPECT_TRUE(dt.isValid());
    EXPECT_EQ(gs, QStringLiteral("unset"));
    EXPECT_EQ(b.getNR(5, out), 0);
    EXPECT_FALSE(b.zedByID(5));
    EXPECT_TRUE(messages.isEmpty());

    // A ctreebook with no library open answers the same failure values.
    ctreebook closed;
    EXPECT_EQ(closed.getNR(1, out), 0);
    EXPECT_EQ(closed.getNRfull(1, out, gs, readed, dt, pid, crc), -1);
    EXPECT_EQ(closed.getCurrNR(out), 0);
}

TEST_F(ContentRows, UnzipAnswersWhatZlibProduced)
{
    QByteArray bytes = textOf(1000);
    ASSERT_TRUE(b.zipBin2bin(bytes));
    const QByteArray stream = bytes;
    EXPECT_EQ(b.unZip2bin(bytes, 5000), 1000); // the length produced, not the length asked for
    EXPECT_EQ(bytes, textOf(1000));
    bytes = stream;
    EXPECT_EQ(b.unZip2bin(bytes, 998), 0); // room for 999 bytes only: failure, array unchanged
    EXPECT_EQ(bytes, stream);
    QByteArray one("x");
    // A single byte that is not a stream gives 0.
    EXPECT_EQ(b.unZip2bin(one, 10), 0);
    QByteArray small = textOf(255);
    // A 255-byte input is refused and left unchanged.
    EXPECT_FALSE(b.zipBin2bin(small));
    EXPECT_EQ(small, textOf(255));
}

TEST_F(ContentRows, TextStreamsRoundTrip)
{
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("第%1页 书库\r\n").arg(i);
    QByteArray bytes;
    qint32 crc = 0;
    // n is passed on to unZip2Text as the length to expect.
    const qint32 n = b.zipStr2bin(text, bytes, crc);
    ASSERT_GT(n, 0);
    EXPECT_EQ(b.unZip2Text(bytes, n), text);
    // Bytes that are not a stream yield an empty string.
    EXPECT_EQ(b.unZip2Text("garbage", n), QString());
    // Empty text returns 0, leaves a single zero byte in bytes and sets the CRC to 0.
    EXPECT_EQ(b.zipStr2bin(QString(), bytes, crc), 0);
    EXPECT_EQ(bytes, QByteArray(1, '\0'));
    EXPECT_EQ(crc, 0);
}
