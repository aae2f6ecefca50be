// A long stored text goes through a nameless scratch file instead of memory: every window, place and search
// reaches the same characters as the decoded text, the window answers while the rest is read, and a scratch
// file that cannot be written leaves the start on screen with the reason, never a part passed off as the whole.
#include "display/CMediaShow.h"
#include "display/TextView.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "platform/scratchfolder.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/ctreebook.h"
#include "support/testsupport.h"
#include "textviewfixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
using testsupport::oneCharLineEnds;

using textviewfixture::expectWindowMatches;
using textviewfixture::storedForm;
using textviewfixture::waitFilled;

// Open files of this process that lie in `folder`: a nameless scratch file shows as "<folder>/#<inode> (deleted)".
int spoolOpenFilesIn(const QString &folder)
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(folder + QLatin1Char('/')))
            ++n;
    }
    return n;
}

class TextSpoolTest : public SpooledTextViewFixture
{
protected:
    // size: the stored row's, or -1 for any.
    void showItem(qint32 id, qsizetype size)
    {
        QString gs;
        const qint32 shown = media->showLongText(book, id, QStringLiteral("长篇"), gs);
        ASSERT_GE(shown, 0);
        if (size >= 0) {
            ASSERT_EQ(shown, size);
        }
        ASSERT_TRUE(view->spooled());
    }
};

// A stream of the bytes that stops halfway until released, as a slow disk would.
struct HeldStream
{
    QByteArray bytes;
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;

    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cv.notify_all();
    }
    TextView::StreamWhole stream(const std::shared_ptr<HeldStream> &self)
    {
        return [self](const streamDecoder::Sink &sink, QString &) {
            const qsizetype half = self->bytes.size() / 2;
            for (qsizetype at = 0; at < self->bytes.size(); at += 100000) {
                if (at >= half && at - 100000 < half) {
                    std::unique_lock<std::mutex> lock(self->mutex);
                    self->cv.wait_for(lock, std::chrono::seconds(60), [&] { return self->released; });
                }
                if (!sink(self->bytes.constData() + at, qMin<qsizetype>(100000, self->bytes.size() - at)))
                    return storedRowStream::Result::stopped;
            }
            return storedRowStream::Result::ok;
        };
    }
};
} // namespace

TEST_F(TextSpoolTest, EveryWindowOfAStreamedItemHoldsTheDecodedTextItsPlaceNames)
{
    const QString body = testsupport::numberedNovel(3 * 1024 * 1024, QStringLiteral("€"));
    QByteArray badBytes = platform::toAnsi(body.left(300000));
    badBytes += QByteArray("\x81\n\xFF abc\x80\r\n", 9) + platform::toAnsi(body) + QByteArray("\x81", 1);
    // Two-byte characters without any byte a piece may end after, far past a piece's length and the start.
    const QString longRun = QString(700 * 1024, QChar(0x4E2D)) + QStringLiteral("\r\n") + body;
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool zed;
    } cases[] = {
        {"gbk", platform::toAnsi(body), true},
        {"gbk stored plain", platform::toAnsi(body), false},
        {"bad bytes", badBytes, true},
        {"long run", platform::toAnsi(longRun), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = oneCharLineEnds(platform::fromAnsi(c.bytes));
        showItem(storeItem(c.bytes, c.zed), c.bytes.size());
        expectWindowMatches(view, expected);
        // The bytes are in a file of the scratch folder that has no name, not in memory.
        EXPECT_TRUE(QTest::qWaitFor([this] { return spoolOpenFilesIn(scratch) == 1; }, 30000));
        ASSERT_TRUE(waitFilled(view));
        EXPECT_FALSE(view->isDamaged());
        EXPECT_TRUE(view->spoolNotice().isEmpty()) << view->spoolNotice().toStdString();
        EXPECT_EQ(view->length(), expected.size());
        EXPECT_EQ(QDir(scratch).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
        for (const qsizetype at :
             {expected.size() / 2, qsizetype(700 * 1024 - 3), expected.size() - 10, expected.size(), qsizetype(0)}) {
            view->select(at, 1, true);
            EXPECT_EQ(view->selectionStart(), qMin(at, expected.size()));
            expectWindowMatches(view, expected);
        }
        EXPECT_TRUE(view->wholeText() == expected);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // Another text lets the scratch file go.
    view->setWholeText(QStringLiteral("短"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return spoolOpenFilesIn(scratch) == 0; }, 30000));
}

TEST_F(TextSpoolTest, APlaceFarAheadWaitsForTheStreamAndPagingFromItKeepsTheReadingPlace)
{
    const QString expected = oneCharLineEnds(testsupport::numberedNovel(4 * 1024 * 1024));
    showItem(storeItem(platform::toAnsi(expected), true), platform::toAnsi(expected).size());
    const qsizetype place = expected.lastIndexOf(QLatin1Char('\n'), expected.size() * 9 / 10) + 1;
    view->select(place, 4, true);
    ASSERT_TRUE(waitFilled(view));
    EXPECT_FALSE(view->placeWaiting());
    EXPECT_EQ(view->topPosition(), place);
    EXPECT_EQ(view->readingPos(), place);
    view->setFocus();
    qsizetype top = view->topPosition();
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(view, Qt::Key_PageDown);
        EXPECT_GT(view->topPosition(), top) << "page " << i;
        top = view->topPosition();
        expectWindowMatches(view, expected);
    }
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(view, Qt::Key_PageUp);
    // Back on the line the place is on.
    EXPECT_LE(view->topPosition(), place);
    EXPECT_GT(view->topPosition(), expected.lastIndexOf(QLatin1Char('\n'), place - 2));
    expectWindowMatches(view, expected);
}

TEST_F(TextSpoolTest, SearchWhileTheRestIsReadFindsEveryHitAcrossPiecesAndTheWindowAnswersMeanwhile)
{
    // Hits at the start, across the 1 MB slices a search takes and at the very end; GBK two-byte characters.
    QString text = oneCharLineEnds(testsupport::numberedNovel(3 * 1024 * 1024));
    const QString key = QStringLiteral("甲乙丙丁");
    QList<qsizetype> hits;
    for (const qsizetype at : {qsizetype(20), qsizetype(1 << 20) - 2, qsizetype(1 << 20) + 40000, text.size() * 3 / 4,
                               text.size() - key.size()}) {
        text.replace(at, key.size(), key);
        hits << at;
    }
    ASSERT_EQ(text.count(key), hits.size());
    auto held = std::make_shared<HeldStream>();
    held->bytes = platform::toAnsi(text);
    const contentCodec::StoredContent row = storedForm(held->bytes);
    ASSERT_TRUE(view->setStoredText(row, {}, held->stream(held)));
    expectWindowMatches(view, text);
    // The stream stops halfway; a tick of the window's clock lets it go on. A search that held the window
    // until the whole was read would see the clock tick only after it returned.
    int ticksDuringSearch = 0;
    bool searching = false;
    QTimer clock;
    clock.setInterval(0);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (searching) {
            ++ticksDuringSearch;
            held->release();
        }
    });
    clock.start();
    for (const qsizetype at : hits) {
        searching = true;
        const bool found = view->findText(key);
        searching = false;
        ASSERT_TRUE(found) << "hit at " << at;
        EXPECT_EQ(view->selectionStart(), at);
        EXPECT_EQ(view->selectionEnd(), at + key.size());
        expectWindowMatches(view, text);
    }
    EXPECT_GT(ticksDuringSearch, 0);
    EXPECT_FALSE(view->findText(key));
    // Backwards from the end, every hit again.
    for (auto it = hits.crbegin() + 1; it != hits.crend(); ++it) {
        ASSERT_TRUE(view->findText(key, QTextDocument::FindBackward)) << "hit at " << *it;
        EXPECT_EQ(view->selectionStart(), *it);
    }
    ASSERT_TRUE(waitFilled(view));
    EXPECT_EQ(view->length(), text.size());
}

// A find that waits for the rest of the text lets messages run: a close of its window meanwhile ends the find
// and is carried out after it, not under the find while it still works on the window.
TEST_F(TextSpoolTest, AWindowClosedDuringAFindStopsTheFindAndClosesAfterIt)
{
    QString text = oneCharLineEnds(testsupport::numberedNovel(3 * 1024 * 1024));
    const QString key = QStringLiteral("甲乙丙丁");
    text.replace(text.size() - key.size(), key.size(), key);
    auto held = std::make_shared<HeldStream>();
    held->bytes = platform::toAnsi(text);
    const contentCodec::StoredContent row = storedForm(held->bytes);
    ASSERT_TRUE(view->setStoredText(row, {}, held->stream(held)));
    bool searching = false;
    int closes = 0;
    bool closedAtOnce = false;
    bool shownAfterFind = false;
    QTimer clock;
    clock.setInterval(0);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (!searching || closes > 0)
            return;
        ++closes;
        closedAtOnce = host->close();
        // Without a stop the find would wait for the rest; let it come so that a missing stop fails, not hangs.
        held->release();
    });
    clock.start();
    searching = true;
    const bool found = view->findText(key);
    searching = false;
    shownAfterFind = host->isVisible();
    clock.stop();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(closedAtOnce) << "the close was carried out inside the find";
    EXPECT_FALSE(found) << "the find went on after the close";
    EXPECT_TRUE(shownAfterFind);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host->isVisible(); }, 5000)) << "the close was lost";
    held->release();
    ASSERT_TRUE(waitFilled(view));
}

TEST_F(TextSpoolTest, AScratchFileThatCannotBeWrittenLeavesTheStartShownAndSaysWhy)
{
    const QString expected = oneCharLineEnds(testsupport::numberedNovel(3 * 1024 * 1024));
    const QByteArray bytes = platform::toAnsi(expected);
    const qint32 id = storeItem(bytes, true);
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct
    {
        const char *name;
        QString folder;
        int nthWrite; // 0: no fault
        int error;    // what the user is told
    } cases[] = {
        {"disk full", scratch, 3, ENOSPC},
        {"failing disk at the first write", scratch, 1, EIO},
        {"folder cannot be made", blocker.fileName() + QStringLiteral("/sub"), 0, ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::setScratchFolder(c.folder);
        messages.clear();
        platform::IoFault::Plan plan;
        plan.op = platform::IoFault::Write;
        plan.nth = c.nthWrite;
        plan.error = c.error == EIO ? EIO : ENOSPC;
        plan.under = c.folder;
        {
            const platform::IoFaultScope fault(plan);
            QSignalSpy damaged(view, &TextView::damaged);
            showItem(id, bytes.size());
            ASSERT_TRUE(waitFilled(view));
            EXPECT_EQ(damaged.count(), 0);
        }
        EXPECT_FALSE(view->isDamaged());
        EXPECT_TRUE(view->spoolNotice().contains(platform::IoFault::reason(c.error)))
            << view->spoolNotice().toStdString();
        // The start stays, exactly as decoded; nothing of it passes for the whole text.
        EXPECT_GT(view->length(), 0);
        EXPECT_LT(view->length(), expected.size());
        expectWindowMatches(view, expected);
        view->select(view->length(), 0, true);
        expectWindowMatches(view, expected);
        EXPECT_TRUE(view->wholeText().isEmpty());
        EXPECT_FALSE(view->findText(QStringLiteral("第30000回")));
        // Said on the pane through every move.
        EXPECT_TRUE(view->findChild<QLabel *>(QStringLiteral("fillProgress"))->isVisible());
        EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("fillProgress"))->text(), view->spoolNotice());
        // It stands above the text, over no line of it.
        const QLabel *notice = view->findChild<QLabel *>(QStringLiteral("fillProgress"));
        const QRect noticeOnView(notice->mapTo(view, QPoint(0, 0)), notice->size());
        EXPECT_FALSE(noticeOnView.intersects(view->viewport()->geometry()));
        // The reading thread lets go of its scratch file when it ends, which may be just after the fill is seen.
        EXPECT_TRUE(QTest::qWaitFor([&] { return spoolOpenFilesIn(c.folder) == 0; }, 5000));
    }
    testsupport::saveScreenshot(host.get(), QStringLiteral("text_spool_start_only"));
    // The library was only read: the item is whole.
    QByteArray back;
    EXPECT_EQ(book.getNR(id, back), bytes.size());
    EXPECT_EQ(back, bytes);
}

TEST_F(TextSpoolTest, AStreamedItemFoundDamagedOrRewrittenIsTakenOffAndReportedAsAnyContent)
{
    const QByteArray bytes = platform::toAnsi(testsupport::numberedNovel(3 * 1024 * 1024));
    const struct
    {
        const char *name;
        const char *sql; // what happens to the row after its start is shown
        bool zed;
        QString message;
    } cases[] = {
        {"checksum", "UPDATE nr SET crc = crc + 1 WHERE id = ?", true, QStringLiteral("内容已损坏, 无法读取: <长篇>")},
        {"checksum of a plain row", "UPDATE nr SET crc = crc + 1 WHERE id = ?", false,
         QStringLiteral("内容已损坏, 无法读取: <长篇>")},
        {"stream cut short", "UPDATE nr SET nr = substr(nr, 1, length(nr) * 3 / 4) WHERE id = ?", true,
         QStringLiteral("内容已损坏, 无法读取: <长篇>")},
        {"size larger than the stream", "UPDATE nr SET size = size + 10 WHERE id = ?", true,
         QStringLiteral("内容已损坏, 无法读取: <长篇>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const qint32 id = storeItem(bytes, c.zed);
        book.myDB().Execute(QString::fromLatin1(c.sql), {id});
        QSignalSpy damaged(view, &TextView::damaged);
        showItem(id, -1);
        ASSERT_TRUE(waitFilled(view));
        EXPECT_EQ(damaged.count(), 1);
        EXPECT_TRUE(view->isDamaged());
        EXPECT_EQ(view->length(), 0);
        EXPECT_TRUE(view->document()->isEmpty());
        EXPECT_TRUE(view->wholeText().isEmpty());
        EXPECT_EQ(media->shownID(), 0);
        EXPECT_EQ(messages, QStringList{c.message});
    }
    // A row rewritten between the start shown and the stream of the rest hands on nothing of the new content.
    const qint32 id = storeItem(bytes, true);
    contentCodec::StoredContent start;
    QString gs;
    bool whole = true;
    ctreebook::StoredRowPlace place;
    ASSERT_TRUE(book.getNRStart(id, 64 * 1024, start, gs, whole, place));
    ASSERT_FALSE(whole);
    for (const char *sql : {"UPDATE nr SET crc = crc + 1 WHERE id = ?",
                            "UPDATE nr SET nr = zeroblob(length(nr)), crc = ? WHERE id = ?"}) {
        SCOPED_TRACE(sql);
        storeItem(bytes, true);
        const QVariantList args = QByteArray(sql).contains("crc = ?") ? QVariantList{start.crc, id} : QVariantList{id};
        book.myDB().Execute(QString::fromLatin1(sql), args);
        qint64 handedOn = 0;
        QString why;
        EXPECT_EQ(storedRowStream::run(
                      place, start,
                      [&handedOn](const char *, int64_t size) {
                          handedOn += size;
                          return true;
                      },
                      why),
                  storedRowStream::Result::failed);
        EXPECT_EQ(handedOn, 0);
        EXPECT_EQ(why, QStringLiteral("内容已被另一程序改写"));
    }
}

TEST_F(TextSpoolTest, ASecondViewReadsTheSameTextWithoutACopyGrowsWithItAndOutlivesTheFirst)
{
    const QString expected = oneCharLineEnds(testsupport::numberedNovel(3 * 1024 * 1024, QStringLiteral("€")));
    const struct
    {
        const char *name;
        bool spooled;
        TextView::SourceKind kind;
    } cases[] = {
        {"scratch file", true, TextView::SourceKind::scratchFile},
        {"bytes in memory", false, TextView::SourceKind::bytes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto held = std::make_shared<HeldStream>();
        held->bytes = platform::toAnsi(expected);
        const contentCodec::StoredContent row = storedForm(held->bytes);
        ASSERT_TRUE(c.spooled ? view->setStoredText(row, {}, held->stream(held)) : view->setStoredText(row));
        // A wider window of its own, as the full-screen reader holds, at another size.
        auto second = std::make_unique<TextView>(host.get());
        second->setWindowing(40000, 8000, 4096);
        second->setGeometry(0, 0, 400, 300);
        second->show();
        second->showSourceOf(*view);
        EXPECT_TRUE(second->sharesSourceWith(*view));
        EXPECT_EQ(second->sourceKind(), c.kind);
        expectWindowMatches(second.get(), expected);
        // Still read (the stream waits halfway): a place beyond what is read waits in the second view too.
        EXPECT_TRUE(second->filling());
        second->select(expected.size() - 20, 3, true);
        EXPECT_TRUE(second->placeWaiting());
        // The first view moves on to another text meanwhile: the reading goes on for the second.
        view->setWholeText(QStringLiteral("短"));
        held->release();
        ASSERT_TRUE(waitFilled(second.get()));
        EXPECT_EQ(second->sourceKind(), c.kind);
        EXPECT_TRUE(second->spoolNotice().isEmpty()) << second->spoolNotice().toStdString();
        EXPECT_EQ(second->length(), expected.size());
        EXPECT_EQ(second->selectionStart(), expected.size() - 20);
        EXPECT_EQ(second->textCursor().selectedText(), expected.mid(expected.size() - 20, 3));
        for (const qsizetype at : {qsizetype(0), expected.size() / 3, expected.size() - 100, expected.size() / 2}) {
            second->select(at, 2, true);
            EXPECT_EQ(second->selectionStart(), at);
            expectWindowMatches(second.get(), expected);
        }
        if (c.spooled) {
            EXPECT_EQ(spoolOpenFilesIn(scratch), 1);
        }
        const QString key = expected.mid(expected.size() - 30, 12);
        const qsizetype hit = expected.indexOf(key, second->selectionEnd());
        EXPECT_TRUE(second->findText(key));
        EXPECT_EQ(second->selectionStart(), hit);
        // The last view on it lets the scratch file go.
        second.reset();
        EXPECT_TRUE(QTest::qWaitFor([this] { return spoolOpenFilesIn(scratch) == 0; }, 30000));
    }
    // A short decoded text is shared as it is.
    view->setWholeText(QStringLiteral("一行\r\n两行"));
    TextView third(host.get());
    third.showSourceOf(*view);
    EXPECT_EQ(third.sourceKind(), TextView::SourceKind::decoded);
    EXPECT_EQ(third.wholeText(), QStringLiteral("一行\n两行"));
}
