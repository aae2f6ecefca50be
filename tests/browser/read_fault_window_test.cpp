// The reader's window on a disk that fails a read: a category or an item that cannot be read says so in the
// status bar, and never shows as an empty category or a missing item.
#include "browserfixture.h"

#include "display/FormNote.h"
#include "platform/iofault.h"
#include "store/libformat.h"
#include "support/modaluser.h"
#include "support/testsupport.h"
#include "ui/ModPublic_passwords.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>

using platform::IoFault;

namespace {
using namespace browserfixture;

class ReadFaultWindow : public BrowserTest
{
protected:
    // Another program's write makes the window's library object read the file afresh at its next read.
    static void changedElsewhere(const QString &path)
    {
        ctreebook other;
        ASSERT_TRUE(other.openDB(path));
        ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
        other.closeDB();
    }
    // The notes commands first open the protected categories down to their node, and a lock that cannot be read
    // refuses the note: a read failing from the first fails there. After another program's write, as above, the
    // reads that walk takes are counted here, so that a failure armed past them (a plan for the next read on)
    // meets the note itself, in the same state of the file.
    IoFault::Plan pastTheNotesLock(FormZelvaneBrowser &w, const QString &path, qint32 id)
    {
        changedElsewhere(path);
        int walk = 0;
        {
            platform::IoFaultScope count({IoFault::Read, 0, EIO, false, m_data.path()});
            EXPECT_TRUE(ModPublic::unlockPathTo(*w.cbook(), id));
            walk = IoFault::seen();
        }
        changedElsewhere(path);
        return {IoFault::Read, walk + 1, EIO, true, m_data.path()};
    }
};

TEST_F(ReadFaultWindow, UnreadableCategoryAndItemSaySoInsteadOfLookingEmpty)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    changedElsewhere(lib.path);
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, m_data.path()});
        click(*w, node(*w, lib.literature));
        EXPECT_TRUE(IoFault::fired());
        EXPECT_EQ(w->panelText(1), QStringLiteral("不能读取<文学>: 磁盘读写错误"));
        EXPECT_FALSE(w->ListView1->isVisible()) << "no empty list stands for the category";
    }
    // The disk reads again: the same click shows the category.
    click(*w, node(*w, lib.readme));
    click(*w, node(*w, lib.literature));
    EXPECT_TRUE(w->ListView1->isVisible());
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/2个(1K)"));

    click(*w, node(*w, lib.poems));
    changedElsewhere(lib.path);
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, m_data.path()});
        click(*w, node(*w, lib.poem));
        EXPECT_TRUE(w->panelText(1).endsWith(QStringLiteral("获取数据错误: 磁盘读写错误")))
            << w->panelText(1).toStdString();
    }
    click(*w, node(*w, lib.readme));
    click(*w, node(*w, lib.poem));
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/诗词/静夜思(txt/1K)"));

    // A password mark that cannot be read keeps the category closed, with no prompt that could not be checked.
    changedElsewhere(lib.path);
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, m_data.path()});
        const int boxes = MessageBox::shownCount();
        MessageBox::setNextAnswer(MessageBox::vbOK);
        EXPECT_FALSE(w->gotoBookID(lib.diary, true, true));
        EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
        EXPECT_EQ(MessageBox::lastText(), QStringLiteral("不能确认口令: 磁盘读写错误"));
    }
    {
        User user({typePassword(kSecretPassword)});
        EXPECT_TRUE(w->gotoBookID(lib.diary, true, true));
        EXPECT_EQ(user.played(), 1);
    }
}
// Whatever read fails while a category's total is worked out again, its line never shows it as 0K: either the
// true total, or why it could not be read.
TEST_F(ReadFaultWindow, ACategoryTotalThatCannotBeReadIsNeverShownAsZero)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    const QString whole = w->panelText(1);
    ASSERT_EQ(whole, QStringLiteral("文学/2个(1K)"));
    const auto clickAgain = [&](const IoFault::Plan &plan) {
        click(*w, node(*w, lib.readme));
        {
            // Another program forgets the stored total, so that the click works it out again, and its write
            // makes the next reads go to the disk.
            ctreebook other;
            EXPECT_TRUE(other.openDB(lib.path));
            EXPECT_TRUE(other.changeSize(lib.literature, 0));
            EXPECT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
            other.closeDB();
        }
        testsupport::User boxes;
        platform::IoFaultScope scope(plan);
        click(*w, node(*w, lib.literature));
        return IoFault::seen();
    };
    const int reads = clickAgain({IoFault::Read, 0, EIO, false, m_data.path()});
    ASSERT_EQ(w->panelText(1), whole);
    ASSERT_GT(reads, 0);
    int told = 0;
    for (int k = 1; k <= reads; ++k) {
        clickAgain({IoFault::Read, k, EIO, false, m_data.path()});
        const QString said = w->panelText(1);
        EXPECT_FALSE(said.contains(QStringLiteral("(0K)"))) << k << ": " << said.toStdString();
        if (said.startsWith(QStringLiteral("获取数据错误")))
            ++told;
    }
    EXPECT_GT(told, 0) << "no failed read reached the total";
}

TEST_F(ReadFaultWindow, UnreadableNotesSayWhyAndTheEditorTakesNoTextOverThem)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        ASSERT_TRUE(b.insertNode2(lib.novel, QStringLiteral("脂砚斋评")));
        ASSERT_TRUE(b.addBookmark(lib.poem, 3, QStringLiteral("床前"), false));
        b.closeDB();
    }
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    {
        platform::IoFaultScope scope(pastTheNotesLock(*w, lib.path, lib.novel));
        trigger(*w, QStringLiteral("menu_浏览文本注解"));
        EXPECT_EQ(w->panelText(1), QStringLiteral("浏览文本注解: 不能读取<红楼梦>: 磁盘读写错误"));
    }
    changedElsewhere(lib.path);
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, m_data.path()});
        trigger(*w, QStringLiteral("menu_书签定位"));
        EXPECT_EQ(w->panelText(1), QStringLiteral("书签没有全部读出: 磁盘读写错误"));
    }
    {
        platform::IoFaultScope scope(pastTheNotesLock(*w, lib.path, lib.novel));
        trigger(*w, QStringLiteral("menu_注解编辑"));
        FormNote &editor = FormNote::instance();
        EXPECT_TRUE(editor.rt1->isReadOnly()) << "typing over a note that was not read would replace it";
        EXPECT_EQ(editor.StatusBar1->currentMessage(), QStringLiteral("不能读取文本注解: 磁盘读写错误"));
        QTest::mouseClick(editor.Command5, Qt::LeftButton);
        EXPECT_EQ(editor.StatusBar1->currentMessage(), QStringLiteral("文本注解没有读出, 不能保存。"));
        editor.close();
    }
    ctreebook check;
    ASSERT_TRUE(check.openDBReadOnly(lib.path));
    EXPECT_EQ(check.getNode2(lib.novel), QStringLiteral("脂砚斋评")) << "the note is kept";
    check.closeDB();

    trigger(*w, QStringLiteral("menu_浏览文本注解"));
    EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("脂砚斋评"));
    trigger(*w, QStringLiteral("menu_注解编辑"));
    EXPECT_FALSE(FormNote::instance().rt1->isReadOnly());
    FormNote::instance().close();
    closeWindow(w);
}
} // namespace

namespace {
class ItemReadFaultOnTheClock : public RestClockTest
{
};

// Whichever read of a click on a text the disk fails, the pane shows the text or the first panel says why,
// beside the item's path when that was read, and the clock's next tick leaves it there.
TEST_F(ItemReadFaultOnTheClock, AnItemThatCannotBeReadSaysWhyWhereTheClockLeavesIt)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.poem, true, true));
    const QString poem = w->rt1->toPlainText();
    const QString whole = w->panelText(1);
    ASSERT_EQ(whole, QStringLiteral("文学/诗词/静夜思(txt/1K)"));
    const auto clickPoem = [&](const platform::IoFault::Plan &plan) {
        click(*w, node(*w, lib.readme));
        libraryfixture::writeElsewhere(lib.path);
        testsupport::User boxes;
        platform::IoFaultScope scope(plan);
        click(*w, node(*w, lib.poem));
        return IoFault::seen();
    };
    const int reads = clickPoem({IoFault::Read, 0, EIO, false, m_data.path()});
    ASSERT_GT(reads, 0);
    int besidePath = 0;
    for (int k = 1; k <= reads; ++k) {
        SCOPED_TRACE(k);
        clickPoem({IoFault::Read, k, EIO, true, m_data.path()});
        advance(2);
        w->timer1Tick();
        const QString said = w->panelText(1);
        if (said == whole) {
            EXPECT_EQ(w->rt1->toPlainText(), poem);
            continue;
        }
        EXPECT_TRUE(said.contains(QStringLiteral("磁盘读写错误"))) << said.toStdString();
        if (said.startsWith(QStringLiteral("文学/诗词/静夜思  获取数据错误: ")))
            ++besidePath;
    }
    EXPECT_GT(besidePath, 0) << "no failed read met the content with its path read";
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_item_read_fault_after_clock"));
    closeWindow(w);
}

TEST_F(ReadFaultWindow, AnItemWhosePathCannotBeReadSaysSoInsteadOfAnEmptyPath)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    click(*w, node(*w, lib.poems));
    changedElsewhere(lib.path);
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, m_data.path()});
        click(*w, node(*w, lib.poem));
        EXPECT_TRUE(IoFault::fired());
        EXPECT_EQ(w->panelText(1), QStringLiteral("获取数据错误: 磁盘读写错误")) << "no empty path stands for the item";
    }
    click(*w, node(*w, lib.readme));
    click(*w, node(*w, lib.poem));
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/诗词/静夜思(txt/1K)"));
    closeWindow(w);
}
} // namespace

// A dictionary whose library type cannot be read at the time says so, instead of quietly offering what an
// ordinary library offers.
TEST_F(ReadFaultWindow, ADictionaryWhoseTypeCannotBeReadSaysSo)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        ASSERT_TRUE(b.setLibraryType(libformat::kDictionaryLibrary));
        b.closeDB();
    }
    auto w = start(lib.path);
    const QString pinyin = QStringLiteral("查找拼音首码");
    ASSERT_NE(w->Combo4->findText(pinyin), -1);
    changedElsewhere(lib.path);
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, m_data.path()});
        w->fillSearchModes();
        EXPECT_TRUE(IoFault::fired());
        EXPECT_EQ(w->panelText(1), QStringLiteral("获取数据错误: 磁盘读写错误"));
        EXPECT_EQ(w->Combo4->findText(pinyin), -1) << "a search that cannot be confirmed is not offered";
    }
    w->statusMsg(QString(), 1);
    changedElsewhere(lib.path);
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, m_data.path()});
        w->setupLetterBar(false);
        EXPECT_TRUE(IoFault::fired());
        EXPECT_EQ(w->panelText(1), QStringLiteral("获取数据错误: 磁盘读写错误"));
        EXPECT_FALSE(w->PicPYcodeBar->isVisible());
    }
    // The disk reads again: the dictionary's search and letters are back.
    w->fillSearchModes();
    w->setupLetterBar(false);
    EXPECT_NE(w->Combo4->findText(pinyin), -1);
    EXPECT_TRUE(w->PicPYcodeBar->isVisible());
}

// The note editor's title names the item by its path: a path that cannot be read says so, never an empty name.
TEST_F(ReadFaultWindow, TheNoteEditorSaysWhenTheItemsPathCannotBeRead)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    // The command's password walk reads the way up first, so the path is read from memory after it: the editor
    // is opened on the item here as the command opens it, with every read failing.
    changedElsewhere(lib.path);
    FormNote::dropInstance();
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, m_data.path()});
        FormNote &editor = FormNote::instance();
        editor.setCbook(w->cbook());
        editor.setBookID(lib.novel);
        editor.showNotes();
        EXPECT_TRUE(IoFault::fired());
        EXPECT_EQ(FormNote::instance().windowTitle(),
                  QStringLiteral("Zelvane书库-注解浏览与编辑 -- 获取数据错误: 磁盘读写错误"));
        FormNote::instance().close();
    }
    trigger(*w, QStringLiteral("menu_注解编辑"));
    EXPECT_EQ(FormNote::instance().windowTitle(), QStringLiteral("Zelvane书库-注解浏览与编辑 -- 文学/小说/红楼梦"));
    FormNote::instance().close();
    closeWindow(w);
}

// The note editor's links: one that cannot be read says why, never a bare "链接N" that looks like no link.
TEST_F(ReadFaultWindow, TheNoteEditorsLinksSayWhenTheyCannotBeRead)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        ASSERT_TRUE(b.insertBookLink(lib.novel, lib.poem, 1));
        b.closeDB();
    }
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    const auto links = [] {
        QStringList texts;
        for (int i = 0; i < FormNote::instance().Combo1->count(); ++i)
            texts << FormNote::instance().Combo1->itemText(i);
        return texts;
    };
    {
        platform::IoFaultScope scope(pastTheNotesLock(*w, lib.path, lib.novel));
        trigger(*w, QStringLiteral("menu_注解编辑"));
        EXPECT_TRUE(IoFault::fired());
        EXPECT_EQ(links(), (QStringList{QStringLiteral("链接1 获取数据错误: 磁盘读写错误"),
                                        QStringLiteral("链接2 获取数据错误: 磁盘读写错误"),
                                        QStringLiteral("链接3 获取数据错误: 磁盘读写错误")}));
        FormNote::instance().Combo1->showPopup();
        EXPECT_FALSE(testsupport::saveScreenshot(FormNote::instance().Combo1->view()->window(),
                                                 QStringLiteral("note_links_unread"))
                         .isEmpty());
        FormNote::instance().Combo1->hidePopup();
        FormNote::instance().close();
    }
    trigger(*w, QStringLiteral("menu_注解编辑"));
    EXPECT_EQ(links(),
              (QStringList{QStringLiteral("文学/诗词/静夜思"), QStringLiteral("链接2"), QStringLiteral("链接3")}));
    FormNote::instance().close();
    closeWindow(w);
}

namespace {
// Chooses the action from its menu with the mouse, as a user does.
void chooseFromMenu(QAction *action)
{
    ASSERT_NE(action, nullptr);
    QMenu *menu = nullptr;
    for (QObject *o : action->associatedObjects())
        if (auto *m = qobject_cast<QMenu *>(o))
            menu = m;
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QApplication::processEvents();
}
} // namespace

// A note's link that cannot be read says why; "没有指定" is only for a link read and found unset.
TEST_F(ReadFaultWindow, ALinkThatCannotBeReadIsNotCalledUnset)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("links.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        ASSERT_TRUE(b.insertBookLink(lib.novel, lib.poem, 2));
        b.closeDB();
    }
    auto w = start(lib.path);
    QAction *link2 = w->findChild<QAction *>(QStringLiteral("menu_去到链接2"));
    const auto follow = [&](const IoFault::Plan &plan) {
        EXPECT_TRUE(w->gotoBookID(lib.novel, true, true));
        changedElsewhere(lib.path);
        testsupport::User boxes; // a box saying why a password could not be checked is closed
        platform::IoFaultScope scope(plan);
        chooseFromMenu(link2);
        return IoFault::seen();
    };
    const int reads = follow({IoFault::Read, 0, EIO, false, m_data.path()});
    ASSERT_EQ(w->panelText(1), QStringLiteral("去到链接: 文学/诗词/静夜思"));
    ASSERT_GT(reads, 0);
    int told = 0;
    for (int k = 1; k <= reads; ++k) {
        SCOPED_TRACE(k);
        follow({IoFault::Read, k, EIO, true, m_data.path()});
        const QString said = w->panelText(1);
        EXPECT_NE(said, QStringLiteral("链接2 没有指定。"));
        if (said == QStringLiteral("链接2 不能读取：磁盘读写错误"))
            ++told;
    }
    EXPECT_GT(told, 0) << "no failed read reached the link";
    // Read and found unset, the link is said to be unset.
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    chooseFromMenu(w->findChild<QAction *>(QStringLiteral("menu_去到链接1")));
    EXPECT_EQ(w->panelText(1), QStringLiteral("链接1 没有指定。"));
}
