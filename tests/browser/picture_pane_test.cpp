// The picture pane of the browser's main window: the wheel through a category, drops, the popup and double
// click, fitted or own-size pictures, the picture browser and the thumbnails, and the passwords they ask.
#include "browserfixture.h"

#include "display/CMediaShow.h"
#include "display/FormThunmb.h"
#include "display/Formtree图像浏览.h"
#include "display/PictureBox.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QWheelEvent>

using namespace browserfixture;

namespace {
// The test library with two more items in 图片 after 长城: a text and a third picture.
struct PictureLibrary : Library
{
    // A text item placed among the pictures, so the wheel, the picture browser and the thumbnails
    // can show how they treat something that is not a picture.
    qint32 travel = 0; // 图片/游记 (text)
    // The third picture and the last item of 图片: the wheel's end case, the third thumbnail cell
    // and the item that Key_End reaches in the picture browser.
    qint32 palace = 0; // 图片/故宫 (png)
};

class PicturePaneTest : public BrowserTest
{
protected:
    PictureLibrary makePictures()
    {
        // The two new ids stay 0 until the inserts below fill them.
        PictureLibrary lib;
        // Assigning through the base reference fills the inherited Library fields from makeLibrary
        // without touching travel and palace.
        static_cast<Library &>(lib) = makeLibrary(dataPath(QStringLiteral("图库.mdb")));
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        lib.travel = b.insertText(lib.pictures, QStringLiteral("游记"), QStringLiteral("今天去了西湖。"), 0);
        QByteArray png = pngBytes(QColor(20, 160, 60));
        lib.palace = b.insertOrUpdateBin(lib.pictures, QStringLiteral("故宫"), png, static_cast<qint32>(png.size()),
                                         QStringLiteral("png"), 32);
        // The file is closed again before any window opens it, so the browser reads both new items
        // at startup.
        b.closeDB();
        return lib;
    }

    // The window on the library, showing the picture.
    std::unique_ptr<FormZelvaneBrowser> startOn(const Library &lib, qint32 picture)
    {
        auto w = start(lib.path);
        // The category is clicked first so that its items are in the tree for node() to find.
        click(*w, node(*w, lib.pictures));
        click(*w, node(*w, picture));
        EXPECT_TRUE(pane(*w)->isVisible());
        return w;
    }

    // Looked up again from the window's media show on every call rather than kept.
    static PictureBox *pane(FormZelvaneBrowser &w) { return w.cmedia()->Picture1(); }

    // Sends one wheel notch straight to the pane: a delta of -120 steps towards the user (the next
    // item) and +120 steps away (the previous item). processEvents lets any queued reaction finish
    // before the caller checks the result.
    static void wheel(FormZelvaneBrowser &w, int delta)
    {
        PictureBox *p = pane(w);
        // The position is local to the pane, the pixel delta is empty and the angle delta is
        // purely vertical.
        QWheelEvent e(QPointF(5, 5), p->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(p, &e);
        QApplication::processEvents();
    }

    static qint32 selectedId(FormZelvaneBrowser &w)
    {
        QTreeWidgetItem *n = w.tvw1->currentItem();
        // Takes the key text stored under KeyRole, drops its last two characters and parses the
        // rest. For example, a key made of 17 followed by two trailing characters gives 17. The
        // result is 0 when nothing is selected or the remainder is not a number.
        return n ? static_cast<qint32>(n->data(0, LibraryTreeSink::KeyRole).toString().chopped(2).toInt()) : 0;
    }

    // A password set on the category by another program after this window opened it.
    static void protectLater(const QString &path, qint32 category)
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(path));
        qint32 id = category;
        ASSERT_TRUE(b.putPasswd(kSecretPassword, id));
        b.closeDB();
    }
};
} // namespace

TEST_F(PicturePaneTest, TheWheelStepsThroughTheCategoryShowingOnlyAfterAPicture)
{
    const PictureLibrary lib = makePictures();
    // Each case clicks shown, may then move only the tree selection, sends one notch and checks
    // both the selection and the shown item. At the first and last items the wheel stays put
    // instead of wrapping. From a text, the selection moves but nothing new is shown: travel steps
    // to palace while picture2 stays shown.
    const struct
    {
        const char *what;
        qint32 shown;
        qint32 selectedOnly; // selected afterwards without being shown; 0: none
        int delta;
        qint32 selected;
        qint32 shownAfter;
    } cases[] = {
        {"towards the user: the next picture", lib.picture, 0, -120, lib.picture2, lib.picture2},
        {"away from the user: the previous one", lib.picture2, 0, 120, lib.picture, lib.picture},
        {"the first item going back", lib.picture, 0, 120, lib.picture, lib.picture},
        {"the last item going on", lib.palace, 0, -120, lib.palace, lib.palace},
        {"a text selected: the selection moves, nothing shows", lib.picture2, lib.travel, -120, lib.palace,
         lib.picture2},
    };
    // The window is started once; each case below clicks its own starting item.
    auto w = startOn(lib, lib.picture);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        click(*w, node(*w, c.shown));
        ASSERT_EQ(w->cmedia()->shownID(), c.shown);
        // setCurrentItem changes only the selection, unlike click(), so shownID still reports the
        // picture clicked above.
        if (c.selectedOnly)
            w->tvw1->setCurrentItem(node(*w, c.selectedOnly));
        wheel(*w, c.delta);
        EXPECT_EQ(selectedId(*w), c.selected);
        EXPECT_EQ(w->cmedia()->shownID(), c.shownAfter);
        EXPECT_TRUE(pane(*w)->isVisible());
    }
}

TEST_F(PicturePaneTest, TheWheelFromAPictureToATextShowsTheTextOnceAndThenRests)
{
    const PictureLibrary lib = makePictures();
    auto w = startOn(lib, lib.picture2);
    int changes = 0;
    // Counts textChanged so that showing the text twice would give twice the count of a single
    // click.
    QObject::connect(w->rt1, &QTextEdit::textChanged, [&] { ++changes; });
    // What one click on the text does to the text pane.
    click(*w, node(*w, lib.travel));
    // The number of edits one showing makes is the baseline; its exact value does not matter.
    const int byClick = changes;
    ASSERT_GT(byClick, 0);
    // Back on a picture so the wheel starts from one, and the count is reset after this click's
    // own edits.
    click(*w, node(*w, lib.picture2));
    changes = 0;

    // Next after picture2 is the text. It is shown because the step starts from a picture.
    wheel(*w, -120);
    EXPECT_EQ(selectedId(*w), lib.travel);
    EXPECT_EQ(w->cmedia()->shownID(), lib.travel);
    EXPECT_TRUE(w->rt1->isVisible());
    EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("今天去了西湖。"));
    EXPECT_EQ(changes, byClick) << "shown once";
    // Showing the text hides the picture pane.
    EXPECT_FALSE(pane(*w)->isVisible());
    // The picture pane is gone: the wheel does nothing more.
    wheel(*w, -120);
    // The second notch still reaches the hidden pane but moves nothing.
    EXPECT_EQ(selectedId(*w), lib.travel);
    EXPECT_EQ(changes, byClick);
}

TEST_F(PicturePaneTest, DropsShowAPictureWithoutStoringIt)
{
    const PictureLibrary lib = makePictures();
    auto w = startOn(lib, lib.picture);
    // The first picture's stored bytes, read before any drop, for comparison at the end.
    const QByteArray before = [&] {
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        QByteArray bytes;
        b.getNR(lib.picture, bytes);
        return bytes;
    }();
    // A 30x20 magenta image: its size and its centre pixel at (15,10) identify it in the pane
    // later.
    QImage dropped(30, 20, QImage::Format_RGB32);
    dropped.fill(Qt::magenta);
    const QString pngFile = dataPath(QStringLiteral("拖入.png"));
    ASSERT_TRUE(dropped.save(pngFile, "PNG"));
    const QString textFile = dataPath(QStringLiteral("说明.txt"));
    testsupport::writeFile(textFile, "not a picture");

    // accepted applies to both the drag enter and the drop; shows means the magenta image appears;
    // message means exactly one 提示信息 box appears after the drop jobs run.
    const struct
    {
        const char *what;
        std::function<void(QMimeData &)> fill;
        bool accepted;
        bool shows;
        bool message;
    } cases[] = {
        {"an image", [&](QMimeData &d) { d.setImageData(dropped); }, true, true, false},
        {"a file list: its first file",
         [&](QMimeData &d) {
             // Only the first URL is used, so the PNG listed before the text file is shown and no
             // box comes from the text file.
             d.setUrls({QUrl::fromLocalFile(pngFile), QUrl::fromLocalFile(textFile)});
         },
         true, true, false},
        {"a file that is no picture", [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(textFile)}); }, true, false,
         true},
        {"an address on the network",
         [&](QMimeData &d) { d.setUrls({QUrl(QStringLiteral("https://example.com/a.png"))}); }, false, false, false},
        {"plain text", [&](QMimeData &d) { d.setText(QStringLiteral("文字")); }, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The pane is cleared before each case so that a picture left over from an earlier case
        // cannot pass the shows check.
        pane(*w)->setPicture(QPixmap());
        QMimeData data;
        c.fill(data);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane(*w), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // Box count before the drop, so that each case checks only its own box.
        const int boxes = MessageBox::shownCount();
        if (c.message)
            MessageBox::setNextAnswer(MessageBox::vbOK);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane(*w), &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        // The drop has returned before anything is shown.
        EXPECT_EQ(MessageBox::shownCount(), boxes);
        EXPECT_TRUE(pane(*w)->picture().isNull());
        // Runs the work the drop queued; only now may the picture or the box appear.
        testsupport::runDropJobs();
        EXPECT_EQ(MessageBox::shownCount(), boxes + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_FALSE(MessageBox::lastText().isEmpty());
            EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示信息"));
        }
        const QPixmap shown = pane(*w)->picture();
        if (c.shows) {
            ASSERT_EQ(shown.size(), QSize(30, 20));
            EXPECT_EQ(shown.toImage().pixelColor(15, 10), QColor(Qt::magenta));
        } else {
            EXPECT_TRUE(shown.isNull());
        }
    }
    // Reopened after all five drops: the stored bytes must be unchanged.
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib.path));
    QByteArray after;
    b.getNR(lib.picture, after);
    EXPECT_EQ(after, before);
}

TEST_F(PicturePaneTest, PopupDragAndDoubleClickOpenThePictureBrowserOnTheCategory)
{
    const PictureLibrary lib = makePictures();
    auto w = startOn(lib, lib.picture2);
    PictureBox *p = pane(*w);
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_picture_pane"));

    // A right press opens tmenu. The menu is hidden before the release so that later presses reach
    // the pane.
    QTest::mousePress(p, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w->tmenu->isVisible());
    w->tmenu->hide();
    QTest::mouseRelease(p, Qt::RightButton, {}, QPoint(5, 5));

    // A left drag released over the picture moves it by the distance.
    const QPoint from = p->pos();
    QTest::mousePress(p, Qt::LeftButton, {}, QPoint(10, 10));
    // Positions are relative to the pane: (25,30) minus (10,10) gives the (15,20) offset.
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(25, 30));
    EXPECT_EQ(p->pos(), from + QPoint(15, 20));

    QTest::mouseDClick(p, Qt::LeftButton, {}, QPoint(10, 10));
    auto *browser = static_cast<Formtree图像浏览 *>(w->pictureBrowser());
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    // Combo1 holds category ids, and the browser opens on 图片.
    EXPECT_EQ(browser->Combo1->currentData().toInt(), lib.pictures);
    EXPECT_EQ(browser->currBookID(), lib.picture2);
    // Only pictures are listed, in tree order; the text 游记 is left out.
    EXPECT_EQ(browser->pictureIds(), (std::vector<int32_t>{lib.picture, lib.picture2, lib.palace}));
    testsupport::saveScreenshot(browser, QStringLiteral("browser_picture_browser"));
    // 全屏浏览 while it is open only brings it into view.
    trigger(*w, QStringLiteral("menu_全屏浏览"));
    EXPECT_EQ(w->pictureBrowser(), browser);

    // Closing it selects the picture it showed last in the tree.
    QTest::keyClick(browser->Command2, Qt::Key_End);
    ASSERT_EQ(browser->currBookID(), lib.palace);
    // The tree is moved to readme first, so the check shows the close really moves the selection.
    click(*w, node(*w, lib.readme));
    browser->close();
    QApplication::processEvents();
    EXPECT_EQ(selectedId(*w), lib.palace);
    EXPECT_EQ(w->cmedia()->shownID(), lib.palace);
}

TEST_F(PicturePaneTest, FittedOrOwnSizePicturesChangeWithTheItemShownAgain)
{
    const PictureLibrary lib = makePictures();
    auto w = startOn(lib, lib.picture);
    // The fitted area, which must be wider than 64 so that it differs from the picture's own
    // 64x48.
    const QSize area = pane(*w)->size();
    ASSERT_GT(area.width(), 64);
    // 图像扩展 toggles fitting: the first press shows the same item at its own size, and the second
    // press restores the fitted area.
    trigger(*w, QStringLiteral("menu_图像扩展"));
    EXPECT_FALSE(w->pictureFit());
    EXPECT_EQ(w->cmedia()->shownID(), lib.picture);
    EXPECT_EQ(pane(*w)->size(), QSize(64, 48)) << "its own size";
    trigger(*w, QStringLiteral("menu_图像扩展"));
    EXPECT_TRUE(w->pictureFit());
    EXPECT_EQ(pane(*w)->size(), area);
}

TEST_F(PicturePaneTest, ThumbnailsShowADoubleClickedPictureAtOnceAndTheChoiceAfterClosing)
{
    const PictureLibrary lib = makePictures();
    auto w = startOn(lib, lib.picture);
    std::vector<int32_t> listed;
    qint32 shownWhileOpen = 0;
    // The step runs while the modal thumbnail dialog is open inside trigger() and records what it
    // sees, so the checks can run after trigger returns.
    auto user = std::make_unique<User>(std::deque<Step>{[&](QDialog *d) {
        auto *thumbs = dynamic_cast<FormThunmb *>(d);
        ASSERT_NE(thumbs, nullptr);
        EXPECT_EQ(w->fmThumb, thumbs);
        thumbs->flushPendingFill();
        QApplication::processEvents();
        listed = thumbs->pictureList();
        QList<QLabel *> cells;
        // Hidden cells are skipped, so the three pictures give three visible cells.
        for (QLabel *l : thumbs->Image1)
            if (l->isVisible())
                cells << l;
        ASSERT_EQ(cells.size(), 3);
        // A double click on the third cell shows 故宫 at once, while the dialog is still open.
        QTest::mouseDClick(cells[2], Qt::LeftButton);
        shownWhileOpen = w->cmedia()->shownID();
        // A single click only chooses 长城; it is shown after accept.
        QTest::mouseClick(cells[1], Qt::LeftButton);
        thumbs->accept();
    }});
    trigger(*w, QStringLiteral("menu_浏览缩略图jpg"));
    EXPECT_TRUE(user->done());
    user.reset();
    EXPECT_EQ(listed, (std::vector<int32_t>{lib.picture, lib.picture2, lib.palace}));
    EXPECT_EQ(shownWhileOpen, lib.palace);
    EXPECT_EQ(w->cmedia()->shownID(), lib.picture2);
    EXPECT_EQ(selectedId(*w), lib.picture) << "the tree stays where it was";
    // The window drops its dialog pointer once the dialog closes.
    EXPECT_EQ(w->fmThumb, nullptr);

    // Closed without a choice: nothing new is shown.
    User none({[](QDialog *d) { d->reject(); }});
    trigger(*w, QStringLiteral("menu_浏览缩略图jpg"));
    EXPECT_TRUE(none.done());
    // Still 长城 from the earlier choice.
    EXPECT_EQ(w->cmedia()->shownID(), lib.picture2);
}

TEST_F(PicturePaneTest, ACategoryProtectedSinceAsksBeforeItsPicturesAreReadAgain)
{
    const PictureLibrary lib = makePictures();
    auto w = startOn(lib, lib.picture);
    // The password is set after the window has already shown the category.
    protectLater(lib.path, lib.pictures);
    const struct
    {
        const char *command;
    } cases[] = {{"menu_图像扩展"}, {"menu_全屏浏览"}, {"menu_浏览缩略图jpg"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // cancelPrompt refuses at the prompt; done() then proves that the prompt came.
        User user({cancelPrompt()});
        trigger(*w, QString::fromUtf8(c.command));
        EXPECT_TRUE(user.done()) << "the password was asked";
        EXPECT_EQ(user.unexpected(), 0) << "no window opened after the refusal";
        // Nothing changed: the picture is still fitted, no browser is open and the same picture is
        // shown.
        EXPECT_TRUE(w->pictureFit());
        EXPECT_EQ(w->pictureBrowser(), nullptr);
        EXPECT_EQ(w->cmedia()->shownID(), lib.picture);
    }
    // The right password lets the command through.
    User user({typePassword(kSecretPassword)});
    trigger(*w, QStringLiteral("menu_图像扩展"));
    EXPECT_TRUE(user.done());
    EXPECT_FALSE(w->pictureFit());
}
