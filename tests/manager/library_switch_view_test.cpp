// Switching library in the main window, every way a user can, whatever the content area showed before: the
// library's remembered place is shown afterwards, and a remembered category shows the file pane as a click on
// it does, never an empty content area.
#include "managerfixture.h"

#include "common/gui/CommonDialog.h"
#include "display/CMediaShow.h"
#include "display/WebViewer.h"
#include "platform/codepage.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QTextEdit>

using namespace managerfixture;

namespace {
// What the content area showed in the library left, and how the other library is opened.
enum class Before { FilePane, Picture, Text, WebPage };
enum class Way { OpenDialog, LibraryCombo, HistoryMenu };

// Each test starts its windows from this fixture's state: library A, holding an extra web page in
// its 文学 category, and library B, last closed on 文学.
class LibrarySwitchView : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        a = makeLibrary(dataPath(QStringLiteral("甲.mdb")));
        b = makeLibrary(dataPath(QStringLiteral("乙.mdb")));
        ctreebook book;
        ASSERT_TRUE(book.openDB(a.path));
        // The HTML is stored as ANSI bytes, and the byte count, not the character count, is passed
        // as the length.
        QByteArray page = platform::toAnsi(QStringLiteral("<p>床前明月光</p>"));
        page_ = book.insertOrUpdateBin(a.literature, QStringLiteral("网页"), page, static_cast<qint32>(page.size()),
                                       QStringLiteral("htm"), 32);
        // The page's id must be positive because show() double-clicks the node for page_ in the
        // web-page case.
        ASSERT_GT(page_, 0);
        book.closeDB();
        // B was last closed on its category 文学: that is its remembered place.
        auto w = start(b.path);
        click(*w, node(*w, b.literature));
        w->close();
    }

    // The widget a user sees in the middle of the content area.
    static QWidget *seen(FormZelvaneManager &w)
    {
        // Pending events run first so that a pane shown by the last click is laid out before the
        // hit test; otherwise the widget from before could be reported.
        QApplication::processEvents();
        // childAt returns the topmost child under the centre point, so a pane hidden behind
        // another does not count; it is null when only the client area itself is there.
        return w.client->childAt(w.client->rect().center());
    }
    static bool filePaneSeen(FormZelvaneManager &w)
    {
        QWidget *at = seen(w);
        // A null result means only the wallpaper shows, which counts as the file pane not being
        // seen.
        return at && w.frame1->isAncestorOf(at);
    }

    void show(FormZelvaneManager &w, Before before)
    {
        // Every case first opens A's 文学 category; the web page needs no further click because it
        // was inserted there.
        click(w, node(w, a.literature));
        switch (before) {
        case Before::FilePane:
            ASSERT_TRUE(filePaneSeen(w));
            return;
        case Before::Picture:
            click(w, node(w, a.pictures));
            doubleClick(w, node(w, a.picture));
            EXPECT_EQ(seen(w), w.cmedia()->getControl(QStringLiteral("picture1")));
            return;
        case Before::Text:
            click(w, node(w, a.novels));
            doubleClick(w, node(w, a.novel));
            EXPECT_TRUE(w.rt1->isAncestorOf(seen(w)));
            return;
        case Before::WebPage:
            doubleClick(w, node(w, page_));
            EXPECT_TRUE(w.cmedia()->WebBrowser1()->isVisible());
            return;
        }
    }

    static void open(FormZelvaneManager &w, Way way, const QString &path)
    {
        const QString name = QFileInfo(path).fileName();
        switch (way) {
        case Way::OpenDialog:
            // The file name is queued as the dialog's next answer, so the menu action opens it
            // without user input.
            CommonDialog::setNextFileName(path);
            trigger(w, QStringLiteral("menu_打开书库文件"));
            return;
        case Way::LibraryCombo:
            testsupport::chooseInCombo(w.Combo1, w.Combo1->findText(name));
            return;
        case Way::HistoryMenu:
            // The first history entry whose text contains the file name is triggered.
            for (QAction *entry : std::as_const(w.menu_历史书库文件s)) {
                if (entry->text().contains(name)) {
                    entry->trigger();
                    return;
                }
            }
            // FAIL only leaves this helper, so callers wrap open() in ASSERT_NO_FATAL_FAILURE to
            // stop the test.
            FAIL() << "no history entry for " << name.toStdString();
        }
    }

    Library a, b;
    qint32 page_ = 0;
};

TEST_F(LibrarySwitchView, ARememberedCategoryShowsTheFilePaneWhateverWasShownAndHoweverTheLibraryOpened)
{
    // Six cases cover each Before value and each Way at least once, not every combination.
    const struct
    {
        const char *name;
        Before before;
        Way way;
    } cases[] = {
        {"file pane, open dialog", Before::FilePane, Way::OpenDialog},
        {"picture, library combo", Before::Picture, Way::LibraryCombo},
        {"text, history menu", Before::Text, Way::HistoryMenu},
        {"web page, library combo", Before::WebPage, Way::LibraryCombo},
        {"file pane, history menu", Before::FilePane, Way::HistoryMenu},
        {"picture, open dialog", Before::Picture, Way::OpenDialog},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // B is in the history, A is shown.
        auto w = start(a.path);
        // Opening B and then A through the dialog is what makes B available in the combo and the
        // history menu for the later switch.
        ASSERT_NO_FATAL_FAILURE(open(*w, Way::OpenDialog, b.path));
        ASSERT_NO_FATAL_FAILURE(open(*w, Way::OpenDialog, a.path));
        ASSERT_NO_FATAL_FAILURE(show(*w, c.before));

        ASSERT_NO_FATAL_FAILURE(open(*w, c.way, b.path));
        // The title confirms the switch happened before the view is checked.
        ASSERT_EQ(w->windowTitle(), QStringLiteral("Zelvane书库管理器 -- ") + b.path);
        ASSERT_NE(w->tvw1->currentItem(), nullptr);
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, b.literature));
        // The case's index in the table (0 to 5) names the screenshot.
        testsupport::saveScreenshot(w.get(), QStringLiteral("library_switch_") + QString::number(&c - cases));
        EXPECT_TRUE(filePaneSeen(*w)) << "the content area shows only its wallpaper";
        // Status panel 1 is expected to show the current category path, starting at 文学.
        EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("文学/"))) << w->panelText(1).toStdString();
        w->close();
    }
}

TEST_F(LibrarySwitchView, ARememberedItemIsShownAfterTheSwitch)
{
    {
        // This replaces B's remembered place from SetUp with the poem that is opened last, inside
        // 文学's poems category.
        auto w = start(b.path);
        click(*w, node(*w, b.literature));
        click(*w, node(*w, b.poems));
        doubleClick(*w, node(*w, b.poem));
        w->close();
    }
    auto w = start(a.path);
    ASSERT_NO_FATAL_FAILURE(open(*w, Way::OpenDialog, b.path));
    ASSERT_NO_FATAL_FAILURE(open(*w, Way::OpenDialog, a.path));
    ASSERT_NO_FATAL_FAILURE(show(*w, Before::FilePane));
    ASSERT_NO_FATAL_FAILURE(open(*w, Way::LibraryCombo, b.path));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, b.poem));
    EXPECT_TRUE(w->rt1->isAncestorOf(seen(*w)));
    // The text checked is the poem's content, so the text pane must show the item itself, not just
    // an empty editor.
    EXPECT_TRUE(w->rt1->toPlainText().contains(QStringLiteral("床前明月光")));
}
} // namespace
