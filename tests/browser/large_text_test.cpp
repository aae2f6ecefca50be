// A large text in the browser's text pane: a place asked for while the text is still read, and the window
// closed before it was reached, comes back after a restart and shows the characters that stand there; the
// full-screen reader shows the pane's text read through the same scratch file, never joined whole, and so do its
// previous and next steps and its automatic scroll into the next item.
#include "browserfixture.h"

#include "browser/FormBook.h"
#include "display/TextView.h"
#include "platform/codepage.h"
#include "platform/scratchfolder.h"
#include "support/testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

using namespace browserfixture;

namespace {
class BrowserLargeText : public BrowserTest
{
protected:
    // The novel of the library (or another text item) made large; the text as the pane counts it.
    QString enlargeNovel(const Library &lib, qint32 id = 0)
    {
        const QString text = testsupport::numberedNovel(6 * 1024 * 1024);
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        QByteArray bytes = platform::toAnsi(text);
        EXPECT_TRUE(b.putNR(id > 0 ? id : lib.novel, bytes));
        b.closeDB();
        return testsupport::oneCharLineEnds(text);
    }
};
} // namespace

TEST_F(BrowserLargeText, APlaceAskedForWhileTheTextIsReadComesBackAfterARestart)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("大书库.mdb")));
    const QString text = enlargeNovel(lib);
    const qsizetype place = text.size() * 9 / 10;
    {
        auto w = start(lib.path);
        ASSERT_TRUE(w->gotoBookID(lib.novel, true, false));
        ASSERT_EQ(w->rt1->isVisible(), true);
        // Asked for while the text is read, and closed before it is reached: the place is what is kept.
        w->rt1->select(place, 4, true);
        ASSERT_TRUE(w->rt1->placeWaiting());
        closeWindow(w);
    }
    auto w = start(lib.path);
    ASSERT_TRUE(w->rt1->isVisible());
    // Whether the place still waits for the text or has been reached already, it is the reading place.
    EXPECT_EQ(w->rt1->readingPos(), place);
    ASSERT_TRUE(QTest::qWaitFor([&w] { return !w->rt1->placeWaiting(); }, 60000));
    EXPECT_EQ(w->rt1->selectionStart(), place);
    EXPECT_EQ(w->rt1->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')),
              text.mid(place, 4));
    // On the top line, as it was left.
    const qsizetype top = w->rt1->topPosition();
    EXPECT_LE(top, place);
    EXPECT_FALSE(text.mid(top, place - top).contains(QLatin1Char('\n')));
    EXPECT_TRUE(w->rt1->viewport()->rect().intersects(w->rt1->cursorRect()));
    closeWindow(w);
}

namespace {
// The characters the box shows are those of the whole text at its window.
void largeTextExpectWindow(TextView *view, const QString &whole)
{
    QString shown = view->document()->toRawText();
    shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    EXPECT_TRUE(shown == whole.mid(view->windowStart(), shown.size())) << "window at " << view->windowStart();
}
} // namespace

TEST_F(BrowserLargeText, TheReaderShowsTheSpooledPaneTextAtItsPlacesWithoutJoiningIt)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("大书库.mdb")));
    const QString text = enlargeNovel(lib);
    platform::setScratchFolder(dataPath(QStringLiteral("scratch")));
    TextView::setSpoolFrom(1024 * 1024);
    {
        auto w = start(lib.path);
        ASSERT_TRUE(w->gotoBookID(lib.novel, true, false));
        ASSERT_EQ(w->rt1->sourceKind(), TextView::SourceKind::scratchFile);
        const qsizetype caret = text.size() * 2 / 3;
        w->rt1->select(caret, 0, true);
        // Opened at once, while the pane's text may still be read.
        QTest::mouseClick(w->Command4, Qt::LeftButton);
        FormBook *book = w->book();
        ASSERT_NE(book, nullptr);
        book->setManualTicks(true);
        EXPECT_TRUE(book->rt1->sharesSourceWith(*w->rt1));
        EXPECT_EQ(book->rt1->sourceKind(), TextView::SourceKind::scratchFile);
        EXPECT_EQ(book->Label1->text(), QStringLiteral("文学/小说/红楼梦"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !book->rt1->filling(); }, 60000));
        EXPECT_EQ(book->rt1->length(), text.size());
        EXPECT_EQ(book->caretPos(), caret);
        largeTextExpectWindow(book->rt1, text);
        // Places across the text: the reader's window holds the characters that stand there.
        for (const qsizetype at : {qsizetype(0), text.size() / 5, text.size() / 2, text.size() - 50, text.size()}) {
            book->showAtTop(at);
            largeTextExpectWindow(book->rt1, text);
            EXPECT_LE(book->rt1->topPosition(), at);
            EXPECT_GE(book->rt1->topPosition(), at - 2048) << "place " << at;
        }
        // Paging from the middle moves on and keeps every window true to the text.
        book->rt1->select(text.lastIndexOf(QLatin1Char('\n'), text.size() / 2) + 1, 0, true);
        qsizetype top = book->rt1->topPosition();
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(book->rt1, Qt::Key_PageDown);
            EXPECT_GT(book->rt1->topPosition(), top) << "page " << i;
            top = book->rt1->topPosition();
            largeTextExpectWindow(book->rt1, text);
        }
        // Still no whole copy in the reader.
        EXPECT_EQ(book->rt1->sourceKind(), TextView::SourceKind::scratchFile);
        testsupport::saveScreenshot(book, QStringLiteral("reader_spooled_text"));
        // 退出 hands the reading place back to the pane.
        const qsizetype reading = book->readingPos();
        QTest::mouseClick(book->cmdOK, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(book->isVisible());
        EXPECT_EQ(w->rt1->selectionStart(), reading);
        closeWindow(w);
    }
    TextView::setSpoolFrom(0);
    platform::setScratchFolder(QString());
}

// Ctrl+End in the full-screen reader on a text still being read: the end of what has been read, and a note that
// more follows, gone once the whole is read; Ctrl+End then reaches the real end.
TEST_F(BrowserLargeText, CtrlEndInTheReaderOnATextStillReadSaysMoreFollows)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("大书库.mdb")));
    const QString text = enlargeNovel(lib);
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, false));
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    FormBook *book = w->book();
    ASSERT_NE(book, nullptr);
    book->setManualTicks(true);
    ASSERT_TRUE(book->rt1->filling()) << "nothing more is taken in while no event runs";
    auto *note = book->rt1->findChild<QLabel *>(QStringLiteral("fillProgress"));
    ASSERT_NE(note, nullptr);
    QTest::keyClick(book->rt1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_LT(book->caretPos(), text.size());
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("文本还在读入"))) << note->text().toStdString();
    testsupport::saveScreenshot(book, QStringLiteral("reader_end_while_reading"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !book->rt1->filling(); }, 60000));
    QApplication::processEvents();
    EXPECT_FALSE(note->isVisible());
    QTest::keyClick(book->rt1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(book->caretPos(), text.size());
    EXPECT_FALSE(note->isVisible());
    largeTextExpectWindow(book->rt1, text);
    book->close();
    closeWindow(w);
}

// The last reading place, put back as the item opens, waits for the text to be read, in the pane and in the
// reader opened over it. Ctrl+End in the reader meanwhile goes to the end of what has been read and says so; the
// old place is not taken over it later, and 退出 hands back where the reader went.
TEST_F(BrowserLargeText, CtrlEndInTheReaderBeforeTheLastPlaceIsReachedStaysWhereItWent)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("大书库.mdb")));
    const QString text = enlargeNovel(lib);
    const qsizetype place = text.size() * 3 / 4;
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, false));
    w->rt1->select(place, 4, true);
    ASSERT_TRUE(w->rt1->placeWaiting());
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    FormBook *book = w->book();
    ASSERT_NE(book, nullptr);
    book->setManualTicks(true);
    ASSERT_TRUE(book->rt1->placeWaiting()) << "nothing more is taken in while no event runs";
    auto *note = book->rt1->findChild<QLabel *>(QStringLiteral("fillProgress"));
    ASSERT_NE(note, nullptr);
    QTest::keyClick(book->rt1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(book->rt1->placeWaiting());
    const qsizetype reached = book->caretPos();
    EXPECT_LT(reached, place);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("文本还在读入"))) << note->text().toStdString();
    testsupport::saveScreenshot(book, QStringLiteral("reader_end_over_the_last_place"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !book->rt1->filling(); }, 60000));
    QApplication::processEvents();
    EXPECT_EQ(book->caretPos(), reached);
    EXPECT_FALSE(note->isVisible());
    QTest::mouseClick(book->cmdOK, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w->rt1->readingPos(), reached);
    closeWindow(w);
}

TEST_F(BrowserLargeText, TheReaderStepsIntoALargeItemThroughThePaneWithoutJoiningIt)
{
    // 红楼梦 (short) is followed by 静夜思, made large, the last item under 文学.
    const Library lib = makeLibrary(dataPath(QStringLiteral("大书库.mdb")));
    const QString text = enlargeNovel(lib, lib.poem);
    platform::setScratchFolder(dataPath(QStringLiteral("scratch")));
    TextView::setSpoolFrom(1024 * 1024);
    {
        auto w = start(lib.path);
        ASSERT_TRUE(w->gotoBookID(lib.novel, true, false));
        QTest::mouseClick(w->Command4, Qt::LeftButton);
        FormBook *book = w->book();
        ASSERT_NE(book, nullptr);
        book->setManualTicks(true);
        ASSERT_EQ(book->Label1->text(), QStringLiteral("文学/小说/红楼梦"));
        const QString shortText = testsupport::oneCharLineEnds(kNovelText);
        ASSERT_EQ(book->text(), shortText);

        // The first screen of the large item at once, from the pane's own scratch file, at its start.
        auto expectLargeAtStart = [&] {
            EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poem));
            EXPECT_TRUE(book->rt1->sharesSourceWith(*w->rt1));
            EXPECT_EQ(book->rt1->sourceKind(), TextView::SourceKind::scratchFile);
            EXPECT_EQ(book->caretPos(), 0);
            EXPECT_EQ(book->rt1->topPosition(), 0);
            EXPECT_EQ(book->windowStart(), 0);
            EXPECT_TRUE(book->rt1->document()
                            ->toRawText()
                            .replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
                            .startsWith(text.left(40)));
            // The title names what is shown.
            EXPECT_EQ(book->Label1->text(), QStringLiteral("文学/诗词/静夜思"));
        };
        QTest::mouseClick(book->Command6, Qt::LeftButton);
        expectLargeAtStart();
        EXPECT_EQ(book->rt1->hasFocus() || !book->isActiveWindow(), true);
        testsupport::saveScreenshot(book, QStringLiteral("reader_stepped_to_large_text"));
        // Paging through it keeps every window true to the text, and it is never joined.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !book->rt1->filling(); }, 60000));
        EXPECT_EQ(book->rt1->length(), text.size());
        book->showAtTop(text.size() / 2);
        largeTextExpectWindow(book->rt1, text);
        EXPECT_EQ(book->rt1->sourceKind(), TextView::SourceKind::scratchFile);

        // The previous item comes back whole, from its start.
        QTest::mouseClick(book->Command5, Qt::LeftButton);
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));
        EXPECT_EQ(book->text(), shortText);
        EXPECT_EQ(book->caretPos(), 0);

        // The scroll runs to the end of the short text and, after the pause, on into the large item.
        QTest::mouseClick(book->Command1, Qt::LeftButton);
        ASSERT_TRUE(book->scrolling());
        bool paused = false;
        for (int i = 0; i < 20000 && book->scrolling() && !paused; ++i)
            paused = book->pausingAtEnd() || !book->tick();
        ASSERT_TRUE(book->pausingAtEnd());
        book->tick(); // the pause ends
        expectLargeAtStart();
        ASSERT_TRUE(book->scrolling());
        QScrollBar *bar = book->rt1->verticalScrollBar();
        const int first = bar->value();
        for (int i = 0; i < 30 && book->scrolling(); ++i)
            book->tick();
        EXPECT_GT(bar->value(), first);
        // At the end of what has been read so far (nothing more is taken in while no event runs) the scroll
        // waits for the rest instead of taking it for the end of the item.
        ASSERT_TRUE(book->rt1->filling());
        book->showAtTop(book->rt1->length());
        for (int i = 0; i < 500; ++i)
            ASSERT_TRUE(book->tick());
        EXPECT_TRUE(book->scrolling());
        EXPECT_FALSE(book->pausingAtEnd());
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poem));

        // Near its real end: the last item, so after the pause the scroll ends on its text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !book->rt1->filling(); }, 60000));
        book->showAtTop(text.size() - 50);
        paused = false;
        for (int i = 0; i < 20000 && book->scrolling() && !paused; ++i)
            paused = book->pausingAtEnd() || !book->tick();
        ASSERT_TRUE(book->pausingAtEnd());
        EXPECT_EQ(bar->value(), bar->maximum());
        largeTextExpectWindow(book->rt1, text);
        book->tick();
        EXPECT_FALSE(book->scrolling());
        EXPECT_TRUE(book->stopFlag());
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poem));
        EXPECT_EQ(bar->value(), bar->maximum()); // not back at its start
        EXPECT_GT(book->rt1->topPosition(), text.size() - 5000);
        EXPECT_TRUE(book->rt1->sharesSourceWith(*w->rt1));
        EXPECT_EQ(book->rt1->sourceKind(), TextView::SourceKind::scratchFile);
        book->close();
        closeWindow(w);
    }
    TextView::setSpoolFrom(0);
    platform::setScratchFolder(QString());
}
