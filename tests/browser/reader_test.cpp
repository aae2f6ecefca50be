// The full-screen reader: opening from the main window, its pace, automatic scrolling through the items of a
// category, Esc, handing the reading place back, activation, its settings section, and passwords asked above it.
#include "browserfixture.h"

#include "browser/FormBook.h"
#include "common/SettingKeys.h"
#include "common/Settings.h"
#include "common/gui/CommonDialog.h"
#include "support/testsupport.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/Modtooltip.h"
#include "ui/TooltipWindow.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

namespace {
using namespace browserfixture;

// A category of three items: a text longer than the box's window, a picture, and a short last text; when
// asked, a protected category after it.
struct Shelf
{
    QString path;
    qint32 books = 0, longText = 0, picture = 0, lastText = 0, secret = 0, secretText = 0;
    QString text; // of longText, as the main window's pane counts it
};

QString longText(int lines)
{
    QString t;
    for (int i = 0; i < lines; ++i)
        t += QStringLiteral("第%1行 天下大势，分久必合，合久必分。周末七国分争，并入于秦。\r\n")
                 .arg(i, 5, 10, QLatin1Char('0'));
    return t;
}

Shelf makeShelf(const QString &path, int lines, bool withSecret = false)
{
    Shelf s;
    s.path = path;
    ctreebook b;
    EXPECT_TRUE(b.createBookMDB(path));
    EXPECT_TRUE(b.openDB(path));
    s.books = b.insertPathBT(QStringLiteral("书架"), 1, 0);
    const QString text = longText(lines);
    s.longText = b.insertText(s.books, QStringLiteral("长篇"), text, 0);
    QByteArray png = pngBytes();
    s.picture = b.insertOrUpdateBin(s.books, QStringLiteral("插图"), png, static_cast<qint32>(png.size()),
                                    QStringLiteral("png"), 32);
    s.lastText = b.insertText(s.books, QStringLiteral("末篇"), QStringLiteral("全书完。"), 0);
    if (withSecret) {
        s.secret = b.insertPathBT(QStringLiteral("保密资料"), 1, 0);
        s.secretText = b.insertText(s.secret, QStringLiteral("日记"), QStringLiteral("今天天气很好。"), 0);
        qint32 id = s.secret;
        EXPECT_TRUE(b.putPasswd(kSecretPassword, id));
    }
    b.closeDB();
    s.text = text;
    s.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

class Reader : public BrowserTest
{
protected:
    // Opens the item in the main window and the reader on it with 全屏阅读.
    FormBook *openReader(FormZelvaneBrowser &w, qint32 id, int caret = -1)
    {
        EXPECT_TRUE(w.gotoBookID(id, true, false));
        QApplication::processEvents();
        if (caret >= 0) {
            QTextCursor c = w.rt1->textCursor();
            c.setPosition(caret);
            w.rt1->setTextCursor(c);
        }
        QTest::mouseClick(w.Command4, Qt::LeftButton);
        QApplication::processEvents();
        FormBook *book = w.book();
        EXPECT_NE(book, nullptr);
        if (book)
            book->setManualTicks(true);
        return book;
    }
    static void key(FormBook *book, Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(book->rt1, k, mods);
        QApplication::processEvents();
    }
    // Runs the scroll until it waits at an end of text (true) or stops; at most `limit` steps.
    static bool runToEndPause(FormBook *book, int limit = 20000)
    {
        for (int i = 0; i < limit && book->scrolling(); ++i) {
            if (book->pausingAtEnd())
                return true;
            book->tick();
        }
        return false;
    }
};

TEST_F(Reader, OpensOnTheTextPaneWithTitleAndCaret)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    FormBook *book = openReader(*w, lib.novel, 4);
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(book->isVisible());
    EXPECT_EQ(book->Label1->text(), QStringLiteral("文学/小说/红楼梦"));
    EXPECT_EQ(book->rt1->toPlainText(), w->rt1->toPlainText());
    EXPECT_EQ(book->caretPos(), 4);
    EXPECT_EQ(book->selectionLength(), 5);
    EXPECT_TRUE(book->Frame1->isHidden());
    // The button row along the bottom, 退出 at the right edge, the title ending where 滚动 begins.
    EXPECT_EQ(book->cmdOK->geometry().right(), book->width() - 3);
    EXPECT_EQ(book->Label1->geometry().right() + 1, book->Command1->x() - 2 + 2);
    EXPECT_EQ(book->cmdOK->geometry().bottom(), book->height() - 3);
    testsupport::saveScreenshot(book, QStringLiteral("reader_opened"));
}

TEST_F(Reader, BackgroundPictureShowsBehindTheText)
{
    QImage picture(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor(120 + x / 4, 160 + y / 4, 200));
    const QString file = dataPath(QStringLiteral("背景.png"));
    ASSERT_TRUE(picture.save(file));
    setIni(QStringLiteral("系统设置"), QStringLiteral("TextWinBackPicFile"), file);
    setIni(QStringLiteral("系统设置"), QStringLiteral("TextWinBackPicSHowTime"), QStringLiteral("30"));
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    FormBook *book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    EXPECT_FALSE(ModPublic::picture(book->Picture1).isNull());
    EXPECT_EQ(book->rt1->palette().color(QPalette::Base).alpha(), 0);
    testsupport::saveScreenshot(book, QStringLiteral("reader_background"));
}

TEST_F(Reader, HiddenTextPaneOpensNothing)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novels, true, false));
    ASSERT_FALSE(w->rt1->isVisible());
    w->showFullScreenText();
    EXPECT_TRUE(w->book() == nullptr || !w->book()->isVisible());
}

TEST_F(Reader, RightClickChangesThePaceAndWraps)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    FormBook *book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    const int width = book->rt1->width();
    const struct
    {
        int sleep;
        int x;
        int expected;
    } cases[] = {{15, width * 3 / 4, 0}, {0, width / 4, 15}, {0, width / 2, 15}, {6, width / 2 + 1, 7}, {6, 3, 5}};
    for (const auto &c : cases) {
        w->setWSleep(c.sleep);
        QTest::mouseClick(book->rt1->viewport(), Qt::RightButton, {}, QPoint(c.x, 20));
        EXPECT_EQ(w->wSleep(), c.expected) << "from " << c.sleep << " at x " << c.x;
    }
    // The pace is the browser's setting: the next save keeps it.
    w->setWSleep(15);
    QTest::mouseClick(book->rt1->viewport(), Qt::RightButton, {}, QPoint(width - 5, 20));
    book->close();
    closeWindow(w);
    EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("wSleep")), QStringLiteral("0"));
}

TEST_F(Reader, AStoredPaceOutsideTheClicksRoundIsItsNearestEndAndStillWraps)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    const struct
    {
        const char *stored;
        int read;
        bool rightHalf;
        int afterClick;
    } cases[] = {{"999999", 15, true, 0}, {"1e12", 15, true, 0}, {"-4294967296", 0, false, 15}, {"16", 15, false, 14}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        setIni(QStringLiteral("系统设置"), QStringLiteral("wSleep"), QString::fromLatin1(c.stored));
        auto w = start(lib.path);
        EXPECT_EQ(w->wSleep(), c.read);
        FormBook *book = openReader(*w, lib.novel);
        ASSERT_NE(book, nullptr);
        const int width = book->rt1->width();
        QTest::mouseClick(book->rt1->viewport(), Qt::RightButton, {}, QPoint(c.rightHalf ? width - 5 : 3, 20));
        EXPECT_EQ(w->wSleep(), c.afterClick);
        book->close();
        closeWindow(w);
    }
}

TEST_F(Reader, ScrollsThroughTheCategoryAndStopsAtItsLastItem)
{
    const Shelf s = makeShelf(dataPath(QStringLiteral("shelf.mdb")), 1500);
    ASSERT_GT(s.text.size(), FormBook::kWindow);
    auto w = start(s.path);
    FormBook *book = openReader(*w, s.longText);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->text(), s.text);
    // Close to the end, so the run is short.
    key(book, Qt::Key_End, Qt::ControlModifier);
    QScrollBar *bar = book->rt1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 50);
    bar->setValue(bar->maximum() - 40);
    QTest::mouseClick(book->Command1, Qt::LeftButton);
    ASSERT_TRUE(book->scrolling());
    EXPECT_FALSE(book->stopFlag());
    ASSERT_TRUE(runToEndPause(book));
    // One pixel a step, to the very end of the text.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(book->text().endsWith(QStringLiteral("并入于秦。\n")));

    // After the pause: the picture, which gives no text, and the main window selects it.
    book->tick(); // the pause ends
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, s.picture));
    EXPECT_TRUE(book->text().isEmpty());
    EXPECT_EQ(book->Label1->text(), QStringLiteral("书架/插图")); // the title names what is shown
    ASSERT_TRUE(runToEndPause(book));
    book->tick();
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, s.lastText));
    EXPECT_EQ(book->text(), QStringLiteral("全书完。"));
    EXPECT_EQ(book->Label1->text(), QStringLiteral("书架/末篇"));
    ASSERT_TRUE(runToEndPause(book));
    // The last item of the category: nothing further, and the scroll ends on its text instead of restarting it.
    book->tick();
    EXPECT_FALSE(book->scrolling());
    EXPECT_TRUE(book->stopFlag());
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, s.lastText));
    EXPECT_EQ(book->text(), QStringLiteral("全书完。"));
    EXPECT_FALSE(book->tick());
}

TEST_F(Reader, ScrollShowsTheLastLinesBeforeTheNextItem)
{
    // Small and large print: the end of the text is a screen's worth of lines further at either size.
    for (const double points : {9.0, 20.0}) {
        SCOPED_TRACE(points);
        const Shelf s = makeShelf(dataPath(QStringLiteral("shelf%1.mdb").arg(points)), 299);
        auto w = start(s.path);
        FormBook *book = openReader(*w, s.longText);
        ASSERT_NE(book, nullptr);
        QFont font = book->rt1->font();
        font.setPointSizeF(points);
        book->rt1->setFont(font);
        book->showText(s.text);
        QTest::mouseClick(book->Command1, Qt::LeftButton);
        ASSERT_TRUE(runToEndPause(book, 100000));
        // Paused at the end with the last line on screen, the main window still on the long text.
        QScrollBar *bar = book->rt1->verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->maximum());
        QTextCursor last(book->rt1->document());
        last.setPosition(static_cast<int>(s.text.indexOf(QStringLiteral("第00298行")) - book->windowStart()));
        const QRect line = book->rt1->cursorRect(last);
        EXPECT_GE(line.top(), 0);
        EXPECT_LE(line.bottom(), book->rt1->viewport()->height());
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, s.longText));
        // Then the next item.
        book->tick();
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, s.picture));
        book->close();
        closeWindow(w);
    }
}

TEST_F(Reader, StepsThroughTheWholeTextWithItsWindow)
{
    const Shelf s = makeShelf(dataPath(QStringLiteral("shelf.mdb")), 3000);
    auto w = start(s.path);
    FormBook *book = openReader(*w, s.longText);
    ASSERT_NE(book, nullptr);
    // Page by page from the top: the top line is always the next line of the whole text, across windows.
    auto topLine = [&] {
        const int at = book->readingPos();
        const int lineStart = at > 0 ? s.text.lastIndexOf(QLatin1Char('\n'), at - 1) + 1 : 0;
        return s.text.mid(lineStart, 7);
    };
    EXPECT_EQ(topLine(), QStringLiteral("第00000行"));
    for (int i = 0; i < 200 && book->windowStart() == 0; ++i)
        key(book, Qt::Key_PageDown);
    EXPECT_GT(book->windowStart(), 0);
    const QString before = topLine();
    key(book, Qt::Key_PageDown);
    const QString after = topLine();
    EXPECT_GT(after, before);
    // And back, page by page, across the window's other edge to the first line.
    QString previous = topLine();
    for (int i = 0; i < 400 && previous != QStringLiteral("第00000行"); ++i) {
        key(book, Qt::Key_PageUp);
        const QString now = topLine();
        ASSERT_LT(now, previous);
        previous = now;
    }
    EXPECT_EQ(book->windowStart(), 0);
    EXPECT_EQ(topLine(), QStringLiteral("第00000行"));
    // Ctrl+End shows the last line at the bottom; Ctrl+Home the first at the top.
    key(book, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(book->caretPos(), s.text.size());
    EXPECT_EQ(book->rt1->verticalScrollBar()->value(), book->rt1->verticalScrollBar()->maximum());
    EXPECT_TRUE(book->atTextEnd());
    key(book, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(book->readingPos(), 0);
    EXPECT_EQ(topLine(), QStringLiteral("第00000行"));
}

TEST_F(Reader, ClosingTheMainWindowWhileScrollingKeepsTheBackgroundInterval)
{
    setIni(QStringLiteral("系统设置"), QStringLiteral("TextWinBackPicSHowTime"), QStringLiteral("45"));
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    FormBook *book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    QTest::mouseClick(book->Command1, Qt::LeftButton);
    ASSERT_TRUE(book->scrolling());
    EXPECT_EQ(w->backPicShowTime(), 0); // no background change while scrolling
    closeWindow(w);
    EXPECT_EQ(ini(QStringLiteral("系统设置"), QStringLiteral("TextWinBackPicSHowTime")), QStringLiteral("45"));
}

TEST_F(Reader, FirstEscStopsTheNextCloses)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    FormBook *book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    QTextCursor c = w->rt1->textCursor();
    const int mainCaret = c.position();
    key(book, Qt::Key_Escape);
    EXPECT_TRUE(book->isVisible());
    EXPECT_TRUE(book->stopFlag());
    key(book, Qt::Key_Escape);
    EXPECT_FALSE(book->isVisible());
    EXPECT_EQ(w->rt1->textCursor().position(), mainCaret); // Esc leaves the main window's caret
    // The stop flag lives on: the next opening closes at the first Esc.
    book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(book->isVisible());
    key(book, Qt::Key_Escape);
    EXPECT_FALSE(book->isVisible());
    // Scrolling clears the flag again; Esc on 滚动 stops it.
    book = openReader(*w, lib.novel);
    QTest::mouseClick(book->Command1, Qt::LeftButton);
    EXPECT_FALSE(book->stopFlag());
    QTest::keyClick(book->Command1, Qt::Key_Escape);
    EXPECT_TRUE(book->stopFlag());
    EXPECT_TRUE(book->isVisible());
}

TEST_F(Reader, ExitAndAClickOutsideHandBackTheReadingPlace)
{
    const Shelf s = makeShelf(dataPath(QStringLiteral("shelf.mdb")), 400);
    auto w = start(s.path);
    FormBook *book = openReader(*w, s.longText);
    ASSERT_NE(book, nullptr);
    // Automatic scrolling never moves the caret: after a while of it the caret is off screen.
    QTest::mouseClick(book->Command1, Qt::LeftButton);
    for (int i = 0; i < 1500; ++i)
        book->tick();
    const int place = book->readingPos();
    ASSERT_GT(place, 100);
    EXPECT_EQ(book->caretPos(), 0);
    EXPECT_EQ(s.text.at(place - 1), QLatin1Char('\n')); // a line's first character

    // A left click on the window outside its controls hands the place over and leaves the reader open.
    QTest::mouseClick(book, Qt::LeftButton, {}, QPoint(1, book->height() - 4));
    EXPECT_TRUE(book->isVisible());
    EXPECT_EQ(w->rt1->textCursor().selectionStart(), place);

    QTextCursor c = w->rt1->textCursor();
    c.setPosition(0);
    w->rt1->setTextCursor(c);
    QTest::mouseClick(book->cmdOK, Qt::LeftButton);
    EXPECT_FALSE(book->isVisible());
    const QTextCursor back = w->rt1->textCursor();
    EXPECT_EQ(back.selectionStart(), place);
    EXPECT_EQ(back.selectionEnd() - back.selectionStart(), 8);
    EXPECT_EQ(w->getReadPos(), place);
}

TEST_F(Reader, ActivationKeepsThePlaceTheReaderReached)
{
    const Shelf s = makeShelf(dataPath(QStringLiteral("shelf.mdb")), 400);
    auto w = start(s.path);
    FormBook *book = openReader(*w, s.longText, 3);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->caretPos(), 3);
    // Read on: some pages down, the caret on a later line.
    for (int i = 0; i < 5; ++i)
        key(book, Qt::Key_PageDown);
    const int place = book->readingPos();
    ASSERT_GT(place, 100);
    const int top = book->rt1->verticalScrollBar()->value();

    // The main window, then a modal window of the program over the reader (as the rest window comes), then the
    // reader again: the place stays.
    w->activateWindow();
    QApplication::processEvents();
    book->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(book->isActiveWindow());
    EXPECT_EQ(book->readingPos(), place);
    EXPECT_EQ(book->rt1->verticalScrollBar()->value(), top);
    {
        QDialog rest(w.get());
        rest.setModal(true);
        rest.show();
        rest.activateWindow();
        QApplication::processEvents();
        rest.accept();
    }
    book->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(book->isActiveWindow());
    EXPECT_EQ(book->readingPos(), place);
    EXPECT_EQ(book->rt1->verticalScrollBar()->value(), top);

    // The next button replaces the text and the title with what it shows; an activation keeps both.
    QTest::mouseClick(book->Command6, Qt::LeftButton);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, s.picture));
    EXPECT_EQ(book->Label1->text(), QStringLiteral("书架/插图"));
    QTest::mouseClick(book->Command6, Qt::LeftButton);
    EXPECT_EQ(book->text(), QStringLiteral("全书完。"));
    EXPECT_EQ(book->Label1->text(), QStringLiteral("书架/末篇"));
    QTest::mouseClick(book->Command5, Qt::LeftButton);
    EXPECT_EQ(book->Label1->text(), QStringLiteral("书架/插图"));
    QTest::mouseClick(book->Command6, Qt::LeftButton);
    w->activateWindow();
    QApplication::processEvents();
    book->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(book->text(), QStringLiteral("全书完。"));
    EXPECT_EQ(book->Label1->text(), QStringLiteral("书架/末篇"));

    // A new opening from the main window shows what it hands over, title and caret with it.
    ASSERT_TRUE(w->gotoBookID(s.longText, true, false));
    QApplication::processEvents();
    QTextCursor c = w->rt1->textCursor();
    c.setPosition(7);
    w->rt1->setTextCursor(c);
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(book->text(), s.text);
    EXPECT_EQ(book->Label1->text(), QStringLiteral("书架/长篇"));
    EXPECT_EQ(book->caretPos(), 7);
    EXPECT_EQ(book->selectionLength(), 5);
}

TEST_F(Reader, ClosingWritesItsFontSection)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    FormBook *book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    book->setfc(0x0000FF); // red
    QPalette pal = book->rt1->palette();
    pal.setColor(QPalette::Base, QColor(0, 0, 0x80));
    book->rt1->setPalette(pal);
    book->close();
    const QString section = QStringLiteral("全屏文本浏览字体");
    for (const char *k : {"name", "size", "bold", "Underline", "Charset", "Italic", "Weight", "Strikethrough"})
        EXPECT_NE(ini(section, QString::fromUtf8(k)), QStringLiteral("<missing>")) << k;
    EXPECT_EQ(ini(section, QStringLiteral("背景颜色")), QString::number(0x800000));
    EXPECT_EQ(ini(section, QStringLiteral("字符颜色")), QString::number(0x0000FF));
}

// A reader whose text was zoomed past the sizes a font setting takes keeps the largest one, 512 points.
TEST_F(Reader, AFontZoomedPastTheSettingsSizesIsKeptAtTheLargest)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    FormBook *book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    QFont big = book->rt1->font();
    big.setPointSizeF(513);
    book->rt1->setFont(big);
    book->close();
    EXPECT_EQ(ini(QStringLiteral("全屏文本浏览字体"), QStringLiteral("size")), QStringLiteral("512"));
}

TEST_F(Reader, OverABackgroundPictureTheSectionKeepsTheBackgroundColourAndAFontName)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(90, 140, 200));
    const QString file = dataPath(QStringLiteral("背景.png"));
    ASSERT_TRUE(picture.save(file));
    setIni(QStringLiteral("系统设置"), QStringLiteral("TextWinBackPicFile"), file);
    setIni(QStringLiteral("系统设置"), QStringLiteral("TextWinBackPicSHowTime"), QStringLiteral("30"));
    setIni(QStringLiteral("系统设置"), QStringLiteral("全屏背景颜色"), QString::number(0x203040));
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    FormBook *book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->rt1->palette().color(QPalette::Base).alpha(), 0); // see-through over the picture
    QTest::mouseClick(book->cmdOK, Qt::LeftButton);
    const QString section = QStringLiteral("全屏文本浏览字体");
    EXPECT_EQ(ini(section, QStringLiteral("背景颜色")), QString::number(0x203040));
    EXPECT_FALSE(ini(section, QStringLiteral("name")).isEmpty());
    EXPECT_EQ(ini(section, QStringLiteral("name")), QFontInfo(book->rt1->font()).family());
}

TEST_F(Reader, ClosingRemovesOnlyItsOwnTooltips)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    Modtooltip::destroyTooltipWindows();
    Modtooltip::createTooltipWindow(w.get(), true);
    FormBook *book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(Modtooltip::tooltipWindowCount(), 2);
    book->close();
    ASSERT_EQ(Modtooltip::tooltipWindowCount(), 1);
    ASSERT_NE(Modtooltip::currentTooltipWindow(), nullptr);
    EXPECT_EQ(Modtooltip::currentTooltipWindow()->parentWidget(), w.get());
    Modtooltip::destroyTooltipWindows();
}

TEST_F(Reader, LineCountAndLineSteps)
{
    const Shelf s = makeShelf(dataPath(QStringLiteral("shelf.mdb")), 300);
    auto w = start(s.path);
    FormBook *book = openReader(*w, s.longText);
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(book->VScroll1->isHidden());
    EXPECT_FALSE(book->VScroll1->isEnabled());
    // 300 lines and the empty one after the last line end, each narrower than the screen.
    EXPECT_EQ(book->GetLineCount(), 301);
    book->showText(QStringLiteral("一\n二\n三"));
    EXPECT_EQ(book->GetLineCount(), 3);
    // A line far wider than the screen wraps.
    book->showText(QString(2000, QChar(0x4E00)));
    EXPECT_GT(book->GetLineCount(), 2);

    book->showText(s.text);
    QScrollBar *bar = book->rt1->verticalScrollBar();
    book->ScrollDown();
    book->ScrollDown();
    const int two = bar->value();
    EXPECT_GT(two, 0);
    book->ScrollUp();
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), two);
}

TEST_F(Reader, ColourGoesToTheTextWithoutInsertingAny)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    FormBook *book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    book->showText(QString());
    book->setfc(0x00FF00);
    EXPECT_TRUE(book->rt1->toPlainText().isEmpty());
    book->showText(QStringLiteral("绿色的字"));
    const QTextCharFormat f = book->rt1->document()->begin().begin().fragment().charFormat();
    EXPECT_EQ(f.foreground().color(), QColor(0, 255, 0));
}

// Over a background picture the text box is see-through: the colour dialog of the main window's text pane and of
// the reader starts from the setting's colour, and 确定 without a change keeps it.
TEST_F(Reader, TheColourDialogOverABackgroundPictureStartsFromTheSetting)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(90, 140, 200));
    const QString file = dataPath(QStringLiteral("背景.png"));
    ASSERT_TRUE(picture.save(file));
    setIni(QStringLiteral("系统设置"), QStringLiteral("TextWinBackPicFile"), file);
    setIni(QStringLiteral("系统设置"), QStringLiteral("TextWinBackPicSHowTime"), QStringLiteral("30"));
    setIni(QStringLiteral("系统设置"), QStringLiteral("文本框背景颜色"), QString::number(0x203040));
    setIni(QStringLiteral("系统设置"), QStringLiteral("全屏背景颜色"), QString::number(0x605040));
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    FormBook *book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    const struct
    {
        const char *window;
        QTextEdit *pane;
        QPushButton *button;
        const settings::Entry &setting;
        QColor colour;
    } cases[] = {{"main", w->rt1, w->Command3, settings::keys::textBack, QColor(0x40, 0x30, 0x20)},
                 {"reader", book->rt1, book->Command3, settings::keys::fullScreenBack, QColor(0x40, 0x50, 0x60)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        ASSERT_EQ(c.pane->palette().color(QPalette::Base).alpha(), 0) << "see-through over the picture";
        c.button->window()->activateWindow();
        QApplication::processEvents();
        QColor offered;
        testsupport::User user({[&](QDialog *d) {
            auto *dialog = qobject_cast<QColorDialog *>(d);
            ASSERT_NE(dialog, nullptr);
            offered = dialog->currentColor();
            testsupport::saveScreenshot(dialog, QStringLiteral("reader_colour_dialog_") + QLatin1String(c.window));
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }});
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(offered, c.colour);
        EXPECT_EQ(Settings::program().colour(c.setting), c.colour);
    }
}

// The real font dialog opens on the saved face: 确定 without a change keeps the family, the size (half points
// included), bold and slant, in the main window's text pane and in the reader, for families whose regular style
// is not called "Regular".
TEST_F(Reader, TheFontDialogConfirmedWithoutAChangeKeepsTheSavedFont)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    FormBook *book = openReader(*w, lib.novel);
    ASSERT_NE(book, nullptr);
    const struct
    {
        const char *family;
        float size;
        int16_t bold, italic;
    } faces[] = {{"Noto Serif CJK SC", 14, -1, 0}, {"DejaVu Sans", 10.5f, 0, 0}, {"DejaVu Sans", 12, -1, -1}};
    const struct
    {
        const char *window;
        QPushButton *button;
        const settings::Entry &setting;
    } windows[] = {{"main", w->Command2, settings::keys::textFont},
                   {"reader", book->Command2, settings::keys::fullScreenFont}};
    int shot = 0;
    for (const auto &face : faces) {
        for (const auto &win : windows) {
            SCOPED_TRACE(std::string(win.window) + " " + face.family + " " + std::to_string(face.size));
            ModPublic::FontRecord saved;
            saved.Name = QString::fromUtf8(face.family);
            saved.Size = face.size;
            saved.Bold = face.bold;
            saved.Italic = face.italic;
            saved.Color = 0x800000;
            Settings::program().setFont(win.setting, saved);
            testsupport::User user({[&](QDialog *d) {
                auto *dialog = qobject_cast<QFontDialog *>(d);
                ASSERT_NE(dialog, nullptr);
                testsupport::saveScreenshot(dialog, QStringLiteral("reader_font_dialog_%1").arg(++shot));
                QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                  Qt::LeftButton);
            }});
            QTest::mouseClick(win.button, Qt::LeftButton);
            ASSERT_EQ(user.played(), 1);
            const ModPublic::FontRecord after = Settings::program().font(win.setting);
            EXPECT_EQ(after.Name, saved.Name);
            EXPECT_FLOAT_EQ(after.Size, saved.Size);
            EXPECT_EQ(after.Bold, saved.Bold);
            EXPECT_EQ(after.Italic, saved.Italic);
            EXPECT_EQ(after.Color, saved.Color);
        }
    }
}

// Paragraphs many screen lines long, so that a new width wraps them anew and a screen line's first character
// is seldom a paragraph's.
QString wrappingText(int paragraphs)
{
    QString t;
    for (int p = 0; p < paragraphs; ++p) {
        for (int i = 0; i < 60; ++i)
            t += QStringLiteral("第%1段%2句，话说天下大势分久必合。").arg(p).arg(i);
        t += QLatin1Char('\n');
    }
    return t;
}

// The first character of the top screen line, in the whole text.
qsizetype firstOnScreen(FormBook *book)
{
    return book->windowStart() + book->rt1->cursorForPosition(QPoint(0, 1)).position();
}

TEST_F(Reader, KeepsItsPlaceThroughANewWidthOrFont)
{
    const Shelf s = makeShelf(dataPath(QStringLiteral("shelf.mdb")), 10);
    auto w = start(s.path);
    FormBook *book = openReader(*w, s.longText);
    ASSERT_NE(book, nullptr);
    const QString text = wrappingText(40);
    const int wide = book->width();
    const QFont normal = book->rt1->font();
    // A narrower window, or a larger font through 字体; then back as it was.
    auto change = [&](bool font, bool back) {
        if (font) {
            QFont f = normal;
            f.setPointSizeF(normal.pointSizeF() * (back ? 1.0 : 1.3));
            CommonDialog::setNextFont(f);
            QTest::mouseClick(book->Command2, Qt::LeftButton);
        } else {
            book->resize(back ? wide : wide * 2 / 3 + 7, book->height());
        }
        QApplication::processEvents();
    };
    const struct
    {
        bool font;
        bool caretOnScreen;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.font ? "font" : "width") + (c.caretOnScreen ? ", caret on screen" : ""));
        // Starting from the look the change comes back to.
        change(c.font, true);
        book->showText(text);
        // Read some pages down; the caret stays at the top of the text, or is put on a line half-way down.
        QScrollBar *bar = book->rt1->verticalScrollBar();
        for (int i = 0; i < 9; ++i)
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        if (c.caretOnScreen) {
            QTest::mouseClick(book->rt1->viewport(), Qt::LeftButton, {},
                              QPoint(book->width() / 3, book->rt1->viewport()->height() / 2));
        }
        const qsizetype first = firstOnScreen(book);
        const int place = book->readingPos();
        ASSERT_GT(first, 1000);
        ASSERT_EQ(place, c.caretOnScreen ? book->caretPos() : first);

        // The lines wrap anew: the place is still on the top line or, with the caret, on screen.
        change(c.font, false);
        EXPECT_EQ(book->readingPos(), place);
        QTextCursor at(book->rt1->document());
        at.setPosition(static_cast<int>(place - book->windowStart()));
        const QRect shown = book->rt1->cursorRect(at);
        EXPECT_GE(shown.top(), 0);
        if (c.caretOnScreen) {
            EXPECT_LT(shown.top(), book->rt1->viewport()->height());
        } else {
            EXPECT_LT(shown.top(), book->rt1->fontMetrics().lineSpacing());
        }

        // And back: the same first character as before, not the start of a line the other wrapping made.
        change(c.font, true);
        EXPECT_EQ(book->readingPos(), place);
        if (!c.caretOnScreen) {
            EXPECT_EQ(firstOnScreen(book), first);
        }
    }
}

TEST_F(Reader, AProtectedCategoryReachedFromTheReaderAsksAboveIt)
{
    const Shelf s = makeShelf(dataPath(QStringLiteral("shelf.mdb")), 10, true);
    auto w = start(s.path);
    FormBook *book = openReader(*w, s.lastText);
    ASSERT_NE(book, nullptr);
    QWidget *owner = nullptr;
    User user({typePassword(kSecretPassword, [&owner](QDialog *d) { owner = d->parentWidget(); })});
    QTest::mouseClick(book->Command6, Qt::LeftButton);
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(owner, book);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, s.secretText));
    EXPECT_EQ(book->text(), QStringLiteral("今天天气很好。"));
}
} // namespace
