// The reading place in the browser's text pane: a new window width or a splitter move lays the lines out anew,
// and the place read stays at the top; closing the window then keeps that place, not where the old pixel
// offset would fall.
#include "browserfixture.h"

#include "browser/FormBook.h"
#include "display/TextView.h"
#include "support/testsupport.h"
#include "ui/LibraryPlaces.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>

namespace {
using namespace browserfixture;

class ReadingPlace : public BrowserTest
{
};

// The pane's top line starts at or holds pos, on its first pixel.
bool onTopLine(TextView *view, qsizetype pos)
{
    QTextCursor at(view->document());
    at.setPosition(static_cast<int>(pos - view->windowStart()));
    const QRect r = view->cursorRect(at);
    return r.top() >= -1 && r.top() < r.height();
}

// One notch of the mouse wheel downwards over the pane.
void readingPlaceWheelDown(TextView *view)
{
    QWidget *port = view->viewport();
    const QPointF at(port->width() / 2.0, port->height() / 2.0);
    QWheelEvent e(at, port->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(port, &e);
    QApplication::processEvents();
}
} // namespace

TEST_F(ReadingPlace, ANewWidthOrASplitterMoveKeepsThePlaceReadAndTheCloseSavesIt)
{
    const QString path = dataPath(QStringLiteral("place.mdb"));
    const Library lib = makeLibrary(path);
    // 400 lines, each wrapping differently at the two widths.
    QString text;
    for (int i = 1; i <= 400; ++i)
        text += QStringLiteral(
                    "第%1行 滚滚长江东逝水，浪花淘尽英雄。是非成败转头空，青山依旧在，几度夕阳红。白发渔樵江渚上，"
                    "惯看秋月春风。一壶浊酒喜相逢，古今多少事，都付笑谈中。\r\n")
                    .arg(i);
    qint32 id = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(path));
        id = b.insertText(lib.novels, QStringLiteral("长篇"), text, 0);
        b.closeDB();
    }
    text = testsupport::oneCharLineEnds(text);
    auto w = start(path);
    w->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w->width() == 1000; }));
    ASSERT_TRUE(w->gotoBookID(id, true, true));
    TextView *view = w->rt1;
    ASSERT_TRUE(view->isVisible());
    // Read on page by page, clicking below the scroll bar's thumb, then line by line on its arrow, to line 168.
    const qsizetype line168 = text.indexOf(QStringLiteral("第168行"));
    QScrollBar *bar = view->textScrollBar();
    for (int i = 0; i < 200 && view->topPosition() < text.indexOf(QStringLiteral("第150行")); ++i)
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 30));
    for (int i = 0; i < 200 && view->topPosition() < line168; ++i)
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
    const qsizetype place = view->topPosition();
    ASSERT_GE(place, line168);
    ASSERT_LT(place, text.indexOf(QStringLiteral("第170行")));
    ASSERT_FALSE(view->viewport()->rect().intersects(view->cursorRect()));
    ASSERT_EQ(w->getReadPos(), place);

    // Narrowed from 1000 to 700 pixels.
    w->resize(700, 700);
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w->width() == 700; }));
    QApplication::processEvents();
    EXPECT_EQ(view->topPosition(), place);
    EXPECT_TRUE(onTopLine(view, place));
    EXPECT_EQ(w->getReadPos(), place);

    // The splitter dragged 80 pixels to the right with the mouse, dropped over the text.
    const int paneWidth = view->width();
    QPushButton *button = w->CommResize;
    const QPoint grab(3, 40);
    QTest::mouseMove(button, grab);
    QTest::mousePress(button, Qt::LeftButton, {}, grab);
    QTest::mouseMove(button, grab + QPoint(80, 0));
    QTest::mouseRelease(button, Qt::LeftButton, {}, grab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->width() != paneWidth; }));
    QApplication::processEvents();
    EXPECT_EQ(view->topPosition(), place);
    EXPECT_TRUE(onTopLine(view, place));
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_place_after_splitter"));

    closeWindow(w);
    EXPECT_EQ(ini(QStringLiteral("place"), QStringLiteral("bookPos")), QString::number(place));
}

// The place read goes to the full-screen reader and back: scrolled with the wheel, the caret stays at the top of
// the item, off screen; Ctrl+F opens the reader on the first line shown, 退出 puts the pane back there, and the
// close saves it.
TEST_F(ReadingPlace, TheFullScreenReaderTakesThePlaceReadAndHandsItBack)
{
    const QString path = dataPath(QStringLiteral("place.mdb"));
    const Library lib = makeLibrary(path);
    QString text;
    for (int i = 1; i <= 300; ++i)
        text += QStringLiteral("第%1行 天下大势，分久必合，合久必分。\r\n").arg(i);
    qint32 id = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(path));
        id = b.insertText(lib.novels, QStringLiteral("长篇"), text, 0);
        b.closeDB();
    }
    text = testsupport::oneCharLineEnds(text);
    auto w = start(path);
    w->resize(900, 600);
    ASSERT_TRUE(w->gotoBookID(id, true, true));
    TextView *view = w->rt1;
    ASSERT_TRUE(view->isVisible());
    const qsizetype line64 = text.indexOf(QStringLiteral("第64行"));
    for (int i = 0; i < 200 && view->topPosition() < line64; ++i)
        readingPlaceWheelDown(view);
    const qsizetype place = view->topPosition();
    ASSERT_GE(place, line64);
    ASSERT_LT(place, text.indexOf(QStringLiteral("第80行")));
    ASSERT_EQ(view->selectionStart(), 0);
    ASSERT_FALSE(view->viewport()->rect().intersects(view->cursorRect()));

    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QApplication::processEvents();
    FormBook *book = w->book();
    ASSERT_NE(book, nullptr);
    ASSERT_TRUE(book->isVisible());
    book->setManualTicks(true);
    EXPECT_EQ(book->caretPos(), place);
    EXPECT_EQ(book->readingPos(), place);
    EXPECT_TRUE(onTopLine(book->rt1, place));
    testsupport::saveScreenshot(book, QStringLiteral("browser_place_in_reader"));

    QTest::mouseClick(book->cmdOK, Qt::LeftButton);
    ASSERT_FALSE(book->isVisible());
    EXPECT_EQ(view->selectionStart(), place);
    EXPECT_TRUE(onTopLine(view, place));
    EXPECT_EQ(w->getReadPos(), place);
    closeWindow(w);
    EXPECT_EQ(ini(QStringLiteral("place"), QStringLiteral("bookPos")), QString::number(place));
}

// A wrong password on a closed category is no place read: the list shown before goes at once (not after the
// password's check), the close keeps the novel and the place read in it, and the next start comes back there
// without asking that category's password, which is asked again only when the reader opens it.
TEST_F(ReadingPlace, AWrongPasswordOnAClosedCategoryKeepsThePlaceReadThroughARestart)
{
    const QString path = dataPath(QStringLiteral("place.mdb"));
    const Library lib = makeLibrary(path);
    QString text;
    for (int i = 1; i <= 300; ++i)
        text += QStringLiteral("第%1行 天下大势，分久必合，合久必分。\r\n").arg(i);
    qint32 id = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(path));
        id = b.insertText(lib.novels, QStringLiteral("长篇"), text, 0);
        b.closeDB();
    }
    text = testsupport::oneCharLineEnds(text);
    auto w = start(path);
    w->resize(900, 600);
    TextView *view = w->rt1;
    // A wrong password on the closed category, first with the novels' list shown, then with the novel read down
    // to line 64: no list stands under the closed category while its password is checked.
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.novels));
    ASSERT_TRUE(w->ListView1->isVisible());
    ASSERT_GT(w->ListView1->topLevelItemCount(), 0);
    qsizetype place = 0;
    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "the novel read" : "the novels' list shown");
        if (reading) {
            click(*w, node(*w, id));
            ASSERT_TRUE(view->isVisible());
            const qsizetype line64 = text.indexOf(QStringLiteral("第64行"));
            for (int i = 0; i < 200 && view->topPosition() < line64; ++i)
                readingPlaceWheelDown(view);
            place = view->topPosition();
            ASSERT_GE(place, line64);
            ASSERT_EQ(w->getReadPos(), place);
        }
        bool listShownAtPrompt = true;
        QString prompt;
        {
            User user({[&](QDialog *d) {
                listShownAtPrompt = w->ListView1->isVisible() && w->ListView1->topLevelItemCount() > 0;
                libraryfixture::refusePrompt(false, &prompt)(d);
            }});
            click(*w, node(*w, lib.secret));
            EXPECT_EQ(user.played(), 1);
        }
        EXPECT_EQ(prompt, QStringLiteral("请输入类型<保密资料>口令: "));
        EXPECT_FALSE(listShownAtPrompt) << "a list stood under the closed category";
        EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
        EXPECT_FALSE(w->ListView1->isVisible());
    }
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_wrong_password_place"));
    closeWindow(w);
    const QString section = ModPublic::librarySection(path);
    EXPECT_EQ(ini(section, QStringLiteral("currBookID")), ctreebook::recordKey(id));
    EXPECT_EQ(ini(section, QStringLiteral("bookPos")), QString::number(place));

    // The next start asks nothing and shows the novel where it was read.
    {
        User nobody;
        w = start();
        EXPECT_EQ(nobody.unexpected(), 0) << "a password was asked at the start";
    }
    ASSERT_NE(w->tvw1->currentItem(), nullptr);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, id));
    ASSERT_TRUE(w->rt1->isVisible());
    EXPECT_EQ(w->getReadPos(), place);
    EXPECT_TRUE(onTopLine(w->rt1, place));
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_place_after_wrong_password_restart"));
    // The closed category asks when the reader opens it.
    {
        QString prompt;
        User user({libraryfixture::refusePrompt(true, &prompt)});
        click(*w, node(*w, lib.secret));
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(prompt, QStringLiteral("请输入类型<保密资料>口令: "));
    }
    closeWindow(w);
    // Refused again: the place is still the novel's.
    EXPECT_EQ(ini(section, QStringLiteral("currBookID")), ctreebook::recordKey(id));
    EXPECT_EQ(ini(section, QStringLiteral("bookPos")), QString::number(place));
}
