#include "libfixture.h"
#include "recordinglist.h"

#include "platform/codepage.h"
#include "platform/db/Transaction.h"
#include "store/CompressZIt.h"
#include "store/Modcrc32.h"
#include "store/contentCodec.h"
#include "store/orderedWork.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;
using testsinks::RecordingList;

namespace {
struct searchDamageThreads
{
    explicit searchDamageThreads(int n) { orderedWork::setThreadCount(n); }
    ~searchDamageThreads() { orderedWork::setThreadCount(0); }
};

// How an item's row is spoiled: a byte of its content changed (at a place counted from the start, or from the
// end when negative) under a CRC of the content as it was, or its CRC field changed.
struct searchDamageCase
{
    const char *what;
    bool zed;
    qint64 flipAt; // 0: no byte changed
    bool wrongCrc;
};

// A content row whose stored bytes are the writers' own form of `plain` but for the spoiling: a compressed row's
// stream is made of the changed bytes, so that the stream itself is whole and only the CRC can tell.
void searchDamageRow(ctreebook &b, qint32 id, const QByteArray &plain, const searchDamageCase &c)
{
    QByteArray scrambled = plain;
    contentCodec::scramble(scrambled, plain.size());
    qint32 crc = Modcrc32::crc32(scrambled);
    if (c.wrongCrc)
        crc ^= 0x00010000;
    if (c.flipAt != 0) {
        const qint64 at = c.flipAt > 0 ? c.flipAt : scrambled.size() + c.flipAt;
        scrambled[at] = char(scrambled[at] ^ 0x20);
    }
    if (c.zed) {
        CompressZIt zip;
        ASSERT_EQ(zip.CompressData(scrambled), 0);
    }
    dao::Recordset nr = b.nrRS();
    nr.AddNew();
    nr.setValue(QStringLiteral("id"), id);
    nr.setValue(QStringLiteral("gs"), QStringLiteral("txt"));
    nr.setValue(QStringLiteral("size"), qint32(plain.size()));
    nr.setValue(QStringLiteral("crc"), crc);
    nr.setValue(QStringLiteral("zed"), c.zed);
    nr.AppendChunk(QStringLiteral("nr"), scrambled);
    nr.Update();
}
} // namespace

// Every spoiled item holds the key: it is reported by its title, in the walk's order, and is no hit, whether
// it is read on the walking thread or on the workers, compressed or not, where the change lies in its first
// bytes, its middle or its last byte, or only its CRC field is wrong. Whole items beside them are found, a
// large one of many megabytes too, with the key in its last bytes.
TEST(ContentSearchDamage, EverySpoiledItemIsReportedAndNoHitWhereverTheChangeLies)
{
    const searchDamageCase cases[] = {
        {"compressed, first bytes", true, 3, false},      {"compressed, middle", true, 20011, false},
        {"compressed, last byte", true, -1, false},       {"compressed, CRC field", true, 0, true},
        {"plain, first bytes", false, 3, false},          {"plain, middle", false, 20011, false},
        {"plain, last byte", false, -1, false},           {"plain, CRC field", false, 0, true},
        {"compressed large, last byte", true, -1, false},
    };
    QTemporaryDir dir;
    ctreebook b;
    openNewLibrary(b, dir);
    const QByteArray key = platform::toAnsi(QString::fromUtf8("中文书库"));
    addCategory(b, 2, 1, QStringLiteral("书"));
    QList<qint32> whole;
    QStringList spoiled;
    {
        dao::Transaction t(b.myDB());
        qint32 id = 3;
        // Whole items first and between the spoiled ones, enough of them that the workers read their own rows.
        const auto addWhole = [&](int n) {
            for (int i = 0; i < n; ++i, ++id) {
                QByteArray body = textOf(30000 + 97 * id) + key;
                addTreeRow(b, id, 2, QStringLiteral("好%1").arg(id), false, qint32(body.size()));
                addContentRow(b, id, QStringLiteral("txt"), body, id % 2 == 0);
                whole << id;
            }
        };
        addWhole(20);
        for (const searchDamageCase &c : cases) {
            const bool large = QByteArray(c.what).contains("large");
            // The key at the very end: a change in the last byte spoils no byte of the key itself.
            const QByteArray body = textOf(large ? 5 * 1024 * 1024 : 40000) + key + "!";
            const QString title = QStringLiteral("坏%1").arg(id);
            addTreeRow(b, id, 2, title, false, qint32(body.size()));
            searchDamageRow(b, id, body, c);
            spoiled << title;
            ++id;
            addWhole(3);
        }
        const QByteArray large = textOf(6 * 1024 * 1024) + key;
        addTreeRow(b, id, 2, QStringLiteral("大"), false, qint32(large.size()));
        addContentRow(b, id, QStringLiteral("txt"), large);
        whole << id;
        t.commit();
    }
    QStringList messages;
    QObject::connect(&b, &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) { messages << text; });
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        searchDamageThreads t(threads);
        messages.clear();
        RecordingList list;
        EXPECT_EQ(b.searchKeyToLVWNR(QString::fromUtf8("中文书库"), list, 1, QString()).partialValue(), whole.size());
        EXPECT_EQ(list.ids(), whole);
        ASSERT_EQ(messages.size(), spoiled.size()) << messages.join('\n').toStdString();
        for (qsizetype i = 0; i < spoiled.size(); ++i)
            EXPECT_TRUE(messages[i].contains(QLatin1Char('<') + spoiled[i] + QLatin1Char('>')))
                << cases[i].what << ": " << messages[i].toStdString();
        EXPECT_TRUE(b.lastError().isEmpty()) << b.lastError().toStdString();
    }
}
