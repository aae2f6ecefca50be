// The content panes: the save keys of the text pane, the pane commands, and the picture pane's popup, drag,
// drop and thumbnails.
#include "managerfixture.h"
#include "support/qtprint.h"

#include "display/CMediaShow.h"
#include "display/FormThunmb.h"
#include "display/Formtree图像浏览.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTextEdit>
#include <QUrl>

using namespace managerfixture;

namespace {
// Notes, at every paint of the content container, whether the text pane was on it with a text: a paint
// without it shows the bare (black) container for a frame.
class ContainerPaints : public QObject
{
public:
    // Installs itself as an event filter on the container, so every paint event that reaches the
    // container passes through eventFilter first; the pane is only read through the stored
    // pointer, never changed.
    ContainerPaints(QWidget *container, QTextEdit *pane) : m_pane(pane) { container->installEventFilter(this); }
    // One entry per paint that found the pane hidden or empty, named by the paint's number: if the
    // second paint saw an empty document, the list holds "paint 2".
    QStringList bare;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Only paint events are counted; any other event passes straight through without a note.
        if (e->type() == QEvent::Paint) {
            ++paints;
            // Either condition means the container draws its own background for that frame instead
            // of the text.
            if (!m_pane->isVisible() || m_pane->document()->isEmpty())
                bare << QStringLiteral("paint %1").arg(paints);
        }
        // Returning false lets the paint go on to the container, so the filter observes without
        // changing what is drawn.
        return false;
    }

private:
    QTextEdit *m_pane;
};

class ContentPanesTest : public ManagerTest
{
protected:
    // Reads the stored bytes of the item through a separate ctreebook opened on the file, so the
    // result is what the library holds, not what the window's pane shows.
    static QByteArray contentOf(const QString &path, qint32 id)
    {
        ctreebook b;
        EXPECT_TRUE(b.openDB(path));
        QByteArray bytes;
        b.getNR(id, bytes);
        b.closeDB();
        return bytes;
    }
    // Shows the novel in the text pane.
    void showNovel(FormZelvaneManager &w, const Library &lib)
    {
        // Literature and then novels are clicked first, so the novel's node is reached the way a
        // user reaches it before the double-click shows it.
        click(w, node(w, lib.literature));
        click(w, node(w, lib.novels));
        doubleClick(w, node(w, lib.novel));
        // An ASSERT inside this void helper ends only the helper, so a caller's following steps
        // still run after a failure here.
        ASSERT_EQ(w.cmedia()->currentControl(), w.rt1);
    }
};
} // namespace

TEST_F(ContentPanesTest, TheSaveKeysWriteThePaneIntoTheItemItShows)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    // Each modifier held with S saves, and S pressed alone does not.
    const struct
    {
        const char *what;
        Qt::KeyboardModifiers mods;
        bool saves;
    } cases[] = {
        {"Ctrl+S", Qt::ControlModifier, true},
        {"Shift+S", Qt::ShiftModifier, true},
        {"Alt+S", Qt::AltModifier, true},
        {"S alone", Qt::NoModifier, false},
    };
    auto w = start(lib.path);
    const QByteArray poem = contentOf(lib.path, lib.poem);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Brings the novel back into the pane at the start of each case, so every key press acts
        // on the same item.
        showNovel(*w, lib);
        // The case's name is part of the text, so each case's expected bytes differ from what the
        // case before saved. After "Alt+S" saves, the stored text ends in "Alt+S", while the pane
        // for "S alone" ends in "S alone", so EXPECT_NE can only hold if nothing was written.
        w->rt1->setPlainText(QStringLiteral("新的第一回\n第二行 ") + QString::fromUtf8(c.what));
        // The message is cleared before the key press, so the panel read afterwards holds only
        // what this key press said; "S alone" must leave it empty.
        w->showmsg(QString(), 0);
        QTest::keyClick(w->rt1, Qt::Key_S, c.mods);
        // The stored form of the pane: the pane's "\n" line break becomes "\r\n", and the text is
        // converted to the ANSI code page.
        const QByteArray expected =
            platform::toAnsi(QStringLiteral("新的第一回\r\n第二行 ") + QString::fromUtf8(c.what));
        if (c.saves) {
            EXPECT_EQ(w->panelText(1), QStringLiteral("红楼梦 内容被保存。"));
            EXPECT_EQ(contentOf(lib.path, lib.novel), expected);
        } else {
            EXPECT_EQ(w->panelText(1), QString());
            EXPECT_NE(contentOf(lib.path, lib.novel), expected);
        }
    }
    // The poem is read at the end to show that saves wrote only into the shown item.
    EXPECT_EQ(contentOf(lib.path, lib.poem), poem);
}

TEST_F(ContentPanesTest, ASaveOnAFailingDiskSaysWhyAndKeepsTheStoredText)
{
    const struct
    {
        const char *name;
        platform::IoFault::Op op;
        int error;
    } cases[] = {
        {"disk full at the write", platform::IoFault::Write, ENOSPC},
        {"sync fails at the commit", platform::IoFault::Sync, EIO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh library, because after a failed sync the save may have
        // stood and changed the novel.
        const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
        const QByteArray before = contentOf(lib.path, lib.novel);
        auto w = start(lib.path);
        showNovel(*w, lib);
        w->rt1->setPlainText(QStringLiteral("改过的红楼梦"));
        {
            // The fault is armed for the first operation of the case's kind (nth = 1) on lib.path,
            // and fails it with the case's errno.
            platform::IoFault::Plan plan;
            plan.op = c.op;
            plan.nth = 1;
            plan.error = c.error;
            plan.under = lib.path;
            // The fault lasts only while this scope is open, so reading the panel and closing the
            // window afterwards run without it.
            platform::IoFaultScope fault(plan);
            QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
            EXPECT_TRUE(platform::IoFault::fired());
        }
        const QString said = w->panelText(1);
        // A commit that failed at its sync may stand: the save is said to be unknown, never failed.
        const bool unsure = c.op == platform::IoFault::Sync;
        EXPECT_TRUE(unsure ? said.endsWith(QStringLiteral("红楼梦 内容是否已保存不能确定，请重新打开书库查看。"))
                           : said.startsWith(QStringLiteral("红楼梦 内容保存失败：")))
            << said.toStdString();
        // Both kinds of message must carry the reason text for the case's errno: ENOSPC in one
        // case, EIO in the other.
        EXPECT_TRUE(said.contains(platform::IoFault::reason(c.error))) << said.toStdString();
        w->close();
        // The window is destroyed before the library is read back through a separate ctreebook.
        w.reset();
        // The old text is checked only after a failed write; after a failed sync either the old or
        // the new text may be stored.
        if (!unsure) {
            EXPECT_EQ(contentOf(lib.path, lib.novel), before);
        }
        QFile::remove(lib.path);
    }
}

TEST_F(ContentPanesTest, NoBarePaneIsPaintedBetweenTheListAndTheText)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    // Two rounds: the library's own short novel, then the same novel replaced by a generated text
    // of size 3 * 1024 * 1024 = 3145728.
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "a text shown while it is read" : "a short text");
        if (large) {
            ctreebook b;
            ASSERT_TRUE(b.openDB(lib.path));
            QByteArray bytes = platform::toAnsi(testsupport::numberedNovel(3 * 1024 * 1024));
            ASSERT_TRUE(b.putNR(lib.novel, bytes));
            b.closeDB();
        }
        // The window starts only after the store is written, so it reads the replaced content.
        auto w = start(lib.path);
        click(*w, node(*w, lib.literature));
        click(*w, node(*w, lib.novels));
        ASSERT_TRUE(w->frame1->isVisible());
        // The watcher is attached after the list is visible and before the double-click, so only
        // the paints of the switch from list to text are examined.
        ContainerPaints paints(w->cmedia()->Picture3(), w->rt1);
        doubleClick(*w, node(*w, lib.novel));
        ASSERT_EQ(w->cmedia()->currentControl(), w->rt1);
        // Waits up to 10000 ms for a first paint, because the large text may reach the screen only
        // after it has been read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return paints.paints > 0; }, 10000));
        EXPECT_GT(paints.paints, 0);
        EXPECT_TRUE(paints.bare.isEmpty()) << paints.bare.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(ContentPanesTest, SavingNeverWritesIntoAnotherItemOrAnEmptyText)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QByteArray poem = contentOf(lib.path, lib.poem);
    showNovel(*w, lib);
    // A search hit (or any selection) moves the tree away from the item shown: the shown item is saved.
    click(*w, node(*w, lib.poems));
    // Moves the tree's selection to the poem without showing it; the save that follows must still
    // go to the novel shown in the pane.
    w->tvw1->setCurrentItem(node(*w, lib.poem));
    w->rt1->setPlainText(QStringLiteral("改过的红楼梦"));
    QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w->panelText(1), QStringLiteral("红楼梦 内容被保存。"));
    EXPECT_EQ(contentOf(lib.path, lib.poem), poem);
    EXPECT_EQ(contentOf(lib.path, lib.novel), platform::toAnsi(QStringLiteral("改过的红楼梦")));

    // A category selected changes nothing of it.
    w->tvw1->setCurrentItem(node(*w, lib.literature));
    QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
    // With a category selected, the category's own content stays empty; the save does not land on
    // it.
    EXPECT_EQ(contentOf(lib.path, lib.literature), QByteArray());

    // An empty pane is refused and the item keeps its text.
    w->rt1->clear();
    // The empty pane is refused with a failure message, and the novel keeps the text from the
    // earlier save.
    QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w->panelText(1), QStringLiteral("红楼梦 内容保存失败。"));
    EXPECT_EQ(contentOf(lib.path, lib.novel), platform::toAnsi(QStringLiteral("改过的红楼梦")));

    // Another library opened: the pane shows nothing of it, and nothing of it is written.
    const Library other = makeLibrary(dataPath(QStringLiteral("另一个.mdb")));
    // After switching libraries, text typed into the pane and saved must leave the other library's
    // novel at its initial kNovelText.
    ASSERT_TRUE(w->openLibrary(other.path));
    w->rt1->setPlainText(QStringLiteral("不该写入"));
    QTest::keyClick(w->rt1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(contentOf(other.path, other.novel), platform::toAnsi(kNovelText));
}

TEST_F(ContentPanesTest, PaneCommandsBringAViewerForwardOrSayItIsMissing)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const struct
    {
        const char *command;
        QString message;
    } cases[] = {
        {"menu_显示DOC文档窗口", QStringLiteral("Office Control Is Not Available.")},
        {"menu_ShowSWFFrame", QStringLiteral("flash1 Is Not Available.")},
    };
    for (const auto &c : cases) {
        // The message line is cleared before each command, so a message left by the previous case
        // is not taken for this one's.
        w->showmsg(QString(), 0);
        trigger(*w, QString::fromUtf8(c.command));
        EXPECT_EQ(w->panelText(1), c.message) << c.command;
    }
    trigger(*w, QStringLiteral("menu_显示文本文档窗口"));
    EXPECT_EQ(w->cmedia()->currentControl(), w->rt1);
    EXPECT_TRUE(w->rt1->isVisible());
    trigger(*w, QStringLiteral("menu_显示图片窗口"));
    EXPECT_EQ(w->cmedia()->currentControl(), w->cmedia()->Picture1());
}

TEST_F(ContentPanesTest, ThePicturePaneTakesTheMouseAndDrops)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.pictures));
    doubleClick(*w, node(*w, lib.picture));
    QWidget *pane = w->cmedia()->Picture1();
    ASSERT_TRUE(pane->isVisible());

    // Right click: the popup.
    QTest::mousePress(pane, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w->tmenu->isVisible());
    w->tmenu->hide();
    QTest::mouseRelease(pane, Qt::RightButton, {}, QPoint(5, 5));

    // A left drag released over the picture moves it by the distance; released outside it stays.
    const QPoint start = pane->pos();
    // The move is the release point minus the press point: the press is at (10,10) and the release
    // at (30,25), giving (20,15). The intermediate move to (20,18) plays no part.
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(pane, QPoint(20, 18));
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(30, 25));
    EXPECT_EQ(pane->pos(), start + QPoint(20, 15));
    const QPoint moved = pane->pos();
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(10, 10));
    // A release at (-40,-40) lies outside the pane, so the pane keeps the position from the first
    // drag.
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(-40, -40));
    EXPECT_EQ(pane->pos(), moved);

    // A dropped file that is no picture: the reader's error in a message box.
    const QString text = dataPath(QStringLiteral("说明.txt"));
    // A file with a .txt name and text content, which the picture reader cannot load.
    testsupport::writeFile(text, "not a picture");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(text)});
    const int before = MessageBox::shownCount();
    // The coming message box is answered with OK in advance, so it does not wait for input.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &enter);
    // The pane must accept the drag of a file URL before the drop is sent to it.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &drop);
    // Drop handling is run to completion before the message boxes are counted.
    testsupport::runDropJobs();
    EXPECT_EQ(MessageBox::shownCount(), before + 1);
    EXPECT_FALSE(MessageBox::lastText().isEmpty());
    EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示信息"));
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_picture_pane"));
}

TEST_F(ContentPanesTest, ThumbnailsOfAnItemShowItsCategory)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.pictures));
    click(*w, node(*w, lib.picture));
    std::vector<int32_t> shown;
    // The step runs on the dialog the command opens, reads the list once pending events have run,
    // and rejects the dialog so that nothing is chosen.
    User user({[&](QDialog *d) {
        auto *thumbs = dynamic_cast<FormThunmb *>(d);
        ASSERT_NE(thumbs, nullptr);
        QApplication::processEvents();
        shown = thumbs->pictureList();
        d->reject();
    }});
    trigger(*w, QStringLiteral("menu_缩略图浏览jpg"));
    EXPECT_TRUE(user.done());
    // Only the first picture is selected in the tree, yet both pictures of its category are
    // listed, in category order.
    EXPECT_EQ(shown, (std::vector<int32_t>{lib.picture, lib.picture2}));
}

TEST_F(ContentPanesTest, AThumbnailDoubleClickedShowsAtOnceAndTheChoiceShowsAfterClosing)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.pictures));
    doubleClick(*w, node(*w, lib.picture));
    ASSERT_EQ(w->cmedia()->shownID(), lib.picture);
    qint32 shownWhileOpen = 0;
    // Held in a unique_ptr, so the user can be reset once the dialog has closed and before the
    // shown picture is checked.
    auto user = std::make_unique<User>(std::deque<Step>{[&](QDialog *d) {
        auto *thumbs = dynamic_cast<FormThunmb *>(d);
        ASSERT_NE(thumbs, nullptr);
        // Fills the thumbnail cells at once, so the visible cells can be counted straight away.
        thumbs->flushPendingFill();
        QApplication::processEvents();
        QList<QLabel *> cells;
        for (QLabel *l : thumbs->Image1)
            if (l->isVisible())
                cells << l;
        ASSERT_EQ(cells.size(), 2);
        // A double-click shows the second picture while the dialog is still open; the value is
        // recorded in shownWhileOpen.
        QTest::mouseDClick(cells[1], Qt::LeftButton);
        shownWhileOpen = w->cmedia()->shownID();
        // A click on the first cell and then a double-click on the second make picture2 the last
        // choice, and that choice must stand after accept.
        QTest::mouseClick(cells[0], Qt::LeftButton);
        QTest::mouseDClick(cells[1], Qt::LeftButton);
        thumbs->accept();
    }});
    trigger(*w, QStringLiteral("menu_缩略图浏览jpg"));
    EXPECT_TRUE(user->done());
    user.reset();
    EXPECT_EQ(shownWhileOpen, lib.picture2);
    EXPECT_EQ(w->cmedia()->shownID(), lib.picture2) << "the last picture chosen";
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.picture)) << "the tree stays where it was";

    // Closed without a choice: nothing new is shown.
    doubleClick(*w, node(*w, lib.picture));
    User none({[](QDialog *d) { d->reject(); }});
    trigger(*w, QStringLiteral("menu_缩略图浏览jpg"));
    EXPECT_TRUE(none.done());
    EXPECT_EQ(w->cmedia()->shownID(), lib.picture);
}

TEST_F(ContentPanesTest, TheDoubleClickAnd全屏浏览OpenThePictureBrowserOnTheCategory)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.pictures));
    doubleClick(*w, node(*w, lib.picture2));
    QWidget *pane = w->cmedia()->Picture1();
    ASSERT_TRUE(pane->isVisible());
    // A double-click on the pane opens the browser on the shown picture's category: the combo
    // holds the category id, and the browser's current item is picture2.
    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(10, 10));
    auto *browser = static_cast<Formtree图像浏览 *>(w->pictureBrowser());
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->Combo1->currentData().toInt(), lib.pictures);
    EXPECT_EQ(browser->currBookID(), lib.picture2);
    browser->close();
    QApplication::processEvents();
    // Pending deferred deletes are sent, so the closed browser is destroyed and the window's
    // pointer to it reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(w->pictureBrowser(), nullptr);

    // From the popup, on the category itself: from its first picture.
    click(*w, node(*w, lib.pictures));
    trigger(*w, QStringLiteral("menu_全屏浏览"));
    browser = static_cast<Formtree图像浏览 *>(w->pictureBrowser());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->pictureIds(), (std::vector<int32_t>{lib.picture, lib.picture2}));
    EXPECT_EQ(browser->currBookID(), lib.picture);
    browser->close();
    QApplication::processEvents();
}

TEST_F(ContentPanesTest, 图像扩展AsksForACategoryProtectedSinceAndARefusalChangesNothing)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.pictures));
    doubleClick(*w, node(*w, lib.picture));
    // The size of the picture fitted to the pane, used to check that the refusal leaves it
    // untouched.
    const QSize fitted = w->cmedia()->Picture1()->size();
    {
        // Another program protects the category while it is open here.
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        qint32 id = lib.pictures;
        // A second connection sets the category's password while the window still has the library
        // open.
        ASSERT_TRUE(b.putPasswd(kSecretPassword, id));
        b.closeDB();
    }
    auto refusal = std::make_unique<User>(std::deque<Step>{cancelPrompt()});
    trigger(*w, QStringLiteral("menu_图像扩展"));
    EXPECT_TRUE(refusal->done()) << "the password was asked";
    refusal.reset();
    // -1 is the mode before any toggle; the cancelled prompt must leave it at that.
    EXPECT_EQ(w->cmedia()->picStrechMode(), -1) << "the stretch mode was left alone";
    EXPECT_EQ(w->cmedia()->Picture1()->size(), fitted);

    User user({typePassword(kSecretPassword)});
    trigger(*w, QStringLiteral("menu_图像扩展"));
    EXPECT_TRUE(user.done());
    // The first allowed toggle sets mode 0 and shows the picture at its own 64x48 pixels.
    EXPECT_EQ(w->cmedia()->picStrechMode(), 0);
    EXPECT_EQ(w->cmedia()->Picture1()->size(), QSize(64, 48)) << "its own size";
    // The second toggle has no step prepared for a prompt, and it returns the pane to mode 1 and
    // the fitted size.
    trigger(*w, QStringLiteral("menu_图像扩展"));
    EXPECT_EQ(w->cmedia()->picStrechMode(), 1);
    EXPECT_EQ(w->cmedia()->Picture1()->size(), fitted);
}

namespace {
// The colour in the middle of the picture pane, where the test pictures have their plain colour.
QColor paneMiddle(FormZelvaneManager &w)
{
    const QImage image = w.cmedia()->Picture1()->picture().toImage();
    // Samples the pixel at half the width and three quarters of the height: for a 64x48 image that
    // is (32,36).
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() * 3 / 4);
}

// The user goes to another window and comes back: the main window is activated again.
void reactivate(FormZelvaneManager &w)
{
    // A second window is shown and activated to take activation away from the main window; the
    // main window is then activated again, and pending events run so its activation handling
    // completes.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    QApplication::processEvents();
}

bool near(const QColor &a, const QColor &b)
{
    // Colours count as near when each channel differs by less than 12: (30,120,200) and
    // (38,115,211) are near, while a red channel of 42 differs from 30 by 12 and is not.
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}
} // namespace

TEST_F(ContentPanesTest, AChosenOrDroppedPictureStaysWhenTheWindowIsActivatedAgain)
{
    const QColor blue(30, 120, 200), red(200, 60, 30), green(40, 180, 60);
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.pictures));
    doubleClick(*w, node(*w, lib.picture));
    // Activating the window again must keep the picture shown from the tree, which is blue.
    reactivate(*w);
    ASSERT_TRUE(near(paneMiddle(*w), blue)) << paneMiddle(*w).name().toStdString();

    auto user = std::make_unique<User>(std::deque<Step>{[&](QDialog *d) {
        auto *thumbs = dynamic_cast<FormThunmb *>(d);
        ASSERT_NE(thumbs, nullptr);
        thumbs->flushPendingFill();
        QApplication::processEvents();
        QList<QLabel *> cells;
        for (QLabel *l : thumbs->Image1)
            if (l->isVisible())
                cells << l;
        ASSERT_EQ(cells.size(), 2);
        // A click and then a double-click on the second cell choose the red picture; it must
        // survive reactivation rather than revert to the tree's blue one.
        QTest::mouseClick(cells[1], Qt::LeftButton);
        QTest::mouseDClick(cells[1], Qt::LeftButton);
        thumbs->accept();
    }});
    trigger(*w, QStringLiteral("menu_缩略图浏览jpg"));
    EXPECT_TRUE(user->done());
    user.reset();
    reactivate(*w);
    EXPECT_TRUE(near(paneMiddle(*w), red))
        << "the chosen picture, not the tree's: " << paneMiddle(*w).name().toStdString();
    // A larger window shows the chosen picture fitted again.
    w->resize(1100, 760);
    reactivate(*w);
    EXPECT_TRUE(near(paneMiddle(*w), red)) << paneMiddle(*w).name().toStdString();

    const QString file = dataPath(QStringLiteral("拖入.png"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(green));
    }
    QWidget *pane = w->cmedia()->Picture1();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The dropped PNG is green; after the drop it must be shown, and it must still be shown after
    // reactivation.
    QApplication::sendEvent(pane, &drop);
    QApplication::processEvents();
    ASSERT_TRUE(near(paneMiddle(*w), green)) << paneMiddle(*w).name().toStdString();
    reactivate(*w);
    EXPECT_TRUE(near(paneMiddle(*w), green)) << "the dropped picture stays: " << paneMiddle(*w).name().toStdString();
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_dropped_picture"));

    // Showing an item from the tree again brings the tree's selection back at each activation.
    doubleClick(*w, node(*w, lib.picture));
    reactivate(*w);
    EXPECT_TRUE(near(paneMiddle(*w), blue)) << paneMiddle(*w).name().toStdString();
}
