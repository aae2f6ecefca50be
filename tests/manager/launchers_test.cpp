// The main window's launchers: new dictionary and question-bank libraries, the type of the open library, the
// upgrade of an older library file, the manual, the full-window view, and Office documents edited with the
// desktop's program taken back into their items.
#include "../platform/rawsqlite.h"
#include "common/clsFilePath.h"
#include "common/gui/CommonDialog.h"
#include "display/CMediaShow.h"
#include "display/FormMedia.h"
#include "display/FormNote.h"
#include "manager/DocumentSaveBack.h"
#include "managerfixture.h"
#include "manualcheck.h"
#include "platform/DesktopOpener.h"
#include "platform/codepage.h"
#include "support/qtprint.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QMenu>
#include <QTextEdit>

using namespace managerfixture;

namespace {
// Opens the library on a connection of its own, reads the bookType property stored for the tree
// table and closes again; a library that fails to open gives -1, so a missing file never matches
// an expected type such as 16384 or 8192.
qint32 bookTypeOf(const QString &path)
{
    ctreebook b;
    if (!b.openDB(path))
        return -1;
    const qint32 type = b.getTabProperty("tree", "bookType");
    b.closeDB();
    return type;
}

// The fixture swaps the desktop opener for a recorder, so no outside program ever starts; each
// test sees exactly which local files the code under test asked the desktop to open.
class LaunchersTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        platform::DesktopOpener::setOpener([this](const QUrl &url) {
            m_opened << url.toLocalFile();
            // Returning true reports the open as successful, so the window goes on as if a desktop
            // program had taken the file.
            return true;
        });
    }
    void TearDown() override
    {
        // The recorder captures this fixture, so both hooks are reset before the base teardown;
        // otherwise a later test could call a lambda holding a destroyed fixture.
        platform::DesktopOpener::setOpener({});
        platform::DesktopOpener::setProgramQuery({});
        ManagerTest::TearDown();
    }
    // Local paths in the order they were opened; the save-back tests treat the first or last entry
    // as the copy the desktop program edits.
    QStringList m_opened;
};

// Waits until panel 1 shows the text, at most a few seconds.
bool waitForPanel(FormZelvaneManager &w, const QString &text)
{
    // Polls every 50 ms for up to 5000 ms; qWait runs the event loop, so the save-back timers and
    // file notifications can fire while waiting. A timeout returns false, and callers assert on
    // it.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        QTest::qWait(50);
        if (w.panelText(1) == text)
            return true;
    }
    return false;
}
} // namespace

// Each case gives the file dialog a ready answer, runs the command and checks the new file's
// stored type, that it became the open library and entered the history, and how many search kinds
// Combo4 then offers (5 for a dictionary, 4 for a question bank).
TEST_F(LaunchersTest, NewTypedLibrariesAreCreatedTypedOpenedAndRemembered)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    const struct
    {
        const char *command;
        const char *file;
        qint32 type;
        int kinds;
    } cases[] = {
        {"menu_新建Zelvane词库", "新词库.mdb", 16384, 5},
        {"menu_新建Zelvane题库", "新题库.mdb", 8192, 4},
    };
    for (const auto &c : cases) {
        const QString file = dataPath(c.file);
        CommonDialog::setNextFileName(file);
        w->showmsg("之前", 0);
        trigger(*w, c.command);
        EXPECT_EQ(bookTypeOf(file), c.type) << c.command;
        EXPECT_EQ(w->currDB(), file);
        EXPECT_TRUE(w->historyList().contains(file));
        EXPECT_EQ(w->Combo4->count(), c.kinds);
        // The file request must be a save dialog, not an open dialog, since the library does not
        // exist yet.
        EXPECT_FALSE(CommonDialog::lastFileRequest().open);
    }
    // Only the last request is kept, so the title checked here comes from the question-bank case.
    EXPECT_EQ(CommonDialog::lastFileRequest().title, "请输入题库数据库文件名");
}

// The existing library starts untyped with a picture item; answering No to the overwrite prompt
// must leave its type at 0, its picture titled 西湖, and the first library still open.
TEST_F(LaunchersTest, DecliningToOverwriteKeepsTheFileAndSaysSo)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    const Library existing = makeLibrary(dataPath("已有.mdb"));
    auto w = start(lib.path);
    CommonDialog::setNextFileName(existing.path);
    MessageBox::setNextAnswer(MessageBox::vbNo);
    trigger(*w, "menu_新建Zelvane词库");
    EXPECT_EQ(w->panelText(1), "词库<" + existing.path + ">建立失败!");
    EXPECT_EQ(bookTypeOf(existing.path), 0);
    EXPECT_EQ(w->currDB(), lib.path);
    ctreebook b;
    ASSERT_TRUE(b.openDB(existing.path));
    EXPECT_EQ(b.BTByID(existing.picture), "西湖");
}

// An empty name from the dialog stands for Cancel: no panel text, no message box, no change of
// library, and the history still holds only the starting library.
TEST_F(LaunchersTest, CancelledFileDialogsDoNothing)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    const int boxes = MessageBox::shownCount();
    // Clearing the panel before each command makes any message a command writes show up as a
    // failure.
    for (const char *command : {"menu_新建Zelvane词库", "menu_新建Zelvane题库", "menu_转换到新版本"}) {
        w->showmsg(QString(), 0);
        CommonDialog::setNextFileName(QString());
        trigger(*w, command);
        EXPECT_EQ(w->panelText(1), QString()) << command;
        EXPECT_EQ(w->currDB(), lib.path);
    }
    EXPECT_EQ(MessageBox::shownCount(), boxes);
    EXPECT_EQ(w->historyList(), QStringList{lib.path});
}

// The authoring submenu stays hidden until Ctrl+Shift+Insert is pressed in Text1; the two commands
// then type the library that is already open instead of creating a new one.
TEST_F(LaunchersTest, TheHiddenSubmenuTypesTheOpenLibrary)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    QAction *auther = w->menu_auther->menuAction();
    EXPECT_FALSE(auther->isVisible());
    QTest::keyClick(w->Text1, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(auther->isVisible());
    EXPECT_TRUE(auther->isEnabled());

    trigger(*w, "menu_setLibDic");
    EXPECT_EQ(w->panelText(1), "词库<" + lib.path + ">设置成功!");
    // Typing the library as a dictionary changes the search kinds, and item 2 becomes the pinyin
    // lookup.
    EXPECT_EQ(w->Combo4->itemText(2), "查找拼音码");
    trigger(*w, "menu_setLibTestPaper");
    EXPECT_EQ(w->panelText(1), "题库<" + lib.path + ">设置成功!");
    EXPECT_EQ(w->Combo4->count(), 4);
    // Once the window's connection is closed, the separate read shows that the question-bank type,
    // set last, is what was stored.
    w->cbooks()->closeDB();
    EXPECT_EQ(bookTypeOf(lib.path), 8192);
}

TEST_F(LaunchersTest, ConversionReportsItsOutcomeAndLeavesTheOpenLibraryOpen)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    const QString old = dataPath("旧书库.mdb");
    // Builds a file holding only the bare tree and nr tables through raw SQL, so the conversion
    // command has a library in the older layout to upgrade.
    rawsqlite::rawSql(old, "CREATE TABLE tree(id INTEGER PRIMARY KEY, pid INTEGER DEFAULT 0, bt TEXT(50) DEFAULT '', "
                           "path INTEGER NOT NULL DEFAULT 0, size INTEGER DEFAULT 0, attr INTEGER DEFAULT 0, dt REAL, "
                           "readed INTEGER NOT NULL DEFAULT 0);"
                           "CREATE TABLE nr(id INTEGER PRIMARY KEY, zed INTEGER NOT NULL DEFAULT 0, "
                           "size INTEGER DEFAULT 0, nr BLOB, gs TEXT(6) DEFAULT '', crc INTEGER DEFAULT 0);");
    auto w = start(lib.path);
    const struct
    {
        QString file;
        const char *outcome;
    } cases[] = {
        {old, " 转换成功。"},
        {old, " 转换失败。"}, // already converted
        {dataPath("没有.mdb"), " 转换失败。"},
    };
    // The same old file is converted twice, and then a file that does not exist; whatever the
    // outcome, the library the window had open stays current and usable.
    for (const auto &c : cases) {
        CommonDialog::setNextFileName(c.file);
        trigger(*w, "menu_转换到新版本");
        EXPECT_EQ(w->panelText(1), c.file + c.outcome);
        EXPECT_EQ(w->currDB(), lib.path);
        EXPECT_TRUE(w->cbooks()->openOK());
    }
    // After the loop the converted file is recognised as a library in the current format.
    EXPECT_TRUE(clsFilePath().isZELVFile(old));
    EXPECT_EQ(CommonDialog::lastFileRequest().title, "请选择书库数据库文件");
}

// With no manual file beside the application, the panel says so, the opener is never called and
// frame1 stays visible; once a file with the manual's name exists, its path goes to the opener and
// frame1 hides.
TEST_F(LaunchersTest, TheManualOpensWhenPresentAndIsMissedOtherwise)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    ASSERT_TRUE(w->frame1->isVisible());
    trigger(*w, "menu_showMenual");
    EXPECT_EQ(w->panelText(1), "手册没找到！");
    EXPECT_TRUE(w->frame1->isVisible());
    EXPECT_TRUE(m_opened.isEmpty());

    const QString manual = appFile("ZelvaneManager使用手册.doc");
    testsupport::writeFile(manual, QByteArray("manual bytes"));
    trigger(*w, "menu_showMenual");
    EXPECT_EQ(m_opened, QStringList{manual});
    EXPECT_FALSE(w->frame1->isVisible());
    // The manual is nobody's item: nothing watches it to take it back.
    EXPECT_TRUE(w->documentSaveBack()->watchedFiles().isEmpty());
}

TEST_F(LaunchersTest, TheManualFallsBackToItsPdfWhenNoProgramTakesTheDocument)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    // The shared check runs its own cases; the command lambda clears the panel first, so the text
    // read back belongs to that run alone.
    manualcheck::checkManualCases(
        w.get(), w->cmedia(), QStringLiteral("ZelvaneManager使用手册"),
        [&] {
            w->showmsg(QString(), 0);
            trigger(*w, "menu_showMenual");
        },
        [&] { return w->panelText(1); }, m_opened);
    w->close();
}

TEST_F(LaunchersTest, FullWindowShowsTextsAloneAndSendsPicturesElsewhere)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);

    // A category has no content to show.
    w->tvw1->setCurrentItem(node(*w, lib.literature));
    // A category node is selected, so the command refuses with a message instead of opening a
    // view.
    trigger(*w, "menu_全屏显示1");
    EXPECT_EQ(w->panelText(1), "这种类型文档不能全窗口浏览。");

    // A text: the full-window view, modal, on a temporary copy of the item.
    w->tvw1->setCurrentItem(node(*w, 1)->child(0));
    ASSERT_TRUE(w->gotoBookID(lib.readme, false));
    QString shownFile, shownFormat, shownText;
    // The scripted user handles the modal FormMedia dialog: it records the temporary file and its
    // format, waits until the text pane shows content, then rejects the dialog so the modal call
    // returns.
    User user({[&](QDialog *d) {
        auto *view = qobject_cast<FormMedia *>(d);
        ASSERT_NE(view, nullptr);
        shownFile = view->showFileName();
        shownFormat = view->showFileGS();
        // The content is shown when the window becomes active, and showing it lets events through.
        testsupport::lookWhen(
            d, [view] { return view->rt1()->isVisible() && !view->rt1()->toPlainText().isEmpty(); },
            [&, view, d] {
                shownText = view->rt1()->toPlainText();
                testsupport::saveScreenshot(view, "full_window_text");
                d->reject();
            });
    }});
    w->showmsg(QString(), 0);
    trigger(*w, "menu_全屏显示1");
    EXPECT_TRUE(user.done());
    EXPECT_EQ(shownFormat, "txt");
    // The temporary copy holds the text in the ANSI code page, so it is decoded before being
    // compared with the readme's text.
    EXPECT_EQ(platform::fromAnsi(testsupport::readFile(shownFile)), "这是一个测试书库。");
    EXPECT_EQ(shownText, "这是一个测试书库。");

    // A picture goes to the picture browser: no full-window view, no message.
    ASSERT_TRUE(w->gotoBookID(lib.picture, false));
    w->showmsg(QString(), 0);
    trigger(*w, "menu_全屏显示1");
    // No dialog turned up that the scripted user did not expect, so the picture never reached the
    // full-window view.
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_EQ(w->panelText(1), QString());
    ASSERT_NE(w->pictureBrowser(), nullptr);
    EXPECT_TRUE(w->pictureBrowser()->isVisible());
    w->pictureBrowser()->close();
}

TEST_F(LaunchersTest, TheNotesEditorOpensOnTheSelectedItemOfTheOpenLibrary)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.readme, false));
    trigger(*w, "menu_编辑书籍注解");
    // The notes editor is a single shared instance; it must be bound to the selected item's id and
    // to the window's own library object.
    FormNote &editor = FormNote::instance();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.bookID(), lib.readme);
    EXPECT_EQ(editor.cbook(), w->cbooks());
    editor.close();
}

// A wrong password, or the prompt cancelled, opens nothing and says so.
TEST_F(LaunchersTest, TheNotesEditorRefusedByAPasswordSaysSo)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    FormNote::instance().close();
    w->tvw1->setCurrentItem(node(*w, lib.secret));
    // Each answer in turn meets the password prompt of the protected item; played() equal to 1
    // shows the prompt came up once, and the editor must stay hidden either way.
    for (const Step &answer : {typePassword(QStringLiteral("不是口令")), cancelPrompt()}) {
        w->showmsg(QString(), 0);
        User user({answer});
        trigger(*w, "menu_编辑书籍注解");
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
        EXPECT_FALSE(FormNote::instance().isVisible());
    }
}

TEST_F(LaunchersTest, AnEditedDocumentGoesBackIntoItsOwnItem)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    qint32 doc = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        QByteArray bytes("first version of the document");
        // Puts a document item under the literature category with format doc, so opening it hands
        // a temporary copy to the desktop opener.
        doc = b.insertOrUpdateBin(lib.literature, "报告", bytes, static_cast<qint32>(bytes.size()), "doc", 32);
        b.closeDB();
    }
    auto w = start(lib.path);
    // Shortens the time a file must stay unchanged before it is taken back, so the wait below
    // finishes well within its five seconds.
    w->documentSaveBack()->setStillMilliseconds(200);
    ASSERT_TRUE(w->gotoBookID(doc, true));
    ASSERT_EQ(m_opened.size(), 1);
    const QString copy = m_opened.first();
    ASSERT_TRUE(QFile::exists(copy));

    // The user moves on in the tree, then the desktop's program saves the document.
    click(*w, node(*w, lib.readme));
    const QByteArray edited("second version, edited with the desktop's program");
    testsupport::writeFile(copy, edited);
    ASSERT_TRUE(waitForPanel(*w, "文档保存成功。"));

    QByteArray stored;
    // The edited bytes replace the stored content, while the title, the format and the readme item
    // stay as they were.
    ASSERT_GT(w->cbooks()->getNR(doc, stored), 0);
    EXPECT_EQ(stored, edited);
    EXPECT_EQ(w->cbooks()->BTByID(doc), "报告");
    EXPECT_EQ(w->cbooks()->gsByid(doc), "doc");
    QByteArray readme;
    w->cbooks()->getNR(lib.readme, readme);
    EXPECT_EQ(platform::fromAnsi(readme), "这是一个测试书库。");

    // A program that saves through a new file renamed over the old one is followed.
    const QByteArray third("third version, written beside and renamed over");
    testsupport::writeFile(copy + ".new", third);
    ASSERT_TRUE(QFile::remove(copy));
    ASSERT_TRUE(QFile::rename(copy + ".new", copy));
    // Clearing the panel makes the wait see a new success message rather than the one left by the
    // first save.
    w->showmsg(QString(), 0);
    ASSERT_TRUE(waitForPanel(*w, "文档保存成功。"));
    w->cbooks()->getNR(doc, stored);
    EXPECT_EQ(stored, third);
}

TEST_F(LaunchersTest, ADocumentFollowsItsLibraryAndFailsWhenItsItemIsGone)
{
    const struct
    {
        const char *name;
        bool deleteItem;
        const char *outcome;
    } cases[] = {
        {"another library open", false, "文档保存成功。"},
        {"item deleted", true, "文档保存失败。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        // The bool argument gives the names 甲0/乙0 and 甲1/乙1, so each case works on fresh files.
        const Library lib = makeLibrary(dataPath(QStringLiteral("甲%1.mdb").arg(c.deleteItem)));
        const Library other = makeLibrary(dataPath(QStringLiteral("乙%1.mdb").arg(c.deleteItem)));
        qint32 doc = 0;
        {
            ctreebook b;
            ASSERT_TRUE(b.openDB(lib.path));
            QByteArray bytes("the document as it was");
            doc = b.insertOrUpdateBin(lib.literature, "报告", bytes, static_cast<qint32>(bytes.size()), "doc", 32);
            b.closeDB();
        }
        auto w = start(lib.path);
        w->documentSaveBack()->setStillMilliseconds(200);
        ASSERT_TRUE(w->gotoBookID(doc, true));
        ASSERT_EQ(m_opened.size(), 1);
        // The other library has no record of that id: it must stay as it is.
        ASSERT_TRUE(w->openLibrary(other.path));
        if (c.deleteItem) {
            ctreebook b;
            ASSERT_TRUE(b.openDB(lib.path));
            ASSERT_TRUE(b.deleteNRRecWithBT(doc));
            b.closeDB();
        }
        const QByteArray edited("the document after editing");
        testsupport::writeFile(m_opened.first(), edited);
        ASSERT_TRUE(waitForPanel(*w, c.outcome));
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        QByteArray stored;
        if (c.deleteItem) {
            EXPECT_TRUE(b.gsByid(doc).isEmpty());
        } else {
            ASSERT_GT(b.getNR(doc, stored), 0);
            EXPECT_EQ(stored, edited);
        }
        // The library now open has no record with the document's id, so the save-back wrote
        // nothing into it.
        EXPECT_TRUE(w->cbooks()->gsByid(doc).isEmpty());
    }
}

TEST_F(LaunchersTest, ReadOnlyDocumentsAndLinkedFilesAreNeverTakenBack)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    const QString local = dataPath("本地文件.doc");
    testsupport::writeFile(local, "a document of the user's own");
    qint32 doc = 0;
    qint32 link = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        QByteArray bytes("a document kept in the library");
        doc = b.insertOrUpdateBin(lib.literature, "报告", bytes, static_cast<qint32>(bytes.size()), "doc", 32);
        // Adds an item that links to the user's own file instead of storing a copy of it.
        link = b.insertFile(lib.literature, local, QString(), true);
        b.closeDB();
    }
    ASSERT_GT(link, 0);
    auto w = start(lib.path);

    // A link's target is the user's file, not a copy of the link item.
    ASSERT_TRUE(w->gotoBookID(link, true));
    // The opener receives the user's file itself, and nothing is watched, so no edit of it is ever
    // written into the library.
    ASSERT_EQ(m_opened, QStringList{local});
    EXPECT_TRUE(w->documentSaveBack()->watchedFiles().isEmpty());

    // A document handed out read-only.
    w->cmedia()->setDocEditable(false);
    ASSERT_TRUE(w->gotoBookID(doc, true));
    ASSERT_EQ(m_opened.size(), 2);
    EXPECT_TRUE(w->documentSaveBack()->watchedFiles().isEmpty());

    // The same document handed out for editing is watched.
    w->cmedia()->setDocEditable(true);
    ASSERT_TRUE(w->gotoBookID(doc, true));
    // Only the copy handed out for editing is watched, and it is the file opened last.
    EXPECT_EQ(w->documentSaveBack()->watchedFiles(), QStringList{m_opened.last()});
}
