// A large text in the manager's text pane: the window keeps answering while it is read, at any font and window
// size; a save while it is read writes the whole text; the place read last comes back after a restart.
// The text's size in megabytes is ZELVANE_LARGE_TEXT_MB (6 by default, so a sanitizer build stays quick).
#include "managerfixture.h"

#include "display/TextView.h"
#include "platform/codepage.h"
#include "support/testsupport.h"
#include "ui/ModPublicSettings.h"

#include <QElapsedTimer>
#include <QTest>

#include <cstdlib>

using namespace managerfixture;

namespace {
qsizetype largeTextBytes()
{
    const char *mb = std::getenv("ZELVANE_LARGE_TEXT_MB");
    const int n = mb ? std::atoi(mb) : 0;
    return qsizetype(n > 0 ? n : 6) * 1024 * 1024;
}

// A character of four bytes in each line makes the pane decode every piece to count it, its slowest way of
// reading.
QString largeText(qsizetype bytes)
{
    return testsupport::numberedNovel(bytes, QStringLiteral("𠀀"));
}

using testsupport::oneCharLineEnds;

// The lateness of a 10 ms timer, the longest seen, while it runs.
class LoopWatch
{
public:
    LoopWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed() / 1000000;
            m_worst = qMax(m_worst, now - m_last - 10);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 worstMs() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

class ManagerLargeTextTest : public ManagerTest
{
protected:
    // The novel of the library made large.
    Library largeLibrary(const QString &text)
    {
        const Library lib = makeLibrary(dataPath(QStringLiteral("大书库.mdb")));
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        QByteArray bytes = platform::toAnsi(text);
        EXPECT_TRUE(b.putNR(lib.novel, bytes));
        b.closeDB();
        return lib;
    }
    static QByteArray contentOf(const QString &path, qint32 id)
    {
        ctreebook b;
        EXPECT_TRUE(b.openDB(path));
        QByteArray bytes;
        b.getNR(id, bytes);
        b.closeDB();
        return bytes;
    }
    static void showNovel(FormZelvaneManager &w, const Library &lib)
    {
        click(w, node(w, lib.literature));
        click(w, node(w, lib.novels));
        doubleClick(w, node(w, lib.novel));
        ASSERT_EQ(w.cmedia()->currentControl(), w.rt1);
    }
    static bool waitFilled(FormZelvaneManager &w)
    {
        return QTest::qWaitFor([&w] { return !w.rt1->filling(); }, 120000);
    }
};
} // namespace

TEST_F(ManagerLargeTextTest, TheWindowKeepsAnsweringAtAnyFontAndClosesWhileReading)
{
    const QString text = largeText(largeTextBytes());
    const Library lib = largeLibrary(text);
    for (const int points : {9, 14, 24}) {
        SCOPED_TRACE(points);
        auto w = start(lib.path);
        w->resize(1270, 880);
        ModPublic::FontRecord font = Settings::program().font(settings::keys::textFont);
        font.Size = static_cast<float>(points);
        Settings::program().setFont(settings::keys::textFont, font);
        w->setAllFont();
        ASSERT_EQ(w->rt1->font().pointSize(), points);
        showNovel(*w, lib);
        ASSERT_TRUE(w->rt1->filling());
        {
            // Reading on while the rest is read: the event loop is never held up.
            LoopWatch watch;
            w->rt1->setFocus();
            for (int i = 0; i < 20; ++i) {
                QTest::keyClick(w->rt1, Qt::Key_PageDown);
                QTest::qWait(15);
            }
            ASSERT_TRUE(waitFilled(*w));
            w->rt1->select(text.size() / 2, 4, true);
            QTest::qWait(50);
            // A window that stops answering is held up for seconds or minutes. The bound leaves room for a
            // slow sanitized build on a busy machine; the benchmark measures the real stall (about 2 ms).
            EXPECT_LE(watch.worstMs(), 1000);
        }
        EXPECT_EQ(w->rt1->length(), oneCharLineEnds(text).size());

        // Opened again and closed at once, while it is still being read: the window closes.
        showNovel(*w, lib);
        ASSERT_TRUE(w->rt1->filling());
        ASSERT_TRUE(w->close());
        EXPECT_FALSE(w->isVisible());
        w.reset();
    }
}

TEST_F(ManagerLargeTextTest, ASaveWhileTheTextIsReadWritesTheWholeText)
{
    const QString text = largeText(largeTextBytes());
    const Library lib = largeLibrary(text);
    auto w = start(lib.path);
    showNovel(*w, lib);
    ASSERT_TRUE(w->rt1->filling());
    // An edit on the first screen, saved at once.
    w->rt1->setFocus();
    w->rt1->select(0, 0);
    QTest::keyClicks(w->rt1, QStringLiteral("A"));
    QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w->panelText(1), QStringLiteral("红楼梦 内容被保存。"));
    EXPECT_TRUE(contentOf(lib.path, lib.novel) == platform::toAnsi(QStringLiteral("A") + text));
}

TEST_F(ManagerLargeTextTest, ThePlaceReadLastComesBackAfterARestartAlsoWhenClosedWhileReading)
{
    const QString text = oneCharLineEnds(largeText(largeTextBytes()));
    const Library lib = largeLibrary(text);
    const qsizetype place = text.size() * 9 / 10;
    {
        auto w = start(lib.path);
        showNovel(*w, lib);
        ASSERT_TRUE(waitFilled(*w));
        w->rt1->select(place, 0);
        w->close();
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto w = start(lib.path);
        ASSERT_EQ(w->cmedia()->currentControl(), w->rt1);
        // The first run closes before the text is read as far as the place; the place is kept all the same.
        if (run == 0) {
            ASSERT_TRUE(w->rt1->filling());
            w->close();
            continue;
        }
        ASSERT_TRUE(waitFilled(*w));
        QApplication::processEvents();
        EXPECT_EQ(w->rt1->selectionStart(), place);
        EXPECT_EQ(w->rt1->textCursor().selectedText(), text.mid(place, 4));
        EXPECT_TRUE(w->rt1->viewport()->rect().intersects(w->rt1->cursorRect()));
        w->close();
    }
}

TEST_F(ManagerLargeTextTest, ASaveWhileADamagedTextIsReadIsRefusedAndTheItemKeptAsItWas)
{
    const QString text = largeText(largeTextBytes());
    const Library lib = largeLibrary(text);
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        b.myDB().Execute(QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {lib.novel});
        b.closeDB();
    }
    auto w = start(lib.path);
    showNovel(*w, lib);
    // Usually the start is on screen while the rest is read and the damage is not known yet; a fast machine may
    // have read it all already, and then the damage is shown before the keys come. Either way nothing is saved.
    const bool stillReading = w->rt1->filling();
    if (stillReading) {
        EXPECT_FALSE(w->rt1->document()->isEmpty());
    }
    w->rt1->setFocus();
    w->rt1->select(0, 0);
    QTest::keyClicks(w->rt1, QStringLiteral("A"));
    QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_NE(w->panelText(1), QStringLiteral("红楼梦 内容被保存。"));
    EXPECT_TRUE(w->rt1->isDamaged());
    if (stillReading) {
        EXPECT_TRUE(w->rt1->document()->isEmpty());
    }
    // The row is as it was: its bytes and its (wrong) checksum.
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib.path));
    contentCodec::StoredContent row;
    QString gs;
    ASSERT_TRUE(b.getNRStored(lib.novel, row, gs));
    QByteArray plain;
    CompressZIt zip;
    EXPECT_EQ(contentCodec::decode(row.bytes, row.zed, row.size, row.crc - 1, zip, plain),
              contentCodec::ReadResult::ok);
    EXPECT_TRUE(plain == platform::toAnsi(text));
    b.closeDB();
}
