// A large text in the browser's text pane: a place asked for while the text is still read, and the window
// closed before it was reached, comes back after a restart and shows the characters that stand there; the
// full-screen reader shows the pane's text read through the same scratch file, never joined whole.
#include "browserfixture.h"

#include "browser/FormBook.h"
#include "display/TextView.h"
#include "platform/codepage.h"
#include "platform/scratchfolder.h"
#include "support/testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace browserfixture;

namespace {
class BrowserLargeText : public BrowserTest
{
protected:
    // The novel of the library made large; the text as the pane counts it.
    QString enlargeNovel(const Library &lib)
    {
        const QString text = testsupport::numberedNovel(6 * 1024 * 1024);
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        QByteArray bytes = platform::toAnsi(text);
        EXPECT_TRUE(b.putNR(lib.novel, bytes));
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
