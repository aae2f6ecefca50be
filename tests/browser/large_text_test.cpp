// A large text in the browser's text pane: a place asked for while the text is still read, and the window
// closed before it was reached, comes back after a restart and shows the characters that stand there.
#include "browserfixture.h"

#include "display/TextView.h"
#include "platform/codepage.h"
#include "support/testsupport.h"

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
