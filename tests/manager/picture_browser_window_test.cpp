// The picture browser opened from the main window on the library tree's selection: the category and picture it
// starts on, zooming, panning, and the picture it hands back to the tree when it closes.
#include "display/Formtree图像浏览.h"

#include "platform/IniFile.h"
#include "ui/ModPublicSettings.h"

#include "managerfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

using namespace managerfixture;

namespace {
class PictureBrowserWindowTest : public ManagerTest
{
protected:
    static qint32 addPicture(ctreebook &b, qint32 pid, const QString &title, const QImage &image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return b.insertOrUpdateBin(pid, title, bytes, static_cast<qint32>(bytes.size()), QStringLiteral("png"), 0);
    }

    static Formtree图像浏览 *browserOf(FormZelvaneManager &w)
    {
        return static_cast<Formtree图像浏览 *>(w.pictureBrowser());
    }

    static QString currentKey(FormZelvaneManager &w)
    {
        QTreeWidgetItem *item = w.tvw1->currentItem();
        return item ? item->data(0, LibraryTreeSink::KeyRole).toString() : QString();
    }
};

TEST_F(PictureBrowserWindowTest, OpensOnTheItemsOwnCategoryAndHandsTheLastPictureBack)
{
    Library lib = makeLibrary(dataPath(QStringLiteral("lib.mdb")));
    qint32 pictures2 = 0, lotus = 0;
    {
        // A later category with the same title as 图片, holding a picture of its own.
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        pictures2 = b.insertPathBT(QStringLiteral("图片"), lib.literature, 0);
        QImage pink(50, 40, QImage::Format_RGB32);
        pink.fill(QColor(255, 180, 200));
        lotus = addPicture(b, pictures2, QStringLiteral("荷花"), pink);
        b.closeDB();
    }
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lotus, false));
    w->openPictureBrowser();
    Formtree图像浏览 *b = browserOf(*w);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Combo1->currentData().toInt(), pictures2) << "the item's own category among equal titles";
    EXPECT_EQ(b->pictureIds(), std::vector<int32_t>{lotus});
    EXPECT_EQ(b->windowTitle(), QStringLiteral("图库浏览    1/1"));

    // Closing selects the picture shown last in the main window's tree.
    ASSERT_TRUE(w->gotoBookID(lib.readme, false));
    b->close();
    QApplication::processEvents();
    EXPECT_EQ(currentKey(*w), ctreebook::recordKey(lotus));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->pictureBrowser(), nullptr) << "the window is gone once closed";
}

TEST_F(PictureBrowserWindowTest, CaptionZoomPanAndReopening)
{
    Library lib = makeLibrary(dataPath(QStringLiteral("lib.mdb")));
    qint32 big = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        QImage wide(400, 300, QImage::Format_RGB32);
        wide.fill(Qt::darkGreen);
        big = addPicture(b, lib.pictures, QStringLiteral("大图"), wide);
        b.closeDB();
    }
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.picture2, false));
    w->openPictureBrowser();
    Formtree图像浏览 *b = browserOf(*w);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->windowTitle(), QStringLiteral("图库浏览    2/3"));
    EXPECT_EQ(b->currBookID(), lib.picture2);

    // Opened again while open, it only comes into view: it keeps its picture.
    ASSERT_TRUE(w->gotoBookID(lib.picture, false));
    w->openPictureBrowser();
    EXPECT_EQ(browserOf(*w), b);
    EXPECT_EQ(b->currentIndex(), 2);

    // Two zoom steps from the fitted view: own size, then 105 %, then 105 % of that, each rounded half to even
    // (64 × 48 → 67.2 × 50.4 → 67 × 50 → 70.35 × 52.5 → 70 × 52).
    QTest::keyClick(b->Command2, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_FALSE(b->fitToWindow());
    EXPECT_EQ(b->Picture1->pixmap().size(), QSize(67, 50));
    QTest::keyClick(b->Command2, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(b->Picture1->pixmap().size(), QSize(70, 52));
    QTest::keyClick(b->Command2, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(b->Picture1->pixmap().size(), QSize(66, 49));

    // A picture wider than the area: the pan bar's maximum, with the middle of the picture in view.
    b->resize(300, 220);
    QTest::keyClick(b->Command2, Qt::Key_End);
    EXPECT_EQ(b->currBookID(), big);
    ASSERT_TRUE(b->hscScroll->isVisible());
    ASSERT_TRUE(b->vscScroll->isVisible());
    const int area = b->picScrollBox->width(), bar = b->vscScroll->sizeHint().width();
    EXPECT_EQ(b->hscScroll->maximum(), 400 - area + bar);
    EXPECT_EQ(b->Picture1->x(), -b->hscScroll->maximum() / 2);
    b->hscScroll->setValue(10);
    EXPECT_EQ(b->Picture1->x(), -10);

    b->close();
    QApplication::processEvents();
    EXPECT_EQ(currentKey(*w), ctreebook::recordKey(big));
}
} // namespace

namespace {
TEST_F(PictureBrowserWindowTest, ThumbnailWidthIsLoadedAndSavedWithTheSettings)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("lib.mdb")));
    const QString file = appFile(QStringLiteral("ZelvaneManager.INI"));
    const struct
    {
        const char *stored;
        int loaded;
    } cases[] = {{"100", 100}, {"10", 10}, {"200", 200}, {"250", 60}, {"9", 60}, {"宽", 60}};
    for (const auto &c : cases) {
        ASSERT_TRUE(platform::IniFile::writeString(file, QStringLiteral("系统设置"), QStringLiteral("缩略图宽度"),
                                                   QString::fromUtf8(c.stored)));
        ModPublic::setThumbWidth(77);
        auto w = start(lib.path);
        EXPECT_EQ(ModPublic::thumbWidth(), c.loaded) << c.stored;
        w->close();
    }
    // A width the thumbnail window set during the run is written back at closing.
    {
        auto w = start(lib.path);
        ModPublic::setThumbWidth(120);
        w->close();
    }
    EXPECT_EQ(platform::IniFile::readString(file, QStringLiteral("系统设置"), QStringLiteral("缩略图宽度"), QString()),
              QStringLiteral("120"));
}
} // namespace

namespace {
TEST_F(PictureBrowserWindowTest, ClosingTheMainWindowClosesTheBrowserFirst)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("lib.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.picture, false));
    w->openPictureBrowser();
    QPointer<QWidget> browser = w->pictureBrowser();
    ASSERT_TRUE(browser && browser->isVisible());
    w->close();
    EXPECT_TRUE(!browser || !browser->isVisible()) << "no window is left over a closed library";
}
} // namespace
