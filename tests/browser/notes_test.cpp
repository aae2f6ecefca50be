// Explanations and notes in the main window: placing and dragging the explanation frame, word explanations in
// the text pane, the notes editor, going to a note's links, the text and file notes, the item picker, and the
// pointer over the tree.
#include "browserfixture.h"

#include "display/CMediaShow.h"
#include "display/FormNote.h"
#include "display/Form书库列表.h"
#include "display/dictionaryfixture.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "platform/iofault.h"
#include "support/testsupport.h"
#include "ui/Modtooltip.h"
#include "ui/TooltipWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

namespace {
using namespace browserfixture;

// Each test starts from the BrowserTest fixture and can build a library with notes. The later
// tests use `notedLibrary` to do this, or seed their own notes through a `ctreebook` connection
// that is closed before the window opens the same file.
class Notes : public BrowserTest
{
protected:
    // Clearing the opener matters because the tests install openers that capture their own local
    // lists by reference. Without this, a later open would write into a list that no longer
    // exists.
    void TearDown() override
    {
        platform::DesktopOpener::setOpener({});
        BrowserTest::TearDown();
    }

    // The library with notes: the novel links (2) to the poem and (3) to the diary behind the password, and
    // has a text note; the poem has the file note given, when one is.
    Library notedLibrary(const QByteArray &fileNote = QByteArray(), const QString &format = QString())
    {
        // Each call makes a fresh copy of the notes library. The novel's text note, its links 2
        // and 3, and the poem's optional file note are then written into that copy.
        const Library lib = makeLibrary(dataPath(QStringLiteral("notes.mdb")));
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        EXPECT_TRUE(b.insertNode2(lib.novel, QStringLiteral("脂砚斋评：\r\n此回中凡用梦用幻等字。")));
        EXPECT_TRUE(b.insertBookLink(lib.novel, lib.poem, 2));
        EXPECT_TRUE(b.insertBookLink(lib.novel, lib.diary, 3));
        if (!fileNote.isEmpty()) {
            // An empty `fileNote` leaves the poem with no file note. The file-note tests pass both
            // text and format, for example "txt" or "sh", and that format becomes the written
            // file's extension.
            EXPECT_TRUE(b.insertNode1(lib.poem, fileNote, format));
        }
        // The connection is closed before `start` opens the library, so the window reads the notes
        // just written.
        b.closeDB();
        return lib;
    }
};

// The frame keeps its fixed size wherever it is shown. Its position is worked out from the point
// given to `showExplain1` and from the edges of the client area and the splitter.
TEST_F(Notes, TheExplanationFrameStaysOverTheReadingArea)
{
    auto w = start();
    w->resize(900, 600);
    QApplication::processEvents();
    const int cw = w->client->width();
    const int ch = w->client->height();
    const int fw = w->Frame1->width();
    const int fh = w->Frame1->height();
    const int bar = w->CommResize->x();
    // The expected positions below depend on this 422×188 size. For the middle case, (600, 100)
    // gives x = 600 - 211 = 389 and y = 100 + 20 = 120, so the frame sits centred under the point
    // and 20 pixels below it.
    ASSERT_EQ(w->Frame1->size(), QSize(422, 188));
    const struct
    {
        const char *name;
        int x;
        int y;
        QPoint at;
    } cases[] = {
        {"in the middle", 600, 100, QPoint(600 - fw / 2, 120)},
        {"near the right edge", cw - 10, 100, QPoint(cw - fw - 20, 120)},
        {"near the bottom", 600, ch - 60, QPoint(600 - fw / 2, ch - 60 - fh - 20)},
        {"left of the splitter", 40, 100, QPoint(bar, 120)},
        {"bottom right corner", cw - 5, ch - 5, QPoint(cw - fw - 20, ch - 5 - fh - 20)},
    };
    // Right at an edge, the frame is pulled in to leave 20 pixels to the right edge. Near the
    // bottom it flips above the point, at y - fh - 20. Left of the splitter, x is clamped to the
    // splitter bar's x, `bar`.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The "\r\n" in the explanation becomes a single line break in Text2, which the expected
        // plain text checks on every case.
        w->showExplain1(QStringLiteral("【中国】\r\n亚洲东部的国家"), c.x, c.y);
        EXPECT_TRUE(w->Frame1->isVisible());
        EXPECT_EQ(w->Frame1->pos(), c.at);
        EXPECT_EQ(w->Frame1->size(), QSize(fw, fh));
        EXPECT_EQ(w->Text2->toPlainText(), QStringLiteral("【中国】\n亚洲东部的国家"));
    }
    w->showExplain1(QStringLiteral("【中国】"), 600, 100);
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_explanation_frame"));
    // An empty explanation hides the frame instead of showing an empty one.
    w->showExplain1(QString(), 600, 100);
    EXPECT_FALSE(w->Frame1->isVisible());

    // It is one of the exclusive panes: it hides a list, and the label closes it.
    w->showPane(w->ListView1);
    w->showExplain1(QStringLiteral("【中国】"), 600, 100);
    EXPECT_FALSE(w->ListView1->isVisible());
    QTest::mouseClick(w->Label1, Qt::LeftButton);
    EXPECT_FALSE(w->Frame1->isVisible());
    closeWindow(w);
}

TEST_F(Notes, DraggingTheFrameMovesItWithItsOutline)
{
    auto w = start();
    w->resize(900, 600);
    w->showExplain1(QStringLiteral("【中国】"), 600, 100);
    const QPoint from = w->Frame1->pos();
    const QPoint grip(60, 5); // on the frame's caption, not in its text box
    // Pressing on the caption swaps the frame for its outline, Frame3. The outline takes exactly
    // the frame's old geometry, and only the outline moves during the drag.
    QTest::mousePress(w->Frame1, Qt::LeftButton, {}, grip);
    EXPECT_FALSE(w->Frame1->isVisible());
    ASSERT_TRUE(w->Frame3->isVisible());
    EXPECT_EQ(w->Frame3->geometry(), QRect(from, w->Frame1->size()));
    auto moveBy = [&](QPoint d, Qt::MouseButtons buttons) {
        // Each move is given as an offset from the original press point in global coordinates and
        // then mapped into the outline. The outline should therefore land at from + d: a d of
        // (-30, 40) puts it at from + (-30, 40).
        const QPoint local = w->Frame3->mapFromGlobal(w->Frame1->mapToGlobal(grip) + d);
        QMouseEvent move(QEvent::MouseMove, local, w->Frame3->mapToGlobal(local), Qt::NoButton, buttons, {});
        QApplication::sendEvent(w->Frame3, &move);
    };
    moveBy(QPoint(-30, 40), Qt::LeftButton);
    EXPECT_EQ(w->Frame3->pos(), from + QPoint(-30, 40));
    // Moves without the left button do not drag.
    moveBy(QPoint(-100, 100), Qt::NoButton);
    EXPECT_EQ(w->Frame3->pos(), from + QPoint(-30, 40));
    // The release point (10, 10) differs from the grip, yet the frame lands where the last move
    // left the outline. The release only ends the drag and does not move anything.
    QTest::mouseRelease(w->Frame3, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(w->Frame3->isVisible());
    EXPECT_TRUE(w->Frame1->isVisible());
    EXPECT_EQ(w->Frame1->pos(), from + QPoint(-30, 40));
    // The right button starts no drag.
    QTest::mousePress(w->Frame1, Qt::RightButton, {}, grip);
    EXPECT_TRUE(w->Frame1->isVisible());
    EXPECT_FALSE(w->Frame3->isVisible());
    QTest::mouseRelease(w->Frame1, Qt::RightButton, {}, grip);
    closeWindow(w);
}

// The 注解方式 setting chooses where the dictionary explanation of a clicked word appears. Mode 0
// shows it nowhere, mode 1 shows it as the text pane's tooltip, and mode 2 shows it in the shared
// balloon window.
TEST_F(Notes, AMouseUpInTheTextExplainsByTheMode)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    ASSERT_TRUE(QDir().mkpath(platform::appPath() + QStringLiteral("data")));
    dictionaryfixture::makeDictionary(platform::appPath() + QStringLiteral("data/") +
                                      QString::fromUtf8(Mod解释::dictionaryFileName));
    // Position 5 of "say hello world" lies between the "h" and "e" of "hello". Clicking two pixels
    // right of that cursor rectangle therefore lands inside "hello".
    auto clickWord = [](FormZelvaneBrowser &w) {
        w.rt1->setPlainText(QStringLiteral("say hello world"));
        QTextCursor c = w.rt1->textCursor();
        c.setPosition(5);
        const QRect at = w.rt1->cursorRect(c);
        QTest::mouseClick(w.rt1->viewport(), Qt::LeftButton, {}, QPoint(at.right() + 2, at.center().y()));
        QApplication::processEvents(); // the word is explained once the pane has taken the release
    };
    const struct
    {
        const char *mode;
        QString tooltip;
        QString balloon;
    } cases[] = {
        {"0", QString(), QString()},
        {"1", QStringLiteral("a greetingused when meeting"), QString()},
        {"2", QString(), QStringLiteral("a greetingused when meeting")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode is written before each `start`, so every window reads its own case's mode when
        // it opens.
        setIni(QStringLiteral("系统设置"), QStringLiteral("注解方式"), QString::fromLatin1(c.mode));
        auto w = start(lib.path);
        ASSERT_TRUE(Mod解释::dictionaryIsOpen());
        ASSERT_TRUE(w->gotoBookID(lib.readme, true, true));
        clickWord(*w);
        EXPECT_EQ(w->rt1->toolTip(), c.tooltip);
        TooltipWindow *tip = Modtooltip::currentTooltipWindow();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->textOf(w->rt1), c.balloon);
        closeWindow(w);
        // Closing the window closes the dictionary, so the next iteration's window has to open it
        // again and the assertion at its start means something.
        EXPECT_FALSE(Mod解释::dictionaryIsOpen());
    }
}

TEST_F(Notes, LinksSelectTheLinkedItemWithoutShowingIt)
{
    const Library lib = notedLibrary();
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    const QString shown = w->rt1->toPlainText();

    // Following a link only selects the target in the tree. The reading pane, and the id
    // `lastShownID` reports, stay on the novel.
    trigger(*w, QStringLiteral("menu_去到链接2"));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poem));
    EXPECT_EQ(w->panelText(1), QStringLiteral("去到链接: 文学/诗词/静夜思"));
    EXPECT_EQ(w->lastShownID(), lib.novel);
    EXPECT_EQ(w->rt1->toPlainText(), shown);

    // The poem has no note; the novel has no first link.
    trigger(*w, QStringLiteral("menu_去到链接2"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("链接2 没有指定。"));
    ASSERT_TRUE(w->gotoBookID(lib.novel, false, false));
    trigger(*w, QStringLiteral("menu_去到链接1"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("链接1 没有指定。"));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));

    // A link into a protected category asks its password; a refusal selects nothing and shows no path.
    {
        // Exactly one scripted dialog is played, so the link asks for the password once and shows
        // no further box after the refusal.
        User user({cancelPrompt()});
        trigger(*w, QStringLiteral("menu_去到链接3"));
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));
        EXPECT_FALSE(w->panelText(1).contains(QStringLiteral("日记")));
    }
    {
        User user({typePassword(kSecretPassword)});
        trigger(*w, QStringLiteral("menu_去到链接3"));
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.diary));
        EXPECT_EQ(w->panelText(1), QStringLiteral("去到链接: 保密资料/日记"));
    }
    closeWindow(w);
}

// The text note is put into the reading pane in place of the item's text. It is not saved, so
// showing the item again brings its own text back.
TEST_F(Notes, TheTextNoteReplacesTheTextUntilTheItemIsShownAgain)
{
    const Library lib = notedLibrary();
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.poem, true, true));
    const QString poem = w->rt1->toPlainText();
    trigger(*w, QStringLiteral("menu_浏览文本注解"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("本条目暂无文本注解。"));
    EXPECT_EQ(w->rt1->toPlainText(), poem);

    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    const QString novel = w->rt1->toPlainText();
    trigger(*w, QStringLiteral("menu_浏览文本注解"));
    // When a note is found the status line is left empty; the "暂无" message above is only for an
    // item without one.
    EXPECT_EQ(w->panelText(1), QString());
    EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("脂砚斋评：\n此回中凡用梦用幻等字。"));
    EXPECT_EQ(w->rt1->textCursor().selectionStart(), 0);
    EXPECT_EQ(w->rt1->textCursor().selectionEnd(), 2);
    EXPECT_TRUE(w->rt1->isVisible());
    // Nothing is written back.
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    EXPECT_EQ(w->rt1->toPlainText(), novel);
    closeWindow(w);
}

// While a note is in the pane, the reading place still belongs to the item. The place set before
// the note, 10, is what history and the saved library place keep.
TEST_F(Notes, ANoteInThePaneKeepsTheItemsReadingPlace)
{
    const Library lib = notedLibrary();
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    QTextCursor cursor = w->rt1->textCursor();
    cursor.setPosition(10);
    w->rt1->setTextCursor(cursor);
    trigger(*w, QStringLiteral("menu_浏览文本注解"));
    ASSERT_EQ(w->rt1->textCursor().selectionStart(), 0);
    // `getReadPos` still reports 10 even though the pane's cursor now sits at 0 in the note.
    EXPECT_EQ(w->getReadPos(), 10);
    // The history's entry of the novel and the library's saved place are the novel's, not the note's.
    ASSERT_TRUE(w->gotoBookID(lib.poem, true, true));
    EXPECT_EQ(w->getReadPos(), 0);
    trigger(*w, QStringLiteral("menu_undo1"));
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));
    EXPECT_EQ(w->rt1->textCursor().selectionStart(), 10);
    // The note is shown again just before closing. The restarted window must still come back to
    // the novel at position 10, not the note's 0.
    trigger(*w, QStringLiteral("menu_浏览文本注解"));
    closeWindow(w);
    // This second window is started without a library path. It comes back to the novel, the last
    // item shown.
    auto again = start();
    ASSERT_EQ(again->lastShownID(), lib.novel);
    EXPECT_EQ(again->rt1->textCursor().selectionStart(), 10);
    closeWindow(again);
}

// A file note is written under the temporary folder, in a subfolder named by the item's id. The
// file is named after the item's title with "-注解" and the note's format as extension, and the pane
// shows its text.
TEST_F(Notes, AFileNoteGoesToTheItemsOwnTemporaryFolder)
{
    const QByteArray text = QByteArrayLiteral("file note text");
    const Library lib = notedLibrary(text, QStringLiteral("txt"));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    trigger(*w, QStringLiteral("menu_浏览文件注解"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("本条目暂无文件注解。"));

    ASSERT_TRUE(w->gotoBookID(lib.poem, true, true));
    trigger(*w, QStringLiteral("menu_浏览文件注解"));
    EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("file note text"));
    const QString folder = QDir(platform::tmpDir()).filePath(QString::number(lib.poem));
    const QString file = folder + QStringLiteral("/静夜思-注解.txt");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(testsupport::readFile(file), text);
    // The written note must have neither owner-execute nor world-read permission.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ExeOwner | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // Showing the item itself afterwards leaves the note's file alone.
    ASSERT_TRUE(w->gotoBookID(lib.poem, true, true));
    EXPECT_EQ(testsupport::readFile(file), text);
    closeWindow(w);
}

// A note whose format is a shell script is only handed to the desktop after a yes. A no hands
// nothing over, and a yes hands over exactly the item's note file.
TEST_F(Notes, AFileNoteThatIsAProgramAsksBeforeTheDesktopOpensIt)
{
    const Library lib = notedLibrary(QByteArrayLiteral("#!/bin/sh\necho hi\n"), QStringLiteral("sh"));
    QStringList opened;
    platform::DesktopOpener::setOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.poem, true, true));
    // The prepared answer is used by the next message box the window shows, which here is the
    // question about running a program.
    MessageBox::setNextAnswer(MessageBox::vbNo);
    trigger(*w, QStringLiteral("menu_浏览文件注解"));
    EXPECT_TRUE(opened.isEmpty());
    MessageBox::setNextAnswer(MessageBox::vbYes);
    trigger(*w, QStringLiteral("menu_浏览文件注解"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral("/%1/静夜思-注解.sh").arg(lib.poem)));
    closeWindow(w);
}

// The picker dialog changes the main tree's selection only when an item was clicked in it. Closing
// it without a click leaves the novel selected, and in either case nothing new is shown.
TEST_F(Notes, ThePickerSelectsWhatWasPickedOrTheStartAgain)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    {
        // Closed without a choice.
        User user({[](QDialog *d) { d->close(); }});
        trigger(*w, QStringLiteral("menu_书库列表与选择"));
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));
    }
    {
        User user({[&](QDialog *d) {
            QTreeWidget *tree = Form书库列表::instance().tvw1();
            ASSERT_NE(tree, nullptr);
            // The picker's tree is searched by the record key of the poems category. The test
            // needs that row to exist before it scrolls to it and clicks its centre.
            QTreeWidgetItem *poems = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(lib.poems));
            ASSERT_NE(poems, nullptr);
            tree->scrollToItem(poems);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(poems).center());
            d->close();
        }});
        trigger(*w, QStringLiteral("menu_书库列表与选择"));
        EXPECT_EQ(user.played(), 1);
    }
    // The picked category becomes current only after the dialog has closed; `lastShownID` below
    // confirms it was not shown.
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poems));
    // Selected, not shown.
    EXPECT_EQ(w->lastShownID(), lib.novel);
    closeWindow(w);
}

// The editor opens non-modally on the selected item and uses the same `cbook` as the window. It
// shows the text note already stored for that item.
TEST_F(Notes, TheNotesEditorOpensBesideTheWindow)
{
    const Library lib = notedLibrary();
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, false, false));
    trigger(*w, QStringLiteral("menu_注解编辑"));
    FormNote &editor = FormNote::instance();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.bookID(), lib.novel);
    EXPECT_EQ(editor.cbook(), w->cbook());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(editor.rt1->toPlainText(), QStringLiteral("脂砚斋评：\n此回中凡用梦用幻等字。"));
    editor.close();
    closeWindow(w);
}

// The password box answered as a person does: typed in and confirmed with Return, or left by its 取消.
testsupport::Step notesTypePassword(const QString &text, QString *prompt = nullptr)
{
    // When asked, the dialog's prompt label is read before anything is typed, so the caller can
    // check which category's password was requested.
    return [text, prompt](QDialog *d) {
        if (prompt)
            *prompt = d->findChild<QLabel *>(QStringLiteral("Label2"))->text();
        auto *box = d->findChild<QLineEdit *>(QStringLiteral("Text1"));
        ASSERT_NE(box, nullptr);
        // Chinese arrives as an input method commits it.
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(box, &typed);
        QTest::keyClick(box, Qt::Key_Return);
        // A wrong password leaves the box open on some dialogs: the user then gives up.
        if (d->isVisible())
            d->reject();
    };
}

testsupport::Step notesPressCancel()
{
    return [](QDialog *d) {
        // Command2 is the dialog's 取消 button; a missing button fails the step instead of closing
        // the dialog some other way.
        auto *cancel = d->findChild<QPushButton *>(QStringLiteral("Command2"));
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    };
}

// A closed category's own note is as closed as what it holds: each notes command asks for its password, and a
// refusal (取消, a wrong password, a lock that cannot be read) shows none of it.
TEST_F(Notes, AClosedCategorysNoteAsksItsPasswordAndARefusalShowsNothing)
{
    // The secret category is given a text note, a file note and a link 1 to the poem. Each of the
    // four notes commands below then has something it could reveal.
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        ASSERT_TRUE(b.insertNode2(lib.secret, QStringLiteral("保密的注解")));
        ASSERT_TRUE(b.insertNode1(lib.secret, QByteArrayLiteral("secret file note"), QStringLiteral("txt")));
        ASSERT_TRUE(b.insertBookLink(lib.secret, lib.poem, 1));
        b.closeDB();
    }
    auto w = start(lib.path);
    {
        // The click on the category is refused too: it stays selected and closed.
        User user({notesPressCancel()});
        click(*w, node(*w, lib.secret));
        ASSERT_EQ(user.played(), 1);
    }
    ASSERT_EQ(w->tvw1->currentItem(), node(*w, lib.secret));
    FormNote &editor = FormNote::instance();
    // No folder should exist under the temporary folder for the secret category's id, because a
    // refused file note must never be written out.
    const QString noteFolder = QDir(platform::tmpDir()).filePath(QString::number(lib.secret));
    // The status line agrees with the box before it: a lock that could not be read is no wrong password.
    const auto nothingShown = [&](const char *what, const QString &said = QStringLiteral("口令不正确或操作取消!")) {
        SCOPED_TRACE(what);
        EXPECT_EQ(w->panelText(1), said);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_FALSE(w->rt1->toPlainText().contains(QStringLiteral("保密的注解")));
        EXPECT_FALSE(w->rt1->toPlainText().contains(QStringLiteral("secret file note")));
        EXPECT_FALSE(QFileInfo::exists(noteFolder)) << "the file note was written out";
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.secret)) << "the note's link was followed";
    };
    const char *commands[] = {"menu_注解编辑", "menu_浏览文本注解", "menu_浏览文件注解", "menu_去到链接1"};
    // Each command is tried three times: 取消, a wrong password, and a lock that cannot be read.
    // After every attempt nothing from the secret notes may have appeared.
    for (const char *command : commands) {
        SCOPED_TRACE(command);
        for (const bool cancel : {true, false}) {
            QString prompt;
            // The status line is cleared first, so each check sees only what this attempt wrote.
            w->statusMsg(QString(), 1);
            User user({cancel ? notesPressCancel() : notesTypePassword(QStringLiteral("不对"), &prompt)});
            trigger(*w, QString::fromUtf8(command));
            EXPECT_EQ(user.played(), 1);
            EXPECT_EQ(user.unexpected(), 0);
            if (!cancel) {
                EXPECT_EQ(prompt, QStringLiteral("请输入类型<保密资料>口令: "));
            }
            nothingShown(cancel ? "取消" : "wrong password");
        }
        // A lock mark the disk cannot read keeps the category closed, with no prompt that could not be checked.
        {
            ctreebook other;
            ASSERT_TRUE(other.openDB(lib.path));
            // A second connection writes a record into the library before the read error below is
            // set up.
            ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
            other.closeDB();
        }
        {
            w->statusMsg(QString(), 1);
            // While this scope lives, reads of files under the test's data folder fail with EIO.
            // The password check therefore cannot read the category's lock.
            platform::IoFaultScope scope({platform::IoFault::Read, 1, EIO, true, m_data.path()});
            const int boxes = MessageBox::shownCount();
            MessageBox::setNextAnswer(MessageBox::vbOK);
            // This User plays no steps, so any password dialog would count as unexpected. The only
            // box allowed is the error message answered with OK above.
            User user;
            trigger(*w, QString::fromUtf8(command));
            EXPECT_EQ(user.unexpected(), 0) << "a password was asked that could not be checked";
            // Exactly one box appears, and its text matches the status line checked by
            // `nothingShown`.
            EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
            EXPECT_EQ(MessageBox::lastText(), QStringLiteral("不能确认口令: 磁盘读写错误"));
        }
        nothingShown("unreadable lock", QStringLiteral("不能确认口令: 磁盘读写错误"));
    }

    // Given, the editor shows the note, and the other commands ask no more in this opening.
    {
        // One correct password opens the category for the rest of this window's session. The
        // commands after it show their notes with no further prompt.
        User user({notesTypePassword(kSecretPassword)});
        trigger(*w, QStringLiteral("menu_注解编辑"));
        EXPECT_EQ(user.played(), 1);
    }
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.bookID(), lib.secret);
    EXPECT_EQ(editor.rt1->toPlainText(), QStringLiteral("保密的注解"));
    testsupport::saveScreenshot(&editor, QStringLiteral("browser_closed_category_note_given"));
    editor.close();
    {
        // With no steps scripted, any password dialog from the next two commands would be counted
        // as unexpected.
        User user;
        trigger(*w, QStringLiteral("menu_浏览文本注解"));
        EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("保密的注解"));
        trigger(*w, QStringLiteral("menu_浏览文件注解"));
        EXPECT_EQ(w->rt1->toPlainText(), QStringLiteral("secret file note"));
        EXPECT_EQ(user.unexpected(), 0);
    }
    closeWindow(w);
}

TEST_F(Notes, MovingOverTheTreeGivesTheNormalPointerBack)
{
    auto w = start();
    // Both the window and the tree's viewport start with the resize pointer. A single plain move
    // over the tree then has to reset both to the arrow.
    w->setCursor(Qt::SizeHorCursor);
    w->tvw1->viewport()->setCursor(Qt::SizeHorCursor);
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 25), w->tvw1->viewport()->mapToGlobal(QPointF(25, 25)),
                     Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(w->tvw1->viewport(), &move);
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(w->tvw1->viewport()->cursor().shape(), Qt::ArrowCursor);
    closeWindow(w);
}
} // namespace

TEST_F(Notes, ADictionaryThatCannotBeReadIsSaidInTheStatusBarAtTheStart)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    // 8192 bytes of 'x' replace the dictionary file, so opening it fails when the window starts.
    testsupport::writeFile(platform::appPath() + QStringLiteral("data/") +
                               QString::fromUtf8(Mod解释::dictionaryFileName),
                           QByteArray(8192, 'x'));
    auto w = start(lib.path);
    EXPECT_FALSE(Mod解释::dictionaryIsOpen());
    // The failure is reported in the status line instead of stopping the start, and the dictionary
    // stays closed.
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("获取数据错误: 词典: "))) << w->panelText(1).toStdString();
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_dictionary_unreadable"));
    closeWindow(w);
}
