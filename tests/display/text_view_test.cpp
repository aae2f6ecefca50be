// The shared text pane: a text opens with its first screen at once and is read behind it; when the reading has
// ended the pane holds exactly the decoded text, whatever its encoding, and places, searches and selections far
// into it reach the right characters.
#include "common/clsFilePath.h"
#include "display/CMediaShow.h"
#include "display/TextView.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "store/ctreebook.h"
#include "support/testsupport.h"
#include "textviewfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
using testsupport::oneCharLineEnds;

QString novel(qsizetype bytes, const QString &extra = QString())
{
    return testsupport::numberedNovel(bytes, extra);
}

using textviewfixture::expectWindowMatches;
using textviewfixture::waitFilled;
using TextViewTest = TextViewFixture;
} // namespace

TEST_F(TextViewTest, EveryEncodingIsReadWholeAndShownAsDecoded)
{
    const QString body = novel(400 * 1024, QStringLiteral("€ 𠀀 ㄅ"));
    // A run of Chinese longer than a piece with no byte a piece may end after, and a long line of ASCII.
    const QString longRun = QString(300 * 1024, QChar(0x4E2D));
    const QString longLine = QString(200 * 1024, QLatin1Char('x')) + QStringLiteral(" 末尾\r\n");
    const QString text = body + longRun + QStringLiteral("\r孤立的回车\r\n") + longLine + body.left(5000);
    QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray badBytes = platform::toAnsi(body.left(70000));
    // A lead byte before a line end, a lone high byte and a lead byte at the very end.
    badBytes += QByteArray("\x81\n\xFF abc\x80\r\n", 9) + platform::toAnsi(body.left(90000)) + QByteArray("\x81", 1);
    // Every two-byte pair the code page has, and those it has not, between line ends.
    QByteArray pairs;
    for (int round = 0; round < 8; ++round)
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail)
                pairs += QByteArray(1, char(lead)) + char(trail);
            pairs += "\r\n";
        }
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString expected; // empty: what the code page decoding makes of the bytes
    } cases[] = {
        {"gbk.txt", platform::toAnsi(text), text},
        {"utf8.txt", text.toUtf8(), text},
        {"utf8bom.txt", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), text},
        {"utf16.txt", QByteArray("\xFF\xFE") + utf16, text},
        {"bad.txt", badBytes, QString()},
        {"pairs.txt", pairs, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(QString::fromUtf8(c.name), c.bytes);
        const QString expected = oneCharLineEnds(c.expected.isEmpty() ? platform::fromAnsi(c.bytes) : c.expected);
        // What the pane showed before it read texts piece by piece.
        ASSERT_EQ(expected, oneCharLineEnds(clsFilePath().loadTxtFileWithConv(file)));
        ASSERT_TRUE(media->showfile(file, QStringLiteral("txt"), QString()));
        EXPECT_EQ(media->currentControl(), view);
        // The first screen is there at once, the rest is still being read.
        EXPECT_TRUE(view->filling());
        EXPECT_LE(view->windowLength(), TextView::kWindow + 4096);
        expectWindowMatches(view, expected);
        ASSERT_TRUE(waitFilled(view));
        EXPECT_EQ(view->length(), expected.size());
        EXPECT_TRUE(view->wholeText() == expected);
        // Windows anywhere in it show the same characters.
        for (qsizetype at : {expected.size() / 3, expected.size() - 10, qsizetype(70000), qsizetype(0)}) {
            view->select(at, 1, true);
            EXPECT_EQ(view->selectionStart(), at);
            expectWindowMatches(view, expected);
        }
    }
}

TEST_F(TextViewTest, ALibraryItemOpensAtOnceAndItsFirstTwoCharactersAreSelected)
{
    const QString text = novel(3 * 1024 * 1024);
    const QByteArray bytes = platform::toAnsi(text);
    // Showing the pane lets pending events in, so the counting behind may have ended by now: the box holding
    // a window only is what shows it opened at once.
    ASSERT_TRUE(media->showData(bytes, static_cast<int32_t>(bytes.size()), QStringLiteral("TXT"), QString(), 7));
    EXPECT_LE(view->document()->characterCount(), TextView::kWindow + 8192);
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("第1"));
    EXPECT_EQ(view->selectionStart(), 0);
    ASSERT_TRUE(waitFilled(view));
    EXPECT_TRUE(view->wholeText() == oneCharLineEnds(text));
    // The box never holds more than a window of it.
    EXPECT_LE(view->document()->characterCount(), TextView::kWindow + 8192);
    testsupport::saveScreenshot(host.get(), QStringLiteral("text_view_first_screen"));
}

TEST_F(TextViewTest, APlaceBeyondTheReadPartWaitsAndIsShownWhenReached)
{
    const QString text = oneCharLineEnds(novel(6 * 1024 * 1024));
    const QByteArray bytes = platform::toAnsi(text);
    open(bytes);
    ASSERT_TRUE(view->filling());
    const qsizetype place = text.size() * 9 / 10;
    view->select(place, 4);
    // Asked for at once, the place is what the pane reports, so a close now saves it and not the start.
    EXPECT_EQ(view->selectionStart(), place);
    EXPECT_EQ(view->readingPos(), place);
    ASSERT_TRUE(waitFilled(view));
    QApplication::processEvents();
    EXPECT_EQ(view->selectionStart(), place);
    EXPECT_EQ(view->selectionEnd(), place + 4);
    EXPECT_EQ(view->textCursor().selectedText(), text.mid(place, 4));
    EXPECT_TRUE(view->viewport()->rect().intersects(view->cursorRect()));
    EXPECT_EQ(view->readingPos(), place);
    // The pane's own scroll bar stands for the whole text.
    EXPECT_EQ(view->textScrollBar()->maximum(), text.size());
    EXPECT_GT(view->textScrollBar()->value(), text.size() * 8 / 10);
}

// Ctrl+End on a text still being read reaches the end of what has been read and says that more follows; the note
// goes once the text is all read, and Ctrl+End then reaches the real end without it.
TEST_F(TextViewTest, CtrlEndOnATextStillReadSaysMoreFollows)
{
    const QString text = oneCharLineEnds(novel(6 * 1024 * 1024));
    open(platform::toAnsi(text));
    ASSERT_TRUE(view->filling());
    auto *note = view->findChild<QLabel *>(QStringLiteral("fillProgress"));
    ASSERT_NE(note, nullptr);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(view->filling());
    EXPECT_LT(view->selectionStart(), text.size());
    EXPECT_EQ(view->selectionStart(), view->length());
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("文本还在读入"))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("后面还有内容"))) << note->text().toStdString();
    EXPECT_TRUE(view->viewport()->rect().intersects(view->cursorRect()));
    testsupport::saveScreenshot(host.get(), QStringLiteral("text_view_end_while_reading"));
    ASSERT_TRUE(waitFilled(view));
    QApplication::processEvents();
    EXPECT_FALSE(note->isVisible()) << note->text().toStdString();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->selectionStart(), text.size());
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(view->viewport()->rect().intersects(view->cursorRect()));
}

// The last reading place, put back as the text opens, waits for the counting to reach it. The reader who moves
// meanwhile keeps the move: the place is not taken over it later, and Ctrl+End says what it promised, standing
// above the line it reached rather than over it.
TEST_F(TextViewTest, AMoveOfTheReaderWhileAPlaceWaitsTakesItsPlace)
{
    const QString text = oneCharLineEnds(novel(6 * 1024 * 1024));
    struct Move
    {
        const char *name;
        std::function<void(TextView *)> make;
    };
    const Move moves[] = {
        {"Ctrl+End", [](TextView *v) { QTest::keyClick(v, Qt::Key_End, Qt::ControlModifier); }},
        {"PageDown", [](TextView *v) { QTest::keyClick(v, Qt::Key_PageDown); }},
        {"wheel",
         [](TextView *v) {
             const QPointF at(v->viewport()->width() / 2.0, v->viewport()->height() / 2.0);
             QWheelEvent wheel(at, v->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(v->viewport(), &wheel);
         }},
        {"scroll bar",
         [](TextView *v) {
             QScrollBar *bar = v->textScrollBar();
             // Below the thumb: a page on.
             QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 30));
         }},
    };
    for (const Move &move : moves) {
        SCOPED_TRACE(move.name);
        open(platform::toAnsi(text));
        ASSERT_TRUE(view->filling());
        auto *note = view->findChild<QLabel *>(QStringLiteral("fillProgress"));
        ASSERT_NE(note, nullptr);
        const qsizetype place = text.size() * 8 / 10;
        view->select(place, 5, true);
        ASSERT_TRUE(view->placeWaiting());
        view->setFocus();
        move.make(view);
        EXPECT_FALSE(view->placeWaiting());
        ASSERT_TRUE(view->filling());
        const qsizetype reached = view->topPosition();
        EXPECT_LT(reached, place);
        if (QLatin1String(move.name) == QLatin1String("Ctrl+End")) {
            EXPECT_TRUE(note->isVisible());
            EXPECT_TRUE(note->text().startsWith(QStringLiteral("文本还在读入"))) << note->text().toStdString();
            // The line reached is the bottom one: the note leaves it to be read.
            EXPECT_FALSE(note->geometry().intersects(view->cursorRect())) << "the note covers the line reached";
            testsupport::saveScreenshot(host.get(), QStringLiteral("text_view_end_over_a_waiting_place"));
        } else {
            EXPECT_FALSE(note->isVisible()) << note->text().toStdString();
        }
        ASSERT_TRUE(waitFilled(view));
        QApplication::processEvents();
        // Where the reader went, not the place that waited.
        EXPECT_EQ(view->topPosition(), reached);
        EXPECT_NE(view->readingPos(), place);
        EXPECT_FALSE(note->isVisible()) << note->text().toStdString();
    }
}

TEST_F(TextViewTest, ATextThatFitsTheBoxHasNothingToScrollUntilItOutgrowsIt)
{
    open(platform::toAnsi(QStringLiteral("一行字\r\n第二行")));
    ASSERT_TRUE(waitFilled(view));
    QApplication::processEvents();
    QScrollBar *bar = view->textScrollBar();
    EXPECT_EQ(bar->maximum(), 0);
    testsupport::saveScreenshot(host.get(), QStringLiteral("text_view_short_text"));
    // Lines typed past the bottom of the box make it scroll again over the whole text.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(view, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(bar->maximum(), view->length());
    EXPECT_GT(bar->value(), 0);
}

TEST_F(TextViewTest, SearchFindsAHitFarBeyondTheFirstScreenAndShowsIt)
{
    QString text = oneCharLineEnds(novel(2 * 1024 * 1024));
    const QString key = QStringLiteral("藏在深处的钥匙");
    const qsizetype at = text.size() * 4 / 5;
    text.insert(at, key);
    const qsizetype early = 100;
    text.insert(early, key);
    open(platform::toAnsi(text));
    ASSERT_TRUE(waitFilled(view));
    view->select(early + key.size(), 0);
    ASSERT_TRUE(view->findText(key));
    EXPECT_EQ(view->selectionStart(), at + key.size());
    EXPECT_EQ(view->textCursor().selectedText(), key);
    EXPECT_TRUE(view->viewport()->rect().intersects(view->cursorRect()));
    // Backwards from there it finds the first one again; beyond the last there is none.
    ASSERT_TRUE(view->findText(key, QTextDocument::FindBackward));
    EXPECT_EQ(view->selectionStart(), early);
    EXPECT_TRUE(view->viewport()->rect().intersects(view->cursorRect()));
    view->select(at + key.size() + 1, 0);
    EXPECT_FALSE(view->findText(key));
}

TEST_F(TextViewTest, ScrollingThroughKeepsTheSameLineUnderTheEyeAndTheWindowSmall)
{
    const QString text = oneCharLineEnds(novel(1024 * 1024));
    open(platform::toAnsi(text));
    view->setFocus();
    ASSERT_TRUE(waitFilled(view));
    // Page by page through a good part of the text by the keyboard, as a reader would.
    qsizetype lastTop = view->topPosition();
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(view, Qt::Key_PageDown);
        const qsizetype top = view->topPosition();
        ASSERT_GT(top, lastTop) << "page " << i;
        lastTop = top;
        ASSERT_LE(view->windowLength(), TextView::kWindow + 8192);
    }
    expectWindowMatches(view, text);
    EXPECT_GT(view->windowStart(), 0);
    // Ctrl+End reaches the true end, Ctrl+Home the true start.
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->selectionStart(), text.size());
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->selectionStart(), 0);
    EXPECT_EQ(view->topPosition(), 0);
    // Dragging the whole text's bar to the middle shows the middle.
    QScrollBar *bar = view->textScrollBar();
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_GT(view->topPosition(), text.size() - TextView::kWindow);
    expectWindowMatches(view, text);
}

TEST_F(TextViewTest, EditsAreKeptThroughWindowMovesAndSelectAllCopiesTheWholeText)
{
    const QString text = oneCharLineEnds(novel(1024 * 1024));
    open(platform::toAnsi(text));
    view->setFocus();
    // Typed during the reading, at the start.
    view->select(0, 0);
    QTest::keyClicks(view, QStringLiteral("AB"));
    ASSERT_TRUE(waitFilled(view));
    // Then far away, and back.
    const qsizetype far = text.size() / 2;
    view->select(far + 2, 0, true);
    QTest::keyClicks(view, QStringLiteral("CD"));
    view->select(0, 0, true);
    const QString expected = QStringLiteral("AB") + text.left(far) + QStringLiteral("CD") + text.mid(far);
    EXPECT_TRUE(view->wholeText() == expected);
    EXPECT_EQ(view->length(), expected.size());
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text() == expected);
}

TEST_F(TextViewTest, ClosingWhileReadingLeavesNothingRunningOnAGoneView)
{
    const QByteArray bytes = platform::toAnsi(novel(8 * 1024 * 1024));
    for (int i = 0; i < 3; ++i) {
        view->setAnsiText(bytes);
        ASSERT_TRUE(view->filling());
    }
    ASSERT_GT(TextView::tasksRunning(), 0);
    // The host and its pane go while their text is being read; the readers stop on their own, long before an
    // 8 MB text is read through, and nothing they hand back reaches the gone view (AddressSanitizer watches).
    media.reset();
    host.reset();
    EXPECT_TRUE(QTest::qWaitFor([] { return TextView::tasksRunning() == 0; }, 30000));
    QCoreApplication::processEvents();
}

TEST_F(TextViewTest, AStoredItemShowsItsStartWhileReadAndThenHoldsExactlyItsDecodedText)
{
    const QString body = novel(3 * 1024 * 1024, QStringLiteral("€ 𠀀"));
    QByteArray badBytes = platform::toAnsi(body.left(300000));
    badBytes += QByteArray("\x81\n\xFF abc\x80\r\n", 9) + platform::toAnsi(body) + QByteArray("\x81", 1);
    // No line end or other byte a piece may end after for longer than the start read before the first screen.
    const QString longRun = QString(700 * 1024, QChar(0x4E2D)) + QStringLiteral("\r\n") + body;
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool zed;
    } cases[] = {
        {"gbk", platform::toAnsi(body), true},
        {"gbk stored plain", platform::toAnsi(body), false},
        {"utf8 with bom", QByteArray("\xEF\xBB\xBF") + body.toUtf8(), true},
        {"bad bytes", badBytes, true},
        {"long run", platform::toAnsi(longRun), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = oneCharLineEnds(platform::fromAnsi(c.bytes));
        const qint32 id = storeItem(c.bytes, c.zed);
        QString gs;
        ASSERT_EQ(media->showLongText(book, id, QStringLiteral("长篇"), gs), c.bytes.size());
        EXPECT_EQ(gs, QStringLiteral("txt"));
        EXPECT_EQ(media->currentControl(), view);
        EXPECT_EQ(media->shownID(), id);
        EXPECT_TRUE(view->filling());
        expectWindowMatches(view, expected);
        ASSERT_TRUE(waitFilled(view));
        EXPECT_FALSE(view->isDamaged());
        EXPECT_EQ(view->length(), expected.size());
        EXPECT_TRUE(view->wholeText() == expected);
        for (qsizetype at : {expected.size() / 2, expected.size() - 10, qsizetype(0)}) {
            view->select(at, 1, true);
            EXPECT_EQ(view->selectionStart(), at);
            expectWindowMatches(view, expected);
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // A short item and an item of another format are read whole by the caller.
    QString gs;
    EXPECT_EQ(media->showLongText(book, storeItem(platform::toAnsi(body.left(1000)), true), QString(), gs), -1);
}

TEST_F(TextViewTest, AStoredItemFoundDamagedWhenReadToItsEndIsTakenOffAndReported)
{
    const QString text = novel(4 * 1024 * 1024);
    const QByteArray bytes = platform::toAnsi(text);
    const struct
    {
        const char *name;
        const char *sql; // what damages the row
        bool zed;
    } cases[] = {
        {"checksum", "UPDATE nr SET crc = crc + 1 WHERE id = ?", true},
        {"checksum of a plain row", "UPDATE nr SET crc = crc + 1 WHERE id = ?", false},
        {"stream cut short", "UPDATE nr SET nr = substr(nr, 1, length(nr) * 3 / 4) WHERE id = ?", true},
        {"size larger than the stream", "UPDATE nr SET size = size + 10 WHERE id = ?", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const qint32 id = storeItem(bytes, c.zed);
        book.myDB().Execute(QString::fromLatin1(c.sql), {id});
        QString gs;
        // The damage shows only when the whole has been read: at the latest when the pane has let pending
        // events in, which showing it may already do.
        QSignalSpy damaged(view, &TextView::damaged);
        ASSERT_GE(media->showLongText(book, id, QStringLiteral("长篇"), gs), 0);
        ASSERT_TRUE(waitFilled(view));
        EXPECT_EQ(damaged.count(), 1);
        EXPECT_TRUE(view->isDamaged());
        EXPECT_EQ(view->length(), 0);
        EXPECT_TRUE(view->document()->isEmpty());
        EXPECT_TRUE(view->wholeText().isEmpty());
        EXPECT_EQ(media->shownID(), 0);
        EXPECT_EQ(messages, QStringList{QStringLiteral("内容已损坏, 无法读取: <长篇>")});
    }
    testsupport::saveScreenshot(host.get(), QStringLiteral("text_view_damaged"));
}

TEST_F(TextViewTest, AStoredItemWhoseRestCannotBeReadIsTakenOffAndTheReasonGiven)
{
    const QByteArray bytes = platform::toAnsi(novel(3 * 1024 * 1024));
    for (bool zed : {true, false}) {
        SCOPED_TRACE(zed ? "compressed" : "as it is");
        messages.clear();
        const qint32 id = storeItem(bytes, zed);
        // Another file now stands under the library's name: the open library still reads the start, but the
        // rest is read from the file of that name, which is no longer it.
        const QString lib = book.myDBName();
        const QString other = dir.filePath(QStringLiteral("other.mdb"));
        book.closeDB(); // the copy is made of the whole file, its log written back
        ASSERT_TRUE(QFile::copy(lib, other));
        ASSERT_TRUE(book.openDB(lib));
        ASSERT_TRUE(QFile::remove(lib));
        ASSERT_TRUE(QFile::rename(other, lib));
        QString gs;
        QSignalSpy damaged(view, &TextView::damaged);
        ASSERT_GE(media->showLongText(book, id, QStringLiteral("长篇"), gs), 0);
        ASSERT_TRUE(waitFilled(view));
        EXPECT_EQ(damaged.count(), 1);
        EXPECT_TRUE(view->wholeText().isEmpty());
        EXPECT_EQ(media->shownID(), 0);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("无法读取: <长篇>: "))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QStringLiteral("已不是打开的那个文件"))) << messages[0].toStdString();
        // Opened again, the library shows the item whole.
        book.closeDB();
        ASSERT_TRUE(book.openDB(lib));
    }
}

TEST_F(TextViewTest, LargeTextsOpenedOneAfterAnotherEachHoldExactlyTheirOwnText)
{
    // Large enough that the memory of one is kept for the next: each must come out as itself all the same,
    // and one whose start cannot be read leaves nothing of the one before.
    const QString first = oneCharLineEnds(novel(24 * 1024 * 1024, QStringLiteral("甲")));
    const QString second = oneCharLineEnds(novel(23 * 1024 * 1024, QStringLiteral("乙乙")));
    const qint32 firstId = storeItem(platform::toAnsi(first), true, QStringLiteral("甲"));
    const qint32 secondId = storeItem(platform::toAnsi(second), true, QStringLiteral("乙"));
    const qint32 brokenId = storeItem(platform::toAnsi(second), true, QStringLiteral("丙"));
    const struct
    {
        qint32 id;
        const QString *text;
    } opens[] = {{firstId, &first}, {secondId, &second}, {firstId, &first}, {brokenId, nullptr}, {secondId, &second}};
    int step = 0;
    for (const auto &o : opens) {
        SCOPED_TRACE(step++);
        QString gs;
        if (!o.text) {
            book.myDB().Execute(QStringLiteral("UPDATE nr SET nr = X'00000000' || substr(nr, 5) WHERE id = ?"), {o.id});
            EXPECT_EQ(media->showLongText(book, o.id, QStringLiteral("长篇"), gs), -1);
            EXPECT_EQ(view->length(), 0);
            EXPECT_TRUE(view->wholeText().isEmpty());
            continue;
        }
        ASSERT_GE(media->showLongText(book, o.id, QStringLiteral("长篇"), gs), 0);
        ASSERT_TRUE(waitFilled(view));
        EXPECT_FALSE(view->isDamaged());
        EXPECT_EQ(view->length(), o.text->size());
        EXPECT_TRUE(view->wholeText() == *o.text);
    }
}

TEST_F(TextViewTest, TheWholeTextAskedForWhileAStoredItemIsReadIsWaitedForNeverItsStart)
{
    const QString text = oneCharLineEnds(novel(4 * 1024 * 1024));
    const qint32 id = storeItem(platform::toAnsi(text), true);
    QString gs;
    ASSERT_GE(media->showLongText(book, id, QStringLiteral("长篇"), gs), 0);
    ASSERT_TRUE(view->filling());
    EXPECT_TRUE(view->wholeText() == text);
    // And when the content proves damaged, nothing at all.
    book.myDB().Execute(QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {id});
    ASSERT_GE(media->showLongText(book, id, QStringLiteral("长篇"), gs), 0);
    ASSERT_TRUE(view->filling());
    view->setFocus();
    view->select(0, 0);
    QTest::keyClicks(view, QStringLiteral("AB"));
    EXPECT_TRUE(view->wholeText().isEmpty());
    EXPECT_TRUE(view->isDamaged());
}

TEST_F(TextViewTest, APlaceAskedForBeforeAStoredItemIsReadIsShownAndTheTextEndsExactlyAsDecoded)
{
    const QString body = novel(3 * 1024 * 1024, QStringLiteral("€ 𠀀"));
    QByteArray badBytes = platform::toAnsi(body.left(300000));
    badBytes += QByteArray("\x81\n\xFF abc\x80\r\n", 9) + platform::toAnsi(body);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"gbk", platform::toAnsi(novel(6 * 1024 * 1024))},
        {"four-byte characters and bad bytes", badBytes},
        {"utf8 with bom", QByteArray("\xEF\xBB\xBF") + body.toUtf8()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = oneCharLineEnds(platform::fromAnsi(c.bytes));
        const qint32 id = storeItem(c.bytes, true);
        QString gs;
        ASSERT_GE(media->showLongText(book, id, QStringLiteral("长篇"), gs), 0);
        // Asked for before anything of the rest has come in: the place waits for it.
        const qsizetype place = expected.size() * 9 / 10;
        view->select(place, 4, true);
        ASSERT_TRUE(view->placeWaiting());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view->placeWaiting(); }, 60000));
        EXPECT_EQ(view->selectionStart(), place);
        // A line end in the selection reads as the box's paragraph mark.
        EXPECT_EQ(view->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')),
                  expected.mid(place, 4));
        EXPECT_TRUE(view->viewport()->rect().intersects(view->cursorRect()));
        expectWindowMatches(view, expected);
        ASSERT_TRUE(waitFilled(view));
        EXPECT_EQ(view->length(), expected.size());
        EXPECT_TRUE(view->wholeText() == expected);
        expectWindowMatches(view, expected);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(TextViewTest, RunsOfTwoByteCharactersAreCountedAsTheyDecode)
{
    // A pair of bytes 0x81..0xFE that the code page does not make one character, to sit inside a run.
    QByteArray unmapped;
    for (int lead = 0x81; lead <= 0xFE && unmapped.isEmpty(); ++lead)
        for (int trail = 0x81; trail <= 0xFE && unmapped.isEmpty(); ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            if (platform::fromAnsi(pair, 2).size() != 1)
                unmapped = QByteArray(pair, 2);
        }
    const QByteArray run = platform::toAnsi(QStringLiteral("天下大势分久必合合久必分"));
    const struct
    {
        const char *name;
        QByteArray unit;
    } cases[] = {
        {"run after one ascii byte", "a" + run + run + "\r\n"},
        {"lone 0x80 in a run", run.left(6) + QByteArray("\x80", 1) + run + "\n"},
        {"0xFF in a run", run.left(4) + QByteArray("\xFF", 1) + run.left(9) + run + "\n"},
        {"pair the code page does not map", run.left(4) + unmapped + run + "\r\n"},
        {"ascii second byte", run.left(2) + QByteArray("\x81\x40", 2) + run + "\r\n"},
        {"cr alone and crlf inside runs", run.left(8) + "\r" + run.left(8) + "\r\n" + run},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        while (bytes.size() < 600 * 1024)
            bytes += c.unit;
        const QString expected = oneCharLineEnds(platform::fromAnsi(bytes));
        view->setAnsiText(bytes);
        ASSERT_TRUE(waitFilled(view));
        EXPECT_EQ(view->length(), expected.size());
        for (qsizetype at : {expected.size() / 2, expected.size() - 10}) {
            view->select(at, 1, true);
            EXPECT_EQ(view->selectionStart(), at);
            expectWindowMatches(view, expected);
        }
        EXPECT_TRUE(view->wholeText() == expected);
    }
}

TEST_F(TextViewTest, ASearchWhileAStoredItemIsReadFindsAHitFarBeyondTheFirstScreenAndShowsIt)
{
    QString text = oneCharLineEnds(novel(4 * 1024 * 1024));
    const QString key = QStringLiteral("藏在深处的钥匙");
    const qsizetype at = text.size() * 4 / 5;
    text.insert(at, key);
    const qint32 id = storeItem(platform::toAnsi(text), true);
    QString gs;
    ASSERT_GE(media->showLongText(book, id, QStringLiteral("长篇"), gs), 0);
    ASSERT_TRUE(view->filling());
    ASSERT_TRUE(view->findText(key));
    EXPECT_EQ(view->selectionStart(), at);
    EXPECT_EQ(view->textCursor().selectedText(), key);
    EXPECT_TRUE(view->viewport()->rect().intersects(view->cursorRect()));
    expectWindowMatches(view, text);
    EXPECT_FALSE(view->findText(key));

    // A key that is nowhere: none, and the text is whole all the same.
    ASSERT_GE(media->showLongText(book, id, QStringLiteral("长篇"), gs), 0);
    ASSERT_TRUE(view->filling());
    EXPECT_FALSE(view->findText(QStringLiteral("无此一句")));
    EXPECT_EQ(view->length(), text.size());

    // Found damaged while searched: nothing is found and the pane is emptied.
    book.myDB().Execute(QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {id});
    ASSERT_GE(media->showLongText(book, id, QStringLiteral("长篇"), gs), 0);
    ASSERT_TRUE(view->filling());
    EXPECT_FALSE(view->findText(key));
    EXPECT_TRUE(view->isDamaged());
    EXPECT_TRUE(view->document()->isEmpty());
}

TEST_F(TextViewTest, APlaceShownBeforeTheChecksumProvesWrongIsTakenOffWithTheRest)
{
    const QString text = oneCharLineEnds(novel(6 * 1024 * 1024));
    const qint32 id = storeItem(platform::toAnsi(text), true);
    // The stream inflates whole; only its checksum is wrong.
    book.myDB().Execute(QStringLiteral("UPDATE nr SET crc = crc + 1 WHERE id = ?"), {id});
    QString gs;
    ASSERT_GE(media->showLongText(book, id, QStringLiteral("长篇"), gs), 0);
    view->select(text.size() * 9 / 10, 4, true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view->filling(); }, 60000));
    EXPECT_TRUE(view->isDamaged());
    EXPECT_FALSE(view->placeWaiting());
    EXPECT_TRUE(view->document()->isEmpty());
    EXPECT_EQ(view->length(), 0);
    EXPECT_TRUE(view->wholeText().isEmpty());
    EXPECT_EQ(media->shownID(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("内容已损坏"))) << messages[0].toStdString();
}

// Where the reader is: the first character of the top line, which the view must put back at the top after a
// new layout, on the top line's first pixel.
bool atTopLine(TextView *view, qsizetype pos)
{
    const qsizetype local = pos - view->windowStart();
    if (local < 0 || local > view->windowLength())
        return false;
    QTextCursor at(view->document());
    at.setPosition(static_cast<int>(local));
    const QRect r = view->cursorRect(at);
    // The top line is the first one whose cursor stands below the viewport's top edge.
    return r.top() >= -1 && r.top() < r.height() && view->viewport()->rect().contains(r.center());
}

TEST_F(TextViewTest, TheFirstShownCharacterStaysAtTheTopThroughNewWidthsAndFonts)
{
    // Paragraphs long enough to wrap at every width used, so that a new width moves every line but the first
    // of each paragraph.
    const QString extra =
        QStringLiteral("滚滚长江东逝水，浪花淘尽英雄。是非成败转头空，青山依旧在，几度夕阳红。").repeated(3);
    struct Case
    {
        const char *name;
        qsizetype bytes; // a small text is held whole in the box, a large one only in a window
    };
    const Case cases[] = {{"small", 80 * 1024}, {"large", 5 * 1024 * 1024}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view->setFont(QFont());
        view->resize(600, 440);
        const QString text = oneCharLineEnds(novel(c.bytes, extra));
        open(platform::toAnsi(text));
        ASSERT_TRUE(waitFilled(view));
        // Far into the text, then on by pages as a reader clicks below the scroll bar's thumb; the caret stays
        // behind, off the screen.
        view->select(text.size() * 3 / 5, 0, true);
        QScrollBar *bar = view->textScrollBar();
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 30));
        const qsizetype place = view->topPosition();
        ASSERT_GT(place, text.size() / 2);
        ASSERT_TRUE(atTopLine(view, place));
        ASSERT_FALSE(view->viewport()->rect().intersects(view->cursorRect()));
        ASSERT_EQ(view->readingPos(), place);

        const std::pair<const char *, std::function<void()>> changes[] = {
            {"narrower", [this] { view->resize(350, 440); }},
            {"wider again", [this] { view->resize(600, 440); }},
            {"wider still", [this] { view->resize(900, 300); }},
            {"larger font",
             [this] {
                 QFont f = view->font();
                 f.setPointSizeF(f.pointSizeF() * 1.6);
                 view->setFont(f);
             }},
            {"back as it was",
             [this] {
                 view->setFont(QFont());
                 view->resize(600, 440);
             }},
        };
        for (const auto &[what, change] : changes) {
            SCOPED_TRACE(what);
            change();
            QApplication::processEvents();
            EXPECT_EQ(view->topPosition(), place);
            EXPECT_EQ(view->readingPos(), place);
            EXPECT_TRUE(atTopLine(view, place));
            expectWindowMatches(view, text);
        }
        // As it was at first, the place starts the top line again.
        EXPECT_EQ(view->windowStart() + view->cursorForPosition(QPoint(0, 1)).position(), place);
        if (QString::fromUtf8(c.name) == QStringLiteral("large"))
            testsupport::saveScreenshot(host.get(), QStringLiteral("text_view_place_kept"));
        // Scrolled on by the reader, the top is where that put it, and a new width keeps that.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 30));
        const qsizetype next = view->topPosition();
        EXPECT_GT(next, place);
        view->resize(420, 440);
        EXPECT_EQ(view->topPosition(), next);
        EXPECT_TRUE(atTopLine(view, next));
    }
}
