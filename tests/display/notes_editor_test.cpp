// The notes editor: the text note kept or dropped on closing, text files read in their encodings, the file
// note stored and written back under its stored format, links chosen with the item picker, and the one
// remembered dialog path.
#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "display/CMediaShow.h"
#include "display/FormNote.h"
#include "pickerfixture.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "store/storedform.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>

namespace {
using testsupport::User;

// Drives the one shared FormNote window through its buttons, against the library and item ids the
// PickerLibrary fixture provides; TearDown leaves the editor closed so the next test starts from a
// shut window.
class NotesEditor : public PickerLibrary
{
protected:
    void TearDown() override
    {
        // A test may end with the editor still open; closing it then could ask whether to save.
        if (editor().isVisible()) {
            // Answer the save question with 否 ahead of time, so the close neither waits on a box
            // nor stores the test's text.
            if (editor().changed())
                MessageBox::setNextAnswer(MessageBox::vbNo);
            editor().close();
        }
        PickerLibrary::TearDown();
    }
    static FormNote &editor() { return FormNote::instance(); }
    // Book first, then id, then showNotes, as the tests below do. The ASSERT inside this helper
    // only returns from the helper, not from the calling test.
    void openOn(int32_t id)
    {
        editor().setCbook(&book);
        editor().setBookID(id);
        editor().showNotes();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor()));
    }
    // Types into the text note as the keyboard does.
    static void typeNote(const QString &text)
    {
        // Focus first, so the key clicks reach rt1 the way real typing would.
        editor().rt1->setFocus();
        QTest::keyClicks(editor().rt1, text);
    }
    // Presses 返回; answer is the reply to a save question (0: none is expected).
    static void pressReturn(int answer)
    {
        // Counts boxes so that exactly one question is expected when an answer is queued, and none
        // when answer is 0. For example, pressReturn(0) expects the count unchanged.
        const int before = MessageBox::shownCount();
        if (answer != 0)
            MessageBox::setNextAnswer(answer);
        // Command6 is the 返回 button; the window must be hidden afterwards, whatever the answer.
        QTest::mouseClick(editor().Command6, Qt::LeftButton);
        EXPECT_FALSE(editor().isVisible());
        EXPECT_EQ(MessageBox::shownCount(), before + (answer != 0 ? 1 : 0));
        if (answer != 0) {
            EXPECT_EQ(MessageBox::lastText(), QStringLiteral("要保存吗？"));
            EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示"));
        }
    }
    static QString status() { return editor().StatusBar1->currentMessage(); }
    // Collects every Combo1 entry; an empty link shows its placeholder, such as 链接2.
    static QStringList linkTexts()
    {
        QStringList texts;
        for (int i = 0; i < editor().Combo1->count(); ++i)
            texts << editor().Combo1->itemText(i);
        return texts;
    }
};
} // namespace

// The first dialog of a run starts in the program folder.
TEST_F(NotesEditor, TheFourDialogsShareOnePath)
{
    // Command1 loads a text note, Command3 stores a file note, Command2 saves the text note and
    // Command4 saves the file note. An empty next file name acts as a cancelled dialog.
    openOn(poem);
    CommonDialog::setNextFileName(QString());
    QTest::mouseClick(editor().Command1, Qt::LeftButton);
    EXPECT_EQ(QDir(CommonDialog::lastFileRequest().folder), QDir(platform::appPath()));
    EXPECT_EQ(CommonDialog::lastFileRequest().title, QStringLiteral("请选择文本注解所在文件"));

    const QString sub = dir.filePath(QStringLiteral("sub"));
    testsupport::writeFile(sub + QStringLiteral("/pic.png"), QByteArray("png"));
    // Choosing a file in a sub folder moves the remembered path there for every later dialog.
    CommonDialog::setNextFileName(sub + QStringLiteral("/pic.png"));
    QTest::mouseClick(editor().Command3, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("文件 ") + sub + QStringLiteral("/pic.png 记录到当前书项中。"));

    // Saving the text note starts in that folder; so do the other dialogs after it.
    CommonDialog::setNextFileName(QString());
    QTest::mouseClick(editor().Command2, Qt::LeftButton);
    EXPECT_EQ(QDir(CommonDialog::lastFileRequest().folder), QDir(sub));
    EXPECT_EQ(CommonDialog::lastFileRequest().title, QStringLiteral("请选择文本注解文件名"));
    CommonDialog::setNextFileName(QString());
    QTest::mouseClick(editor().Command4, Qt::LeftButton);
    EXPECT_EQ(QDir(CommonDialog::lastFileRequest().folder), QDir(sub));
    EXPECT_EQ(CommonDialog::lastFileRequest().title, QStringLiteral("请选择文件注解文件名"));
    // Nothing was changed, so 返回 asks nothing.
    pressReturn(0);
    // The path outlives the window.
    openOn(poem);
    CommonDialog::setNextFileName(QString());
    QTest::mouseClick(editor().Command1, Qt::LeftButton);
    EXPECT_EQ(QDir(CommonDialog::lastFileRequest().folder), QDir(sub));
}

TEST_F(NotesEditor, AnItemWithoutNotesShowsEmptyNotesAndLinkPlaceholders)
{
    // novel has no notes: an empty text note, three placeholders with the last one current, and a
    // viewer with no control shown.
    openOn(novel);
    EXPECT_EQ(editor().windowTitle(), QStringLiteral("Zelvane书库-注解浏览与编辑 -- 文学/小说/长篇"));
    EXPECT_EQ(editor().rt1->toPlainText(), QString());
    EXPECT_EQ(linkTexts(), (QStringList{"链接1", "链接2", "链接3"}));
    EXPECT_EQ(editor().Combo1->currentText(), QStringLiteral("链接3"));
    ASSERT_TRUE(editor().cmedia());
    EXPECT_EQ(editor().cmedia()->currentControl(), nullptr);
    EXPECT_FALSE(editor().changed());
    pressReturn(0);
}

// First 否: the typed text is dropped. Then 是: typing plus append stores the lines joined by CR LF.
TEST_F(NotesEditor, ClosingAfterTypingAsksAndKeepsOrStoresTheText)
{
    openOn(novel);
    typeNote(QStringLiteral("first"));
    pressReturn(MessageBox::vbNo);
    EXPECT_EQ(book.getNode2(novel), QString());

    openOn(novel);
    typeNote(QStringLiteral("kept"));
    editor().rt1->append(QStringLiteral("第二行"));
    pressReturn(MessageBox::vbYes);
    EXPECT_EQ(book.getNode2(novel), QStringLiteral("kept\r\n第二行"));

    // Read back as it was stored; 保存 then leaves nothing to ask about.
    openOn(novel);
    // Stored CR LF reads back as \n. Typed keys land at the start, so the note begins with
    // "!kept".
    EXPECT_EQ(editor().rt1->toPlainText(), QStringLiteral("kept\n第二行"));
    typeNote(QStringLiteral("!"));
    // Command5 (保存) stores the note and clears changed, so the following 返回 asks nothing.
    QTest::mouseClick(editor().Command5, Qt::LeftButton);
    EXPECT_FALSE(editor().changed());
    pressReturn(0);
    EXPECT_TRUE(book.getNode2(novel).startsWith(QStringLiteral("!kept")));
}

// A save the library refuses must leave changed set, so closing still asks rather than losing the
// text.
TEST_F(NotesEditor, TextThatTheLibraryRefusedIsStillAskedAbout)
{
    // Opened to read only: the library refuses every write.
    book.closeDB();
    ASSERT_TRUE(book.openDBReadOnly(lib));
    openOn(novel);
    typeNote(QStringLiteral("unsaved"));
    QTest::mouseClick(editor().Command5, Qt::LeftButton);
    EXPECT_TRUE(editor().changed());
    pressReturn(MessageBox::vbNo);
}

// GBK, UTF-8 and UTF-8 with BOM must all load to the same text, with CR LF shown as \n.
TEST_F(NotesEditor, TextFilesLoadInTheirEncodingAndCountAsAChange)
{
    const QString text = QStringLiteral("读书笔记：第一章\r\n很好");
    const struct
    {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"gbk.txt", platform::toAnsi(text)},
        {"utf8.txt", text.toUtf8()},
        {"utf8bom.txt", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        testsupport::writeFile(path, f.bytes);
        openOn(novel);
        CommonDialog::setNextFileName(path);
        QTest::mouseClick(editor().Command1, Qt::LeftButton);
        EXPECT_EQ(editor().rt1->toPlainText(), QStringLiteral("读书笔记：第一章\n很好"));
        EXPECT_EQ(CommonDialog::lastFileRequest().nameFilters.join(';'), QStringLiteral("文本文件 (*.txt)"));
        // Loading a file counts as a change, so 返回 asks; 否 keeps the stored note empty.
        pressReturn(MessageBox::vbNo);
        EXPECT_EQ(book.getNode2(novel), QString());
    }
    // Saved to a file as plain ANSI text with CR LF.
    openOn(novel);
    editor().rt1->setPlainText(QStringLiteral("行一\n行二"));
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    CommonDialog::setNextFileName(out);
    QTest::mouseClick(editor().Command2, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("文本注解被保存到文件<") + out + QStringLiteral(">."));
    // startsWith allows a trailing line end. The failing-disk test below expects "行一\r\n" in full.
    EXPECT_TRUE(testsupport::readFile(out).startsWith(platform::toAnsi(QStringLiteral("行一\r\n行二"))));
    pressReturn(MessageBox::vbNo);
}

TEST_F(NotesEditor, TheFileNoteIsWrittenUnderItsStoredFormatInTheChosenFolder)
{
    const QString folder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray bytes("file note bytes");
    const struct
    {
        const char *storedFormat;
        const char *typed;
        const char *written;
    } cases[] = {
        {"doc", "notes.txt", "notes.doc"}, {"PDF", "a", "a.PDF"},          {"../..", "up.txt", "up.dat"},
        {"a/b", "slash", "slash.dat"},     {"", "plain.txt", "plain.dat"}, {"tar.gz", "pack", "pack.dat"},
    };
    openOn(novel);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.storedFormat);
        ASSERT_TRUE(book.insertNode1(novel, bytes, QString::fromUtf8(c.storedFormat)));
        const QString typed = folder + QLatin1Char('/') + QString::fromUtf8(c.typed);
        const QString target = folder + QLatin1Char('/') + QString::fromUtf8(c.written);
        CommonDialog::setNextFileName(typed);
        QTest::mouseClick(editor().Command4, Qt::LeftButton);
        EXPECT_EQ(testsupport::readFile(target), bytes);
        // No file may be left under the typed name unless it is the target itself.
        EXPECT_FALSE(QFile::exists(typed) && typed != target);
        EXPECT_EQ(status(), QStringLiteral("当前项目文件注解保存到 ") + target + QStringLiteral(" 中。"));
    }
    // Nothing was written outside the folder.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("up.dat"))));
    // Exactly six files, one per case, so no format wrote anywhere else.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6);

    // A file of another name that already has the stored format's name is replaced only when the user agrees.
    ASSERT_TRUE(book.insertNode1(novel, QByteArray("new"), QStringLiteral("doc")));
    // notes.txt maps to the existing notes.doc, so a question is asked. 否 keeps the old bytes; 是
    // writes "new".
    CommonDialog::setNextFileName(folder + QStringLiteral("/notes.txt"));
    MessageBox::setNextAnswer(MessageBox::vbNo);
    QTest::mouseClick(editor().Command4, Qt::LeftButton);
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/notes.doc")), bytes);
    CommonDialog::setNextFileName(folder + QStringLiteral("/notes.txt"));
    MessageBox::setNextAnswer(MessageBox::vbYes);
    QTest::mouseClick(editor().Command4, Qt::LeftButton);
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/notes.doc")), QByteArray("new"));
    pressReturn(0);

    // An item without a file note says so.
    openOn(poem);
    // poem has no file note: the status says so and no dialog is needed.
    QTest::mouseClick(editor().Command4, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("当前项目文件注解无内容。"));
}

// Note.TXT is stored with the format "txt" in lower case. 21 is the byte length of "a note kept in
// a file".
TEST_F(NotesEditor, AFileNoteIsStoredAndShownUnlessItIsTooLarge)
{
    openOn(novel);
    const QString small = dir.filePath(QStringLiteral("Note.TXT"));
    testsupport::writeFile(small, QByteArray("a note kept in a file"));
    CommonDialog::setNextFileName(small);
    QTest::mouseClick(editor().Command3, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("文件 ") + small + QStringLiteral(" 记录到当前书项中。"));
    QByteArray stored;
    QString format;
    EXPECT_EQ(book.getNode1(novel, stored, format), 21);
    EXPECT_EQ(format, QStringLiteral("txt"));
    EXPECT_EQ(CommonDialog::lastFileRequest().nameFilters.join(';'), QStringLiteral("*.* (*)"));

    // Larger than an item may be: refused before it is read, the stored note unchanged.
    const QString huge = dir.filePath(QStringLiteral("huge.bin"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over storedform::maxContentSize must be refused, and the earlier note (21
        // bytes, txt) must stay.
        ASSERT_TRUE(f.resize(storedform::maxContentSize + 1)); // sparse: takes no room on the disk
    }
    CommonDialog::setNextFileName(huge);
    QTest::mouseClick(editor().Command3, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("文件 ") + huge + QStringLiteral(" 记录到当前书项失败。"));
    EXPECT_EQ(book.getNode1(novel, stored, format), 21);
    EXPECT_EQ(format, QStringLiteral("txt"));
    QFile::remove(huge);
    pressReturn(0);

    // Shown again when the editor opens: the text goes to the editor's own text box, in one viewer area.
    openOn(novel);
    // On reopening, the stored text file is shown in rt2 inside a single Picture311 viewer area.
    EXPECT_EQ(editor().findChildren<QWidget *>(QStringLiteral("Picture311")).size(), 1);
    EXPECT_EQ(editor().cmedia()->currentControl(), editor().rt2);
    EXPECT_EQ(editor().rt2->toPlainText(), QStringLiteral("a note kept in a file"));
    // A text note is added next to the file note before the screenshot, so both appear in it.
    book.insertNode2(novel, QStringLiteral("这本书的读书笔记。\r\n第二行。"));
    pressReturn(0);
    openOn(novel);
    editor().resize(560, 480);
    testsupport::saveScreenshot(&editor(), QStringLiteral("notes_editor"));
    pressReturn(0);
}

// Combo1_Click(n) opens the item picker for link n+1. A picker closed without a click stores
// nothing (0) and keeps the placeholder.
TEST_F(NotesEditor, ALinkIsStoredOnlyWhenTheUserChoseOne)
{
    openOn(poem);
    // Closing the picker without a click: the entry stays empty.
    {
        User user;
        user.add([](QDialog *d) { d->close(); });
        editor().Combo1_Click(0);
        EXPECT_EQ(user.unexpected(), 0);
        EXPECT_TRUE(user.done());
    }
    EXPECT_EQ(book.getBookLink(poem, 1), 0);
    EXPECT_EQ(linkTexts(), (QStringList{"链接1", "链接2", "链接3"}));

    // A category row, then an item row in it.
    {
        User user;
        // A category row is clicked first, then an item inside it; the item's path becomes link
        // 2's text and the status line.
        user.add([this](QDialog *d) {
            clickRow(novels);
            clickRow(novel);
            d->close();
        });
        editor().Combo1_Click(1);
        EXPECT_EQ(user.unexpected(), 0);
    }
    EXPECT_EQ(book.getBookLink(poem, 2), novel);
    EXPECT_EQ(linkTexts(), (QStringList{"链接1", "文学/小说/长篇", "链接3"}));
    EXPECT_EQ(status(), QStringLiteral("链接2 指定到 文学/小说/长篇"));

    // The picker starts at the link; closing it at once leaves the link as it was.
    {
        User user;
        user.add([](QDialog *d) { d->close(); });
        editor().Combo1_Click(1);
    }
    // Reopening the picker starts at the linked item; closing it at once leaves link 2 as it was.
    EXPECT_EQ(Form书库列表::instance().startID(), novel);
    EXPECT_EQ(book.getBookLink(poem, 2), novel);
    pressReturn(0);
    openOn(poem);
    EXPECT_EQ(linkTexts(), (QStringList{"链接1", "文学/小说/长篇", "链接3"}));
    // After reopening, the entry text shows the path and the item data holds the linked id.
    EXPECT_EQ(editor().Combo1->itemData(1).toInt(), novel);
}

// A link into a passworded category shows 链接1（带口令） instead of its path, but the item data still
// holds the id; once setPasswdCheckOK(secret) is called, the path is shown.
TEST_F(NotesEditor, ALinkIntoAClosedCategoryDoesNotShowItsPath)
{
    ASSERT_TRUE(book.insertBookLink(poem, entry, 1));
    ASSERT_TRUE(book.insertBookLink(poem, novel, 2));
    openOn(poem);
    EXPECT_EQ(linkTexts(), (QStringList{"链接1（带口令）", "文学/小说/长篇", "链接3"}));
    EXPECT_EQ(editor().Combo1->itemData(0).toInt(), entry);
    pressReturn(0);

    book.setPasswdCheckOK(secret);
    openOn(poem);
    EXPECT_EQ(linkTexts().first(), QStringLiteral("私密/日记/一天"));
}

TEST_F(NotesEditor, AnotherItemHandedToAnOpenEditorGetsItsOwnNotes)
{
    book.insertNode2(novel, QStringLiteral("novel's note"));
    openOn(poem);
    typeNote(QStringLiteral("poem's note"));
    MessageBox::setNextAnswer(MessageBox::vbYes);
    const int before = MessageBox::shownCount();
    // Handing a new id to an open editor with unsaved text asks once. 是 stores poem's note, then
    // loads novel's note, title and a clean changed flag.
    editor().setBookID(novel);
    EXPECT_EQ(MessageBox::shownCount(), before + 1);
    EXPECT_EQ(book.getNode2(poem), QStringLiteral("poem's note"));
    EXPECT_EQ(book.getNode2(novel), QStringLiteral("novel's note"));
    EXPECT_EQ(editor().rt1->toPlainText(), QStringLiteral("novel's note"));
    EXPECT_EQ(editor().windowTitle(), QStringLiteral("Zelvane书库-注解浏览与编辑 -- 文学/小说/长篇"));
    EXPECT_FALSE(editor().changed());
    pressReturn(0);
}

// Both notes saved to a file on a failing disk, each write, sync and rename failing in turn: the status line says
// saved, not saved with the cause (the file is not there), or, for a file whole at its name whose folder could not
// be synced, that it may not stay, never that it was not saved.
TEST_F(NotesEditor, ANoteSavedToAFileOnAFailingDiskIsSaidSavedFailedOrInDoubt)
{
    const QString folder = dir.filePath(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray fileNote("file note bytes");
    ASSERT_TRUE(book.insertNode1(novel, fileNote, QStringLiteral("doc")));
    openOn(novel);
    editor().rt1->setPlainText(QStringLiteral("行一"));
    const struct
    {
        const char *name;
        QString file;
        QPushButton *button;
        QByteArray bytes;
        QString saved, failed;
    } cases[] = {
        {"the text note", folder + QStringLiteral("/note.txt"), editor().Command2,
         platform::toAnsi(QStringLiteral("行一\r\n")), QStringLiteral("文本注解被保存到文件<%1>."),
         QStringLiteral("文本注解未能保存到文件<%1>: 磁盘读写错误")},
        {"the file note", folder + QStringLiteral("/note.doc"), editor().Command4, fileNote,
         QStringLiteral("当前项目文件注解保存到 %1 中。"),
         QStringLiteral("当前项目文件注解未能保存到 %1 中: 磁盘读写错误")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each try first removes the file, so a failure can be told apart from a leftover of the
        // last try.
        const auto save = [&] {
            QFile::remove(c.file);
            CommonDialog::setNextFileName(c.file);
            QTest::mouseClick(c.button, Qt::LeftButton);
            return status();
        };
        const QString inDoubt =
            QStringLiteral("磁盘读写错误，<%1>是否已保存不能确定，请重新打开目录查看。").arg(c.file);
        for (const platform::IoFault::Op op :
             {platform::IoFault::Write, platform::IoFault::Sync, platform::IoFault::Rename}) {
            SCOPED_TRACE(testing::Message() << "operation " << op);
            int seen = 0;
            {
                // The counting scope fails nothing and only counts how many times op runs under
                // the folder during a save that succeeds.
                platform::IoFaultScope counting({op, 0, 0, true, folder});
                EXPECT_EQ(save(), c.saved.arg(c.file));
                seen = platform::IoFault::seen();
            }
            ASSERT_GT(seen, 0);
            int saidInDoubt = 0;
            // Each of those calls is failed in turn with EIO. The save must then report one of two
            // outcomes: in doubt with the file whole, or failed with no file left.
            for (int nth = 1; nth <= seen; ++nth) {
                SCOPED_TRACE(nth);
                QString said;
                {
                    platform::IoFaultScope scope({op, nth, EIO, false, folder});
                    said = save();
                    ASSERT_TRUE(platform::IoFault::fired());
                }
                if (said == inDoubt) {
                    ++saidInDoubt;
                    EXPECT_EQ(testsupport::readFile(c.file), c.bytes);
                } else {
                    EXPECT_EQ(said, c.failed.arg(c.file));
                    EXPECT_FALSE(QFile::exists(c.file));
                }
            }
            // In-doubt occurs for at least one failed sync, and never for write or rename
            // failures.
            EXPECT_EQ(saidInDoubt > 0, op == platform::IoFault::Sync);
        }
    }
    // The text note was set at the start and never stored in the library, so closing asks; 否 drops
    // it.
    pressReturn(MessageBox::vbNo);
}
