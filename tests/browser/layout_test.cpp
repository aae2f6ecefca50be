// The main window's layout and status routine: the letter bar of dictionary libraries, the search modes, the
// panes under the toolbar row, and which panel a status mode paints.
#include "browserfixture.h"

#include "display/PictureBox.h"
#include "store/libformat.h"

#include <QComboBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>

namespace {
using namespace browserfixture;

class Layout : public BrowserTest
{
};

// A plain library opens first; the dictionary library is then opened over it with execDB and the
// plain one again, so the letter bar and the fifth search mode must come and go with the library
// type, not stay from the start.
TEST_F(Layout, DictionaryLibraryHasTheLetterBarAndFiveSearchModesOthersNeither)
{
    const Library plain = makeLibrary(dataPath(QStringLiteral("plain.mdb")));
    const Library dict = makeLibrary(dataPath(QStringLiteral("dict.mdb")));
    {
        // The type is written with the engine directly while no browser runs, so the browser can
        // only learn it when it opens the file.
        ctreebook b;
        ASSERT_TRUE(b.openDB(dict.path));
        ASSERT_TRUE(b.setLibraryType(libformat::kDictionaryLibrary));
        b.closeDB();
    }
    auto w = start(plain.path);
    const int top = w->Command1->y() + w->Command1->height();
    EXPECT_FALSE(w->PicPYcodeBar->isVisible());
    EXPECT_EQ(w->Combo4->count(), 4);
    // Without the letter bar the list view overlaps the toolbar row by one pixel, and its left
    // edge overlaps the resize bar's last column by one pixel.
    EXPECT_EQ(w->ListView1->y(), top - 1);
    EXPECT_EQ(w->ListView1->x(), w->CommResize->x() + w->CommResize->width() - 1);

    ASSERT_TRUE(w->execDB(dict.path));
    EXPECT_TRUE(w->PicPYcodeBar->isVisible());
    ASSERT_EQ(w->ComLetter.size(), 27);
    QStringList captions;
    // Rows without gaps from 10 pixels in; a bar too narrow for one row starts a second below the first.
    int x = 10, y = 0;
    for (QPushButton *b : std::as_const(w->ComLetter)) {
        captions << b->text();
        // A button back at x = 10 and exactly one button height lower starts a new row. For
        // example, with buttons 20 wide and a bar too narrow for one row, the button after one at
        // x = 510 may sit at (10, height); the loop then resets x and moves y down.
        if (b->x() != x && b->x() == 10 && b->y() == y + b->height()) {
            x = 10;
            y += b->height();
        }
        EXPECT_EQ(b->x(), x) << b->text().toStdString();
        EXPECT_EQ(b->y(), y) << b->text().toStdString();
        x += b->width();
    }
    EXPECT_EQ(captions.join(QString()), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ*"));
    EXPECT_EQ(w->PicPYcodeBar->x(), w->CommResize->x() + w->CommResize->width());
    // With the bar shown, the list view starts right under it instead of overlapping the row.
    EXPECT_EQ(w->ListView1->y(), top + w->PicPYcodeBar->height());
    EXPECT_EQ(w->Combo4->count(), 5);
    EXPECT_EQ(w->Combo4->itemText(2), QStringLiteral("查找拼音首码"));
    EXPECT_EQ(w->Combo4->currentText(), QStringLiteral("查找标题"));

    ASSERT_TRUE(w->execDB(plain.path));
    EXPECT_FALSE(w->PicPYcodeBar->isVisible());
    EXPECT_EQ(w->ListView1->y(), top - 1);
}

// Modes 0 and 1 both paint panel 1, and modes 2 and 3 paint panels 2 and 3; mode 99 opens a
// message box instead.
TEST_F(Layout, StatusModesPickTheirPanelAndNinetyNineIsABox)
{
    auto w = start();
    const struct
    {
        int mode;
        int panel;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}};
    for (const auto &c : cases) {
        const QString text = QStringLiteral("模式%1").arg(c.mode);
        w->statusMsg(text, c.mode);
        EXPECT_EQ(w->panelText(c.panel), text) << c.mode;
    }
    // The queued answer lets the box return at once instead of waiting for a click.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    w->statusMsg(QStringLiteral("提示"), 99);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("提示"));
    EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示信息"));
    // Panel 1 still holds the text from mode 1 in the loop, so mode 99 painted no panel.
    EXPECT_EQ(w->panelText(1), QStringLiteral("模式1"));
}

TEST_F(Layout, ResizedWindowKeepsThePanesAlongItsEdges)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    // Two sizes are checked, so widgets placed at one fixed position would fail on one of them.
    for (const QSize &size : {QSize(700, 450), QSize(780, 520)}) {
        w->resize(size);
        QApplication::processEvents();
        const int sw = w->client->width();
        const int sh = w->client->height();
        EXPECT_EQ(w->Combo4->x() + w->Combo4->width(), sw - 2);
        EXPECT_EQ(w->Text1->x() + w->Text1->width(), w->Combo4->x());
        EXPECT_EQ(w->Command4->x() + w->Command4->width(), sw);
        EXPECT_EQ(w->Combo1->x() + w->Combo1->width(), w->Command4->x());
        EXPECT_EQ(w->Pictvw1->y() + w->Pictvw1->height(), sh - w->StatusBar1->height());
        // topRight() gives the last pixel column, so adding 1 gives the pane's right edge in
        // client coordinates.
        EXPECT_EQ(w->rt1->parentWidget()->mapTo(w->client, w->rt1->geometry().topRight()).x() + 1, sw);
    }
}

TEST_F(Layout, ResizeRedrawsThePictureShownNotTheNodeSelectedSince)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.picture, true, true));
    auto *picture = qobject_cast<PictureBox *>(w->Picture1);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->isVisible());
    const QColor shown = picture->picture().toImage().pixelColor(40, 40);
    // A right-click selects the other picture without showing it; then the window grows.
    w->tvw1->setCurrentItem(node(*w, lib.picture2));
    w->resize(w->width() + 60, w->height() + 40);
    QApplication::processEvents();
    ASSERT_TRUE(picture->isVisible());
    ASSERT_FALSE(picture->picture().isNull());
    const QImage now = picture->picture().toImage();
    // The pixel is sampled at the same fraction of the redrawn image's size, 40/64 across and
    // 40/48 down, so a rescaled picture is compared at the matching spot.
    EXPECT_EQ(now.pixelColor(now.width() * 40 / 64, now.height() * 40 / 48), shown);
}
} // namespace
