// Texts that must be read whole at the window's first size: the reading times in the status bar are not hidden
// under the recent-library list, and the full-screen button shows its caption.
#include "browserfixture.h"

#include "store/libformat.h"
#include "support/testsupport.h"
#include "ui/Moddrawback.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>

namespace {
using namespace browserfixture;

class BrowserTextsFit : public BrowserTest
{
protected:
    // The window at the first start's inner size, or another inner width.
    static void setClientWidth(FormZelvaneBrowser &w, int width)
    {
        w.resize(w.width() + width - w.client->width(), w.height());
        QApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&w, width] { return w.client->width() == width; }));
    }
    // A library of the dictionary kind, which has the letter bar and five search modes.
    Library dictionaryLibrary(const QString &name) const
    {
        const Library lib = makeLibrary(dataPath(name));
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        EXPECT_TRUE(b.setLibraryType(libformat::kDictionaryLibrary));
        b.closeDB();
        return lib;
    }
};

TEST_F(BrowserTextsFit, ReadingTimesAndTheFullScreenButtonAreReadWholeAtTheFirstSize)
{
    auto w = start();
    w->Timer1->stop();
    QWidget *client = w->client;
    ASSERT_NE(client, nullptr);
    // The first start's inner size.
    w->resize(w->width() + 801 - client->width(), w->height());
    QApplication::processEvents();
    ASSERT_EQ(client->width(), 801);
    const QString times = QStringLiteral("00:00:07/00:00:07");
    w->statusMsg(times, 2);
    QLabel *panel = Moddrawback::statusPanel(w->StatusBar1, 2);
    ASSERT_NE(panel, nullptr);
    const int right = panel->mapTo(client, QPoint(panel->width(), 0)).x();
    const int left = panel->mapTo(client, QPoint(0, 0)).x();
    EXPECT_LE(right, w->Combo1->x()) << "the recent list covers the reading times";
    EXPECT_EQ(panel->toolTip(), QString()) << "the times are painted whole";
    QLabel *first = Moddrawback::statusPanel(w->StatusBar1, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_LT(first->mapTo(client, QPoint(0, 0)).x(), left) << "the panels keep their order";
    EXPECT_GE(w->Command4->width(), QFontMetrics(w->Command4->font()).horizontalAdvance(w->Command4->text()));
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_first_size_status"));
    closeWindow(w);
}

TEST_F(BrowserTextsFit, TheLibraryListAndTheSearchModesShowTheirEntriesWhole)
{
    const Library lib = dictionaryLibrary(QStringLiteral("我的书库.mdb"));
    auto w = start(lib.path);
    w->Timer1->stop();
    setClientWidth(*w, 801);
    for (QComboBox *combo : {w->Combo1, w->Combo4}) {
        SCOPED_TRACE(combo->objectName().toStdString());
        ASSERT_GT(combo->count(), 0);
        const QFontMetrics fm(combo->font());
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_GE(testsupport::comboTextRoom(combo), fm.horizontalAdvance(combo->itemText(i)))
                << combo->itemText(i).toStdString();
        EXPECT_GE(combo->x(), 0);
        EXPECT_LE(combo->x() + combo->width(), w->client->width());
    }
    EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("我的书库.mdb"));
    EXPECT_EQ(w->Combo4->itemText(w->Combo4->count() - 1), QStringLiteral("查找所有内容"));
    // The title box ends where the search modes begin.
    EXPECT_EQ(w->Text1->x() + w->Text1->width(), w->Combo4->x());
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_combos_whole"));
    closeWindow(w);
}

TEST_F(BrowserTextsFit, TheLetterBarShowsAllItsButtonsAtEveryWidth)
{
    const Library lib = dictionaryLibrary(QStringLiteral("dict.mdb"));
    auto w = start(lib.path);
    w->Timer1->stop();
    for (const int width : {801, 1200, 520}) {
        SCOPED_TRACE(width);
        setClientWidth(*w, width);
        ASSERT_TRUE(w->PicPYcodeBar->isVisible());
        ASSERT_EQ(w->ComLetter.size(), 27);
        const QRect bar = w->PicPYcodeBar->geometry();
        EXPECT_LE(bar.right(), w->client->width() - 1);
        for (QPushButton *b : std::as_const(w->ComLetter)) {
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_TRUE(b->isVisible());
            EXPECT_TRUE(QRect(QPoint(0, 0), bar.size()).contains(b->geometry()));
            EXPECT_GT(b->width(), QFontMetrics(b->font()).horizontalAdvance(b->text()));
        }
        // The lists begin below the bar, whatever its rows.
        EXPECT_EQ(w->ListView1->y(), bar.bottom());
        if (width == 801)
            testsupport::saveScreenshot(w.get(), QStringLiteral("browser_letter_bar_801"));
        if (width == 520)
            testsupport::saveScreenshot(w.get(), QStringLiteral("browser_letter_bar_520"));
    }
    closeWindow(w);
}

TEST_F(BrowserTextsFit, TheBookmarkListShowsNamesAndPathsWhole)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        ASSERT_TRUE(b.addBookmark(lib.novel, 1200, QStringLiteral("剑客读书笔记第一卷上册"), false));
        ASSERT_TRUE(b.addBookmark(lib.poem, 0, QStringLiteral("诗"), false));
        b.closeDB();
    }
    auto w = start(lib.path);
    w->Timer1->stop();
    setClientWidth(*w, 801);
    trigger(*w, QStringLiteral("menu_书签定位"));
    QTreeWidget *list = w->ListView3;
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // What a cell needs to show its text uncut: the text, its icon, and the style's margins on both sides.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const QFontMetrics fm(list->font());
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list->topLevelItem(i);
        for (int c = 0; c < list->columnCount(); ++c) {
            SCOPED_TRACE(row->text(c).toStdString());
            const int icon = row->icon(c).isNull() ? 0 : list->iconSize().width() + margin;
            EXPECT_GE(list->header()->sectionSize(c), fm.horizontalAdvance(row->text(c)) + icon + 2 * margin);
        }
    }
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_bookmarks_whole"));
    closeWindow(w);
}
} // namespace

// A search that passed over a closed category says so in panel 1 at the first start's size, whole: with a count of
// several digits, and with a second closed category, the sentence is painted uncut (no "…", no tip needed).
TEST_F(BrowserTextsFit, TheSentenceOnClosedCategoriesIsReadWholeAtTheFirstSize)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        for (int i = 0; i < 120; ++i)
            ASSERT_GT(b.insertText(lib.poems, QStringLiteral("梦%1").arg(i), QStringLiteral("诗"), 0), 0);
        qint32 second = b.insertPathBT(QStringLiteral("私人"), 1, 0);
        ASSERT_TRUE(b.putPasswd(QStringLiteral("另一个口令"), second));
        b.closeDB();
    }
    auto w = start(lib.path);
    w->Timer1->stop();
    setClientWidth(*w, 801);
    w->Text1->setText(QStringLiteral("梦"));
    testsupport::chooseInCombo(w->Combo4, w->Combo4->findText(QStringLiteral("查找标题")));
    QApplication::processEvents();
    const QString said = w->panelText(1);
    EXPECT_TRUE(said.startsWith(QStringLiteral("共找到 121 条记录。"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("2个带口令的类型未列入"))) << said.toStdString();
    QLabel *panel = Moddrawback::statusPanel(w->StatusBar1, 1);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->toolTip(), QString()) << "cut at " << panel->width() << ": " << said.toStdString();
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_closed_categories_sentence"));
    closeWindow(w);
}
